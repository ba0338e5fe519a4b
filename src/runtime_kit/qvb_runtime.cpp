// The runtime kit's C face: each call turns its UTF-8 arguments into the system's text, asks the
// package reader (TPackageReader, the one reader of a title in place) or the platform, and
// turns the answer into a status. Nothing thrown below this file gets past it: a runtime may
// be written in C or in any language that calls C.
#include "qvb_runtime.h"

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/code_pages.h"
#include "package/directory.h"
#include "package/package_format.h"
#include "package/package_reader.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"

struct qvb_runtime_title {
    TPackageReader reader;
    std::vector<std::string> listed;  // the last listing, UTF-8
    bool located = false;             // an item is located for qvb_runtime_read
};

namespace {

static_assert(QVB_RUNTIME_ARMING_MESSAGE == platform::kArmingMessage);
static_assert(QVB_RUNTIME_NAME_SIZE >= 3 * (kRecordTextSize - 1) + 1);
static_assert(QVB_RUNTIME_PLACE_SIZE >= 3 * 2 * (kRecordTextSize - 1) + 1);

constexpr const char* kLoadExternalKey = "-loadexternal_file=";

// Runs body and turns anything it throws into a status: memory that ran out, or, for what
// nothing below should ever throw, a failed read.
template <typename Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QVB_RUNTIME_E_NO_MEMORY;
    } catch (...) {
        return QVB_RUNTIME_E_READ;
    }
}

// The system's text (its ANSI code page) as UTF-8. A code page whose table the kit lacks cannot
// have been a title's (qvbpack writes none for it): its bytes from 0x80 up become U+FFFD, so
// that what comes out is UTF-8 all the same.
std::string ToUtf8(const std::string& text) {
    const unsigned codePage = platform::SystemCodePage();
    if (IsKnownCodePage(codePage)) return CodePageToUtf8(codePage, text);
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            AppendUtf8(out, U'\uFFFD');
    }
    return out;
}

// UTF-8 as the system's text; false for text that is no UTF-8 or that the code page cannot hold.
bool FromUtf8(const char* utf8, std::string& out) {
    const unsigned codePage = platform::SystemCodePage();
    std::string missing;
    if (IsKnownCodePage(codePage)) return Utf8ToCodePage(codePage, utf8, out, missing);
    out.clear();
    for (const char* c = utf8; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) return false;
        out += *c;
    }
    return true;
}

bool IsUtf8(const std::string& text) {
    std::string same, missing;
    return Utf8ToCodePage(kUtf8CodePage, text, same, missing);
}

// Copies text with its terminator into a field of size bytes; false when it does not fit.
bool CopyOut(const std::string& text, char* field, std::size_t size) {
    if (text.size() >= size) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

bool IsOpen(qvb_runtime_title* title) { return title != nullptr && title->reader.IsOpen(); }

void FillEntry(const TFileContainerTreeEntry& stored, qvb_runtime_entry& entry) {
    // Stored texts hold at most 259 bytes, which never take more room in UTF-8 than the fields
    // have (static_assert above).
    CopyOut(ToUtf8(stored.path), entry.path, sizeof entry.path);
    CopyOut(ToUtf8(stored.altPath), entry.alt_path, sizeof entry.alt_path);
    entry.length = stored.length;
    entry.dos_time = stored.fileTime;
    entry.zipped = IsZipped(stored) ? 1 : 0;
    entry.picture = IsPictureName(stored.path) ? 1 : 0;
    entry.sealed = stored.seal.state == TEntrySeal::State::Sound ? 1 : 0;
    entry.crc = entry.sealed != 0 ? stored.seal.payloadCrc : 0;
}

MTREE<TLuggageInfo>& LuggageTree(qvb_runtime_title* title, int folders) {
    TFileContainer& container = *title->reader.Container();
    return folders != 0 ? container.luggageFolders : container.luggageFiles;
}

// Locates name for reading: luggage, a name without entry and a record that does not lie
// soundly in the file are told apart, though the reader refuses all three alike.
int Locate(qvb_runtime_title* title, const char* name, qvb_runtime_entry* entry, std::uint32_t& length,
           TFileContainerTreeEntry& stored) {
    std::string systemName;
    title->located = false;
    if (!FromUtf8(name, systemName)) {
        title->reader.Locate(std::string(), length, stored);  // forgets the item located before
        return QVB_RUNTIME_E_NAME;
    }
    if (title->reader.Locate(systemName, length, stored)) {
        title->located = true;
        if (entry != nullptr) FillEntry(stored, *entry);
        return QVB_RUNTIME_OK;
    }
    std::string place;
    if (title->reader.FindLuggage(systemName, false, place)) return QVB_RUNTIME_E_LUGGAGE;
    if (!title->reader.Container()->FindStoredItem(systemName.c_str(), stored)) return QVB_RUNTIME_E_NOT_FOUND;
    return QVB_RUNTIME_E_DAMAGED;
}

}  // namespace

