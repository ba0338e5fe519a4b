// What a page buffer does alike on every system: it is moved by handing its pages over, and
// frees them when it ends. Taking and giving back pages is the backends' (posix/, win32/).
#include "platform/memory.h"

#include <utility>

namespace platform {

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      released_(std::exchange(other.released_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        released_ = std::exchange(other.released_, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer() { Free(); }

}  // namespace platform
