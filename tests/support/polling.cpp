/*
 * Polls a condition against a steady-clock deadline. One last call after the deadline lets a
 * condition that became true during the final sleep still succeed.
 */
#include "tests/support/polling.h"

#include <thread>

namespace system_test {

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace system_test
