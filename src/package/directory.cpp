#include "package/directory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "base/path_helpers.h"
#include "package/item_plan.h"
#include "package/package_format.h"
#include "package/pe_image.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

// Reads the directory block strictly inside [position, limit): the limit is where the trailer
// begins, so nothing that belongs to the trailer or lies beyond the file is ever taken for
// directory bytes, and every byte used is one a read actually delivered.
//
// The small fields and the strings come out of a window that one read fills at a time; a record
// list goes into its own array with one read (after the bytes of it that the window holds
// already). A directory of 10^5 unpack names thus costs a few dozen reads instead of two per
// name.
class DirectoryReader {
public:
    DirectoryReader(platform::FileHandle file, std::uint64_t position, std::uint64_t limit)
        : file_(file), position_(position), limit_(limit) {}

    // Over the bytes from position to limit read before, all of them held already: nothing is
    // read from the file, and the record lists are decoded where they lie.
    DirectoryReader(const unsigned char* block, std::uint64_t position, std::uint64_t limit)
        : file_(platform::kNoFile), position_(position), limit_(limit), window_(block),
          held_(static_cast<std::size_t>(limit - position)), external_(true) {}

    // Bytes of the block not yet taken, whether the window holds them or the file.
    std::uint64_t Remaining() const { return limit_ - position_; }

    bool ReadU8(std::uint8_t& value) {
        const unsigned char* bytes = Take(1);
        if (bytes == nullptr) return false;
        value = bytes[0];
        return true;
    }

    bool ReadU16(std::uint16_t& value) {
        const unsigned char* bytes = Take(2);
        if (bytes == nullptr) return false;
        value = LoadU16(bytes);
        return true;
    }

    bool ReadU32(std::uint32_t& value) {
        const unsigned char* bytes = Take(4);
        if (bytes == nullptr) return false;
        value = LoadU32(bytes);
        return true;
    }

    // A u16 length and that many bytes; the text ends at its first NUL, as a C text would.
    // The text is handed out as a view into the window, valid until the next read.
    bool ReadString(const char*& text, std::size_t& size) {
        std::uint16_t length = 0;
        if (!ReadU16(length)) return false;
        static const unsigned char kNone = 0;
        const unsigned char* bytes = length > 0 ? Take(length) : &kNone;
        if (bytes == nullptr) return false;
        text = reinterpret_cast<const char*>(bytes);
        const void* nul = std::memchr(bytes, 0, length);
        size = nul != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) : length;
        return true;
    }

    bool ReadString(std::string& text) {
        const char* bytes = nullptr;
        std::size_t size = 0;
        if (!ReadString(bytes, size)) return false;
        text.assign(bytes, size);
        return true;
    }

    // A u32 count of records of recordSize bytes, checked against the bytes left before
    // anything is allocated for them. The records follow: where they lie in a block held
    // already (Take), or from the file a piece at a time (ReadPiece).
    bool ReadRecordCount(std::uint64_t recordSize, std::uint32_t& count) {
        if (!ReadU32(count)) return false;
        // The trees count their records in 32-bit signed integers.
        if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;
        return recordSize * count <= Remaining();  // below 2^42: no overflow in 64 bits
    }

    // True when the block is held whole (nothing is read from the file).
    bool Held() const { return external_; }
    std::uint64_t Position() const { return position_; }

    // The next size bytes of the block where they lie in a block held already; null when the
    // block ends first.
    const unsigned char* TakeHeld(std::size_t size) { return external_ ? Take(size) : nullptr; }

    // The next size bytes of the block copied into bytes: what the window holds of them, then
    // the rest with one read. False when the block or the file ends first.
    bool ReadPiece(unsigned char* bytes, std::size_t size) {
        if (size > Remaining()) return false;
        const std::size_t buffered = std::min(held_ - at_, size);
        if (buffered > 0) std::memcpy(bytes, window_ + at_, buffered);  // the window may not exist yet
        at_ += buffered;
        position_ += buffered;
        const std::size_t rest = size - buffered;
        if (rest > 0 && (external_ || !platform::ReadExactly(file_, bytes + buffered, rest))) return false;
        position_ += rest;
        return true;
    }

