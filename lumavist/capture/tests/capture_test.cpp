// Capture: the program's view of the camera library's records, the bounded device
// enumeration and the job queues.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture/capture.h"
#include "capture/capture_engine.h"
#include "settings/camera_list.h"
#include "vondra/vondra.h"

using namespace lumavist::capture;

namespace {

// The program reads the library's records by layout: its view of them must match the
// library's public header.
static_assert(sizeof(lumavist::capture::DeviceEntry) == sizeof(::DeviceEntry));
static_assert(offsetof(lumavist::capture::DeviceEntry, id) == offsetof(::DeviceEntry, id));
static_assert(offsetof(lumavist::capture::DeviceEntry, model) == offsetof(::DeviceEntry, model));
static_assert(offsetof(lumavist::capture::CameraModelHead, name) == offsetof(::VondraModel, name));
static_assert(offsetof(lumavist::capture::CameraModelHead, flags) == offsetof(::VondraModel, flags));
static_assert(lumavist::capture::kMaxDeviceEntries == VONDRA_MAX_DEVICES);

// A library that claims more entries than the caller's array holds, with fields that
// are not terminated.
std::uint32_t g_reported = 0;
std::uint32_t FakeEnum(lumavist::capture::DeviceEntry* entries) {
  const CameraModelHead static model{u"Model", 0x400};
  for (int i = 0; i < kMaxDeviceEntries; ++i) {
    std::fill(std::begin(entries[i].displayName), std::end(entries[i].displayName), u'N');
    std::fill(std::begin(entries[i].id), std::end(entries[i].id), u'I');
    entries[i].model = &model;
  }
  entries[0].displayName[0] = u'F';
  return g_reported;
}

TEST(CaptureEngine, DeviceListIsBoundedByTheArray) {
  CameraLibraryDevices devices(&FakeEnum);
  g_reported = 0;
  EXPECT_EQ(devices.EnumDevices(), nullptr);

  g_reported = 100000;
  const auto* list = devices.EnumDevices();
  ASSERT_NE(list, nullptr);
  int n = 0;
  while (list[n].id) ++n;
  EXPECT_EQ(n, kMaxDeviceEntries);
  EXPECT_EQ(std::u16string(list[0].name), u'F' + std::u16string(63, u'N'));
  EXPECT_EQ(std::u16string(list[5].id).size(), 64u);
  EXPECT_EQ(list[0].kind, kCameraKindLibrary);
  EXPECT_EQ(list[0].flags, 0x400u);

  lumavist::settings::CameraList cameras;
  EXPECT_TRUE(cameras.Refresh(devices, {}));
  EXPECT_EQ(cameras.size(), static_cast<std::size_t>(kMaxDeviceEntries));
  devices.FreeDevices(list);

  CameraLibraryDevices unbound(nullptr);
  EXPECT_EQ(unbound.EnumDevices(), nullptr);
}

TEST(Capture, QueueStopDropsJobsAndJoinsWorkers) {
  struct Job : SaveJob {
    explicit Job(std::atomic<int>& runs) : runs_(runs) {}
    void Run() override { ++runs_; }
    std::atomic<int>& runs_;
  };
  std::atomic<int> runs{0};
  SaveQueue saves;
  AviQueue avi;
  EXPECT_TRUE(saves.Push(std::make_unique<Job>(runs)));
  EXPECT_TRUE(saves.Push(std::make_unique<Job>(runs)));
  EXPECT_EQ(PendingSaveCounts(saves, avi), 2u);
  saves.AddWorker(std::thread([&] {
    // Waits until the queue stops; the jobs queued before are dropped, not run.
    while (saves.Running()) std::this_thread::yield();
    EXPECT_FALSE(saves.WaitPop());
  }));
  saves.Stop();
  EXPECT_EQ(saves.Count(), 0u);
  EXPECT_EQ(runs.load(), 0);
  EXPECT_FALSE(saves.Push(std::make_unique<Job>(runs)));
}

}  // namespace
