// The extraction pass with one worker and with several: the same files, times and bar steps,
// whatever order the workers finish in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "package/extraction_pass.h"
#include "package/file_container.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "scoped_environment.h"
#include "scratch_folder.h"
#include "title_builder.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;

namespace {

const std::uint32_t kTimeA = DosTime(2003, 5, 17, 14, 30, 12);
const std::uint32_t kTimeB = DosTime(1999, 12, 31, 23, 59, 58);
const std::uint32_t kTimeC = DosTime(2010, 1, 2, 3, 4, 6);

std::string Pattern(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return bytes;
}

struct FileState {
    std::string bytes;
    std::uint32_t time = 0;
    bool operator==(const FileState& other) const { return bytes == other.bytes && time == other.time; }
};

// Every file below the working folder, by its path relative to it, with its bytes and time.
std::map<std::string, FileState> StateBelow(const fs::path& folder, const std::string& systemFolder) {
    std::map<std::string, FileState> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = fs::relative(entry.path(), folder).string();
        for (char& c : relative)
            if (c == '/') c = '\\';
        FileState state;
        state.bytes = qvbtest::ReadHostFile(entry.path());
        platform::GetLastWriteTimeDos(systemFolder + relative, state.time);
        files[relative] = state;
    }
    return files;
}

class RecordingProgress : public platform::ProgressControl {
public:
    void SetRange(int, int) override { calls.push_back(-1); }
    void SetPosition(int position) override { calls.push_back(position); }
    void Repaint() override { calls.push_back(-2); }
    std::vector<int> calls;  // positions, -2 for a repaint
};

struct PassRun {
    std::map<std::string, FileState> files;
    std::vector<int> bar;
    TPassResult result;
};

using TitleMaker = std::function<TPackageContents(const qvbtest::ScratchFolder&)>;

// Writes the title, then runs the pass with the given number of workers, reporting to the bar.
PassRun RunPass(const TitleMaker& make, const char* threads, bool escapeDown = false) {
    qvbtest::OpenTitle title;
    title.environment.Set("QVB_THREADS", std::string(threads));
    PassRun run;
    if (!title.Open(make(title.scratch))) {
        ADD_FAILURE() << "the title could not be written";
        return run;
    }
    RecordingProgress bar;
    TProgressBarObserver observer(bar);
    platform::SetEscapeKeyDown(escapeDown);
    run.result = qvbtest::RunListedPass(title.container, &observer);
    platform::SetEscapeKeyDown(false);
    run.files = StateBelow(title.Work(), title.container.workFolder);
    run.bar = bar.calls;
    EXPECT_TRUE(title.TempFolderEmpty());
    return run;
}

// The bar as the pass must move it for count items: every position followed by its repaint,
// never backwards, each item's own step (i + 1) * 100 / count in list order, and in between
// only positions inside the step of the item being unpacked.
void ExpectBarSteps(const std::vector<int>& calls, int count) {
    ASSERT_EQ(calls.size() % 2, 0u);
    std::vector<int> positions;
    for (std::size_t i = 0; i < calls.size(); i += 2) {
        EXPECT_GE(calls[i], 0);
        EXPECT_EQ(calls[i + 1], -2) << "a repaint follows each position";
        positions.push_back(calls[i]);
    }
    int step = 0;
    int last = 0;
    for (int position : positions) {
        EXPECT_GE(position, last);
        last = position;
        const int from = step * 100 / count;
        const int to = (step + 1) * 100 / count;
        if (position == to) {
            ++step;
        } else {
            EXPECT_GT(position, from) << "a move within item " << step;
            EXPECT_LT(position, to) << "a move within item " << step;
        }
    }
    EXPECT_EQ(step, count) << "one step per item";
}

// An item placed at a path relative to the working folder by its altPath, zipped (its member
// named after the altPath, in an archive made by hand) or raw.
TPackageItem Placed(const std::string& path, const std::string& altPath, const std::string& content,
                    std::uint32_t time, bool zipped) {
    TPackageItem item = qvbtest::RawItem(path, content, time, 0);
    item.altPath = altPath;
    if (zipped) {
        item.payload = qvbtest::DeflatedArchive(altPath, content, time);
        item.storage = 1;
    }
    return item;
}

