#include "write/file_copy.h"

#include <algorithm>
#include <vector>

#include "cli/progress.h"
#include "package/records.h"
#include "platform/errors.h"
#include "platform/interrupt.h"

namespace qvbpack {

namespace {

constexpr std::uint32_t kCopyBlock = 256 * 1024;

}  // namespace

std::string SystemReason() { return " (" + platform::SystemErrorText(platform::LastSystemError()) + ")"; }

bool AppendFile(platform::FileHandle out, const std::string& source, std::uint64_t expected, ProgressLine* progress,
                std::uint32_t* crc) {
    platform::File in(source, platform::OpenMode::Read);
    if (!in.IsOpen()) return false;
    std::vector<unsigned char> block(kCopyBlock);
    std::uint64_t copied = 0;
    if (crc != nullptr) *crc = 0;
    for (;;) {
        if (platform::InterruptRequested()) return false;
        const std::int64_t got = platform::ReadFile(in.Get(), block.data(), kCopyBlock);
        if (got < 0) return false;
        if (got == 0) break;
        if (!platform::WriteAll(out, block.data(), static_cast<std::size_t>(got))) return false;
        copied += static_cast<std::uint64_t>(got);
        if (crc != nullptr) *crc = ContinuePayloadCrc(*crc, block.data(), static_cast<std::size_t>(got));
        if (progress != nullptr) progress->Advance(static_cast<std::uint64_t>(got));
    }
    return copied == expected;
}

bool ProbeFile(const std::string& systemPath, std::uint64_t& size, std::string& error) {
    const std::uint32_t attributes = platform::GetAttributes(systemPath);
    if (attributes == platform::kNoAttributes) {
        error = "no such file";
        return false;
    }
    if ((attributes & platform::kAttrDirectory) != 0) {
        error = "is a folder, not a file";
        return false;
    }
    platform::File file(systemPath, platform::OpenMode::Read);
    const std::int64_t length = file.IsOpen() ? platform::FileSize(file.Get()) : -1;
    if (length < 0) {
        error = "cannot be read" + SystemReason();
        return false;
    }
    size = static_cast<std::uint64_t>(length);
    return true;
}

}  // namespace qvbpack
