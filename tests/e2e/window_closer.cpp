// qvb-window-closer CAPTION GO_FILE: waits (up to a minute) until a visible window with that
// caption exists and the file GO_FILE exists, then posts WM_CLOSE to the window, as another
// program closing it would; for the tests of the launcher's box, which create GO_FILE at the
// moment they want the close, since starting a program takes longer than that moment lasts.
// Exits 0 when the message was posted, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "window_probe.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvb-window-closer CAPTION GO_FILE\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::uintptr_t window = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        window = qvbtest::FindVisibleWindow(argv[1]);
        std::error_code ec;
        if (window != 0 && std::filesystem::exists(argv[2], ec)) return qvbtest::PostCloseMessage(window) ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "qvb-window-closer: %s\n", window == 0 ? "no such window" : "no go");
    return 1;
}
