// The worker pool: its size from the environment or the processors, every task run, the waits.
#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scoped_environment.h"

namespace {

TEST(ThreadPool, TheWorkerCountComesFromTheEnvironmentOrTheProcessors) {
    const unsigned processors = std::max(1u, std::min(std::thread::hardware_concurrency(), platform::kMaxWorkers));
    struct Case {
        const char* value;
        unsigned workers;
    };
    const Case cases[] = {
        {"1", 1}, {"3", 3}, {"16", 16}, {"17", 16}, {"1000", 16},
        {"0", processors}, {"-2", processors}, {"two", processors}, {"4x", processors}, {"", processors},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QVB_THREADS=") + c.value);
        qvbtest::ScopedEnvironment environment;
        environment.Set("QVB_THREADS", std::string(c.value));
        EXPECT_EQ(platform::DefaultWorkerCount(), c.workers);
    }
    qvbtest::ScopedEnvironment environment;
    environment.Set("QVB_THREADS", std::nullopt);
    EXPECT_EQ(platform::DefaultWorkerCount(), processors);
}

// The one reading of QVB_THREADS, under the extraction's limits (up to 16, more counts as 16)
// and under the packer's (up to 64, more is not taken, by default at most 8).
TEST(ThreadPool, TheWorkerCountFollowsEachProgramsRule) {
    const platform::WorkerCountRule extraction{16, true, 16};
    const platform::WorkerCountRule packing{64, false, 8};
    struct Case {
        const char* value;  // null: not set
        unsigned processors;
        unsigned extractionWorkers;
        unsigned packingWorkers;
    };
    const Case cases[] = {
        {"1", 4, 1, 1},       {"3", 4, 3, 3},       {"16", 4, 16, 16},    {"17", 4, 16, 17},
        {"64", 4, 16, 64},    {"65", 4, 16, 4},     {"1000", 32, 16, 8},  {"99999999999999999999999", 32, 16, 8},
        {"0", 4, 4, 4},       {"-2", 4, 4, 4},      {" -2", 4, 4, 4},     {" 3", 4, 4, 4},
        {"+3", 4, 4, 4},      {"two", 4, 4, 4},     {"4x", 4, 4, 4},      {"", 4, 4, 4},
        {nullptr, 4, 4, 4},   {nullptr, 12, 12, 8}, {nullptr, 40, 16, 8}, {nullptr, 0, 1, 1},
        {"0", 0, 1, 1},       {"007", 2, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QVB_THREADS=") + (c.value ? c.value : "(not set)") + ", " +
                     std::to_string(c.processors) + " processors");
        EXPECT_EQ(platform::WorkerCountFor(c.value, c.processors, extraction), c.extractionWorkers);
        EXPECT_EQ(platform::WorkerCountFor(c.value, c.processors, packing), c.packingWorkers);
    }
    EXPECT_EQ(platform::kExtractionWorkers.most, 16u);
    EXPECT_TRUE(platform::kExtractionWorkers.largerMeansMost);
    EXPECT_EQ(platform::kExtractionWorkers.mostByDefault, 16u);
}

// The extraction's default follows the package's size and its number of items: one worker per
// 16 MiB or per 2,500 items begun, whichever asks for more, at least 2, at most 8 and at most the
// processors; a number in QVB_THREADS is taken as it always was.
TEST(ThreadPool, TheExtractionsWorkersByDefaultFollowThePackagesSizeAndItems) {
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    struct Case {
        const char* value;  // null: not set
        unsigned processors;
        std::uint64_t bytes;
        std::uint64_t items;
        unsigned workers;
    };
    const Case cases[] = {
        {nullptr, 15, 0, 0, 2},              {nullptr, 15, 1, 1, 2},
        {nullptr, 15, 16 * MiB, 3, 2},       {nullptr, 15, 32 * MiB, 3, 2},
        {nullptr, 15, 32 * MiB + 1, 3, 3},   {nullptr, 15, 40 * MiB, 3, 3},
        {nullptr, 15, 128 * MiB, 3, 8},      {nullptr, 15, 277 * MiB, 3, 8},
        {nullptr, 2, 277 * MiB, 3, 2},       {nullptr, 1, 5 * MiB, 3, 1},
        {nullptr, 0, 277 * MiB, 3, 1},
        // Many small items: their count asks for the workers that their bytes do not.
        {nullptr, 15, 5 * MiB, 5000, 2},     {nullptr, 15, 5 * MiB, 5001, 3},
        {nullptr, 15, 40 * MiB, 10000, 4},   {nullptr, 15, 40 * MiB, 100000, 8},
        {nullptr, 3, 40 * MiB, 10000, 3},    {nullptr, 15, 80 * MiB, 7501, 5},
        {"0", 15, 100 * MiB, 3, 7},          {"two", 4, 100 * MiB, 3, 4},
        {"4", 15, 5 * MiB, 100000, 4},       {"1", 15, 277 * MiB, 10000, 1},
        {"16", 2, 1, 1, 16},                 {"17", 15, 1, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QVB_THREADS=") + (c.value ? c.value : "(not set)") + ", " +
                     std::to_string(c.processors) + " processors, " + std::to_string(c.bytes) + " bytes, " +
                     std::to_string(c.items) + " items");
        EXPECT_EQ(platform::ExtractionWorkersFor(c.value, c.processors, c.bytes, c.items), c.workers);
    }
}

TEST(ThreadPool, RunsEveryTaskOnItsWorkersBeforeItGoes) {
    std::atomic<int> ran{0};
    std::vector<std::thread::id> seen(64);
    {
        platform::ThreadPool pool(3);
        EXPECT_EQ(pool.Workers(), 3u);
        for (int i = 0; i < 64; ++i)
            pool.Submit([&ran, &seen, i] {
                seen[i] = std::this_thread::get_id();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 64);
    const std::set<std::thread::id> workers(seen.begin(), seen.end());
    EXPECT_LE(workers.size(), 3u);
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u) << "no task ran on the caller's thread";
}

TEST(ThreadPool, WaitingReportsAnEndOnceAndTimesOutWithoutOne) {
    platform::ThreadPool pool(1);
    EXPECT_FALSE(pool.WaitForAnEnd(10)) << "nothing has run";
    std::atomic<bool> release{false};
    int value = 0;
    pool.Submit([&] {
        while (!release) std::this_thread::yield();
        value = 42;
    });
    EXPECT_FALSE(pool.WaitForAnEnd(20)) << "the task is still held";
    release = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) ended = pool.WaitForAnEnd(100);
    ASSERT_TRUE(ended);
    EXPECT_EQ(value, 42) << "what the task wrote is visible after the wait";
    EXPECT_FALSE(pool.WaitForAnEnd(10)) << "each end is reported once";
}

// Tasks handed out in a round, told their worker: every one runs, on a worker numbered below
// Workers(), and no two that run at the same time are told the same number, so that each may
// use what belongs to its worker without a lock. A wait for several ends returns once they
// have all ended.
TEST(ThreadPool, TasksOfARoundEachHaveTheirWorkerToThemselves) {
    constexpr int kTasks = 200;
    std::atomic<int> ran{0};
    std::atomic<int> shared{0};  // a task that found its worker's slot taken
    std::vector<std::atomic<int>> busy(4);
    std::vector<std::atomic<int>> perWorker(4);
    {
        platform::ThreadPool pool(4);
        ASSERT_EQ(pool.Workers(), 4u);
        std::vector<std::function<void(unsigned)>> round;
        for (int i = 0; i < kTasks; ++i)
            round.push_back([&](unsigned worker) {
                ASSERT_LT(worker, 4u);
                if (busy[worker].exchange(1) != 0) ++shared;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                busy[worker] = 0;
                ++perWorker[worker];
                ++ran;
            });
        pool.SubmitAllWithWorker(round);
        EXPECT_TRUE(round.empty());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Asked at least once: the tasks may all have ended before the first wait, which then
        // reports them.
        int ends = 0;
        do {
            if (pool.WaitForEnds(kTasks, 100)) ++ends;
        } while (ran.load() < kTasks && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(ran.load(), kTasks);
        EXPECT_GE(ends, 1);
    }
    EXPECT_EQ(shared.load(), 0);
    int total = 0;
    for (const std::atomic<int>& count : perWorker) total += count.load();
    EXPECT_EQ(total, kTasks);
}

TEST(ThreadPool, ATaskThatThrowsEndsOnlyItself) {
    std::atomic<int> ran{0};
    {
        platform::ThreadPool pool(1);
        pool.Submit([] { throw 1; });
        pool.Submit([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
