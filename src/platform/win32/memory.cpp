#include "platform/memory.h"

#include <windows.h>

namespace platform {

namespace {

std::size_t PageSize() {
    static const std::size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return size;
}

}  // namespace

bool PageBuffer::Allocate(std::size_t size) {
    Free();
    if (size == 0) return true;
    // Committed pages are zero until written and take memory only once touched.
    void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) return false;
    data_ = static_cast<unsigned char*>(memory);
    size_ = size;
    return true;
}

void PageBuffer::ReleaseBefore(std::size_t offset) {
    if (data_ == nullptr) return;
    if (offset > size_) offset = size_;
    const std::size_t end = offset / PageSize() * PageSize();
    if (end <= released_) return;
    // Decommitting gives the memory back and keeps the address range reserved until the
    // whole buffer is released.
    VirtualFree(data_ + released_, end - released_, MEM_DECOMMIT);
    released_ = end;
}

void PageBuffer::Free() {
    // MEM_RELEASE takes the whole reservation, decommitted pages included.
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
}

}  // namespace platform
