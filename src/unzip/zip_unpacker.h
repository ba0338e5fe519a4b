// Unpacks every entry of a ZIP archive file into a folder.
//
// The package carries each compressed item as a small archive of its own; the item extraction
// hands such an archive here in place, as a range of the open package (ExtractZipRange), and
// archive files of their own go through ExtractZipFile. minizip reads the format;
// this driver decides where each entry goes, which folders are made, when an existing file is
// kept, and what the caller is told. Nothing survives a call.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "unzip/archive_range.h"
#include "unzip/unpack_damage.h"

// Result codes besides minizip's own, which are passed through unchanged (UNZ_OK 0 for success,
// UNZ_ERRNO -1 for a short write, UNZ_INTERNALERROR -104 when the copy buffer cannot be had,
// UNZ_CRCERROR -105 when an entry's data does not match its CRC, UNZ_BADZIPFILE -103 and the
// others for archives that minizip cannot walk).
inline constexpr int EXTRACT_UNSUPPORTED_METHOD = -107;  // neither stored (0) nor deflated (8)
// The unpacker's own failures: no archive, a refused member name, data that does not inflate, a
// folder or file it could not make, and a member whose written bytes are fewer than its header's
// size (TUnpackDamage says how many).
inline constexpr int EXTRACT_FAILED = -200;
inline constexpr int EXTRACT_CANCELLED = -201;  // Escape key down, or the progress hook said stop

// The size of one read-and-write step of ExtractZipFile, and so of each call of the progress
// hook there.
inline constexpr unsigned kExtractCopyBufferSize = 8192;
// The step of ExtractZipRange: a large item costs one key test, one hook call and one system
// write per 256 KiB instead of per 8 KiB, and the memory an unpacking holds stays this small
// whatever the item's size.
inline constexpr unsigned kInPlaceCopyBufferSize = 256 * 1024;
// Room for a stored name and its terminator. Longer names are refused rather than cut, since a
// cut name would put the entry somewhere else than the archive meant.
inline constexpr unsigned kExtractNameBufferSize = 260;

// Unpacks all entries of the archive file into targetFolder (with or without a trailing
// backslash), or beside the archive when targetFolder is null. With keepStoredPaths the stored
// folders are made below the target, otherwise every file lands directly in it under its bare
// name. With overwrite false a file that exists already is left as it is and counts as done.
//
// The first failing entry ends the work; the entries written whole before it stay. The failing
// or cancelled entry's own output file is deleted again (a short write, a broken stream, a
// stream that ends before the header's size, a cancel, a CRC mismatch found after the last
// byte), so no file stays that did not come out whole. With damage, what a failing entry's
// EXTRACT_FAILED or CRC error stands for is told there (TUnpackDamage: its bytes' own check, no
// archive, a device name, data the inflater refuses); it stays Kind::None otherwise. The progress hook is called with total and count
// -1 before the first entry and -2 after the last, whatever the result.
//
// The archive is outside input: with keepStoredPaths, an entry whose stored name is absolute,
// names a drive or climbs with a ".." component is refused with EXTRACT_FAILED before anything
// of it is written, so nothing lands outside the target folder. An entry whose name as it
// would be used (the bare name, or with keepStoredPaths every component) is a DOS device name
// (COM1, aux.txt, NUL.dat...) is refused the same way before anything is opened.
int ExtractZipFile(const char* archivePath, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                   TUnpackDamage* damage = nullptr);

// Both passes over an open archive that stands at its first entry: the size pass that adds up
// the uncompressed sizes, then the unpack pass. A null target folder gives EXTRACT_FAILED.
int ExtractAllEntries(unzFile archive, const char* targetFolder, bool keepStoredPaths, bool overwrite);

// Unpacks the archive's current entry. totalSize is what the progress hook is told as total.
int ExtractCurrentEntry(unzFile archive, std::uint32_t totalSize, const char* targetFolder, bool keepStoredPaths,
                        bool overwrite);

// Sets the creation and last-write times of an existing file from a DOS date (high 16 bits)
// and time (low 16 bits) taken as local time. Failures are ignored: a file whose time cannot be
// set, or an archive time that names no real day, leaves the file with the time it has.
void SetFileTimeFromDos(const char* path, std::uint32_t dosDateTime);

