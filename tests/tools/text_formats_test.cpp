// The tool's small text formats: DOS times as people write them, SOURCE_DATE_EPOCH, and the
// title manifest.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos_time.h"
#include "text/dos_time.h"
#include "write/manifest.h"
#include "cli/progress.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace {

using qvbpack::ItemKind;

constexpr std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return platform::JoinDosDateTime({year, month, day, hour, minute, second});
}

TEST(DosTime, ParsesLocalTimesAndRefusesTheImpossible) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> dos;
    };
    const Case cases[] = {
        {"2024-05-01T12:30:14", Dos(2024, 5, 1, 12, 30, 14)},
        {"2024-05-01 12:30:15", Dos(2024, 5, 1, 12, 30, 14)},  // two-second steps round down
        {"1980-01-01T00:00:00", Dos(1980, 1, 1, 0, 0, 0)},
        {"2107-12-31T23:59:59", Dos(2107, 12, 31, 23, 59, 58)},
        {"2024-02-29T00:00:00", Dos(2024, 2, 29, 0, 0, 0)},
        {"2023-02-29T00:00:00", std::nullopt},
        {"1979-12-31T23:59:59", std::nullopt},
        {"2108-01-01T00:00:00", std::nullopt},
        {"2024-13-01T00:00:00", std::nullopt},
        {"2024-04-31T00:00:00", std::nullopt},
        {"2024-05-01T24:00:00", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T12:30:1x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qvbpack::ParseDosTime(c.text), c.dos);
    }
    EXPECT_EQ(qvbpack::FormatDosTime(Dos(2024, 5, 1, 12, 30, 14)), "2024-05-01 12:30:14");
}

