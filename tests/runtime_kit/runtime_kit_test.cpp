// The runtime kit's C calls on titles that the real qvbpack builds: a raw picture read in place,
// a zipped item read whole (checked with zlib's own inflater), luggage, listings, the request on
// the command line, the message back, and every way a call fails.
#include <qvb_runtime.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/text.h"
#include "scratch_folder.h"

namespace {

using qvbtest::ReadHostFile;
using qvbtest::ScratchFolder;
using qvbtest::WriteHostFile;

std::string Quoted(const std::string& arg) {
#ifdef _WIN32
    return "\"" + arg + "\"";
#else
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// Runs the tree's qvbpack with its output in files of the folder; the exit status.
int RunQvbpack(const ScratchFolder& folder, const std::vector<std::string>& args) {
    std::string command = Quoted(QVBPACK_PROGRAM);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " >" + Quoted(folder.Host("qvbpack.out").string()) + " 2>" + Quoted(folder.Host("qvbpack.err").string());
#ifdef _WIN32
    // cmd.exe strips the first and the last quote of its line; a pair around it all keeps the rest.
    command = "\"" + command + "\"";
#endif
    const int status = std::system(command.c_str());
#ifdef _WIN32
    return status;
#else
    return status == -1 ? -1 : (status >> 8) & 0xFF;
#endif
}

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
std::uint16_t U16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The member of a one-member ZIP archive, read by its local header (signature, method 8 at 8,
// CRC at 14, sizes at 18 and 22, name and extra lengths at 26 and 28) and inflated by zlib.
bool InflateOnlyMember(const std::string& archive, std::string& content, std::uint32_t& crc) {
    if (archive.size() < 30 || U32At(archive, 0) != 0x04034B50 || U16At(archive, 8) != 8) return false;
    crc = U32At(archive, 14);
    const std::uint32_t packed = U32At(archive, 18);
    content.assign(U32At(archive, 22), '\0');
    const std::size_t data = 30u + U16At(archive, 26) + U16At(archive, 28);
    if (data + packed > archive.size()) return false;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + data));
    stream.avail_in = packed;
    stream.next_out = reinterpret_cast<Bytef*>(content.data());
    stream.avail_out = static_cast<uInt>(content.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END && stream.avail_out == 0;
}

// 2011-11-11 11:11:10 as a DOS date and time.
constexpr std::uint32_t kTime = (31u << 25) | (11u << 21) | (11u << 16) | (11u << 11) | (11u << 5) | 5u;

// A title of every kind of item the kit reads, built by qvbpack once for the whole suite, for
// the system's own code page so that names outside ASCII come through.
class RuntimeKitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        const ScratchFolder& f = *folder_;
        WriteHostFile(f.Host("launcher.exe"), "MZ not a real launcher, built with --force");
        WriteHostFile(f.Host("player.exe"), "MZ the runtime");
        WriteHostFile(f.Host("demo.dat"), "the content file");
        Picture() = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(40000, 'j') + "\xFF\xD9";
        WriteHostFile(f.Host("cover.jpg"), Picture());
        WriteHostFile(f.Host("logo.bmp"), "BM a bitmap");
        WriteHostFile(f.Host("deep.png"), "PNG below");
        Engine().clear();
        for (int i = 0; i < 3000; ++i) Engine() += "engine line " + std::to_string(i) + "\n";
        WriteHostFile(f.Host("engine.dll"), Engine());
        WriteHostFile(f.Host("umlaut.jpg"), "\xFF\xD8 umlaut");
        std::filesystem::create_directories(f.Host("docs"));
        WriteHostFile(f.Host("docs/readme.txt"), "read me");
        std::filesystem::create_directories(f.Host("Title Folder"));

        const std::string manifest =
            "launcher launcher.exe\n"
            "output \"Title Folder/title.exe\"\n"
            "time 2011-11-11T11:11:10\n"
            "codepage " + std::to_string(platform::SystemCodePage()) + "\n"
            "runtime player.exe as=C:\\Kit\\player.exe\n"
            "content demo.dat as=C:\\Kit\\demo.dat\n"
            "item engine.dll as=C:\\Kit\\engine.dll\n"
            "raw cover.jpg as=C:\\Kit\\pics\\cover.jpg\n"
            "raw logo.bmp as=C:\\Kit\\pics\\logo.bmp\n"
            "raw deep.png as=C:\\Kit\\pics\\more\\deep.png\n"
            "raw umlaut.jpg as=C:\\Kit\\B\xC3\xBC" "cher\\\xC3\x9C" "bersicht.jpg\n"
            "luggage docs/readme.txt as=C:\\Kit\\readme.txt at=C:\\docs\\readme.txt\n"
            "luggage-folder docs as=C:\\Kit\\manuals at=C:\\docs\n";
        WriteHostFile(f.Host("kit.qvb"), manifest);
        // A host launcher or runtime is no Windows program: --force.
        const int status = RunQvbpack(f, {"build", "-q", "--force", f.Host("kit.qvb").string()});
        if (status != 0) Failure() = ReadHostFile(f.Host("qvbpack.err"));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override { ASSERT_EQ(Failure(), "") << "qvbpack could not build the title"; }
    void TearDown() override { qvb_runtime_close(title_); }

    static std::string& Picture() {
        static std::string bytes;
        return bytes;
    }
    static std::string& Engine() {
        static std::string bytes;
        return bytes;
    }
    static std::string& Failure() {
        static std::string text;
        return text;
    }
    static std::string TitlePath() { return folder_->System("Title Folder\\title.exe"); }
    static std::string TitleHost() { return folder_->Host("Title Folder/title.exe").string(); }

    void Open() { ASSERT_EQ(qvb_runtime_open(TitlePath().c_str(), &title_), QVB_RUNTIME_OK); }

    static ScratchFolder* folder_;
    qvb_runtime_title* title_ = nullptr;
};

ScratchFolder* RuntimeKitTest::folder_ = nullptr;

TEST_F(RuntimeKitTest, ReadsTheRawPictureInPlaceInPieces) {
    Open();
    qvb_runtime_entry entry;
    ASSERT_EQ(qvb_runtime_locate(title_, "  c:\\kit\\PICS\\cover.jpg ", &entry), QVB_RUNTIME_OK);
    EXPECT_STREQ(entry.path, "C:\\Kit\\pics\\cover.jpg");
    EXPECT_EQ(entry.length, Picture().size());
    EXPECT_EQ(entry.zipped, 0);
    EXPECT_EQ(entry.dos_time, kTime);
    EXPECT_EQ(entry.sealed, 1) << "qvbpack seals every entry";
    EXPECT_EQ(entry.crc, crc32(0, reinterpret_cast<const Bytef*>(Picture().data()), static_cast<uInt>(Picture().size())));
    std::string read;
    char piece[4096];
    size_t got = 0;
    while (qvb_runtime_read(title_, piece, sizeof piece, &got) == QVB_RUNTIME_OK && got > 0) read.append(piece, got);
    EXPECT_EQ(read, Picture()) << "the payload ends where the item does";
    EXPECT_EQ(qvb_runtime_read(title_, piece, sizeof piece, &got), QVB_RUNTIME_OK);
    EXPECT_EQ(got, 0u);

    // Whole, into a buffer of exactly its size.
    std::string whole(Picture().size(), '\0');
    size_t length = 0;
    ASSERT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\pics\\cover.jpg", whole.data(), whole.size(), &length),
              QVB_RUNTIME_OK);
    EXPECT_EQ(length, Picture().size());
    EXPECT_EQ(whole, Picture());
}

