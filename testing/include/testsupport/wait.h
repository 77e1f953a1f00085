// Polls a condition that another thread makes true, with a generous deadline so a loaded
// machine does not fail a test that would pass.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "testsupport/sanitizer.h"

namespace testsupport {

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
