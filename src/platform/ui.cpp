#include "platform/ui.h"

namespace platform {

// A window with no table of its own leaves every message to default processing.
bool TWindow::Dispatch(const TMessage&, MessageResult&) { return false; }

bool IsCancelRequest(const TMessage& message) {
    // The window system's own numbers, the same in every version of Windows.
    constexpr unsigned kClose = 0x0010;       // WM_CLOSE
    constexpr unsigned kNcButtonDown = 0x00A1;  // WM_NCLBUTTONDOWN
    constexpr std::uintptr_t kOnClose = 20;     // HTCLOSE: on the caption's close button
    constexpr unsigned kKeyDown = 0x0100;     // WM_KEYDOWN
    constexpr unsigned kSysKeyDown = 0x0104;  // WM_SYSKEYDOWN
    constexpr unsigned kCommand = 0x0111;     // WM_COMMAND
    constexpr unsigned kSysCommand = 0x0112;  // WM_SYSCOMMAND
    constexpr std::uintptr_t kEscapeKey = 0x1B;      // VK_ESCAPE
    constexpr std::uintptr_t kCancelCommand = 2;     // IDCANCEL, in the low word
    constexpr std::uintptr_t kCloseCommand = 0xF060;  // SC_CLOSE; the low four bits are the system's
    switch (message.id) {
        case kClose: return true;
        // The press on the close button itself. Wine makes a window manager's close into this
        // press (and its release), and the caption's own tracking of it would give no SC_CLOSE
        // for a box whose caption draws no close button.
        case kNcButtonDown: return message.wParam == kOnClose;
        case kKeyDown:
        case kSysKeyDown: return message.wParam == kEscapeKey;
        case kCommand: return (message.wParam & 0xFFFF) == kCancelCommand;
        case kSysCommand: return (message.wParam & 0xFFF0) == kCloseCommand;
        default: return false;
    }
}

}  // namespace platform
