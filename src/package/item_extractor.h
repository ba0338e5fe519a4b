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
#include <memory>
#include <string>
#include <vector>

#include "package/directory.h"
#include "package/item_failure.h"
#include "package/item_plan.h"
#include "package/mtree.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/output_folder.h"
#include "unzip/archive_range.h"

class TUnpackWatcher;

// What finding an item decided, for claiming and writing it. Holds what the item's way through
// the extractor opened (its archive, the file that claiming made), so it is moved, not copied.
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
    // A zipped item's archive, opened once by Find for both its listing and its unpacking (null
    // when it does not open), and the output path of every member, as the unpacker names them.
    TOwnedArchive archive;
    std::vector<std::string> outputs;
    // The file that claiming makes for the item, new and open: the target of a raw item, the
    // only member's output of a zipped one. Empty when the item is claimed the usual way (an
    // archive of another shape, whose unpacker finds its own way).
    std::string claimPath;
    // Where claiming placed the file (the folder's own spelling of claimPath), to be made by
    // the write; empty once made, or when the item was claimed otherwise.
    std::string place;
    platform::File output;
    // A raw item's record, length prefix first, when Find read it whole (small records are read
    // in one call); its write then reads nothing.
    std::unique_ptr<unsigned char[]> record;
};

// The records up to this length are read whole, in one call, when their item is found; a
// zipped one is then listed and unpacked from memory. An archive in place holds a window of
// this size anyway, so an item in hand holds no more than before.
inline constexpr std::uint32_t kWholeRecordRead = kArchiveReadAheadSize;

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
    // attempt counts as done (plan.present). Claimed the usual way (an unusual shape) the test
    // is made here; otherwise the folders are made and the name taken here, and Write makes the
    // item's file as a new one in the same step as the test (a file there already then counts
    // as present), so the test costs no call of its own and the creation runs on the worker.
    // A plan that is dropped unwritten must go through Abandon, which removes what was made.
    TItemFailure Claim(TItemPlan& plan);
    // Writes what the plan says (nothing for a present target). Only reads the package at known
    // offsets and touches only the item's own files, so it may run on another thread beside
    // other writes. watcher (null: the Escape key of the calling thread and the progress hook,
    // as the unpacker has it) sees an archive's blocks, and a raw item's too; when it says stop,
    // the item ends there (a raw copy with TItemFault::Cancelled) and leaves no file. buffer
    // (null: one is allocated) holds kInPlaceCopyBufferSize bytes of the caller's.
    TItemFailure Write(TItemPlan& plan, TUnpackWatcher* watcher, unsigned char* buffer = nullptr);
    // Removes what Claim made for an item that will not be written (a cancelled pass).
    static void Abandon(TItemPlan& plan);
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
    // Where the package ends, found once: every item's record is checked against it.
    std::int64_t packageEnd_ = -2;
    // What the working folder holds, known to the extractor, which alone writes there while it
    // lives: claiming an item costs no lookup of its name or its folders.
    platform::OutputFolder folder_;
};
