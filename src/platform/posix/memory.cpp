#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t size) { return (size + PageSize() - 1) / PageSize() * PageSize(); }

}  // namespace

bool PageBuffer::Allocate(std::size_t size) {
    Free();
    if (size == 0) return true;
    // Anonymous private pages, zero, made resident at once (MAP_POPULATE): the caller writes
    // them all next.
    void* memory = mmap(nullptr, RoundUp(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) return false;
    data_ = static_cast<unsigned char*>(memory);
    size_ = size;
    return true;
}

void PageBuffer::ReleaseBefore(std::size_t offset) {
    if (data_ == nullptr) return;
    if (offset > size_) offset = size_;
    const std::size_t end = offset / PageSize() * PageSize();
    if (end <= released_) return;
    // munmap of whole pages inside the mapping leaves the rest of it mapped.
    munmap(data_ + released_, end - released_);
    released_ = end;
}

void PageBuffer::Free() {
    if (data_ != nullptr && RoundUp(size_) > released_) munmap(data_ + released_, RoundUp(size_) - released_);
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
}

}  // namespace platform
