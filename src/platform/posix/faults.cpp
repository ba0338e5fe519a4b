#include "platform/faults.h"

namespace platform {

// A fault ends a host process by its signal, which nothing swallows (see faults.h).
void EndProcessOnFault(int) {}

}  // namespace platform
