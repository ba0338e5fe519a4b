// qvb-faulting-launcher: the launcher, built from the very same shell, with two additions for
// the tests. At the start-up step that QVB_FAULT_AT names ("setup" inside the dialog's set-up
// hook, a window callback; "startup" when the start-up work begins), it writes the wall-clock
// time in ms to the file QVB_FAULT_STAMP and then writes through a null pointer; a test packs a
// title around it and watches how, and how soon, the process ends. At the step that
// QVB_HOLD_AT names ("unpacking": some items written, the runtime not started), it writes the
// file QVB_HOLD_STAMP and stops there until it is killed, so that a test kills a run at a known
// point instead of racing the extraction.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "app/application.h"
#include "platform/faults.h"
#include "platform/system.h"

namespace {

// Not checked by the undefined-behaviour sanitizer of the test builds: the fault itself, not
// the sanitizer's report of the store that makes it, is what the tests watch.
__attribute__((no_sanitize_undefined)) void FaultAt(const char* step) {
    const char* wanted = std::getenv("QVB_FAULT_AT");
    if (wanted == nullptr || std::strcmp(wanted, step) != 0) return;
    if (const char* stamp = std::getenv("QVB_FAULT_STAMP")) {
        std::ofstream out(stamp, std::ios::binary | std::ios::trunc);
        out << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    }
    // Both volatile: the compiler may drop a plain store through a pointer it can prove null.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

void HoldAt(const char* step) {
    const char* wanted = std::getenv("QVB_HOLD_AT");
    if (wanted == nullptr || std::strcmp(wanted, step) != 0) return;
    if (const char* stamp = std::getenv("QVB_HOLD_STAMP")) std::ofstream(stamp, std::ios::binary) << step;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void ReachStep(const char* step) {
    HoldAt(step);
    FaultAt(step);
}

}  // namespace

int main() {
    platform::LoadSystemLibrariesFromSystemFolderOnly();
    platform::EndProcessOnFault(kFaultStatus);
    startupStepHook = ReachStep;
    Tqvb_installerApp application;
    return application.Run();
}
