// The small formats of a title's branding, on hand-made bytes and texts: the dotted version a
// version string begins with, Windows language ids, the strict UTF-8 the texts must be, an
// extended dialog template's caption, and the resource tree's bounds. Whole titles are checked
// with icoutils and pefile in branding_test.sh.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "brand/branding.h"
#include "brand/dialog_caption.h"
#include "brand/le_bytes.h"
#include "brand/resource_tree.h"
#include "brand/version_info.h"

using namespace qvbpack::brand;

namespace {

using Quad = std::array<std::uint16_t, 4>;

TEST(BrandFormats, DottedVersionsGiveTheFixedNumbers) {
    const struct {
        const char* text;
        std::optional<Quad> version;
    } cases[] = {
        {"2.1.0.7", Quad{2, 1, 0, 7}},
        {"2.1", Quad{2, 1, 0, 0}},
        {"3.0 beta", Quad{3, 0, 0, 0}},
        {"1.2.3.4.5", Quad{1, 2, 3, 4}},
        {"10.20.", Quad{10, 20, 0, 0}},
        {"65535.0.0.65535", Quad{65535, 0, 0, 65535}},
        {"65536", std::nullopt},
        {"1.65536", std::nullopt},
        {"beta", std::nullopt},
        {"", std::nullopt},
        {" 1.0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDottedVersion(c.text), c.version);
    }
}

TEST(BrandFormats, LanguagesAreWindowsLanguageIds) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> language;
    } cases[] = {
        {"0x0409", 0x0409}, {"0X0407", 0x0407}, {"1031", 1031}, {"0xffff", 0xFFFF},
        {"0", std::nullopt}, {"0x10000", std::nullopt}, {"65536", std::nullopt}, {"0x", std::nullopt},
        {"de", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLanguage(c.text), c.language);
    }
}