TEST_F(RuntimeKitTest, ReadsAZippedItemWholeAsItsArchive) {
    Open();
    qvb_runtime_entry entry;
    ASSERT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\engine.dll", &entry), QVB_RUNTIME_OK);
    EXPECT_EQ(entry.zipped, 1);
    size_t length = 0;
    EXPECT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\engine.dll", nullptr, 0, &length), QVB_RUNTIME_E_SHORT_BUFFER)
        << "a null buffer asks for the size";
    EXPECT_EQ(length, entry.length);
    std::string archive(length, '\0');
    ASSERT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\engine.dll", archive.data(), archive.size(), &length),
              QVB_RUNTIME_OK);
    std::string content;
    std::uint32_t crc = 0;
    ASSERT_TRUE(InflateOnlyMember(archive, content, crc));
    EXPECT_EQ(content, Engine());
    EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(Engine().data()), static_cast<uInt>(Engine().size())));
}

TEST_F(RuntimeKitTest, ShortBufferGivesTheSizeAndReadsNothing) {
    Open();
    std::string buffer(Picture().size() - 1, 'x');
    size_t length = 0;
    EXPECT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\pics\\cover.jpg", buffer.data(), buffer.size(), &length),
              QVB_RUNTIME_E_SHORT_BUFFER);
    EXPECT_EQ(length, Picture().size());
    EXPECT_EQ(buffer, std::string(Picture().size() - 1, 'x'));
}

