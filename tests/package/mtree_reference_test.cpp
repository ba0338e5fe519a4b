// The tree against a plain sorted vector under the same comparison and the same direction
// rules, through long random sequences of every operation, with the whole shape checked after
// each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "package/mtree.h"
#include "package/records.h"
#include "platform/text.h"
#include "tree_check.h"

namespace {

using qvbtest::IdOf;
using qvbtest::MakeRecord;

// Holds keys and ids only: shifting 549-byte records through a vector would cost more than
// the tree under test.
template <typename Record>
class SortedReference {
public:
    struct Item {
        std::string key;
        std::uint32_t id;
    };

    int Count() const { return static_cast<int>(records_.size()); }
    const Item& At(int rank) const { return records_[static_cast<std::size_t>(rank)]; }

    // First rank whose key is not smaller than key, and first whose key is greater.
    int Lower(const char* key) const {
        return static_cast<int>(std::partition_point(records_.begin(), records_.end(),
                                                     [&](const Item& r) { return Compare(key, r) > 0; }) -
                                records_.begin());
    }
    int Upper(const char* key) const {
        return static_cast<int>(std::partition_point(records_.begin(), records_.end(),
                                                     [&](const Item& r) { return Compare(key, r) >= 0; }) -
                                records_.begin());
    }

    int InsertRank(const char* key, int direction) const { return direction > 0 ? Upper(key) : Lower(key); }
    void InsertAt(int rank, const Record& record) {
        records_.insert(records_.begin() + rank, Item{record.path, IdOf(record)});
        ids_.insert(ids_.begin() + rank, IdOf(record));
    }
    void RemoveAt(int rank) {
        records_.erase(records_.begin() + rank);
        ids_.erase(ids_.begin() + rank);
    }
    void ReplaceAt(int rank, const Record& record) {
        records_[static_cast<std::size_t>(rank)] = Item{record.path, IdOf(record)};
        ids_[static_cast<std::size_t>(rank)] = IdOf(record);
    }

    bool Sorted() const {
        for (std::size_t i = 1; i < records_.size(); ++i)
            if (platform::CompareTextNoCase(records_[i - 1].key.c_str(), records_[i].key.c_str()) > 0) return false;
        return true;
    }

    // The rank a lookup must give, or -1 for none; direction 0 accepts any rank in
    // [*anyFrom, *anyTo).
    int FindRank(const char* key, int direction, int* anyFrom, int* anyTo) const {
        const int lower = Lower(key);
        const int upper = Upper(key);
        const bool equal = lower < upper;
        *anyFrom = lower;
        *anyTo = upper;
        switch (direction) {
            case 0:
            case -1: return equal ? lower : -1;
            case 1: return equal ? upper - 1 : -1;
            case -2: return equal ? lower : lower - 1;
            case 2: return equal ? upper - 1 : (upper < Count() ? upper : -1);
            case -3: return lower - 1;
            case 3: return upper < Count() ? upper : -1;
        }
        return -1;
    }

    // The ids in rank order, kept beside the items so that a check needs no copy.
    const std::vector<std::uint32_t>& Ids() const { return ids_; }

private:
    static int Compare(const char* key, const Item& item) { return platform::CompareTextNoCase(key, item.key.c_str()); }

    std::vector<Item> records_;
    std::vector<std::uint32_t> ids_;
};

// Keys from a limited pool of words in random letter case, so that many keys compare equal
// while differing in their bytes; now and then one of the full 259 characters.
class KeyMaker {
public:
    KeyMaker(std::mt19937& random, int words) : random_(random) {
        std::uniform_int_distribution<int> length(1, 7);
        std::uniform_int_distribution<int> letter(0, 25);
        for (int i = 0; i < words; ++i) {
            std::string word = "c:\\";
            for (int n = length(random_); n > 0; --n) word += static_cast<char>('a' + letter(random_));
            pool_.push_back(word);
        }
        pool_.push_back(std::string(259, 'z'));
    }

