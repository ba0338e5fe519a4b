// A small window that tells the user something and goes away by itself: how the demo runtime
// shows what it found. Nothing else shows one, so it is the demo runtime's own, with a backend
// for each system in win32/ and posix/ (the house rules let those two folders use the system's
// headers, as a runtime of a title would).
#pragma once

#include <string>

namespace demo {

// Shows caption and text (lines separated by '\n') in a small window centred on the screen and
// returns when the window has closed: after milliseconds, or when the user closes it earlier.
// With 0 milliseconds the window is painted once and closed at once. It processes this
// thread's messages meanwhile.
//
// The host port has no windows: it prints the caption and the text to standard output and
// returns at once.
void ShowNotice(const std::string& caption, const std::string& text, unsigned milliseconds);

}  // namespace demo
