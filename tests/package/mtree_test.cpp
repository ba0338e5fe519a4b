#include "package/mtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "package/records.h"
#include "tree_check.h"

namespace {

using qvbtest::IdOf;
using qvbtest::MakeRecord;
using Entry = TFileContainerTreeEntry;
using EntryTree = MTREE<Entry>;
using Check = qvbtest::TreeChecker<Entry>;

// "k000", "k001", ...: keys whose order is their number.
std::string NumberedKey(int n) {
    char key[16];
    std::snprintf(key, sizeof key, "k%04d", n);
    return key;
}

std::vector<std::uint32_t> Ids(int from, int to) {
    std::vector<std::uint32_t> ids;
    for (int i = from; i < to; ++i) ids.push_back(static_cast<std::uint32_t>(i));
    return ids;
}

void FillNumbered(EntryTree& tree, int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(NumberedKey(i), i), 0, nullptr));
}

TEST(MtreeShape, FirstInsertMakesALeafRootWithNullChildren) {
    EntryTree tree;
    int rank = -1;
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("C:\\a.txt", 7), 0, &rank));
    EXPECT_EQ(rank, 0);
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_EQ(tree.Root()->count, 1);
    EXPECT_EQ(tree.Root()->children[0].node, nullptr);
    EXPECT_EQ(tree.Root()->children[1].node, nullptr);
    EXPECT_EQ(tree.Count(), 1);
    EXPECT_TRUE(Check::Check(tree, {7}));
}

TEST(MtreeShape, SixtyFifthRecordSplitsTheRootIntoTwoHalves) {
    EntryTree tree;
    FillNumbered(tree, 64);
    EXPECT_EQ(Check::Height(tree), 1);
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(NumberedKey(64), 64), 0, nullptr));
    const EntryTree::Node* root = tree.Root();
    ASSERT_EQ(root->count, 1);
    EXPECT_STREQ(root->records[0].path, NumberedKey(32).c_str());  // the 33rd smallest
    EXPECT_EQ(root->children[0].count, 32u);
    EXPECT_EQ(root->children[1].count, 32u);
    EXPECT_EQ(root->children[0].node->count, 32);
    EXPECT_EQ(root->children[1].node->count, 32);
    EXPECT_EQ(tree.Count(), 65);
    EXPECT_TRUE(Check::Check(tree, Ids(0, 65)));
}

// A full leaf splits the same way wherever the new record lands: before, at and after the
// middle slot, and at both ends.
TEST(MtreeShape, SplitKeepsOrderForEveryInsertionSlot) {
    for (int slot : {0, 1, 31, 32, 33, 40, 63, 64}) {
        SCOPED_TRACE("new record at slot " + std::to_string(slot));
        EntryTree tree;
        std::vector<std::uint32_t> expected;
        // Keys 0, 2, 4, ... leave odd keys free between every pair.
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(NumberedKey(2 * i + 1), static_cast<std::uint32_t>(i)), 0, nullptr));
            expected.push_back(static_cast<std::uint32_t>(i));
        }
        int rank = -1;
        ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(NumberedKey(2 * slot), 1000), 0, &rank));
        EXPECT_EQ(rank, slot);
        expected.insert(expected.begin() + slot, 1000);
        EXPECT_TRUE(Check::Check(tree, expected));
        EXPECT_EQ(tree.Root()->count, 1);
    }
}

TEST(MtreeOrder, KeysDifferingInCaseAreEqualAndTheLaterInsertComesFirst) {
    EntryTree tree;
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("C:\\Data\\File.TXT", 1), 0, nullptr));
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("c:\\data\\file.txt", 2), 0, nullptr));
    Entry out;
    ASSERT_TRUE(tree.GetAt(0, &out));
    EXPECT_EQ(IdOf(out), 2u);
    ASSERT_TRUE(tree.GetAt(1, &out));
    EXPECT_EQ(IdOf(out), 1u);
    ASSERT_TRUE(tree.FindKey("C:\\DATA\\FILE.txt", 0, &out, nullptr));
    EXPECT_TRUE(IdOf(out) == 1u || IdOf(out) == 2u);
}