TEST(DosTime, EpochSecondsBecomeTheirUtcDate) {
    struct Case {
        std::int64_t seconds;
        std::uint32_t dos;
    };
    const Case cases[] = {
        {315532800, Dos(1980, 1, 1, 0, 0, 0)},
        {951782400, Dos(2000, 2, 29, 0, 0, 0)},    // leap day of a century leap year
        {1718000000, Dos(2024, 6, 10, 6, 13, 20)},
        {1735689599, Dos(2024, 12, 31, 23, 59, 58)},
        {0, Dos(1980, 1, 1, 0, 0, 0)},             // before the DOS range: its first moment
        {9999999999, Dos(2107, 12, 31, 23, 59, 58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(qvbpack::DosTimeFromEpoch(c.seconds), c.dos);
    }
}

TEST(DosTime, SourceDateEpochFromTheEnvironment) {
    qvbtest::ScopedEnvironment environment;
    bool ok = false;
    environment.Set("SOURCE_DATE_EPOCH", std::nullopt);
    EXPECT_EQ(qvbpack::SourceDateEpoch(ok), std::nullopt);
    EXPECT_TRUE(ok);
    environment.Set("SOURCE_DATE_EPOCH", "1718000000");
    EXPECT_EQ(qvbpack::SourceDateEpoch(ok), Dos(2024, 6, 10, 6, 13, 20));
    EXPECT_TRUE(ok);
    environment.Set("SOURCE_DATE_EPOCH", "yesterday");
    EXPECT_EQ(qvbpack::SourceDateEpoch(ok), std::nullopt);
    EXPECT_FALSE(ok);
}

TEST(Manifest, EveryDirectiveAndSetting) {
    const std::string text =
        "\xEF\xBB\xBF# a title\r\n"
        "launcher  build/qvb_installer.exe\n"
        "output    out/title.exe\n"
        "flags     0x10\n"
        "time      2024-05-01T12:30:14\n"
        "\n"
        "   # indented comment\n"
        "runtime   player.exe\n"
        "content   \"data/the content.dat\" as=\"C:\\Title\\Demo Data\\content.dat\" time=2023-11-30T08:00:00\n"
        "item      lib/engine.dll keep-path\n"
        "item      /abs/settings.ini as=C:\\Title\\settings.ini\n"
        "raw       art/cover.jpg\n"
        "item      assets/levels at=data\\levels\n"
        "item      plugins flat\n"
        "luggage   docs/readme.txt at=C:\\docs\\readme.txt as=C:\\Title\\readme.txt\n"
        "luggage-folder videos at=C:\\videos\\\n";
    qvbpack::TitlePlan plan;
    std::vector<std::string> errors;
    const std::string base = (std::filesystem::path("proj")).string();
    ASSERT_TRUE(qvbpack::ParseManifest(text, "title.qvb", base, plan, errors)) << errors[0];
    auto under = [&](const char* relative) { return (std::filesystem::path(base) / relative).string(); };

    EXPECT_EQ(plan.launcher, under("build/qvb_installer.exe"));
    EXPECT_EQ(plan.output, under("out/title.exe"));
    EXPECT_EQ(plan.packageFlags, 0x10);
    EXPECT_EQ(plan.defaultTime, Dos(2024, 5, 1, 12, 30, 14));

    ASSERT_EQ(plan.items.size(), 7u);
    EXPECT_EQ(plan.items[0].kind, ItemKind::Runtime);
    EXPECT_EQ(plan.items[0].source, under("player.exe"));
    EXPECT_EQ(plan.items[0].origin, "title.qvb:8");
    EXPECT_EQ(plan.items[1].kind, ItemKind::Content);
    EXPECT_EQ(plan.items[1].source, under("data/the content.dat"));
    EXPECT_EQ(plan.items[1].storedPath, "C:\\Title\\Demo Data\\content.dat");
    EXPECT_EQ(plan.items[1].fileTime, Dos(2023, 11, 30, 8, 0, 0));
    EXPECT_EQ(plan.items[2].kind, ItemKind::Listed);
    EXPECT_TRUE(plan.items[2].keepPath);
    EXPECT_FALSE(plan.items[3].keepPath);
    EXPECT_EQ(plan.items[3].storedPath, "C:\\Title\\settings.ini");
    EXPECT_EQ(plan.items[4].kind, ItemKind::Raw);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plan.items[i].place, "") << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(plan.items[i].flatFolder, i == 6) << i;
    EXPECT_EQ(plan.items[5].kind, ItemKind::Listed);
    EXPECT_EQ(plan.items[5].source, under("assets/levels"));
    EXPECT_EQ(plan.items[5].place, "data\\levels");
    EXPECT_FALSE(plan.items[5].keepPath);
    EXPECT_EQ(plan.items[6].source, under("plugins"));

    ASSERT_EQ(plan.luggage.size(), 2u);
    EXPECT_FALSE(plan.luggage[0].folder);
    EXPECT_EQ(plan.luggage[0].source, under("docs/readme.txt"));
    EXPECT_EQ(plan.luggage[0].location, "C:\\docs\\readme.txt");
    EXPECT_EQ(plan.luggage[0].storedPath, "C:\\Title\\readme.txt");
    EXPECT_TRUE(plan.luggage[1].folder);
    EXPECT_EQ(plan.luggage[1].location, "C:\\videos\\");
}

TEST(Manifest, WrongLinesAreReportedWithTheirNumber) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"runtime", "needs a file"},
        {"item a.dll keep", "unknown setting 'keep'"},
        {"raw a.jpg keep-path", "unknown setting 'keep-path'"},
        {"content a.dat time=2024-02-30T00:00:00", "bad time"},
        {"content a.dat as=", "empty stored path"},
        {"luggage a.txt", "needs at=LOCATION"},
        {"flags 256", "bad flags"},
        {"launcher a.exe b.exe", "exactly one value"},
        {"item \"a.dll", "unbalanced double quote"},
        {"package a", "unknown directive 'package'"},
        {"item a at=", "empty place in 'at='"},
        {"runtime a.exe at=bin\\a.exe", "unknown setting 'at=bin\\a.exe' for 'runtime'"},
        {"raw a.jpg flat", "unknown setting 'flat'"},
        {"item a at=x keep-path", "'at=' and 'keep-path' place the item twice"},
        {"item a flat at=x", "'at=' and 'flat' place the item twice"},
        {"item a keep-path flat", "'keep-path' and 'flat' place the item twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qvbpack::TitlePlan plan;
        std::vector<std::string> errors;
        EXPECT_FALSE(qvbpack::ParseManifest(std::string("# first\n") + c.line + "\n", "t.qvb", "", plan, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("t.qvb:2: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
}

TEST(Manifest, ReadFromAFileResolvesAgainstItsFolder) {
    qvbtest::ScratchFolder folder;
    qvbtest::WriteHostFile(folder.Host("proj/title.qvb"), "runtime bin/player.exe\n");
    qvbpack::TitlePlan plan;
    std::vector<std::string> errors;
    ASSERT_TRUE(qvbpack::ReadManifest(folder.Host("proj/title.qvb").string(), plan, errors));
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(std::filesystem::path(plan.items[0].source), folder.Host("proj") / "bin/player.exe");

    EXPECT_FALSE(qvbpack::ReadManifest(folder.Host("none.qvb").string(), plan, errors));
    EXPECT_NE(errors.back().find("cannot read the manifest"), std::string::npos);
}

TEST(Manifest, CommandLineAssignmentsSplitAtTheLastEquals) {
    struct Case {
        const char* value;
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {"player.exe", "player.exe", ""},
        {"player.exe=C:\\T\\player.exe", "player.exe", "C:\\T\\player.exe"},
        {"a=b.txt=C:\\docs\\b.txt", "a=b.txt", "C:\\docs\\b.txt"},
    };
    for (const Case& c : cases) {
        std::string source, target;
        qvbpack::SplitAssignment(c.value, source, target);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(target, c.target);
    }
}

TEST(ProgressLine, KeepsOneWidthAndTheEndOfLongNames) {
    const std::string start = qvbpack::RenderProgress(0, 200, "player.exe");
    const std::string half = qvbpack::RenderProgress(100, 200, "C:\\" + std::string(60, 'x') + "\\content.dat");
    const std::string done = qvbpack::RenderProgress(250, 200, "");
    EXPECT_EQ(start.size(), half.size());
    EXPECT_EQ(start.size(), done.size());
    EXPECT_EQ(start.substr(0, 39), "[..............................]   0%  ");
    EXPECT_EQ(half.substr(0, 39), "[###############...............]  50%  ");
    EXPECT_EQ(half.substr(39, 3), "...");
    EXPECT_NE(half.find("x\\content.dat"), std::string::npos);
    EXPECT_EQ(done.substr(0, 39), "[##############################] 100%  ");
    EXPECT_EQ(qvbpack::RenderProgress(0, 0, "empty").substr(32, 5), " 100%");
}

}  // namespace
