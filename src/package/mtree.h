// MTREE: an ordered container of fixed-size records keyed by the text at their start, and
// BT_MBASE, the store its nodes live in.
//
// The tree is a B-tree whose nodes hold up to 64 records. Every child reference carries the
// number of records in its subtree, so a record can be reached by key and by position (rank)
// with one descent either way. Equal keys are allowed; a new record goes before every record
// whose key compares equal to its own.
//
// Records enter and leave by copy; the tree never hands out a reference into a node. The key
// of a record is its `path` field, a NUL-terminated text. A field without a NUL counts as its
// text up to the last byte: the tree terminates its own copies there and looks such a key
// record up through a terminated copy, so no comparison can run off the end of a record.
//
// All operations return true on success and false otherwise; failure leaves the tree as it
// was. Output arguments may be null, in which case nothing is copied out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/text.h"

// The order of the directory trees: the platform's case-insensitive, locale-aware comparison,
// the search key always first.
struct TTextNoCaseOrder {
    int operator()(const char* key, const char* recordKey) const {
        return platform::CompareTextNoCase(key, recordKey);
    }
};

// Hands out node blocks and takes them back. Each block starts with a header that links
// it into a circular, doubly linked ring of live blocks, so that every node can be freed in one
// sweep over the ring without walking the tree.
class BT_MBASE {
public:
    explicit BT_MBASE(std::uint32_t nodeSize) : nodeSize_(nodeSize) {}
    BT_MBASE(const BT_MBASE&) = delete;
    BT_MBASE& operator=(const BT_MBASE&) = delete;
    ~BT_MBASE() { FreeAll(); }

    // A zeroed node of the store's node size, linked in as the ring's new first block, or null
    // when memory is exhausted.
    void* AllocateNode() {
        void* node = AllocateUnclearedNode();
        if (node != nullptr) std::memset(node, 0, nodeSize_);
        return node;
    }

    // The same without clearing the node's bytes, for a caller that sets what it reads (MTREE):
    // clearing a node of 64 records that the tree overwrites, or never uses, cost a third of a
    // 10^5-entry load and made every page of every node resident.
    void* AllocateUnclearedNode() {
        void* raw = std::malloc(kHeaderSize + nodeSize_);
        if (raw == nullptr) return nullptr;
        Block* block = static_cast<Block*>(raw);
        if (first_ == nullptr) {
            block->next = block;
            block->previous = block;
        } else {
            block->next = first_;
            block->previous = first_->previous;
            first_->previous->next = block;
            first_->previous = block;
        }
        first_ = block;
        return static_cast<unsigned char*>(raw) + kHeaderSize;
    }

    // Unlinks the node's block from the ring and releases it.
    void FreeNode(void* node) {
        if (node == nullptr) return;
        Block* block = BlockOf(node);
        if (block->next == block) {
            first_ = nullptr;
        } else {
            block->previous->next = block->next;
            block->next->previous = block->previous;
            if (first_ == block) first_ = block->next;
        }
        std::free(block);
    }

    // Releases every block, from the first one round the ring.
    void FreeAll() {
        Block* block = first_;
        if (block == nullptr) return;
        block->previous->next = nullptr;  // break the ring so the sweep knows where to stop
        while (block != nullptr) {
            Block* next = block->next;
            std::free(block);
            block = next;
        }
        first_ = nullptr;
    }

    // Exchanges the rings of two stores of the same node size.
    void Swap(BT_MBASE& other) noexcept { std::swap(first_, other.first_); }

    std::uint32_t NodeSize() const { return nodeSize_; }
    bool Empty() const { return first_ == nullptr; }
    // Live blocks, by one walk round the ring (for checks, not for the hot paths).
    std::size_t BlockCount() const {
        if (first_ == nullptr) return 0;
        std::size_t n = 1;
        for (const Block* b = first_->next; b != first_; b = b->next) ++n;
        return n;
    }

private:
    struct Block {
        Block* next;
        Block* previous;
    };
    // The header keeps the node behind it aligned as strictly as anything malloc returns.
    static constexpr std::size_t kHeaderSize =
        (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    static Block* BlockOf(void* node) {
        return reinterpret_cast<Block*>(static_cast<unsigned char*>(node) - kHeaderSize);
    }

    std::uint32_t nodeSize_;
    Block* first_ = nullptr;
};

// Where a tree keeps the texts of records it holds in a compact form (TTreeSlot): chunks of
// at least 64 KiB, taken from front to back and given back all at once. A text is never moved,
// so a node may point into it for as long as the store lives.
class TTreeTexts {
public:
    TTreeTexts() = default;
    TTreeTexts(const TTreeTexts&) = delete;
    TTreeTexts& operator=(const TTreeTexts&) = delete;
    ~TTreeTexts() { Clear(); }

