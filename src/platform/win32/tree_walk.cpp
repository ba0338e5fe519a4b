#include "platform/tree_walk.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/dos_time.h"
#include "platform/errors.h"

namespace platform {

namespace {

HANDLE ToHandle(FileHandle file) { return LongToHandle(file); }

FileIdentity IdentityOfHandle(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(ToHandle(file), &information)) return FileIdentity{};
    FileIdentity identity;
    identity.known = true;
    identity.volume = information.dwVolumeSerialNumber;
    identity.node = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

InputFacts Unreadable() {
    InputFacts facts;
    facts.kind = InputKind::Unreadable;
    facts.error = static_cast<int>(LastSystemError());
    return facts;
}

}  // namespace

// Windows reports a file's attributes, size and times through its handle; the looks here are
// those the build made before, in one place.
InputFacts InspectInput(const std::string& path) {
    const std::uint32_t attributes = GetAttributes(path);
    if (attributes == kNoAttributes) return InputFacts{};
    if ((attributes & kAttrDirectory) != 0) {
        InputFacts facts;
        facts.kind = InputKind::Folder;
        return facts;
    }
    File file(path, OpenMode::Read);
    if (!file.IsOpen()) return Unreadable();
    const std::int64_t size = FileSize(file.Get());
    if (size < 0) return Unreadable();
    InputFacts facts;
    facts.kind = InputKind::File;
    facts.size = static_cast<std::uint64_t>(size);
    facts.timeKnown = LastWriteTimeDosOf(file.Get(), facts.dosTime);
    if (!facts.timeKnown) facts.dosTime = 0;
    facts.identity = IdentityOfHandle(file.Get());
    facts.openName = path;
    return facts;
}

FileHandle OpenInput(const InputFacts& facts) { return OpenFile(facts.openName, OpenMode::Read); }

bool LastWriteTimeDosOf(FileHandle file, std::uint32_t& dosDateTime) {
    FILETIME write, local;
    if (!GetFileTime(ToHandle(file), nullptr, nullptr, &write)) return false;
    if (!FileTimeToLocalFileTime(&write, &local)) return false;
    WORD date = 0, time = 0;
    // A time outside 1980 to 2107, as GetLastWriteTimeDos refuses it.
    if (!FileTimeToDosDateTime(&local, &date, &time)) return false;
    dosDateTime = DosDateTimeOfWords(date, time);
    return true;
}

FileIdentity IdentityOf(const std::string& path) {
    File file(path, OpenMode::Read);
    if (!file.IsOpen()) return FileIdentity{};
    return IdentityOfHandle(file.Get());
}

bool WalkTree(const std::string& hostFolder, WalkedTree& tree, std::string& reason) {
    namespace fs = std::filesystem;
    const fs::path folder(hostFolder.empty() ? std::string(".") : hostFolder);
    std::error_code ec;
    // Links to folders are named but not entered, as everywhere in the walk.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        const std::string relative = walk->path().lexically_relative(folder).generic_string();
        std::error_code kindError;
        if (walk->is_directory(kindError)) {
            tree.folders.push_back(relative);
        } else if (walk->is_regular_file(kindError)) {
            tree.files.push_back({relative, InspectInput(walk->path().string())});
        }
    }
    if (ec) {
        reason = ec.message();
        return false;
    }
    return true;
}

}  // namespace platform
