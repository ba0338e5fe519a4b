#include "package/records.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

// The seal's bytes as Python's zlib gives them for these entries: the tag, version 1, the CRC-32
// of "hello" (0x3610A686) and the CRC-32 of the entry's 549 bytes with the last four zero.
TFileContainerTreeEntry SealedEntry(const char* path) {
    TFileContainerTreeEntry entry;
    SetRecordText(entry.path, path);
    entry.offset = 1000;
    entry.length = 5;
    entry.placement = 1;
    entry.fileTime = 0x58A16000;
    entry.seal = TEntrySeal::Of(0x3610A686);
    return entry;
}

const std::string kLongPath = "C:\\" + std::string(235, 'L') + "\\extra.txt";  // 248 characters

TEST(EntrySeal, SitsAfterThePathsNulOrElseAfterTheAltPaths) {
    struct Case {
        std::string path;
        std::size_t at;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"C:\\T\\a.bin", 11, std::string("\x1EQVS\x01\x86\xA6\x10\x36\xCF\x06\x9D\x64", 13)},
        {kLongPath, 261, std::string("\x1EQVS\x01\x86\xA6\x10\x36\xC6\x78\xA2\x4F", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        unsigned char bytes[TFileContainerTreeEntry::kStoredSize];
        SealedEntry(c.path.c_str()).Encode(bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + c.at, 13), c.bytes);
        // Every other byte after the texts' NULs stays zero.
        for (std::size_t i = c.path.size(); i < 520; ++i) {
            if (i < c.at || i >= c.at + 13) {
                EXPECT_EQ(bytes[i], 0) << i;
            }
        }
        TFileContainerTreeEntry decoded;
        decoded.Decode(bytes);
        EXPECT_EQ(std::string(decoded.path), c.path);
        EXPECT_EQ(decoded.altPath[0], '\0');
        EXPECT_EQ(decoded.seal.state, TEntrySeal::State::Sound);
        EXPECT_EQ(decoded.seal.payloadCrc, 0x3610A686u);
    }
}

TEST(EntrySeal, TwoFullTextsLeaveNoRoomAndNothingIsWritten) {
    TFileContainerTreeEntry entry = SealedEntry(std::string(259, 'p').c_str());
    SetRecordText(entry.altPath, std::string(250, 'a').c_str());
    unsigned char bytes[TFileContainerTreeEntry::kStoredSize];
    entry.Encode(bytes);
    EXPECT_EQ(std::memchr(bytes, 0x1E, 520), nullptr);
    TFileContainerTreeEntry decoded;
    decoded.Decode(bytes);
    EXPECT_EQ(decoded.seal.state, TEntrySeal::State::None);
}

TEST(EntrySeal, AnyChangedByteOfTheEntryBreaksItAndAChangedTagHidesIt) {
    unsigned char sealed[TFileContainerTreeEntry::kStoredSize];
    SealedEntry("C:\\T\\a.bin").Encode(sealed);
    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
        TEntrySeal::State state;
    };
    const std::vector<Case> cases = {
        {"a letter of the path", 5, 'b', TEntrySeal::State::Broken},
        {"the path's NUL: the text runs into the seal", 10, 'x', TEntrySeal::State::Broken},
        {"a byte after the seal", 200, 0x20, TEntrySeal::State::Broken},
        {"the altPath", 260, 'C', TEntrySeal::State::Broken},
        {"the offset", 521, 0x04, TEntrySeal::State::Broken},
        {"the placement bit", 540, 0x00, TEntrySeal::State::Broken},
        {"the storage bit", 544, 0x01, TEntrySeal::State::Broken},
        {"the time", 548, 0x59, TEntrySeal::State::Broken},
        {"the payload's CRC in the seal", 16, 0x00, TEntrySeal::State::Broken},
        {"the tag: no seal is seen", 12, 'q', TEntrySeal::State::None},
        {"the version: a later seal, ignored", 15, 0x02, TEntrySeal::State::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char bytes[TFileContainerTreeEntry::kStoredSize];
        std::memcpy(bytes, sealed, sizeof bytes);
        ASSERT_NE(bytes[c.at], c.value);
        bytes[c.at] = c.value;
        EXPECT_EQ(ReadEntrySeal(bytes).state, c.state);
    }
    EXPECT_EQ(ReadEntrySeal(sealed).state, TEntrySeal::State::Sound);
}

// The entry's CRC in its seal is zlib's CRC-32 of the 549 stored bytes with its own 4 bytes
// taken as zero, whatever the texts' lengths leave of zero bytes, and wherever other bytes
// stand among them (a reader sees the stored bytes after a NUL, not only zeros).
TEST(EntrySeal, HoldsZlibsCrcOfTheEntryWhateverItsZeroBytes) {
    const auto zlibCrc = [](std::vector<unsigned char> bytes, std::size_t sealAt) {
        for (std::size_t i = 0; i < 4; ++i) bytes[sealAt + 9 + i] = 0;
        return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    };
    const auto sealOf = [](const std::vector<unsigned char>& bytes) {
        static const unsigned char tag[] = {0x1E, 'Q', 'V', 'S'};
        for (std::size_t at = 0; at + 13 <= 520; ++at)
            if (std::memcmp(bytes.data() + at, tag, 4) == 0) return at;
        return std::size_t(0);
    };
    for (std::size_t pathLength = 1; pathLength < 260; pathLength += 7) {
        for (const std::size_t altLength : {0u, 3u, 100u, 246u}) {
            SCOPED_TRACE(std::to_string(pathLength) + " " + std::to_string(altLength));
            TFileContainerTreeEntry entry = SealedEntry(std::string(pathLength, 'p').c_str());
            SetRecordText(entry.altPath, std::string(altLength, 'a').c_str());
            entry.reserved2 = 7;
            std::vector<unsigned char> bytes(TFileContainerTreeEntry::kStoredSize);
            entry.Encode(bytes.data());
            const std::size_t sealAt = sealOf(bytes);
            if (sealAt == 0) continue;  // two texts that leave no room: no seal
            EXPECT_EQ(U32At(bytes, sealAt + 9), zlibCrc(bytes, sealAt));
            EXPECT_EQ(ReadEntrySeal(bytes.data()).state, TEntrySeal::State::Sound);
            // A stray byte among the zeros, at every place after the seal, with the CRC that
            // zlib gives for it written into the seal.
            for (std::size_t stray = sealAt + 13; stray < 549; stray += 5) {
                if (bytes[stray] != 0) continue;
                std::vector<unsigned char> changed = bytes;
                changed[stray] = 0x5A;
                const std::uint32_t crc = zlibCrc(changed, sealAt);
                for (std::size_t i = 0; i < 4; ++i) changed[sealAt + 9 + i] = static_cast<unsigned char>(crc >> (8 * i));
                EXPECT_EQ(ReadEntrySeal(changed.data()).state, TEntrySeal::State::Sound) << stray;
            }
        }
    }
}

}  // namespace
