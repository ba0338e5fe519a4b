// The folder lister over a real folder tree.
#include "base/dir_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The hidden entries: the host marks them by a leading dot, Windows by an attribute.
#ifdef _WIN32
const std::string kHiddenFile = "hidden.txt";
const std::string kHiddenFolder = "hiddendir";
#else
const std::string kHiddenFile = ".hidden.txt";
const std::string kHiddenFolder = ".hiddendir";
#endif

// The tree every test lists, with the sizes of its files:
//   a.txt 10, b.dat 20, <hidden file> 5,
//   sub1\c.txt 3, sub1\g.txt 8, sub1\subsub\d.txt 4,
//   sub2\e.txt 6, sub2\f.DAT 7,
//   <hidden folder>\h.txt 9
class SearchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        File("a.txt", 10);
        File("b.dat", 20);
        File(kHiddenFile, 5);
        File("sub1\\c.txt", 3);
        File("sub1\\g.txt", 8);
        File("sub1\\subsub\\d.txt", 4);
        File("sub2\\e.txt", 6);
        File("sub2\\f.DAT", 7);
        File(kHiddenFolder + "\\h.txt", 9);
#ifdef _WIN32
        ASSERT_TRUE(platform::SetAttributes(Path(kHiddenFile), platform::kAttrHidden));
        ASSERT_TRUE(platform::SetAttributes(Path(kHiddenFolder), platform::kAttrHidden));
#endif
        ASSERT_NE(platform::GetAttributes(Path(kHiddenFile)) & platform::kAttrHidden, 0u);
        ASSERT_NE(platform::GetAttributes(Path(kHiddenFolder)) & platform::kAttrHidden, 0u);
    }

    void File(const std::string& relative, std::size_t size) {
        qvbtest::WriteHostFile(scratch_.Host(relative), std::string(size, 'x'));
    }

    // Full system path of an entry of the tree, with single separators.
    std::string Path(const std::string& relative) const { return scratch_.System(relative); }
    std::string Root() const { return scratch_.System(); }

    std::set<std::string> Paths(std::initializer_list<std::string> relatives) const {
        std::set<std::string> paths;
        for (const std::string& relative : relatives) paths.insert(Path(relative));
        return paths;
    }

    TDirList MakeList(TStringContainer* patterns, TStringContainer* results, bool recurse) {
        TDirList list{};
        list.patterns = patterns;
        list.results = results;
        list.recurse = recurse;
        return list;
    }

    static std::vector<std::string> Texts(const TStringContainer& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.Count(); ++i) texts.emplace_back(list.At(i));
        return texts;
    }

    static std::set<std::string> AsSet(const std::vector<std::string>& texts) {
        return std::set<std::string>(texts.begin(), texts.end());
    }

    qvbtest::ScratchFolder scratch_;
    // Unsorted, exact, refusing duplicates: the results as the clean-up keeps them.
    TStringContainer results_{16, 16, false, true, false, false, false};
    TStringContainer allPatterns_{4, 4, false, false, false, false, false};
};

TEST_F(SearchFolderTest, FilesListingSeesHiddenFilesAndHiddenFoldersButNoPlainFolders) {
    allPatterns_.Add("*.*");
    TDirList list = MakeList(&allPatterns_, &results_, false);
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(AsSet(Texts(results_)), Paths({"a.txt", "b.dat", kHiddenFile, kHiddenFolder}));
    EXPECT_EQ(list.foundCount, 4);
    EXPECT_EQ(list.totalSize, 35.0L) << "a hidden folder counts with its size 0";
}

