// A look at another program's window from outside, as a user or an accessibility tool would
// see it: for the tests and the probe runtime they pack into titles, never used by the
// launcher itself, so it belongs to the tests' support, with a backend for each system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvbtest {

struct TWindowDescription {
    bool exists = false;
    std::string className;   // "#32770" for a dialog
    std::string caption;
    bool visible = false;
    std::uint32_t style = 0;          // GWL_STYLE
    std::uint32_t extendedStyle = 0;  // GWL_EXSTYLE
    std::uint32_t processId = 0;
    // The window that owns it (a dialog's main frame).
    bool hasOwner = false;
    std::string ownerCaption;
    bool ownerVisible = false;

    // The child control asked for by id.
    bool hasControl = false;
    std::string controlClass;
    bool controlVisible = false;
    std::uint32_t controlStyle = 0;
    std::uint32_t controlExtendedStyle = 0;
    int controlPosition = -1;  // PBM_GETPOS when it is a progress bar
    // Top-level windows of the window's process that are visible, the window itself included.
    int visibleWindowsOfProcess = 0;
};

// Describes window and its control controlId. False when no such window exists. On the host
// port a window is a process id: only exists and processId are filled.
bool DescribeWindow(std::uintptr_t window, int controlId, TWindowDescription& out);

// Waits until the thread that owns window handles messages (a message sent to it has been
// answered), at most limitMs. A program that is still inside its start-up answers only once
// its message loop runs. On the host port: true while the process exists.
bool WaitForWindowIdle(std::uintptr_t window, unsigned limitMs);

// The images of an icon resource of a program file, as its icon directory lists them.
struct TIconImage {
    int width = 0;
    int height = 0;
    int colours = 0;  // 0 when the image has 256 colours or more
    int bitsPerPixel = 0;
};
// False when the program file cannot be opened or has no icon resource of that name. The host
// port's programs carry no resources: always false there.
bool DescribeIconResource(const std::string& programFile, const std::string& name, std::vector<TIconImage>& images);

// A dialog template resource of a program file (an extended template, as resource compilers
// write DIALOGEX), in dialog units. Texts are the template's own, taken as 8-bit text.
struct TDialogItemTemplate {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t id = 0;
    std::string className;  // "#<n>" for a predefined class given by number
    std::string text;
};
struct TDialogTemplate {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string caption;
    int fontSize = 0;
    std::string fontName;
    std::vector<TDialogItemTemplate> items;
};
// False when the file cannot be opened, has no such dialog resource, or the template is not an
// extended one or is cut short. Always false on the host port.
bool DescribeDialogResource(const std::string& programFile, int templateId, TDialogTemplate& out);

// Posts WM_TIMER with this timer id to window, as if one of its timers had fired (a timer
// message carries no proof of its origin). The host port has no way to deliver one from
// outside: false.
bool PostTimerMessage(std::uintptr_t window, unsigned timerId);

// The visible top-level window with this caption of a process that runs the program file
// programPath (compared without regard to case), 0 when none: another program's window of the
// same caption is never taken. Always 0 on the host port.
std::uintptr_t FindVisibleWindowOfProgram(const std::string& caption, const std::string& programPath);

// Posts WM_CLOSE to window, as a program or a window manager closing it would. False on the
// host port.
bool PostCloseMessage(std::uintptr_t window);

}  // namespace qvbtest
