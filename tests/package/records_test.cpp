#include "package/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(std::size_t size, unsigned char fill) { return std::vector<unsigned char>(size, fill); }

void PutText(std::vector<unsigned char>& bytes, std::size_t at, const std::string& text) {
    std::memcpy(bytes.data() + at, text.data(), text.size());
    bytes[at + text.size()] = 0;
}

std::uint32_t U32At(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

TEST(RecordDefaults, EntryHasEmptyTextsAndTheDefaultAuxValue) {
    const TFileContainerTreeEntry entry;
    EXPECT_STREQ(entry.path, "");
    EXPECT_STREQ(entry.altPath, "");
    EXPECT_EQ(entry.auxValue, 4000000u);
    EXPECT_EQ(entry.offset, 0u);
    EXPECT_EQ(entry.length, 0u);
    EXPECT_EQ(entry.reserved1, 0u);
    EXPECT_EQ(entry.reserved2, 0u);
    EXPECT_EQ(entry.placement, 0u);
    EXPECT_EQ(entry.storage, 0u);
    EXPECT_EQ(entry.fileTime, 0u);
    const TLuggageInfo info;
    EXPECT_STREQ(info.path, "");
    EXPECT_STREQ(info.location, "");
}

// Each number lands at its own offset, little-endian, and nowhere else.
TEST(RecordLayout, EntryFieldsSitAtTheirOffsets) {
    TFileContainerTreeEntry entry;
    SetRecordText(entry.path, "C:\\build\\run.exe");
    SetRecordText(entry.altPath, "D:\\other.exe");
    entry.offset = 0x11223344;
    entry.length = 0x55667788;
    entry.reserved1 = 0x01020304;
    entry.reserved2 = 0x05060708;
    entry.auxValue = 0x0A0B0C0D;
    entry.placement = 0x00000001;
    entry.storage = 0xE5;
    entry.fileTime = 0xF1F2F3F4;
    std::vector<unsigned char> bytes = Bytes(TFileContainerTreeEntry::kStoredSize + 1, 0xCC);
    entry.Encode(bytes.data());
    EXPECT_EQ(bytes.back(), 0xCC) << "wrote past the record";

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "C:\\build\\run.exe");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 260)), "D:\\other.exe");
    const struct {
        std::size_t at;
        std::uint32_t value;
    } numbers[] = {{520, 0x11223344}, {524, 0x55667788}, {528, 0x01020304}, {532, 0x05060708},
                   {536, 0x0A0B0C0D}, {540, 0x00000001}, {545, 0xF1F2F3F4}};
    for (const auto& n : numbers) EXPECT_EQ(U32At(bytes, n.at), n.value) << "at " << n.at;
    EXPECT_EQ(bytes[544], 0xE5);
    EXPECT_EQ(bytes[520], 0x44) << "low byte first";

    TFileContainerTreeEntry back;
    back.Decode(bytes.data());
    EXPECT_STREQ(back.path, entry.path);
    EXPECT_STREQ(back.altPath, entry.altPath);
    EXPECT_EQ(back.offset, entry.offset);
    EXPECT_EQ(back.length, entry.length);
    EXPECT_EQ(back.reserved1, entry.reserved1);
    EXPECT_EQ(back.reserved2, entry.reserved2);
    EXPECT_EQ(back.auxValue, entry.auxValue);
    EXPECT_EQ(back.placement, entry.placement);
    EXPECT_EQ(back.storage, entry.storage);
    EXPECT_EQ(back.fileTime, entry.fileTime);
}

TEST(RecordLayout, LuggageTextsSitAtTheirOffsets) {
    std::vector<unsigned char> bytes = Bytes(TLuggageInfo::kStoredSize, 0x7E);
    PutText(bytes, 0, "C:\\title\\media\\");
    PutText(bytes, 260, "E:\\media\\");
    TLuggageInfo info;
    info.Decode(bytes.data());
    EXPECT_STREQ(info.path, "C:\\title\\media\\");
    EXPECT_STREQ(info.location, "E:\\media\\");
    std::vector<unsigned char> again = Bytes(TLuggageInfo::kStoredSize, 0x11);
    info.Encode(again.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data() + 260)), "E:\\media\\");
    EXPECT_EQ(again[259], 0) << "bytes after the NUL are written as zero";
}

// What a stored text field decodes to, whatever the bytes around its NUL hold.
TEST(RecordText, FieldsDecodeToTheirTextUpToTheNul) {
    const struct {
        const char* name;
        std::string stored;   // the field's first bytes; the rest of the 260 is filler
        unsigned char filler;
        std::string text;
    } cases[] = {
        {"empty", std::string(1, '\0'), 'q', ""},
        {"garbage after the NUL", std::string("abc\0junk", 8), 'j', "abc"},
        {"259 characters and a NUL", std::string(259, 'p') + '\0', 'x', std::string(259, 'p')},
        {"no NUL at all", std::string(260, 'n'), 'n', std::string(259, 'n')},
        {"high bytes", "\xE4\xF6\xFC\xDF", '\0', "\xE4\xF6\xFC\xDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = Bytes(TFileContainerTreeEntry::kStoredSize, c.filler);
        std::memcpy(bytes.data() + 260, c.stored.data(), c.stored.size());  // altPath
        std::memcpy(bytes.data(), c.stored.data(), c.stored.size());        // path
        TFileContainerTreeEntry entry;
        entry.Decode(bytes.data());
        EXPECT_EQ(std::string(entry.path), c.text);
        EXPECT_EQ(std::string(entry.altPath), c.text);
        // The texts never run into the next field, and what follows the NUL is zero.
        for (std::size_t i = c.text.size(); i < kRecordTextSize; ++i) ASSERT_EQ(entry.path[i], '\0') << i;
    }
}

TEST(RecordText, SetRecordTextKeepsAtMost259Characters) {
    char field[kRecordTextSize];
    std::memset(field, 'x', sizeof field);
    EXPECT_TRUE(SetRecordText(field, "short"));
    EXPECT_STREQ(field, "short");
    EXPECT_EQ(field[259], '\0');
    EXPECT_TRUE(SetRecordText(field, std::string(259, 'a').c_str()));
    EXPECT_EQ(std::string(field), std::string(259, 'a'));
    EXPECT_FALSE(SetRecordText(field, std::string(260, 'b').c_str()));
    EXPECT_EQ(std::string(field), std::string(259, 'b'));
    EXPECT_TRUE(SetRecordText(field, nullptr));
    EXPECT_STREQ(field, "");
}

}  // namespace
