// Waiting for a condition of a running process: poll it until it holds or a
// deadline passes. Deadlines are generous because qemu and a shared machine
// make every step slow at times; a test never measures speed.
#pragma once

#include <chrono>
#include <functional>

namespace system_test {

using namespace std::chrono_literals;

// Start-up of a deliverable, under qemu included, up to its first guest pass.
inline constexpr std::chrono::milliseconds startup_deadline = 60s;
// Anything else a running process is expected to do soon.
inline constexpr std::chrono::milliseconds action_deadline = 30s;

// Calls `condition` every `interval` until it returns true (result true) or
// `timeout` has passed (result false, after one last call).
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = 10ms);

}  // namespace system_test
