// TFileContainer: an opened package, the directory read from it, and the working folder its
// items go to.
//
// The package sits behind the launcher's own program image; its layout, from the item records
// to the trailer, is described and defined in package/package_format.h.
#pragma once

#include <cstdint>
#include <string>

#include "base/string_lists.h"
#include "package/mtree.h"
#include "package/package_format.h"
#include "package/records.h"
#include "platform/files.h"

class TUnpackWatcher;

// What the first half of an item's extraction found out, for the second (see PrepareItem).
struct TItemPlan {
    std::string targetPath;         // the target below the working folder
    bool present = false;           // the target exists already: nothing to write
    bool zipped = false;            // the payload is a one-member archive to unpack
    std::string destination;        // the folder an archive unpacks into
    std::uint64_t payloadOffset = 0;  // absolute offset of the payload in the package file
    std::uint32_t payloadLength = 0;
    std::uint32_t fileTime = 0;     // the entry's DOS time, for a raw item
};

class TFileContainer {
public:
    // With createWorkFolder the working folder is a fresh one below the user's temporary
    // folder; otherwise it is the running program's own folder. Either ends in a backslash
    // (the fresh one is "" when no folder could be had).
    explicit TFileContainer(bool createWorkFolder);
    TFileContainer(const TFileContainer&) = delete;
    TFileContainer& operator=(const TFileContainer&) = delete;
    // Deletes the files in createdFiles (failures ignored), frees the trees, then closes
    // handle when it is open and ownsHandle is set.
    ~TFileContainer();

    // Loads the directory of the file open in handle. On success the flag byte and both paths
    // are replaced, the unpack names not yet in unpackList are appended in directory order,
    // and the three trees hold exactly the directory's records.
    //
    // False when the trailer, the magic or any part of the directory cannot be read in full
    // within the bytes before the trailer: then nothing but directoryOffset has changed (it
    // holds the trailer's value, or 0 when there is no trailer to read). Bytes left between
    // the last record list and the trailer are tolerated. The items' offsets and lengths are
    // not checked here; whoever reads an item checks them against the file.
    bool ReadDirectory();

    // Item extraction and the start of the runtime (extraction.cpp, launch.cpp).
    //
    // ExtractItem is true when the item's file is in place: unpacked whole now, or present
    // already. False for an item that did not come out whole; then no file stays under its
    // name (a short write, a broken or cancelled stream, a CRC mismatch all delete what was
    // written), so the runtime finds the file missing, never corrupt. target is set only on true.
    bool ExtractItem(const std::string& name, std::string& target);
    // ExtractItem in its two halves: PrepareItem finds the entry, checks its record, forms the
    // target path, tests its presence and makes its folders; WriteItem then writes what the
    // plan says (nothing for a present target). The second half only reads the package at
    // known offsets and touches only the item's own files, so it may run on another thread.
    // WriteItem's watcher (null: the Escape key and the progress hook) sees an archive's blocks,
    // and a raw item's too, whose copy it cannot stop.
    // PrepareItem is FindItem, which only reads (the entry, its record, the target path), and
    // then ClaimItem, which tests the target's presence and makes its folders.
    bool PrepareItem(const std::string& name, TItemPlan& plan);
    bool FindItem(const std::string& name, TItemPlan& plan);
    bool ClaimItem(TItemPlan& plan);
    bool WriteItem(const TItemPlan& plan, TUnpackWatcher* watcher);
    void MakeTargetPath(std::string& path);
    // The path ExtractItem writes the named item to; "" when no entry has that name or its
    // target name is refused.
    std::string TargetOfItem(const std::string& name);
    std::string TargetOfEntry(const TFileContainerTreeEntry& entry);
    // Unpacks the unpack list in list order, moving the progress bar; returns how many items
    // failed and adds each one's name to failedItems.
    int RunExtractionPass();
    bool UnpackAndLaunch(bool launch, const std::string& packagePath, std::uintptr_t windowHandle);
    bool runtimeStarted = false;             // the shell's answer of the last launch
    // The last launch started nothing because the runtime's own item or the content file's
    // item did not come out whole.
    bool essentialItemFailed = false;
    TUSStrings failedItems;                  // names of the items that did not come out whole
    // True when an item of failedItems has this target path (compared without regard to case).
    bool ItemFailedFor(const std::string& target);

    // Reading the package in place (lookups.cpp; documented in package/lookups.h).
    bool OpenPackage(const std::string& packagePath);
    bool FindLuggage(const char* name, bool isFolder, std::string& result);
    bool LocateItem(const char* name, bool isFolder, TUSStrings* list, int filter, std::string* storedName);

    std::string packageFolder;                // folder of the package file, trailing backslash
    platform::FileHandle handle = platform::kNoFile;
    bool ownsHandle = false;                  // the destructor closes handle only when set
    TUSStrings createdFiles;                  // deleted when the container goes
    TUSStrings unpackList;                    // names to unpack at start, in directory order
    std::string runtimePath;
    std::string contentPath;
    std::uint8_t packageFlags = 0;
    std::string workFolder;                   // target of extraction, trailing backslash
    // The code page of the stored names when this process's file names are UTF-8 instead (the
    // tools'); the targets are converted from it. 0, the launcher's case: the stored names are
    // the system's own ANSI text and go to it unchanged.
    unsigned nameCodePage = 0;
    std::uint32_t directoryOffset = 0;        // the trailer's value
    std::uint32_t currentLength = 0;          // length prefix of the item last located
    TFileContainerTreeEntry currentEntry;     // the entry last located
    MTREE<TFileContainerTreeEntry> entries;   // keyed by path, case-insensitively
    MTREE<TLuggageInfo> luggageFiles;
    MTREE<TLuggageInfo> luggageFolders;
};
