#include "read/unpack_plan.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "platform/text.h"
#include "names/target_room.h"
#include "read/zip_check.h"

namespace qvbpack {

namespace {

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Keys looked up by their bytes only, never walked, for the 10^5 items of a large title: the
// bytes of every key in one buffer and an open table of their positions, rather than a node
// and a string of its own per key. A slot carries the high half of its key's hash, so that a
// probe of another key is told apart there without a look at the key.
template <class Value>
class KeyTable {
public:
    explicit KeyTable(std::size_t expected) {
        std::size_t slots = 16;
        while (slots < expected * 2) slots *= 2;
        slots_.assign(slots, Slot{kFree, 0});
        records_.reserve(expected);
    }

    // The value kept for key, or null.
    Value* Find(std::string_view key) {
        const Slot& slot = slots_[SlotAt(key, Hash(key))];
        return slot.record == kFree ? nullptr : &records_[slot.record].value;
    }
    // The value kept for key and false, or value kept for it now and true.
    std::pair<Value*, bool> TryAdd(std::string_view key, const Value& value) {
        const std::size_t hash = Hash(key);
        Slot& slot = slots_[SlotAt(key, hash)];
        if (slot.record != kFree) return {&records_[slot.record].value, false};
        slot = Slot{static_cast<std::uint32_t>(records_.size()), Check(hash)};
        records_.push_back(Record{bytes_.size(), static_cast<std::uint32_t>(key.size()), value});
        bytes_.append(key);
        if (records_.size() * 2 > slots_.size()) Grow();
        return {&records_.back().value, true};
    }

private:
    static constexpr std::uint32_t kFree = static_cast<std::uint32_t>(-1);
    struct Slot {
        std::uint32_t record;  // a position in records_, or kFree
        std::uint32_t check;   // the high half of the key's hash
    };
    // A key is a name or path of the title, at most a stored string's 65535 bytes as text of
    // its code page, and a few times that as a key.
    struct Record {
        std::size_t at;
        std::uint32_t size;
        Value value;
    };

    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }
    static std::uint32_t Check(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32); }
    std::string_view KeyOf(const Record& record) const {
        return std::string_view(bytes_).substr(record.at, record.size);
    }
    // The slot of key, or the free one where it would go.
    std::size_t SlotAt(std::string_view key, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint32_t check = Check(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.record == kFree || (slot.check == check && KeyOf(records_[slot.record]) == key)) return at;
        }
    }
    void Grow() {
        std::vector<Slot> slots(slots_.size() * 2, Slot{kFree, 0});
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t r = 0; r < records_.size(); ++r) {
            const std::size_t hash = Hash(KeyOf(records_[r]));
            std::size_t at = hash & mask;
            while (slots[at].record != kFree) at = (at + 1) & mask;
            slots[at] = Slot{r, Check(hash)};
        }
        slots_ = std::move(slots);
    }

    std::string bytes_;
    std::vector<Slot> slots_;
    std::vector<Record> records_;
};

// The entries of a title by their exact stored path, the strings being the entries' own: the
// first entry of each path, and from each entry the next one of the same path, in directory
// order.
class PathIndex {
public:
    explicit PathIndex(const std::vector<InspectedEntry>& entries) : entries_(entries), next_(entries.size(), kNone) {
        std::size_t slots = 16;
        while (slots < entries.size() * 2) slots *= 2;
        slots_.assign(slots, Slot{kNone, kNone, 0});
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::size_t hash = std::hash<std::string_view>()(entries[e].path);
            Slot& slot = slots_[SlotAt(entries[e].path, hash)];
            if (slot.first == kNone) {
                slot = Slot{static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(e), Check(hash)};
            } else {
                next_[slot.last] = static_cast<std::uint32_t>(e);
                slot.last = static_cast<std::uint32_t>(e);
            }
        }
    }

    // The first entry of path, or kNoEntry.
    std::size_t First(std::string_view path) const {
        const Slot& slot = slots_[SlotAt(path, std::hash<std::string_view>()(path))];
        return slot.first == kNone ? kNoEntry : slot.first;
    }
    // The next entry of the same path as entry e, or kNoEntry.
    std::size_t Next(std::size_t e) const { return next_[e] == kNone ? kNoEntry : next_[e]; }

