// Helpers shared by the tree tests: records tagged with an id, and a full check of a tree's
// shape against the B-tree rules and an expected sequence.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "package/mtree.h"
#include "package/records.h"

namespace qvbtest {

// Each record carries an id beside its key, so that records with equal keys can be told apart.
inline void SetId(TFileContainerTreeEntry& record, std::uint32_t id) { record.offset = id; }
inline std::uint32_t IdOf(const TFileContainerTreeEntry& record) { return record.offset; }
// The same id as a tree's node holds it.
inline std::uint32_t IdOf(const TEntrySlot& slot) { return slot.offset; }
// The luggage id sits behind an empty location text: the tree copies records whole, bytes after
// a NUL included, so it must come back unchanged.
inline void SetId(TLuggageInfo& record, std::uint32_t id) {
    record.location[0] = '\0';
    std::memcpy(record.location + 1, &id, sizeof id);
}
inline std::uint32_t IdOf(const TLuggageInfo& record) {
    std::uint32_t id;
    std::memcpy(&id, record.location + 1, sizeof id);
    return id;
}

template <typename Record>
Record MakeRecord(const std::string& key, std::uint32_t id) {
    Record record;
    SetRecordText(record.path, key.c_str());
    SetId(record, id);
    return record;
}

// Two trees with the same nodes: record for record (key and id), child for child, count for
// count.
template <typename Record>
testing::AssertionResult SameShape(const typename MTREE<Record>::Node* a, const typename MTREE<Record>::Node* b,
                                   const std::string& where) {
    if ((a == nullptr) != (b == nullptr)) return testing::AssertionFailure() << where << ": a node on one side only";
    if (a == nullptr) return testing::AssertionSuccess();
    if (a->count != b->count)
        return testing::AssertionFailure() << where << ": " << a->count << " records against " << b->count;
    for (int r = 0; r < a->count; ++r)
        if (IdOf(a->records[r]) != IdOf(b->records[r]) || std::strcmp(a->records[r].path, b->records[r].path) != 0)
            return testing::AssertionFailure() << where << ": record " << r << " differs";
    for (int c = 0; c <= a->count; ++c) {
        if (a->children[c].count != b->children[c].count)
            return testing::AssertionFailure() << where << ": child " << c << " counts " << a->children[c].count
                                               << " against " << b->children[c].count;
        const testing::AssertionResult below =
            SameShape<Record>(a->children[c].node, b->children[c].node, where + "/" + std::to_string(c));
        if (!below) return below;
    }
    return testing::AssertionSuccess();
}

template <typename Record>
class TreeChecker {
public:
    using Tree = MTREE<Record>;
    using Node = typename Tree::Node;

    // Checks the node bounds, equal leaf depth, leaf children, subtree counts, the ring of
    // the store (one block per node) and that the in-order walk yields exactly expectedIds.
    // With checkKeys it also compares every key with the one before; a caller whose expected
    // sequence is already sorted by key may leave that out.
    static testing::AssertionResult Check(const Tree& tree, const std::vector<std::uint32_t>& expectedIds,
                                          bool checkKeys = true) {
        TreeChecker checker;
        checker.checkKeys = checkKeys;
        checker.expected = &expectedIds;
        const Node* root = tree.Root();
        if (root == nullptr) {
            if (tree.Count() != 0) return testing::AssertionFailure() << "no root but count " << tree.Count();
            if (!tree.Store().Empty()) return testing::AssertionFailure() << "no root but blocks left in the store";
        } else {
            const std::uint32_t total = checker.Walk(root, 0, true);
            if (!checker.error.empty()) return testing::AssertionFailure() << checker.error;
            if (total != static_cast<std::uint32_t>(tree.Count()))
                return testing::AssertionFailure() << "walk found " << total << " records, count says " << tree.Count();
            if (tree.Store().BlockCount() != checker.nodes)
                return testing::AssertionFailure()
                       << "store holds " << tree.Store().BlockCount() << " blocks for " << checker.nodes << " nodes";
        }
        if (checker.mismatchAt != kNoMismatch || checker.visited != expectedIds.size())
            return testing::AssertionFailure() << "sequence differs from rank "
                                               << std::min(checker.mismatchAt, checker.visited) << " (tree has "
                                               << checker.visited << ", expected " << expectedIds.size() << ")";
        return testing::AssertionSuccess();
    }

    // Height of the tree in node levels (0 for an empty tree).
    static int Height(const Tree& tree) {
        int height = 0;
        for (const Node* node = tree.Root(); node != nullptr; node = node->children[0].node) ++height;
        return height;
    }

private:
    std::uint32_t Walk(const Node* node, int depth, bool isRoot) {
        ++nodes;
        const int n = node->count;
        if (n < (isRoot ? 1 : Tree::kMinRecords) || n > Tree::kMaxRecords) {
            Fail("node with " + std::to_string(n) + " records at depth " + std::to_string(depth));
            return 0;
        }
        const bool leaf = node->IsLeaf();
        if (leaf) {
            if (leafDepth < 0) leafDepth = depth;
            if (leafDepth != depth) Fail("leaves at depths " + std::to_string(leafDepth) + " and " + std::to_string(depth));
        }
        std::uint32_t total = 0;
        for (int c = 0; c <= n; ++c) {
            const auto& child = node->children[c];
            if (leaf) {
                if (child.node != nullptr || child.count != 0) Fail("leaf with a child");
            } else if (child.node == nullptr) {
                Fail("inner node with a missing child");
            } else {
                const std::uint32_t below = Walk(child.node, depth + 1, false);
                if (below != child.count)
                    Fail("subtree count " + std::to_string(child.count) + " for " + std::to_string(below) + " records");
                total += below;
            }
            if (c < n) {
                Visit(node->records[c]);
                ++total;
            }
        }
        return total;
    }

    void Visit(const typename Tree::Slot& record) {
        if (checkKeys && previous != nullptr && platform::CompareTextNoCase(previous, record.path) > 0)
            Fail("key \"" + std::string(record.path) + "\" after \"" + previous + "\"");
        previous = record.path;
        if (mismatchAt == kNoMismatch && (visited >= expected->size() || (*expected)[visited] != IdOf(record)))
            mismatchAt = visited;
        ++visited;
    }

    void Fail(const std::string& what) {
        if (error.empty()) error = what;
    }

    static constexpr std::size_t kNoMismatch = static_cast<std::size_t>(-1);
    const std::vector<std::uint32_t>* expected = nullptr;
    std::size_t visited = 0;
    std::size_t mismatchAt = kNoMismatch;
    const char* previous = nullptr;  // nodes stay put during the walk
    bool checkKeys = true;
    int leafDepth = -1;
    std::size_t nodes = 0;
    std::string error;
};

}  // namespace qvbtest
