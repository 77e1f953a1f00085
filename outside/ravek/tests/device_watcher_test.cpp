// The engine's watch on devices: each device event reaches the program's main window as
// the device-list message with its change code, from ravek_init until ravek_fini.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "hotplug/device_watcher.h"
#include "ravek/engine_start.h"

namespace ravek::testing {
namespace {

// Device events a test fires by hand, each from a thread of its own as udev's come.
class HandEvents final : public DeviceEvents {
 public:
  static inline std::atomic<HandEvents*> current{nullptr};
  static inline std::atomic<int> stops{0};
  bool Start(Callback callback) override {
    callback_ = std::move(callback);
    current = this;
    return true;
  }
  void Stop() override {
    current = nullptr;
    ++stops;
  }
  void Fire(std::uint32_t code) {
    std::thread([&] { callback_(code); }).join();
  }

 private:
  Callback callback_;
};

class DeviceWatcherTest : public EngineTest {
 protected:
  void SetUp() override {
    HandEvents::stops = 0;
    SetDeviceEventsFactory([]() -> std::unique_ptr<DeviceEvents> { return std::make_unique<HandEvents>(); });
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetDeviceEventsFactory(nullptr);
  }
  std::vector<Message> MainMessages() {
    queue_.Pump();
    return mainMessages_;
  }
};

TEST_F(DeviceWatcherTest, EachEventBecomesTheDeviceListMessageWithItsCode) {
  HandEvents* events = HandEvents::current;
  ASSERT_NE(nullptr, events);
  events->Fire(0x8000);
  events->Fire(0x8004);
  events->Fire(0x0007);
  const auto got = MainMessages();
  ASSERT_EQ(3u, got.size());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(kMsgDeviceList, got[i].msg);
  EXPECT_EQ(0x8000u, got[0].wParam);
  EXPECT_EQ(0x8004u, got[1].wParam);
  EXPECT_EQ(0x0007u, got[2].wParam);
  EXPECT_TRUE(viewMessages_.empty());

  // Shut down, the watch has ended; a late event of a source that ignored its stop
  // would find no engine to post for.
  ravek_fini();
  EXPECT_EQ(1, HandEvents::stops.load());
  EXPECT_EQ(nullptr, HandEvents::current.load());
  EXPECT_FALSE(PostDeviceListChanged(0x8000));
}

TEST(DeviceWatcher, WithoutAMainWindowNothingIsWatched) {
  HandEvents::current = nullptr;
  SetDeviceEventsFactory([]() -> std::unique_ptr<DeviceEvents> { return std::make_unique<HandEvents>(); });
  RavekInitParams p{};
  p.profileRoot = RAVEK_HKEY_CURRENT_USER;
  ASSERT_EQ(S_OK, ravek_init(&p));
  EXPECT_EQ(nullptr, HandEvents::current.load());
  ravek_fini();
  SetDeviceEventsFactory(nullptr);
}

// udev itself, where the system has it: started and stopped without events to wait for.
TEST(DeviceWatcher, TheUdevSourceStartsAndStopsCleanly) {
  DeviceWatcher watcher(MakeUdevEvents());
  const bool started = watcher.Start();
  EXPECT_EQ(started, watcher.Running());
  watcher.Stop();
  EXPECT_FALSE(watcher.Running());
}

}  // namespace
}  // namespace ravek::testing