private:
    // Room for the longest string and its length, and few enough reads for 10^5 names.
    static constexpr std::size_t kWindowSize = 256 * 1024;

    // The next count bytes of the block, from the window, which one read tops up when they are
    // not all in it; null when the block or the file ends first.
    const unsigned char* Take(std::size_t count) {
        if (count > Remaining()) return nullptr;
        if (held_ - at_ < count && !Refill(count)) return nullptr;
        const unsigned char* bytes = window_ + at_;
        at_ += count;
        position_ += count;
        return bytes;
    }

    bool Refill(std::size_t count) {
        if (external_) return false;  // it holds the whole block: nothing more to come
        if (owned_ == nullptr) {
            // A block smaller than the window (the usual title's) comes in whole with one read.
            capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, Remaining()));
            owned_.reset(new (std::nothrow) unsigned char[capacity_]);
            if (owned_ == nullptr) return false;
            window_ = owned_.get();
        }
        const std::size_t kept = held_ - at_;
        std::memmove(owned_.get(), owned_.get() + at_, kept);
        held_ = kept;
        at_ = 0;
        // The file's position is at the window's end; what lies there up to the limit, at most
        // a window's worth, comes in with one read.
        const std::uint64_t unread = Remaining() - kept;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - kept, unread));
        if (kept + want < count || !platform::ReadExactly(file_, owned_.get() + kept, want)) return false;
        held_ += want;
        return true;
    }

    platform::FileHandle file_;
    std::uint64_t position_;  // where the next byte taken lies in the file
    std::uint64_t limit_;
    const unsigned char* window_ = nullptr;   // the bytes at hand: owned_, or a block held before
    std::unique_ptr<unsigned char[]> owned_;
    std::size_t capacity_ = 0;
    std::size_t held_ = 0;    // bytes in the window
    std::size_t at_ = 0;      // the next of them to take
    bool external_ = false;
};

// One record list of the directory as the loader goes through it, front to back. In a block
// held already the records are used where they lie, and the pages of those decoded go back
// (about a megabyte at a time), so that the stored list and the tree are never both held whole.
// From the file they come a piece of kPiece records at a time into one buffer: a list of 10^5
// entries is 55 MB on disk, and the launcher keeps no more of it than a piece.
template <typename Record>
class StoredList {
public:
    static constexpr std::uint32_t kPiece = 2048;

    StoredList(DirectoryReader& reader, std::uint32_t count, platform::PageBuffer* pages)
        : reader_(reader), count_(count), pages_(pages) {}

    // Takes the list's bytes where they lie when the block is held. False when they are not
    // all there.
    bool TakeHeld() {
        held_ = reader_.TakeHeld(static_cast<std::size_t>(count_) * Record::kStoredSize);
        return held_ != nullptr || count_ == 0;
    }
    bool Held() const { return held_ != nullptr; }
    const unsigned char* HeldBytes() const { return held_; }

    // The stored bytes of record i, for i = 0, 1, 2, ... in turn; null when a piece cannot be
    // read. The bytes stay valid until the next piece is taken.
    const unsigned char* At(std::uint32_t i) {
        if (held_ != nullptr) {
            if (pages_ != nullptr && i > 0 && i % kPiece == 0)
                pages_->ReleaseBefore(static_cast<std::size_t>(Stored(held_, i) - pages_->Data()));
            return Stored(held_, i);
        }
        if (i >= pieceEnd_) {
            const std::uint32_t n = std::min(kPiece, count_ - i);
            if (piece_.Data() == nullptr &&
                !piece_.Allocate(static_cast<std::size_t>(std::min(kPiece, count_)) * Record::kStoredSize))
                return nullptr;
            if (!reader_.ReadPiece(piece_.Data(), static_cast<std::size_t>(n) * Record::kStoredSize)) return nullptr;
            pieceStart_ = i;
            pieceEnd_ = i + n;
        }
        return Stored(piece_.Data(), i - pieceStart_);
    }

    std::uint32_t Count() const { return count_; }
    // From the first record again, after the reader was put back where the list begins.
    void Rewind() {
        pieceStart_ = 0;
        pieceEnd_ = 0;
    }

    // The key of stored record bytes, as the tree would compare it; null for a key field
    // without its NUL, which the decoding cuts and which cannot be compared in place.
    static const char* KeyOf(const unsigned char* bytes) {
        const unsigned char* field = bytes + Record::kStoredKeyAt;
        return std::memchr(field, 0, kRecordTextSize) != nullptr ? reinterpret_cast<const char*>(field) : nullptr;
    }

private:
    static const unsigned char* Stored(const unsigned char* bytes, std::uint32_t i) {
        return bytes + static_cast<std::size_t>(i) * Record::kStoredSize;
    }