extern "C" {

const char* qvb_runtime_strerror(int status) {
    switch (status) {
    case QVB_RUNTIME_OK: return "success";
    case QVB_RUNTIME_E_ARGUMENT: return "invalid argument (a null pointer, a closed title or a value out of range)";
    case QVB_RUNTIME_E_COMMAND_LINE:
        return "the command line is not the launcher's request (-loadexternal_file=<title>?<content>?<window>)";
    case QVB_RUNTIME_E_POST: return "the arming message could not be posted (no such window)";
    case QVB_RUNTIME_E_OPEN: return "the title's file cannot be opened";
    case QVB_RUNTIME_E_NOT_A_TITLE: return "not a qvb title (no package behind the program, or a damaged directory)";
    case QVB_RUNTIME_E_NOT_FOUND: return "no stored item of that name";
    case QVB_RUNTIME_E_LUGGAGE: return "the name is luggage: it lies beside the title, not in its package";
    case QVB_RUNTIME_E_DAMAGED: return "damaged title: the item's record does not lie within the title";
    case QVB_RUNTIME_E_READ: return "reading the title failed";
    case QVB_RUNTIME_E_NOT_LOCATED: return "no item located to read from";
    case QVB_RUNTIME_E_SHORT_BUFFER: return "the buffer is too small";
    case QVB_RUNTIME_E_NAME: return "the name is no UTF-8, or holds a character the system's code page lacks";
    case QVB_RUNTIME_E_NO_MEMORY: return "out of memory";
    case QVB_RUNTIME_E_RANGE: return "index out of range";
    default: return "unknown status";
    }
}

namespace {

int GiveText(const std::string& text, char* out, size_t size, size_t* needed) {
    *needed = text.size() + 1;
    if (*needed > size) return QVB_RUNTIME_E_SHORT_BUFFER;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return QVB_RUNTIME_OK;
}

}  // namespace

int qvb_runtime_to_system_text(const char* utf8, char* out, size_t size, size_t* needed) {
    if (utf8 == nullptr || needed == nullptr || (out == nullptr && size > 0)) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        std::string text;
        if (!FromUtf8(utf8, text)) return QVB_RUNTIME_E_NAME;
        return GiveText(text, out, size, needed);
    });
}

int qvb_runtime_from_system_text(const char* text, char* out, size_t size, size_t* needed) {
    if (text == nullptr || needed == nullptr || (out == nullptr && size > 0)) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int { return GiveText(ToUtf8(text), out, size, needed); });
}

int qvb_runtime_parse_args(const char* parameters, qvb_runtime_args* args) {
    if (args == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        std::string text;
        if (parameters == nullptr) {
            text = ToUtf8(platform::GetParameterText());
        } else {
            text = parameters;
            if (!IsUtf8(text)) return QVB_RUNTIME_E_NAME;
        }
        const std::string key = kLoadExternalKey;
        if (text.compare(0, key.size(), key) != 0) return QVB_RUNTIME_E_COMMAND_LINE;
        const std::size_t windowMark = text.rfind('?');
        if (windowMark == std::string::npos || windowMark < key.size()) return QVB_RUNTIME_E_COMMAND_LINE;
        const std::size_t contentMark = text.rfind('?', windowMark - 1);
        if (contentMark == std::string::npos || contentMark < key.size()) return QVB_RUNTIME_E_COMMAND_LINE;

        const std::string number = text.substr(windowMark + 1);
        if (number.empty()) return QVB_RUNTIME_E_COMMAND_LINE;
        std::uintptr_t window = 0;
        constexpr std::uintptr_t most = std::numeric_limits<std::uintptr_t>::max();
        for (char c : number) {
            if (c < '0' || c > '9') return QVB_RUNTIME_E_COMMAND_LINE;
            const auto digit = static_cast<std::uintptr_t>(c - '0');
            if (window > (most - digit) / 10) return QVB_RUNTIME_E_COMMAND_LINE;
            window = window * 10 + digit;
        }
        const std::string titlePath = text.substr(key.size(), contentMark - key.size());
        const std::string content = text.substr(contentMark + 1, windowMark - contentMark - 1);
        qvb_runtime_args parsed{};
        if (!CopyOut(titlePath, parsed.title, sizeof parsed.title) ||
            !CopyOut(content, parsed.content, sizeof parsed.content))
            return QVB_RUNTIME_E_COMMAND_LINE;
        parsed.window = window;
        *args = parsed;
        return QVB_RUNTIME_OK;
    });
}

