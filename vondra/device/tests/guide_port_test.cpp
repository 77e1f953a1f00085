/*
 * Exercises GuidePort through an opener function that returns a GuideLink or null. Connect calls
 * the opener while no link is held, Pulse and Busy go to the held link, and Disconnect or
 * destruction of the port destroys it. The fake links write to objects owned by the test and
 * declared before the port, so these outlive it. The last test runs pulses on a second thread
 * against repeated connects and disconnects.
 */
#include "device/guide_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vondra {
namespace {

// What the fake links saw, kept outside them so a test still reads it after release.
struct LinkLog {
  int opened = 0;
  int released = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pulses;
  bool busy = false;
};

class FakeLink final : public GuideLink {
 public:
  explicit FakeLink(LinkLog& log) : log_(log) { ++log_.opened; }
  ~FakeLink() override { ++log_.released; }
  // Records before judging the direction, so the refused direction 5 still appears in the log.
  HRESULT Pulse(std::uint32_t direction, std::uint32_t durationMs) override {
    log_.pulses.emplace_back(direction, durationMs);
    return direction > 4 ? E_INVALIDARG : S_OK;
  }
  bool Busy() override { return log_.busy; }

 private:
  LinkLog& log_;
};

TEST(GuidePort, WithoutACameraEveryQueryAnswersZero) {
  int asked = 0;
  GuidePort port([&]() -> std::unique_ptr<GuideLink> {
    ++asked;
    return nullptr;
  });
  // The 0 equals S_OK, so the result alone does not tell that no pulse was sent.
  EXPECT_EQ(port.Pulse(1, 300), 0);
  EXPECT_FALSE(port.Busy());
  EXPECT_FALSE(port.Connect());
  EXPECT_FALSE(port.Connect());  // each connect looks again
  // Pulse and Busy did not call the opener; the two connects did.
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(port.Connected());
  port.Disconnect();  // nothing held: nothing to do
}

TEST(GuidePort, ConnectOpensOnceAndDisconnectReleases) {
  LinkLog log;
  GuidePort port([&] { return std::make_unique<FakeLink>(log); });
  EXPECT_TRUE(port.Connect());
  EXPECT_TRUE(port.Connect());  // already held: no second open
  EXPECT_EQ(log.opened, 1);
  EXPECT_TRUE(port.Connected());

  EXPECT_EQ(port.Pulse(1, 300), S_OK);
  EXPECT_EQ(port.Pulse(4, 0), S_OK);
  EXPECT_EQ(port.Pulse(5, 100), E_INVALIDARG);  // the camera's answer passes through
  EXPECT_EQ(log.pulses, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 300}, {4, 0}, {5, 100}}));
  log.busy = true;
  EXPECT_TRUE(port.Busy());

  port.Disconnect();
  EXPECT_EQ(log.released, 1);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.Pulse(2, 100), 0);  // released: nothing reaches the camera
  EXPECT_FALSE(port.Busy());
  EXPECT_EQ(log.pulses.size(), 3u);

  EXPECT_TRUE(port.Connect());  // a later connect opens afresh
  EXPECT_EQ(log.opened, 2);
}

TEST(GuidePort, DestroyingThePortReleasesTheCamera) {
  LinkLog log;
  {
    GuidePort port([&] { return std::make_unique<FakeLink>(log); });
    ASSERT_TRUE(port.Connect());
  }
  // The log lives outside the inner block, so it can still be read once the port is gone.
  EXPECT_EQ(log.released, 1);
}

TEST(GuidePort, PulsesRacingADisconnectNeverReachAReleasedCamera) {
  // The link counts pulses that arrive after its release began.
  struct Counting final : GuideLink {
    std::atomic<bool>& alive;
    std::atomic<int>& late;
    // The flag is true exactly while a link exists, since only one is held at a time.
    Counting(std::atomic<bool>& a, std::atomic<int>& l) : alive(a), late(l) { alive = true; }
    ~Counting() override { alive = false; }
    HRESULT Pulse(std::uint32_t, std::uint32_t) override {
      if (!alive) ++late;
      return S_OK;
    }
    bool Busy() override { return false; }
  };
  std::atomic<bool> alive{false};
  std::atomic<int> late{0};
  GuidePort port([&] { return std::make_unique<Counting>(alive, late); });
  std::atomic<bool> stop{false};
  std::thread pulser([&] {
    while (!stop) {
      port.Pulse(0, 30);
      port.Busy();
    }
  });
  // Repeats the cycle to give pulses many chances to meet a release.
  for (int i = 0; i < 200; ++i) {
    port.Connect();
    port.Disconnect();
  }
  stop = true;
  // The join comes before reading late and before the captured locals end.
  pulser.join();
  EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace vondra
