// Messages that another thread of the host port's process posts into the port's one message
// loop (the way PostMessage reaches a Windows user-interface thread).
#pragma once

#include <cstdint>

namespace platform::posix {

// Queues the message (both parameters 0) for window and wakes the loop; it is delivered from
// the loop, on the loop's thread. Safe from any thread, not from a signal handler. Without a
// running application the message waits in the queue for one.
void PostToLoop(std::uintptr_t window, unsigned message);

}  // namespace platform::posix
