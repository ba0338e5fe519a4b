// How many threads qvbpack packs with: its own limits on the one reading of QVB_THREADS.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "write/parallel_pack.h"
#include "scoped_environment.h"

namespace {

TEST(PackThreadCount, TakesUpTo64ThreadsWhenAskedAndOtherwiseTheCoresAtMost8) {
    const unsigned byDefault = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    struct Case {
        std::optional<std::string> value;
        unsigned threads;
    };
    const Case cases[] = {
        {"1", 1}, {"17", 17}, {"64", 64}, {"65", byDefault}, {"0", byDefault}, {"many", byDefault}, {std::nullopt, byDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("QVB_THREADS=" + c.value.value_or("(not set)"));
        qvbtest::ScopedEnvironment environment;
        environment.Set("QVB_THREADS", c.value);
        EXPECT_EQ(qvbpack::PackThreadCount(), c.threads);
    }
}

}  // namespace
