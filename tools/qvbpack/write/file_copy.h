// The build's file operations beyond single platform calls: copying a whole input into the
// title, probing an input before anything is written, and removing what a failed build began.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace qvbpack {

class ProgressLine;

// What the system said of the call that failed just now, for the end of a message:
// " (<system's text>)".
std::string SystemReason();

// Deletes a file it names unless the build keeps it, so every way out of a failed build
// removes what the build had begun.
class FileRemover {
public:
    FileRemover() = default;
    explicit FileRemover(std::string path) : path_(std::move(path)) {}
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;
    ~FileRemover() {
        if (!path_.empty()) platform::DeleteFile(path_);
    }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

// Appends the whole file at source to out; false on any read or write failure, on an
// interruption by the user, or when the file turns out to hold another number of bytes than
// expected (it changed under the build). Each block copied advances progress, when given;
// crc, when given, becomes the CRC-32 of the bytes copied.
bool AppendFile(platform::FileHandle out, const std::string& source, std::uint64_t expected, ProgressLine* progress,
                std::uint32_t* crc = nullptr);

// Size of a readable plain file, or an error text ("no such file", "is a folder, not a file",
// "cannot be read (<system's text>)").
bool ProbeFile(const std::string& systemPath, std::uint64_t& size, std::string& error);

}  // namespace qvbpack
