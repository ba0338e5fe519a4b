// Feeds arbitrary bytes to the launcher's extraction as a package file: the directory is read
// and every item, listed or not, is unpacked into a fresh working folder a few levels below a
// sandbox. Beyond the sanitizers' checks it stops the run when anything comes into being
// outside the working folder (in the folders around it or beside the package), or when a
// temporary archive is left in the temporary folder: the stored names, offsets and lengths
// all come from the package, so none of them may steer a write anywhere else. Every file left
// in the working folder must be whole: a raw item's stored bytes (and the CRC its seal gives,
// when it has one), or the size and CRC that its archive's member has in its headers, read
// here with minizip directly (whole_files.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "package/file_container.h"
#include "package/package_format.h"
#include "scratch_root.h"
#include "whole_files.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "extraction_fuzzer: %s\n", what.c_str());
    std::abort();
}

class Sandbox {
public:
    Sandbox() : scratch_("qvb_extraction_fuzz_"), root_(scratch_.Path()) {
        around_ = root_ / "around";
        // Folders between the sandbox and the working folder, so that a climb lands where the
        // walk below sees it.
        work_ = around_ / "l1" / "l2" / "l3" / "l4" / "work";
        package_ = root_ / "title.exe";
        temp_ = root_ / "tmp";
        fs::create_directory(temp_);
        // Temporary archives go to a folder of this run's own, where a leftover shows; the
        // shared temporary folder has other programs' files coming and going.
        setenv("TMPDIR", temp_.c_str(), 1);
    }

    const fs::path& Root() const { return root_; }
    const fs::path& Around() const { return around_; }
    const fs::path& Work() const { return work_; }
    const fs::path& Package() const { return package_; }
    const fs::path& Temp() const { return temp_; }

    void FreshWork() const {
        std::error_code ec;
        fs::remove_all(around_, ec);
        fs::create_directories(work_.parent_path());
    }

private:
    TFuzzScratchRoot scratch_;
    fs::path root_, around_, work_, package_, temp_;
};

Sandbox& TheSandbox() {
    static Sandbox sandbox;
    return sandbox;
}

// Everything that exists after the run lies below the working folder, is one of the folders
// that lead to it, or is the package itself; the temporary folder is empty again.
void CheckSandbox() {
    const Sandbox& sandbox = TheSandbox();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sandbox.Root(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (path == sandbox.Package() || path == sandbox.Temp() || IsBelow(path, sandbox.Work())) continue;
        if (IsBelow(path, sandbox.Temp())) Fail("a temporary file was left behind: " + path.string());
        if (IsBelow(sandbox.Work(), path) && it->is_directory()) continue;
        Fail("written outside the working folder: " + path.string());
    }
}

// What each entry of the loaded directory may leave in the working folder.
TWholeFiles WholeFiles(TFileContainer& container, const std::uint8_t* data, std::size_t size) {
    TWholeFiles whole;
    TItemExtractor extractor = container.Extractor();
    const fs::path record = TheSandbox().Root() / "record.zip";
    for (int rank = 0; rank < container.entries.Count(); ++rank) {
        TFileContainerTreeEntry entry;
        if (!container.entries.GetAt(rank, &entry)) continue;
        if (std::uint64_t(entry.offset) + 4 + entry.length > size) continue;
        if (entry.seal.state == TEntrySeal::State::Broken) continue;
        const std::string target = extractor.TargetOfEntry(entry);
        if (target.empty()) continue;
        const std::uint8_t* payload = data + entry.offset + 4;
        if (!IsZipped(entry)) {
            const std::uint32_t crc = TWholeFiles::CrcOf(payload, entry.length);
            if (entry.seal.state == TEntrySeal::State::Sound && entry.seal.payloadCrc != crc) continue;
            whole.Allow(platform::ToHostPath(target), {entry.length, crc});
            continue;
        }
        {
            std::ofstream out(record, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(payload), static_cast<std::streamsize>(entry.length));
        }
        // Members land under their bare names in the target's folder.
        const fs::path folder = fs::path(platform::ToHostPath(target)).parent_path();
        whole.AllowMembers(record, [&](std::string name) {
            name = name.substr(name.find_last_of("/\\") + 1);
            return name.empty() ? fs::path() : folder / name;
        });
    }
    std::error_code ec;
    fs::remove(record, ec);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sandbox& sandbox = TheSandbox();
    {
        std::ofstream out(sandbox.Package(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    sandbox.FreshWork();

    TFileContainer container(false);
    container.workFolder = platform::FromHostPath(sandbox.Work().string()) + "\\";
    TPassResult result;
    UnpackTitle(container, platform::FromHostPath(sandbox.Package().string()), true, nullptr, result);
    const TWholeFiles whole = WholeFiles(container, data, size);
    whole.CheckFolder(sandbox.Work(), "extraction_fuzzer");
    // A second pass over what the first left: present targets are kept.
    UnpackTitle(container, platform::FromHostPath(sandbox.Package().string()), true, nullptr, result);

    CheckSandbox();
    whole.CheckFolder(sandbox.Work(), "extraction_fuzzer");
    return 0;
}