    DirectoryReader& reader_;
    std::uint32_t count_;
    platform::PageBuffer* pages_;
    const unsigned char* held_ = nullptr;
    platform::PageBuffer piece_;
    std::uint32_t pieceStart_ = 0;
    std::uint32_t pieceEnd_ = 0;
};

// Decodes a stored record; an entry's seal is checked only with seals.
template <typename Record>
void DecodeRecord(Record& record, const unsigned char* stored, bool seals) {
    if constexpr (std::is_same_v<Record, TFileContainerTreeEntry>)
        record.Decode(stored, seals);
    else
        record.Decode(stored);
}

// Writers store each record list in ascending key order (CompareDirectoryKeys), which on the
// host port is the tree's own order as well: then the tree is built in one pass, each record
// decoded straight into its final slot. A list in any other order (equal keys, another writer, a
// system whose comparison sorts punctuation differently) is inserted record by record, which
// gives the same tree. A list read from the file is checked piece by piece as it comes; when
// one turns out of order, the build is dropped and the list read again from its start (restart
// positions the reader there) for the insertion. visit sees every record's stored bytes once,
// in list order, before the tree is complete.
template <typename Record, typename Visit, typename Restart>
bool BuildTree(StoredList<Record>& list, MTREE<Record>& tree, bool seals, Visit visit, Restart restart) {
    const std::uint32_t count = list.Count();
    if (list.Held()) {
        const unsigned char* bytes = list.HeldBytes();
        const auto key = [&](std::uint32_t i) {
            return StoredList<Record>::KeyOf(bytes + static_cast<std::size_t>(i) * Record::kStoredSize);
        };
        if (tree.Count() == 0 && tree.StrictlyAscending(count, key))
            return tree.BuildAscending(count, [&](std::uint32_t i, Record& slot) {
                const unsigned char* stored = list.At(i);
                visit(stored);
                DecodeRecord(slot, stored, seals);
            });
    } else if (tree.Count() == 0) {
        // The last key of the piece before, to compare the next piece's first key with.
        char previous[kRecordTextSize] = {};
        bool hasPrevious = false;
        bool outOfOrder = false;
        const bool built = tree.BuildAscending(count, [&](std::uint32_t i, Record& slot) -> bool {
            const unsigned char* stored = list.At(i);
            if (stored == nullptr) return false;
            if (i % StoredList<Record>::kPiece == 0) {
                const std::uint32_t n = std::min(StoredList<Record>::kPiece, count - i);
                const auto key = [&](std::uint32_t k) -> const char* {
                    if (hasPrevious) {
                        if (k == 0) return previous;
                        --k;
                    }
                    return StoredList<Record>::KeyOf(stored + static_cast<std::size_t>(k) * Record::kStoredSize);
                };
                const char* last = StoredList<Record>::KeyOf(stored + static_cast<std::size_t>(n - 1) * Record::kStoredSize);
                if (last == nullptr || !tree.StrictlyAscending(n + (hasPrevious ? 1 : 0), key)) {
                    outOfOrder = true;
                    return false;
                }
                std::memcpy(previous, last, kRecordTextSize);
                hasPrevious = true;
            }
            visit(stored);
            DecodeRecord(slot, stored, seals);
            return true;
        });
        if (built || !outOfOrder) return built;
        tree.Clear();
        if (!restart()) return false;
        list.Rewind();
    }
    Record record;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* stored = list.At(i);
        if (stored == nullptr) return false;
        visit(stored);
        DecodeRecord(record, stored, seals);
        if (!tree.Insert(record, 0, nullptr)) return false;
    }
    return true;
}

std::string Lowered(std::string text) {
    platform::FoldToLower(text.data(), text.size());
    return text;
}

// The folder an entry lies in, as the listing compares it: drive and folder part, lower case,
// one trailing backslash. "" for a stored path without a drive, which no key can be part of.
std::string FolderTextOf(const char* path) {
    std::string folder;
    if (!GetDriveAndFolder(Lowered(path), folder)) return std::string();
    AddTrailingBackslash(folder);
    return folder;
}

bool Accepts(int filter, bool direct, bool picture) {
    switch (filter) {
        case kListDirect:
            return direct;
        case kListDirectPictures:
            return direct && picture;
        case kListPicturesBelow:
            return picture;
        default:  // kListBelow, and whatever else a caller passes
            return true;
    }
}