TEST(BrandFormats, TextsMustBeStrictUtf8) {
    const struct {
        const char* name;
        std::string utf8;
        std::optional<std::u16string> utf16;
    } cases[] = {
        {"ASCII", "Mein Spiel", u"Mein Spiel"},
        {"umlaut", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        {"kana", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", u"\u30B2\u30FC\u30E0"},
        {"beyond the BMP", "\xF0\x9F\x8E\xAE", std::u16string{char16_t(0xD83C), char16_t(0xDFAE)}},
        {"cp1252 byte", "Gr\xFC" "e", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
        {"surrogate in UTF-8", "\xED\xA0\x80", std::nullopt},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"cut short", "\xE3\x82", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string out;
        EXPECT_EQ(Utf8ToUtf16(c.utf8, out), c.utf16.has_value());
        if (c.utf16) {
            EXPECT_EQ(out, *c.utf16);
            EXPECT_EQ(Utf16ToUtf8(out), c.utf8);
        }
    }
    BrandSettings settings;
    settings.SetString("product-name", "Gr\xFC" "e");
    settings.SetString("file-version", "beta");
    settings.boxText = std::string("a\0b", 3);
    std::vector<std::string> errors;
    EXPECT_FALSE(CheckBrandSettings(settings, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "product-name: the text is not UTF-8",
                          "file-version: 'beta' does not begin with a version number (want up to four numbers of at "
                          "most 65535 with dots between them, such as 2.1.0.7)",
                          "box-text: the text holds a NUL character"}));
}

// An extended dialog template as resource compilers write DIALOGEX, laid out by its documented
// fields: no menu, no class, a caption, DS_SETFONT's font, one control on a 4-byte boundary.
std::string DialogTemplate(const std::u16string& caption, bool withControl) {
    std::string b;
    Append16(b, 1);            // version
    Append16(b, 0xFFFF);       // signature
    Append32(b, 0);            // help id
    Append32(b, 0x00000001);   // extended style
    Append32(b, 0x80C00AC0);   // style, DS_SETFONT among it
    Append16(b, withControl ? 1 : 0);
    for (int v : {6, 15, 254, 16}) Append16(b, static_cast<std::uint32_t>(v));
    Append16(b, 0);            // menu
    Append16(b, 0);            // class
    AppendUtf16(b, caption);
    Append16(b, 0);
    Append16(b, 8);            // point size
    Append16(b, 0);            // weight
    b.push_back('\0');         // italic
    b.push_back('\x01');       // character set
    AppendUtf16(b, u"MS Sans Serif");
    Append16(b, 0);
    if (withControl) {
        PadTo(b, 4);
        b += "CONTROL-BYTES-AS-THEY-ARE";
    }
    return b;
}

TEST(BrandFormats, TheBoxTextReplacesTheDialogCaptionOnly) {
    for (bool withControl : {true, false})
        for (const std::u16string& caption : {std::u16string(u"Loading..."), std::u16string(u"L"),
                                              std::u16string(u"Wird geladen \u2026 bitte warten, es dauert"),
                                              std::u16string()}) {
            SCOPED_TRACE(std::to_string(caption.size()) + (withControl ? " with a control" : " without one"));
            const std::string before = DialogTemplate(u"Daten werden geladen...", withControl);
            std::string after;
            std::string error;
            ASSERT_TRUE(SetDialogCaption(before, caption, after, error)) << error;
            EXPECT_EQ(after, DialogTemplate(caption, withControl));
            std::u16string read;
            ASSERT_TRUE(ReadDialogCaption(after, read));
            EXPECT_EQ(read, caption);
        }
    std::string error;
    std::string out;
    EXPECT_FALSE(SetDialogCaption(std::string("\x01\x00\xFF\xFF", 4), u"x", out, error));
    EXPECT_EQ(error, "the progress box's dialog template is malformed");
}

// A resource tree laid out by hand: one type (RT_RCDATA), one name, one language, its data
// right behind the data entry, the section mapped at RVA 0x5000.
std::string TinyTree() {
    std::string b;
    const auto directory = [&](std::uint32_t id, std::uint32_t target) {
        Append32(b, 0);
        Append32(b, 0);
        Append32(b, 0);
        Append16(b, 0);  // named entries
        Append16(b, 1);  // numbered entries
        Append32(b, id);
        Append32(b, target);
    };
    directory(10, 0x80000018);   // type 10 -> the directory at 0x18
    directory(7, 0x80000030);    // name 7 -> the directory at 0x30
    directory(0x0409, 0x48);     // language 0x0409 -> the data entry at 0x48
    Append32(b, 0x5000 + 0x58);  // data RVA
    Append32(b, 5);
    Append32(b, 0);
    Append32(b, 0);
    b += "hello";
    return b;
}

TEST(BrandFormats, ResourceTreesAreReadWithinTheirSection) {
    ResourceTree tree;
    std::string error;
    ASSERT_TRUE(ReadResourceTree(TinyTree(), 0x5000, tree, error)) << error;
    ASSERT_EQ(tree.leaves.size(), 1u);
    EXPECT_EQ(tree.leaves[0].type, ResourceId::Number(10));
    EXPECT_EQ(tree.leaves[0].name, ResourceId::Number(7));
    EXPECT_EQ(tree.leaves[0].language, 0x0409);
    EXPECT_EQ(tree.leaves[0].data, "hello");
    // The writer lays the same tree out as the hand-made one (data padded to 8 bytes).
    std::string written = TinyTree();
    PadTo(written, 8);
    EXPECT_EQ(WriteResourceTree(tree, 0x5000), written);

    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        bool wide;
        const char* message;
    } damages[] = {
        {"too many entries", 0x0E, 0x00FF, false, "resource tree: the entries of a directory at offset 0 run past the section's end"},
        {"a directory outside", 0x14, 0x80001000, true, "resource tree: a directory at offset 4096 lies outside the section"},
        {"data where names belong", 0x14, 0x00000018, true, "resource tree: data where the tree's names belong"},
        {"a fourth level", 0x44, 0x80000000, true, "resource tree: a fourth level below the language #1033"},
        {"data before the section", 0x48, 0x4FFF, true, "resource tree: the data of #10/#7 (RVA 20479, 5 bytes) lies outside the section"},
        {"data past the section", 0x4C, 6, true, "resource tree: the data of #10/#7 (RVA 20568, 6 bytes) lies outside the section"},
        {"a name outside", 0x10, 0x80000FFF, true, "resource tree: a name at offset 4095 lies outside the section"},
        {"a number past 16 bits", 0x28, 0x00010007, true, "resource tree: an entry's number 65543 does not fit 16 bits"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        std::string bytes = TinyTree();
        if (d.wide) Put32(bytes, d.at, d.value);
        else Put16(bytes, d.at, d.value);
        ResourceTree damaged;
        EXPECT_FALSE(ReadResourceTree(bytes, 0x5000, damaged, error));
        EXPECT_EQ(error, d.message);
        EXPECT_TRUE(damaged.leaves.empty());
    }
    // A directory that names itself as its own subdirectory stops at the third level.
    std::string loop = TinyTree();
    Put32(loop, 0x14, 0x80000000);
    EXPECT_FALSE(ReadResourceTree(loop, 0x5000, tree, error));
}

}  // namespace
