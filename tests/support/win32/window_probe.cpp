#include "window_probe.h"

#include <windows.h>
#include <commctrl.h>

namespace qvbtest {

namespace {

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct VisibleCount {
    DWORD processId;
    int count;
};

BOOL CALLBACK CountVisible(HWND window, LPARAM context) {
    auto* visible = reinterpret_cast<VisibleCount*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == visible->processId && IsWindowVisible(window)) ++visible->count;
    return TRUE;
}

}  // namespace

bool DescribeWindow(std::uintptr_t handle, int controlId, TWindowDescription& out) {
    out = TWindowDescription{};
    HWND window = reinterpret_cast<HWND>(handle);
    if (window == nullptr || !IsWindow(window)) return false;
    out.exists = true;
    out.className = ClassOf(window);
    // WM_GETTEXT across processes is answered by the system itself, so this works while the
    // owner is busy.
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    out.caption = caption;
    out.visible = IsWindowVisible(window) != FALSE;
    out.style = static_cast<std::uint32_t>(GetWindowLongPtrA(window, GWL_STYLE));
    out.extendedStyle = static_cast<std::uint32_t>(GetWindowLongPtrA(window, GWL_EXSTYLE));
    if (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr) {
        out.hasOwner = true;
        char ownerCaption[256] = {};
        GetWindowTextA(owner, ownerCaption, sizeof ownerCaption);
        out.ownerCaption = ownerCaption;
        out.ownerVisible = IsWindowVisible(owner) != FALSE;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    out.processId = processId;
    if (HWND control = GetDlgItem(window, controlId); control != nullptr) {
        out.hasControl = true;
        out.controlClass = ClassOf(control);
        out.controlVisible = IsWindowVisible(control) != FALSE;
        out.controlStyle = static_cast<std::uint32_t>(GetWindowLongPtrA(control, GWL_STYLE));
        out.controlExtendedStyle = static_cast<std::uint32_t>(GetWindowLongPtrA(control, GWL_EXSTYLE));
        DWORD_PTR position = 0;
        // Not SMTO_ABORTIFHUNG: Wine takes a thread that has waited in its message loop for a
        // few seconds for a hung one.
        if (SendMessageTimeoutA(control, PBM_GETPOS, 0, 0, SMTO_NORMAL, 10000, &position) != 0)
            out.controlPosition = static_cast<int>(position);
    }
    VisibleCount visible{processId, 0};
    EnumWindows(&CountVisible, reinterpret_cast<LPARAM>(&visible));
    out.visibleWindowsOfProcess = visible.count;
    return true;
}

bool WaitForWindowIdle(std::uintptr_t handle, unsigned limitMs) {
    HWND window = reinterpret_cast<HWND>(handle);
    DWORD_PTR result = 0;
    // A sent message is delivered only when the owning thread asks for messages.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &result) != 0;
}

bool PostTimerMessage(std::uintptr_t window, unsigned timerId) {
    return PostMessageA(reinterpret_cast<HWND>(window), WM_TIMER, timerId, 0) != FALSE;
}

namespace {

struct TProgramWindowSearch {
    const std::string* caption;
    const std::string* programPath;
    HWND found = nullptr;
};

BOOL CALLBACK LookAtWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<TProgramWindowSearch*>(parameter);
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    if (!IsWindowVisible(window) || *search.caption != text) return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return TRUE;
    char path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameA(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    if (named && lstrcmpiA(path, search.programPath->c_str()) == 0) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::uintptr_t FindVisibleWindowOfProgram(const std::string& caption, const std::string& programPath) {
    TProgramWindowSearch search{&caption, &programPath};
    EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&search));
    return reinterpret_cast<std::uintptr_t>(search.found);
}

bool PostCloseMessage(std::uintptr_t window) {
    return PostMessageA(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0) != FALSE;
}

namespace {

// A program file opened as data only: its resources can be read, none of its code runs.
class TResourceModule {
public:
    explicit TResourceModule(const std::string& path)
        : module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    TResourceModule(const TResourceModule&) = delete;
    TResourceModule& operator=(const TResourceModule&) = delete;
    ~TResourceModule() {
        if (module != nullptr) FreeLibrary(module);
    }
    HMODULE Get() const { return module; }

private:
    HMODULE module;
};

}  // namespace

bool DescribeIconResource(const std::string& programFile, const std::string& name, std::vector<TIconImage>& images) {
    images.clear();
    TResourceModule module(programFile);
    if (module.Get() == nullptr) return false;
    HRSRC found = FindResourceA(module.Get(), name.c_str(), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module.Get(), found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    const DWORD size = SizeofResource(module.Get(), found);
    // The group directory: reserved, type, count (u16 each), then 14-byte entries of width,
    // height, colour count, reserved (bytes), planes, bits per pixel (u16), size (u32), id (u16).
    if (bytes == nullptr || size < 6) return false;
    const unsigned count = bytes[4] | (bytes[5] << 8);
    if (size < 6 + count * 14u) return false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + 6 + i * 14;
        TIconImage image;
        image.width = entry[0] == 0 ? 256 : entry[0];
        image.height = entry[1] == 0 ? 256 : entry[1];
        image.colours = entry[2];
        image.bitsPerPixel = entry[6] | (entry[7] << 8);
        images.push_back(image);
    }
    return true;
}

namespace {

// Reads a template's fields in order, refusing to run past its end.
class TTemplateReader {
public:
    TTemplateReader(const unsigned char* bytes, std::size_t size) : bytes(bytes), size(size) {}
    bool Ok() const { return ok; }
    std::uint32_t U16() { return Take(2) ? bytes[at - 2] | (bytes[at - 1] << 8) : 0; }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | (U16() << 16);
    }
    int S16() { return static_cast<std::int16_t>(U16()); }
    void Byte() { Take(1); }
    void AlignTo4() { at = (at + 3) & ~std::size_t{3}; }
    // A NUL-terminated UTF-16 text, or 0xFFFF and an ordinal.
    std::string TextOrOrdinal() {
        std::uint32_t first = U16();
        if (first == 0xFFFF) return "#" + std::to_string(U16());
        std::string text;
        while (ok && first != 0) {
            text += static_cast<char>(first < 0x100 ? first : '?');
            first = U16();
        }
        return text;
    }

private:
    bool Take(std::size_t count) {
        if (!ok || size - at < count) return ok = false;
        at += count;
        return true;
    }
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;
};

}  // namespace