TEST(MtreeOrder, InsertDirectionOnePutsTheRecordAfterItsEquals) {
    EntryTree tree;
    int rank = -1;
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("b", 1), 0, nullptr));
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("B", 2), 1, &rank));
    EXPECT_EQ(rank, 1);
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("b", 3), -1, &rank));
    EXPECT_EQ(rank, 0);
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("a", 4), 1, &rank));
    EXPECT_EQ(rank, 0);
    EXPECT_TRUE(Check::Check(tree, {4, 3, 1, 2}));
}

TEST(MtreeOrder, GetAtWalksEveryRecordOnceInAscendingOrder) {
    EntryTree tree;
    std::vector<int> order(5000);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(5);
    std::shuffle(order.begin(), order.end(), random);
    for (int n : order) ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(NumberedKey(n), n), 0, nullptr));
    EXPECT_EQ(Check::Height(tree), 3);
    for (int rank = 0; rank < tree.Count(); ++rank) {
        Entry out;
        ASSERT_TRUE(tree.GetAt(rank, &out));
        ASSERT_EQ(IdOf(out), static_cast<std::uint32_t>(rank));
    }
    EXPECT_TRUE(Check::Check(tree, Ids(0, 5000)));
}

// Lookups in keys 10, 20, 20, 20, 30 (ids 0 .. 4), for each direction.
TEST(MtreeFind, DirectionsChooseAmongEqualAndNeighbouringKeys) {
    struct Case {
        const char* key;
        int direction;
        bool found;
        std::uint32_t id;  // the id, which is also the rank
    };
    const Case cases[] = {
        {"20", -1, true, 1}, {"20", 1, true, 3},  {"20", -2, true, 1}, {"20", 2, true, 3},
        {"20", -3, true, 0}, {"20", 3, true, 4},  {"25", -1, false, 0}, {"25", 1, false, 0},
        {"25", 0, false, 0}, {"25", -2, true, 3}, {"25", 2, true, 4},  {"25", -3, true, 3},
        {"25", 3, true, 4},  {"05", -2, false, 0}, {"05", 2, true, 0}, {"05", 3, true, 0},
        {"05", -3, false, 0}, {"35", 2, false, 0}, {"35", -2, true, 4}, {"35", -3, true, 4},
        {"35", 3, false, 0}, {"10", -3, false, 0}, {"30", 3, false, 0}, {"10", 0, true, 0},
        {"30", 0, true, 4},
    };
    EntryTree tree;
    const char* keys[] = {"10", "20", "20", "20", "30"};
    for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(keys[i], i), 1, nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key + " direction " + std::to_string(c.direction));
        Entry out = MakeRecord<Entry>("untouched", 99);
        int rank = -1;
        ASSERT_EQ(tree.FindKey(c.key, c.direction, &out, &rank), c.found);
        if (c.found) {
            EXPECT_EQ(IdOf(out), c.id);
            EXPECT_EQ(rank, static_cast<int>(c.id));
        } else {
            EXPECT_EQ(IdOf(out), 99u);
            EXPECT_STREQ(out.path, "untouched");
            EXPECT_EQ(rank, -1);
        }
    }
    Entry out;
    int rank = -1;
    ASSERT_TRUE(tree.FindKey("20", 0, &out, &rank));
    EXPECT_STREQ(out.path, "20");
    EXPECT_EQ(static_cast<int>(IdOf(out)), rank);
}

TEST(MtreeFind, EmptyTreeFindsNothingAndLeavesTheOutputAlone) {
    EntryTree tree;
    Entry out = MakeRecord<Entry>("keep", 5);
    for (int direction : {-3, -2, -1, 0, 1, 2, 3}) {
        EXPECT_FALSE(tree.FindKey("keep", direction, &out, nullptr));
        EXPECT_FALSE(tree.Remove(out, direction, &out, nullptr));
    }
    EXPECT_EQ(IdOf(out), 5u);
}