    std::string Next() {
        std::string key = pool_[std::uniform_int_distribution<std::size_t>(0, pool_.size() - 1)(random_)];
        for (char& c : key)
            if (c >= 'a' && c <= 'z' && random_() % 2 == 0) c = static_cast<char>(c - 'a' + 'A');
        return key;
    }

private:
    std::mt19937& random_;
    std::vector<std::string> pool_;
};

template <typename Record>
class MtreeReference : public testing::Test {};

using RecordTypes = testing::Types<TFileContainerTreeEntry, TLuggageInfo>;
TYPED_TEST_SUITE(MtreeReference, RecordTypes);

TYPED_TEST(MtreeReference, RandomOperationsMatchASortedVector) {
    using Record = TypeParam;
    using Tree = MTREE<Record>;
    using Check = qvbtest::TreeChecker<Record>;

    for (std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        KeyMaker keys(random, 1500);
        Tree tree;
        SortedReference<Record> reference;
        std::uint32_t nextId = 1;
        int maxHeight = 0;
        bool sawEmpty = false;

        // Grow to a three-level tree, shrink to nothing, grow once more: the phases decide how
        // often an operation adds or takes a record; the rest are lookups and replacements.
        const struct {
            int steps;
            int insertPercent;
            int removePercent;
        } phases[] = {{9000, 70, 15}, {14000, 15, 70}, {4000, 60, 25}};
        for (const auto& phase : phases) {
            for (int step = 0; step < phase.steps; ++step) {
                const int roll = static_cast<int>(random() % 100);
                const bool removal = roll >= phase.insertPercent && roll < phase.insertPercent + phase.removePercent;
                const int kind = removal ? static_cast<int>(random() % 2) : 2 + static_cast<int>(random() % 2);
                const int direction = static_cast<int>(random() % 7) - 3;
                if (roll < phase.insertPercent) {
                    const Record record = MakeRecord<Record>(keys.Next(), nextId++);
                    const int insertDirection = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
                    int rank = -1;
                    ASSERT_TRUE(tree.Insert(record, insertDirection, &rank));
                    const int expected = reference.InsertRank(record.path, insertDirection);
                    ASSERT_EQ(rank, expected);
                    reference.InsertAt(expected, record);
                } else if (reference.Count() == 0) {
                    Record out = MakeRecord<Record>("untouched", 0);
                    ASSERT_FALSE(tree.RemoveAt(-1, &out));
                    ASSERT_FALSE(tree.Remove(MakeRecord<Record>(keys.Next(), 0), direction, &out, nullptr));
                    ASSERT_EQ(IdOf(out), 0u);
                } else if (kind == 0) {
                    // Remove by key, in any direction; a missing key changes nothing.
                    const std::string key = keys.Next();
                    int from = 0;
                    int to = 0;
                    const int expected = reference.FindRank(key.c_str(), direction, &from, &to);
                    Record out = MakeRecord<Record>("untouched", 0);
                    int rank = -1;
                    const bool removed = tree.Remove(MakeRecord<Record>(key, 0), direction, &out, &rank);
                    ASSERT_EQ(removed, expected >= 0);
                    if (removed) {
                        if (direction == 0) {
                            ASSERT_GE(rank, from);
                            ASSERT_LT(rank, to);
                        } else {
                            ASSERT_EQ(rank, expected);
                        }
                        ASSERT_EQ(IdOf(out), reference.At(rank).id);
                        reference.RemoveAt(rank);
                    } else {
                        ASSERT_EQ(IdOf(out), 0u);
                    }
                } else if (kind == 1) {
                    const bool last = random() % 8 == 0;
                    const int rank = last ? reference.Count() - 1
                                          : static_cast<int>(random() % static_cast<unsigned>(reference.Count()));
                    Record out;
                    ASSERT_TRUE(tree.RemoveAt(last ? -1 : rank, &out));
                    ASSERT_EQ(IdOf(out), reference.At(rank).id);
                    reference.RemoveAt(rank);
                } else if (kind == 2) {
                    // Replace keeps the key but gives the record a new id.
                    const int rank = static_cast<int>(random() % static_cast<unsigned>(reference.Count()));
                    Record replacement = MakeRecord<Record>(reference.At(rank).key, nextId++);
                    ASSERT_TRUE(tree.ReplaceAt(rank, replacement));
                    reference.ReplaceAt(rank, replacement);
                } else {
                    const std::string key = keys.Next();
                    int from = 0;
                    int to = 0;
                    const int expected = reference.FindRank(key.c_str(), direction, &from, &to);
                    Record out = MakeRecord<Record>("untouched", 0);
                    int rank = -1;
                    const bool found = tree.FindKey(key.c_str(), direction, &out, &rank);
                    ASSERT_EQ(found, expected >= 0);
                    if (found) {
                        if (direction == 0) {
                            ASSERT_GE(rank, from);
                            ASSERT_LT(rank, to);
                        } else {
                            ASSERT_EQ(rank, expected);
                        }
                        ASSERT_EQ(IdOf(out), reference.At(rank).id);
                    } else {
                        ASSERT_EQ(IdOf(out), 0u);
                        ASSERT_EQ(rank, -1);
                    }
                }

                ASSERT_EQ(tree.Count(), reference.Count());
                if (reference.Count() > 0) {
                    const int probe = static_cast<int>(random() % static_cast<unsigned>(reference.Count()));
                    Record out;
                    ASSERT_TRUE(tree.GetAt(probe, &out));
                    ASSERT_EQ(IdOf(out), reference.At(probe).id);
                }
                // The reference is sorted by construction, so equal id sequences mean equal order.
                ASSERT_TRUE(Check::Check(tree, reference.Ids(), false)) << "after step " << step;
                maxHeight = std::max(maxHeight, Check::Height(tree));
                if (maxHeight >= 3 && reference.Count() == 0) sawEmpty = true;
            }
        }
        EXPECT_TRUE(reference.Sorted());
        EXPECT_GE(maxHeight, 3) << "the sequence never reached a three-level tree";
        EXPECT_TRUE(sawEmpty) << "the shrinking phase never emptied the tree";
    }
}

}  // namespace
