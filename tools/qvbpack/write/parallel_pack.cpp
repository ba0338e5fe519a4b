#include "write/parallel_pack.h"

#include <algorithm>
#include <chrono>

#include "package/pack_item.h"
#include "platform/files.h"
#include "platform/thread_pool.h"
#include "write/leftovers.h"

namespace qvbpack {

namespace {

// Items larger than this go through a temporary archive rather than memory: a few of them on
// several threads would otherwise hold gigabytes.
constexpr std::uint64_t kLargestInMemory = 64ull * 1024 * 1024;

constexpr std::size_t kRunJobs = 32;
constexpr std::uint64_t kRunBytes = 1024 * 1024;

// Up to 64 threads when asked for, a larger number not taken; by default the cores, but past a
// handful of workers the one writer and the disk set the pace, and on a busy machine more
// threads only wait for each other.
constexpr platform::WorkerCountRule kPackWorkers{64, false, 8};

}  // namespace

unsigned PackThreadCount() { return platform::WorkerCountFromEnvironment(kPackWorkers); }

ParallelPacker::ParallelPacker(std::vector<PackJob> jobs, unsigned threads, std::string besideOutput)
    : jobs_(std::move(jobs)),
      besideOutput_(std::move(besideOutput)),
      results_(jobs_.size()),
      finished_(new std::atomic<bool>[jobs_.size() == 0 ? 1 : jobs_.size()]),
      runOf_(jobs_.size()) {
    for (std::size_t i = 0; i < jobs_.size(); ++i) finished_[i].store(false, std::memory_order_relaxed);
    if (threads == 0) threads = 1;
    if (threads > jobs_.size()) threads = static_cast<unsigned>(jobs_.size() == 0 ? 1 : jobs_.size());
    // Runs of up to kRunJobs jobs and about kRunBytes of source: long enough that handing one
    // over and waiting for its end cost little beside packing it, short enough that the
    // writer soon has work and that the runs ahead hold little memory.
    std::uint64_t runBytes = 0;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (runStarts_.empty() || i - runStarts_.back() >= kRunJobs || runBytes >= kRunBytes) {
            runStarts_.push_back(i);
            runBytes = 0;
        }
        runOf_[i] = runStarts_.size() - 1;
        runBytes += jobs_[i].size;
    }
    runStarts_.push_back(jobs_.size());
    // Enough runs ahead to keep every worker busy while the writer copies one run out.
    window_ = 2 * static_cast<std::size_t>(threads);
    if (jobs_.empty()) return;
    pool_ = std::make_unique<platform::ThreadPool>(threads);
    SubmitRunsBelow(window_ + 1);
}

ParallelPacker::~ParallelPacker() {
    stopping_.store(true);
    // The pool runs what it holds to its end; the jobs not yet begun see stopping_ and end at once.
    pool_.reset();
    for (PackedItem& item : results_)
        if (!item.archivePath.empty()) platform::DeleteFile(item.archivePath);
}

void ParallelPacker::SubmitRunsBelow(std::size_t end) {
    const std::size_t runs = runStarts_.size() - 1;
    if (end > runs) end = runs;
    for (; submitted_ < end; ++submitted_) {
        const std::size_t run = submitted_;
        pool_->Submit([this, run] { RunJobs(run); });
    }
}

void ParallelPacker::RunJobs(std::size_t run) {
    for (std::size_t index = runStarts_[run]; index < runStarts_[run + 1]; ++index) {
        if (!stopping_.load()) {
            try {
                Pack(index);
            } catch (...) {
                // Out of memory, most likely: the item fails like any that cannot be packed.
                PackedItem& result = results_[index];
                result.ok = false;
                std::vector<unsigned char>().swap(result.bytes);
                if (result.error.empty()) result.error = "cannot pack it into a temporary archive";
            }
        }
        finished_[index].store(true, std::memory_order_release);
    }
    // Taking the lock orders this wake after the writer's look at the run's last job.
    { std::lock_guard<std::mutex> lock(mutex_); }
    runEnded_.notify_one();
}

void ParallelPacker::Pack(std::size_t index) {
    const PackJob& job = jobs_[index];
    PackedItem& result = results_[index];
    const PackProgress advance = [this](std::uint64_t bytes) { bytesDone_ += bytes; };
    // The file as the build found it, opened once; its time is checked on what is read.
    platform::File source(platform::OpenInput(*job.found));
    if (job.checkOwnTime) {
        std::uint32_t now = 0;
        const bool known = source.IsOpen() ? platform::LastWriteTimeDosOf(source.Get(), now)
                                           : platform::GetLastWriteTimeDos(*job.source, now);
        if (!known || now != job.fileTime) {
            result.error = "its last-write time changed during the build";
            return;
        }
    }
    if (!source.IsOpen()) {
        result.error = "cannot pack it into a temporary archive";
        return;
    }
    if (job.size > kLargestInMemory && !besideOutput_.empty()) {
        platform::File reserved;
        result.archivePath = CreateBesideOutput(besideOutput_, reserved);
        reserved.Reset();
        result.ok = !result.archivePath.empty() &&
                    PackOpenedTo(source.Get(), *job.memberName, job.fileTime, result.archivePath, advance);
        if (!result.ok && !result.archivePath.empty()) platform::DeleteFile(result.archivePath);
        if (!result.ok) result.archivePath.clear();
    } else if (job.size > kLargestInMemory)
        result.ok = PackOpenedAs(source.Get(), *job.memberName, job.fileTime, result.archivePath, advance);
    else
        result.ok = PackOpenedInMemory(source.Get(), *job.memberName, job.fileTime, result.bytes, advance);
    if (!result.ok) result.error = "cannot pack it into a temporary archive";
}

PackedItem& ParallelPacker::Take(std::size_t index, const std::function<void()>& tick) {
    if (!finished_[index].load(std::memory_order_acquire)) {
        // The run's jobs are packed one after the other: its last one ended, this one has.
        const std::size_t last = runStarts_[runOf_[index] + 1] - 1;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_[index].load(std::memory_order_acquire)) {
            runEnded_.wait_for(lock, std::chrono::milliseconds(100),
                               [&] { return finished_[last].load(std::memory_order_acquire); });
            if (tick) {
                lock.unlock();
                tick();
                lock.lock();
            }
        }
    }
    return results_[index];
}

void ParallelPacker::Release(std::size_t index) {
    PackedItem& item = results_[index];
    if (!item.archivePath.empty()) platform::DeleteFile(item.archivePath);
    item.archivePath.clear();
    std::vector<unsigned char>().swap(item.bytes);
    if (index + 1 == runStarts_[runOf_[index] + 1]) SubmitRunsBelow(runOf_[index] + 2 + window_);
}

std::uint64_t ParallelPacker::BytesDone() const { return bytesDone_.load(); }

}  // namespace qvbpack
