// What the unpacker's tests share: the archives made at build time, a recording progress hook,
// the Escape key held down, and views of what landed in a folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "scratch_folder.h"
#include "unzip/zip_unpacker.h"

namespace unziptest {

namespace fs = std::filesystem;

// The folder of archives that make_archives.py wrote.
inline fs::path Archives() { return fs::path(QVB_UNZIP_ARCHIVES); }
inline fs::path Archive(const std::string& name) { return Archives() / name; }

// A host path as the system names it, with backslashes.
inline std::string SystemPath(const fs::path& host) {
    std::string path = platform::FromHostPath(host.string());
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

inline std::string SystemArchive(const std::string& name) { return SystemPath(Archive(name)); }

// Every file below a folder, by its path relative to it with slashes, with its bytes.
inline std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = qvbtest::ReadHostFile(entry.path());
    return files;
}

// Every folder below a folder, relative, with slashes.
inline std::set<std::string> FoldersBelow(const fs::path& folder) {
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_directory()) folders.insert(fs::relative(entry.path(), folder).generic_string());
    return folders;
}

inline bool IsEmptyFolder(const fs::path& folder) { return fs::is_empty(folder); }

inline std::uint32_t LastWriteDos(const std::string& systemPath) {
    std::uint32_t dos = 0;
    EXPECT_TRUE(platform::GetLastWriteTimeDos(systemPath, dos)) << systemPath;
    return dos;
}

inline std::uint32_t DosValue(int year, int month, int day, int hour, int minute, int second) {
    return platform::JoinDosDateTime({year, month, day, hour, minute, second});
}

// Records every call of the progress hook while it is installed; can ask to stop at the
// data call with a given number (1 for the first block written).
class RecordingHook {
public:
    struct Call {
        std::string name;
        int total;
        int count;
    };

    explicit RecordingHook(int stopAtDataCall = 0) {
        current_ = this;
        stopAt_ = stopAtDataCall;
        previous_ = SetExtractProgressHook(&RecordingHook::Record);
    }
    RecordingHook(const RecordingHook&) = delete;
    RecordingHook& operator=(const RecordingHook&) = delete;
    ~RecordingHook() {
        SetExtractProgressHook(previous_);
        current_ = nullptr;
    }

    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<Call> DataCalls() const {
        std::vector<Call> data;
        for (const Call& c : calls_)
            if (c.total != -1 && c.total != -2) data.push_back(c);
        return data;
    }

private:
    static bool Record(const char* name, int total, int count) {
        RecordingHook* self = current_;
        self->calls_.push_back({name != nullptr ? name : "(null)", total, count});
        if (total == -1 || total == -2) return true;
        ++self->dataCalls_;
        return self->stopAt_ == 0 || self->dataCalls_ < self->stopAt_;
    }

    static inline RecordingHook* current_ = nullptr;
    TExtractProgressHook previous_ = nullptr;
    std::vector<Call> calls_;
    int stopAt_ = 0;
    int dataCalls_ = 0;
};

// The Escape key down in this thread's key state for the length of a scope.
class EscapeHeldDown {
public:
    EscapeHeldDown() { platform::SetEscapeKeyDown(true); }
    EscapeHeldDown(const EscapeHeldDown&) = delete;
    EscapeHeldDown& operator=(const EscapeHeldDown&) = delete;
    ~EscapeHeldDown() { platform::SetEscapeKeyDown(false); }
};

}  // namespace unziptest