    // size bytes of room, or null when memory is exhausted.
    char* Allocate(std::size_t size) {
        if (chunk_ == nullptr || size > left_) {
            const std::size_t room = size > kChunkSize ? size : kChunkSize;
            void* raw = std::malloc(kHeaderSize + room);
            if (raw == nullptr) return nullptr;
            Chunk* chunk = static_cast<Chunk*>(raw);
            chunk->next = chunk_;
            chunk_ = chunk;
            at_ = static_cast<char*>(raw) + kHeaderSize;
            left_ = room;
        }
        char* text = at_;
        at_ += size;
        left_ -= size;
        return text;
    }

    void Clear() {
        while (chunk_ != nullptr) {
            Chunk* next = chunk_->next;
            std::free(chunk_);
            chunk_ = next;
        }
        at_ = nullptr;
        left_ = 0;
    }

    void Swap(TTreeTexts& other) noexcept {
        std::swap(chunk_, other.chunk_);
        std::swap(at_, other.at_);
        std::swap(left_, other.left_);
    }

private:
    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t kChunkSize = 64 * 1024;
    static constexpr std::size_t kHeaderSize = sizeof(Chunk);
    Chunk* chunk_ = nullptr;
    char* at_ = nullptr;
    std::size_t left_ = 0;
};

// How a tree keeps a record in its nodes. By default as it is, with its key terminated at the
// field's last byte. A record type whose fixed text fields are mostly empty may specialise
// this (records.h does for the directory's entries), so that a node slot holds the record's
// values and its texts lie in the tree's text store: Store makes a slot of a record (false
// when the store has no room), Load gives the record back, KeyOf the slot's key.
template <typename Record>
struct TTreeSlot {
    using Slot = Record;
    static const char* KeyOf(const Slot& slot) { return slot.path; }
    static bool Store(Slot& slot, const Record& record, TTreeTexts&) {
        slot = record;
        slot.path[sizeof(slot.path) - 1] = '\0';
        return true;
    }
    static void Load(const Slot& slot, Record& record) { record = slot; }
};

template <typename RecordType, typename Order = TTextNoCaseOrder>
class MTREE {
    static_assert(std::is_trivially_copyable_v<RecordType>, "records are copied as plain bytes");

public:
    using Record = RecordType;
    // What a node holds of a record (TTreeSlot): the record itself unless its type says
    // otherwise.
    using Slot = typename TTreeSlot<Record>::Slot;
    static_assert(std::is_trivially_copyable_v<Slot>, "slots are moved as plain bytes");
    static constexpr int kMaxRecords = 64;       // records per node
    static constexpr int kMinRecords = 32;       // below this a non-root node borrows or merges
    static constexpr int kMaxDepth = 64;         // levels the descent path can hold

    struct Node;
    struct Child {
        Node* node;
        std::uint32_t count;  // records in the whole subtree below node
    };
    // The children come before the records in memory: a node that holds its 32 records, as
    // every node but the last of a level built in key order does, then touches only its first
    // half, and the rest of its pages are never made resident.
    struct Node {
        std::int16_t count;
        Child children[kMaxRecords + 1];
        Slot records[kMaxRecords];

        bool IsLeaf() const { return children[0].node == nullptr; }
    };

    MTREE() : store_(sizeof(Node)) {}
    MTREE(const MTREE&) = delete;
    MTREE& operator=(const MTREE&) = delete;
    ~MTREE() {
        depth_ = 0;
        store_.FreeAll();
    }

    // Frees every node through the store; the tree is empty afterwards.
    void Clear() {
        store_.FreeAll();
        texts_.Clear();
        root_ = nullptr;
        count_ = 0;
        depth_ = 0;
    }

    int Count() const { return count_; }

