// Feeds arbitrary bytes as a title to `qvbpack verify` and, when verify finds the title sound,
// to everything the launcher and a runtime do with it: the directory reader, the lookup of
// every stored item in place and the extraction of every listed item into a fresh folder. Verify's
// promise is that a title it passes is one the launcher handles whole, so the run stops when
// a sound title is refused by the reader, leaves an item out or makes a folder of it, or writes
// outside its folder. The corpus keeps the inputs of faults found so far under names that say
// what they hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/path_helpers.h"
#include "package/file_container.h"
#include "package/directory.h"
#include "scratch_root.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "read/verify.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "title_verify_fuzzer: %s\n", what);
    std::abort();
}

// A folder of this process's own below the temporary folder, removed at exit.
class Sandbox {
public:
    Sandbox() : scratch_("qvb_verify_fuzz_"), root_(scratch_.Path()) {
        title_ = root_ / "title.exe";
        work_ = root_ / "work";
    }

    std::string Title() const { return platform::FromHostPath(title_.string()); }
    std::string Work() const { return platform::FromHostPath(work_.string()) + "\\"; }

    void Write(const std::uint8_t* data, std::size_t size) const {
        std::error_code ec;
        fs::remove_all(work_, ec);
        platform::File file(Title(), platform::OpenMode::CreateAlways);
        if (!file.IsOpen()) Fail("cannot write the input file");
        if (size > 0 && platform::WriteFile(file.Get(), data, static_cast<std::uint32_t>(size)) !=
                            static_cast<std::int64_t>(size))
            Fail("cannot write the input file");
    }

    // Only the title and the working folder may be there after a run.
    void CheckNothingElse() const {
        for (const auto& entry : fs::directory_iterator(root_))
            if (entry.path() != title_ && entry.path() != work_) Fail("something was written beside the title");
    }

private:
    TFuzzScratchRoot scratch_;
    fs::path root_;
    fs::path title_;
    fs::path work_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Sandbox sandbox;
    sandbox.Write(data, size);

    if (!qvbpack::VerifyTitle(sandbox.Title()).empty()) return 0;

    TFileContainer reader(false);
    if (!reader.OpenPackage(sandbox.Title())) Fail("verify passed a title the package reader refuses");
    TFileContainerTreeEntry entry;
    for (int rank = 0; rank < reader.entries.Count(); ++rank) {
        if (!reader.entries.GetAt(rank, &entry)) Fail("GetAt refused a rank below Count");
        std::string beside;
        if (!reader.LocateItem(entry.path, false, nullptr, 0, nullptr) && !reader.FindLuggage(entry.path, false, beside))
            Fail("verify passed a title whose stored item cannot be located");
    }

    // Every listed item comes out into the working folder, as the launcher's start makes it.
    reader.workFolder = sandbox.Work();
    for (int i = 0; i < reader.unpackList.Count(); ++i) {
        std::string target;
        if (!reader.ExtractItem(reader.unpackList.At(i), target))
            Fail("verify passed a title whose listed item cannot be extracted");
        // Whole means as a file: a target that names a folder puts the item somewhere else.
        if (IsFolder(target.c_str())) Fail("verify passed a title whose listed item becomes a folder");
    }
    sandbox.CheckNothingElse();
    return 0;
}
