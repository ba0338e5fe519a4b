// TFileContainer: an opened package, the directory read from it, and the working folder its
// items go to. It holds the state of one package and composes the parts that do the work:
// the directory and its lookups (directory.h), the item plan (item_plan.h), the extractor
// (item_extractor.h), the extraction pass (extraction_pass.h) and the runtime's start
// (runtime_start.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/string_lists.h"
#include "package/directory.h"
#include "package/extraction_pass.h"
#include "package/item_extractor.h"
#include "package/records.h"
#include "package/runtime_start.h"
#include "platform/files.h"

class TFileContainer : public TPackageDirectory {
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

    // Loads the directory of the file open in handle (TPackageDirectory::Load).
    bool ReadDirectory();

    // The launcher's start: opens the package at packagePath read-only, reads its directory,
    // runs the extraction pass over unpackList into workFolder with progress told to progress
    // (null: none), closes the package and starts the runtime (StartRuntime, runtime_start.h)
    // with windowHandle on its command line. What became of the items and the start is in
    // lastLaunch. False, with nothing extracted or started, when the file cannot be opened,
    // carries no readable directory, or the container holds an open file already; true in
    // every other case. With cancel raised before the runtime's start (during the pass, or
    // before it), the pass stops (RunExtractionPass) and nothing is started:
    // lastLaunch.cancelled says so.
    bool UnpackAndLaunch(const std::string& packagePath, std::uintptr_t windowHandle, TPassObserver* progress = nullptr,
                         const TPassCancel* cancel = nullptr);

    // Opens the package read-only and loads its directory, as the launcher's start does, but
    // extracts and starts nothing. On success the file stays open (and is closed by the
    // destructor) and packageFolder is the drive and folder of packagePath with exactly one
    // trailing backslash ("" for a path without a drive). False, with no file left open, when
    // the file cannot be opened, carries no readable directory, or the container holds an open
    // file already.
    // With stored, the directory block that the caller read already is loaded from there
    // when it is the file's (TPackageDirectory::Load).
    bool OpenPackage(const std::string& packagePath, const TStoredDirectory* stored = nullptr);

    // The luggage file or folder that the build machine knew as name, beside the package
    // (TPackageDirectory::FindLuggagePlace with packageFolder).
    bool FindLuggage(const char* name, bool isFolder, std::string& result);

    // A name that is luggage (FindLuggage) is not in the package: false, with *storedName set
    // to its place beside the package. Otherwise needs the open file of OpenPackage.
    // With isFolder and a list: the folder listing (TPackageDirectory::ListFolderItems with
    // filter). Otherwise the exact lookup of the name (with isFolder, with one trailing
    // backslash): *storedName becomes the item's name outside the package (altPath when set,
    // else path), currentEntry a copy of its entry and currentLength the length prefix of its
    // record, and the file is left at the first payload byte, from where the caller reads
    // currentLength bytes. False for a missing item, a blank name or one of 260 characters or
    // more, no open file, a record that does not lie wholly within the file, that reaches into
    // the directory or into another record, and an entry that does not match its seal (then
    // currentLength is 0 and nothing after the file's end has been read). With storedName
    // given it is first set to name itself, so that it names something whatever the result.
    bool LocateItem(const char* name, bool isFolder, TUSStrings* list, int filter, std::string* storedName);

    // The extractor over the open package, the entries and the working folder (item_extractor.h);
    // it refers to this container, which must outlive it.
    TItemExtractor Extractor();
    // Extracts one item into the working folder (TItemExtractor::Extract): true when its file
    // is in place, unpacked whole now or present already; target is set only then. failure,
    // when given, receives the reason.
    bool ExtractItem(const std::string& name, std::string& target, TItemFailure* failure = nullptr);
    // Rewrites a stored path into its target below the working folder (RelativeTargetPath);
    // an empty path stays empty.
    void MakeTargetPath(std::string& path);

    std::string packageFolder;                // folder of the package file, trailing backslash
    platform::FileHandle handle = platform::kNoFile;
    bool ownsHandle = false;                  // the destructor closes handle only when set
    TUSStrings createdFiles;                  // deleted when the container goes
    std::string workFolder;                   // target of extraction, trailing backslash
    // The code page of the stored names when this process's file names are UTF-8 instead (the
    // tools'); the targets are converted from it. 0, the launcher's case: the stored names are
    // the system's own ANSI text and go to it unchanged.
    unsigned nameCodePage = 0;
    std::uint32_t currentLength = 0;          // length prefix of the item last located
    TFileContainerTreeEntry currentEntry;     // the entry last located
    TLaunchResult lastLaunch;                 // what the last UnpackAndLaunch did

private:
    // Opens packagePath into handle and reads its directory; false leaves handle closed.
    bool OpenAndRead(const std::string& packagePath, const TStoredDirectory* stored = nullptr);
};

// Unpacks the title at packagePath into container.workFolder exactly as the launcher's start
// does (the listed items in list order, progress told to progress), but starts nothing; with
// everyItem the stored entries that the unpack list does not name follow, in key order. The
// package is closed again at the end. result receives every item's outcome, the listed ones
// first. False when it cannot be opened or its directory cannot be read.
// With cancel raised the pass stops as RunExtractionPass says, and no unlisted item follows.
bool UnpackTitle(TFileContainer& container, const std::string& packagePath, bool everyItem, TPassObserver* progress,
                 TPassResult& result, const TPassCancel* cancel = nullptr);
