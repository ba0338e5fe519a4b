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

// The number of workers for a pool: the environment variable QVB_THREADS when it holds a whole
// number from 1 up (more than kMaxWorkers counts as kMaxWorkers), otherwise the number of
// processors the system reports, 1 when it reports none, at most kMaxWorkers. The variable
// lets a test or a user compare one worker with several.
unsigned DefaultWorkerCount();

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

    // Waits until a task has ended since the last call, or timeoutMs have passed. True when
    // one has ended; everything that task wrote is then visible to the caller.
    bool WaitForAnEnd(unsigned timeoutMs);

    unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable taskQueued_;
    std::condition_variable taskEnded_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    bool ended_ = false;  // a task ended since the last WaitForAnEnd
    std::vector<std::thread> threads_;
};

}  // namespace platform
