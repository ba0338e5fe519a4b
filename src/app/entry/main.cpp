// The launcher program. Everything it does follows from the package behind its own image; it
// takes no options.
#include "app/application.h"
#include "platform/faults.h"
#include "platform/system.h"

// Why the DLL search is restricted here and how far that reaches.
//
// A launcher is typically started from a Downloads folder, and the system looks for a DLL in
// the program's own folder first: a version.dll or uxtheme.dll put there would run inside the
// launcher. Three standard means exist. SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
// restricts every later load to the system folder; it is the first call below. It cannot reach
// DLLs that the loader maps before main, so the Windows build imports nothing but kernel32 and
// the C runtime (msvcrt, a known DLL, always mapped from the system folder) directly and
// delay-loads every other system DLL on its first use (cmake/DelayImport.cmake); this matters
// under Wine too, whose user32 imports version.dll. The third means, the load configuration's
// DependentLoadFlags, would restrict the search for the static imports themselves on Windows 10
// and later; the GNU linker of our MinGW toolchain does not emit a load configuration
// directory, and with only known DLLs left as static imports the flag would change nothing.
int main() {
    platform::LoadSystemLibrariesFromSystemFolderOnly();
    // A fault must end the launcher, not leave a box that never goes away.
    platform::EndProcessOnFault(kFaultStatus);
    Tqvb_installerApp application;
    return application.Run();
}