TEST_F(SearchFolderTest, RecursiveFilesListingCoversTheTreeFolderBeforeSubFolders) {
    allPatterns_.Add("*.*");
    TDirList list = MakeList(&allPatterns_, &results_, true);
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, nullptr);
    const std::vector<std::string> found = Texts(results_);
    EXPECT_EQ(AsSet(found),
              Paths({"a.txt", "b.dat", kHiddenFile, kHiddenFolder, "sub1\\c.txt", "sub1\\g.txt",
                     "sub1\\subsub\\d.txt", "sub2\\e.txt", "sub2\\f.DAT", kHiddenFolder + "\\h.txt"}));
    EXPECT_EQ(list.foundCount, 10);
    EXPECT_EQ(list.totalSize, 72.0L);

    auto position = [&](const std::string& relative) {
        return std::find(found.begin(), found.end(), Path(relative)) - found.begin();
    };
    for (const std::string& own : {std::string("a.txt"), std::string("b.dat"), kHiddenFile})
        for (const char* deeper : {"sub1\\c.txt", "sub1\\subsub\\d.txt", "sub2\\e.txt"})
            EXPECT_LT(position(own), position(deeper)) << own << " before " << deeper;
    EXPECT_LT(position("sub1\\c.txt"), position("sub1\\subsub\\d.txt"));
    EXPECT_LT(position("sub1\\g.txt"), position("sub1\\subsub\\d.txt"));
    // Depth first: the sub-sub-folder comes right after its parent's own files, before sub2
    // when sub1 is listed first, and after sub2 otherwise.
    const bool sub1First = position("sub1\\c.txt") < position("sub2\\e.txt");
    if (sub1First)
        EXPECT_LT(position("sub1\\subsub\\d.txt"), position("sub2\\e.txt"));
    else
        EXPECT_GT(position("sub1\\subsub\\d.txt"), position("sub2\\f.DAT"));
}

TEST_F(SearchFolderTest, FoldersOnlyListsEveryFolderOnce) {
    allPatterns_.Add("*.*");
    for (bool recurse : {false, true}) {
        SCOPED_TRACE(recurse ? "recursive" : "top level");
        TStringContainer results(16, 16, false, true, true, false, false);  // duplicates would show
        TDirList list = MakeList(&allPatterns_, &results, recurse);
        SearchFolder(list, Root().c_str(), true, nullptr, nullptr, nullptr);
        const std::vector<std::string> found = Texts(results);
        const std::set<std::string> expected =
            recurse ? Paths({"sub1", "sub2", kHiddenFolder, "sub1\\subsub"}) : Paths({"sub1", "sub2", kHiddenFolder});
        EXPECT_EQ(AsSet(found), expected);
        EXPECT_EQ(found.size(), expected.size()) << "each folder once";
        EXPECT_EQ(list.foundCount, static_cast<int>(expected.size()));
        for (const std::string& path : found) {
            EXPECT_NE(path.substr(path.size() - 2), "\\.");
            EXPECT_NE(path.substr(path.size() - 3), "\\..");
        }
    }
}

TEST_F(SearchFolderTest, PatternsAreListedInTheirOrderAndResultsFollowTheContainer) {
    TStringContainer patterns(4, 4, false, false, false, false, false);
    patterns.Add("*.dat");
    patterns.Add("a.*");
    patterns.Add("*.txt");  // matches a.txt a second time
    TDirList list = MakeList(&patterns, &results_, false);
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(Texts(results_), (std::vector<std::string>{Path("b.dat"), Path("a.txt"), Path(kHiddenFile)}))
        << "the container refuses the second a.txt";
    EXPECT_EQ(list.foundCount, 4) << "but the lister counted it";
    EXPECT_EQ(list.totalSize, 45.0L);
}

TEST_F(SearchFolderTest, SortedResultsContainerSortsTheListing) {
    TStringContainer sorted(16, 16, true, false, false, false, true);
    allPatterns_.Add("*.*");
    TDirList list = MakeList(&allPatterns_, &sorted, true);
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, nullptr);
    ASSERT_EQ(sorted.Count(), 10);
    for (int i = 1; i < sorted.Count(); ++i)
        EXPECT_LT(platform::CompareTextNoCase(sorted.At(i - 1), sorted.At(i)), 0) << sorted.At(i);
    EXPECT_NE(sorted.IndexOf(Path("sub2\\f.dat").c_str()), NotFound) << "stored lower-cased";
    EXPECT_EQ(sorted.IndexOf(Path("sub2\\f.DAT").c_str()), sorted.IndexOf(Path("sub2\\f.dat").c_str()));
}

