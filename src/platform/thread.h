// A thread object: the body runs on a thread of its own, the creator waits for its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class Thread {
public:
    // What ExitCode reports while the body has not ended (STILL_ACTIVE).
    static constexpr std::uint32_t kStillActive = 259;

    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Only raises the flag that TerminationRequested reports; a body that never looks at it
    // runs to its end regardless.
    virtual void RequestTermination() { terminationRequested_ = true; }

    // Waits for a body that is still running, so that its thread never outlives the object.
    // A class that derives from this one must wait in its own destructor already: by the time
    // this one runs, the derived part the body works on is gone.
    virtual ~Thread();

    // Starts the body on a new thread. False when the system cannot create one, or when the
    // object was started before (each object runs its body at most once).
    bool Start();

    // Waits without a time limit until the body has ended; everything the body wrote is
    // visible to the caller afterwards. True at once when the thread was never started or has
    // been waited for already.
    bool Wait();

    bool TerminationRequested() const { return terminationRequested_; }

    // The body's result once it has ended, kStillActive before.
    std::uint32_t ExitCode() const { return exitCode_; }

protected:
    // The thread's body; its result becomes the exit code.
    virtual std::uint32_t Body() = 0;

private:
    // Each backend defines both: the native thread state, and the entry its thread starts at.
    struct State;
    friend struct ThreadLauncher;

    std::unique_ptr<State> state_;
    std::atomic<bool> terminationRequested_{false};
    std::atomic<std::uint32_t> exitCode_{kStillActive};
};

}  // namespace platform
