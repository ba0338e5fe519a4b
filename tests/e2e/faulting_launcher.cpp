// qvb-faulting-launcher: the launcher, built from the very same shell, with one addition for the
// tests: at the start-up step that QVB_FAULT_AT names ("setup" inside the dialog's set-up hook,
// a window callback; "startup" when the start-up work begins), it writes the wall-clock time in
// ms to the file QVB_FAULT_STAMP and then writes through a null pointer. A test packs a title
// around it and watches how, and how soon, the process ends.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

}  // namespace

int main() {
    platform::LoadSystemLibrariesFromSystemFolderOnly();
    platform::EndProcessOnFault(kFaultStatus);
    startupStepHook = FaultAt;
    Tqvb_installerApp application;
    return application.Run();
}
