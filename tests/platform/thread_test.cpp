// The platform's thread: its body runs once, on a thread of its own, and its exit code is there
// once it has ended.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

class RecordingThread : public platform::Thread {
public:
    ~RecordingThread() override { Wait(); }
    std::thread::id ranOn;
    int runs = 0;

protected:
    std::uint32_t Body() override {
        ranOn = std::this_thread::get_id();
        ++runs;
        return 42;
    }
};

TEST(Thread, RunsItsBodyOnceOnAThreadOfItsOwn) {
    RecordingThread thread;
    EXPECT_TRUE(thread.Wait());  // never started: nothing to wait for
    EXPECT_EQ(thread.ExitCode(), platform::Thread::kStillActive);
    thread.RequestTermination();  // only a flag, which this body never reads
    EXPECT_TRUE(thread.TerminationRequested());

    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());
    ASSERT_TRUE(thread.Wait());
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.ExitCode(), 42u);
    EXPECT_EQ(thread.runs, 1);
    EXPECT_NE(thread.ranOn, std::this_thread::get_id());
}

}  // namespace
