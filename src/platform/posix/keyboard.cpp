#include "platform/keyboard.h"

namespace platform {

namespace {
// Per thread, as a Windows key state is: a thread that sets it does not cancel the work of
// another.
thread_local bool escapeDown = false;
}  // namespace

bool IsEscapeKeyDown() { return escapeDown; }

void SetEscapeKeyDown(bool down) { escapeDown = down; }

}  // namespace platform
