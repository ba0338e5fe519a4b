#include "platform/find.h"

#include <windows.h>

namespace platform {

struct FolderFind::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data{};

    void Close() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

namespace {

void Fill(FoundEntry& entry, const WIN32_FIND_DATAA& data) {
    entry.name = data.cFileName;
    entry.attributes = data.dwFileAttributes;
    entry.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? 0
                     : (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

FolderFind::FolderFind() : state_(std::make_unique<State>()) {}

FolderFind::~FolderFind() {
    state_->Close();
}

bool FolderFind::First(const std::string& pattern, std::uint32_t attributeMask) {
    state_->Close();
    mask_ = attributeMask;
    // FindFirstFileA returns every entry whatever its attributes; the DOS filter is applied
    // here, on each entry.
    state_->handle = FindFirstFileA(pattern.c_str(), &state_->data);
    if (state_->handle == INVALID_HANDLE_VALUE) return false;
    Fill(entry_, state_->data);
    return Accept() || Next();
}

bool FolderFind::Next() {
    if (state_->handle == INVALID_HANDLE_VALUE) return false;
    while (FindNextFileA(state_->handle, &state_->data)) {
        Fill(entry_, state_->data);
        if (Accept()) return true;
    }
    state_->Close();
    return false;
}

}  // namespace platform