private:
    // An entry count is a 32-bit field, and each entry takes hundreds of bytes of a file whose
    // offsets are 32-bit: no title has kNone entries.
    static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    static std::uint32_t Check(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32); }
    struct Slot {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t check;  // the high half of the path's hash
    };

    // The slot of path, or the free one where it would go.
    std::size_t SlotAt(std::string_view path, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.first == kNone ||
                (slot.check == Check(hash) && entries_[slot.first].path == path))
                return at;
        }
    }

    const std::vector<InspectedEntry>& entries_;
    std::vector<std::uint32_t> next_;
    std::vector<Slot> slots_;
};

// Finds the entries of listed names as PlanListedItem finds them, without a descent of the
// tree for every one of 10^5 names: that took most of a list's time, nearly all of it in cache
// misses on the nodes and texts of the descent.
// When no two keys of the tree are alike (each compares below the next in the tree's own
// order), the lookup of a name finds the one entry whose key equals it in that order. A name
// that is its own key (no blanks around it) and has the very bytes of a key equals that key in
// any order, so it finds that entry. Such a name is found here among copies of the tree's slots
// (MTREE::VisitSlots) by the bytes of its key, and the entry loaded from its slot as the tree
// loads it. Every other name, and every name of a tree with keys alike, is looked up in the
// tree as the launcher looks it up.
class EntryFinder {
public:
    using Tree = MTREE<TFileContainerTreeEntry>;
    using Slot = Tree::Slot;

    explicit EntryFinder(Tree& entries) : entries_(entries) {
        const auto count = static_cast<std::size_t>(entries.Count());
        std::size_t buckets = 16;
        while (buckets < count * 2) buckets *= 2;
        buckets_.assign(buckets, Bucket{kFree, 0});
        slots_.reserve(count);
        const char* previous = nullptr;
        entries.VisitSlots([&](int, const Slot& slot) {
            const char* key = TTreeSlot<TFileContainerTreeEntry>::KeyOf(slot);
            if (previous != nullptr && entries.CompareKeys(previous, key) >= 0) distinct_ = false;
            previous = key;
            slots_.push_back(slot);
        });
        if (!distinct_ || slots_.size() >= kFree) {
            distinct_ = false;
            slots_ = std::vector<Slot>();
            buckets_ = std::vector<Bucket>();
            return;
        }
        const std::size_t mask = buckets_.size() - 1;
        for (std::size_t r = 0; r < slots_.size(); ++r) {
            const std::size_t hash = Hash(KeyOf(r));
            std::size_t at = hash & mask;
            while (buckets_[at].slot != kFree) at = (at + 1) & mask;
            buckets_[at] = Bucket{static_cast<std::uint32_t>(r), Check(hash)};
        }
    }

    // PlanListedItem(entries, name, plan). The result is the found entry's rank in the tree
    // when it was found here, -1 otherwise.
    int Plan(const std::string& name, TItemTarget& plan) {
        if (distinct_ && !name.empty() && name.front() != ' ' && name.back() != ' ') {
            if (const Slot* slot = Find(name); slot != nullptr) {
                TTreeSlot<TFileContainerTreeEntry>::Load(*slot, plan.entry);
                PlanFoundEntry(plan);
                return static_cast<int>(slot - slots_.data());
            }
        }
        PlanListedItem(entries_, name, plan);
        return -1;
    }

private:
    static constexpr std::uint32_t kFree = static_cast<std::uint32_t>(-1);
    struct Bucket {
        std::uint32_t slot;   // a position in slots_ (the record's rank), or kFree
        std::uint32_t check;  // the high half of its key's hash
    };
    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }
    static std::uint32_t Check(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32); }
    std::string_view KeyOf(std::size_t r) const { return TTreeSlot<TFileContainerTreeEntry>::KeyOf(slots_[r]); }

    // The slot whose key has the bytes of key, or null.
    const Slot* Find(std::string_view key) const {
        const std::size_t hash = Hash(key);
        const std::size_t mask = buckets_.size() - 1;
        const std::uint32_t check = Check(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Bucket& bucket = buckets_[at];
            if (bucket.slot == kFree) return nullptr;
            if (bucket.check == check && KeyOf(bucket.slot) == key) return &slots_[bucket.slot];
        }
    }

    Tree& entries_;
    std::vector<Slot> slots_;  // the tree's slots by rank; their texts are the tree's
    std::vector<Bucket> buckets_;
    bool distinct_ = true;
};

}  // namespace