TEST_F(RuntimeKitTest, EntriesInKeyOrderWithTheirFields) {
    Open();
    size_t count = 0;
    ASSERT_EQ(qvb_runtime_entry_count(title_, &count), QVB_RUNTIME_OK);
    struct Expected {
        const char* path;
        std::size_t length;  // 0: a zipped item, whose archive's length the build chose
        int zipped, picture;
    };
    // By path without regard to case: "B" sorts before "d", "e", "p".
    const std::vector<Expected> expected = {
        {"C:\\Kit\\B\xC3\xBC" "cher\\\xC3\x9C" "bersicht.jpg", 9, 0, 0},
        {"C:\\Kit\\demo.dat", 0, 1, 0},
        {"C:\\Kit\\engine.dll", 0, 1, 0},
        {"C:\\Kit\\pics\\cover.jpg", Picture().size(), 0, 0},
        {"C:\\Kit\\pics\\logo.bmp", 11, 0, 1},
        {"C:\\Kit\\pics\\more\\deep.png", 9, 0, 1},
        {"C:\\Kit\\player.exe", 0, 1, 0},
    };
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i) {
        qvb_runtime_entry entry;
        ASSERT_EQ(qvb_runtime_entry_at(title_, i, &entry), QVB_RUNTIME_OK);
        EXPECT_STREQ(entry.path, expected[i].path) << i;
        EXPECT_STREQ(entry.alt_path, "");
        if (expected[i].length != 0) {
            EXPECT_EQ(entry.length, expected[i].length) << entry.path;
        }
        EXPECT_EQ(entry.zipped, expected[i].zipped) << entry.path;
        EXPECT_EQ(entry.picture, expected[i].picture) << entry.path;
        EXPECT_EQ(entry.dos_time, kTime) << entry.path;
    }
    qvb_runtime_entry entry;
    EXPECT_EQ(qvb_runtime_entry_at(title_, count, &entry), QVB_RUNTIME_E_RANGE);
}

TEST_F(RuntimeKitTest, ListsBelowAFolderWithEachFilter) {
    Open();
    struct Case {
        const char* folder;
        int filter;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"C:\\Kit\\pics", QVB_RUNTIME_LIST_DIRECT, {"C:\\Kit\\pics\\cover.jpg", "C:\\Kit\\pics\\logo.bmp"}},
        {"c:\\kit\\pics\\", QVB_RUNTIME_LIST_BELOW,
         {"C:\\Kit\\pics\\cover.jpg", "C:\\Kit\\pics\\logo.bmp", "C:\\Kit\\pics\\more\\deep.png"}},
        {"C:\\Kit\\pics", QVB_RUNTIME_LIST_DIRECT_PICTURES, {"C:\\Kit\\pics\\logo.bmp"}},
        {"C:\\Kit\\", QVB_RUNTIME_LIST_PICTURES_BELOW, {"C:\\Kit\\pics\\logo.bmp", "C:\\Kit\\pics\\more\\deep.png"}},
        {"C:\\Kit\\B\xC3\xBC" "cher", QVB_RUNTIME_LIST_DIRECT, {"C:\\Kit\\B\xC3\xBC" "cher\\\xC3\x9C" "bersicht.jpg"}},
        {"C:\\Elsewhere", QVB_RUNTIME_LIST_BELOW, {}},
    };
    for (const Case& c : cases) {
        size_t count = 99;
        ASSERT_EQ(qvb_runtime_list(title_, c.folder, c.filter, &count), QVB_RUNTIME_OK) << c.folder;
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i) {
            char path[QVB_RUNTIME_NAME_SIZE];
            ASSERT_EQ(qvb_runtime_listed(title_, i, path), QVB_RUNTIME_OK);
            paths.push_back(path);
        }
        EXPECT_EQ(paths, c.paths) << c.folder << " with filter " << c.filter;
        char path[QVB_RUNTIME_NAME_SIZE];
        EXPECT_EQ(qvb_runtime_listed(title_, count, path), QVB_RUNTIME_E_RANGE);
    }
}