int qvb_runtime_keep_alive(uintptr_t window) {
    return Guarded([&]() -> int { return platform::PostArmingMessage(window) ? QVB_RUNTIME_OK : QVB_RUNTIME_E_POST; });
}

int qvb_runtime_done(uintptr_t window) { return qvb_runtime_keep_alive(window); }

int qvb_runtime_open(const char* path, qvb_runtime_title** title) {
    if (title == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    *title = nullptr;
    if (path == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        std::string systemPath;
        if (!FromUtf8(path, systemPath)) return QVB_RUNTIME_E_NAME;
        std::unique_ptr<qvb_runtime_title> opened(new qvb_runtime_title);
        if (!opened->reader.Open(systemPath)) {
            // The reader does not say why; a second look at the file does.
            const platform::File file(systemPath, platform::OpenMode::Read);
            return file.IsOpen() ? QVB_RUNTIME_E_NOT_A_TITLE : QVB_RUNTIME_E_OPEN;
        }
        *title = opened.release();
        return QVB_RUNTIME_OK;
    });
}

void qvb_runtime_close(qvb_runtime_title* title) { delete title; }

int qvb_runtime_entry_count(qvb_runtime_title* title, size_t* count) {
    if (!IsOpen(title) || count == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    *count = static_cast<size_t>(title->reader.Container()->entries.Count());
    return QVB_RUNTIME_OK;
}

int qvb_runtime_entry_at(qvb_runtime_title* title, size_t index, qvb_runtime_entry* entry) {
    if (!IsOpen(title) || entry == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        MTREE<TFileContainerTreeEntry>& entries = title->reader.Container()->entries;
        TFileContainerTreeEntry stored;
        if (index >= static_cast<size_t>(entries.Count()) || !entries.GetAt(static_cast<int>(index), &stored))
            return QVB_RUNTIME_E_RANGE;
        FillEntry(stored, *entry);
        return QVB_RUNTIME_OK;
    });
}

int qvb_runtime_list(qvb_runtime_title* title, const char* folder, int filter, size_t* count) {
    if (!IsOpen(title) || folder == nullptr || count == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        title->listed.clear();
        std::string systemFolder;
        if (!FromUtf8(folder, systemFolder)) return QVB_RUNTIME_E_NAME;
        std::vector<std::string> paths;
        // False also for a folder without items; the list then stays empty, which says it.
        title->reader.ListFolder(systemFolder, filter, paths);
        title->listed.reserve(paths.size());
        for (const std::string& path : paths) title->listed.push_back(ToUtf8(path));
        *count = title->listed.size();
        return QVB_RUNTIME_OK;
    });
}

int qvb_runtime_listed(qvb_runtime_title* title, size_t index, char path[QVB_RUNTIME_NAME_SIZE]) {
    if (!IsOpen(title) || path == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    if (index >= title->listed.size()) return QVB_RUNTIME_E_RANGE;
    CopyOut(title->listed[index], path, QVB_RUNTIME_NAME_SIZE);
    return QVB_RUNTIME_OK;
}

int qvb_runtime_locate(qvb_runtime_title* title, const char* name, qvb_runtime_entry* entry) {
    if (!IsOpen(title) || name == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        std::uint32_t length = 0;
        TFileContainerTreeEntry stored;
        return Locate(title, name, entry, length, stored);
    });
}

