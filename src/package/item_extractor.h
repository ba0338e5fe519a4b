// The extractor: finds, claims and writes one stored item of an open package into a working
// folder, and says why when the item did not come out whole.
//
// Every stored name comes from the package, which is outside input: an item whose target would
// lie outside the working folder (a ".." component, a DOS device name), whose target path has
// kMaxPath characters or more, or whose record does not lie within the package is refused
// before anything is allocated or written. So is one whose record disagrees with its entry: a
// length prefix other than the entry's length, a record that reaches into the directory or into
// another record, a zipped record that is not one member whose local header, central header and
// end record lie inside the record, and one whose entry's seal does not match the entry. A
// raw item whose bytes do not have the CRC that its entry's seal gives is not kept. An item
// that did not come out whole leaves no file
// under its name (a short write, a broken or cancelled stream, a CRC mismatch all delete what
// was written), so the runtime and every later lookup find it missing, never corrupt.
#pragma once

#include <cstdint>
#include <string>

#include "package/directory.h"
#include "package/item_failure.h"
#include "package/item_plan.h"
#include "package/mtree.h"
#include "package/records.h"
#include "platform/files.h"

class TUnpackWatcher;

// What finding an item decided, for claiming and writing it.
struct TItemPlan {
    std::string name;               // the name the item was asked for
    std::string targetPath;         // the target in the working folder
    bool present = false;           // the target exists already: nothing to write
    bool zipped = false;            // the payload is a one-member archive to unpack
    std::string destination;        // the folder an archive unpacks into
    std::uint64_t payloadOffset = 0;  // absolute offset of the payload in the package file
    std::uint32_t payloadLength = 0;
    std::uint32_t fileTime = 0;     // the entry's DOS time, for a raw item
    bool sealed = false;            // the entry's seal gives the payload's CRC
    std::uint32_t payloadCrc = 0;
};

class TItemExtractor {
public:
    // Reads items of the package open in package, whose directory's entries are entries, into
    // workFolder (trailing backslash). nameCodePage as for PathInWorkFolder (item_plan.h).
    // records is the index of the same directory's records. Nothing is copied: the four must
    // outlive the extractor.
    TItemExtractor(platform::FileHandle package, MTREE<TFileContainerTreeEntry>& entries, const TRecordIndex& records,
                   const std::string& workFolder, unsigned nameCodePage);

    // Finds the entry, checks its record against the package and forms the target path; only
    // reads. Safe to call for any name; the failure says what stopped it.
    TItemFailure Find(const std::string& name, TItemPlan& plan);
    // Tests the target's presence and makes its folders. An existing file is never overwritten:
    // equal bare names from two folders give the first one's file, and a leftover of an earlier
    // attempt counts as done (plan.present).
    TItemFailure Claim(TItemPlan& plan);
    // Writes what the plan says (nothing for a present target). Only reads the package at known
    // offsets and touches only the item's own files, so it may run on another thread beside
    // other writes. watcher (null: the Escape key of the calling thread and the progress hook,
    // as the unpacker has it) sees an archive's blocks, and a raw item's too; when it says stop,
    // the item ends there (a raw copy with TItemFault::Cancelled) and leaves no file.
    TItemFailure Write(const TItemPlan& plan, TUnpackWatcher* watcher);
    // The three in a row; on success target is the item's file in the working folder.
    TItemFailure Extract(const std::string& name, std::string& target);

    // The target in the working folder of the named item, or of an entry; "" when no entry has
    // that name or its target name is refused.
    std::string TargetOfItem(const std::string& name);
    std::string TargetOfEntry(const TFileContainerTreeEntry& entry);

    platform::FileHandle Package() const { return package_; }
    unsigned NameCodePage() const { return nameCodePage_; }

private:
    platform::FileHandle package_;
    MTREE<TFileContainerTreeEntry>& entries_;
    const TRecordIndex& records_;
    const std::string& workFolder_;
    unsigned nameCodePage_;
};
