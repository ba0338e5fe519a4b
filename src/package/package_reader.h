// TPackageReader: what a title's runtime program needs to read the items that stay in the
// launcher's package, without unpacking anything.
//
// The launcher starts the runtime with "-loadexternal_file=<launcher path>?<content>?<window>".
// The launcher path names the file that carries the package; the runtime opens it here and
// reads stored items in place, or finds the luggage files shipped beside it. An example is in
// docs/package-reader.md; tools/demo-runtime uses it.
//
// Link the static library qvb_package (CMake: target_link_libraries(<runtime> PRIVATE
// qvb_package)); it brings the platform, base, working-folder and unzip libraries it needs.
// Paths are Windows paths on both backends (on the host port "Z:\a\b" names /a/b).
//
// The reader is a thin layer over TFileContainer's lookups (package/file_container.h), which stay
// reachable through Container() for anything not offered here. Like the container it is used
// by one thread; results are booleans, nothing throws, and the package file is closed when the
// reader goes or Close() is called.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/string_lists.h"
#include "package/file_container.h"
#include "package/directory.h"
#include "package/records.h"

class TPackageReader {
public:
    TPackageReader() = default;
    TPackageReader(const TPackageReader&) = delete;
    TPackageReader& operator=(const TPackageReader&) = delete;
    ~TPackageReader() = default;

    // Opens the package at packagePath and loads its directory; a package open before is
    // closed first. False when the file cannot be opened or carries no readable package; the
    // reader is closed then.
    bool Open(const std::string& packagePath);
    void Close();
    bool IsOpen() const;

    // Every stored entry, in the directory's key order. Empty when closed.
    std::vector<TFileContainerTreeEntry> Entries() const;
    // The stored paths below folder (with or without its trailing backslash), chosen by filter
    // (kListBelow, kListDirect, kListDirectPictures, kListPicturesBelow). False when none.
    bool ListFolder(const std::string& folder, int filter, std::vector<std::string>& paths);

    // Finds the stored item and leaves the package file at its first payload byte. length is
    // the payload's size, entry a copy of its directory entry. False when it is not stored, is
    // luggage (see FindLuggage), or its record does not lie within the file, reaches into the
    // directory or another record, or its entry does not match its seal.
    bool Locate(const std::string& name, std::uint32_t& length, TFileContainerTreeEntry& entry);
    // Reads up to count bytes of the located payload from the file's position; never past the
    // payload's end. Bytes read, 0 at the payload's end, -1 on failure or without a Locate.
    std::int64_t Read(void* buffer, std::uint32_t count);
    // The whole payload of the stored item, in one go: the file's bytes for a raw item, the
    // one-member ZIP archive for a compressed one (entry.storage bit 0). False, too, when the
    // entry's seal gives a CRC that the bytes read do not have: the item was damaged. Locate and
    // Read hand over the bytes as they are; entry.seal.payloadCrc is there to check them by.
    bool ReadItem(const std::string& name, std::string& bytes);

    // Where the luggage file (or, with isFolder, folder) that the build machine knew as name lies
    // beside the package: the package's own folder followed by the recorded location.
    bool FindLuggage(const std::string& name, bool isFolder, std::string& place);

    // The package's folder, with a trailing backslash; "" when closed.
    std::string PackageFolder() const;
    // Null when closed.
    TFileContainer* Container() { return container_.get(); }

private:
    std::unique_ptr<TFileContainer> container_;
    std::uint32_t left_ = 0;     // bytes of the located payload not read yet
    bool located_ = false;
};
