// Feeds arbitrary bytes to the zip member unpacker as an archive file and unpacks it into a
// fresh folder, flat, keeping stored paths, and once more without overwriting. Beyond the
// sanitizers' checks it stops the run when anything is written outside that folder: every
// output path that the progress hook sees must lie below the target, nothing may appear in the
// folders around the target, and no place that a stored name could denote outside the target
// (as an absolute path, relative to the current folder, or by climbing) may come into being.
// Every file left in the target must be whole: the size and CRC that a member of the archive
// that would be written there has in its headers (whole_files.h).
#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "scratch_root.h"
#include "whole_files.h"
#include "platform/paths.h"
#include "unzip/zip_unpacker.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "unzip_fuzzer: %s\n", what.c_str());
    std::abort();
}

// A folder of this process's own below the temporary folder, removed at exit.
class Sandbox {
public:
    Sandbox() : scratch_("qvb_unzip_fuzz_"), root_(scratch_.Path()) {
        work_ = root_ / "work";
        // A few folders between the work folder and the target, so that a climb out of the
        // target lands where the walk below sees it.
        target_ = work_ / "l1" / "l2" / "l3" / "l4" / "l5" / "l6" / "target";
        archive_ = root_ / "input.zip";
    }

    const fs::path& Work() const { return work_; }
    const fs::path& Target() const { return target_; }
    const fs::path& ArchiveFile() const { return archive_; }

    // An empty target that the last run left needs nothing: the walk after each run has
    // already made sure that nothing lies beside it.
    void FreshTarget() const {
        std::error_code ec;
        if (fs::is_directory(target_, ec) && fs::is_empty(target_, ec)) return;
        fs::remove_all(work_, ec);
        fs::create_directories(target_);
    }

private:
    TFuzzScratchRoot scratch_;
    fs::path root_, work_, target_, archive_;
};

Sandbox& TheSandbox() {
    static Sandbox sandbox;
    return sandbox;
}

std::string SystemPath(const fs::path& host) { return platform::FromHostPath(host.string()); }

std::string TargetSystemPath() { return SystemPath(TheSandbox().Target()); }

// Output paths reach the hook as Windows paths: target + "\" + the entry's path.
bool CheckOutputPath(const char* name, int total, int) {
    if (total == -1 || total == -2) return true;
    const std::string target = TargetSystemPath() + "\\";
    const std::string path = name;
    if (path.compare(0, target.size(), target) != 0) Fail("output path outside the target: " + path);
    std::string component;
    for (std::size_t i = target.size(); i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (component == "..") Fail("output path climbs out of the target: " + path);
            component.clear();
        } else {
            component += path[i];
        }
    }
    return true;
}

// The stored names, read independently of the unpacker (and with room for long ones).
std::vector<std::string> StoredNames(const fs::path& archive) {
    std::vector<std::string> names;
    unzFile file = unzOpen(archive.string().c_str());
    if (file == nullptr) return names;
    unz_global_info global{};
    if (unzGetGlobalInfo(file, &global) == UNZ_OK && unzGoToFirstFile(file) == UNZ_OK) {
        for (uLong i = 0; i < global.number_entry && i < 64; ++i) {
            char name[1024] = {};
            unz_file_info info{};
            if (unzGetCurrentFileInfo(file, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) break;
            names.emplace_back(name);
            if (unzGoToNextFile(file) != UNZ_OK) break;
        }
    }
    unzClose(file);
    return names;
}

// Host places outside the target that a stored name could be taken to mean.
std::vector<fs::path> PlacesOutside(const std::vector<std::string>& names) {
    std::vector<fs::path> places;
    const fs::path& target = TheSandbox().Target();
    for (std::string name : names) {
        for (char& c : name)
            if (c == '\\') c = '/';
        if (name.empty()) continue;
        std::vector<fs::path> candidates = {(target / name).lexically_normal(),
                                            (fs::current_path() / name).lexically_normal()};
        if (name[0] == '/') candidates.push_back(fs::path(name).lexically_normal());
        if (name.size() >= 2 && name[1] == ':') {
            const std::string rest = name.substr(2);
            candidates.push_back((rest.empty() || rest[0] != '/') ? (fs::current_path() / rest).lexically_normal()
                                                                   : fs::path(rest).lexically_normal());
        }
        for (const fs::path& c : candidates)
            if (!IsBelow(c, target)) places.push_back(c);
    }
    return places;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Everything below the work folder is the target, inside it, or one of the folders leading
// to it.
void CheckWorkFolder() {
    const Sandbox& sandbox = TheSandbox();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sandbox.Work(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& path = it->path();
        if (IsBelow(path, sandbox.Target())) continue;
        if (IsBelow(sandbox.Target(), path) && it->is_directory()) continue;
        Fail("written outside the target: " + path.string());
    }
}

// What each member may leave in the target, flat (its bare name) or below its stored path.
TWholeFiles WholeFiles(bool keepStoredPaths) {
    TWholeFiles whole;
    const fs::path target = TheSandbox().Target();
    whole.AllowMembers(TheSandbox().ArchiveFile(), [&](std::string name) {
        for (char& c : name)
            if (c == '\\') c = '/';
        if (!keepStoredPaths) name = name.substr(name.find_last_of('/') + 1);
        return name.empty() ? fs::path() : target / name;
    });
    return whole;
}

void Unpack(bool keepStoredPaths, bool overwrite, const std::vector<fs::path>& outside,
            const std::vector<bool>& existedBefore) {
    const int result = ExtractZipFile(SystemPath(TheSandbox().ArchiveFile()).c_str(), TargetSystemPath().c_str(),
                                      keepStoredPaths, overwrite);
    // Nobody cancels here and memory does not run out.
    if (result > 0 || result == EXTRACT_CANCELLED || result == UNZ_INTERNALERROR)
        Fail("unexpected result " + std::to_string(result));
    CheckWorkFolder();
    WholeFiles(keepStoredPaths).CheckFolder(TheSandbox().Target(), "unzip_fuzzer");
    for (std::size_t i = 0; i < outside.size(); ++i)
        if (!existedBefore[i] && Exists(outside[i])) Fail("came into being outside the target: " + outside[i].string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sandbox& sandbox = TheSandbox();
    {
        std::ofstream out(sandbox.ArchiveFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SetExtractProgressHook(&CheckOutputPath);

    const std::vector<fs::path> outside = PlacesOutside(StoredNames(sandbox.ArchiveFile()));
    std::vector<bool> existedBefore;
    for (const fs::path& place : outside) existedBefore.push_back(Exists(place));

    sandbox.FreshTarget();
    Unpack(false, true, outside, existedBefore);
    sandbox.FreshTarget();
    Unpack(true, true, outside, existedBefore);
    // Again over what the last run left: existing files are kept this time.
    Unpack(true, false, outside, existedBefore);
    return 0;
}
