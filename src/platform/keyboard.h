// The key state that lets a user abort a long unpacking with the Escape key.
#pragma once

namespace platform {

// True when the calling thread's key state has the Escape key down (GetKeyState(VK_ESCAPE)
// with the high bit set). This is the thread's view of the keyboard, updated as that thread
// takes keyboard input from its queue; a thread that pumps no messages keeps the state it had,
// so a key pressed while no window of the thread has the focus does not count.
//
// The host port has no key state of its own: the answer is the value that SetEscapeKeyDown
// last gave on the calling thread, false until then.
bool IsEscapeKeyDown();

// Sets the Escape key of the calling thread's key state (SetKeyboardState on Windows, the
// thread's own flag on the host port), so that the cancel path of an unpacking can be taken
// without a keyboard. Other keys keep their state.
void SetEscapeKeyDown(bool down);

}  // namespace platform