TEST(MtreeFind, RejectedRanksCopyNothingAndChangeNothing) {
    EntryTree tree;
    FillNumbered(tree, 100);
    for (int rank : {-2, -1, 100, 101, 1 << 30}) {
        SCOPED_TRACE(rank);
        Entry out = MakeRecord<Entry>("untouched", 99);
        EXPECT_FALSE(tree.GetAt(rank, &out));
        EXPECT_FALSE(tree.ReplaceAt(rank, MakeRecord<Entry>("x", 1)));
        if (rank != -1) {
            EXPECT_FALSE(tree.RemoveAt(rank, &out));
        }
        EXPECT_EQ(IdOf(out), 99u);
    }
    EXPECT_TRUE(Check::Check(tree, Ids(0, 100)));
    EntryTree empty;
    EXPECT_FALSE(empty.RemoveAt(-1, nullptr));
}

TEST(MtreeRemove, RemoveAtMinusOneTakesTheLastRecord) {
    EntryTree tree;
    FillNumbered(tree, 200);
    Entry out;
    ASSERT_TRUE(tree.RemoveAt(-1, &out));
    EXPECT_EQ(IdOf(out), 199u);
    EXPECT_TRUE(Check::Check(tree, Ids(0, 199)));
}

TEST(MtreeRemove, ReplaceAtOverwritesInPlace) {
    EntryTree tree;
    FillNumbered(tree, 70);
    ASSERT_TRUE(tree.ReplaceAt(32, MakeRecord<Entry>(NumberedKey(32), 1032)));  // the root's separator
    ASSERT_TRUE(tree.ReplaceAt(5, MakeRecord<Entry>(NumberedKey(5), 1005)));
    std::vector<std::uint32_t> expected = Ids(0, 70);
    expected[32] = 1032;
    expected[5] = 1005;
    EXPECT_TRUE(Check::Check(tree, expected));
}

// Two leaves under one root: removing from the left leaf until it holds 31 records borrows
// from a right sibling with 33 or more; with a sibling of exactly 32 the two merge, and the
// merged leaf becomes the root once the root's last separator has come down.
TEST(MtreeRemove, BorrowsFromAFullerSiblingAndMergesWithAMinimalOne) {
    EntryTree tree;
    FillNumbered(tree, 66);  // root [32], left 0..31, right 33..65 (33 records)
    const EntryTree::Node* root = tree.Root();
    ASSERT_EQ(root->count, 1);
    ASSERT_EQ(root->children[1].count, 33u);

    std::vector<std::uint32_t> expected = Ids(0, 66);
    Entry out;
    ASSERT_TRUE(tree.RemoveAt(0, &out));  // left falls to 31 and borrows through the root
    expected.erase(expected.begin());
    EXPECT_EQ(IdOf(out), 0u);
    ASSERT_EQ(tree.Root(), root);
    EXPECT_EQ(root->count, 1);
    EXPECT_STREQ(root->records[0].path, NumberedKey(33).c_str());
    EXPECT_EQ(root->children[0].count, 32u);
    EXPECT_EQ(root->children[1].count, 32u);
    EXPECT_TRUE(Check::Check(tree, expected));

    ASSERT_TRUE(tree.RemoveAt(-1, &out));  // right falls to 31, left holds 32: merge
    expected.pop_back();
    EXPECT_EQ(IdOf(out), 65u);
    EXPECT_EQ(Check::Height(tree), 1);
    EXPECT_EQ(tree.Root()->count, 64);
    EXPECT_EQ(tree.Count(), 64);
    EXPECT_TRUE(Check::Check(tree, expected));
}

TEST(MtreeRemove, BorrowFromTheLeftSiblingForTheLastChild) {
    EntryTree tree;
    // Keys inserted in descending order leave the left leaf the fuller one.
    for (int i = 65; i >= 0; --i) ASSERT_TRUE(tree.Insert(MakeRecord<Entry>(NumberedKey(i), i), 0, nullptr));
    const EntryTree::Node* root = tree.Root();
    ASSERT_EQ(root->count, 1);
    ASSERT_GT(root->children[0].count, 32u);
    ASSERT_EQ(root->children[1].count, 32u);
    ASSERT_TRUE(tree.RemoveAt(-1, nullptr));
    std::vector<std::uint32_t> expected = Ids(0, 65);
    EXPECT_EQ(root->children[1].count, 32u);
    EXPECT_TRUE(Check::Check(tree, expected));
}

