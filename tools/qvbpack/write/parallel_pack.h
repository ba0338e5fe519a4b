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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread_pool.h"
#include "platform/tree_walk.h"

namespace qvbpack {

// One item to pack. The texts and facts it points at belong to the build's checked inputs,
// which outlive the packer: a title of 10^5 items keeps one copy of each.
struct PackJob {
    const std::string* source = nullptr;              // system path of the file, for what is said of it
    const platform::InputFacts* found = nullptr;      // the build's look at it: the job opens the file from this
    const std::string* memberName = nullptr;          // the name stored in the archive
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

// Packs the jobs on a platform::ThreadPool, in runs of consecutive jobs (a few dozen small
// items, or fewer large ones) that a worker packs one after the other. A run is handed to the
// pool only when the writer has room for it (two runs per thread ahead of the one it takes
// from), so a worker is woken only for work it can do; the writer, when it must wait, waits for
// the end of the run it needs, and a worker wakes it only then.
class ParallelPacker {
public:
    // besideOutput: the system path of the title being built; a very large item's temporary
    // archive is made beside it (write/leftovers.h), or, when empty, in the temporary folder.
    ParallelPacker(std::vector<PackJob> jobs, unsigned threads, std::string besideOutput = std::string());
    ParallelPacker(const ParallelPacker&) = delete;
    ParallelPacker& operator=(const ParallelPacker&) = delete;
    // Lets no job that has not begun pack, waits for the ones under way, and deletes every
    // temporary archive still held.
    ~ParallelPacker();

    // Waits until job `index` is packed and hands it out; jobs must be taken in order, each
    // once. While waiting, tick is called about ten times a second (for a progress line).
    PackedItem& Take(std::size_t index, const std::function<void()>& tick);
    // Frees what job `index` held (its memory, its temporary archive); past the last job of a
    // run, the pool is handed the run that now has room.
    void Release(std::size_t index);
    // Source bytes packed so far, across all workers.
    std::uint64_t BytesDone() const;

private:
    void SubmitRunsBelow(std::size_t end);
    void RunJobs(std::size_t run);
    void Pack(std::size_t index);

    std::vector<PackJob> jobs_;
    std::string besideOutput_;
    std::vector<PackedItem> results_;
    // Set by the job's task when its result is complete; the writer reads the result after it.
    std::unique_ptr<std::atomic<bool>[]> finished_;
    std::vector<std::size_t> runStarts_;  // the first job of each run, and the number of jobs at the end
    std::vector<std::size_t> runOf_;      // the run of each job
    std::size_t submitted_ = 0;           // runs before this one are in the pool's hands
    std::size_t window_ = 1;              // runs handed out ahead of the writer's at most
    std::atomic<std::uint64_t> bytesDone_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;                    // only for the writer's wait for the end of a run
    std::condition_variable runEnded_;
    std::unique_ptr<platform::ThreadPool> pool_;
};

}  // namespace qvbpack