// The progress hook. name is "" with total and count -1 before the first entry and -2 after the
// last; in between it is the output path, the total size of all entries and the bytes just
// written. False asks to stop. Without an installed hook it does nothing and returns true,
// which is what the launcher wants.
bool ExtractProgress(const char* name, int total, int count);

// What an unpacking in place tells its caller after each block it has written, instead of
// testing the calling thread's Escape key and calling the progress hook. The launcher's
// extraction uses it to move the bar by bytes and to cancel from the user-interface thread
// while the unpacking runs on a worker, whose own key state never sees a key.
class TUnpackWatcher {
public:
    virtual ~TUnpackWatcher() = default;
    // outputPath is the file being written, totalSize the uncompressed size of all entries,
    // bytes what was just written. False abandons the entry: EXTRACT_CANCELLED.
    virtual bool BlockWritten(const char* outputPath, std::uint32_t totalSize, std::uint32_t bytes) = 0;
};

// Unpacks the archive that occupies range of an open file, read in place (archive_range.h),
// into targetFolder, exactly as ExtractZipFile unpacks an archive file: the same output paths,
// folders, times, overwrite rule, refusals and result codes, EXTRACT_FAILED when the range
// holds no archive or targetFolder is null. The copy steps are kInPlaceCopyBufferSize. With a
// watcher, it alone is told of every block and decides on cancelling, and neither the Escape
// key nor the progress hook is consulted, so several unpackings may run on threads of their
// own at once; without one, the Escape key of the calling thread and the progress hook are, as
// in ExtractZipFile, and the hook sees -1 and -2 around the work.
//
// nameCodePage 0 (the launcher's case) takes the stored names as the system's own text; a code
// page converts them from it to UTF-8, for a tool whose file names are UTF-8. damage as for
// ExtractZipFile.
int ExtractZipRange(const TArchiveRange& range, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                    TUnpackWatcher* watcher, unsigned nameCodePage = 0, TUnpackDamage* damage = nullptr);

// A member's output file made by the caller before the unpacking: a new, empty file open for
// writing under path, the output path that the archive's only member has (ListZipOutputs).
// The unpacking writes the member into it, sets its times through the handle and closes it,
// instead of making the member's folders and opening the file itself. A member that does not
// come out whole, or that writes nothing at all (the archive turns out to hold something
// else), leaves no file there either: kept says whether the file stayed.
struct TClaimedOutput {
    platform::File file;
    std::string path;
    bool kept = false;
};

// ExtractZipRange for an archive opened with OpenArchiveRange and standing at its first entry,
// so that one opening serves both ListZipOutputs and the unpacking; the archive stays open.
// claimed (may be null) is the output made beforehand, for an archive of one member. buffer
// (may be null: one is allocated) holds kInPlaceCopyBufferSize bytes, for a caller that keeps
// one per worker whatever the number of archives.
int ExtractZipArchive(unzFile archive, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                      TUnpackWatcher* watcher, unsigned nameCodePage, TUnpackDamage* damage, TClaimedOutput* claimed,
                      unsigned char* buffer);

// ListZipRangeOutputs for an archive that is open already (OpenArchiveRange); it stands at its
// first entry again afterwards, ready for ExtractZipArchive.
bool ListZipOutputs(unzFile archive, const char* targetFolder, bool keepStoredPaths,
                    std::vector<std::string>& outputPaths, unsigned nameCodePage = 0);

// The output path of every entry that ExtractZipRange would write with the same arguments, in
// archive order, without writing anything. True when every entry could be read; false when the
// range holds no archive or an entry could not be read, and then outputPaths holds the entries
// before it, which are at most what an unpacking would write, since its size pass fails there.
bool ListZipRangeOutputs(const TArchiveRange& range, const char* targetFolder, bool keepStoredPaths,
                         std::vector<std::string>& outputPaths, unsigned nameCodePage = 0);

// Installs the function that ExtractProgress hands its calls to (null: none), returning the
// one installed before. Lets a caller watch the unpacking or stop it.
using TExtractProgressHook = bool (*)(const char* name, int total, int count);
TExtractProgressHook SetExtractProgressHook(TExtractProgressHook hook);
