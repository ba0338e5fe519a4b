#include "package/file_container.h"

#include <string>

#include "base/path_helpers.h"
#include "package/item_plan.h"
#include "workdir/naming.h"

TFileContainer::TFileContainer(bool createWorkFolder) {
    if (createWorkFolder) {
        workFolder = ChooseWorkFolder();
    } else {
        char folder[kMaxPath];
        workFolder = GetProgramFolder(folder);
        AddTrailingBackslash(workFolder);
    }
}

TFileContainer::~TFileContainer() {
    for (int i = 0; i < createdFiles.Count(); ++i) platform::DeleteFile(createdFiles.At(i));
    luggageFolders.Clear();
    luggageFiles.Clear();
    entries.Clear();
    packageFolder.clear();
    runtimePath.clear();
    contentPath.clear();
    workFolder.clear();
    createdFiles.Clear();
    unpackList.Clear();
    if (handle != platform::kNoFile && ownsHandle) {
        platform::CloseFile(handle);
        handle = platform::kNoFile;
    }
}

bool TFileContainer::ReadDirectory() { return Load(handle); }

bool TFileContainer::OpenAndRead(const std::string& packagePath, const TStoredDirectory* stored) {
    if (handle != platform::kNoFile) return false;
    // Others may go on reading and writing the file: the launcher only ever reads its own
    // executable, which the system holds open anyway while it runs.
    handle = platform::OpenFile(packagePath, platform::OpenMode::Read);
    if (handle == platform::kNoFile) return false;
    if (!Load(handle, stored)) {
        platform::CloseFile(handle);
        handle = platform::kNoFile;
        return false;
    }
    return true;
}

bool TFileContainer::UnpackAndLaunch(const std::string& packagePath, std::uintptr_t windowHandle,
                                     TPassObserver* progress, const TPassCancel* cancel) {
    if (handle != platform::kNoFile) return false;
    lastLaunch = TLaunchResult();
    if (!OpenAndRead(packagePath)) return false;
    {
        // Ended before anything else looks at the working folder: the extractor's knowledge
        // of what it made goes with it (platform/output_folder.h).
        TItemExtractor extractor = Extractor();
        lastLaunch.pass = RunExtractionPass(extractor, unpackList, progress, cancel);
    }
    // Closed before the runtime starts: the runtime opens the same file itself to read the
    // items that stay in the package.
    platform::CloseFile(handle);
    handle = platform::kNoFile;
    // A start the user cancelled starts nothing, whatever came out before the cancel: the
    // runtime was never meant to run on a folder cut short.
    if (cancel != nullptr && cancel->Raised()) {
        lastLaunch.cancelled = true;
        return true;
    }
    StartRuntime(workFolder, runtimePath, contentPath, windowHandle, unpackList, entries, nameCodePage, lastLaunch);
    return true;
}

bool TFileContainer::OpenPackage(const std::string& packagePath, const TStoredDirectory* stored) {
    if (!OpenAndRead(packagePath, stored)) return false;
    // The file stays open for reading items in place, and the luggage beside the package is
    // found relative to the package's own folder.
    std::string folder;
    if (GetDriveAndFolder(packagePath, folder)) AddTrailingBackslash(folder);
    packageFolder = folder;
    ownsHandle = true;
    return true;
}

bool TFileContainer::FindLuggage(const char* name, bool isFolder, std::string& result) {
    return FindLuggagePlace(name, isFolder, packageFolder, result);
}

bool TFileContainer::LocateItem(const char* name, bool isFolder, TUSStrings* list, int filter,
                                std::string* storedName) {
    if (storedName != nullptr) *storedName = name != nullptr ? name : "";

    std::string beside;
    if (FindLuggage(name, isFolder, beside)) {
        // Luggage lies beside the package, not in it: the caller opens it there.
        if (storedName != nullptr) *storedName = beside;
        return false;
    }
    if (name == nullptr || *name == '\0' || handle == platform::kNoFile) return false;
    if (isFolder && list != nullptr) return ListFolderItems(name, filter, *list);

    std::string key = LookupKey(name);
    if (key.empty()) return false;
    if (isFolder) AddTrailingBackslash(key);
    TFileContainerTreeEntry entry;
    if (!FindStoredItem(key.c_str(), entry)) return false;
    if (storedName != nullptr) *storedName = entry.altPath[0] != '\0' ? entry.altPath : entry.path;
    currentEntry = entry;
    currentLength = 0;
    // The runtime reads what it is handed as the item: a damaged entry, or a record that reaches
    // into the directory or another record, would hand it bytes of something else, which the
    // extraction refuses for the same reasons.
    if (entry.seal.state == TEntrySeal::State::Broken) return false;
    if (records.OverlapOf(entry.offset, entry.length).found) return false;
    return SeekToPayload(handle, entry, currentLength);
}

TItemExtractor TFileContainer::Extractor() { return TItemExtractor(handle, entries, records, workFolder, nameCodePage); }

bool TFileContainer::ExtractItem(const std::string& name, std::string& target, TItemFailure* failure) {
    const TItemFailure result = Extractor().Extract(name, target);
    if (failure != nullptr) *failure = result;
    return !result.Failed();
}

void TFileContainer::MakeTargetPath(std::string& path) {
    if (path.empty()) return;
    path = workFolder + RelativeTargetPath(path);
}

bool UnpackTitle(TFileContainer& container, const std::string& packagePath, bool everyItem, TPassObserver* progress,
                 TPassResult& result, const TPassCancel* cancel) {
    result = TPassResult();
    if (!container.OpenPackage(packagePath)) return false;
    TItemExtractor extractor = container.Extractor();
    result = RunExtractionPass(extractor, container.unpackList, progress, cancel);
    if (everyItem && !(cancel != nullptr && cancel->Raised())) ExtractUnlistedItems(extractor, container.entries, container.unpackList, result);
    platform::CloseFile(container.handle);
    container.handle = platform::kNoFile;
    container.ownsHandle = false;
    return true;
}
