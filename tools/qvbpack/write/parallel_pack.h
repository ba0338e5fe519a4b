// Compressing a build's items on worker threads.
//
// Every compressed item is its own archive, so the items can be packed at the same time; only
// their order in the title is fixed. Workers take the items in the title's order and pack each
// into memory (a very large one into a temporary archive instead, so that memory stays bounded,
// made beside the title being built);
// the writer waits for them one after the other in that same order. The title is therefore the
// same byte for byte whatever the number of threads: each archive depends on its item alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvbpack {

struct PackJob {
    std::string source;      // system path of the file
    std::string memberName;  // the name stored in the archive
    std::uint32_t fileTime = 0;
    std::uint64_t size = 0;  // as the build found it; a very large item is packed through a file
    // The file's own last-write time was taken for fileTime: a file changed since then must
    // not go into the title under the old time.
    bool checkOwnTime = false;
};

struct PackedItem {
    bool ok = false;
    std::string error;                 // what went wrong, when not ok
    std::vector<unsigned char> bytes;  // the archive, when packed in memory
    std::string archivePath;           // or the temporary archive holding it; the packer deletes it
};

// The number of threads to pack with: QVB_THREADS when it holds a number from 1 to 64,
// else the machine's cores, at most 8 (1 when unknown).
unsigned PackThreadCount();

class ParallelPacker {
public:
    // besideOutput: the system path of the title being built; a very large item's temporary
    // archive is made beside it (write/leftovers.h), or, when empty, in the temporary folder.
    ParallelPacker(std::vector<PackJob> jobs, unsigned threads, std::string besideOutput = std::string());
    ParallelPacker(const ParallelPacker&) = delete;
    ParallelPacker& operator=(const ParallelPacker&) = delete;
    // Stops the workers and deletes every temporary archive still held.
    ~ParallelPacker();

    // Waits until job `index` is packed and hands it out; jobs must be taken in order, each
    // once. While waiting, tick is called about ten times a second (for a progress line).
    PackedItem& Take(std::size_t index, const std::function<void()>& tick);
    // Frees what job `index` held (its memory, its temporary archive) and lets the workers go
    // on past it.
    void Release(std::size_t index);
    // Source bytes packed so far, across all workers.
    std::uint64_t BytesDone() const;

private:
    void Work();
    void Pack(std::size_t index);

    std::vector<PackJob> jobs_;
    std::string besideOutput_;
    std::vector<PackedItem> results_;
    std::vector<char> finished_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextJob_ = 0;     // the next job a worker takes
    std::size_t released_ = 0;    // jobs before this one are written and freed
    std::size_t window_ = 1;      // jobs packed ahead of the writer at most
    std::atomic<std::uint64_t> bytesDone_{0};
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace qvbpack
