// Keeps one file from being deleted until Release, for the tests of what a removal does when
// a file will not go.
//
// Windows: a helper program (file_holder) holds the file open without delete sharing. Host:
// the file is made immutable, the one thing that stops even root from deleting it; where the
// file system or the rights do not allow that, Held() is false and Why() says why.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "scratch_folder.h"

namespace qvbtest {

class FileHold {
public:
    // The file by both of its names; the scratch folder takes the helper's signal files.
    FileHold(const ScratchFolder& scratch, const std::string& systemPath, const std::filesystem::path& hostPath);
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    ~FileHold();

    bool Held() const;
    const std::string& Why() const;
    // Lets go of the file; returns once it can be deleted again.
    void Release();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qvbtest