int qvb_runtime_read(qvb_runtime_title* title, void* buffer, size_t size, size_t* got) {
    if (!IsOpen(title) || got == nullptr || (buffer == nullptr && size > 0)) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        // The reader takes 32-bit counts, and no payload is longer.
        const std::uint32_t count =
            size > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(size);
        const std::int64_t read = title->reader.Read(buffer, count);
        if (read < 0) return title->located ? QVB_RUNTIME_E_READ : QVB_RUNTIME_E_NOT_LOCATED;
        *got = static_cast<size_t>(read);
        return QVB_RUNTIME_OK;
    });
}

int qvb_runtime_read_all(qvb_runtime_title* title, const char* name, void* buffer, size_t size, size_t* length) {
    if (!IsOpen(title) || name == nullptr || length == nullptr || (buffer == nullptr && size > 0))
        return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        std::uint32_t payload = 0;
        TFileContainerTreeEntry stored;
        const int located = Locate(title, name, nullptr, payload, stored);
        if (located != QVB_RUNTIME_OK) return located;
        *length = payload;
        if (payload > size) return QVB_RUNTIME_E_SHORT_BUFFER;
        auto* at = static_cast<unsigned char*>(buffer);
        for (std::uint32_t done = 0; done < payload;) {
            const std::int64_t read = title->reader.Read(at + done, payload - done);
            // The record lies within the file, so an early end is a file cut short since.
            if (read <= 0) return QVB_RUNTIME_E_READ;
            done += static_cast<std::uint32_t>(read);
        }
        // As the package reader's whole reads do: a sealed payload must have the seal's CRC.
        if (stored.seal.state == TEntrySeal::State::Sound && ContinuePayloadCrc(0, buffer, payload) != stored.seal.payloadCrc)
            return QVB_RUNTIME_E_DAMAGED;
        return QVB_RUNTIME_OK;
    });
}

int qvb_runtime_find_luggage(qvb_runtime_title* title, const char* name, int is_folder,
                             char place[QVB_RUNTIME_PLACE_SIZE]) {
    if (!IsOpen(title) || name == nullptr || place == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        std::string systemName;
        if (!FromUtf8(name, systemName)) return QVB_RUNTIME_E_NAME;
        std::string found;
        if (!title->reader.FindLuggage(systemName, is_folder != 0, found)) return QVB_RUNTIME_E_NOT_FOUND;
        // The title's folder comes from the path it was opened by, which may be longer than a
        // launcher's own path ever is.
        return CopyOut(ToUtf8(found), place, QVB_RUNTIME_PLACE_SIZE) ? QVB_RUNTIME_OK : QVB_RUNTIME_E_SHORT_BUFFER;
    });
}

int qvb_runtime_luggage_count(qvb_runtime_title* title, int folders, size_t* count) {
    if (!IsOpen(title) || count == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    *count = static_cast<size_t>(LuggageTree(title, folders).Count());
    return QVB_RUNTIME_OK;
}

int qvb_runtime_luggage_at(qvb_runtime_title* title, int folders, size_t index, qvb_runtime_luggage* luggage) {
    if (!IsOpen(title) || luggage == nullptr) return QVB_RUNTIME_E_ARGUMENT;
    return Guarded([&]() -> int {
        MTREE<TLuggageInfo>& tree = LuggageTree(title, folders);
        TLuggageInfo record;
        if (index >= static_cast<size_t>(tree.Count()) || !tree.GetAt(static_cast<int>(index), &record))
            return QVB_RUNTIME_E_RANGE;
        std::string place;
        // Resolved as a runtime asks for it, by the build machine's path; a record that its own
        // path does not find (a folder record without a trailing backslash) has no place.
        if (!title->reader.FindLuggage(record.path, folders != 0, place)) place.clear();
        qvb_runtime_luggage out{};
        CopyOut(ToUtf8(record.path), out.path, sizeof out.path);
        if (!CopyOut(ToUtf8(place), out.place, sizeof out.place)) return QVB_RUNTIME_E_SHORT_BUFFER;
        *luggage = out;
        return QVB_RUNTIME_OK;
    });
}

}  // extern "C"