// A title of the cases where one item's files meet another's: equal bare names, one name in
// another letter case, a file where another item needs a folder, an archive whose member has
// another name than its item and a raw item of that name, a broken archive, a missing entry,
// the same of items placed by relative paths, and large items of either kind among them.
TPackageContents MixedTitle(const qvbtest::ScratchFolder& scratch) {
    TPackageContents contents;
    TPackageItem renamed = qvbtest::ZipItem(scratch, "C:\\m\\named.txt", "", kTimeA);
    renamed.payload = qvbtest::ZipPayload(scratch, "C:\\m\\other.txt", "the member's own name", kTimeC);
    TPackageItem broken = qvbtest::ZipItem(scratch, "C:\\bad\\broken.bin", Pattern(300000, 9), kTimeA);
    broken.payload[broken.payload.size() / 2] ^= 0x55;
    contents.items = {
        qvbtest::ZipItem(scratch, "C:\\a\\same.txt", "first", kTimeA),
        qvbtest::ZipItem(scratch, "C:\\b\\same.txt", "second", kTimeB),
        qvbtest::ZipItem(scratch, "C:\\big\\one.bin", Pattern(2 * 1024 * 1024 + 3, 1), kTimeB),
        qvbtest::RawItem("C:\\big\\two.bin", Pattern(1024 * 1024 + 5, 2), kTimeC, 1),
        qvbtest::RawItem("C:\\tree\\x", "a file where a folder is wanted", kTimeA, 0),
        qvbtest::RawItem("C:\\tree\\x\\y.dat", "never written", kTimeA, 0),
        renamed,
        qvbtest::RawItem("C:\\n\\other.txt", "comes second, finds the member's file", kTimeB, 1),
        broken,
        qvbtest::ZipItem(scratch, "C:\\c\\SAME.TXT", "third, in capitals", kTimeC),
        qvbtest::ZipItem(scratch, "C:\\big\\three.bin", Pattern(600000, 3), kTimeA),
        Placed("C:\\g\\one\\a.txt", "levels\\a.txt", "placed first", kTimeA, true),
        Placed("C:\\g\\two\\a.txt", "Levels\\A.TXT", "placed second, the same path in capitals", kTimeB, true),
        Placed("C:\\g\\lv", "lv", "a placed file where a folder is wanted", kTimeC, false),
        Placed("C:\\g\\lv\\y.dat", "lv\\y.dat", "never written", kTimeA, true),
    };
    contents.unpackNames = {"C:\\a\\same.txt", "C:\\b\\same.txt",   "C:\\big\\one.bin",  "C:\\big\\two.bin",
                            "C:\\tree\\x",     "C:\\tree\\x\\y.dat", "C:\\nowhere.txt",  "C:\\m\\named.txt",
                            "C:\\n\\other.txt", "C:\\bad\\broken.bin", "C:\\c\\SAME.TXT", "C:\\big\\three.bin",
                            "C:\\g\\one\\a.txt", "C:\\g\\two\\a.txt", "C:\\g\\lv", "C:\\g\\lv\\y.dat"};
    return contents;
}

