// A DLL that only tells that it was loaded: when a process maps it, it creates the file
// <QVB_MARKER_FOLDER>\<QVB_MARKER_NAME>.loaded. Built under the names of system DLLs
// (version.dll, uxtheme.dll) it stands for a DLL planted beside a title in a Downloads folder;
// built under a name of its own it is a runtime program's own DLL, unpacked beside it.
//
// It carries the version.dll functions that the system's user32 imports (as stubs that report
// failure), so that a loader that did take a planted version.dll could bind user32 to it: then
// the marker shows, rather than the launcher failing to start for a missing export.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void LeaveMarker() {
    const char* folder = std::getenv("QVB_MARKER_FOLDER");
    if (folder == nullptr || *folder == '\0') return;
    const std::string path = std::string(folder) + "\\" + QVB_MARKER_NAME + ".loaded";
    if (std::FILE* file = std::fopen(path.c_str(), "w")) {
        std::fputs("loaded\n", file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" {

// The reason code with which the system calls an entry point for a process that maps the DLL.
constexpr unsigned long kProcessAttach = 1;

int __stdcall DllMain(void*, unsigned long reason, void*) {
    if (reason == kProcessAttach) LeaveMarker();
    return 1;
}

__declspec(dllexport) unsigned long GetFileVersionInfoSizeW(const wchar_t*, unsigned long*) { return 0; }
__declspec(dllexport) int GetFileVersionInfoW(const wchar_t*, unsigned long, unsigned long, void*) { return 0; }
__declspec(dllexport) int VerQueryValueW(const void*, const wchar_t*, void**, unsigned*) { return 0; }
__declspec(dllexport) unsigned long GetFileVersionInfoSizeA(const char*, unsigned long*) { return 0; }
__declspec(dllexport) int GetFileVersionInfoA(const char*, unsigned long, unsigned long, void*) { return 0; }
__declspec(dllexport) int VerQueryValueA(const void*, const char*, void**, unsigned*) { return 0; }

// What a runtime program linked against the DLL calls, so that it is a real import.
__declspec(dllexport) int QvbMarkerReady() { return 1; }
}
