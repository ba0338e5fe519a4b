#include "platform/files.h"

#include <windows.h>

#include "platform/dos_time.h"
#include "platform/win32/owned_handle.h"
// The ...A functions are called by name; the generic macros would rename ours.
#undef DeleteFile
#undef CreateFile

#include <vector>

namespace platform {

namespace {

// Handles travel as 32-bit numbers (see files.h); INVALID_HANDLE_VALUE becomes kNoFile.
HANDLE ToHandle(FileHandle file) { return LongToHandle(file); }

// What this backend refuses by itself leaves its reason as the last error, as a failed call
// would, so that SystemErrorText(LastSystemError()) names it.
template <typename Result>
Result Refused(DWORD error, Result result) {
    SetLastError(error);
    return result;
}
FileHandle FromHandle(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? kNoFile : HandleToLong(handle); }

// Opened for its times only; FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well, and
// sharing everything keeps the call from failing on a file that someone else holds open.
HANDLE OpenForTimes(const std::string& path, DWORD access) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileHandle OpenFile(const std::string& path, OpenMode mode) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    // Windows refuses to open a read-only file for writing even for an administrator; Wine
    // run by root leaves that to the host, which lets root write anything. Asking first keeps
    // the answer the same everywhere.
    if (mode == OpenMode::ReadWrite || mode == OpenMode::CreateAlways) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return Refused(ERROR_ACCESS_DENIED, kNoFile);
    }
    switch (mode) {
    case OpenMode::Read:
        access = GENERIC_READ;
        // Others may go on writing: a package can be read while its build step still holds it.
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    case OpenMode::ReadWrite:
        break;
    case OpenMode::CreateAlways:
        disposition = CREATE_ALWAYS;
        break;
    case OpenMode::CreateNew:
        // CREATE_NEW fails on any existing entry, a link included, and so never follows one.
        disposition = CREATE_NEW;
        break;
    }
    return FromHandle(CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::int64_t ReadFile(FileHandle file, void* buffer, std::uint32_t count) {
    if (file == kNoFile) return Refused<std::int64_t>(ERROR_INVALID_HANDLE, -1);
    DWORD done = 0;
    if (!::ReadFile(ToHandle(file), buffer, count, &done, nullptr)) return -1;
    return done;
}

std::int64_t ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t count) {
    if (file == kNoFile) return Refused<std::int64_t>(ERROR_INVALID_HANDLE, -1);
    // On a handle opened without FILE_FLAG_OVERLAPPED the offset in the OVERLAPPED structure
    // makes the read positional and synchronous; each call carries its own, so threads reading
    // the same handle do not disturb each other's place.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!::ReadFile(ToHandle(file), buffer, count, &done, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return done;
}

std::int64_t WriteFile(FileHandle file, const void* buffer, std::uint32_t count) {
    if (file == kNoFile) return Refused<std::int64_t>(ERROR_INVALID_HANDLE, -1);
    DWORD done = 0;
    if (!::WriteFile(ToHandle(file), buffer, count, &done, nullptr)) return -1;
    return done;
}

std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekOrigin origin) {
    if (file == kNoFile) return Refused<std::int64_t>(ERROR_INVALID_HANDLE, -1);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    const DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
    // A position before the start fails (ERROR_NEGATIVE_SEEK); one past the end is allowed.
    if (!SetFilePointerEx(ToHandle(file), distance, &position, method)) return -1;
    return position.QuadPart;
}

std::int64_t FileSize(FileHandle file) {
    if (file == kNoFile) return Refused<std::int64_t>(ERROR_INVALID_HANDLE, -1);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(ToHandle(file), &size)) return -1;
    return size.QuadPart;
}

bool CloseFile(FileHandle file) {
    if (file == kNoFile) return Refused(ERROR_INVALID_HANDLE, false);
    return CloseHandle(ToHandle(file)) != 0;
}

// Refuses read-only files (ERROR_ACCESS_DENIED) and folders.
bool DeleteFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::uint32_t GetAttributes(const std::string& path) {
    // INVALID_FILE_ATTRIBUTES is kNoAttributes. A link is not followed: it shows
    // FILE_ATTRIBUTE_REPARSE_POINT, with FILE_ATTRIBUTE_DIRECTORY for a folder link.
    return GetFileAttributesA(path.c_str());
}

