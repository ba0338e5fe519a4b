#include "platform/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace platform {

unsigned WorkerCountFor(const char* requested, unsigned processors, const WorkerCountRule& rule) {
    if (requested != nullptr && *requested != '\0') {
        // Digits alone: strtoul would take a sign or leading blanks, and " -2" would wrap round
        // to a huge count. A number too long for 64 bits is larger than any limit.
        std::uint64_t value = 0;
        bool digits = true;
        for (const char* c = requested; *c != '\0' && digits; ++c) {
            digits = *c >= '0' && *c <= '9';
            if (digits && value <= rule.most) value = value * 10 + static_cast<unsigned>(*c - '0');
        }
        if (digits && value >= 1) {
            if (value <= rule.most) return static_cast<unsigned>(value);
            if (rule.largerMeansMost) return rule.most;
        }
    }
    if (processors == 0) return 1;
    return processors > rule.mostByDefault ? rule.mostByDefault : processors;
}

unsigned WorkerCountFromEnvironment(const WorkerCountRule& rule) {
    return WorkerCountFor(std::getenv("QVB_THREADS"), std::thread::hardware_concurrency(), rule);
}

unsigned DefaultWorkerCount() { return WorkerCountFromEnvironment(kExtractionWorkers); }

namespace {

std::uint64_t SharesBegun(std::uint64_t amount, std::uint64_t perShare) {
    return amount / perShare + (amount % perShare != 0);
}

}  // namespace

unsigned ExtractionWorkersFor(const char* requested, unsigned processors, std::uint64_t packageBytes,
                              std::uint64_t itemCount) {
    const std::uint64_t shares = std::max(SharesBegun(packageBytes, kExtractionBytesPerWorker),
                                          SharesBegun(itemCount, kExtractionItemsPerWorker));
    WorkerCountRule rule = kExtractionWorkers;
    rule.mostByDefault = static_cast<unsigned>(std::clamp<std::uint64_t>(shares, kLeastExtractionWorkersByDefault, kMostExtractionWorkersByDefault));
    return WorkerCountFor(requested, processors, rule);
}

unsigned ExtractionWorkerCount(std::uint64_t packageBytes, std::uint64_t itemCount) {
    return ExtractionWorkersFor(std::getenv("QVB_THREADS"), std::thread::hardware_concurrency(), packageBytes,
                                itemCount);
}

ThreadPool::ThreadPool(unsigned workers) {
    if (workers == 0) workers = 1;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this, i] { Work(i); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    taskQueued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ThreadPool::Submit(std::function<void()> task) {
    SubmitWithWorker([task = std::move(task)](unsigned) { task(); });
}

void ThreadPool::SubmitWithWorker(std::function<void(unsigned worker)> task) {
    if (threads_.empty()) {
        try {
            task(0);
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++ended_;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
    }
    taskQueued_.notify_one();
}

void ThreadPool::SubmitAllWithWorker(std::vector<std::function<void(unsigned worker)>>& tasks) {
    if (threads_.empty()) {
        for (std::function<void(unsigned)>& task : tasks) SubmitWithWorker(std::move(task));
        tasks.clear();
        return;
    }
    std::size_t wake = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::function<void(unsigned)>& task : tasks) queue_.push_back(std::move(task));
        wake = std::min<std::size_t>(idle_, tasks.size());
    }
    tasks.clear();
    for (std::size_t i = 0; i < wake; ++i) taskQueued_.notify_one();
}

bool ThreadPool::WaitForAnEnd(unsigned timeoutMs) { return WaitForEnds(1, timeoutMs); }

bool ThreadPool::WaitForEnds(unsigned count, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned wanted = count == 0 ? 1 : count;
    awaited_ = wanted;
    taskEnded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, wanted] { return ended_ >= wanted; });
    awaited_ = 0;
    const bool ended = ended_ > 0;
    ended_ = 0;
    return ended;
}

void ThreadPool::Work(unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        taskQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Stopping waits for the queue to run dry: every submitted task runs.
        if (queue_.empty()) return;
        std::function<void(unsigned)> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // A task's failure is the task's own business; the worker and the pool go on.
        try {
            task(worker);
        } catch (...) {
        }
        lock.lock();
        ++ended_;
        // Only the end that completes what the caller waits for wakes it.
        if (awaited_ != 0 && ended_ == awaited_) taskEnded_.notify_all();
    }
}

}  // namespace platform