TEST(ParallelExtractionPass, OneWorkerAndSeveralLeaveTheSameFilesAndMoveTheBarAlike) {
    const PassRun one = RunPass(MixedTitle, "1");
    // The files the title must give, whatever the order of the workers.
    const std::map<std::string, FileState> expected = {
        {"same.txt", {"first", kTimeA}},
        {"one.bin", {Pattern(2 * 1024 * 1024 + 3, 1), kTimeB}},
        {"two.bin", {Pattern(1024 * 1024 + 5, 2), kTimeC}},
        {"C_\\tree\\x", {"a file where a folder is wanted", kTimeA}},
        // The renamed archive writes nothing: its member would not become its item's file.
        {"other.txt", {"comes second, finds the member's file", kTimeB}},
        {"three.bin", {Pattern(600000, 3), kTimeA}},
        {"levels\\a.txt", {"placed first", kTimeA}},
        {"lv", {"a placed file where a folder is wanted", kTimeC}},
    };
    std::map<std::string, FileState> whole = one.files;
    whole.erase("broken.bin");  // whatever a broken archive leaves is the unpacker's business
    EXPECT_EQ(whole, expected);
    ExpectBarSteps(one.bar, 16);

    for (const char* threads : {"2", "4", "16"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        for (int round = 0; round < 3; ++round) {
            const PassRun several = RunPass(MixedTitle, threads);
            EXPECT_EQ(several.files, one.files);
            ExpectBarSteps(several.bar, 16);
        }
    }
}

TEST(ParallelExtractionPass, SmallItemsMoveTheBarInExactlyTheirStepsWithAnyNumberOfWorkers) {
    const TitleMaker seven = [](const qvbtest::ScratchFolder& scratch) {
        TPackageContents contents;
        for (int i = 1; i <= 7; ++i) {
            const std::string name = "C:\\build\\item" + std::to_string(i) + ".dat";
            contents.items.push_back(qvbtest::ZipItem(scratch, name, "content " + name, kTimeA));
            contents.unpackNames.push_back(name);
        }
        return contents;
    };
    for (const char* threads : {"1", "3", "7"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        const PassRun run = RunPass(seven, threads);
        EXPECT_EQ(run.bar, (std::vector<int>{14, -2, 28, -2, 42, -2, 57, -2, 71, -2, 85, -2, 100, -2}));
        EXPECT_EQ(run.files.size(), 7u);
    }
}

TEST(ParallelExtractionPass, TheEscapeKeyStopsEveryArchiveAfterItsFirstBlockWithAnyNumberOfWorkers) {
    const TitleMaker large = [](const qvbtest::ScratchFolder& scratch) {
        TPackageContents contents;
        for (int i = 1; i <= 4; ++i) {
            const std::string name = "C:\\big\\part" + std::to_string(i) + ".bin";
            contents.items.push_back(qvbtest::ZipItem(scratch, name, Pattern(1024 * 1024, i), kTimeA));
            contents.unpackNames.push_back(name);
        }
        contents.items.push_back(qvbtest::RawItem("C:\\big\\raw.bin", Pattern(700000, 7), kTimeB, 1));
        contents.unpackNames.push_back("C:\\big\\raw.bin");
        return contents;
    };
    const PassRun one = RunPass(large, "1", true);
    // A raw copy is never cancelled; no archive came out whole.
    ASSERT_EQ(one.files.count("raw.bin"), 1u);
    EXPECT_EQ(one.files.at("raw.bin"), (FileState{Pattern(700000, 7), kTimeB}));
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "part" + std::to_string(i) + ".bin";
        if (one.files.count(name) != 0) {
            EXPECT_LT(one.files.at(name).bytes.size(), 1024u * 1024) << name;
        }
    }
    ExpectBarSteps(one.bar, 5);
    const PassRun four = RunPass(large, "4", true);
    // A cancelled file keeps the time of its writing, which differs from run to run; its bytes
    // must not.
    ASSERT_EQ(four.files.size(), one.files.size());
    for (const auto& [name, state] : one.files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(four.files.count(name), 1u);
        EXPECT_EQ(four.files.at(name).bytes, state.bytes);
    }
    EXPECT_EQ(four.files.at("raw.bin"), one.files.at("raw.bin"));
    ExpectBarSteps(four.bar, 5);
}

// Raised once a worker, or the pass, finds that the large item's file has grown to 1 MiB, that
// is while it is in the middle of being written; with it, what the pass tells its observer.
// With slowMs, the worker that finds it so takes that long before it stops, as a worker in a
// slow write would.
class CancelWithinItem : public TPassCancel, public TPassObserver {
public:
    explicit CancelWithinItem(fs::path file, unsigned slowMs = 0)
        : file_(std::move(file)), slowMs_(slowMs), passThread_(std::this_thread::get_id()) {}
    bool Raised() const override {
        if (TPassCancel::Raised() || seenWithin) return true;
        std::error_code ec;
        const auto size = fs::file_size(file_, ec);
        if (ec || size < 1024 * 1024) return false;
        seenWithin = true;
        if (slowMs_ != 0 && std::this_thread::get_id() != passThread_)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowMs_));
        return true;
    }
    void Position(int position) override { positions.push_back(position); }
    void Stopping() override { ++stoppingTold; }
    std::vector<int> positions;
    mutable std::atomic<bool> seenWithin{false};
    int stoppingTold = 0;

