// Path splitting, folder creation, text searches and file reads, on real files where a helper
// touches the file system.
#include "base/path_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// ---------------------------------------------------------------------------------------------
// Pure path and text helpers

TEST(AddTrailingBackslashTest, LeavesExactlyOneBackslash) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"C:\\a", "C:\\a\\"},
        {"C:\\a\\", "C:\\a\\"},
        {"C:\\a\\\\\\", "C:\\a\\"},
        {"\\", "\\"},
        {"\\\\\\", "\\"},
        {"C:", "C:\\"},
        {"a/", "a/\\"},  // a slash is not a separator to fix
        {"x\\\\y", "x\\\\y\\"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        AddTrailingBackslash(path);
        EXPECT_EQ(path, c.expected) << '"' << c.path << '"';
    }
}

// 255 characters is the most any part of a split path keeps.
const std::string kLongName(257, 'n');

TEST(GetFileNameTest, SplitsTheLastComponent) {
    struct Case {
        std::string path;
        bool ok;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:\\dir\\run.exe", true, "run.exe"},
        {"C:\\dir\\", false, ""},
        {"", false, ""},
        {"C:\\dir\\.cfg", false, ""},
        {".cfg", false, ""},
        {"C:\\dir\\..", false, ""},
        {"C:\\dir\\.", false, ""},
        {"..", false, ""},
        {"run", true, "run"},
        {"C:run.exe", true, "run.exe"},
        {"C:/dir/sub/b.txt", true, "b.txt"},
        {"\\\\server\\share\\doc.pdf", true, "doc.pdf"},
        {"a.b.c", true, "a.b.c"},
        {"C:\\dir\\name.", true, "name."},
        {"C:", false, ""},
        {"C:\\a\\x.txt\0C:\\b\\y.txt"s, true, "x.txt"},  // the text ends at its NUL
        {"\0C:\\a\\x.txt"s, false, ""},
        {"C:\\" + kLongName, true, std::string(255, 'n')},
        // Only the first 260 characters count: here they end in the separator.
        {"C:\\" + std::string(256, 'd') + "\\file.txt", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.path.substr(0, 40) << '"' << " length " << c.path.size());
        std::string out = "untouched";
        EXPECT_EQ(GetFileName(c.path, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : "untouched");
    }
}

TEST(GetDriveAndFolderTest, KeepsDriveAndFolderWithItsBackslash) {
    struct Case {
        std::string path;
        bool ok;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:\\a\\b.exe", true, "C:\\a\\"},
        {"C:run.exe", true, "C:"},
        {"C:", true, "C:"},
        {"C:\\", true, "C:\\"},
        {"C:\\a\\b\\", true, "C:\\a\\b\\"},
        {"C:\\a\\..", true, "C:\\a\\.."},
        {"d:/x/y.txt", true, "d:/x/"},
        {"run.exe", false, ""},
        {"dir\\run.exe", false, ""},
        {"\\dir\\run.exe", false, ""},
        {"\\\\server\\share\\run.exe", false, ""},
        {"", false, ""},
        {"C:\\a\\b.exe\0D:\\x\\"s, true, "C:\\a\\"},
        {"C:\\" + kLongName + "\\x.exe", true, "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.path.substr(0, 40) << '"' << " length " << c.path.size());
        std::string out = "untouched";
        EXPECT_EQ(GetDriveAndFolder(c.path, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : "untouched");
    }
}

TEST(ContainsNoCaseTest, FindsAPartInAnyLetterCase) {
    struct Case {
        std::string text;
        std::string part;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"C:\\Temp\\QVBRUN_1\\", "qvbrun_", true},
        {"hello world", "WORLD", true},
        {"HELLO", "hello", true},
        {"abc", "abd", false},
        {"ab", "abc", false},
        {"", "a", false},
        {"abc\0xyz"s, "xyz", false},  // the text ends at its NUL
    };
    for (const Case& c : cases) EXPECT_EQ(ContainsNoCase(c.text, c.part), c.expected) << c.text << " / " << c.part;
}

TEST(EndsWithNoCaseTest, FirstOccurrenceMustEndTheTrimmedText) {
    struct Case {
        const char* text;
        const char* suffix;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"X.EXE ", ".exe", true},
        {"  C:\\dir\\Run.Exe", " .EXE  ", true},
        {"run.exe", "exe", true},
        {"a.exe.exe", ".exe", false},  // the first ".exe" is in the middle
        {"run.ex", ".exe", false},
        {"run.exe.bak", ".exe", false},
        {"", ".exe", false},
        {".exe", ".exe", true},
        {"C:\\a\\b.DAT", ".dat", true},
        {"abc", "", false},
        {nullptr, ".exe", false},
        {"run.exe", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndsWithNoCase(c.text, c.suffix), c.expected)
            << (c.text ? c.text : "(null)") << " / " << (c.suffix ? c.suffix : "(null)");
}

TEST(FindTextTest, CountsFromTheStartOfTheText) {
    struct Case {
        const char* text;
        const char* part;
        bool caseSensitive;
        int start;
        int expected;
    };
    const std::vector<Case> cases = {
        {"abcABC", "B", false, 0, 1},
        {"abcABC", "B", true, 0, 4},
        {"abcABC", "B", false, 2, 4},
        {"abcABC", "B", true, 2, 4},
        {"abcABC", "b", true, 0, 1},
        {"abcABC", "CA", false, 0, 2},
        {"abcABC", "x", false, 0, -1},
        {"abcABC", "B", true, 5, -1},
        {"aaa", "aa", true, 1, 1},
        {"abc", "c", true, 2, 2},
        {"abc", "", true, 3, 3},
        {"abc", "a", true, 4, -1},   // beyond the end
        {"abc", "a", true, -1, -1},  // before the start
        {nullptr, "a", true, 0, -1},
        {"abc", nullptr, false, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindText(c.text, c.part, c.caseSensitive, c.start), c.expected)
            << (c.text ? c.text : "(null)") << " / " << (c.part ? c.part : "(null)") << " from " << c.start
            << (c.caseSensitive ? " exact" : " no case");
}

TEST(ReplaceCharTest, ReplacesEveryOccurrenceAlsoInPlace) {
    struct Case {
        std::string in;
        char from;
        char to;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:stored:name", ':', '_', "C_stored_name"},
        {"no colon", ':', '_', "no colon"},
        {"", ':', '_', ""},
        {"a/b/c", '/', '\\', "a\\b\\c"},
        {":::", ':', ':', ":::"},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        ReplaceChar(c.in, out, c.from, c.to);
        EXPECT_EQ(out, c.expected);
        std::string same = c.in;
        ReplaceChar(same, same, c.from, c.to);
        EXPECT_EQ(same, c.expected) << "in and out the same string";
    }
}

TEST(HasFlagsTest, AnyCommonBit) {
    struct Case {
        int a;
        int b;
        bool expected;
    };
    const std::vector<Case> cases = {
        {1, 1, true}, {3, 2, true}, {4, 3, false}, {0, 0, false}, {0, -1, false},
        {-1, 0x40000000, true}, {static_cast<int>(0x80000000u), static_cast<int>(0x80000000u), true},
    };
    for (const Case& c : cases) EXPECT_EQ(HasFlags(c.a, c.b), c.expected) << c.a << " & " << c.b;
}

TEST(TrimCharTest, RemovesRunsAtEitherEnd) {
    struct Case {
        const char* text;
        char c;
        const char* leading;
        const char* trailing;
    };
    const std::vector<Case> cases = {
        {"\\\\dir\\\\", '\\', "dir\\\\", "\\\\dir"},
        {"abc", 'x', "abc", "abc"},
        {"xxx", 'x', "", ""},
        {"", 'x', "", ""},
        {"axb", 'x', "axb", "axb"},
        {"xaxbx", 'x', "axbx", "xaxb"},
        {"  padded  ", ' ', "padded  ", "  padded"},
        {"abc", '\0', "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char leading[32];
        char trailing[32];
        std::strcpy(leading, c.text);
        std::strcpy(trailing, c.text);
        TrimLeadingChar(leading, c.c);
        TrimTrailingChar(trailing, c.c);
        EXPECT_STREQ(leading, c.leading);
        EXPECT_STREQ(trailing, c.trailing);
    }
    TrimLeadingChar(nullptr, 'x');
    TrimTrailingChar(nullptr, 'x');
}

TEST(TrimCharTest, WorksOnTheTextBeforeItsNulOnly) {
    char leading[] = "xxab\0xx\0Z";
    TrimLeadingChar(leading, 'x');
    EXPECT_STREQ(leading, "ab");
    EXPECT_EQ(leading[8], 'Z') << "nothing beyond the text is touched";

    char trailing[] = "abxx\0xx";
    TrimTrailingChar(trailing, 'x');
    EXPECT_STREQ(trailing, "ab");
    EXPECT_EQ(std::string(trailing + 5, 2), "xx");
}

// ---------------------------------------------------------------------------------------------
// Helpers on the file system

// A path of exactly length characters that names folder: it is padded with "\." steps (and a
// final backslash when the parity needs one).
std::string PaddedPath(const std::string& folder, std::size_t length) {
    std::string path = folder;
    while (path.size() + 2 <= length) path += "\\.";
    if (path.size() < length) path += "\\";
    return path;
}

// Restores the current folder at the end of a test that changes it.
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : saved_(platform::GetCurrentFolder()) {}
    ~CurrentFolderGuard() { platform::SetCurrentFolder(saved_); }

private:
    std::string saved_;
};

class FileHelpersTest : public ::testing::Test {
protected:
    qvbtest::ScratchFolder scratch_;
};

TEST_F(FileHelpersTest, PathExistsAndIsFolder) {
    qvbtest::WriteHostFile(scratch_.Host("file.txt"), "data");
    fs::create_directory(scratch_.Host("folder"));
    const std::string folder = scratch_.System("folder");
    struct Case {
        std::string path;
        bool exists;
        bool isFolder;
    };
    const std::vector<Case> cases = {
        {scratch_.System("file.txt"), true, false},
        {scratch_.System("folder"), true, true},
        {scratch_.System("folder\\"), true, true},
        {scratch_.System("missing"), false, false},
        {scratch_.System("missing\\file.txt"), false, false},
        {"", false, false},
        {PaddedPath(folder, 259), true, true},
        {PaddedPath(folder, 260), false, false},  // too long counts as missing, even though it is there
        {PaddedPath(folder, 400), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.size() << " characters: " << c.path.substr(0, 80));
        EXPECT_EQ(PathExists(c.path.c_str()), c.exists);
        EXPECT_EQ(IsFolder(c.path.c_str()), c.isFolder);
    }
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_FALSE(IsFolder(nullptr));
}

TEST_F(FileHelpersTest, OneCharacterPathIsNeverThere) {
    qvbtest::WriteHostFile(scratch_.Host("x"), "data");
    fs::create_directory(scratch_.Host("d"));
    CurrentFolderGuard guard;
    ASSERT_TRUE(platform::SetCurrentFolder(scratch_.System()));
    EXPECT_FALSE(PathExists("x"));
    EXPECT_FALSE(IsFolder("d"));
    EXPECT_TRUE(PathExists("d\\")) << "two characters are enough";
    EXPECT_NE(platform::GetAttributes("x"), platform::kNoAttributes) << "the file is really there";
}

TEST_F(FileHelpersTest, BuffersAreReadUpToTheirTerminatorOrTheirRoom) {
    qvbtest::WriteHostFile(scratch_.Host("file.txt"), "data");
    const std::string file = scratch_.System("file.txt");

    // The text ends at the first NUL; what follows is not part of the path.
    std::vector<char> withNul(file.begin(), file.end());
    for (char c : std::string("\0garbage", 8)) withNul.push_back(c);
    withNul.push_back('\0');
    EXPECT_TRUE(PathExists(withNul.data()));
    EXPECT_FALSE(IsFolder(withNul.data()));

    // A full path buffer without any terminator is a path of at least 260 characters: missing,
    // and never read beyond its room.
    std::vector<char> unterminated(kMaxPath, 'a');
    EXPECT_FALSE(PathExists(unterminated.data()));
    EXPECT_FALSE(IsFolder(unterminated.data()));
    EXPECT_FALSE(CreateFoldersOfPath(unterminated.data()));
}

TEST_F(FileHelpersTest, CreatesTheFoldersBeforeEachBackslash) {
    struct Case {
        const char* title;
        std::string relative;
        std::vector<std::string> created;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"the last component is not created", "a\\b", {"a"}, {"a\\b"}},
        {"a trailing backslash makes the whole path", "a\\b\\", {"a", "a\\b"}, {}},
        {"a file name at the end stays a name", "a\\b\\f.txt", {"a", "a\\b"}, {"a\\b\\f.txt"}},
        {"doubled separators", "a\\\\b\\", {"a", "a\\b"}, {}},
        {"deep", "1\\2\\3\\4\\5\\", {"1", "1\\2", "1\\2\\3", "1\\2\\3\\4", "1\\2\\3\\4\\5"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::ScratchFolder scratch;
        EXPECT_TRUE(CreateFoldersOfPath(scratch.System(c.relative).c_str()));
        for (const std::string& folder : c.created) EXPECT_TRUE(fs::is_directory(scratch.Host(folder))) << folder;
        for (const std::string& entry : c.absent) EXPECT_FALSE(fs::exists(scratch.Host(entry))) << entry;
    }
}

TEST_F(FileHelpersTest, ExistingFoldersAreSkipped) {
    fs::create_directories(scratch_.Host("a/b"));
    qvbtest::WriteHostFile(scratch_.Host("a/b/keep.txt"), "keep");
    EXPECT_TRUE(CreateFoldersOfPath(scratch_.System("a\\b\\c\\").c_str()));
    EXPECT_TRUE(fs::is_directory(scratch_.Host("a/b/c")));
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("a/b/keep.txt")), "keep");
    EXPECT_TRUE(CreateFoldersOfPath(scratch_.System("a\\b\\c\\").c_str())) << "all there: nothing to do";
}

TEST_F(FileHelpersTest, NothingToCreateIsSuccess) {
    for (const char* path : {"", "C:", "C:\\", "C:\\file.txt", "ab\\"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(CreateFoldersOfPath(path));
    }
}

TEST_F(FileHelpersTest, FolderCreationStopsAtTheFirstFailure) {
    // A file where a folder should be: its folders cannot be made below it.
    qvbtest::WriteHostFile(scratch_.Host("plain"), "file");
    EXPECT_FALSE(CreateFoldersOfPath(scratch_.System("plain\\sub\\deeper\\").c_str()));
    EXPECT_FALSE(fs::exists(scratch_.Host("plain/sub")));
    EXPECT_FALSE(CreateFoldersOfPath(nullptr));
}

TEST_F(FileHelpersTest, TooLongPathsCreateNothing) {
    const std::string base = scratch_.System("new\\");
    for (std::size_t length : {std::size_t{260}, std::size_t{261}, std::size_t{400}}) {
        SCOPED_TRACE(length);
        std::string path = base;
        while (path.size() < length) path += "d\\";
        path.resize(length);
        EXPECT_FALSE(CreateFoldersOfPath(path.c_str()));
        EXPECT_FALSE(fs::exists(scratch_.Host("new")));
    }
    std::string fits = base;
    fits.resize(std::min<std::size_t>(fits.size(), 259));
    EXPECT_TRUE(CreateFoldersOfPath(fits.c_str()));
    EXPECT_TRUE(fs::is_directory(scratch_.Host("new")));
}

TEST(GetProgramFolderTest, IsTheProgramPathUpToItsLastBackslash) {
    char buffer[kMaxPath + 40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetProgramFolder(buffer), buffer);
    const std::string program = platform::GetProgramPath();
    const std::string folder = buffer;
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(program.substr(0, program.rfind('\\') + 1), folder);
    EXPECT_TRUE(IsFolder(folder.c_str()));
    for (std::size_t i = kMaxPath; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "written past the room at " << i;
    EXPECT_EQ(GetProgramFolder(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// ReadShortString

TEST_F(FileHelpersTest, ReadsLengthPrefixedText) {
    struct Case {
        const char* title;
        std::string bytes;
        std::string expected;
    };
    const std::string longText(300, 'L');
    const std::vector<Case> cases = {
        {"plain", "\x05\x00hello and more"s, "hello"},
        {"empty", "\x00\x00xyz"s, ""},
        {"the high byte counts", "\x2c\x01"s + longText + "tail", longText},
        {"a NUL inside ends the text", "\x05\x00" "a\0cde"s, "a"},
        {"short read: only what is there", "\x05\x00" "ab"s, "ab"},
        {"the file ends inside the length", "\x03"s, ""},
        {"empty file", ""s, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::WriteHostFile(scratch_.Host("s.bin"), c.bytes);
        platform::File file(scratch_.System("s.bin"), platform::OpenMode::Read);
        ASSERT_TRUE(file.IsOpen());
        std::string out = "previous";
        ReadShortString(out, file.Get());
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(FileHelpersTest, ReadsStringsOneAfterAnother) {
    qvbtest::WriteHostFile(scratch_.Host("s.bin"), "\x03\x00one\x00\x00\x05\x00three"s);
    platform::File file(scratch_.System("s.bin"), platform::OpenMode::Read);
    ASSERT_TRUE(file.IsOpen());
    std::string out;
    ReadShortString(out, file.Get());
    EXPECT_EQ(out, "one");
    ReadShortString(out, file.Get());
    EXPECT_EQ(out, "");
    ReadShortString(out, file.Get());
    EXPECT_EQ(out, "three");
    ReadShortString(out, file.Get());
    EXPECT_EQ(out, "") << "at the end of the file";
}

TEST(ReadShortStringTest, NoFileGivesAnEmptyText) {
    std::string out = "previous";
    ReadShortString(out, platform::kNoFile);
    EXPECT_EQ(out, "");
}

}  // namespace