TEST(MtreeRemove, RemovingAnInnerRecordTakesItsPredecessorsPlace) {
    EntryTree tree;
    FillNumbered(tree, 65);
    Entry out;
    int rank = -1;
    ASSERT_TRUE(tree.Remove(MakeRecord<Entry>(NumberedKey(32), 0), 0, &out, &rank));
    EXPECT_EQ(IdOf(out), 32u);
    EXPECT_EQ(rank, 32);
    std::vector<std::uint32_t> expected = Ids(0, 65);
    expected.erase(expected.begin() + 32);
    EXPECT_TRUE(Check::Check(tree, expected));
}

// Builds from records 0 .. count - 1; order, when given, receives the records in the order the
// build asked for them.
bool BuildNumbered(EntryTree& tree, int count, std::vector<std::uint32_t>* order = nullptr) {
    return tree.BuildAscending(static_cast<std::uint32_t>(count), [&](std::uint32_t i, Entry& slot) {
        slot = MakeRecord<Entry>(NumberedKey(static_cast<int>(i)), i);
        if (order != nullptr) order->push_back(i);
    });
}

// Filling a tree from records in ascending order in one pass makes the tree that inserting them
// one by one makes, at every count around the points where a level fills up and splits: one
// leaf up to 64, a new root at 65, a third leaf at 98, a third level at 2177.
TEST(MtreeAscending, BuildsTheTreeThatInsertingOneByOneBuilds) {
    std::vector<int> counts;
    for (int n = 0; n <= 300; ++n) counts.push_back(n);
    for (int n : {2111, 2143, 2144, 2176, 2177, 2178, 2210, 4321, 9999})
        counts.push_back(n);
    for (int n : counts) {
        SCOPED_TRACE(std::to_string(n) + " records");
        EntryTree inserted;
        FillNumbered(inserted, n);
        EntryTree built;
        std::vector<std::uint32_t> order;
        ASSERT_TRUE(BuildNumbered(built, n, &order));
        // Each record asked for once, front to back: the caller may give back what it handed over.
        EXPECT_EQ(order, Ids(0, n));
        EXPECT_EQ(built.Count(), n);
        ASSERT_TRUE(Check::Check(built, Ids(0, n)));
        ASSERT_TRUE(qvbtest::SameShape<Entry>(inserted.Root(), built.Root(), "root"));
        // It goes on as any tree does.
        ASSERT_TRUE(built.Insert(MakeRecord<Entry>("a", 100000), 0, nullptr));
        ASSERT_TRUE(built.Insert(MakeRecord<Entry>(NumberedKey(n), static_cast<std::uint32_t>(n)), 0, nullptr));
        std::vector<std::uint32_t> ids = Ids(0, n + 1);
        ids.insert(ids.begin(), 100000);
        ASSERT_TRUE(Check::Check(built, ids));
    }
}