private:
    fs::path file_;
    unsigned slowMs_;
    std::thread::id passThread_;
};

// A cancel in the middle of one large item, of either kind, with one worker and with four: that
// item leaves no file, the small ones before it came out whole, nothing after it began, and
// every item that did not come out whole says why.
TEST(ParallelExtractionPass, ACancelInTheMiddleOfALargeItemLeavesNoFileOfIt) {
    constexpr std::size_t kLarge = 24 * 1024 * 1024 + 7;  // 96 blocks of the in-place copy
    for (const bool raw : {false, true}) {
        const TitleMaker make = [raw](const qvbtest::ScratchFolder& scratch) {
            TPackageContents contents;
            contents.items = {qvbtest::ZipItem(scratch, "C:\\t\\first.txt", "small and first", kTimeA),
                              qvbtest::RawItem("C:\\t\\second.txt", "small and raw", kTimeB, 1),
                              raw ? qvbtest::RawItem("C:\\t\\large.bin", Pattern(kLarge, 5), kTimeC, 1)
                                  : qvbtest::ZipItem(scratch, "C:\\t\\large.bin", Pattern(kLarge, 5), kTimeC),
                              qvbtest::ZipItem(scratch, "C:\\t\\after.txt", "never begins", kTimeA)};
            contents.unpackNames = {"C:\\t\\first.txt", "C:\\t\\second.txt", "C:\\t\\large.bin", "C:\\t\\after.txt"};
            return contents;
        };
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(raw ? "raw" : "zipped") + " large item, " + threads + " workers");
            qvbtest::OpenTitle title;
            title.environment.Set("QVB_THREADS", std::string(threads));
            ASSERT_TRUE(title.Open(make(title.scratch)));
            CancelWithinItem cancel(title.Work() / "large.bin");
            const TPassResult result = qvbtest::RunListedPass(title.container, &cancel, &cancel);
            ASSERT_TRUE(cancel.seenWithin) << "the large item was never seen half-written";
            EXPECT_TRUE(cancel.Raised());

            // With one worker the two small items before the large one had ended and the one
            // after it never began. With four, all four run at once and a small one may be
            // cut short too; any small file that is there is whole and its item says so, and
            // any that is not says it was cancelled.
            const std::map<std::string, FileState> files = StateBelow(title.Work(), title.container.workFolder);
            EXPECT_EQ(files.count("large.bin"), 0u) << "a file of the cancelled item stayed";
            ASSERT_EQ(result.count, 4);
            ASSERT_NE(result.FailureAt(2), nullptr);
            EXPECT_EQ(result.FailureAt(2)->name, "C:\\t\\large.bin");
            EXPECT_EQ(qvbtest::FailureOf(result, 2).what, TItemFault::Cancelled)
                << DescribeFailure(qvbtest::FailureOf(result, 2));
            const struct {
                int index;
                const char* file;
                FileState whole;
            } small[] = {{0, "first.txt", {"small and first", kTimeA}},
                         {1, "second.txt", {"small and raw", kTimeB}},
                         {3, "after.txt", {"never begins", kTimeA}}};
            for (const auto& item : small) {
                SCOPED_TRACE(item.file);
                const bool one = std::string(threads) == "1";
                if (one) {
                    EXPECT_EQ(files.count(item.file), item.index < 2 ? 1u : 0u);
                }
                if (files.count(item.file) != 0) {
                    EXPECT_EQ(files.at(item.file), item.whole);
                    EXPECT_EQ(result.FailureAt(item.index), nullptr);
                } else {
                    EXPECT_EQ(qvbtest::FailureOf(result, item.index).what, TItemFault::Cancelled);
                }
            }
            // The bar stays where the cancel found it, short of the large item's end.
            for (int position : cancel.positions) EXPECT_LT(position, 75);
            EXPECT_TRUE(title.TempFolderEmpty());
        }
    }
}