TEST_F(RuntimeKitTest, NamesOutsideAsciiComeAndGoAsUtf8) {
    Open();
    const std::string name = "C:\\Kit\\b\xC3\xBC" "cher\\\xC3\x9C" "BERSICHT.JPG";  // upper case umlaut
    std::string bytes(9, '\0');
    size_t length = 0;
    ASSERT_EQ(qvb_runtime_read_all(title_, name.c_str(), bytes.data(), bytes.size(), &length), QVB_RUNTIME_OK);
    EXPECT_EQ(bytes, "\xFF\xD8 umlaut");
    EXPECT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\\xFF\xFE.jpg", nullptr), QVB_RUNTIME_E_NAME) << "no UTF-8";
}

TEST_F(RuntimeKitTest, LuggageLiesBesideTheTitle) {
    Open();
    const std::string folder = folder_->System("Title Folder\\");
    char place[QVB_RUNTIME_PLACE_SIZE];
    ASSERT_EQ(qvb_runtime_find_luggage(title_, " C:\\Kit\\README.TXT ", 0, place), QVB_RUNTIME_OK);
    EXPECT_EQ(std::string(place), folder + "docs\\readme.txt");
    ASSERT_EQ(qvb_runtime_find_luggage(title_, "C:\\Kit\\manuals\\", 1, place), QVB_RUNTIME_OK);
    EXPECT_EQ(std::string(place), folder + "docs\\");
    ASSERT_EQ(qvb_runtime_find_luggage(title_, "C:\\Kit\\manuals\\guide.pdf", 1, place), QVB_RUNTIME_OK)
        << "a folder is looked up by the folder of the name";
    EXPECT_EQ(qvb_runtime_find_luggage(title_, "C:\\Kit\\manuals", 1, place), QVB_RUNTIME_E_NOT_FOUND);
    EXPECT_EQ(qvb_runtime_find_luggage(title_, "C:\\Kit\\pics\\cover.jpg", 0, place), QVB_RUNTIME_E_NOT_FOUND);

    EXPECT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\readme.txt", nullptr), QVB_RUNTIME_E_LUGGAGE);
    size_t length = 0;
    EXPECT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\readme.txt", nullptr, 0, &length), QVB_RUNTIME_E_LUGGAGE);

    size_t files = 0, folders = 0;
    ASSERT_EQ(qvb_runtime_luggage_count(title_, 0, &files), QVB_RUNTIME_OK);
    ASSERT_EQ(qvb_runtime_luggage_count(title_, 1, &folders), QVB_RUNTIME_OK);
    ASSERT_EQ(files, 1u);
    ASSERT_EQ(folders, 1u);
    qvb_runtime_luggage luggage;
    ASSERT_EQ(qvb_runtime_luggage_at(title_, 0, 0, &luggage), QVB_RUNTIME_OK);
    EXPECT_STREQ(luggage.path, "C:\\Kit\\readme.txt");
    EXPECT_EQ(std::string(luggage.place), folder + "docs\\readme.txt");
    ASSERT_EQ(qvb_runtime_luggage_at(title_, 1, 0, &luggage), QVB_RUNTIME_OK);
    EXPECT_STREQ(luggage.path, "C:\\Kit\\manuals\\");
    EXPECT_EQ(std::string(luggage.place), folder + "docs\\");
    EXPECT_EQ(qvb_runtime_luggage_at(title_, 0, 1, &luggage), QVB_RUNTIME_E_RANGE);
}

