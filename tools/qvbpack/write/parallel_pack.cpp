#include "write/parallel_pack.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "package/pack_item.h"
#include "platform/files.h"
#include "platform/thread_pool.h"
#include "write/leftovers.h"

namespace qvbpack {

namespace {

// Items larger than this go through a temporary archive rather than memory: a few of them on
// several threads would otherwise hold gigabytes.
constexpr std::uint64_t kLargestInMemory = 64ull * 1024 * 1024;

// Up to 64 threads when asked for, a larger number not taken; by default the cores, but past a
// handful of workers the one writer and the disk set the pace, and on a busy machine more
// threads only wait for each other.
constexpr platform::WorkerCountRule kPackWorkers{64, false, 8};

}  // namespace

unsigned PackThreadCount() { return platform::WorkerCountFromEnvironment(kPackWorkers); }

ParallelPacker::ParallelPacker(std::vector<PackJob> jobs, unsigned threads, std::string besideOutput)
    : jobs_(std::move(jobs)), besideOutput_(std::move(besideOutput)), results_(jobs_.size()), finished_(jobs_.size(), 0) {
    if (threads == 0) threads = 1;
    if (threads > jobs_.size()) threads = static_cast<unsigned>(jobs_.size() == 0 ? 1 : jobs_.size());
    // Enough packed ahead to keep every worker busy while the writer copies one item out.
    window_ = 2 * static_cast<std::size_t>(threads);
    for (unsigned i = 0; i < threads && !jobs_.empty(); ++i) workers_.emplace_back([this] { Work(); });
}

ParallelPacker::~ParallelPacker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    for (PackedItem& item : results_)
        if (!item.archivePath.empty()) platform::DeleteFile(item.archivePath);
}

void ParallelPacker::Work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] {
                return stopping_ || nextJob_ >= jobs_.size() || nextJob_ < released_ + window_;
            });
            if (stopping_ || nextJob_ >= jobs_.size()) return;
            index = nextJob_++;
        }
        Pack(index);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_[index] = 1;
        }
        changed_.notify_all();
    }
}

void ParallelPacker::Pack(std::size_t index) {
    const PackJob& job = jobs_[index];
    PackedItem& result = results_[index];
    const PackProgress advance = [this](std::uint64_t bytes) { bytesDone_ += bytes; };
    if (job.checkOwnTime) {
        std::uint32_t now = 0;
        if (!platform::GetLastWriteTimeDos(job.source, now) || now != job.fileTime) {
            result.error = "its last-write time changed during the build";
            return;
        }
    }
    if (job.size > kLargestInMemory && !besideOutput_.empty()) {
        platform::File reserved;
        result.archivePath = CreateBesideOutput(besideOutput_, reserved);
        reserved.Reset();
        result.ok = !result.archivePath.empty() &&
                    PackItemTo(job.source, job.memberName, job.fileTime, result.archivePath, advance);
        if (!result.ok && !result.archivePath.empty()) platform::DeleteFile(result.archivePath);
        if (!result.ok) result.archivePath.clear();
    } else if (job.size > kLargestInMemory)
        result.ok = PackItemAs(job.source, job.memberName, job.fileTime, result.archivePath, advance);
    else
        result.ok = PackItemInMemory(job.source, job.memberName, job.fileTime, result.bytes, advance);
    if (!result.ok) result.error = "cannot pack it into a temporary archive";
}

PackedItem& ParallelPacker::Take(std::size_t index, const std::function<void()>& tick) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished_[index]) {
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        if (tick) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    return results_[index];
}

void ParallelPacker::Release(std::size_t index) {
    PackedItem& item = results_[index];
    if (!item.archivePath.empty()) platform::DeleteFile(item.archivePath);
    item.archivePath.clear();
    std::vector<unsigned char>().swap(item.bytes);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = index + 1;
    }
    changed_.notify_all();
}

std::uint64_t ParallelPacker::BytesDone() const { return bytesDone_.load(); }

}  // namespace qvbpack
