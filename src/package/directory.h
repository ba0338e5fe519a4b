// The package's directory: loading it from the open package file, the records and trees it
// holds, and the lookups a title's runtime makes in it without unpacking anything.
//
// The directory block's layout, from the magic to the luggage folders, is defined in
// package/package_format.h; the trailer is the package's last 4 bytes, or, in a signed title,
// the last 4 before the certificate table and the zero padding in front of it
// (package/pe_image.h). TFileContainer (file_container.h) holds one directory and offers these
// lookups under the system's own names (FindLuggage, LocateItem).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/string_lists.h"
#include "package/mtree.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/memory.h"

// Listing filters of a folder listing (ListFolderItems, TFileContainer::LocateItem).
inline constexpr int kListBelow = 0;                  // every item in the folder or any folder below it
inline constexpr int kListDirect = 10;                // only items directly in the folder
inline constexpr int kListDirectPictures = 11;        // pictures directly in the folder
inline constexpr int kListPicturesBelow = 13;         // pictures in the folder or below it

// True when the text from the last dot of path on is, in upper case, one of the picture
// extensions a title's runtime shows: .ICO .WMF .EMF .BMP .DIB .PCX .TGA .GIF .TIF .PCD .PNG.
// A path without a dot is no picture. JPEG files are not among them: a title stores its JPEG
// picture as a raw item and reads it by name.
bool IsPictureName(const char* path);

// The records the directory names, sorted by offset once per load, so that whether one record
// reaches into the directory block or into another record is told in O(log n) for each of up to
// 10^5 entries. A record spans its 4-byte length prefix and the entry's length; entries that
// name the very same span share one record and do not overlap each other.
class TRecordIndex {
public:
    struct TOverlap {
        bool found = false;
        bool directory = false;    // it reaches into the directory block (and the trailer)
        std::uint64_t other = 0;   // where the directory or the other record begins
    };

    // Indexes every entry's record; directoryOffset is where the directory block begins.
    void Build(MTREE<TFileContainerTreeEntry>& entries, std::uint64_t directoryOffset);
    // The same from count entries as the directory stores them (kEntryStoredSize bytes each),
    // which the loader has at hand before the tree is built.
    void BuildFromStored(const unsigned char* entryBytes, std::uint32_t count, std::uint64_t directoryOffset);
    // What the record at offset with a payload of length bytes reaches into, if anything. A
    // record that is not indexed (an entry added after the load) is compared all the same.
    TOverlap OverlapOf(std::uint64_t offset, std::uint64_t length) const;

    // The same built in steps, for a loader that sees the stored entries a piece at a time:
    // Clear, AddStored for each piece, then Finish.
    void Clear();
    void AddStored(const unsigned char* entryBytes, std::uint32_t count);
    // Sorts the spans, drops repeats and finds, for each, the furthest reach before it.
    void Finish(std::uint64_t directoryOffset);

private:
    struct Span {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Span> spans_;       // by start, then end; no two alike
    // For each span, the one of the spans before it that reaches furthest.
    std::vector<std::size_t> furthestBefore_;
    std::uint64_t directoryOffset_ = 0;
    bool built_ = false;
};

// The directory block of a package as a caller read it already: the bytes from its offset up
// to the trailer. A tool that reads the block for its own checks hands it to the loader, so
// that one command reads the directory once.
struct TStoredDirectory {
    std::uint32_t offset = 0;            // the trailer's value
    const unsigned char* bytes = nullptr;
    std::uint64_t size = 0;              // up to where the trailer begins
    // When the bytes lie in these pages, the loader gives back each part of them once it has
    // decoded it; the caller must not read them after the load.
    platform::PageBuffer* pages = nullptr;
    // False for a caller that shows no seals (qvbpack list): the entries' seals are not
    // checked, which is a CRC of every entry, and stay None.
    bool checkSeals = true;
};

struct TPackageDirectory {
    TUSStrings unpackList;                    // names to unpack at start, in directory order
    std::string runtimePath;
    std::string contentPath;
    std::uint8_t packageFlags = 0;
    std::uint32_t directoryOffset = 0;        // the trailer's value
    MTREE<TFileContainerTreeEntry> entries;   // keyed by path, case-insensitively
    MTREE<TLuggageInfo> luggageFiles;
    MTREE<TLuggageInfo> luggageFolders;
    TRecordIndex records;                     // the entries' records by offset, built by Load

    // Loads the directory of the package open in file. On success the flag byte and both paths
    // are replaced, the unpack names not yet in unpackList are appended in directory order,
    // and the three trees hold exactly the directory's records.
    //
    // False when the trailer, the magic or any part of the directory cannot be read in full
    // within the bytes before the trailer: then nothing but directoryOffset has changed (it
    // holds the trailer's value, or 0 when there is no trailer to read). Bytes left between
    // the last record list and the trailer are tolerated. The items' offsets and lengths are
    // not checked here, only indexed (records); whoever reads an item checks them against the
    // file, the directory and each other.
    //
    // With stored, the block is taken from there instead of the file when it is the block that
    // the file's trailer points at, from there to the trailer; otherwise it is read.
    bool Load(platform::FileHandle file, const TStoredDirectory* stored = nullptr);

    // Maps a build-machine path to where that file or folder lies beside the package, whose
    // folder is packageFolder. The name is taken without leading and trailing blanks (character
    // 32 only). With isFolder the last component counts as a file name and is dropped, so
    // "C:\a\b" looks up "C:\a\" and "C:\a\b\" looks up itself. The key is found
    // case-insensitively in luggageFolders or luggageFiles; result becomes packageFolder
    // followed by the record's location, whose leading "X:\" (any first character, then a colon
    // and a backslash) stands for the package's folder and is dropped; any other location is
    // appended whole. False, with result unchanged, for a null, empty or blank name, a folder
    // name without a drive, a key of 260 characters or more (no record can hold one) and a name
    // without a record.
    bool FindLuggagePlace(const char* name, bool isFolder, const std::string& packageFolder, std::string& result);

    // Appends to list (not emptied first) the stored items whose folder (drive and folder part
    // of the stored path, compared in one letter case) contains the key: name without the
    // blanks around it and with exactly one trailing backslash. filter (the kList... values)
    // chooses which. True when the list then holds anything; false for a null or blank name and
    // a key of 260 characters or more.
    bool ListFolderItems(const char* name, int filter, TUSStrings& list);

    // The entry of the stored item named name (without the blanks around it), found
    // case-insensitively. False for a null or blank name, one of 260 characters or more, and a
    // name without an entry.
    bool FindStoredItem(const char* name, TFileContainerTreeEntry& entry);
};

// Positions file at the first payload byte of the entry's record and gives the record's length
// prefix. The offset and the prefix come from the package, which is outside input: false, with
// length 0 and nothing after the package's end read, when the record does not lie wholly within
// the package (in a signed title the file ends with the certificate table, which is no part of
// it), its prefix differs from the entry's length, or a read fails.
bool SeekToPayload(platform::FileHandle file, const TFileContainerTreeEntry& entry, std::uint32_t& length);
