// The active live frame as the engine's hooks see it from their threads: clearing and
// replacing the frame wait for the hooks inside it, and only for those.
#include "capture/live_frame_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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
    while (frame->frames < 10) std::this_thread::yield();
    slot.Set(nullptr);
    frame->gone = true;  // from here on a hook inside it would be a use after free
    frame.reset();
    stop = true;
    for (auto& t : engine) t.join();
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
  // The replacement is blocked by the lease on the old frame...
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(replaced.load());
  // ...and a lease on the new frame does not hold it up.
  auto leaseB = slot.Acquire();
  EXPECT_EQ(&b, leaseB.get());
  leaseA.reset();
  ui.join();
  EXPECT_TRUE(replaced.load());
  EXPECT_EQ(&b, slot.Get());
}

}  // namespace
}  // namespace lumavist::capture