// Sorts spans by start, then end. A directory's records start at 32-bit offsets: a radix sort
// of the starts, a byte at a time (stable), puts them in order in four linear passes, where a
// comparison sort of 10^5 spans took a tenth of a list's instructions; the few spans that
// share a start are then put in order of their ends.
template <typename Span>
void SortByStartThenEnd(std::vector<Span>& spans) {
    const bool narrow = std::all_of(spans.begin(), spans.end(), [](const Span& span) { return span.start <= 0xFFFFFFFFu; });
    if (!narrow) {
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
        return;
    }
    std::vector<Span> other(spans.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        std::size_t counts[257] = {};
        for (const Span& span : spans) ++counts[((span.start >> shift) & 0xFF) + 1];
        for (std::size_t d = 1; d < 257; ++d) counts[d] += counts[d - 1];
        for (const Span& span : spans) other[counts[(span.start >> shift) & 0xFF]++] = span;
        spans.swap(other);
    }
    for (std::size_t i = 0; i < spans.size();) {
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].start == spans[i].start) ++j;
        if (j - i > 1)
            std::sort(spans.begin() + static_cast<std::ptrdiff_t>(i), spans.begin() + static_cast<std::ptrdiff_t>(j),
                      [](const Span& a, const Span& b) { return a.end < b.end; });
        i = j;
    }
}

}  // namespace