TEST_F(RuntimeKitTest, MissingNamesAndReadsWithoutALocatedItem) {
    Open();
    char piece[16];
    size_t got = 7;
    EXPECT_EQ(qvb_runtime_read(title_, piece, sizeof piece, &got), QVB_RUNTIME_E_NOT_LOCATED);
    EXPECT_EQ(got, 7u);
    ASSERT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\pics\\logo.bmp", nullptr), QVB_RUNTIME_OK);
    for (const char* name : {"C:\\Kit\\pics\\missing.jpg", "C:\\Kit\\pics", "", "   "}) {
        EXPECT_EQ(qvb_runtime_locate(title_, name, nullptr), QVB_RUNTIME_E_NOT_FOUND) << "'" << name << "'";
        EXPECT_EQ(qvb_runtime_read(title_, piece, sizeof piece, &got), QVB_RUNTIME_E_NOT_LOCATED)
            << "a failed lookup forgets the item before";
    }
    const std::string tooLong = "C:\\" + std::string(300, 'a');
    EXPECT_EQ(qvb_runtime_locate(title_, tooLong.c_str(), nullptr), QVB_RUNTIME_E_NOT_FOUND);
}

TEST_F(RuntimeKitTest, FilesThatAreNoTitles) {
    const ScratchFolder& f = *folder_;
    const std::string title = ReadHostFile(TitleHost());
    // Cut inside the directory: the trailer's offset then points at no magic.
    WriteHostFile(f.Host("cut.exe"), title.substr(0, title.size() - 100));
    // The trailer points past the file.
    std::string pastEnd = title;
    pastEnd.replace(pastEnd.size() - 4, 4, std::string("\xF0\xFF\xFF\x7F", 4));
    WriteHostFile(f.Host("past-end.exe"), pastEnd);
    WriteHostFile(f.Host("empty.exe"), "");
    struct Case {
        std::string path;
        int status;
    };
    const std::vector<Case> cases = {
        {f.System("launcher.exe"), QVB_RUNTIME_E_NOT_A_TITLE},
        {f.System("cut.exe"), QVB_RUNTIME_E_NOT_A_TITLE},
        {f.System("past-end.exe"), QVB_RUNTIME_E_NOT_A_TITLE},
        {f.System("empty.exe"), QVB_RUNTIME_E_NOT_A_TITLE},
        {f.System("no such file.exe"), QVB_RUNTIME_E_OPEN},
        {f.System("Title Folder"), QVB_RUNTIME_E_OPEN},
    };
    for (const Case& c : cases) {
        qvb_runtime_title* opened = reinterpret_cast<qvb_runtime_title*>(&title_);
        EXPECT_EQ(qvb_runtime_open(c.path.c_str(), &opened), c.status) << c.path;
        EXPECT_EQ(opened, nullptr);
    }
}

TEST_F(RuntimeKitTest, AnItemWhoseRecordLiesOutsideTheTitleIsDamaged) {
    const ScratchFolder& f = *folder_;
    std::string title = ReadHostFile(TitleHost());
    // The directory's entry: the path, 260 bytes, the other name, 260 bytes, then the offset.
    const std::string path = std::string("C:\\Kit\\pics\\logo.bmp") + '\0';
    const std::size_t at = title.rfind(path);
    ASSERT_NE(at, std::string::npos);
    title.replace(at + 520, 4, std::string("\x00\x00\x00\x70", 4));
    WriteHostFile(f.Host("damaged.exe"), title);

    ASSERT_EQ(qvb_runtime_open(f.System("damaged.exe").c_str(), &title_), QVB_RUNTIME_OK)
        << "the directory itself is sound";
    EXPECT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\pics\\logo.bmp", nullptr), QVB_RUNTIME_E_DAMAGED);
    size_t length = 0;
    EXPECT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\pics\\logo.bmp", nullptr, 0, &length), QVB_RUNTIME_E_DAMAGED);
    EXPECT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\pics\\cover.jpg", nullptr), QVB_RUNTIME_OK) << "the others read";
}

