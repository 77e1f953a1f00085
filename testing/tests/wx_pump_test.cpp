// The window tests' event-loop pump: each round runs what it was asked to run, a wait ends
// as soon as its condition holds, and one that never does fails saying how long it waited.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <wx/app.h>
#include <wx/event.h>

#include "testsupport/wx_pump.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

class Pumping : public StrictWxSuite {
 protected:
  void SetUp() override { wxTheApp->Bind(wxEVT_IDLE, &Pumping::OnIdle, this); }
  void TearDown() override { wxTheApp->Unbind(wxEVT_IDLE, &Pumping::OnIdle, this); }
  void OnIdle(wxIdleEvent& event) {
    ++idles_;
    event.Skip();
  }
  int idles_ = 0;
};

TEST_F(Pumping, EachRoundRunsTheQueuesPendingEventsAndIdleTimeAsAsked) {
  struct Case {
    bool idle;
    int idlesPerRound;  // the yield's own idle pass, and the extra one when asked
  };
  for (const Case c : {Case{false, 1}, Case{true, 2}}) {
    Pump();  // nothing left over from before
    int queued = 0;
    int posted = 0;
    idles_ = 0;
    wxTheApp->CallAfter([&] { ++posted; });
    Pump({.rounds = 4, .idle = c.idle, .also = [&] { ++queued; }});
    EXPECT_EQ(queued, 4) << c.idle;
    EXPECT_EQ(posted, 1) << c.idle;
    EXPECT_EQ(idles_, 4 * c.idlesPerRound) << c.idle;
  }
}

TEST_F(Pumping, AWaitEndsWhenItsConditionHoldsAndFailsWithItsTimeWhenItNeverDoes) {
  bool posted = false;
  wxTheApp->CallAfter([&] { posted = true; });
  EXPECT_TRUE(PumpUntil([&] { return posted; }, 20s));

  const auto started = std::chrono::steady_clock::now();
  const ::testing::AssertionResult never = PumpUntil([] { return false; }, 50ms);
  EXPECT_FALSE(never);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_NE(std::string(never.message()).find(std::to_string((50ms * kDeadlineFactor).count()) + " ms"),
            std::string::npos)
      << never.message();
}

TEST_F(Pumping, PumpingForATimeStopsEarlyOnlyWhenToldWhatToWaitFor) {
  int rounds = 0;
  const auto count = PumpOptions{.rounds = 1, .also = [&] { ++rounds; }};
  PumpFor(30ms, count, [&] { return rounds >= 2; });
  EXPECT_EQ(rounds, 2);

  rounds = 0;
  const auto started = std::chrono::steady_clock::now();
  PumpFor(30ms, count);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  EXPECT_GE(rounds, 1);
}

}  // namespace
}  // namespace testsupport
