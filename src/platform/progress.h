// The progress bar that the extraction moves while it unpacks.
//
// The launcher's bar is a control of its progress dialog on Windows and a line on the terminal
// on the host port; tests put a recording control in its place. The extraction only sees this
// interface, so every kind behaves alike for it.
#pragma once

namespace platform {

class ProgressControl {
public:
    virtual ~ProgressControl() = default;
    virtual void SetRange(int low, int high) = 0;
    // A position equal to the current one changes nothing on the screen.
    virtual void SetPosition(int position) = 0;
    // Repaints the control and its parent window at once (UpdateWindow on both): no window
    // message is processed while the items are unpacked, so nothing else would paint them.
    virtual void Repaint() = 0;
};

}  // namespace platform
