// The active live frame as the engine's hooks see it from their threads: clearing and
// replacing the frame wait for the hooks inside it, and only for those.
#include "capture/live_frame_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "testsupport/wait.h"

namespace lumavist::capture {
namespace {

class FakeFrame final : public LiveFrameWork {
 public:
  void OnFrameReady() override {
    EXPECT_FALSE(gone.load()) << "a hook ran in a frame after it was cleared";
    ++frames;
  }
  CameraObject* Camera() override { return nullptr; }
  bool DrawsThroughDirect2D() const override { return false; }
  std::atomic<int> frames{0};
  std::atomic<bool> gone{false};
};

TEST(LiveFrameSlotRace, ClearingWaitsForHooksInTheFrame) {
  LiveFrameSlot slot;
  for (int round = 0; round < 50; ++round) {
    auto frame = std::make_unique<FakeFrame>();
    slot.Set(frame.get());
    std::atomic<bool> stop{false};
    std::vector<std::thread> engine;
    for (int t = 0; t < 3; ++t)
      engine.emplace_back([&] {
        while (!stop) {
          if (auto lease = slot.Acquire()) lease->OnFrameReady();
        }
      });
    const bool ran = testsupport::WaitUntil([&] { return frame->frames >= 10; });
    slot.Set(nullptr);
    frame->gone = true;  // from here on a hook inside it would be a use after free
    frame.reset();
    stop = true;
    for (auto& t : engine) t.join();
    ASSERT_TRUE(ran) << "round " << round << ": the engine's threads ran no hook in the frame";
  }
}

TEST(LiveFrameSlotRace, ReplacingWaitsOnlyForTheOldFrame) {
  LiveFrameSlot slot;
  FakeFrame a, b;
  slot.Set(&a);
  auto leaseA = std::make_unique<LiveFrameSlot::Lease>(slot.Acquire());
  std::atomic<bool> replaced{false};
  std::thread ui([&] {
    slot.Set(&b);
    replaced = true;
  });
  // Whatever the order the threads run in: the new frame is active once Set() has started,
  // and a lease on it is taken only from then on (one taken before would be on the old frame
  // and rightly hold the replacement up).
  const bool started = testsupport::WaitUntil([&] { return slot.Get() == &b; });
  std::optional<LiveFrameSlot::Lease> leaseB;
  if (started) leaseB.emplace(slot.Acquire());
  // The replacement is blocked by the lease on the old frame (given a while to go wrong),
  // and a lease on the new frame does not hold it up once the old one is let go.
  const bool blocked = !testsupport::WaitUntil([&] { return replaced.load(); }, std::chrono::milliseconds(50));
  leaseA.reset();
  const bool finished = testsupport::WaitUntil([&] { return replaced.load(); });
  // Every lease goes before the join, so a fault fails the test instead of hanging it.
  const LiveFrameWork* leased = leaseB ? leaseB->get() : nullptr;
  leaseB.reset();
  ui.join();
  ASSERT_TRUE(started) << "Set() of the new frame never made it active";
  EXPECT_TRUE(blocked) << "the replacement did not wait for the lease on the old frame";
  EXPECT_EQ(&b, leased);
  EXPECT_TRUE(finished) << "a lease on the new frame held the replacement up";
  EXPECT_EQ(&b, slot.Get());
}

}  // namespace
}  // namespace lumavist::capture