bool DescribeDialogResource(const std::string& programFile, int templateId, TDialogTemplate& out) {
    out = TDialogTemplate{};
    TResourceModule module(programFile);
    if (module.Get() == nullptr) return false;
    HRSRC found = FindResourceA(module.Get(), MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(5));  // RT_DIALOG
    if (found == nullptr) return false;
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module.Get(), found)));
    if (bytes == nullptr) return false;
    TTemplateReader in(bytes, SizeofResource(module.Get(), found));
    if (in.U16() != 1 || in.U16() != 0xFFFF) return false;  // version 1, extended signature
    in.U32();                                               // help id
    out.extendedStyle = in.U32();
    out.style = in.U32();
    const unsigned count = in.U16();
    out.x = in.S16();
    out.y = in.S16();
    out.width = in.S16();
    out.height = in.S16();
    in.TextOrOrdinal();  // menu
    in.TextOrOrdinal();  // window class
    out.caption = in.TextOrOrdinal();
    if ((out.style & (DS_SETFONT | DS_SHELLFONT)) != 0) {
        out.fontSize = static_cast<int>(in.U16());
        in.U16();  // weight
        in.Byte(); // italic
        in.Byte(); // character set
        out.fontName = in.TextOrOrdinal();
    }
    for (unsigned i = 0; i < count && in.Ok(); ++i) {
        in.AlignTo4();
        TDialogItemTemplate item;
        in.U32();  // help id
        item.extendedStyle = in.U32();
        item.style = in.U32();
        item.x = in.S16();
        item.y = in.S16();
        item.width = in.S16();
        item.height = in.S16();
        item.id = in.U32();
        item.className = in.TextOrOrdinal();
        item.text = in.TextOrOrdinal();
        const unsigned extra = in.U16();
        for (unsigned b = 0; b < extra; ++b) in.Byte();
        out.items.push_back(item);
    }
    return in.Ok();
}

}  // namespace qvbtest
