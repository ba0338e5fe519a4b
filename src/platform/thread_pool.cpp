#include "platform/thread_pool.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace platform {

unsigned DefaultWorkerCount() {
    if (const char* text = std::getenv("QVB_THREADS"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0' && value >= 1 && text[0] != '-') return value > kMaxWorkers ? kMaxWorkers : static_cast<unsigned>(value);
    }
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0) return 1;
    return processors > kMaxWorkers ? kMaxWorkers : processors;
}

ThreadPool::ThreadPool(unsigned workers) {
    if (workers == 0) workers = 1;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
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
    if (threads_.empty()) {
        try {
            task();
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
    }
    taskQueued_.notify_one();
}

bool ThreadPool::WaitForAnEnd(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    taskEnded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return ended_; });
    const bool ended = ended_;
    ended_ = false;
    return ended;
}

void ThreadPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        taskQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping waits for the queue to run dry: every submitted task runs.
        if (queue_.empty()) return;
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // A task's failure is the task's own business; the worker and the pool go on.
        try {
            task();
        } catch (...) {
        }
        lock.lock();
        ended_ = true;
        taskEnded_.notify_all();
    }
}

}  // namespace platform
