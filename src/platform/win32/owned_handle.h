// A kernel handle owned for the length of one operation of the Windows backend.
#pragma once

#include <windows.h>

namespace platform {

// Closes the handle on every way out. Both failure values count as no handle: CreateFileA
// reports INVALID_HANDLE_VALUE, most other calls null.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (IsOpen()) CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

}  // namespace platform
