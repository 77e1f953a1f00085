// Polls a condition that another thread makes true, with a generous deadline so a loaded
// machine does not fail a test that would pass.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define SUITE_TESTS_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define SUITE_TESTS_UNDER_SANITIZER 1
#endif

// Sanitized builds run the same code five to fifteen times slower; deadlines stretch with them.
#ifdef SUITE_TESTS_UNDER_SANITIZER
inline constexpr int kDeadlineFactor = 6;
#else
inline constexpr int kDeadlineFactor = 1;
#endif

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit * kDeadlineFactor;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
