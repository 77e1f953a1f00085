// The toolkit's event loop run by hand from a window test, which has no main loop of its own:
// the program's pending events, the X server's answers, and idle time when asked. Include only
// from tests that link wx.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "testsupport/wait.h"
#include "testsupport/wx_session.h"

namespace testsupport {

// How one Pump runs the loop. A round is: nap, `also`, pending events, `idle`, then a yield,
// which takes the X server's answers, the events they made and idle time once more.
struct PumpOptions {
  int rounds = 5;
  // An idle pass before each yield: windows closed with Destroy go there and layouts settle,
  // and the yield then takes the X server's answers to what they did.
  bool idle = false;
  // Nothing from inside another yield (a modal dialog's hook answering while the loop runs):
  // the pending events and the X server's answers are then left to the outer loop.
  bool onlyIfNeeded = false;
  // A sleep before each round, so the X server, a window manager or a worker thread answers
  // while the loop waits for it.
  std::chrono::milliseconds nap{0};
  // The program's own queues, run first in each round.
  std::function<void()> also = nullptr;
};

inline void PumpRound(const PumpOptions& options) {
  if (options.nap.count() > 0) std::this_thread::sleep_for(options.nap);
  if (options.also) options.also();
  if (!options.onlyIfNeeded) wxTheApp->ProcessPendingEvents();
  if (options.idle) wxTheApp->ProcessIdle();
  wxTheApp->Yield(options.onlyIfNeeded);
}

// `options.rounds` rounds of the loop.
inline void Pump(const PumpOptions& options = {}) {
  for (int i = 0; i < options.rounds; ++i) PumpRound(options);
}

// Runs the loop for `time` (a Pump at least once), or until `until` holds when one is given:
// for a test that then looks itself at what it waited for, or that waits on nothing.
inline void PumpFor(std::chrono::milliseconds time, const PumpOptions& options = {},
                    const std::function<bool()>& until = nullptr) {
  const auto end = std::chrono::steady_clock::now() + time;
  do {
    Pump(options);
    if (until && until()) return;
  } while (std::chrono::steady_clock::now() < end);
}

// Runs the loop a Pump at a time until `done` holds, at most `limit` (longer under a
// sanitizer); the failure says how long it waited. `done` is asked after each Pump; between
// two the test sleeps a little, so the threads it waits for get the processor on a busy machine.
inline ::testing::AssertionResult PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                            const PumpOptions& options = {}) {
  const auto end = std::chrono::steady_clock::now() + limit * kDeadlineFactor;
  int pumps = 0;
  for (;;) {
    Pump(options);
    ++pumps;
    if (done()) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ::testing::AssertionFailure() << "not so after " << (limit * kDeadlineFactor).count() << " ms of the event loop ("
                                       << pumps << " pumps)";
}

}  // namespace testsupport
