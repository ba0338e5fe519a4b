// ReadDirectory and Find at 10^2, 10^4 and 10^6 entries, with the entries stored in key order
// (as the writer leaves them) and in random order, each beside std::multimap under the same
// case-insensitive comparison.
//
//   build/<release>/bench/qvb_bench_package --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "package/file_container.h"
#include "package/package_writer.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return platform::CompareTextNoCase(a.c_str(), b.c_str()) < 0;
    }
};
using Yardstick = std::multimap<std::string, TFileContainerTreeEntry, NoCaseLess>;

enum Order { kSorted = 0, kRandom = 1 };

std::string ItemPath(int i) {
    char path[64];
    std::snprintf(path, sizeof path, "C:\\Title\\Data\\Part%03d\\file%07d.bin", i % 997, i);
    return path;
}

// Package files made once per size and order, removed when the program ends.
class PackageFiles {
public:
    ~PackageFiles() {
        std::error_code ec;
        for (const auto& [key, host] : hosts_) fs::remove(host, ec);
    }

    const std::string& Get(int count, Order order) {
        const long key = count * 2L + order;
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;

        TPackageContents title;
        title.programImage = "MZ";
        title.runtimePath = ItemPath(0);
        title.contentPath = ItemPath(1);
        title.unpackNames = {ItemPath(0), ItemPath(1)};
        title.items.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) title.items[static_cast<std::size_t>(i)].path = ItemPath(i);
        std::string bytes;
        if (!BuildPackage(title, bytes)) std::abort();
        if (order == kRandom) Shuffle(bytes, count);

        const fs::path host = fs::temp_directory_path() / ("qvb_bench_" + std::to_string(key) + ".exe");
        const std::string path = platform::FromHostPath(host.string());
        platform::File file(path, platform::OpenMode::CreateAlways);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, 1u << 30);
            if (platform::WriteFile(file.Get(), bytes.data() + at, static_cast<std::uint32_t>(chunk)) <= 0) std::abort();
            at += chunk;
        }
        hosts_[key] = host;
        return paths_[key] = path;
    }

private:
    // The writer stores entries sorted; permute the records in place for the random order.
    static void Shuffle(std::string& bytes, int count) {
        const std::size_t d = LoadU32(reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4));
        const std::size_t names = 2 + ItemPath(0).size() + 2 + ItemPath(1).size();
        const std::size_t first = d + 4 + 1 + 2 + ItemPath(0).size() + 2 + ItemPath(1).size() + 4 + names + 4;
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
        std::mt19937 random(42);
        std::shuffle(order.begin(), order.end(), random);
        const std::string sorted = bytes.substr(first, static_cast<std::size_t>(count) * 549);
        for (int i = 0; i < count; ++i)
            std::memcpy(bytes.data() + first + static_cast<std::size_t>(i) * 549,
                        sorted.data() + static_cast<std::size_t>(order[static_cast<std::size_t>(i)]) * 549, 549);
    }

    std::map<long, std::string> paths_;
    std::map<long, fs::path> hosts_;
};

PackageFiles& Files() {
    static PackageFiles files;
    return files;
}

// The entries in the order a package of that order stores them.
std::vector<TFileContainerTreeEntry> Entries(int count, Order order) {
    std::vector<TFileContainerTreeEntry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) SetRecordText(entries[static_cast<std::size_t>(i)].path, ItemPath(i).c_str());
    if (order == kRandom) {
        std::mt19937 random(42);
        std::shuffle(entries.begin(), entries.end(), random);
    }
    return entries;
}

// Keys to look up: existing ones in a random sequence, so that no cache favours a neighbour.
std::vector<std::string> Probes(int count) {
    std::vector<std::string> probes;
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i) {
        std::string key = ItemPath(static_cast<int>(random() % static_cast<unsigned>(count)));
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);  // found case-insensitively
        probes.push_back(key);
    }
    return probes;
}

void ReadDirectory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = Files().Get(count, static_cast<Order>(state.range(1)));
    for (auto _ : state) {
        TFileContainer container(false);
        container.handle = platform::OpenFile(path, platform::OpenMode::Read);
        container.ownsHandle = true;
        if (!container.ReadDirectory() || container.entries.Count() != count) state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same file, its entry list read in one piece and decoded into the yardstick.
void MultimapLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = Files().Get(count, static_cast<Order>(state.range(1)));
    for (auto _ : state) {
        platform::File file(path, platform::OpenMode::Read);
        const std::int64_t size = platform::FileSize(file.Get());
        unsigned char trailer[4];
        platform::SeekFile(file.Get(), size - 4, platform::SeekOrigin::Begin);
        platform::ReadFile(file.Get(), trailer, 4);
        const std::size_t first = LoadU32(trailer) + 4 + 1 + 2 + ItemPath(0).size() + 2 + ItemPath(1).size() + 4 +
                                  2 + ItemPath(0).size() + 2 + ItemPath(1).size() + 4;
        platform::SeekFile(file.Get(), static_cast<std::int64_t>(first), platform::SeekOrigin::Begin);
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<std::size_t>(count) * 549]);
        for (std::size_t at = 0, total = static_cast<std::size_t>(count) * 549; at < total;) {
            const std::int64_t got = platform::ReadFile(file.Get(), bytes.get() + at,
                                                        static_cast<std::uint32_t>(std::min<std::size_t>(total - at, 1u << 30)));
            if (got <= 0) std::abort();
            at += static_cast<std::size_t>(got);
        }
        Yardstick map;
        TFileContainerTreeEntry entry;
        for (int i = 0; i < count; ++i) {
            entry.Decode(bytes.get() + static_cast<std::size_t>(i) * 549);
            map.emplace(entry.path, entry);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void TreeFind(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    MTREE<TFileContainerTreeEntry> tree;
    for (const TFileContainerTreeEntry& entry : Entries(count, static_cast<Order>(state.range(1))))
        tree.Insert(entry, 0, nullptr);
    const std::vector<std::string> probes = Probes(count);
    TFileContainerTreeEntry found;
    std::size_t next = 0;
    for (auto _ : state) {
        if (!tree.FindKey(probes[next].c_str(), 0, &found, nullptr)) state.SkipWithError("not found");
        next = (next + 1) % probes.size();
        benchmark::DoNotOptimize(found.offset);
    }
    state.SetItemsProcessed(state.iterations());
}

void MultimapFind(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Yardstick map;
    for (const TFileContainerTreeEntry& entry : Entries(count, static_cast<Order>(state.range(1))))
        map.emplace(entry.path, entry);
    const std::vector<std::string> probes = Probes(count);
    TFileContainerTreeEntry found;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto it = map.find(probes[next]);
        if (it == map.end()) state.SkipWithError("not found");
        found = it->second;  // the tree copies its record out; so does this
        next = (next + 1) % probes.size();
        benchmark::DoNotOptimize(found.offset);
    }
    state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"entries", "random"});
    for (int count : {100, 10000, 1000000})
        for (int order : {kSorted, kRandom}) b->Args({count, order});
}

}  // namespace

BENCHMARK(ReadDirectory)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(MultimapLoad)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeFind)->Apply(Sizes);
BENCHMARK(MultimapFind)->Apply(Sizes);

BENCHMARK_MAIN();