// The shapes worked out by hand from the split rule (a full node keeps 32, sends the 33rd up,
// leaves 32 to the right): the root's records and the sizes of its children.
TEST(MtreeAscending, ShapesAtTheSplitPoints) {
    const struct {
        int count;
        std::vector<int> rootKeys;           // numbers of the root's records
        std::vector<std::uint32_t> childCounts;
        std::vector<int> childRecords;       // records held by each child node itself
    } cases[] = {
        {64, {}, {}, {}},
        {65, {32}, {32, 32}, {32, 32}},
        {97, {32}, {32, 64}, {32, 64}},
        {98, {32, 65}, {32, 32, 32}, {32, 32, 32}},
        // 65 separators reach the second level: it splits too, into 32 + 1 + 32.
        {2177, {1088}, {1088, 1088}, {32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " records");
        EntryTree tree;
        ASSERT_TRUE(BuildNumbered(tree, c.count));
        const EntryTree::Node* root = tree.Root();
        if (c.rootKeys.empty()) {
            EXPECT_EQ(root->count, c.count);
            EXPECT_TRUE(root->IsLeaf());
            continue;
        }
        ASSERT_EQ(root->count, static_cast<int>(c.rootKeys.size()));
        for (std::size_t r = 0; r < c.rootKeys.size(); ++r)
            EXPECT_STREQ(root->records[r].path, NumberedKey(c.rootKeys[r]).c_str());
        for (std::size_t k = 0; k < c.childCounts.size(); ++k) {
            EXPECT_EQ(root->children[k].count, c.childCounts[k]);
            EXPECT_EQ(root->children[k].node->count, c.childRecords[k]);
        }
    }
}

TEST(MtreeAscending, TellsAscendingKeysFromEqualAndFallingOnes) {
    EntryTree tree;
    const auto ascending = [&](std::vector<const char*> keys) {
        return tree.StrictlyAscending(static_cast<std::uint32_t>(keys.size()),
                                      [&](std::uint32_t i) { return keys[i]; });
    };
    EXPECT_TRUE(ascending({}));
    EXPECT_TRUE(ascending({"a"}));
    EXPECT_TRUE(ascending({"a", "B", "c"}));
    EXPECT_FALSE(ascending({"a", "A"}));  // equal without regard to case
    EXPECT_FALSE(ascending({"b", "a"}));
    EXPECT_FALSE(ascending({"a", nullptr, "c"}));
    // Only into an empty tree.
    ASSERT_TRUE(tree.Insert(MakeRecord<Entry>("x", 1), 0, nullptr));
    EXPECT_FALSE(BuildNumbered(tree, 10));
}

TEST(MtreeStore, ClearAndEmptyingReturnEveryNode) {
    EntryTree tree;
    FillNumbered(tree, 3000);
    EXPECT_GT(tree.Store().BlockCount(), 40u);
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_TRUE(tree.Store().Empty());
    FillNumbered(tree, 500);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(tree.RemoveAt(0, nullptr));
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_TRUE(tree.Store().Empty());
    EXPECT_TRUE(Check::Check(tree, {}));
}

TEST(MtreeStore, RingKeepsTrackOfBlocksFreedInAnyOrder) {
    BT_MBASE store(100);
    std::vector<void*> nodes;
    for (int i = 0; i < 6; ++i) {
        void* node = store.AllocateNode();
        ASSERT_NE(node, nullptr);
        const unsigned char* bytes = static_cast<const unsigned char*>(node);
        EXPECT_TRUE(std::all_of(bytes, bytes + 100, [](unsigned char b) { return b == 0; }));
        nodes.push_back(node);
    }
    EXPECT_EQ(store.BlockCount(), 6u);
    store.FreeNode(nodes[5]);  // the first block of the ring
    store.FreeNode(nodes[2]);
    store.FreeNode(nodes[0]);  // the last one
    EXPECT_EQ(store.BlockCount(), 3u);
    store.FreeAll();
    EXPECT_TRUE(store.Empty());
    void* only = store.AllocateNode();
    store.FreeNode(only);
    EXPECT_TRUE(store.Empty());
}

TEST(MtreeRecords, AnUnterminatedKeyIsCutAtTheLastByte) {
    EntryTree tree;
    Entry record;
    std::memset(record.path, 'x', sizeof record.path);
    ASSERT_TRUE(tree.Insert(record, 0, nullptr));
    Entry out;
    ASSERT_TRUE(tree.GetAt(0, &out));
    EXPECT_EQ(std::string(out.path), std::string(259, 'x'));
    EXPECT_TRUE(tree.FindKey(std::string(259, 'X').c_str(), 0, nullptr, nullptr));
    // An unterminated key record is looked up by its first 259 characters too.
    EXPECT_TRUE(tree.Find(record, 0, nullptr, nullptr));
    EXPECT_TRUE(tree.Remove(record, 0, nullptr, nullptr));
    EXPECT_EQ(tree.Count(), 0);
}

}  // namespace