bool SetAttributes(const std::string& path, std::uint32_t attributes) {
    DWORD settable = attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    // No bit at all must be said as FILE_ATTRIBUTE_NORMAL.
    if (settable == 0) settable = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesA(path.c_str(), settable) != 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return SetAttributes(path, readOnly ? (attributes | kAttrReadOnly) : (attributes & ~kAttrReadOnly));
}

bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

namespace {

// A security descriptor whose DACL grants the current user (the token's user SID) full
// access, inherited by the files and folders made inside, and nothing to anybody else: the
// parent's inheritable entries are kept out (SE_DACL_PROTECTED).
class PrivateDescriptor {
public:
    PrivateDescriptor() { ok_ = Build(); }
    bool Ok() const { return ok_; }
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    bool Build() {
        HANDLE rawToken = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return false;
        OwnedHandle token(rawToken);
        DWORD needed = 0;
        GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &needed);
        if (needed == 0) return false;
        user_.resize(needed);
        if (!GetTokenInformation(token.Get(), TokenUser, user_.data(), needed, &needed)) return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        if (!IsValidSid(sid)) return false;

        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
        acl_.resize(aclSize);
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        if (!InitializeAcl(acl, aclSize, ACL_REVISION)) return false;
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid))
            return false;
        if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return false;
        if (!SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) return false;
        if (!SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return false;
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        return true;
    }

    bool ok_ = false;
    std::vector<BYTE> user_;  // TOKEN_USER with the SID that the ACL points into
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

bool CreatePrivateFolder(const std::string& path) {
    PrivateDescriptor descriptor;
    if (descriptor.Ok()) {
        if (CreateDirectoryA(path.c_str(), descriptor.Attributes())) return true;
        const DWORD error = GetLastError();
        // Failures of the name itself are final; anything else may be the descriptor, which a
        // file system without access lists (FAT) cannot store.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE)
            return false;
    }
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

bool SetLastWriteTimeDos(const std::string& path, std::uint32_t dosDateTime) {
    // Checked here first: Windows' conversion refuses values that name no real moment, Wine's
    // lets some through (29 February of a common year, hour 24, minute or second 60).
    if (!IsRealDosDateTime(dosDateTime)) return Refused(ERROR_INVALID_PARAMETER, false);
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(DosDateWord(dosDateTime), DosTimeWord(dosDateTime), &local))
        return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    OwnedHandle file(OpenForTimes(path, FILE_WRITE_ATTRIBUTES));
    if (!file.IsOpen()) return false;
    return SetFileTime(file.Get(), nullptr, nullptr, &utc) != 0;
}

bool SetLastWriteTimeDos(FileHandle file, std::uint32_t dosDateTime) {
    if (!IsRealDosDateTime(dosDateTime)) return Refused(ERROR_INVALID_PARAMETER, false);
    if (file == kNoFile) return Refused(ERROR_INVALID_HANDLE, false);
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(DosDateWord(dosDateTime), DosTimeWord(dosDateTime), &local)) return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    // Set after the last write through this handle, the time stays when the handle is closed.
    return SetFileTime(ToHandle(file), nullptr, nullptr, &utc) != 0;
}

bool GetLastWriteTimeDos(const std::string& path, std::uint32_t& dosDateTime) {
    OwnedHandle file(OpenForTimes(path, FILE_READ_ATTRIBUTES));
    if (!file.IsOpen()) return false;
    FILETIME write, local;
    if (!GetFileTime(file.Get(), nullptr, nullptr, &write)) return false;
    if (!FileTimeToLocalFileTime(&write, &local)) return false;
    WORD date = 0, time = 0;
    // A time outside 1980 to 2107; Wine's conversion fails without a word, Windows' says
    // ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_SUCCESS);
    if (!FileTimeToDosDateTime(&local, &date, &time))
        return GetLastError() == ERROR_SUCCESS ? Refused(ERROR_INVALID_PARAMETER, false) : false;
    dosDateTime = DosDateTimeOfWords(date, time);
    return true;
}

}  // namespace platform