bool IsPictureName(const char* path) {
    if (path == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return false;
    std::string extension(dot);
    platform::FoldToUpper(extension.data(), extension.size());
    static const char* const kPictures[] = {".ICO", ".WMF", ".EMF", ".BMP", ".DIB", ".PCX",
                                            ".TGA", ".GIF", ".TIF", ".PCD", ".PNG"};
    for (const char* picture : kPictures)
        if (extension == picture) return true;
    return false;
}

bool TPackageDirectory::Load(platform::FileHandle handle, const TStoredDirectory* stored) {
    try {
        // In a signed title the certificate table follows the package; the package's trailer
        // is the last 4 bytes before it.
        TPackageEnd packageEnd;
        if (!LocatePackageEnd(handle, packageEnd) || packageEnd.end < 4) {
            directoryOffset = 0;
            return false;
        }
        const std::uint64_t size = packageEnd.end;
        std::uint32_t trailer = 0;
        const std::uint64_t trailerAt = size - 4;
        DirectoryReader trailerReader(handle, trailerAt, size);
        if (platform::SeekFile(handle, static_cast<std::int64_t>(trailerAt), platform::SeekOrigin::Begin) < 0 ||
            !trailerReader.ReadU32(trailer)) {
            directoryOffset = 0;
            return false;
        }
        directoryOffset = trailer;
        if (directoryOffset >= trailerAt) return false;
        if (platform::SeekFile(handle, directoryOffset, platform::SeekOrigin::Begin) < 0) return false;

        // Everything is read into locals first and put in place only when all of it was there.
        // A block the caller read already is used only when it is this very one.
        const bool held = stored != nullptr && stored->bytes != nullptr && stored->offset == directoryOffset &&
                          stored->size == trailerAt - directoryOffset;
        DirectoryReader reader = held ? DirectoryReader(stored->bytes, directoryOffset, trailerAt)
                                      : DirectoryReader(handle, directoryOffset, trailerAt);
        std::uint32_t magic = 0;
        if (!reader.ReadU32(magic) || magic != kPackageMagic) return false;

        std::uint8_t flags = 0;
        std::string runtime;
        std::string content;
        if (!reader.ReadU8(flags) || !reader.ReadString(runtime) || !reader.ReadString(content)) return false;

        std::uint32_t nameCount = 0;
        if (!reader.ReadU32(nameCount)) return false;
        // The names are kept back to back, each ended by its NUL, so that what they take in
        // memory never exceeds what the file held.
        std::string names;
        for (std::uint32_t i = 0; i < nameCount; ++i) {
            const char* name = nullptr;
            std::size_t length = 0;
            if (!reader.ReadString(name, length)) return false;
            names.append(name, length);
            names += '\0';
        }

        // Each list is decoded into its tree as it comes, before the next list is read. The
        // pages of a block the caller handed over go back as it is decoded.
        platform::PageBuffer* blockPages = held ? stored->pages : nullptr;
        const bool seals = stored == nullptr || stored->checkSeals;
        TRecordIndex newRecords;
        MTREE<TFileContainerTreeEntry> newEntries;
        MTREE<TLuggageInfo> newFiles;
        MTREE<TLuggageInfo> newFolders;
        // A list read again from its start, for a build in another order: the reader begins
        // anew where the list's records begin.
        const auto readList = [&](auto& tree, std::uint64_t recordSize, auto visit) -> bool {
            using Record = typename std::remove_reference_t<decltype(tree)>::Record;
            std::uint32_t count = 0;
            if (!reader.ReadRecordCount(recordSize, count)) return false;
            StoredList<Record> list(reader, count, blockPages);
            if (reader.Held() && !list.TakeHeld()) return false;
            const std::uint64_t start = reader.Position();
            const auto restart = [&] {
                reader = DirectoryReader(handle, start, trailerAt);
                visit(nullptr);
                return platform::SeekFile(handle, static_cast<std::int64_t>(start), platform::SeekOrigin::Begin) >= 0;
            };
            return BuildTree(list, tree, seals, visit, restart);
        };
        // The entries' records are indexed by offset as they pass (TRecordIndex); a list read
        // again starts the index again.
        const auto indexEntry = [&](const unsigned char* bytes) {
            if (bytes == nullptr)
                newRecords.Clear();
            else
                newRecords.AddStored(bytes, 1);
        };
        const auto nothing = [](const unsigned char*) {};
        if (!readList(newEntries, TFileContainerTreeEntry::kStoredSize, indexEntry) ||
            !readList(newFiles, TLuggageInfo::kStoredSize, nothing) ||
            !readList(newFolders, TLuggageInfo::kStoredSize, nothing))
            return false;
        newRecords.Finish(directoryOffset);

        packageFlags = flags;
        runtimePath = std::move(runtime);
        contentPath = std::move(content);
        // Only spares the list its growth steps; a list that cannot reserve grows as it goes.
        const std::uint64_t namesAfter = static_cast<std::uint64_t>(unpackList.Count()) + nameCount;
        if (namesAfter <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            unpackList.Reserve(static_cast<int>(namesAfter));
        // One string carries each name in turn: the list copies it, and a string made anew for
        // each of 10^5 names would be one more allocation apiece.
        std::string name;
        for (std::size_t at = 0; at < names.size();) {
            name.assign(names.c_str() + at);
            unpackList.Add(name);
            at += name.size() + 1;
        }
        entries.Swap(newEntries);
        luggageFiles.Swap(newFiles);
        luggageFolders.Swap(newFolders);
        records = std::move(newRecords);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TPackageDirectory::FindLuggagePlace(const char* name, bool isFolder, const std::string& packageFolder,
                                         std::string& result) {
    if (name == nullptr || *name == '\0') return false;
    std::string key = LookupKey(name);
    if (key.empty()) return false;
    if (isFolder) {
        std::string folder;
        if (!GetDriveAndFolder(key, folder)) return false;
        AddTrailingBackslash(folder);
        key = folder;
    }
    // A key the 260-byte record fields cannot hold matches no record; cutting it to fit would
    // find another file's record.
    if (key.size() >= kRecordTextSize) return false;

    TLuggageInfo found;
    MTREE<TLuggageInfo>& tree = isFolder ? luggageFolders : luggageFiles;
    if (!tree.FindKey(key.c_str(), 0, &found)) return false;

    const char* location = found.location;
    // The drive root stands for the package's folder; the drive letter itself is never looked at.
    if (std::strlen(location) >= 3 && location[1] == ':' && location[2] == '\\') location += 3;
    result = packageFolder + location;
    return true;
}

bool TPackageDirectory::ListFolderItems(const char* name, int filter, TUSStrings& list) {
    if (name == nullptr || *name == '\0') return false;
    std::string key = LookupKey(name);
    if (key.empty()) return false;
    AddTrailingBackslash(key);
    if (key.size() >= kRecordTextSize) return false;

    const std::string lowerKey = Lowered(key);
    const int count = entries.Count();
    for (int rank = 0; rank < count; ++rank) {
        TFileContainerTreeEntry entry;
        if (!entries.GetAt(rank, &entry)) continue;
        const std::string folder = FolderTextOf(entry.path);
        if (folder.find(lowerKey) == std::string::npos) continue;
        if (Accepts(filter, folder == lowerKey, IsPictureName(entry.path))) list.Add(entry.path);
    }
    return list.Count() > 0;
}

bool TPackageDirectory::FindStoredItem(const char* name, TFileContainerTreeEntry& entry) {
    if (name == nullptr || *name == '\0') return false;
    const std::string key = LookupKey(name);
    if (key.empty() || key.size() >= kRecordTextSize) return false;
    return entries.FindKey(key.c_str(), 0, &entry);
}

bool SeekToPayload(platform::FileHandle file, const TFileContainerTreeEntry& entry, std::uint32_t& length) {
    length = 0;
    const std::int64_t fileSize = PackageEndOf(file);
    if (fileSize < 4 || static_cast<std::int64_t>(entry.offset) > fileSize - 4) return false;
    if (platform::SeekFile(file, entry.offset, platform::SeekOrigin::Begin) != entry.offset) return false;
    unsigned char prefix[4] = {};
    if (platform::ReadFile(file, prefix, sizeof prefix) != 4) return false;
    const std::uint32_t stored = LoadU32(prefix);
    if (static_cast<std::int64_t>(stored) > fileSize - 4 - static_cast<std::int64_t>(entry.offset)) return false;
    // A prefix that disagrees with the entry means one of the two was damaged; neither is
    // trusted to say where the item ends.
    if (stored != entry.length) return false;
    length = stored;
    return true;
}

void TRecordIndex::Build(MTREE<TFileContainerTreeEntry>& entries, std::uint64_t directoryOffset) {
    spans_.clear();
    const int count = entries.Count();
    spans_.reserve(static_cast<std::size_t>(count));
    for (int rank = 0; rank < count; ++rank) {
        TFileContainerTreeEntry entry;
        if (!entries.GetAt(rank, &entry)) continue;
        spans_.push_back({entry.offset, std::uint64_t(entry.offset) + 4 + entry.length});
    }
    Finish(directoryOffset);
}

void TRecordIndex::BuildFromStored(const unsigned char* entryBytes, std::uint32_t count, std::uint64_t directoryOffset) {
    Clear();
    spans_.reserve(count);
    AddStored(entryBytes, count);
    Finish(directoryOffset);
}

void TRecordIndex::Clear() {
    spans_.clear();
    furthestBefore_.clear();
    built_ = false;
}

void TRecordIndex::AddStored(const unsigned char* entryBytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = entryBytes + static_cast<std::size_t>(i) * kEntryStoredSize;
        const std::uint32_t offset = LoadU32(entry + kEntryOffsetAt);
        spans_.push_back({offset, std::uint64_t(offset) + 4 + LoadU32(entry + kEntryLengthAt)});
    }
}

void TRecordIndex::Finish(std::uint64_t directoryOffset) {
    furthestBefore_.clear();
    directoryOffset_ = directoryOffset;
    SortByStartThenEnd(spans_);
    spans_.erase(std::unique(spans_.begin(), spans_.end(),
                             [](const Span& a, const Span& b) { return a.start == b.start && a.end == b.end; }),
                 spans_.end());
    furthestBefore_.resize(spans_.size());
    for (std::size_t i = 1; i < spans_.size(); ++i) {
        const std::size_t previous = furthestBefore_[i - 1];
        furthestBefore_[i] = i - 1 == 0 || spans_[i - 1].end > spans_[previous].end ? i - 1 : previous;
    }
    built_ = true;
}

TRecordIndex::TOverlap TRecordIndex::OverlapOf(std::uint64_t offset, std::uint64_t length) const {
    TOverlap overlap;
    const std::uint64_t end = offset + 4 + length;
    // The directory block runs from its offset to the trailer at the package's end, and the
    // records lie before it.
    if (built_ && end > directoryOffset_) {
        overlap.found = true;
        overlap.directory = true;
        overlap.other = directoryOffset_;
        return overlap;
    }
    // The first span that starts at or after this record, skipping the record itself.
    const auto byStart = [](const Span& span, const Span& key) {
        return span.start != key.start ? span.start < key.start : span.end < key.end;
    };
    const Span self{offset, end};
    const std::size_t at =
        static_cast<std::size_t>(std::lower_bound(spans_.begin(), spans_.end(), self, byStart) - spans_.begin());
    const bool indexed = at < spans_.size() && spans_[at].start == offset && spans_[at].end == end;
    // Before it: the one of all earlier spans that reaches furthest.
    if (at > 0) {
        const std::size_t before = spans_[at - 1].end > spans_[furthestBefore_[at - 1]].end ? at - 1 : furthestBefore_[at - 1];
        if (spans_[before].end > offset) {
            overlap.found = true;
            overlap.other = spans_[before].start;
            return overlap;
        }
    }
    // After it: the nearest later span, which begins before any other.
    const std::size_t next = indexed ? at + 1 : at;
    if (next < spans_.size() && spans_[next].start < end) {
        overlap.found = true;
        overlap.other = spans_[next].start;
    }
    return overlap;
}
