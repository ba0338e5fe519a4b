// Opens a title and loads its package directory as the launcher does at start, once, and
// says what it found. bench/compare.sh times this program on a title of 10^5 items: process
// start and directory load together, which the user waits for before the first item comes out.
//
//   qvb_bench_directory_load TITLE
#include <cstdio>
#include <filesystem>
#include <string>

#include "package/file_container.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvb_bench_directory_load TITLE\n");
        return 2;
    }
    std::error_code ec;
    const std::filesystem::path title = std::filesystem::absolute(argv[1], ec);
    TFileContainer container(false);
    if (ec || !container.OpenPackage(platform::FromHostPath(title.string()))) {
        std::fprintf(stderr, "qvb_bench_directory_load: %s: cannot open it or read its package directory\n", argv[1]);
        return 1;
    }
    std::printf("%d entries, %d unpack names\n", container.entries.Count(), container.unpackList.Count());
    return 0;
}