    // Inserts a copy of record. direction 0 or -1 places it before every record with an equal
    // key, 1 after them. rank receives the position it was inserted at.
    bool Insert(const Record& record, int direction = 0, int* rank = nullptr) {
        depth_ = 0;
        // The slot's texts are taken first: a store without room fails the insert before the
        // tree changes. Room taken for an insert that fails later stays unused in the store.
        Slot incoming;
        if (!TTreeSlot<Record>::Store(incoming, record, texts_)) return Fail();
        int insertedAt = 0;
        if (root_ != nullptr) {
            // A directory stores its records in key order, so a load inserts each one after
            // every record already held: then the insertion point is the end of the rightmost
            // path, the very slots the descent would reach, found with one comparison.
            if (PositionAfterLast(KeyOf(incoming))) {
                insertedAt = count_;
            } else {
                if (!Position(KeyOf(incoming), false, direction)) return Fail();
                insertedAt = StackRank();
            }
        }
        // Every node a split will need is obtained before anything changes, so that a failed
        // allocation leaves the tree exactly as it was.
        int splits = 0;
        for (int level = depth_ - 1; level >= 0 && path_[level].node->count == kMaxRecords; --level) ++splits;
        const bool newRoot = root_ == nullptr || splits == depth_;
        const int needed = splits + (newRoot ? 1 : 0);
        Node* reserve[kMaxDepth + 1];
        for (int n = 0; n < needed; ++n) {
            reserve[n] = NewNode();
            if (reserve[n] == nullptr) {
                for (int k = 0; k < n; ++k) store_.FreeNode(reserve[k]);
                return Fail();
            }
        }
        int reserveUsed = 0;

        carry_ = incoming;
        carryChild_ = Child{nullptr, 0};
        bool leafLevel = true;
        while (depth_ > 0) {
            const Step step = path_[--depth_];
            Node* node = step.node;
            const int i = step.index;
            if (!leafLevel) node->children[i].count -= carryChild_.count;
            leafLevel = false;
            if (node->count < kMaxRecords) {
                PutIntoNode(node, i, carry_, carryChild_);
                for (int level = 0; level < depth_; ++level) path_[level].node->children[path_[level].index].count += 1;
                depth_ = 0;
                ++count_;
                if (rank != nullptr) *rank = insertedAt;
                return true;
            }
            Split(node, i, reserve[reserveUsed++]);
        }
        Node* top = reserve[reserveUsed++];
        top->count = 1;
        top->records[0] = carry_;
        top->children[1] = carryChild_;
        top->children[0] = root_ != nullptr
                               ? Child{root_, static_cast<std::uint32_t>(count_) - carryChild_.count}
                               : Child{nullptr, 0};
        root_ = top;
        ++count_;
        if (rank != nullptr) *rank = insertedAt;
        return true;
    }

    // True when the count keys that keyOf(i) gives (NUL-terminated texts) stand in strictly
    // ascending order, so that inserting the records one by one would append each after all
    // before it. A null key stands for one that cannot be read in place: false.
    template <typename KeyOf>
    bool StrictlyAscending(std::uint32_t count, KeyOf keyOf) const {
        const char* previous = nullptr;
        for (std::uint32_t i = 0; i < count; ++i) {
            const char* key = keyOf(i);
            if (key == nullptr || (previous != nullptr && order_(previous, key) >= 0)) return false;
            previous = key;
        }
        return true;
    }

