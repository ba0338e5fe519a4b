// The qvbpack program itself, run as a user runs it: exit codes, help, messages, and the
// manifest path through build, list and verify.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "package/pack_item.h"
#include "package/package_writer.h"
#include "write/build.h"
#include "text/host_paths.h"
#include "package/file_container.h"
#include "package/item_failure.h"
#include "platform/ascii_case.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "child_process.h"
#include "title_fixture.h"
#include "zip_layout.h"

namespace {

using qvbtest::ReadBytes;
using qvbtest::TitleInputs;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

#ifndef _WIN32
// A word for sh, whatever it holds.
std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
#endif

// The Windows build writes its text streams with CR LF line ends; the lines are the same.
std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Runs a qvbpack program with its output captured in files of the scratch folder. It is
// started directly, with no shell between: a shell's own failures (Wine's cmd turns any start
// that fails into "not recognized", status 9009) would pass for the program's.
RunResult RunProgram(const std::string& program, const qvbtest::ScratchFolder& folder,
                     const std::vector<std::string>& args) {
    const std::string out = folder.Host("stdout.txt").string();
    const std::string err = folder.Host("stderr.txt").string();
    RunResult result;
    qvbtest::TChildProcess child;
    child.RedirectOutput(out, err);
    if (!child.Start(program, args, 0)) {
        ADD_FAILURE() << program << " did not start (system error " << child.StartError() << ")";
        return result;
    }
    // The limit only keeps a hanging program from hanging the suite; ctest's own is 600 s.
    if (!child.Wait(500000, result.exitCode)) {
        child.Kill();
        ADD_FAILURE() << program << " did not end";
        result.exitCode = -1;
    }
    result.out = WithoutCarriageReturns(ReadBytes(out));
    result.err = WithoutCarriageReturns(ReadBytes(err));
    return result;
}

// Runs the built qvbpack.
RunResult RunQvbpack(const qvbtest::ScratchFolder& folder, const std::vector<std::string>& args) {
    return RunProgram(QVBPACK_PROGRAM, folder, args);
}

TEST(QvbpackProgram, HelpForEveryCommand) {
    qvbtest::ScratchFolder folder;
    const std::vector<std::vector<std::string>> calls = {
        {"--help"}, {"build", "--help"}, {"list", "--help"}, {"verify", "--help"}, {"extract", "--help"}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call[0]);
        const RunResult r = RunQvbpack(folder, call);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
    }
    const RunResult version = RunQvbpack(folder, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("qvbpack "), std::string::npos);
}

TEST(QvbpackProgram, UsageErrorsExitWithTwo) {
    qvbtest::ScratchFolder folder;
    const std::vector<std::vector<std::string>> calls = {
        {}, {"pack"}, {"build", "--no-such-option"}, {"verify"}, {"list"}, {"list", "--codepage", "1200", "a"},
        {"build", "--flags", "300"}, {"build", "--time", "tomorrow"}, {"extract", "title.exe"}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.empty() ? std::string("(none)") : call.back());
        const RunResult r = RunQvbpack(folder, call);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_FALSE(r.err.empty());
    }
}

// One rule for every command: 2 when the command line itself is wrong, 1 for anything about
// the inputs, the manifest or a title, every manifest problem at its file and line, and a
// suggestion for a misspelt word.
TEST(QvbpackProgram, ExitStatusAndMessageForEachKindOfMistake) {
    const std::string head = "launcher launcher.exe\noutput out/title.exe\n";
    const std::string parts = "runtime player.exe\ncontent content.dat\n";
    TitleInputs in0;
    const struct {
        const char* name;
        std::string manifest;  // written to m.qvb when not empty, and given to build
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"misspelt option", "", {"build", "--ouput", "x.exe"}, 2, "(did you mean '--output'?)"},
        {"misspelt command", "", {"biuld"}, 2, "(did you mean 'build'?)"},
        {"option without its value", "", {"build", "-o"}, 2, "-o"},
        {"malformed option value", "", {"build", "--time", "tomorrow"}, 2, "bad time 'tomorrow'"},
        {"unknown code page option", "", {"build", "--codepage", "1200"}, 2, "1200 is not a code page"},
        {"missing manifest", "", {"build", "none.qvb"}, 1, "none.qvb: no such manifest"},
        {"misspelt directive", head + parts + "ouptut x.exe\n", {}, 1,
         "m.qvb:5: unknown directive 'ouptut' (did you mean 'output'?)"},
        {"misspelt setting", head + parts + "item readme.txt as=C:\\T\\readme.txt kep-path\n", {}, 1,
         "m.qvb:5: unknown setting 'kep-path' for 'item' (did you mean 'keep-path'?)"},
        {"unknown code page line", head + parts + "codepage 1200\n", {}, 1,
         "m.qvb:5: code page 1200 is not one qvbpack knows"},
        {"two runtimes", head + parts + "runtime lib/engine.dll\n", {}, 1,
         "m.qvb:5: a second runtime (the first is "},
        {"two content files", head + parts + "content readme.txt\n", {}, 1, "m.qvb:5: a second content file"},
        {"no runtime", head + "content content.dat\n", {}, 1, "no runtime given"},
        {"missing launcher", "launcher none.exe\noutput out/title.exe\n" + parts, {}, 1,
         "m.qvb:1: " + in0.HostPath("none.exe") + ": launcher "},
        {"output that is a folder", "launcher launcher.exe\noutput lib\n" + parts, {}, 1,
         "m.qvb:2: " + in0.HostPath("lib") + ": the output is a folder"},
        {"device name as a stored path", head + parts + "item readme.txt as=C:\\T\\COM1.txt\n", {}, 1,
         "m.qvb:5: " + in0.HostPath("readme.txt") + ": stored path 'C:\\T\\COM1.txt': its part 'COM1.txt' is the device name COM1, which "
         "Windows opens as a device in every folder, so the launcher would not unpack it; give it another stored "
         "name with as=C:\\..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleInputs& in = in0;
        std::vector<std::string> args = c.args;
        if (!c.manifest.empty()) {
            qvbtest::WriteHostFile(in.folder.Host("m.qvb"), c.manifest);
            args = {"build", in.HostPath("m.qvb")};
        }
        const RunResult r = RunQvbpack(in.folder, args);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));
    }
}

// The device name on the command line: the fix named is the option's own form.
TEST(QvbpackProgram, CommandLineNamesSplitOnlyBeforeAStoredPath) {
    TitleInputs in;
    qvbtest::WriteHostFile(in.folder.Host("a=b.txt"), "a file whose name holds '='\n");
    // The source has a harmless name (on Windows a file named COM1.txt is the serial port);
    // the stored path is the one Windows could not create.
    qvbtest::WriteHostFile(in.folder.Host("com-one.txt"), "a file stored under a device's name\n");
    const std::vector<std::string> base = {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                           in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                           "-o", in.OutputHost()};
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--item", in.HostPath("a=b.txt")});
    const RunResult built = RunQvbpack(in.folder, args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const RunResult listed = RunQvbpack(in.folder, {"list", in.OutputHost()});
    EXPECT_NE(listed.out.find("C:\\a=b.txt"), std::string::npos) << listed.out;

    args = base;
    args.insert(args.end(), {"--item", in.HostPath("com-one.txt") + "=C:\\T\\COM1.txt"});
    const RunResult refused = RunQvbpack(in.folder, args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("its part 'COM1.txt' is the device name COM1"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("give it another stored name as --item FILE=C:\\..."), std::string::npos) << refused.err;
}

// A row longer than 511 bytes comes out whole, with its line break: a stored path of 256
// characters of code page 1251 is 503 bytes in UTF-8, and the row was once cut at 511 bytes,
// its end and the next row run together.
TEST(QvbpackProgram, ListShowsALongRowWhole) {
    TitleInputs in;
    std::string folder;
    for (int i = 0; i < 12; ++i) folder += "\xd0\xae\xd1\x80\xd0\xb8\xd0\xb9";  // "Юрий", 4 characters
    std::string stored = "C:";
    for (int i = 0; i < 5; ++i) stored += "\\" + folder;
    stored += "\\\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt";  // "\файл.txt": 256 characters in all
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", "--codepage", "1251", "--launcher",
                                                   in.HostPath("launcher.exe"), "--runtime", in.HostPath("player.exe"),
                                                   "--content", in.HostPath("content.dat"), "--item",
                                                   in.HostPath("content.dat") + "=" + stored, "-o", in.OutputHost()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::string listed = RunQvbpack(in.folder, {"list", "--codepage", "1251", in.OutputHost()}).out;
    std::erase(listed, '\r');  // the Windows build writes its standard output with CR LF
    const std::size_t at = listed.find(stored.substr(0, 40));
    ASSERT_NE(at, std::string::npos) << listed;
    const std::size_t rowStart = listed.rfind('\n', at) + 1;
    EXPECT_GT(at + stored.size() - rowStart, 511u) << "the row is not long enough to show the cut";
    EXPECT_EQ(listed.substr(at, stored.size() + 1), stored + "\n") << listed.substr(rowStart);
}

// A title whose download broke off is named as a damaged title with where it ends, by every
// command that reads one; so is a folder named as a title.
TEST(QvbpackProgram, ACutTitleAndAFolderAreNamedForWhatTheyAre) {
    TitleInputs in;
    // One section whose raw data lies at 0x400 to 0x1000 (the section header at 0x188, behind the optional header at 0x98: its
    // SizeOfRawData at +16, PointerToRawData at +20), so the image needs all 4096 bytes.
    std::string launcher = qvbtest::FakeLauncher(4096);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) launcher[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(0x188 + 16, 0xC00);
    put32(0x188 + 20, 0x400);
    qvbtest::WriteHostFile(in.folder.Host("sections.exe"), launcher);
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("sections.exe"), "--runtime",
                                                   in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                                   "-o", in.OutputHost()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const std::string title = ReadBytes(in.OutputHost());
    const struct {
        std::size_t keep;
        std::string message;
    } cuts[] = {
        {100, "damaged title: the file ends at 100, its program headers need 152 (cut short?)"},
        {3000, "damaged title: the file ends at 3000, its program image needs 4096 (cut short?)"},
        {4096 + 50, "damaged title: the file ends at 4146, inside the package that begins at 4096, before its "
                    "directory (cut short?)"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.keep);
        qvbtest::WriteHostFile(in.folder.Host("cut.exe"), title.substr(0, c.keep));
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"list", in.HostPath("cut.exe")}, {"verify", in.HostPath("cut.exe")},
              {"extract", in.HostPath("cut.exe"), "-C", in.HostPath("cut-out")}}) {
            const RunResult r = RunQvbpack(in.folder, command);
            EXPECT_EQ(r.exitCode, 1) << command[0];
            EXPECT_EQ(r.err, "qvbpack: " + in.HostPath("cut.exe") + ": " + c.message + "\n") << command[0];
        }
        EXPECT_FALSE(qvbtest::Exists(in.HostPath("cut-out")));
    }
    // A whole program without a package is still just that.
    const RunResult bare = RunQvbpack(in.folder, {"list", in.HostPath("sections.exe")});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_NE(bare.err.find("not a qvb title (no package behind the program)"), std::string::npos) << bare.err;

    for (const char* command : {"list", "verify"}) {
        const RunResult r = RunQvbpack(in.folder, {command, in.HostPath("lib")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "qvbpack: " + in.HostPath("lib") + ": is a folder, not a title\n") << command;
    }
}

