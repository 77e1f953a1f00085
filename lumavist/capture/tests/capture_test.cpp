// Capture: the program's view of the camera library's records, the bounded device
// enumeration and the job queues.
#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "capture/capture.h"
#include "capture/capture_engine.h"
#include "settings/camera_list.h"
#include "vondra/vondra.h"

using namespace lumavist::capture;

namespace {

// The program reads the library's records through the library's public header: the
// enumeration pointer it binds by name takes the exported function's type.
static_assert(std::is_same_v<EnumV2Fn, decltype(&::Vondra_EnumV2)>);

// A library that claims more entries than the caller's array holds, with fields that
// are not terminated.
std::uint32_t g_reported = 0;
VondraModel FakeModel() {
  VondraModel model{};
  model.name = u"Model";
  model.flags = VONDRA_FLAG_SENSOR_TEMPERATURE;
  return model;
}
std::uint32_t FakeEnum(::DeviceEntry* entries) {
  static const VondraModel model = FakeModel();
  for (int i = 0; i < VONDRA_MAX_DEVICES; ++i) {
    std::fill(std::begin(entries[i].displayname), std::end(entries[i].displayname), u'N');
    std::fill(std::begin(entries[i].id), std::end(entries[i].id), u'I');
    entries[i].model = &model;
  }
  entries[0].displayname[0] = u'F';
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
  EXPECT_EQ(n, VONDRA_MAX_DEVICES);
  EXPECT_EQ(std::u16string(list[0].name), u'F' + std::u16string(63, u'N'));
  EXPECT_EQ(std::u16string(list[5].id).size(), 64u);
  EXPECT_EQ(list[0].kind, kCameraKindLibrary);
  EXPECT_EQ(list[0].flags, 0x400u);

  lumavist::settings::CameraList cameras;
  EXPECT_TRUE(cameras.Refresh(devices, {}));
  EXPECT_EQ(cameras.size(), static_cast<std::size_t>(VONDRA_MAX_DEVICES));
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

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// The program's marker store is the engine's: what the program writes the engine's
// marker functions read back, and the other way round; only its own open is closed.
TEST(CaptureEngine, MarkerStoreIsTheEnginesStore) {
  testsupport::TempDir dir{"lumavist-marker"};
  testsupport::ScopedEnv env{"VONDRA_HKCU_DIR", dir.path().string()};
  MarkerGeo geo{};
  {
    MarkerStore refused;
    EXPECT_EQ(E_INVALIDARG, refused.Open("Varnoth\\..\\Other", "Lumavist"));
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(E_UNEXPECTED, refused.GetGeo(&geo));
    EXPECT_EQ(E_UNEXPECTED, marker_get_geo(&geo));
  }
  MarkerStore store;
  ASSERT_EQ(S_OK, store.Open("Varnoth", "Lumavist"));
  EXPECT_TRUE(store.IsOpen());
  const MarkerGeo cross{RAVEK_MARKER_CROSS, 0x123456, RAVEK_MARKER_GRADUATED, 11, 12, 13, 14, -50, 50, 45000};
  ASSERT_EQ(S_OK, store.SetGeo(cross));
  ASSERT_EQ(S_OK, marker_get_geo(&geo));
  EXPECT_EQ(0, std::memcmp(&cross, &geo, sizeof geo));

  MarkerText text{};
  ASSERT_EQ(S_OK, marker_get_txt(&text));
  text.dateType = 3;
  ASSERT_EQ(S_OK, marker_set_txt(&text));
  MarkerText back{};
  ASSERT_EQ(S_OK, store.GetText(&back));
  EXPECT_EQ(3, back.dateType);

  ASSERT_EQ(S_OK, store.SetCaptureAfter(true));
  EXPECT_TRUE(marker_get_captureafter());
  MarkerGeo bad = cross;
  bad.shape = 99;
  EXPECT_EQ(E_INVALIDARG, store.SetGeo(bad));

  store.Close();
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(E_UNEXPECTED, marker_get_geo(&geo));
  EXPECT_FALSE(store.CaptureAfter());
}

}  // namespace
