// Feeds arbitrary bytes as a package file to TFileContainer::ReadDirectory, then walks every
// tree by rank and looks every key up again. Beyond the sanitizers' checks it stops the run
// when the reader's promises break: a refused directory must leave the container as it was,
// an accepted one must give trees whose ranks run in key order and whose every key is found
// in every direction that must find it, a lookup in place must never claim more payload than
// the file holds, and a second read must leave the unpack list alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "base/string_lists.h"
#include "package/file_container.h"
#include "package/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "package_directory_fuzzer: %s\n", what);
    std::abort();
}

// One input file of this process's own, removed at exit.
class InputFile {
public:
    InputFile() {
        std::random_device entropy;
        std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
        host_ = fs::temp_directory_path() / ("qvb_pkg_fuzz_" + std::to_string(random() % 1000000000) + ".exe");
        path_ = platform::FromHostPath(host_.string());
    }
    ~InputFile() {
        std::error_code ec;
        fs::remove(host_, ec);
    }

    bool Write(const std::uint8_t* data, std::size_t size) const {
        platform::File file(path_, platform::OpenMode::CreateAlways);
        if (!file.IsOpen()) return false;
        return size == 0 || platform::WriteFile(file.Get(), data, static_cast<std::uint32_t>(size)) ==
                                static_cast<std::int64_t>(size);
    }

    const std::string& Path() const { return path_; }

private:
    fs::path host_;
    std::string path_;
};

template <typename Record>
void CheckTree(MTREE<Record>& tree) {
    Record previous;
    Record record;
    for (int rank = 0; rank < tree.Count(); ++rank) {
        if (!tree.GetAt(rank, &record)) Fail("GetAt refused a rank below Count");
        if (rank > 0 && platform::CompareTextNoCase(previous.path, record.path) > 0) Fail("ranks out of key order");
        // Any direction that must land on an equal key finds one, and the first and last
        // of the equal run enclose this rank.
        Record found;
        int first = -1;
        int last = -1;
        int any = -1;
        if (!tree.Find(record, -1, &found, &first) || !tree.Find(record, 1, &found, &last) ||
            !tree.Find(record, 0, &found, &any) || !tree.Find(record, -2, nullptr, nullptr) ||
            !tree.Find(record, 2, nullptr, nullptr))
            Fail("a stored key is not found");
        if (platform::CompareTextNoCase(found.path, record.path) != 0) Fail("found a record with another key");
        if (first > rank || last < rank || any < first || any > last) Fail("ranks of the equal run are wrong");
        int neighbour = -1;
        if (tree.Find(record, -3, nullptr, &neighbour) != (first > 0) || (first > 0 && neighbour != first - 1))
            Fail("the previous key is not where the ranks say");
        if (tree.Find(record, 3, nullptr, &neighbour) != (last + 1 < tree.Count()) ||
            (last + 1 < tree.Count() && neighbour != last + 1))
            Fail("the next key is not where the ranks say");
        previous = record;
    }
    if (tree.GetAt(tree.Count(), &record)) Fail("GetAt accepted Count");
}

// Every stored item located by its own name, and every folder listed with every filter: a
// record that lies outside the file must be refused, and an accepted one must leave the file
// positioned at a payload that fits.
constexpr int kListedFolders = 8;

void CheckLookups(TFileContainer& container, std::int64_t fileSize) {
    TFileContainerTreeEntry entry;
    for (int rank = 0; rank < container.entries.Count(); ++rank) {
        if (!container.entries.GetAt(rank, &entry)) Fail("GetAt refused a rank below Count");
        std::string stored;
        if (container.LocateItem(entry.path, false, nullptr, 0, &stored)) {
            const std::int64_t at = platform::SeekFile(container.handle, 0, platform::SeekOrigin::Current);
            if (at < 4 || at + static_cast<std::int64_t>(container.currentLength) > fileSize)
                Fail("a located item runs past the end of the file");
        }
        // A listing walks every entry; the first few folders are enough to reach every branch
        // of it without making each run quadratic in the entry count.
        if (rank >= kListedFolders) continue;
        for (int filter : {kListBelow, kListDirect, kListDirectPictures, kListPicturesBelow}) {
            TUSStrings list;
            container.LocateItem(entry.path, true, &list, filter, nullptr);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input;
    if (!input.Write(data, size)) Fail("cannot write the input file");

    TFileContainer container(false);
    container.handle = platform::OpenFile(input.Path(), platform::OpenMode::Read);
    if (container.handle == platform::kNoFile) Fail("cannot open the input file");
    container.ownsHandle = true;
    container.runtimePath = "before";
    container.unpackList.Add("before");

    if (!container.ReadDirectory()) {
        if (container.runtimePath != "before" || container.contentPath != "" || container.packageFlags != 0 ||
            container.unpackList.Count() != 1 || container.entries.Count() != 0 ||
            container.luggageFiles.Count() != 0 || container.luggageFolders.Count() != 0)
            Fail("a refused directory changed the container");
        return 0;
    }
    CheckTree(container.entries);
    CheckTree(container.luggageFiles);
    CheckTree(container.luggageFolders);
    CheckLookups(container, static_cast<std::int64_t>(size));

    const int names = container.unpackList.Count();
    const int entries = container.entries.Count();
    if (!container.ReadDirectory()) Fail("the same directory read once and refused the second time");
    if (container.unpackList.Count() != names) Fail("a second read changed the unpack list");
    if (container.entries.Count() != entries) Fail("a second read gave another number of entries");
    return 0;
}
