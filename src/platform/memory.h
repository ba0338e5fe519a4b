// Memory taken from the system by whole pages instead of from the heap.
#pragma once

#include <cstddef>

namespace platform {

// A buffer whose leading part can be given back to the system while the rest is still in use
// (mmap and munmap on the host, VirtualAlloc and VirtualFree on Windows). A reader that decodes
// a large buffer front to back gives back what it has decoded, so that the buffer and what it
// is decoded into are never both held whole: a directory of 10^5 entries is 55 MB of stored
// records and as much again once in its trees. Its bytes start out zero, as the system hands
// out fresh pages. Every user fills the buffer whole as soon as it has it (a directory block
// read in one call, a piece of records), so the host port makes all its pages resident when
// it is taken: one call for all of them costs less than a page fault for each of 14,000.
class PageBuffer {
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    ~PageBuffer();

    // size bytes, any held before given back; false (and empty) when the system has not that
    // much. A size of 0 holds nothing and succeeds.
    bool Allocate(std::size_t size);
    unsigned char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // Gives back the whole pages that lie before offset; the bytes there must not be touched
    // afterwards. Giving back less than before does nothing.
    void ReleaseBefore(std::size_t offset);

private:
    void Free();

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t released_ = 0;  // the pages before this offset are given back
};

}  // namespace platform
