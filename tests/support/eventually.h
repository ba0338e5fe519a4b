// Waiting for something another process does.
#pragma once

#include <chrono>
#include <thread>

namespace qvbtest {

// True once condition holds; false after a minute, so that a broken helper fails the test
// instead of hanging it.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qvbtest