#ifndef _WIN32
// A write cut short by a file size limit is named with the system's reason (qvbpack, like the
// launcher, takes the limit as a short write rather than dying of SIGXFSZ).
TEST(QvbpackProgram, ExtractNamesTheSystemsReasonForAWriteCutShort) {
    TitleInputs in;
    qvbtest::WriteHostFile(in.folder.Host("big.dat"), std::string(64 * 1024, 'x'));
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                                   in.HostPath("player.exe"), "--content", in.HostPath("big.dat"),
                                                   "-o", in.OutputHost()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // ulimit -f counts blocks of 1024 bytes in sh: the 64 KiB content cannot be written whole.
    const std::string command = "ulimit -f 16; exec " + Quoted(QVBPACK_PROGRAM);
    const RunResult r = RunProgram("/bin/sh", in.folder, {"-c", command + " \"$@\"", "sh", "extract", "-q",
                                                          in.OutputHost(), "-C", in.HostPath("x")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("C:\\big.dat: did not come out whole: a write cut short (File too large)"), std::string::npos)
        << r.err;
    EXPECT_FALSE(qvbtest::Exists(in.HostPath("x/big.dat")));
}
#endif

// Like an archiver's create mode, build makes the folder its output goes into.
TEST(QvbpackProgram, BuildMakesTheOutputsFolder) {
    TitleInputs in;
    const RunResult r = RunQvbpack(in.folder, {"build", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                               in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                               "-o", in.HostPath("new/deeper/title.exe")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RunResult verified = RunQvbpack(in.folder, {"verify", "-q", in.HostPath("new/deeper/title.exe")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
}

TEST(QvbpackProgram, ManifestBuildListAndVerify) {
    TitleInputs in;
    qvbtest::WriteHostFile(in.folder.Host("title.qvb"),
                           "# the test title\n"
                           "launcher launcher.exe\n"
                           "output   out/title.exe\n"
                           "runtime  player.exe  as=C:\\Title\\player.exe time=2024-05-01T12:30:14\n"
                           "content  content.dat as=C:\\Title\\content.dat time=2024-05-01T12:30:14\n"
                           "item     lib/engine.dll keep-path as=C:\\Title\\lib\\engine.dll\n"
                           "raw      cover.jpg as=C:\\Title\\cover.jpg\n"
                           "luggage  readme.txt at=C:\\readme.txt as=C:\\Title\\readme.txt\n");
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", in.HostPath("title.qvb")});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.out, "");
    ASSERT_TRUE(qvbtest::Exists(in.OutputHost()));

    const RunResult verified = RunQvbpack(in.folder, {"verify", in.OutputHost()});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("sound"), std::string::npos);

    const RunResult listed = RunQvbpack(in.folder, {"list", in.OutputHost()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    for (const char* text : {"C:\\Title\\player.exe", "C:\\Title\\lib\\engine.dll", "raw", "tree", "C:\\readme.txt"})
        EXPECT_NE(listed.out.find(text), std::string::npos) << text << "\n" << listed.out;

    const RunResult json = RunQvbpack(in.folder, {"list", "--json", in.OutputHost()});
    EXPECT_EQ(json.exitCode, 0);
    for (const char* text : {"\"runtimePath\": \"C:\\\\Title\\\\player.exe\"", "\"entries\": [", "\"storage\": 0",
                             "\"luggageFolders\": []"})
        EXPECT_NE(json.out.find(text), std::string::npos) << text << "\n" << json.out;
    // The layout's version comes first; bit 0 of placement and storage is spelt out beside
    // the number: the runtime is unpacked flat from an archive, the keep-path item below its
    // whole path, and the raw picture is stored as it is.
    std::string lines = json.out;  // the Windows build writes its standard output with CR LF
    std::erase(lines, '\r');
    EXPECT_EQ(lines.rfind("{\n  \"schema\": 2,\n", 0), 0u) << json.out;
    const auto entryLine = [&json](const std::string& storedPath) {
        const std::size_t at = json.out.find("{\"path\": \"" + storedPath + "\"");
        return at == std::string::npos ? std::string() : json.out.substr(at, json.out.find('\n', at) - at);
    };
    const struct {
        const char* storedPath;  // as JSON writes it
        const char* kinds;
    } kinds[] = {
        {"C:\\\\Title\\\\player.exe", "\"placement\": 1, \"placementKind\": \"flat\", \"storage\": 1, \"storageKind\": \"zip\""},
        {"C:\\\\Title\\\\lib\\\\engine.dll",
         "\"placement\": 0, \"placementKind\": \"tree\", \"storage\": 1, \"storageKind\": \"zip\""},
        {"C:\\\\Title\\\\cover.jpg", "\"placement\": 0, \"placementKind\": \"tree\", \"storage\": 0, \"storageKind\": \"raw\""},
    };
    for (const auto& k : kinds)
        EXPECT_NE(entryLine(k.storedPath).find(k.kinds), std::string::npos) << k.storedPath << "\n" << json.out;

    // Command-line options go on top of the manifest: another output, one more item.
    const RunResult more = RunQvbpack(in.folder, {"build", in.HostPath("title.qvb"), "-o", in.HostPath("out/more.exe"),
                                           "--item", in.HostPath("readme.txt") + "=C:\\Title\\readme.txt"});
    EXPECT_EQ(more.exitCode, 0) << more.err;
    EXPECT_NE(more.out.find(": 4 unpacked items, 1 raw item, 1 luggage entry\n"), std::string::npos) << more.out;
    const RunResult listedMore = RunQvbpack(in.folder, {"list", in.HostPath("out/more.exe")});
    EXPECT_NE(listedMore.out.find("  4  zip"), std::string::npos) << listedMore.out;
}

TEST(QvbpackProgram, BadInputNamesTheFileAndLeavesNoTitle) {
    TitleInputs in;
    const RunResult r = RunQvbpack(in.folder, {"build", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                        in.HostPath("player.exe"), "--content", in.HostPath("missing.dat"), "-o",
                                        in.OutputHost()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.dat"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
    EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));

    const RunResult noRuntime =
        RunQvbpack(in.folder, {"build", "--launcher", in.HostPath("launcher.exe"), "-o", in.OutputHost()});
    EXPECT_EQ(noRuntime.exitCode, 1);
    EXPECT_NE(noRuntime.err.find("no runtime"), std::string::npos) << noRuntime.err;
}

TEST(QvbpackProgram, VerifyReportsOneLinePerProblem) {
    TitleInputs in;
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                            in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                            "-o", in.OutputHost()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::string bytes = ReadBytes(in.OutputHost());
    bytes.resize(bytes.size() - 10);
    qvbtest::WriteHostFile(in.folder.Host("out/cut.exe"), bytes);
    const RunResult r = RunQvbpack(in.folder, {"verify", in.HostPath("out/cut.exe")});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(r.err.empty());
    // Every line starts with the program's and the title's name.
    const std::string prefix = "qvbpack: " + in.HostPath("out/cut.exe") + ": ";
    std::size_t start = 0;
    while (start < r.err.size()) {
        const std::size_t end = r.err.find('\n', start);
        EXPECT_EQ(r.err.compare(start, prefix.size(), prefix), 0) << r.err;
        if (end == std::string::npos) break;
        start = end + 1;
    }

    const RunResult listed = RunQvbpack(in.folder, {"list", in.HostPath("out/cut.exe")});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("cut.exe"), std::string::npos) << listed.err;

    const RunResult absent = RunQvbpack(in.folder, {"verify", in.HostPath("out/none.exe")});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find("cannot open"), std::string::npos);
}

// What a user reads for a file that is no title, a damaged title and a file that is not there,
// from every command that reads titles; list and verify take several titles at once.
TEST(QvbpackProgram, MessagesSayWhatIsWrongWithTheFile) {
    TitleInputs in;
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                            in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                            "-o", in.OutputHost()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The entry count (the 4 bytes after the unpack list) claims far more entries than fit.
    std::string bytes = ReadBytes(in.OutputHost());
    const std::uint32_t directory = static_cast<unsigned char>(bytes[bytes.size() - 4]) |
                                    static_cast<unsigned char>(bytes[bytes.size() - 3]) << 8 |
                                    static_cast<unsigned char>(bytes[bytes.size() - 2]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 1])) << 24;
    std::size_t at = directory + 4 + 1;
    for (int text = 0; text < 2; ++text)
        at += 2 + (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    const std::uint32_t unpackCount = static_cast<unsigned char>(bytes[at]);
    at += 4;
    for (std::uint32_t i = 0; i < unpackCount; ++i)
        at += 2 + (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    bytes[at + 3] = '\x7F';
    qvbtest::WriteHostFile(in.folder.Host("out/damaged.exe"), bytes);

    const std::string launcher = in.HostPath("launcher.exe");
    const std::string damaged = in.HostPath("out/damaged.exe");
    const std::string absent = in.HostPath("out/none.exe");
    struct Case {
        std::vector<std::string> call;
        std::string message;
    };
    const Case cases[] = {
        {{"list", launcher}, "qvbpack: " + launcher + ": not a qvb title (no package behind the program)\n"},
        {{"verify", launcher}, "qvbpack: " + launcher + ": not a qvb title (no package behind the program)\n"},
        {{"extract", launcher, "-C", in.HostPath("x")},
         "qvbpack: " + launcher + ": not a qvb title (no package behind the program)\n"},
        {{"list", damaged}, "qvbpack: " + damaged + ": damaged title: "},
        {{"verify", damaged}, "qvbpack: " + damaged + ": damaged title: "},
        {{"extract", damaged, "-C", in.HostPath("y")}, "qvbpack: " + damaged + ": damaged title: "},
        {{"list", absent}, "qvbpack: " + absent + ": cannot open it ("},
        {{"verify", absent}, "qvbpack: " + absent + ": cannot open it ("},
        {{"extract", absent, "-C", in.HostPath("z")}, "qvbpack: " + absent + ": cannot open it ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call[0] + " " + c.call[1]);
        const RunResult r = RunQvbpack(in.folder, c.call);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("magic"), std::string::npos) << r.err;
    }

    const RunResult several = RunQvbpack(in.folder, {"verify", in.OutputHost(), launcher, in.OutputHost()});
    EXPECT_EQ(several.exitCode, 1);
    // Each title's report, with the code page its names were read in and what it says of the
    // program image: its own valid checksum, no signature.
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "0x%08x", qvbtest::PeChecksumOf(ReadBytes(in.OutputHost())));
    const std::string report =
        in.OutputHost() + ": sound\n  names: code page 1252 (the default; --codepage N names another)\n" +
        "  checksum: valid (" + checksum + ")\n  signature: none\n";
    EXPECT_EQ(several.out, report + report);
    EXPECT_EQ(several.err, "qvbpack: " + launcher + ": not a qvb title (no package behind the program)\n");
    const RunResult listed = RunQvbpack(in.folder, {"list", "--json", in.OutputHost(), in.OutputHost()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::size_t first = listed.out.find("\"entries\"");
    ASSERT_NE(first, std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"entries\"", first + 1), std::string::npos) << listed.out;
}

TEST(QvbpackProgram, ExtractUnpacksAsTheLauncherDoes) {
    TitleInputs in;
    std::vector<std::string> errors, warnings;
    ASSERT_EQ(qvbpack::BuildTitle(in.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);

    const RunResult first = RunQvbpack(in.folder, {"extract", "-q", in.OutputHost(), "-C", in.HostPath("x")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "");
    // Flat items under their bare names, the tree item below its whole path with the drive's
    // colon made a folder name; the raw item stays in the package.
    EXPECT_EQ(ReadBytes(in.HostPath("x/player.exe")), in.runtime);
    EXPECT_EQ(ReadBytes(in.HostPath("x/content.dat")), in.content);
    EXPECT_EQ(ReadBytes(in.HostPath("x/C_/Title/lib/engine.dll")), in.engine);
    EXPECT_FALSE(qvbtest::Exists(in.HostPath("x/C_/Title/art/cover.jpg")));
    std::uint32_t time = 0;
    ASSERT_TRUE(platform::GetLastWriteTimeDos(in.folder.System("x\\content.dat"), time));
    EXPECT_EQ(time, qvbtest::kTimeB);

    const RunResult every = RunQvbpack(in.folder, {"extract", in.OutputHost(), "-C", in.HostPath("x"), "--all"});
    EXPECT_EQ(every.exitCode, 0) << every.err;
    EXPECT_EQ(ReadBytes(in.HostPath("x/C_/Title/art/cover.jpg")), in.cover);
    // Files that were there are kept, and said so, also in the count: only the raw item came out.
    EXPECT_NE(every.out.find("unpacked 1 of 4 items into " + in.HostPath("x") + ", kept 3 existing files, names in"),
              std::string::npos)
        << every.out;
    EXPECT_NE(every.err.find("exists already"), std::string::npos) << every.err;

    const RunResult notATitle = RunQvbpack(in.folder, {"extract", in.HostPath("launcher.exe"), "-C", in.HostPath("y")});
    EXPECT_EQ(notATitle.exitCode, 1);
    EXPECT_NE(notATitle.err.find("launcher.exe"), std::string::npos) << notATitle.err;
}

TEST(QvbpackProgram, ExtractNamesItemsThatDoNotComeOut) {
    TitleInputs in;
    std::vector<std::string> errors, warnings;
    ASSERT_EQ(qvbpack::BuildTitle(in.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);
    // Damage the content's archive: it no longer unpacks.
    std::string bytes = ReadBytes(in.OutputHost());
    const std::uint32_t directory = qvbtest::Le32(bytes, bytes.size() - 4);
    const std::size_t entry = bytes.rfind(std::string("C:\\Title\\content.dat") + std::string(1, '\0'));
    ASSERT_GT(entry, directory);
    const std::uint32_t offset = qvbtest::Le32(bytes, entry + 520);
    for (std::size_t i = offset + 4; i < offset + 40; ++i) bytes[i] = 'z';
    qvbtest::WriteHostFile(in.folder.Host("out/bad.exe"), bytes);

    const RunResult r = RunQvbpack(in.folder, {"extract", "-q", in.HostPath("out/bad.exe"), "-C", in.HostPath("x")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("C:\\Title\\content.dat: did not come out whole"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(in.HostPath("x/content.dat")));
    EXPECT_EQ(ReadBytes(in.HostPath("x/player.exe")), in.runtime);
}

// A luggage record: the path it had on the build machine, where it lies beside the package.
TLuggageInfo Luggage(const std::string& path, const std::string& location) {
    TLuggageInfo record;
    SetRecordText(record.path, path.c_str());
    SetRecordText(record.location, location.c_str());
    return record;
}

// A one-member archive as a ZIP writer lays it out, stored (method 0): local header, data,
// central header, end record; the member's name is what the unpacker names its file after.
std::string StoredZip(const std::string& member, const std::string& data) {
    const auto le16 = [](std::string& out, unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto le32 = [&le16](std::string& out, std::uint32_t v) {
        le16(out, v & 0xFFFF);
        le16(out, v >> 16);
    };
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    const unsigned dosTime = qvbtest::kTimeA & 0xFFFF, dosDate = qvbtest::kTimeA >> 16;
    std::string zip;
    le32(zip, 0x04034b50);
    for (unsigned v : {20u, 0u, 0u, dosTime, dosDate}) le16(zip, v);
    for (std::uint32_t v : {crc, size, size}) le32(zip, v);
    le16(zip, static_cast<unsigned>(member.size()));
    le16(zip, 0);
    zip += member + data;
    const std::uint32_t central = static_cast<std::uint32_t>(zip.size());
    le32(zip, 0x02014b50);
    for (unsigned v : {20u, 20u, 0u, 0u, dosTime, dosDate}) le16(zip, v);
    for (std::uint32_t v : {crc, size, size}) le32(zip, v);
    for (unsigned v : {static_cast<unsigned>(member.size()), 0u, 0u, 0u, 0u}) le16(zip, v);
    le32(zip, 0);  // external attributes
    le32(zip, 0);  // the local header's offset
    zip += member;
    const std::uint32_t centralSize = static_cast<std::uint32_t>(zip.size()) - central;
    le32(zip, 0x06054b50);
    for (unsigned v : {0u, 0u, 1u, 1u}) le16(zip, v);
    le32(zip, centralSize);
    le32(zip, central);
    le16(zip, 0);
    return zip;
}

// list of a title of a few hundred entries, row by row and field by field, against what the
// title was made to hold: the entries in the directory's order (letters without regard to
// case), each with the first unpack name that finds it, the file it becomes and why the
// launcher would not unpack it (an archive member named otherwise, two names that are one
// file to Windows, a file where a folder must go and the other way round), an unpack name
// without an entry, the same entry named twice in other letters, names listed out of the
// order their archives lie in, and the luggage.
TEST(QvbpackProgram, ListOfManyEntriesSaysWhatEachBecomes) {
    struct Expected {
        std::string path;
        std::string kind;      // zip, raw
        std::string placing;   // flat, tree
        std::string file;      // what it becomes below the working folder
        std::string problem;   // why it is not unpacked, or empty
        int order = 0;         // the first unpack name that finds it, from 1; 0: none
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    // Twice: with two keys alike in the tree (which the list then looks up name by name in the
    // tree) and with every key unlike the others (whose names the list finds by their bytes).
    for (const bool alikeKeys : {true, false}) {
        SCOPED_TRACE(alikeKeys ? "two keys alike" : "every key unlike the others");
        TPackageContents contents;
        contents.programImage = qvbtest::FakeLauncher();
        contents.runtimePath = "C:\\T\\f000.txt";
        contents.contentPath = "C:\\T\\f001.txt";
        std::vector<Expected> expected;
        const auto add = [&](const std::string& path, bool zipped, bool flat, const std::string& payload,
                             const std::string& file) {
            TPackageItem item;
            item.path = path;
            item.payload = payload;
            item.placement = flat ? 1 : 0;
            item.storage = zipped ? 1 : 0;
            item.fileTime = qvbtest::kTimeA;
            contents.items.push_back(item);
            expected.push_back({path, zipped ? "zip" : "raw", flat ? "flat" : "tree", file, "", 0, 0,
                                static_cast<std::uint32_t>(payload.size())});
        };
        char name[64];
        for (int k = 0; k < 240; ++k) {
            std::snprintf(name, sizeof name, "f%03d.txt", k);
            const std::string target = name;
            std::snprintf(name, sizeof name, "other%03d.txt", k);
            const std::string member = k % 50 == 7 ? std::string(name) : target;
            add("C:\\T\\" + target, true, true, StoredZip(member, "data of " + target + std::string(k % 13, '+')), member);
        }
        for (int k = 0; k < 20; ++k) {
            std::snprintf(name, sizeof name, "d%02d\\x.bin", k);
            add(std::string("C:\\T\\") + name, false, false, "raw " + std::to_string(k), std::string("C_\\T\\") + name);
        }
        if (alikeKeys) {
            add("C:\\A\\Same.txt", false, true, "first", "Same.txt");
            add("C:\\B\\SAME.TXT", false, true, "second", "SAME.TXT");
        }
        add("C:\\T\\node", false, false, "a file", "C_\\T\\node");
        add("C:\\T\\NODE\\leaf.txt", false, false, "below it", "C_\\T\\NODE\\leaf.txt");
        add("C:\\T\\dir2\\in.txt", false, false, "in a folder", "C_\\T\\dir2\\in.txt");
        add("C:\\T\\DIR2", false, false, "where the folder is", "C_\\T\\DIR2");
        // Records follow the program image in the order given, each its 4-byte length and payload.
        std::uint32_t at = static_cast<std::uint32_t>(contents.programImage.size());
        for (Expected& e : expected) {
            e.offset = at;
            at += 4 + e.length;
        }
        // The unpack list: the later archives first, from the last back, then the earlier ones in
        // order but every tenth left out; then the rest.
        std::vector<std::string>& names = contents.unpackNames;
        for (int k = 239; k >= 120; --k) names.push_back(expected[k].path);
        for (int k = 0; k < 120; ++k) {
            if (k % 10 == 3) continue;
            names.push_back(expected[k].path);
            if (k == 1) names.push_back("c:\\t\\F001.TXT");     // the same entry again
            if (k == 2) names.push_back("  C:\\T\\f002.txt ");  // and again, with blanks around it
        }
        for (std::size_t k = 240; k < expected.size(); ++k) names.push_back(expected[k].path);
        names.push_back("C:\\T\\missing.txt");
        const auto byPath = [&expected](const std::string& path) -> Expected& {
            for (Expected& e : expected)
                if (e.path == path) return e;
            ADD_FAILURE() << path;
            return expected.front();
        };
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (Expected& e : expected)
                if (e.order == 0 && platform::EqualsIgnoringAsciiCase(e.path, names[i])) e.order = static_cast<int>(i + 1);
        }
        for (int k = 7; k < 240; k += 50) {
            Expected& e = expected[k];
            if (e.order == 0) continue;
            e.problem = "its archive's member becomes '" + e.file + "', not its target '" + e.path.substr(5) +
                        "', so the launcher does not count it as unpacked";
        }
        if (alikeKeys)
            byPath("C:\\B\\SAME.TXT").problem =
                "it becomes the file 'SAME.TXT' in the working folder, which 'C:\\A\\Same.txt' made first (names are "
                "compared as Windows compares them, without regard to case); the launcher keeps that one";
        byPath("C:\\T\\NODE\\leaf.txt").problem =
            "it needs the folder 'C_\\T\\NODE' in the working folder, where 'C:\\T\\node' made a file of that name "
            "first; the launcher cannot make the folder";
        byPath("C:\\T\\DIR2").problem =
            "it becomes the file 'C_\\T\\DIR2' in the working folder, where 'C:\\T\\dir2\\in.txt' made a folder of "
            "that name first; the launcher finds that folder and writes nothing";
        contents.luggageFiles.push_back(Luggage("C:\\T\\readme.txt", "C:\\readme.txt"));
        contents.luggageFolders.push_back(Luggage("C:\\T\\saves\\", "C:\\saves\\"));

        TitleInputs in;
        ASSERT_TRUE(WritePackageFile(qvbpack::SystemPathOfHost(in.OutputHost()), contents));
        // The directory's order: the paths with A-Z taken as a-z, byte by byte.
        std::vector<Expected> rows = expected;
        const auto lower = [](std::string text) {
            for (char& c : text) c = platform::FoldAsciiLower(c);
            return text;
        };
        std::sort(rows.begin(), rows.end(), [&](const Expected& a, const Expected& b) { return lower(a.path) < lower(b.path); });

        std::string table = "  #  kind  unpack        offset     length  time                 path\n";
        for (const Expected& e : rows) {
            char row[512];
            const std::string order = e.order > 0 ? std::to_string(e.order) : "-";
            const std::string unpack = e.order > 0 ? "yes " + e.placing : "no";
            std::snprintf(row, sizeof row, "%3s  %-4s  %-9s %10u %10u  2024-05-01 12:30:14  %s\n", order.c_str(),
                          e.kind.c_str(), unpack.c_str(), e.offset, e.length, e.path.c_str());
            table += row;
            if (e.order > 0 && !e.problem.empty()) table += "     (listed, but the launcher does not unpack it: " + e.problem + ")\n";
        }
        table += "  (unpack name without an entry: C:\\T\\missing.txt)\n\nluggage beside the package:\n"
                 "  file    C:\\T\\readme.txt  ->  C:\\readme.txt\n          = ";
        const RunResult listed = RunQvbpack(in.folder, {"list", in.OutputHost()});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.err, "");
        const std::size_t tableAt = listed.out.find("  #  kind");
        ASSERT_NE(tableAt, std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.substr(0, tableAt),
                  "package at offset " + std::to_string(at) + " of " +
                      std::to_string(qvbtest::ReadBytes(in.OutputHost()).size()) +
                      " bytes, flags 0\nnames: code page 1252 (the default; --codepage N names another)\n"
                      "runtime: C:\\T\\f000.txt\ncontent: C:\\T\\f001.txt\n\n");
        EXPECT_EQ(listed.out.substr(tableAt, table.size()), table);
        EXPECT_NE(listed.out.find("\n  folder  C:\\T\\saves\\  ->  C:\\saves\\\n          = ", tableAt), std::string::npos)
            << listed.out.substr(tableAt + table.size());

        // The same facts in the JSON form, entry by entry, in the same order.
        const RunResult json = RunQvbpack(in.folder, {"list", "--json", in.OutputHost()});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const auto quoted = [](const std::string& text) {
            std::string out = "\"";
            for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
            return out + "\"";
        };
        std::size_t from = json.out.find("\"entries\": [");
        ASSERT_NE(from, std::string::npos) << json.out;
        for (const Expected& e : rows) {
            SCOPED_TRACE(e.path);
            const std::size_t line = json.out.find("{\"path\": " + quoted(e.path) + ",", from);
            ASSERT_NE(line, std::string::npos);
            const std::string text = json.out.substr(line, json.out.find('\n', line) - line);
            const bool unpacked = e.order > 0 && e.problem.empty();
            EXPECT_NE(text.find(", \"unpacked\": " + std::string(unpacked ? "true" : "false") +
                                ", \"becomes\": " + (e.order > 0 ? quoted(e.file) : std::string("null")) +
                                ", \"problem\": " + (e.problem.empty() ? std::string("null") : quoted(e.problem)) + "}"),
                      std::string::npos)
                << text;
            from = line + text.size();
        }
        std::string unpackList = "\"unpackList\": [";
        for (std::size_t i = 0; i < names.size(); ++i) unpackList += (i == 0 ? "" : ", ") + quoted(names[i]);
        EXPECT_NE(json.out.find(unpackList + "],\n"), std::string::npos);
    }
}

// The launcher starts no runtime when no listed item becomes the runtime's or the content
// file's name; extract unpacks what it can and says so with status 1, naming the file.
TEST(QvbpackProgram, ExtractExitsOneWhenTheLauncherWouldStartNothing) {
    struct Case {
        const char* title;
        std::string contentPath;
        std::vector<std::string> unpackNames;
        std::vector<std::string> extraArgs;
        int exitCode;
        std::string message;  // on stderr; empty: stderr stays empty
    };
    const std::string runtime = "C:\\T\\run.exe";
    const std::string content = "C:\\T\\data.dat";
    const std::vector<Case> cases = {
        {"the good title", content, {runtime, content}, {}, 0, ""},
        {"content name without entry", "C:\\T\\gone.dat", {runtime, content}, {}, 1,
         "content file 'C:\\T\\gone.dat': no listed item becomes the file 'gone.dat'; the launcher would start no "
         "runtime\n"},
        {"a runtime entry that the list does not name, though --all unpacks it", content, {content}, {"--all"}, 1,
         "runtime 'C:\\T\\run.exe': no listed item becomes the file 'run.exe'; the launcher would start no runtime\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TitleInputs in;
        TPackageContents contents;
        contents.programImage = qvbtest::FakeLauncher();
        contents.runtimePath = runtime;
        contents.contentPath = c.contentPath;
        contents.unpackNames = c.unpackNames;
        for (const std::string& name : {runtime, content}) {
            TPackageItem raw;
            raw.path = name;
            raw.payload = "bytes of " + name;
            raw.placement = 1;
            raw.fileTime = qvbtest::kTimeA;
            contents.items.push_back(raw);
        }
        ASSERT_TRUE(WritePackageFile(qvbpack::SystemPathOfHost(in.OutputHost()), contents));
        std::vector<std::string> args = {"extract", "-q", in.OutputHost(), "-C", in.HostPath("x")};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        const RunResult r = RunQvbpack(in.folder, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.message.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_EQ(r.err, "qvbpack: " + in.OutputHost() + ": " + c.message);
        // What the list names comes out all the same.
        EXPECT_EQ(ReadBytes(in.HostPath("x/data.dat")), "bytes of " + content);
    }
}

// The built title with the same bit of the content archive's CRC flipped in both headers: the
// archive stays coherent, and its bytes inflate cleanly to other data than its CRC says.
std::string WriteTitleWithCrcMismatch(const TitleInputs& in, const std::string& relative) {
    std::string bytes = ReadBytes(in.OutputHost());
    const std::uint32_t directory = qvbtest::Le32(bytes, bytes.size() - 4);
    const std::size_t entry = bytes.rfind(std::string("C:\\Title\\content.dat") + std::string(1, '\0'));
    EXPECT_GT(entry, directory);
    // The record: a u32 length, then the one-member archive; its local header holds the CRC at
    // offset 14, and the central directory's record at offset 16. Both get the same flipped bit.
    const std::uint32_t offset = qvbtest::Le32(bytes, entry + 520);
    const std::uint32_t length = qvbtest::Le32(bytes, offset);
    const std::size_t archive = offset + 4;
    EXPECT_EQ(bytes.substr(archive, 4), std::string("PK\x03\x04", 4));
    bytes[archive + 14] = static_cast<char>(bytes[archive + 14] ^ 0x10);
    const std::size_t central = bytes.rfind(std::string("PK\x01\x02", 4), archive + length);
    EXPECT_NE(central, std::string::npos);
    EXPECT_GT(central, archive);
    bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x10);
    qvbtest::WriteHostFile(in.folder.Host(relative), bytes);
    return in.HostPath(relative);
}

// An archive whose bytes inflate cleanly but to other data than its CRC says: the file was
// written to its end before the check, and still nothing stays under its name.
TEST(QvbpackProgram, ExtractRefusesAnItemWhoseCrcDoesNotMatch) {
    TitleInputs in;
    std::vector<std::string> errors, warnings;
    ASSERT_EQ(qvbpack::BuildTitle(in.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);
    const std::string damaged = WriteTitleWithCrcMismatch(in, "out/crc.exe");

    const RunResult r = RunQvbpack(in.folder, {"extract", damaged, "-C", in.HostPath("x")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("C:\\Title\\content.dat: did not come out whole"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(in.HostPath("x/content.dat")));
    EXPECT_EQ(ReadBytes(in.HostPath("x/player.exe")), in.runtime);
    EXPECT_NE(r.out.find("unpacked 2 of 3"), std::string::npos) << r.out;
}

// One damaged item, one reason: the launcher's extractor, qvbpack verify and qvbpack extract
// all name it in the same words, the ones the package tests' table of reasons pins for it.
TEST(QvbpackProgram, OneDamagedItemGivesTheSameReasonInVerifyExtractAndTheExtractor) {
    TitleInputs in;
    std::vector<std::string> errors, warnings;
    ASSERT_EQ(qvbpack::BuildTitle(in.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);
    const std::string damaged = WriteTitleWithCrcMismatch(in, "out/crc.exe");

    TFileContainer container(false);
    container.workFolder = in.folder.System("launcher\\");
    ASSERT_TRUE(container.OpenPackage(in.folder.System("out\\crc.exe")));
    std::string target;
    TItemFailure failure;
    EXPECT_FALSE(container.ExtractItem("C:\\Title\\content.dat", target, &failure));
    const std::string reason = DescribeFailure(failure);
    // The content's CRC as zlib computes it, and the one with the flipped bit in the headers.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(in.content.data()), static_cast<uInt>(in.content.size())));
    char words[64];
    std::snprintf(words, sizeof words, "CRC mismatch: CRC 0x%08X want 0x%08X", static_cast<unsigned>(crc),
                  static_cast<unsigned>(crc ^ 0x10u));
    EXPECT_EQ(reason, words);

    const RunResult verified = RunQvbpack(in.folder, {"verify", damaged});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("entry 'C:\\Title\\content.dat': " + reason + "\n"), std::string::npos) << verified.err;

    const RunResult extracted = RunQvbpack(in.folder, {"extract", "-q", damaged, "-C", in.HostPath("x")});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_NE(extracted.err.find("C:\\Title\\content.dat: did not come out whole: " + reason + "\n"), std::string::npos)
        << extracted.err;
}

}  // namespace

namespace {

// A folder whose own path fits a Windows path but whose items' paths would not: every item
// fails, by name and with the length, and nothing is written.
TEST(QvbpackProgram, ExtractNamesItemsWhoseTargetPathWouldReach260Characters) {
    TitleInputs in;
    std::vector<std::string> errors, warnings;
    ASSERT_EQ(qvbpack::BuildTitle(in.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);
    // The folder's system path ends 4 characters short of the limit with its backslash, so even
    // the shortest item name takes the target past it.
    const std::size_t base = in.folder.System("x\\").size();
    ASSERT_LT(base + 20, 255u);
    const std::size_t padding = 255 - base;
    const std::string first(padding / 2, 'a');
    const std::string second(padding - padding / 2 - 1, 'b');
    const std::string relative = "x/" + first + "/" + second;
    ASSERT_EQ(in.folder.System("x\\" + first + "\\" + second + "\\").size(), 256u);

    const RunResult r = RunQvbpack(in.folder, {"extract", in.HostPath("out/title.exe"), "-C", in.HostPath(relative)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("C:\\Title\\content.dat: its target path would be 267 characters"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("more than the 259 a Windows path holds"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(in.HostPath(relative)));
}

// The inputs every test title below is built from, with their stored paths.
std::vector<std::string> BuildArguments(const TitleInputs& in, const std::string& output) {
    return {"build",     "-q", "-o", in.HostPath(output), "--runtime", in.HostPath("player.exe") + "=C:\\Title\\player.exe",
            "--content", in.HostPath("content.dat") + "=C:\\Title\\content.dat"};
}

// Installed as a packager lays it out, bin/qvbpack finds its launcher in ../share/qvb/
// wherever the prefix was put; with none there it says where it looked and writes nothing.
TEST(QvbpackProgram, BuildWithoutLauncherTakesTheOneInstalledBesideIt) {
    TitleInputs in;
    const std::filesystem::path program(QVBPACK_PROGRAM);
    const auto install = [&](const std::string& prefix) {
        std::filesystem::create_directories(in.folder.Host(prefix + "/bin"));
        const std::filesystem::path copy = in.folder.Host(prefix + "/bin") / program.filename();
        std::filesystem::copy_file(program, copy);
        return copy.string();
    };
    const std::string installed = install("usr");
    std::filesystem::create_directories(in.folder.Host("usr/share/qvb"));
    qvbtest::WriteHostFile(in.folder.Host("usr/share/qvb/qvb_installer.exe"), in.launcher);

    const RunResult built = RunProgram(installed, in.folder, BuildArguments(in, "out/beside.exe"));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The launcher's bytes begin the title, all but the checksum, which is the title's own.
    const std::string beside = ReadBytes(in.HostPath("out/beside.exe"));
    EXPECT_TRUE(qvbtest::WithoutPeChecksum(beside.substr(0, in.launcher.size())) ==
                qvbtest::WithoutPeChecksum(in.launcher));
    EXPECT_EQ(qvbtest::Le32(beside, qvbtest::PeChecksumFieldOf(beside)), qvbtest::PeChecksumOf(beside));

    const RunResult missing = RunProgram(install("bare"), in.folder, BuildArguments(in, "out/none.exe"));
    EXPECT_EQ(missing.exitCode, 1);
    const std::string place =
        (std::filesystem::path("bare") / "share" / "qvb" / "qvb_installer.exe").make_preferred().string();
    EXPECT_NE(missing.err.find("none found at "), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find(place), std::string::npos) << missing.err;
    // Out of its build tree it looks nowhere else.
    EXPECT_EQ(missing.err.find("qvb_installer.exe"), missing.err.rfind("qvb_installer.exe")) << missing.err;
    EXPECT_FALSE(qvbtest::Exists(in.HostPath("out/none.exe")));
}

// Run where it was built, qvbpack takes the launcher of the Windows build its tree names.
TEST(QvbpackProgram, BuildWithoutLauncherInItsBuildTreeTakesTheTreesLauncher) {
    const std::string treeLauncher = ReadBytes(QVB_TREE_LAUNCHER);
    if (treeLauncher.empty()) {
        // Where both builds are made (scripts/test.sh), the launcher must be there.
        ASSERT_EQ(std::getenv("QVB_REQUIRE_BOTH_BUILDS"), nullptr) << QVB_TREE_LAUNCHER << " is not built";
        GTEST_SKIP() << QVB_TREE_LAUNCHER << " is not built (build the mingw preset)";
    }
    TitleInputs in;
    const RunResult built = RunQvbpack(in.folder, BuildArguments(in, "out/tree.exe"));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(qvbtest::WithoutPeChecksum(ReadBytes(in.HostPath("out/tree.exe")).substr(0, treeLauncher.size())),
              qvbtest::WithoutPeChecksum(treeLauncher));
}

// --depfile names the title and every file read into it, escaped as Make and Ninja read
// names, so that a build system builds the title again when one of them changes.
TEST(QvbpackProgram, DepfileListsTheTitlesInputs) {
    TitleInputs in;
    std::filesystem::create_directories(in.folder.Host("my data"));
    qvbtest::WriteHostFile(in.folder.Host("my data/scene #1.dat"), "scene");
    qvbtest::WriteHostFile(in.folder.Host("my data/title.qvb"),
                           "launcher ../launcher.exe\n"
                           "runtime  ../player.exe  as=C:\\Title\\player.exe\n"
                           "content  ../content.dat as=C:\\Title\\content.dat\n"
                           "item     \"scene #1.dat\"  as=C:\\Title\\scene1.dat\n"
                           "luggage  ../readme.txt at=C:\\readme.txt\n");
    const RunResult built = RunQvbpack(in.folder, {"build", "-q", in.HostPath("my data/title.qvb"), "-o",
                                                   in.HostPath("out/dep.exe"), "--depfile", in.HostPath("out/dep.d")});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    const auto rulePath = [&in](const std::string& relative) {
        std::string path = std::filesystem::absolute(in.folder.Host(relative)).lexically_normal().generic_string();
        std::string escaped;
        for (char c : path) escaped += c == ' ' ? "\\ " : c == '#' ? "\\#" : std::string(1, c);
        return escaped;
    };
    const std::string expected = rulePath("out/dep.exe") + ": \\\n  " + rulePath("launcher.exe") + " \\\n  " +
                                 rulePath("my data/title.qvb") + " \\\n  " + rulePath("player.exe") + " \\\n  " +
                                 rulePath("content.dat") + " \\\n  " + rulePath("my data/scene #1.dat") + "\n";
    EXPECT_EQ(ReadBytes(in.HostPath("out/dep.d")), expected);
    // The luggage is recorded by name only: its bytes are no input of the title.
    EXPECT_EQ(ReadBytes(in.HostPath("out/dep.d")).find("readme.txt"), std::string::npos);
}

// A small project as it lies in a checkout: a runtime, a content file, a folder of libraries
// and a folder tree of levels, with a manifest that names the folders and gives no stored
// path for the files, so every name comes from the project's own layout.
void WriteFolderProject(const std::filesystem::path& root) {
    for (const char* folder : {"runtime", "data", "dlls", "levels/sub", "out"})
        std::filesystem::create_directories(root / folder);
    qvbtest::WriteHostFile(root / "launcher.exe", qvbtest::FakeLauncher());
    qvbtest::WriteHostFile(root / "runtime/player.exe", qvbtest::FakeWindowsProgram(2048));
    qvbtest::WriteHostFile(root / "data/demo.dat", "demo content");
    // Written out of name order: the title's order must not follow the file system's.
    qvbtest::WriteHostFile(root / "dlls/b.dll", "library b");
    qvbtest::WriteHostFile(root / "dlls/a.dll", "library a");
    qvbtest::WriteHostFile(root / "levels/sub.txt", "notes");
    qvbtest::WriteHostFile(root / "levels/sub/deep.map", "deep level");
    qvbtest::WriteHostFile(root / "levels/level1.map", "level one");
    qvbtest::WriteHostFile(root / "levels/a b.map", "level a b");
    qvbtest::WriteHostFile(root / "levels/Zed.map", "level zed");
    qvbtest::WriteHostFile(root / "readme.txt", "read me");
    qvbtest::WriteHostFile(root / "title.qvb",
                           "launcher launcher.exe\n"
                           "output   out/title.exe\n"
                           "time     2024-05-01T12:00:00\n"
                           "runtime  runtime/player.exe\n"
                           "content  data/demo.dat\n"
                           "item     dlls flat\n"
                           "item     levels keep-path as=C:\\Demo\\levels\\\n"
                           "luggage  readme.txt at=C:\\readme.txt\n");
}

TEST(QvbpackProgram, FolderItemsAndNamesRelativeToTheManifest) {
    qvbtest::ScratchFolder folder;
    const std::filesystem::path first = folder.Host("checkout one/game");
    const std::filesystem::path second = folder.Host("elsewhere/deeper/game");
    WriteFolderProject(first);
    WriteFolderProject(second);
    for (const auto& root : {first, second}) {
        const RunResult built = RunQvbpack(folder, {"build", "-q", (root / "title.qvb").string()});
        ASSERT_EQ(built.exitCode, 0) << built.err;
    }
    // Nothing of where the checkout lies goes into the title.
    const std::string title = ReadBytes((first / "out/title.exe").string());
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title, ReadBytes((second / "out/title.exe").string()));
    EXPECT_EQ(title.find("checkout one"), std::string::npos);

    // Each folder gives its files in name order (bytes compared, a folder's files after the
    // parts of its own name), below C:\ and the path from the manifest's folder, or below as=.
    const RunResult json = RunQvbpack(folder, {"list", "--json", (first / "out/title.exe").string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::string unpackList =
        "\"unpackList\": [\"C:\\\\runtime\\\\player.exe\", \"C:\\\\data\\\\demo.dat\", \"C:\\\\dlls\\\\a.dll\", "
        "\"C:\\\\dlls\\\\b.dll\", \"C:\\\\Demo\\\\levels\\\\Zed.map\", \"C:\\\\Demo\\\\levels\\\\a b.map\", "
        "\"C:\\\\Demo\\\\levels\\\\level1.map\", \"C:\\\\Demo\\\\levels\\\\sub\\\\deep.map\", "
        "\"C:\\\\Demo\\\\levels\\\\sub.txt\"]";
    EXPECT_NE(json.out.find(unpackList), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"C:\\\\readme.txt\""), std::string::npos) << json.out;

    // The flat folder's files land beside the runtime, the keep-path folder below C_.
    const RunResult extracted =
        RunQvbpack(folder, {"extract", "-q", (first / "out/title.exe").string(), "-C", folder.Host("x").string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    const struct {
        const char* path;
        const char* bytes;
    } files[] = {
        {"x/demo.dat", "demo content"},
        {"x/a.dll", "library a"},                {"x/b.dll", "library b"},
        {"x/C_/Demo/levels/level1.map", "level one"}, {"x/C_/Demo/levels/sub/deep.map", "deep level"},
        {"x/C_/Demo/levels/a b.map", "level a b"},
    };
    for (const auto& f : files) EXPECT_EQ(ReadBytes(folder.Host(f.path).string()), f.bytes) << f.path;
    EXPECT_EQ(ReadBytes(folder.Host("x/player.exe").string()), qvbtest::FakeWindowsProgram(2048));
}

// Folders keep their tree below the working folder: under their own name by default, below
// at= when given; a single file goes to its at=; --item-at and --flat-item do the same on the
// command line. Nothing is said but the items.
TEST(QvbpackProgram, FolderItemsKeepTheirTreeBelowTheWorkingFolder) {
    qvbtest::ScratchFolder folder;
    const std::filesystem::path root = folder.Host("game");
    for (const char* sub : {"runtime", "data", "levels/deep", "assets/levels", "cfg", "plugins", "dlls", "out"})
        std::filesystem::create_directories(root / sub);
    qvbtest::WriteHostFile(root / "launcher.exe", qvbtest::FakeLauncher());
    qvbtest::WriteHostFile(root / "runtime/player.exe", qvbtest::FakeWindowsProgram(2048));
    qvbtest::WriteHostFile(root / "data/demo.dat", "demo content");
    qvbtest::WriteHostFile(root / "levels/map1.txt", "map one");
    qvbtest::WriteHostFile(root / "levels/deep/b.txt", "deep b");
    qvbtest::WriteHostFile(root / "assets/levels/map1.txt", "asset map one");
    qvbtest::WriteHostFile(root / "cfg/a.ini", "[a]");
    qvbtest::WriteHostFile(root / "plugins/p.dll", "plugin p");
    qvbtest::WriteHostFile(root / "dlls/d.dll", "library d");
    qvbtest::WriteHostFile(root / "title.qvb",
                           "launcher launcher.exe\n"
                           "output   out/title.exe\n"
                           "time     2024-05-01T12:00:00\n"
                           "runtime  runtime/player.exe\n"
                           "content  data/demo.dat\n"
                           "item     levels\n"
                           "item     assets/levels at=data\\levels\n"
                           "item     cfg/a.ini at=conf\\a.ini\n");
    const RunResult built =
        RunQvbpack(folder, {"build", "-q", (root / "title.qvb").string(), "--item-at",
                            (root / "plugins").string() + "=mods\\plugins", "--flat-item", (root / "dlls").string()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");
    const std::string title = (root / "out/title.exe").string();

    const RunResult verified = RunQvbpack(folder, {"verify", title});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find(": sound"), std::string::npos) << verified.out;

    // The stored paths stay what they were; the place is the entry's altPath.
    const RunResult json = RunQvbpack(folder, {"list", "--json", title});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const char* entry : {
             "\"path\": \"C:\\\\levels\\\\map1.txt\", \"altPath\": \"levels\\\\map1.txt\"",
             "\"path\": \"C:\\\\levels\\\\deep\\\\b.txt\", \"altPath\": \"levels\\\\deep\\\\b.txt\"",
             "\"path\": \"C:\\\\assets\\\\levels\\\\map1.txt\", \"altPath\": \"data\\\\levels\\\\map1.txt\"",
             "\"path\": \"C:\\\\cfg\\\\a.ini\", \"altPath\": \"conf\\\\a.ini\"",
             "\"path\": \"C:\\\\plugins\\\\p.dll\", \"altPath\": \"mods\\\\plugins\\\\p.dll\"",
             "\"path\": \"C:\\\\dlls\\\\d.dll\", \"altPath\": \"\"",
             "\"path\": \"C:\\\\runtime\\\\player.exe\", \"altPath\": \"\""})
        EXPECT_NE(json.out.find(entry), std::string::npos) << entry << "\n" << json.out;

    const RunResult extracted = RunQvbpack(folder, {"extract", "-q", title, "-C", folder.Host("x").string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    const struct {
        const char* path;
        const char* bytes;
    } files[] = {
        {"x/demo.dat", "demo content"},      {"x/levels/map1.txt", "map one"},
        {"x/levels/deep/b.txt", "deep b"},   {"x/data/levels/map1.txt", "asset map one"},
        {"x/conf/a.ini", "[a]"},             {"x/mods/plugins/p.dll", "plugin p"},
        {"x/d.dll", "library d"},
    };
    for (const auto& f : files) EXPECT_EQ(ReadBytes(folder.Host(f.path).string()), f.bytes) << f.path;
    for (const char* flattened : {"x/map1.txt", "x/b.txt", "x/a.ini", "x/p.dll", "x/C_"})
        EXPECT_FALSE(qvbtest::Exists(folder.Host(flattened).string())) << flattened;
}

// Two folders whose trees meet stop the build, naming both; so does a file where another
// item's folder must be.
TEST(QvbpackProgram, FolderTreesThatMeetStopTheBuild) {
    TitleInputs in;
    for (const char* sub : {"one/levels", "two/Levels", "three/x"}) std::filesystem::create_directories(in.folder.Host(sub));
    qvbtest::WriteHostFile(in.folder.Host("one/levels/a.txt"), "a");
    qvbtest::WriteHostFile(in.folder.Host("two/Levels/A.TXT"), "A");
    qvbtest::WriteHostFile(in.folder.Host("three/x/y.txt"), "y");
    qvbtest::WriteHostFile(in.folder.Host("x"), "a file named x");
    const struct {
        const char* name;
        std::vector<std::string> items;
        const char* message;
    } cases[] = {
        {"one file from two folders of one name", {"--item", in.HostPath("one/levels") + "=C:\\one\\levels", "--item",
          in.HostPath("two/Levels") + "=C:\\two\\Levels"},
         "both become the file 'levels\\a.txt' in the working folder"},
        {"a file where a folder's tree needs a folder", {"--item", in.HostPath("x"), "--item", in.HostPath("three/x")},
         "needs the folder 'x' for the file 'x\\y.txt' in the working folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                         in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                         "-o", in.OutputHost()};
        args.insert(args.end(), c.items.begin(), c.items.end());
        const RunResult r = RunQvbpack(in.folder, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));
    }
}

// An entry whose altPath names its file, built by hand with its archive's member named after
// the altPath: verify finds it sound, list says where it goes, and extract brings it out under
// the altPath's name, as the launcher does.
TEST(QvbpackProgram, AltPathItemsBuiltByHandVerifyListAndExtractTruthfully) {
    TitleInputs in;
    auto archive = [&](const std::string& member, const std::string& data) {
        qvbtest::WriteHostFile(in.folder.Host("member.bin"), data);
        std::string path;
        EXPECT_TRUE(PackItemAs(in.folder.System("member.bin"), member, qvbtest::kTimeA, path));
        const std::string bytes = ReadBytes(platform::ToHostPath(path));
        platform::DeleteFile(path);
        return bytes;
    };
    TPackageContents contents;
    contents.programImage = qvbtest::FakeLauncher();
    contents.runtimePath = "C:\\T\\run.exe";
    contents.contentPath = "C:\\T\\data.dat";
    auto add = [&](const std::string& path, const std::string& altPath, std::uint32_t placement, bool zipped,
                   const std::string& data) {
        TPackageItem item;
        item.path = path;
        item.altPath = altPath;
        item.placement = placement;
        item.storage = zipped ? 1 : 0;
        item.auxValue = zipped ? 0 : kDefaultAuxValue;
        item.fileTime = qvbtest::kTimeA;
        item.payload = zipped ? archive(altPath.empty() ? path : altPath, data) : data;
        contents.items.push_back(item);
        contents.unpackNames.push_back(path);
    };
    add("C:\\T\\run.exe", "", 1, true, "the runtime");
    add("C:\\T\\data.dat", "", 1, true, "the content");
    add("C:\\T\\old.txt", "C:\\T\\new.txt", 1, true, "renamed");
    add("C:\\G\\levels\\map1.txt", "levels\\map1.txt", 0, true, "map one");
    add("C:\\G\\p.dll", "plugins\\p.dll", 0, false, "raw plugin");
    ASSERT_TRUE(WritePackageFile(qvbpack::SystemPathOfHost(in.OutputHost()), contents));

    const RunResult verified = RunQvbpack(in.folder, {"verify", in.OutputHost()});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_EQ(verified.err, "");
    EXPECT_NE(verified.out.find(": sound"), std::string::npos) << verified.out;

    const RunResult listed = RunQvbpack(in.folder, {"list", in.OutputHost()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    for (const char* named : {"(named C:\\T\\new.txt outside the package)",
                              "(placed at levels\\map1.txt below the working folder)",
                              "(placed at plugins\\p.dll below the working folder)"})
        EXPECT_NE(listed.out.find(named), std::string::npos) << named << "\n" << listed.out;

    const RunResult extracted = RunQvbpack(in.folder, {"extract", "-q", in.OutputHost(), "-C", in.HostPath("x")});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "");
    EXPECT_EQ(ReadBytes(in.HostPath("x/new.txt")), "renamed");
    EXPECT_EQ(ReadBytes(in.HostPath("x/levels/map1.txt")), "map one");
    EXPECT_EQ(ReadBytes(in.HostPath("x/plugins/p.dll")), "raw plugin");
    EXPECT_FALSE(qvbtest::Exists(in.HostPath("x/old.txt")));
    EXPECT_FALSE(qvbtest::Exists(in.HostPath("x/map1.txt")));
}

TEST(QvbpackProgram, FolderItemsThatCannotBePacked) {
    TitleInputs in;
    std::filesystem::create_directories(in.folder.Host("empty/inner"));
    const struct {
        const char* option;
        const char* value;
        const char* message;
    } cases[] = {
        {"--item", "empty", "empty: the folder holds no files"},
        {"--tree-item", "empty=C:\\Empty", "empty: the folder holds no files"},
        {"--raw", "lib", "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const RunResult r = RunQvbpack(in.folder, {"build", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                                   in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                                   c.option, in.HostPath(c.value), "-o", in.OutputHost()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));
    }
}

#ifndef _WIN32
// The output reached through a link, below a walked folder or given as an item: the build
// would overwrite one of its own inputs, so it refuses and the old title stays.
TEST(QvbpackProgram, AnInputThatIsTheOutputThroughALinkIsRefused) {
    const struct {
        const char* name;
        const char* option;
        const char* value;
    } cases[] = {
        {"a link to the output in a folder item", "--item", "tree"},
        {"an item that is a link to the output", "--item", "tree/sub/title-link.exe"},
        {"a raw item that is a link to the output", "--raw", "tree/sub/title-link.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleInputs in;
        std::filesystem::create_directories(in.folder.Host("tree/sub"));
        qvbtest::WriteHostFile(in.folder.Host("tree/a.txt"), "a");
        qvbtest::WriteHostFile(in.OutputHost(), "the old title");
        std::filesystem::create_symlink("../../out/title.exe", in.folder.Host("tree/sub/title-link.exe"));
        const RunResult r = RunQvbpack(in.folder, {"build", "-q", "--force", "--launcher", in.HostPath("launcher.exe"),
                                                   "--runtime", in.HostPath("player.exe"), "--content",
                                                   in.HostPath("content.dat"), c.option, in.HostPath(c.value), "-o",
                                                   in.OutputHost()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("qvbpack: " + in.OutputHost() + ": the output is also an input of the build\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadBytes(in.OutputHost()), "the old title");
    }
}

// A folder that holds only links to folders and dangling links holds no files to pack.
TEST(QvbpackProgram, AFolderOfLinksToFoldersAndDanglingLinksHoldsNoFiles) {
    TitleInputs in;
    std::filesystem::create_directories(in.folder.Host("links"));
    std::filesystem::create_directory_symlink("../lib", in.folder.Host("links/lib"));
    std::filesystem::create_symlink("nowhere.txt", in.folder.Host("links/dangling.txt"));
    const RunResult r = RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                               in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                               "--item", in.HostPath("links"), "-o", in.OutputHost()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "qvbpack: --item: " + in.HostPath("links") + ": the folder holds no files\n");
    EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));
}

// What the user may not read stops the build with the system's reason: a subfolder that
// cannot be listed, a file that cannot be opened. Run as a user without privileges, whom
// the modes bind (root reads everything).
TEST(QvbpackProgram, AnUnreadableSubfolderOrFileStopsTheBuild) {
    const struct {
        const char* name;
        const char* locked;  // made unreadable for everyone but its owner, root
        unsigned mode;
        const char* message;
    } cases[] = {
        {"a subfolder that cannot be read", "tree/sub", 0700, ": cannot read the folder: Permission denied\n"},
        {"a file that cannot be read", "tree/sub/b.txt", 0600, "/sub/b.txt: cannot be read (Permission denied)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleInputs in;
        namespace fs = std::filesystem;
        fs::create_directories(in.folder.Host("tree/sub"));
        qvbtest::WriteHostFile(in.folder.Host("tree/a.txt"), "a");
        qvbtest::WriteHostFile(in.folder.Host("tree/sub/b.txt"), "b");
        // Everything else readable by all, the output's folder writable by all.
        for (const auto& entry : fs::recursive_directory_iterator(in.folder.Host()))
            fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read |
                                              (entry.is_directory() ? fs::perms::others_exec | fs::perms::group_exec
                                                                    : fs::perms::none),
                            fs::perm_options::add);
        fs::permissions(in.folder.Host(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(in.folder.Host("out"), fs::perms::all, fs::perm_options::add);
        fs::permissions(in.folder.Host(c.locked), static_cast<fs::perms>(c.mode), fs::perm_options::replace);
        std::vector<std::string> args = {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                         in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                                         "--item", in.HostPath("tree"), "-o", in.OutputHost()};
        // A file no one may read that opens all the same: the modes do not bind this user.
        qvbtest::WriteHostFile(in.folder.Host("probe.txt"), "probe");
        fs::permissions(in.folder.Host("probe.txt"), fs::perms::none, fs::perm_options::replace);
        const bool privileged = qvbtest::ReadBytes(in.HostPath("probe.txt")) == "probe";
        std::string program = QVBPACK_PROGRAM;
        if (privileged) {
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
            program = "/usr/bin/setpriv";
        }
        const RunResult r = RunProgram(program, in.folder, args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("qvbpack: --item: " + in.HostPath("tree") + c.message), std::string::npos) << r.err;
        EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));
    }
}
#endif

TEST(QvbpackProgram, DepfileListsEveryFileOfAFolderItem) {
    qvbtest::ScratchFolder folder;
    const std::filesystem::path root = folder.Host("game");
    WriteFolderProject(root);
    const std::string depfile = (root / "out/title.d").string();
    const RunResult built = RunQvbpack(folder, {"build", "-q", (root / "title.qvb").string(), "--depfile", depfile});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const auto rulePath = [&root](const std::string& relative) {
        std::string path = std::filesystem::absolute(root / relative).lexically_normal().generic_string();
        std::string escaped;
        for (char c : path) escaped += c == ' ' ? "\\ " : std::string(1, c);
        return escaped;
    };
    std::string expected = rulePath("out/title.exe") + ":";
    // Every file, and the folders too, whose times change when a file is added or removed.
    for (const char* input : {"launcher.exe", "title.qvb", "runtime/player.exe", "data/demo.dat", "dlls/a.dll",
                              "dlls/b.dll", "levels/Zed.map", "levels/a b.map", "levels/level1.map", "levels/sub/deep.map",
                              "levels/sub.txt", "dlls", "levels", "levels/sub"})
        expected += " \\\n  " + rulePath(input);
    EXPECT_EQ(ReadBytes(depfile), expected + "\n");
}

}  // namespace

namespace {

// Names in UTF-8 as the user writes them, and the bytes the title must hold for them: those
// of the Windows code page, taken from its published table.
struct NameCase {
    const char* codePage;  // "" for the default
    std::string utf8;
    std::string stored;
};

std::string Find(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) == std::string::npos ? "missing" : "found";
}

}  // namespace

TEST(QvbpackProgram, NamesAreStoredInTheTitlesCodePageAndShownAsTheUserWroteThem) {
    const NameCase cases[] = {
        {"", "gr\xC3\xBC\xC3\x9F" "e.txt", "gr\xFC\xDF" "e.txt"},                       // grüße: cp1252
        {"1252", "\xC3\x84rger \xE2\x82\xAC.txt", "\xC4rger \x80.txt"},                 // Ärger €
        {"1250", "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "\xA3\xF3" "d\x9F.txt"},           // Łódź: cp1250
        {"1251", "\xD0\x9C\xD0\xB8\xD1\x80.txt", "\xCC\xE8\xF0.txt"},                   // Мир: cp1251
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        TitleInputs in;
        qvbtest::WriteHostFile(qvbpack::FsPath(in.HostPath(c.utf8)), "umlaut item");
        std::string manifest = "launcher launcher.exe\noutput out/title.exe\ntime 2024-05-01T12:00:00\n";
        if (*c.codePage != '\0') manifest += std::string("codepage ") + c.codePage + "\n";
        manifest += "runtime player.exe as=C:\\Title\\player.exe\n"
                    "content content.dat as=C:\\Title\\content.dat\n"
                    "item \"" + c.utf8 + "\" as=\"C:\\Title\\" + c.utf8 + "\"\n"
                    "luggage readme.txt as=\"C:\\Title\\" + c.utf8 + ".txt\" at=\"C:\\" + c.utf8 + "\"\n";
        qvbtest::WriteHostFile(in.folder.Host("title.qvb"), manifest);
        const RunResult built = RunQvbpack(in.folder, {"build", "-q", in.HostPath("title.qvb")});
        ASSERT_EQ(built.exitCode, 0) << built.err;

        const std::string bytes = ReadBytes(in.OutputHost());
        EXPECT_EQ(Find(bytes, "C:\\Title\\" + c.stored), "found");   // entry, unpack list, zip member
        EXPECT_EQ(Find(bytes, "C:\\" + c.stored), "found");          // luggage location
        EXPECT_EQ(Find(bytes, c.utf8), "missing");

        const RunResult verified = RunQvbpack(in.folder, {"verify", in.OutputHost()});
        EXPECT_EQ(verified.exitCode, 0) << verified.err;

        std::vector<std::string> list = {"list", "--json", in.OutputHost()};
        std::vector<std::string> extract = {"extract", "-q", in.OutputHost(), "-C", in.HostPath("x")};
        if (*c.codePage != '\0') {
            for (auto* call : {&list, &extract}) {
                call->push_back("--codepage");
                call->push_back(c.codePage);
            }
        }
        const RunResult listed = RunQvbpack(in.folder, list);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(Find(listed.out, "\"C:\\\\Title\\\\" + c.utf8 + "\""), "found") << listed.out;
        EXPECT_EQ(Find(listed.out, "\"C:\\\\" + c.utf8 + "\""), "found") << listed.out;

        const RunResult extracted = RunQvbpack(in.folder, extract);
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        EXPECT_EQ(ReadBytes(in.HostPath("x/" + c.utf8)), "umlaut item");
    }
}

// Without --codepage the reading commands take a title whose names are all UTF-8, with a
// multi-byte sequence among them, as 65001 and every other as 1252, and say which they took.
TEST(QvbpackProgram, TheTitlesCodePageIsFoundFromItsNames) {
    const std::string name = "gr\xC3\xBC\xC3\x9F" "e.txt";  // grüße.txt as UTF-8
    const struct {
        const char* codePage;
        std::string stored;  // the bytes the title holds for the name
        std::string said;
        std::string json;
    } cases[] = {
        {"65001", name, "code page 65001 (found: the names are UTF-8)",
         "\"codePage\": 65001,\n  \"codePageSource\": \"found\""},
        {"1252", "gr\xFC\xDF" "e.txt", "code page 1252 (the default; --codepage N names another)",
         "\"codePage\": 1252,\n  \"codePageSource\": \"default\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        TitleInputs in;
        qvbtest::WriteHostFile(qvbpack::FsPath(in.HostPath(name)), "umlaut item");
        const RunResult built = RunQvbpack(
            in.folder, {"build", "-q", "--codepage", c.codePage, "--launcher", in.HostPath("launcher.exe"), "--runtime",
                        in.HostPath("player.exe") + "=C:\\T\\player.exe", "--content",
                        in.HostPath("content.dat") + "=C:\\T\\content.dat", "--item",
                        in.HostPath(name) + "=C:\\T\\" + name, "-o", in.OutputHost()});
        ASSERT_EQ(built.exitCode, 0) << built.err;
        ASSERT_EQ(Find(ReadBytes(in.OutputHost()), "C:\\T\\" + c.stored), "found");

        const RunResult table = RunQvbpack(in.folder, {"list", in.OutputHost()});
        EXPECT_EQ(table.exitCode, 0) << table.err;
        EXPECT_EQ(Find(table.out, "names: " + c.said + "\n"), "found") << table.out;
        EXPECT_EQ(Find(table.out, "C:\\T\\" + name), "found") << table.out;
        const RunResult json = RunQvbpack(in.folder, {"list", "--json", in.OutputHost()});
        EXPECT_EQ(Find(json.out, c.json), "found") << json.out;
        EXPECT_EQ(Find(json.out, "\"C:\\\\T\\\\" + name + "\""), "found") << json.out;

        const RunResult verified = RunQvbpack(in.folder, {"verify", in.OutputHost()});
        EXPECT_EQ(verified.exitCode, 0) << verified.err;
        EXPECT_EQ(verified.err, "");
        EXPECT_EQ(Find(verified.out, "  names: " + c.said + "\n"), "found") << verified.out;

        const RunResult extracted = RunQvbpack(in.folder, {"extract", in.OutputHost(), "-C", in.HostPath("x")});
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        EXPECT_EQ(Find(extracted.out, "names in " + c.said), "found") << extracted.out;
        EXPECT_EQ(ReadBytes(in.HostPath("x/" + name)), "umlaut item");
    }

    // Names that are not text of the code page named are a warning of verify's.
    TitleInputs in;
    qvbtest::WriteHostFile(qvbpack::FsPath(in.HostPath(name)), "umlaut item");
    ASSERT_EQ(RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                                     in.HostPath("player.exe"), "--content", in.HostPath("content.dat"), "--item",
                                     in.HostPath(name) + "=C:\\T\\" + name, "-o", in.OutputHost()})
                  .exitCode,
              0);
    const RunResult warned = RunQvbpack(in.folder, {"verify", "--codepage", "65001", in.OutputHost()});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_EQ(Find(warned.err, "warning: the name 'C:\\T\\gr\xEF\xBF\xBD\xEF\xBF\xBD" "e.txt' is not valid text in "
                               "code page 65001 (given)"),
              "found")
        << warned.err;
}

TEST(QvbpackProgram, CommandLineNamesAreUtf8Too) {
    TitleInputs in;
    const std::string name = "\xC3\xB6l.dat";  // öl.dat
    qvbtest::WriteHostFile(qvbpack::FsPath(in.HostPath(name)), "oil");
    const RunResult built =
        RunQvbpack(in.folder, {"build", "-q", "--time", "2024-05-01T12:00:00", "--launcher", in.HostPath("launcher.exe"),
                               "--runtime", in.HostPath("player.exe"), "--content", in.HostPath("content.dat"),
                               "--item", in.HostPath(name) + "=C:\\Title\\" + name, "-o", in.OutputHost()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(Find(ReadBytes(in.OutputHost()), "C:\\Title\\\xF6l.dat"), "found");

    // A name that the code page cannot hold stops the build and is named.
    const std::string japanese = "\xE6\x97\xA5.dat";  // 日.dat
    qvbtest::WriteHostFile(qvbpack::FsPath(in.HostPath(japanese)), "sun");
    const RunResult refused =
        RunQvbpack(in.folder, {"build", "-q", "--launcher", in.HostPath("launcher.exe"), "--runtime",
                               in.HostPath("player.exe"), "--content", in.HostPath("content.dat"), "--item",
                               in.HostPath(japanese) + "=C:\\Title\\" + japanese, "-o", in.HostPath("out/j.exe")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("C:\\Title\\" + japanese), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("code page 1252"), std::string::npos) << refused.err;
    EXPECT_FALSE(qvbtest::Exists(in.HostPath("out/j.exe")));
}

namespace {

// Ä and ä are one name to Windows under code page 1252: the build refuses the pair, naming both,
// and verify reports a title that holds both, written here past the build's check.
TEST(QvbpackProgram, NamesWindowsTakesForOneAreRefusedAndReported) {
    TitleInputs in;
    const std::string manifest = "launcher launcher.exe\noutput out/title.exe\n"
                                 "runtime player.exe as=C:\\Title\\player.exe\n"
                                 "content content.dat as=C:\\Title\\content.dat\n"
                                 "raw cover.jpg as=C:\\\xC3\x84.dat\n"
                                 "raw cover.jpg as=C:\\\xC3\xA4.dat\n";
    qvbtest::WriteHostFile(in.folder.Host("title.qvb"), manifest);
    const RunResult refused = RunQvbpack(in.folder, {"build", "-q", in.HostPath("title.qvb")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("title.qvb:6: stored path 'C:\\\xC3\xA4.dat' and "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("title.qvb:5: 'C:\\\xC3\x84.dat' are one name"), std::string::npos) << refused.err;
    EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));

    TPackageContents contents;
    contents.programImage = qvbtest::FakeLauncher();
    contents.runtimePath = "C:\\T\\run.exe";
    contents.contentPath = "C:\\T\\data.dat";
    contents.unpackNames = {contents.runtimePath, contents.contentPath};
    for (const char* name : {"C:\\T\\run.exe", "C:\\T\\data.dat", "C:\\\xC4.dat", "C:\\\xE4.dat"}) {
        TPackageItem raw;
        raw.path = name;
        raw.payload = std::string("bytes of ") + name;
        raw.placement = 1;
        raw.fileTime = qvbtest::kTimeA;
        contents.items.push_back(raw);
    }
    ASSERT_TRUE(WritePackageFile(qvbpack::SystemPathOfHost(in.HostPath("out/both.exe")), contents));
    const RunResult verified = RunQvbpack(in.folder, {"verify", in.HostPath("out/both.exe")});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("damaged title: two entries are named 'C:\\\xC4.dat' and 'C:\\\xE4.dat'"),
              std::string::npos)
        << verified.err;
    // Nothing else is wrong with it.
    EXPECT_EQ(std::count(verified.err.begin(), verified.err.end(), '\n'), 1) << verified.err;
}

// The content's deflate stream with its first block marked final ends early, while the headers
// keep the whole content's size and CRC: minizip alone would take that for a whole member. The
// extractor, verify and extract all refuse it, in the same words, with the count that zlib
// itself inflates from the damaged stream.
TEST(QvbpackProgram, AStreamThatEndsEarlyIsNamedAlikeByVerifyExtractAndTheExtractor) {
    TitleInputs in;
    std::string text;
    for (int i = 1; i <= 30000; ++i) text += std::to_string(i) + "\n";
    ASSERT_EQ(text.size(), 168894u);
    in.content = text;
    qvbtest::WriteHostFile(in.folder.Host("content.dat"), text);
    std::vector<std::string> errors, warnings;
    ASSERT_EQ(qvbpack::BuildTitle(in.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);

    std::string bytes = ReadBytes(in.OutputHost());
    const std::size_t entry = bytes.rfind(std::string("C:\\Title\\content.dat") + std::string(1, '\0'));
    ASSERT_NE(entry, std::string::npos);
    const std::size_t archive = qvbtest::Le32(bytes, entry + 520) + 4;
    ASSERT_EQ(bytes.substr(archive, 4), std::string("PK\x03\x04", 4));
    const std::uint32_t fields = qvbtest::Le32(bytes, archive + 26);  // name and extra lengths
    const std::size_t data = archive + 30 + (fields & 0xFFFF) + (fields >> 16);
    const std::uint32_t packedSize = qvbtest::Le32(bytes, archive + 18);
    ASSERT_EQ(bytes[data] & 1, 0) << "the first block must not be the last";
    bytes[data] = static_cast<char>(bytes[data] | 1);
    qvbtest::WriteHostFile(in.folder.Host("out/early.exe"), bytes);

    // What zlib inflates from the damaged stream before it ends.
    z_stream stream{};
    ASSERT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    std::string out(text.size() + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(bytes.data() + data);
    stream.avail_in = packedSize;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    const std::uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    ASSERT_LT(produced, text.size());
    const std::string words = "stream ends after " + std::to_string(produced) + " of 168894 bytes";

    TFileContainer container(false);
    container.workFolder = in.folder.System("launcher\\");
    ASSERT_TRUE(container.OpenPackage(in.folder.System("out\\early.exe")));
    std::string target;
    TItemFailure failure;
    EXPECT_FALSE(container.ExtractItem("C:\\Title\\content.dat", target, &failure));
    EXPECT_EQ(DescribeFailure(failure), words);
    EXPECT_FALSE(std::filesystem::exists(in.HostPath("launcher/content.dat")));

    const RunResult verified = RunQvbpack(in.folder, {"verify", in.HostPath("out/early.exe")});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("entry 'C:\\Title\\content.dat': " + words + "\n"), std::string::npos) << verified.err;

    const RunResult extracted = RunQvbpack(in.folder, {"extract", "-q", in.HostPath("out/early.exe"), "-C", in.HostPath("x")});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_NE(extracted.err.find("C:\\Title\\content.dat: did not come out whole: " + words + "\n"), std::string::npos)
        << extracted.err;
    EXPECT_FALSE(std::filesystem::exists(in.HostPath("x/content.dat")));
    EXPECT_EQ(ReadBytes(in.HostPath("x/player.exe")), in.runtime);
}

}  // namespace