TEST_F(RuntimeKitTest, APayloadThatLostItsSealsCrcIsDamagedWholeAndHandedOverInPieces) {
    const ScratchFolder& f = *folder_;
    std::string title = ReadHostFile(TitleHost());
    // One byte inside the picture's run of 'j's, which occurs nowhere else.
    const std::size_t at = title.find(std::string(1000, 'j'));
    ASSERT_NE(at, std::string::npos);
    title[at + 500] = 'k';
    WriteHostFile(f.Host("bad-picture.exe"), title);
    std::string changed = Picture();
    changed[changed.find('j') + 500] = 'k';

    ASSERT_EQ(qvb_runtime_open(f.System("bad-picture.exe").c_str(), &title_), QVB_RUNTIME_OK);
    std::string whole(Picture().size(), '\0');
    size_t length = 0;
    EXPECT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\pics\\cover.jpg", whole.data(), whole.size(), &length),
              QVB_RUNTIME_E_DAMAGED);
    EXPECT_EQ(whole, changed) << "what was read stays in the buffer";

    qvb_runtime_entry entry;
    ASSERT_EQ(qvb_runtime_locate(title_, "C:\\Kit\\pics\\cover.jpg", &entry), QVB_RUNTIME_OK);
    std::string read(entry.length, '\0');
    size_t got = 0;
    ASSERT_EQ(qvb_runtime_read(title_, read.data(), read.size(), &got), QVB_RUNTIME_OK);
    EXPECT_EQ(read, changed);
    ASSERT_EQ(entry.sealed, 1);
    EXPECT_NE(entry.crc, crc32(0, reinterpret_cast<const Bytef*>(read.data()), static_cast<uInt>(read.size())))
        << "the seal's CRC tells a reader in pieces";
}

TEST_F(RuntimeKitTest, ClosedHandlesAndNullArguments) {
    size_t count = 0;
    char place[QVB_RUNTIME_PLACE_SIZE];
    qvb_runtime_entry entry;
    EXPECT_EQ(qvb_runtime_entry_count(nullptr, &count), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_entry_at(nullptr, 0, &entry), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_list(nullptr, "C:\\", 0, &count), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_locate(nullptr, "C:\\a", nullptr), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_find_luggage(nullptr, "C:\\a", 0, place), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_open(nullptr, &title_), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_open(TitlePath().c_str(), nullptr), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_parse_args("-loadexternal_file=a?b?1", nullptr), QVB_RUNTIME_E_ARGUMENT);
    qvb_runtime_close(nullptr);

    Open();
    EXPECT_EQ(qvb_runtime_locate(title_, nullptr, nullptr), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_read(title_, nullptr, 10, &count), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_read_all(title_, "C:\\Kit\\pics\\cover.jpg", nullptr, 10, &count), QVB_RUNTIME_E_ARGUMENT);
    EXPECT_EQ(qvb_runtime_entry_count(title_, nullptr), QVB_RUNTIME_E_ARGUMENT);
}

TEST(RuntimeKitArgs, TheLaunchersRequestAndNothingElse) {
    struct Case {
        const char* parameters;
        int status;
        const char* title = "";
        const char* content = "";
        std::uintptr_t window = 0;
    };
    const std::vector<Case> cases = {
        {"-loadexternal_file=C:\\Apps\\Demo\\setup.exe?start.crt?1234", QVB_RUNTIME_OK, "C:\\Apps\\Demo\\setup.exe",
         "start.crt", 1234},
        {"-loadexternal_file=C:\\My Titles\\A B.exe?demo.dat?0", QVB_RUNTIME_OK, "C:\\My Titles\\A B.exe", "demo.dat", 0},
        {"-loadexternal_file=C:\\t.exe??18446744073709551615", QVB_RUNTIME_OK, "C:\\t.exe", "", UINTPTR_MAX},
        {"-loadexternal_file=D:\\B\xC3\xBC" "cher\\t.exe?\xC3\x9C" "bersicht.dat?7", QVB_RUNTIME_OK,
         "D:\\B\xC3\xBC" "cher\\t.exe", "\xC3\x9C" "bersicht.dat", 7},
        {"-loadexternal_file=??5", QVB_RUNTIME_OK, "", "", 5},
        {"-loadexternal_file=C:\\t.exe?c.dat?18446744073709551616", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?c.dat?-1", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?c.dat?+1", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?c.dat? 1", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?c.dat?1 ", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?c.dat?0x10", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?c.dat?", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe?1234", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\t.exe", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-LOADEXTERNAL_FILE=C:\\t.exe?c.dat?1", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {" -loadexternal_file=C:\\t.exe?c.dat?1", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"\"-loadexternal_file=C:\\t.exe?c.dat?1\"", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"", QVB_RUNTIME_E_COMMAND_LINE, "", "", 0},
        {"-loadexternal_file=C:\\\xFF.exe?c.dat?1", QVB_RUNTIME_E_NAME, "", "", 0},
    };
    for (const Case& c : cases) {
        qvb_runtime_args args;
        std::memset(&args, 0x55, sizeof args);
        EXPECT_EQ(qvb_runtime_parse_args(c.parameters, &args), c.status) << c.parameters;
        if (c.status != QVB_RUNTIME_OK) {
            EXPECT_EQ(static_cast<unsigned char>(args.title[0]), 0x55) << "untouched on failure: " << c.parameters;
            continue;
        }
        EXPECT_STREQ(args.title, c.title);
        EXPECT_STREQ(args.content, c.content);
        EXPECT_EQ(args.window, c.window);
    }
    // A name longer than any the launcher hands over.
    const std::string longTitle = "-loadexternal_file=C:\\" + std::string(QVB_RUNTIME_NAME_SIZE, 'a') + "?c.dat?1";
    qvb_runtime_args args;
    EXPECT_EQ(qvb_runtime_parse_args(longTitle.c_str(), &args), QVB_RUNTIME_E_COMMAND_LINE);
}