std::string FileKey(const std::string& file, unsigned codePage) { return WindowsNameKey(file, codePage); }

std::vector<ListedItem> PlanUnpackList(TFileContainer& container, unsigned codePage) {
    std::vector<ListedItem> items;
    items.reserve(static_cast<std::size_t>(container.unpackList.Count()));
    VisitUnpackList(container, codePage, [&](int, ListedItem& item) { items.push_back(std::move(item)); });
    return items;
}

void VisitUnpackList(TFileContainer& container, unsigned codePage, const std::function<void(int, ListedItem&)>& visit) {
    const TUSStrings& names = container.unpackList;
    const auto count = static_cast<std::size_t>(names.Count());
    // Of the earlier items only what later ones are told apart by is kept, in one table by key:
    // - by the key of each file's name (FileKey), the first item that makes that file; whether
    //   a later one names the same entry (no clash) is asked of the first one's plan again,
    //   only when two items meet;
    // - by the keys of whole paths as Windows opens them (WindowsPathKey), the first item that
    //   made a file there and the first that needed a folder there: a file where an earlier
    //   item made a folder is found present and never written, and a folder where an earlier
    //   item made a file cannot be made.
    // A file's two keys are mostly the same text, kept once; each use has its own field.
    struct Firsts {
        int ofFile = -1;
        int fileAt = -1;
        int folderAt = -1;
    };
    KeyTable<Firsts> firsts(count);
    EntryFinder finder(container.entries);
    MemberNameReader members(container.handle);
    // One item's strings serve the next: its buffers are reused rather than made anew 10^5
    // times. Whatever visit leaves in it is set again.
    ListedItem item;
    std::string memberName;
    TItemTarget earlier;  // the plan of an earlier item that makes the same file
    for (int i = 0; i < names.Count(); ++i) {
        item.name = names.At(i);
        item.entryRank = finder.Plan(item.name, item.plan);
        item.problem.clear();
        item.firstOfSameFile = -1;
        item.onlyTooLong = false;
        // The unpacker names the file after the archive's real member, whatever the build
        // meant to write; read it where it can be, so that the report says what comes out.
        if (item.plan.found && !item.plan.Refused() && item.plan.zipped && container.handle != platform::kNoFile &&
            members.Read(std::uint64_t(item.plan.entry.offset) + 4, item.plan.entry.length, memberName))
            SetFileOfMember(item.plan, memberName);
        if (item.plan.Refused()) {
            item.problem = FaultWords(item.plan.refusal);
        } else if (item.plan.target.size() > kMaxTargetName) {
            item.problem = "its target becomes a file name of more than " + std::to_string(kMaxTargetName) +
                           " characters below the working folder, too long for a path there";
            item.onlyTooLong = true;
        } else if (std::string fileKey = FileKey(item.plan.file, codePage);
                   item.plan.file != item.plan.target && fileKey != FileKey(item.plan.target, codePage)) {
            // The archive's member gives the file its name; the launcher looks for the target.
            item.problem = "its archive's member becomes '" + item.plan.file + "', not its target '" +
                           item.plan.target + "', so the launcher does not count it as unpacked";
        } else {
            Firsts* const ofName = firsts.TryAdd(fileKey, Firsts()).first;
            const int first = ofName->ofFile;
            if (first < 0) ofName->ofFile = i;
            // The same entry named twice is unpacked once; the second time it exists already.
            bool otherEntry = false;
            if (first >= 0) {
                finder.Plan(names.At(first), earlier);
                otherEntry = platform::CompareTextNoCase(earlier.entry.path, item.plan.entry.path) != 0;
            }
            if (otherEntry) {
                item.firstOfSameFile = first;
                item.problem = "it becomes the file '" + item.plan.file + "' in the working folder, which '" +
                               names.At(first) + "' made first (names are compared as Windows compares "
                               "them, without regard to case); the launcher keeps that one";
            } else {
                // A file name without a separator and without a dot or blank at its end is one
                // whole component to Windows: its path key is its name key, whose fields were
                // just found (ofName: nothing has been added to the table since).
                const std::string& file = item.plan.file;
                const bool oneComponent = std::none_of(file.begin(), file.end(), IsPathSeparator) && file.back() != '.' &&
                                          file.back() != ' ';
                const std::string pathKey = oneComponent ? std::string() : WindowsPathKey(file, codePage);
                const std::string_view key = oneComponent ? std::string_view(fileKey) : std::string_view(pathKey);
                Firsts* const ofPath = oneComponent ? ofName : nullptr;
                const Firsts* const atPath = ofPath != nullptr ? ofPath : firsts.Find(key);
                if (atPath != nullptr && atPath->folderAt >= 0) {
                    item.problem = "it becomes the file '" + item.plan.file + "' in the working folder, where '" +
                                   names.At(atPath->folderAt) + "' made a folder of that name first; the launcher "
                                   "finds that folder and writes nothing";
                }
                for (std::size_t at = key.find('\\'); item.problem.empty() && at != std::string_view::npos;
                     at = key.find('\\', at + 1)) {
                    if (const Firsts* there = firsts.Find(key.substr(0, at)); there != nullptr && there->fileAt >= 0)
                        item.problem = "it needs the folder '" + item.plan.file.substr(0, at) +
                                       "' in the working folder, where '" + names.At(there->fileAt) +
                                       "' made a file of that name first; the launcher cannot make the folder";
                }
                if (item.problem.empty()) {
                    int& fileAt = (ofPath != nullptr ? ofPath : firsts.TryAdd(key, Firsts()).first)->fileAt;
                    if (fileAt < 0) fileAt = i;
                    for (std::size_t at = key.find('\\'); at != std::string_view::npos; at = key.find('\\', at + 1)) {
                        int& folderAt = firsts.TryAdd(key.substr(0, at), Firsts()).first->folderAt;
                        if (folderAt < 0) folderAt = i;
                    }
                }
            }
        }
        visit(i, item);
    }
}

