// The one message between the runtime program and the launcher.
//
// The runtime posts kArmingMessage to the launcher's progress window when the launcher may
// clean up. On the host port a window handle is the launcher's process id and the message is
// the signal SIGUSR1 to that process.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

inline constexpr unsigned kArmingMessage = 0x0401;  // WM_USER + 1

// Posts kArmingMessage with both parameters 0 to window and returns at once (PostMessageA).
// False when the system refuses, e.g. for a handle that names no window. On the host port a
// handle of 0 or one that does not fit a process id is refused without a signal, since kill()
// would read 0 and negative ids as whole process groups.
bool PostArmingMessage(std::uintptr_t window);

// A receiver of the arming message for programs other than the launcher (the tests that start
// a runtime, and tools that act as a stand-in launcher). On Windows it owns a hidden window;
// on the host port it catches SIGUSR1 for the whole process while it lives, so only one may
// exist at a time there.
class ArmingListener {
public:
    ArmingListener();
    ArmingListener(const ArmingListener&) = delete;
    ArmingListener& operator=(const ArmingListener&) = delete;
    ~ArmingListener();

    // The handle to hand to the runtime program; 0 when the listener could not be set up.
    std::uintptr_t Window() const { return window_; }
    // Messages received so far.
    int Received() const;
    // Processes this thread's window messages until a message has arrived or limitMs have
    // passed; true when one has arrived. The limit only keeps a lost runtime from hanging the
    // caller for ever.
    bool Wait(unsigned limitMs);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::uintptr_t window_ = 0;
};

}  // namespace platform