// A cancel that a worker takes longer than a moment to follow is told to the observer, once,
// so that the box can say that it is stopping; the pass still waits for that worker.
TEST(ParallelExtractionPass, ACancelThatTakesLongerThanAMomentIsToldOnce) {
    const TitleMaker make = [](const qvbtest::ScratchFolder& scratch) {
        TPackageContents contents;
        contents.items = {qvbtest::RawItem("C:\\t\\large.bin", Pattern(8 * 1024 * 1024, 3), kTimeC, 1),
                          qvbtest::ZipItem(scratch, "C:\\t\\after.txt", "never begins", kTimeA)};
        contents.unpackNames = {"C:\\t\\large.bin", "C:\\t\\after.txt"};
        return contents;
    };
    qvbtest::OpenTitle title;
    title.environment.Set("QVB_THREADS", std::string("1"));
    ASSERT_TRUE(title.Open(make(title.scratch)));
    // Far longer than the moment, so that a busy machine cannot make it look shorter.
    CancelWithinItem cancel(title.Work() / "large.bin", 5 * kStoppingNoticeMs);
    const TPassResult result = qvbtest::RunListedPass(title.container, &cancel, &cancel);
    ASSERT_TRUE(cancel.seenWithin);
    EXPECT_EQ(cancel.stoppingTold, 1);
    ASSERT_EQ(result.count, 2);
    EXPECT_EQ(qvbtest::FailureOf(result, 0).what, TItemFault::Cancelled);
    EXPECT_EQ(qvbtest::FailureOf(result, 1).what, TItemFault::Cancelled);
    EXPECT_TRUE(StateBelow(title.Work(), title.container.workFolder).empty());
}

TEST(ParallelExtractionPass, ACancelBeforeThePassLetsNoItemBegin) {
    const TitleMaker make = [](const qvbtest::ScratchFolder& scratch) {
        TPackageContents contents;
        contents.items = {qvbtest::ZipItem(scratch, "C:\\t\\a.txt", "a", kTimeA),
                          qvbtest::RawItem("C:\\t\\b.txt", "b", kTimeB, 1)};
        contents.unpackNames = {"C:\\t\\a.txt", "C:\\t\\b.txt", "C:\\t\\missing.txt"};
        return contents;
    };
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        qvbtest::OpenTitle title;
        title.environment.Set("QVB_THREADS", std::string(threads));
        ASSERT_TRUE(title.Open(make(title.scratch)));
        TPassCancel cancel;
        EXPECT_TRUE(cancel.Raise());
        RecordingProgress bar;
        TProgressBarObserver observer(bar);
        const TPassResult result = qvbtest::RunListedPass(title.container, &observer, &cancel);
        EXPECT_TRUE(StateBelow(title.Work(), title.container.workFolder).empty());
        ASSERT_EQ(result.count, 3);
        ASSERT_EQ(result.Failed(), 3);
        for (const TItemResult& item : result.failures) EXPECT_EQ(item.failure.what, TItemFault::Cancelled) << item.name;
        EXPECT_TRUE(bar.calls.empty()) << "the bar moved for items that never began";
    }
}

TEST(ParallelExtractionPass, TheBarWithinAnItemMovesByItsBytesShortOfTheItemsStep) {
    struct Case {
        int index, count;
        std::uint64_t written, size;
        int position;
    };
    const Case cases[] = {
        {0, 7, 0, 0, 0},        // size not known yet
        {0, 7, 50, 100, 7},     // half of the step 0..14
        {0, 7, 99, 100, 13},    // never the step's end
        {0, 7, 100, 100, 0},    // all written, the end not yet taken
        {6, 7, 1, 2, 92},       // 85 + 15 / 2
        {3, 200, 1, 2, 1},      // a step of one leaves no room
        {0, 1, 1, 4, 25},
        {2, 3, 3, 4, 66 + 25},  // 66 + 34 * 3 / 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
        EXPECT_EQ(PositionWithinItem(c.index, c.count, c.written, c.size), c.position);
    }
}

}  // namespace

namespace {

// Many placed items of one folder, named in three spellings of it: the first 30 names, the
// same 30 again in capitals (found present: the first ones' files stay), and 30 more in a third
// spelling, which land in the folder the first item made. A name comes back 30 items after
// its first use, further than the items that a few workers have in hand and nearer than those
// of many.
TPackageContents OneFolderInThreeSpellings(const qvbtest::ScratchFolder& scratch) {
    TPackageContents contents;
    for (int i = 0; i < 90; ++i) {
        const int n = i % 30;
        const std::string path = "C:\\s" + std::to_string(i) + "\\item" + std::to_string(n);
        std::string altPath;
        if (i < 30) altPath = "Data\\file" + std::to_string(n) + ".txt";
        else if (i < 60) altPath = "DATA\\FILE" + std::to_string(n) + ".TXT";
        else altPath = "data\\other" + std::to_string(n) + ".txt";
        const std::string content = "item " + std::to_string(i);
        const std::uint32_t time = i % 2 == 0 ? kTimeA : kTimeB;
        contents.items.push_back(Placed(path, altPath, content, time, i % 3 != 0));
        contents.unpackNames.push_back(path);
    }
    (void)scratch;
    return contents;
}

}  // namespace