bool ResolveUnpackList(const std::string& systemPath, InspectedTitle& title, unsigned codePage) {
    TFileContainer reader(false);
    if (!reader.OpenPackage(systemPath)) return false;
    ResolveUnpackList(reader, title, codePage);
    return true;
}

void ResolveUnpackList(TFileContainer& reader, InspectedTitle& title, unsigned codePage) {
    title.unpackFound.clear();
    title.unpackFound.reserve(static_cast<std::size_t>(reader.unpackList.Count()));
    // A found plan carries its entry's exact stored path; the title's entry it marks is the
    // first of that path, in directory order, not marked yet. When the title's entries are the
    // tree's records in the tree's order, each with its key as its path (a directory written
    // in key order, as every build writes it), an entry found by its rank is that entry: the
    // only one of its path, since a rank is known only in a tree whose keys are all unlike.
    // Otherwise, and for names whose lookup knew no rank, the entries are found by their path:
    // the first of each path, and from each entry the next one of the same path.
    bool byRank = static_cast<std::size_t>(reader.entries.Count()) == title.entries.size();
    if (byRank)
        reader.entries.VisitSlots([&](int rank, const EntryFinder::Slot& slot) {
            if (byRank && title.entries[static_cast<std::size_t>(rank)].path != TTreeSlot<TFileContainerTreeEntry>::KeyOf(slot))
                byRank = false;
        });
    std::optional<PathIndex> byPath;
    // Item by item as planned: the plans of 10^5 items, each with a copy of its entry, are
    // never all held at once.
    VisitUnpackList(reader, codePage, [&](int i, ListedItem& item) {
        title.unpackFound.push_back(item.plan.found ? 1 : 0);
        if (!item.plan.found) return;
        const auto mark = [&](InspectedEntry& entry) {
            entry.unpackOrder = i + 1;
            entry.becomes = item.plan.file;
            entry.problem = item.problem;
        };
        if (byRank && item.entryRank >= 0) {
            InspectedEntry& entry = title.entries[static_cast<std::size_t>(item.entryRank)];
            if (entry.unpackOrder == 0) mark(entry);
            return;
        }
        if (!byPath) byPath.emplace(title.entries);
        for (std::size_t e = byPath->First(item.plan.entry.path); e != kNoEntry; e = byPath->Next(e)) {
            InspectedEntry& entry = title.entries[e];
            if (entry.unpackOrder != 0) continue;
            mark(entry);
            break;
        }
    });
}

}  // namespace qvbpack
