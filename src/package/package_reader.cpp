#include "package/package_reader.h"

#include <new>

#include "platform/files.h"

bool TPackageReader::Open(const std::string& packagePath) {
    Close();
    // A fresh container each time: its unpack list only ever grows, and a second directory
    // read into the same one would keep the first package's names.
    std::unique_ptr<TFileContainer> container(new (std::nothrow) TFileContainer(false));
    if (!container || !container->OpenPackage(packagePath)) return false;
    container_ = std::move(container);
    return true;
}

void TPackageReader::Close() {
    container_.reset();
    left_ = 0;
    located_ = false;
}

bool TPackageReader::IsOpen() const { return container_ && container_->handle != platform::kNoFile; }

std::vector<TFileContainerTreeEntry> TPackageReader::Entries() const {
    std::vector<TFileContainerTreeEntry> result;
    if (!container_) return result;
    const int count = container_->entries.Count();
    result.reserve(static_cast<std::size_t>(count));
    for (int rank = 0; rank < count; ++rank) {
        TFileContainerTreeEntry entry;
        if (container_->entries.GetAt(rank, &entry)) result.push_back(entry);
    }
    return result;
}

bool TPackageReader::ListFolder(const std::string& folder, int filter, std::vector<std::string>& paths) {
    if (!IsOpen()) return false;
    // Equal paths are both listed, as the directory may hold both.
    TUSStrings found(/*room=*/11, /*growBy=*/10, /*allowDuplicates=*/true);
    if (!container_->LocateItem(folder.c_str(), true, &found, filter, nullptr)) return false;
    for (int i = 0; i < found.Count(); ++i) paths.push_back(found.At(i));
    return true;
}

bool TPackageReader::Locate(const std::string& name, std::uint32_t& length, TFileContainerTreeEntry& entry) {
    located_ = false;
    left_ = 0;
    if (!IsOpen() || !container_->LocateItem(name.c_str(), false, nullptr, 0, nullptr)) return false;
    length = container_->currentLength;
    entry = container_->currentEntry;
    left_ = length;
    located_ = true;
    return true;
}

std::int64_t TPackageReader::Read(void* buffer, std::uint32_t count) {
    if (!located_ || !IsOpen()) return -1;
    if (count > left_) count = left_;
    if (count == 0) return 0;
    const std::int64_t got = platform::ReadFile(container_->handle, buffer, count);
    if (got < 0) return -1;
    left_ -= static_cast<std::uint32_t>(got);
    return got;
}

bool TPackageReader::ReadItem(const std::string& name, std::string& bytes) {
    std::uint32_t length = 0;
    TFileContainerTreeEntry entry;
    if (!Locate(name, length, entry)) return false;
    try {
        std::string payload(length, '\0');
        // A read of the title stops short only at its end, and then the item is cut off.
        if (length > 0 && Read(payload.data(), length) != static_cast<std::int64_t>(length)) return false;
        // The whole payload is at hand, so the seal's CRC costs one pass over memory.
        if (entry.seal.state == TEntrySeal::State::Sound &&
            ContinuePayloadCrc(0, payload.data(), payload.size()) != entry.seal.payloadCrc)
            return false;
        bytes = std::move(payload);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TPackageReader::FindLuggage(const std::string& name, bool isFolder, std::string& place) {
    return container_ && container_->FindLuggage(name.c_str(), isFolder, place);
}

std::string TPackageReader::PackageFolder() const { return container_ ? container_->packageFolder : std::string(); }
