// The cost of what a title's PE headers add to building and opening it: the whole-file PE
// checksum that qvbpack build stamps (1 MiB to 256 MiB titles, read back from a real file), and
// finding the package's end in a signed title, which every reader does before the directory.
//
//   build/<release>/bench/qvb_bench_title_image
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "package/pe_image.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// A 64-bit PE header with the security directory at 0x128, then filler up to size bytes.
std::string Image(std::size_t size) {
    std::string b(size, '\0');
    auto put = [&b](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'M';
    b[1] = 'Z';
    put(0x3C, 0x80, 4);
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    put(0x86, 1, 2);
    put(0x94, 240, 2);
    put(0x98, 0x20B, 2);
    put(0x98 + 108, 16, 4);
    for (std::size_t i = 0x400; i < size; ++i) b[i] = static_cast<char>(i * 131 % 251);
    return b;
}

class ScratchFile {
public:
    explicit ScratchFile(const std::string& bytes) : host_(fs::temp_directory_path() / "qvb-bench-title-image.exe") {
        std::ofstream(host_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(host_, ec);
    }
    std::string System() const { return platform::FromHostPath(host_.string()); }

private:
    fs::path host_;
};

void Checksum(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
    ScratchFile file(Image(size));
    platform::File open(file.System(), platform::OpenMode::Read);
    for (auto _ : state) benchmark::DoNotOptimize(ComputePeChecksum(open.Get(), 0xD8));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void LocateSignedPackageEnd(benchmark::State& state) {
    // A 1 MiB title with a 4 KiB certificate table of one entry behind it.
    std::string bytes = Image(1 << 20);
    const std::uint32_t tableAt = static_cast<std::uint32_t>(bytes.size());
    std::string entry(4096, '\x30');
    entry.replace(0, 8, std::string("\x00\x10\x00\x00\x00\x02\x02\x00", 8));
    bytes += entry;
    for (int i = 0; i < 4; ++i) bytes[0x128 + i] = static_cast<char>((tableAt >> (8 * i)) & 0xFF);
    bytes[0x12C + 1] = 0x10;  // size 4096
    ScratchFile file(bytes);
    platform::File open(file.System(), platform::OpenMode::Read);
    TPackageEnd end;
    for (auto _ : state) benchmark::DoNotOptimize(LocatePackageEnd(open.Get(), end));
    if (end.signature != TitleSignature::CoversPackage) state.SkipWithError("the table was not taken for one");
}

}  // namespace

BENCHMARK(Checksum)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(LocateSignedPackageEnd)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
