// A small pool of worker threads for pieces of work that do not depend on each other, such as
// the items of a title, which lie at known offsets of one file and unpack to files of their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The most workers a pool gets: beyond this a disk, not the processors, sets the pace.
inline constexpr unsigned kMaxWorkers = 16;

// How a program turns the environment variable QVB_THREADS into its number of workers. The
// variable lets a test or a user compare one worker with several; each program keeps its own
// limits, since what pays off differs between unpacking and packing.
struct WorkerCountRule {
    unsigned most;           // the largest number the variable may ask for
    bool largerMeansMost;    // a larger number counts as `most`; otherwise it is not taken at all
    unsigned mostByDefault;  // without a number taken: the processors, but at most this many
};

// The number of workers that `requested` (the variable's text, null when it is not set) asks
// for under the rule: a whole number from 1 up, written in decimal digits alone, held to the
// rule's limits; anything else ("0", "-2", "two", "4x", "", " 3") gives the processors' number,
// at most rule.mostByDefault. `processors` is what the system reports; 0 (it could not say)
// counts as 1.
unsigned WorkerCountFor(const char* requested, unsigned processors, const WorkerCountRule& rule);

// WorkerCountFor with this process's QVB_THREADS and the processors the system reports.
unsigned WorkerCountFromEnvironment(const WorkerCountRule& rule);

// The extraction's rule: up to kMaxWorkers, a larger number counting as kMaxWorkers, and by
// default one worker per processor, at most kMaxWorkers.
inline constexpr WorkerCountRule kExtractionWorkers{kMaxWorkers, true, kMaxWorkers};

// The number of workers for the extraction's pool: WorkerCountFromEnvironment(kExtractionWorkers).
unsigned DefaultWorkerCount();

// What an extraction's workers pay off for, measured with bench/: a worker's share of the
// package's bytes or of its items, the fewest workers by default and the most that help at all.
// Items of a few KiB are found and claimed faster than one worker makes their files (creating a
// file in a folder of thousands is the costly part), so many small items keep several workers
// busy although their bytes are few (10^4 items of ~4 KiB: 0.70 s with 1 worker, 0.44 s with 2,
// 0.39 s with 4, 0.43 s with 8); large items inflate side by side up to about the most, beyond
// which the disk sets the pace.
inline constexpr std::uint64_t kExtractionBytesPerWorker = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kExtractionItemsPerWorker = 2500;
inline constexpr unsigned kLeastExtractionWorkersByDefault = 2;
inline constexpr unsigned kMostExtractionWorkersByDefault = 8;

// The extraction's workers for a package of packageBytes that unpacks itemCount items: what
// `requested` (QVB_THREADS, as in WorkerCountFor under kExtractionWorkers) asks for; without a
// number taken, one worker per kExtractionBytesPerWorker or per kExtractionItemsPerWorker begun,
// whichever asks for more, at least kLeastExtractionWorkersByDefault, at most the processors and
// at most kMostExtractionWorkersByDefault. The one rule of every extraction, the launcher's and
// qvbpack's.
unsigned ExtractionWorkersFor(const char* requested, unsigned processors, std::uint64_t packageBytes,
                              std::uint64_t itemCount);
// ExtractionWorkersFor with this process's QVB_THREADS and the processors the system reports.
unsigned ExtractionWorkerCount(std::uint64_t packageBytes, std::uint64_t itemCount);

class ThreadPool {
public:
    // Starts the workers at once (at least one); a worker the system cannot start is left out,
    // and with none at all Submit runs each task on the caller's thread.
    explicit ThreadPool(unsigned workers);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // Runs every task already submitted to its end, then ends the workers.
    ~ThreadPool();

    // Queues a task; the workers take tasks in the order they were submitted. Whatever the
    // caller wrote before submitting is visible to the task.
    void Submit(std::function<void()> task);
    // The same for a task that is told which worker runs it: a number from 0 to Workers() - 1
    // (0 on the caller's thread when no worker could be started), no two tasks that run at
    // the same time told the same one. So a task may use what belongs to its worker, such as
    // a buffer, without a lock, and a pool needs one of each per worker, not per task.
    void SubmitWithWorker(std::function<void(unsigned worker)> task);
    // Queues all the tasks at once (emptying tasks), in their order, waking no more idle
    // workers than there are tasks: a caller that hands out work in rounds wakes each worker
    // once a round rather than once a task.
    void SubmitAllWithWorker(std::vector<std::function<void(unsigned worker)>>& tasks);

    // Waits until a task has ended since the last call, or timeoutMs have passed. True when
    // one has ended; everything that task wrote is then visible to the caller.
    bool WaitForAnEnd(unsigned timeoutMs);
    // The same for count tasks: waits until that many have ended since the last call, or
    // timeoutMs have passed, and is woken once for them rather than once for each. True when
    // at least one has ended; everything the ended tasks wrote is then visible to the caller.
    bool WaitForEnds(unsigned count, unsigned timeoutMs);

    unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

private:
    void Work(unsigned worker);

    std::mutex mutex_;
    std::condition_variable taskQueued_;
    std::condition_variable taskEnded_;
    std::deque<std::function<void(unsigned)>> queue_;
    bool stopping_ = false;
    unsigned ended_ = 0;   // tasks ended since the last wait
    unsigned idle_ = 0;    // workers waiting for a task
    unsigned awaited_ = 0;  // the ends the caller waits for; 0 while it does not wait
    std::vector<std::thread> threads_;
};

}  // namespace platform