TEST_F(SearchFolderTest, ExclusionsDropExtensionsInAnyCase) {
    allPatterns_.Add("*.*");
    TUSStrings exclusions;
    exclusions.Add("dat");
    TDirList list = MakeList(&allPatterns_, &results_, true);
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, &exclusions);
    const std::set<std::string> found = AsSet(Texts(results_));
    EXPECT_EQ(found.count(Path("b.dat")), 0u);
    EXPECT_EQ(found.count(Path("sub2\\f.DAT")), 0u);
    EXPECT_EQ(found.count(Path("a.txt")), 1u);
    EXPECT_EQ(list.foundCount, 8);
    EXPECT_EQ(list.totalSize, 45.0L);

    exclusions.Add("TXT");
    results_.Clear();
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, &exclusions);
    EXPECT_EQ(AsSet(Texts(results_)), Paths({kHiddenFolder}));
}

struct Recorder {
    std::vector<std::string> paths;
    std::string stopIn;  // the first entry found directly in this folder stops it
    bool stopped = false;
};

bool Record(void* context, const std::string& path) {
    auto* recorder = static_cast<Recorder*>(context);
    recorder->paths.push_back(path);
    if (!recorder->stopped && !recorder->stopIn.empty() && path.rfind(recorder->stopIn, 0) == 0 &&
        path.find('\\', recorder->stopIn.size()) == std::string::npos) {
        recorder->stopped = true;
        return false;
    }
    return true;
}

TEST_F(SearchFolderTest, CallbackReplacesTheResults) {
    allPatterns_.Add("*.*");
    Recorder recorder;
    TDirList list = MakeList(&allPatterns_, &results_, true);
    SearchFolder(list, Root().c_str(), false, &recorder, Record, nullptr);
    EXPECT_EQ(results_.Count(), 0);
    EXPECT_EQ(recorder.paths.size(), 10u);
    EXPECT_EQ(list.foundCount, 10);
}

TEST_F(SearchFolderTest, CallbackStopsTheSubFolderOnly) {
    allPatterns_.Add("*.*");
    Recorder recorder;
    recorder.stopIn = Path("sub1\\");
    TDirList list = MakeList(&allPatterns_, nullptr, true);
    SearchFolder(list, Root().c_str(), false, &recorder, Record, nullptr);
    ASSERT_TRUE(recorder.stopped);

    const std::set<std::string> found = AsSet(recorder.paths);
    int fromSub1 = 0;
    for (const std::string& path : recorder.paths)
        if (path.rfind(Path("sub1\\"), 0) == 0) ++fromSub1;
    EXPECT_EQ(fromSub1, 1) << "the stopping entry only; no second file, no sub-sub-folder";
    EXPECT_EQ(found.count(Path("sub1\\subsub\\d.txt")), 0u);
    for (const char* still : {"a.txt", "b.dat", "sub2\\e.txt", "sub2\\f.DAT"})
        EXPECT_EQ(found.count(Path(still)), 1u) << still << " is still listed";
    EXPECT_EQ(found.count(Path(kHiddenFolder + "\\h.txt")), 1u);
    EXPECT_EQ(list.foundCount, 8) << "the stopping entry is counted";
}

TEST_F(SearchFolderTest, CallbackStoppingTheStartFolderEndsEverything) {
    allPatterns_.Add("*.*");
    Recorder recorder;
    recorder.stopIn = Root();
    TDirList list = MakeList(&allPatterns_, nullptr, true);
    SearchFolder(list, Root().c_str(), false, &recorder, Record, nullptr);
    EXPECT_EQ(recorder.paths.size(), 1u);
    EXPECT_EQ(list.foundCount, 1);
}

