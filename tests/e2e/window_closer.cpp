// qvb-window-closer CAPTION PROGRAM GO_FILE: waits (up to a minute) until a visible window with
// that caption of a process running the program file PROGRAM exists (tests running side by side
// show boxes of the same caption) and the file GO_FILE exists, then posts WM_CLOSE to the
// window, as another
// program closing it would; for the tests of the launcher's box, which create GO_FILE at the
// moment they want the close, since starting a program takes longer than that moment lasts.
// Exits 0 when the message was posted, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "window_probe.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qvb-window-closer CAPTION PROGRAM GO_FILE\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::uintptr_t window = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        window = qvbtest::FindVisibleWindowOfProgram(argv[1], argv[2]);
        std::error_code ec;
        if (window != 0 && std::filesystem::exists(argv[3], ec)) return qvbtest::PostCloseMessage(window) ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "qvb-window-closer: %s\n", window == 0 ? "no such window" : "no go");
    return 1;
}