TEST(ParallelExtractionPass, ANameClaimedAgainInOtherLettersKeepsTheFirstItemsFileWithAnyNumberOfWorkers) {
    std::map<std::string, FileState> expected;
    for (int n = 0; n < 30; ++n) {
        expected["Data\\file" + std::to_string(n) + ".txt"] = {"item " + std::to_string(n), n % 2 == 0 ? kTimeA : kTimeB};
        expected["Data\\other" + std::to_string(n) + ".txt"] = {"item " + std::to_string(n + 60),
                                                                 (n + 60) % 2 == 0 ? kTimeA : kTimeB};
    }
    for (const char* threads : {"1", "2", "4", "16"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        const PassRun run = RunPass(OneFolderInThreeSpellings, threads);
        EXPECT_EQ(run.files, expected);
        ASSERT_EQ(run.result.count, 90);
        EXPECT_EQ(qvbtest::FailedNames(run.result), std::vector<std::string>{});
        ExpectBarSteps(run.bar, 90);
    }
}

// The working folder of qvbpack extract may hold files already, and a launcher's may hold what
// an earlier start left: such a file counts as the item's, in whatever letters it is named,
// also in a folder that was there, and is never written; the items around it come out.
TEST(ParallelExtractionPass, FilesThereBeforeThePassAreKeptInAnyCaseWithAnyNumberOfWorkers) {
    const TitleMaker make = [](const qvbtest::ScratchFolder& scratch) {
        TPackageContents contents;
        contents.items = {qvbtest::ZipItem(scratch, "C:\\k\\kept.txt", "from the title", kTimeA),
                          qvbtest::RawItem("C:\\k\\old.dat", "from the title", kTimeA, 1),
                          Placed("C:\\k\\deep.txt", "sub\\DEEP.TXT", "from the title", kTimeA, true),
                          Placed("C:\\k\\new.txt", "SUB\\new.txt", "new beside", kTimeC, false),
                          qvbtest::ZipItem(scratch, "C:\\k\\fresh.txt", "new", kTimeB)};
        contents.unpackNames = {"C:\\k\\kept.txt", "C:\\k\\old.dat", "C:\\k\\deep.txt", "C:\\k\\new.txt",
                                "C:\\k\\fresh.txt"};
        return contents;
    };
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        qvbtest::OpenTitle title;
        title.environment.Set("QVB_THREADS", std::string(threads));
        ASSERT_TRUE(title.Open(make(title.scratch)));
        fs::create_directories(title.Work() / "Sub");
        qvbtest::WriteHostFile(title.Work() / "KEPT.TXT", "was there");
        qvbtest::WriteHostFile(title.Work() / "Old.Dat", "was there too");
        qvbtest::WriteHostFile(title.Work() / "Sub" / "deep.txt", "there before");
        for (const char* file : {"KEPT.TXT", "Old.Dat", "Sub\\deep.txt"})
            ASSERT_TRUE(platform::SetLastWriteTimeDos(title.container.workFolder + file, kTimeB));

        const TPassResult result = qvbtest::RunListedPass(title.container);
        ASSERT_EQ(result.count, 5);
        EXPECT_EQ(qvbtest::FailedNames(result), std::vector<std::string>{});
        const std::map<std::string, FileState> expected = {
            {"KEPT.TXT", {"was there", kTimeB}},
            {"Old.Dat", {"was there too", kTimeB}},
            {"Sub\\deep.txt", {"there before", kTimeB}},
            {"Sub\\new.txt", {"new beside", kTimeC}},
            {"fresh.txt", {"new", kTimeB}},
        };
        EXPECT_EQ(StateBelow(title.Work(), title.container.workFolder), expected);
    }
}