    // Fills an empty tree with count records given in strictly ascending key order
    // (StrictlyAscending), put(i, slot) writing record i into a slot, called once for each i in
    // ascending order. The result is the very
    // tree that inserting them one by one makes: such inserts always append, and a full node
    // that takes a 65th record keeps the first 32, sends the 33rd up and leaves the last 32 to
    // a new right node, at every level alike. So on each level the nodes begin at items 0, 33,
    // 66, ... of what reaches that level: all but the last hold 32, the last 32 to 64 (all of
    // them when there are 64 or fewer), and the item after each full node goes up as the
    // separator whose right child is the next node. Each record is written once, into its
    // final slot, where inserting copies half of them again at every split and fills every
    // node to 64 first. put may say false, for a record it cannot give: the build stops there.
    // False when the tree is not empty (it stays as it was), when put said false or a node
    // cannot be allocated (the tree is left empty).
    template <typename Put>
    bool BuildAscending(std::uint32_t count, Put put) {
        depth_ = 0;
        if (root_ != nullptr || count > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return false;
        if (count == 0) return true;
        // One level at a time, bottom up. An item of an inner level is a separator: the record
        // after a full node of the level below, which stays out of that node. The separators
        // are put aside as the leaves are filled, so that put sees the records in order, once
        // each, and its caller may give back what it has handed over.
        std::vector<Slot> separators;
        std::vector<Child> children;     // the nodes of the level just built, with their counts
        std::vector<std::uint32_t> up;   // the separators between them: up[t] (an index into
                                         // separators) lies between children[t] and children[t + 1]
        {
            const std::uint32_t nodes = NodesOfLevel(count);
            children.reserve(nodes);
            separators.resize(nodes - 1);
            up.reserve(nodes - 1);
            std::uint32_t at = 0;
            for (std::uint32_t j = 0; j < nodes; ++j) {
                const std::uint32_t held = j + 1 < nodes ? kMinRecords : count - at;
                Node* node = NewNode();
                if (node == nullptr) return FailBuild();
                for (std::uint32_t r = 0; r < held; ++r)
                    if (!PutRecord(node->records[r], at + r, put)) return FailBuild();
                node->count = static_cast<std::int16_t>(held);
                at += held;
                children.push_back(Child{node, held});
                if (j + 1 < nodes) {
                    if (!PutRecord(separators[j], at++, put)) return FailBuild();
                    up.push_back(j);
                }
            }
        }
        std::vector<Child> parents;
        std::vector<std::uint32_t> parentsUp;
        while (children.size() > 1) {
            const std::uint32_t m = static_cast<std::uint32_t>(up.size());
            const std::uint32_t nodes = NodesOfLevel(m);
            parents.clear();
            parentsUp.clear();
            std::uint32_t at = 0;
            for (std::uint32_t j = 0; j < nodes; ++j) {
                const std::uint32_t held = j + 1 < nodes ? kMinRecords : m - at;
                Node* node = NewNode();
                if (node == nullptr) return FailBuild();
                node->children[0] = children[at];
                std::uint32_t subtree = held + children[at].count;
                for (std::uint32_t r = 0; r < held; ++r) {
                    node->records[r] = separators[up[at + r]];
                    node->children[r + 1] = children[at + r + 1];
                    subtree += children[at + r + 1].count;
                }
                node->count = static_cast<std::int16_t>(held);
                at += held;
                parents.push_back(Child{node, subtree});
                if (j + 1 < nodes) parentsUp.push_back(up[at++]);
            }
            children.swap(parents);
            up.swap(parentsUp);
        }
        root_ = children[0].node;
        count_ = static_cast<int>(count);
        return true;
    }

    // Looks up the key of the key record. Directions: 0 any equal record (the first met on the
    // way down); -1 the first equal, 1 the last equal; -2 / 2 as -1 / 1, falling back to the
    // last smaller / first greater record when no key is equal; -3 the last record with a
    // smaller key, 3 the first with a greater key.
    bool Find(const Record& key, int direction = 0, Record* out = nullptr, int* rank = nullptr) {
        return FindKey(SearchKeyOf(key), direction, out, rank);
    }

    // The same with the key given as text.
    bool FindKey(const char* key, int direction = 0, Record* out = nullptr, int* rank = nullptr) {
        depth_ = 0;
        if (root_ == nullptr || !Position(key, true, direction)) return Fail();
        const Step& top = path_[depth_ - 1];
        if (out != nullptr) TTreeSlot<Record>::Load(top.node->records[top.index], *out);
        if (rank != nullptr) *rank = StackRank();
        depth_ = 0;
        return true;
    }

    // Copies out the record at rank (0 is the smallest).
    bool GetAt(int rank, Record* out) {
        depth_ = 0;
        if (!Select(rank)) return Fail();
        const Step& top = path_[depth_ - 1];
        if (out != nullptr) TTreeSlot<Record>::Load(top.node->records[top.index], *out);
        depth_ = 0;
        return true;
    }

    // Copies out and removes the record at rank; -1 stands for the last one.
    bool RemoveAt(int rank, Record* out = nullptr) {
        depth_ = 0;
        if (rank == -1) rank = count_ - 1;
        if (!Select(rank)) return Fail();
        const Step& top = path_[depth_ - 1];
        if (out != nullptr) TTreeSlot<Record>::Load(top.node->records[top.index], *out);
        RemoveTop();
        return true;
    }

    // Finds as Find does, copies the record out, gives its rank, then removes it.
    bool Remove(const Record& key, int direction = 0, Record* out = nullptr, int* rank = nullptr) {
        depth_ = 0;
        if (root_ == nullptr || !Position(SearchKeyOf(key), true, direction)) return Fail();
        const Step& top = path_[depth_ - 1];
        if (out != nullptr) TTreeSlot<Record>::Load(top.node->records[top.index], *out);
        if (rank != nullptr) *rank = StackRank();
        RemoveTop();
        return true;
    }

    // Overwrites the record at rank. The tree is not re-sorted: the caller keeps the key.
    bool ReplaceAt(int rank, const Record& record) {
        depth_ = 0;
        if (!Select(rank)) return Fail();
        const Step& top = path_[depth_ - 1];
        Slot slot;
        if (!TTreeSlot<Record>::Store(slot, record, texts_)) return Fail();
        top.node->records[top.index] = slot;
        depth_ = 0;
        return true;
    }

    // Exchanges the whole content of two trees, nodes and all; neither copies a record. Lets a
    // reader build a tree aside and put it in place only once everything has been read.
    void Swap(MTREE& other) noexcept {
        store_.Swap(other.store_);
        texts_.Swap(other.texts_);
        std::swap(root_, other.root_);
        std::swap(count_, other.count_);
        depth_ = 0;
        other.depth_ = 0;
    }

    // Calls visit(rank, slot) for every record in key order, rank 0 first, with what the tree
    // holds of the record (Slot; TTreeSlot<Record>::KeyOf gives its key as the tree compares
    // it). The slot is valid for the call; a copy of it gives the record with
    // TTreeSlot<Record>::Load for as long as the tree is unchanged, since the texts a slot
    // points to never move. A walk over the nodes that compares nothing, for an index that a
    // caller builds beside the tree.
    template <typename Visit>
    void VisitSlots(Visit visit) const {
        int rank = 0;
        if (root_ != nullptr) VisitSlotsBelow(root_, rank, visit);
    }

    // The tree's order of two keys: <0, 0 or >0.
    int CompareKeys(const char* a, const char* b) const { return order_(a, b); }

    // Read-only view of the node structure, for checks of the tree's shape.
    const Node* Root() const { return root_; }
    const BT_MBASE& Store() const { return store_; }

private:
    struct Step {
        Node* node;
        std::int16_t index;
    };

    static const char* KeyOf(const Slot& slot) { return TTreeSlot<Record>::KeyOf(slot); }

    // Every record of the subtree below node, in order, from rank on (VisitSlots).
    template <typename Visit>
    static void VisitSlotsBelow(const Node* node, int& rank, Visit& visit) {
        const bool leaf = node->IsLeaf();
        for (int i = 0; i < node->count; ++i) {
            if (!leaf) VisitSlotsBelow(node->children[i].node, rank, visit);
            visit(rank++, static_cast<const Slot&>(node->records[i]));
        }
        if (!leaf) VisitSlotsBelow(node->children[node->count].node, rank, visit);
    }

    // The key of a caller's key record, through a terminated copy when its field has no NUL.
    const char* SearchKeyOf(const Record& key) {
        if (std::memchr(key.path, 0, sizeof(key.path)) != nullptr) return key.path;
        std::memcpy(keyCopy_, key.path, sizeof(keyCopy_));
        keyCopy_[sizeof(keyCopy_) - 1] = '\0';
        return keyCopy_;
    }

    bool Fail() {
        depth_ = 0;
        return false;
    }

    // Nodes on a level that m items reach in ascending order (BuildAscending): one for up to 64,
    // otherwise k full ones of 32, each followed by a separator, and a last one of 32 to 64.
    static std::uint32_t NodesOfLevel(std::uint32_t m) {
        if (m <= static_cast<std::uint32_t>(kMaxRecords)) return 1;
        return (m - kMinRecords) / (kMinRecords + 1) + 1;
    }

    // put writes record index; a tree that keeps records as they are has it written straight
    // into the slot. False when put says false or the slot's texts find no room.
    template <typename Put>
    bool PutRecord(Slot& slot, std::uint32_t index, Put& put) {
        Record& record = [&]() -> Record& {
            if constexpr (std::is_same_v<Slot, Record>)
                return slot;
            else
                return scratch_;
        }();
        if constexpr (std::is_same_v<decltype(put(index, record)), bool>) {
            if (!put(index, record)) return false;
        } else {
            put(index, record);
        }
        if constexpr (std::is_same_v<Slot, Record>) {
            slot.path[sizeof(slot.path) - 1] = '\0';
            return true;
        } else {
            return TTreeSlot<Record>::Store(slot, scratch_, texts_);
        }
    }

    bool FailBuild() {
        store_.FreeAll();
        texts_.Clear();
        root_ = nullptr;
        count_ = 0;
        depth_ = 0;
        return false;
    }

    // A node with count 0 and every child null. Its record slots are left as the store gave
    // them: a slot is read only at an index below count, and every such slot was written first.
    // A node is an implicit-lifetime type (an aggregate of trivially copyable parts), so
    // setting its fields in the raw block makes it one.
    Node* NewNode() {
        void* memory = store_.AllocateUnclearedNode();
        if (memory == nullptr) return nullptr;
        static_assert(std::is_aggregate_v<Node> && std::is_trivially_destructible_v<Node>);
        Node* node = static_cast<Node*>(memory);
        node->count = 0;
        for (Child& child : node->children) child = Child{nullptr, 0};
        return node;
    }

    bool Push(Node* node, int index) {
        if (depth_ >= kMaxDepth) return false;
        path_[depth_++] = Step{node, static_cast<std::int16_t>(index)};
        return true;
    }

    int Compare(const char* key, const Slot& slot) const { return order_(key, KeyOf(slot)); }

    // The slot for key in node: for direction <= 0 the first record not smaller than key; for
    // direction > 0 the last record equal to key, or the first greater one when none is equal.
    int SearchNode(const Node* node, const char* key, int direction) const {
        const int n = node->count;
        if (Compare(key, node->records[n - 1]) > 0) return n;
        int lo = 0;
        if (Compare(key, node->records[0]) > 0) {
            lo = n - 1;
            int hi = 0;
            while (lo - hi > 1) {
                const int mid = (lo + hi) / 2;
                if (Compare(key, node->records[mid]) > 0)
                    hi = mid;
                else
                    lo = mid;
            }
        } else if (direction <= 0) {
            return 0;
        }
        if (direction <= 0) return lo;
        // Records are sorted, so once one compares greater than key every later one does too.
        while (lo + 1 < n && Compare(key, node->records[lo + 1]) == 0) ++lo;
        return lo;
    }

    // Fills the path stack for key. Without find mode the top is the insertion point; in find
    // mode it is the record found. False when nothing is found or the path is too deep.
    bool Position(const char* key, bool findMode, int direction) {
        if (!findMode && direction == 0) direction = -1;
        Node* node = root_;
        Node* matchNode = nullptr;
        int matchIndex = 0;
        int matchDepth = 0;
        int i = 0;
        for (;;) {
            i = SearchNode(node, key, direction);
            if (i < node->count && Compare(key, node->records[i]) == 0) {
                matchNode = node;
                matchIndex = i;
                matchDepth = depth_;
                if (direction == 0) break;
                if (direction > 0) ++i;
            }
            if (node->IsLeaf()) break;
            if (!Push(node, i)) return false;
            node = node->children[i].node;
        }
        if (!findMode) return Push(node, i);

        const int magnitude = direction < 0 ? -direction : direction;
        if (magnitude == 3 || (magnitude == 2 && matchNode == nullptr)) {
            if (direction > 0) {
                if (!Push(node, i - 1)) return false;
                return StepNext();
            }
            if (!Push(node, i)) return false;
            return StepPrevious();
        }
        if (matchNode == nullptr) return false;
        depth_ = matchDepth;
        return Push(matchNode, matchIndex);
    }

    // When key compares greater than the tree's last record, fills the path stack with the
    // insertion point after it, as Position does for such a key (every level is left through
    // its last child, the leaf at its end), and says so. False, with the stack empty, for any
    // other key and for a path too deep for the stack.
    bool PositionAfterLast(const char* key) {
        const Node* last = root_;
        while (!last->IsLeaf()) last = last->children[last->count].node;
        if (Compare(key, last->records[last->count - 1]) <= 0) return false;
        for (Node* node = root_;; node = node->children[node->count].node) {
            if (!Push(node, node->count)) return Fail();
            if (node->IsLeaf()) return true;
        }
    }

    // Moves the top of the stack to the next record in key order; false (stack empty) past the
    // last one.
    bool StepNext() {
        Step& top = path_[depth_ - 1];
        Node* node = top.node;
        if (!node->IsLeaf()) {
            // The first record of the leftmost leaf right of record index.
            top.index = static_cast<std::int16_t>(top.index + 1);
            node = node->children[top.index].node;
            while (!node->IsLeaf()) {
                if (!Push(node, 0)) return false;
                node = node->children[0].node;
            }
            return Push(node, 0);
        }
        if (top.index + 1 < node->count) {
            top.index = static_cast<std::int16_t>(top.index + 1);
            return true;
        }
        // Climb until a node was left through a child that has a record to its right.
        --depth_;
        while (depth_ > 0) {
            const Step& up = path_[depth_ - 1];
            if (up.index < up.node->count) return true;
            --depth_;
        }
        return false;
    }

    bool StepPrevious() {
        Step& top = path_[depth_ - 1];
        Node* node = top.node;
        if (!node->IsLeaf()) {
            // The last record of the rightmost leaf left of record index.
            node = node->children[top.index].node;
            while (!node->IsLeaf()) {
                if (!Push(node, node->count)) return false;
                node = node->children[node->count].node;
            }
            return Push(node, node->count - 1);
        }
        if (top.index > 0) {
            top.index = static_cast<std::int16_t>(top.index - 1);
            return true;
        }
        --depth_;
        while (depth_ > 0) {
            Step& up = path_[depth_ - 1];
            if (up.index > 0) {
                up.index = static_cast<std::int16_t>(up.index - 1);
                return true;
            }
            --depth_;
        }
        return false;
    }

    // Rank of the position on top of the stack: every level contributes its index and the
    // subtree counts of the children left of it; the top level also counts the child directly
    // left of its record.
    int StackRank() const {
        std::uint32_t rank = 0;
        for (int level = 0; level < depth_; ++level) {
            const Step& step = path_[level];
            const int lastChild = level == depth_ - 1 ? step.index : step.index - 1;
            rank += static_cast<std::uint32_t>(step.index);
            for (int c = 0; c <= lastChild; ++c) rank += step.node->children[c].count;
        }
        return static_cast<int>(rank);
    }

    // Fills the path stack down to the record at rank.
    bool Select(int rank) {
        if (rank < 0 || rank >= count_) return false;
        std::uint32_t r = static_cast<std::uint32_t>(rank);
        Node* node = root_;
        for (;;) {
            if (node->IsLeaf()) {
                if (r >= static_cast<std::uint32_t>(node->count)) return false;
                return Push(node, static_cast<int>(r));
            }
            int c = 0;
            while (c < node->count && r > node->children[c].count) {
                r -= node->children[c].count + 1;
                ++c;
            }
            if (r == node->children[c].count && c < node->count) return Push(node, c);
            if (r > node->children[c].count) return false;  // counts disagree with the records
            if (!Push(node, c)) return false;
            node = node->children[c].node;
        }
    }

    static std::uint32_t SubtreeCount(const Node* node) {
        std::uint32_t n = static_cast<std::uint32_t>(node->count);
        for (int c = 0; c <= node->count; ++c) n += node->children[c].count;
        return n;
    }

    // Puts record at slot i of a node with room, child as child i + 1.
    static void PutIntoNode(Node* node, int i, const Slot& record, const Child& child) {
        const int n = node->count;
        std::memmove(&node->records[i + 1], &node->records[i], sizeof(Slot) * static_cast<std::size_t>(n - i));
        std::memmove(&node->children[i + 2], &node->children[i + 1], sizeof(Child) * static_cast<std::size_t>(n - i));
        node->records[i] = record;
        node->children[i + 1] = child;
        node->count = static_cast<std::int16_t>(n + 1);
    }

    // Splits a full node around the carry going in at slot i: the 32 smallest of the 65
    // records stay, the 33rd becomes the new carry, the 32 largest move to right, the children
    // moving along with their records. The carry child becomes right.
    void Split(Node* node, int i, Node* right) {
        constexpr int half = kMinRecords;  // 32
        if (i == half) {
            std::memcpy(&right->records[0], &node->records[half], sizeof(Slot) * half);
            std::memcpy(&right->children[1], &node->children[half + 1], sizeof(Child) * half);
            right->children[0] = carryChild_;
        } else if (i > half) {
            const int before = i - (half + 1);  // records 33 .. i-1
            const int after = kMaxRecords - i;  // records i .. 63
            std::memcpy(&right->records[0], &node->records[half + 1], sizeof(Slot) * static_cast<std::size_t>(before));
            right->records[before] = carry_;
            std::memcpy(&right->records[before + 1], &node->records[i], sizeof(Slot) * static_cast<std::size_t>(after));
            std::memcpy(&right->children[0], &node->children[half + 1], sizeof(Child) * static_cast<std::size_t>(before + 1));
            right->children[before + 1] = carryChild_;
            std::memcpy(&right->children[before + 2], &node->children[i + 1], sizeof(Child) * static_cast<std::size_t>(after));
            carry_ = node->records[half];
        } else {
            std::memcpy(&right->records[0], &node->records[half], sizeof(Slot) * half);
            std::memcpy(&right->children[0], &node->children[half], sizeof(Child) * (half + 1));
            spare_ = node->records[half - 1];
            node->count = static_cast<std::int16_t>(half - 1);
            PutIntoNode(node, i, carry_, carryChild_);
            carry_ = spare_;
        }
        node->count = half;
        right->count = half;
        std::memset(static_cast<void*>(&node->children[half + 1]), 0, sizeof(Child) * (kMaxRecords - half));
        carryChild_ = Child{right, SubtreeCount(right)};
    }

    // Removes the record the top of the stack points at, rebalancing on the way up.
    void RemoveTop() {
        Step top = path_[--depth_];
        Node* node = top.node;
        int i = top.index;
        if (!node->IsLeaf()) {
            // An inner record is replaced by its predecessor, which then leaves its leaf.
            Push(node, i);
            Node* leaf = node->children[i].node;
            while (!leaf->IsLeaf()) {
                Push(leaf, leaf->count);
                leaf = leaf->children[leaf->count].node;
            }
            node->records[i] = leaf->records[leaf->count - 1];
            node = leaf;
            i = leaf->count - 1;
        }
        std::memmove(&node->records[i], &node->records[i + 1],
                     sizeof(Slot) * static_cast<std::size_t>(node->count - 1 - i));
        node->count = static_cast<std::int16_t>(node->count - 1);

        while (node->count < kMinRecords) {
            if (depth_ == 0) {  // node is the root
                if (node->count > 0) {
                    --count_;
                } else {
                    const Child only = node->children[0];
                    root_ = only.node;
                    count_ = static_cast<int>(only.count);
                    store_.FreeNode(node);
                }
                return;
            }
            const Step up = path_[--depth_];
            Node* parent = up.node;
            const int j = up.index;
            if (j < parent->count) {
                Node* sibling = parent->children[j + 1].node;
                if (sibling->count > kMinRecords) {
                    BorrowFromRight(parent, j, node, sibling);
                    break;
                }
                Merge(parent, j);
            } else {
                Node* sibling = parent->children[j - 1].node;
                if (sibling->count > kMinRecords) {
                    BorrowFromLeft(parent, j, node, sibling);
                    break;
                }
                Merge(parent, j - 1);
            }
            node = parent;
        }
        for (int level = 0; level < depth_; ++level) path_[level].node->children[path_[level].index].count -= 1;
        depth_ = 0;
        --count_;
    }

    // node is child j of parent and its right sibling holds more than the minimum: the
    // separator comes down to node, the sibling's first record goes up in its place.
    static void BorrowFromRight(Node* parent, int j, Node* node, Node* sibling) {
        const Child moved = sibling->children[0];
        node->records[node->count] = parent->records[j];
        node->children[node->count + 1] = moved;
        node->count = static_cast<std::int16_t>(node->count + 1);
        parent->records[j] = sibling->records[0];
        const int n = sibling->count;
        std::memmove(&sibling->records[0], &sibling->records[1], sizeof(Slot) * static_cast<std::size_t>(n - 1));
        std::memmove(&sibling->children[0], &sibling->children[1], sizeof(Child) * static_cast<std::size_t>(n));
        sibling->children[n] = Child{nullptr, 0};
        sibling->count = static_cast<std::int16_t>(n - 1);
        parent->children[j].count += moved.count;
        parent->children[j + 1].count -= moved.count + 1;
    }

    // node is the last child j of parent and its left sibling holds more than the minimum.
    static void BorrowFromLeft(Node* parent, int j, Node* node, Node* sibling) {
        const int s = sibling->count;
        const Child moved = sibling->children[s];
        const int n = node->count;
        std::memmove(&node->records[1], &node->records[0], sizeof(Slot) * static_cast<std::size_t>(n));
        std::memmove(&node->children[1], &node->children[0], sizeof(Child) * static_cast<std::size_t>(n + 1));
        node->records[0] = parent->records[j - 1];
        node->children[0] = moved;
        node->count = static_cast<std::int16_t>(n + 1);
        parent->records[j - 1] = sibling->records[s - 1];
        sibling->children[s] = Child{nullptr, 0};
        sibling->count = static_cast<std::int16_t>(s - 1);
        parent->children[j - 1].count -= moved.count + 1;
        parent->children[j].count += moved.count;
    }

    // Joins children s and s + 1 of parent with separator s between them into child s.
    void Merge(Node* parent, int s) {
        Node* left = parent->children[s].node;
        Node* right = parent->children[s + 1].node;
        const int l = left->count;
        const int r = right->count;
        left->records[l] = parent->records[s];
        std::memcpy(&left->records[l + 1], &right->records[0], sizeof(Slot) * static_cast<std::size_t>(r));
        std::memcpy(&left->children[l + 1], &right->children[0], sizeof(Child) * static_cast<std::size_t>(r + 1));
        left->count = static_cast<std::int16_t>(l + 1 + r);
        parent->children[s].count += parent->children[s + 1].count;
        const int p = parent->count;
        std::memmove(&parent->records[s], &parent->records[s + 1], sizeof(Slot) * static_cast<std::size_t>(p - 1 - s));
        std::memmove(&parent->children[s + 1], &parent->children[s + 2], sizeof(Child) * static_cast<std::size_t>(p - 1 - s));
        parent->children[p] = Child{nullptr, 0};
        parent->count = static_cast<std::int16_t>(p - 1);
        store_.FreeNode(right);
    }

    BT_MBASE store_;
    Node* root_ = nullptr;
    int count_ = 0;
    Step path_[kMaxDepth];
    int depth_ = 0;
    TTreeTexts texts_;
    Slot carry_{};
    Slot spare_{};
    Record scratch_{};                         // a record on its way into a slot (BuildAscending)
    char keyCopy_[sizeof(Record::path)] = {};  // a caller's unterminated key, terminated
    Child carryChild_{nullptr, 0};
    Order order_{};
};