TEST(RuntimeKitArgs, ThisProcesssOwnCommandLineIsNoRequest) {
    // A test program is started with no launcher's request.
    qvb_runtime_args args;
    EXPECT_EQ(qvb_runtime_parse_args(nullptr, &args), QVB_RUNTIME_E_COMMAND_LINE);
}

TEST(RuntimeKitMessage, EachPostArrivesAtTheWindow) {
    // One listener at a time: on the host port each catches the signal for the whole process.
    using Post = int (*)(uintptr_t);
    for (Post post : {&qvb_runtime_keep_alive, &qvb_runtime_done}) {
        platform::ArmingListener listener;
        ASSERT_NE(listener.Window(), 0u);
        EXPECT_EQ(post(listener.Window()), QVB_RUNTIME_OK);
        ASSERT_TRUE(listener.Wait(10000));
        EXPECT_EQ(listener.Received(), 1);
    }
    // No window and no process has this number.
    EXPECT_EQ(qvb_runtime_done(0x7FFFFFF0u), QVB_RUNTIME_E_POST);
    EXPECT_EQ(qvb_runtime_keep_alive(0x7FFFFFF0u), QVB_RUNTIME_E_POST);
}

TEST(RuntimeKitText, ConvertsBetweenUtf8AndTheSystemsText) {
    size_t needed = 0;
    char out[32];
    ASSERT_EQ(qvb_runtime_to_system_text("plain", out, sizeof out, &needed), QVB_RUNTIME_OK);
    EXPECT_STREQ(out, "plain");
    EXPECT_EQ(needed, 6u);
    EXPECT_EQ(qvb_runtime_to_system_text("plain", nullptr, 0, &needed), QVB_RUNTIME_E_SHORT_BUFFER);
    EXPECT_EQ(needed, 6u);
    EXPECT_EQ(qvb_runtime_to_system_text("\xC3", out, sizeof out, &needed), QVB_RUNTIME_E_NAME) << "cut UTF-8";

    // An umlaut: one byte in the single-byte code pages (0xFC in 1252), two in UTF-8.
    ASSERT_EQ(qvb_runtime_to_system_text("\xC3\xBC", out, sizeof out, &needed), QVB_RUNTIME_OK);
    const unsigned codePage = platform::SystemCodePage();
    if (codePage == 65001 || codePage == 1252) {
        EXPECT_STREQ(out, codePage == 65001 ? "\xC3\xBC" : "\xFC");
    }
    char back[32];
    ASSERT_EQ(qvb_runtime_from_system_text(out, back, sizeof back, &needed), QVB_RUNTIME_OK);
    EXPECT_STREQ(back, "\xC3\xBC");
}

TEST(RuntimeKitStatus, EveryStatusHasItsOwnText) {
    std::vector<std::string> texts;
    for (int status = QVB_RUNTIME_OK; status <= QVB_RUNTIME_E_RANGE; ++status) {
        const std::string text = qvb_runtime_strerror(status);
        EXPECT_NE(text, "unknown status") << status;
        for (const std::string& other : texts) EXPECT_NE(text, other) << status;
        texts.push_back(text);
    }
    EXPECT_STREQ(qvb_runtime_strerror(-1), "unknown status");
    EXPECT_STREQ(qvb_runtime_strerror(QVB_RUNTIME_E_RANGE + 1), "unknown status");
}

}  // namespace
