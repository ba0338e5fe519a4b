#include "platform/thread.h"

#include <windows.h>

namespace platform {

struct Thread::State {
    HANDLE handle = nullptr;
    bool started = false;
};

struct ThreadLauncher {
    static DWORD WINAPI Run(LPVOID parameter) {
        Thread* self = static_cast<Thread*>(parameter);
        const std::uint32_t code = self->Body();
        self->exitCode_ = code;
        return static_cast<DWORD>(code);
    }
};

Thread::Thread() : state_(std::make_unique<State>()) {}

Thread::~Thread() {
    Wait();
}

bool Thread::Start() {
    if (state_->started) return false;
    // The thread gets the object itself; the body runs on it until it returns.
    HANDLE handle = CreateThread(nullptr, 0, &ThreadLauncher::Run, this, 0, nullptr);
    if (handle == nullptr) return false;
    state_->handle = handle;
    state_->started = true;
    return true;
}

bool Thread::Wait() {
    if (state_->handle == nullptr) return true;
    const bool ended = WaitForSingleObject(state_->handle, INFINITE) == WAIT_OBJECT_0;
    if (!ended) return false;
    CloseHandle(state_->handle);
    state_->handle = nullptr;
    return true;
}

}  // namespace platform