TEST_F(SearchFolderTest, TotalsStartAfreshAndTrailingBackslashesAreDropped) {
    allPatterns_.Add("*.txt");
    TDirList list = MakeList(&allPatterns_, &results_, false);
    list.unused[0] = 99;
    list.unused[1] = 77;
    list.foundCount = 1000;
    list.totalSize = 1e6L;
    const std::string start = Root() + "\\\\";
    SearchFolder(list, start.c_str(), false, nullptr, nullptr, nullptr);
    const int firstCount = list.foundCount;
    const long double firstSize = list.totalSize;
    EXPECT_EQ(list.unused[0], 0);
    EXPECT_EQ(list.unused[1], 77) << "the second word is not the lister's";
    EXPECT_NE(results_.IndexOf(Path("a.txt").c_str()), NotFound) << "single separators in the paths";

    SearchFolder(list, start.c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.foundCount, firstCount);
    EXPECT_EQ(list.totalSize, firstSize);
}

TEST_F(SearchFolderTest, MissingFolderOrNoPatternsListNothing) {
    allPatterns_.Add("*.*");
    TDirList list = MakeList(&allPatterns_, &results_, true);
    SearchFolder(list, Path("missing").c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.foundCount, 0);
    EXPECT_EQ(results_.Count(), 0);

    TDirList noPatterns = MakeList(nullptr, &results_, true);
    SearchFolder(noPatterns, Root().c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(noPatterns.foundCount, 0);

    SearchFolder(list, nullptr, false, nullptr, nullptr, nullptr);
    SearchFolder(list, "", false, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.foundCount, 0);
    EXPECT_EQ(list.totalSize, 0.0L);
}

TEST_F(SearchFolderTest, WithoutResultsOrCallbackOnlyCounts) {
    allPatterns_.Add("*.*");
    TDirList list = MakeList(&allPatterns_, nullptr, true);
    SearchFolder(list, Root().c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.foundCount, 10);
    EXPECT_EQ(list.totalSize, 72.0L);
}

TEST(SearchFolderLinkTest, NeverDescendsThroughALinkToAFolderElsewhere) {
    qvbtest::ScratchFolder tree;
    qvbtest::ScratchFolder elsewhere;
    qvbtest::WriteHostFile(elsewhere.Host("outside.txt"), "not ours");
    qvbtest::WriteHostFile(tree.Host("inside.txt"), "ours");
    std::error_code ec;
    fs::create_directory_symlink(elsewhere.Host(), tree.Host("link"), ec);
    if (ec) GTEST_SKIP() << "no folder links here: " << ec.message();

    TStringContainer patterns(4, 4, false, false, false, false, false);
    patterns.Add("*.*");
    TStringContainer results(8, 8, false, true, false, false, false);
    TDirList list{};
    list.patterns = &patterns;
    list.results = &results;
    list.recurse = true;
    SearchFolder(list, tree.System().c_str(), false, nullptr, nullptr, nullptr);
    for (int i = 0; i < results.Count(); ++i)
        EXPECT_EQ(std::string(results.At(i)).find("outside.txt"), std::string::npos) << results.At(i);
    EXPECT_NE(results.IndexOf(tree.System("inside.txt").c_str()), NotFound);
}

// Files of several gigabytes, made sparse by writing their last byte only.
bool MakeSizedFile(const std::string& path, std::int64_t size) {
    platform::File file(path, platform::OpenMode::CreateAlways);
    return file.IsOpen() && platform::SeekFile(file.Get(), size - 1, platform::SeekOrigin::Begin) == size - 1 &&
           platform::WriteFile(file.Get(), "x", 1) == 1;
}

TEST(SearchFolderSizeTest, OnlyTheLowThirtyTwoBitsOfASizeCountAsASignedNumber) {
    qvbtest::ScratchFolder scratch;
    ASSERT_TRUE(MakeSizedFile(scratch.System("over4g.bin"), 0x100000005LL));   // low word 5
    ASSERT_TRUE(MakeSizedFile(scratch.System("over2g.bin"), 0xC0000000LL));    // low word -2^30
    TStringContainer patterns(4, 4, false, false, false, false, false);
    patterns.Add("*.bin");
    TDirList list{};
    list.patterns = &patterns;
    SearchFolder(list, scratch.System().c_str(), false, nullptr, nullptr, nullptr);
    EXPECT_EQ(list.foundCount, 2);
    EXPECT_EQ(list.totalSize, 5.0L - 1073741824.0L);
}

}  // namespace
