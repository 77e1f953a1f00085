// Capture: the program's view of the camera library's records, the engine's device list
// and the job queues.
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

// An engine list of one camera of each kind the program opens, and what it was handed back.
RavekDeviceEntry* g_engineList = nullptr;
RavekDeviceEntry* g_freed = nullptr;
RavekDeviceEntry* FakeEngineList() { return g_engineList; }
void FakeEngineFree(RavekDeviceEntry* list) { g_freed = list; }

TEST(CaptureEngine, ProgramListIsTheEnginesListOfEveryKind) {
  VondraModel model{};
  model.name = u"Model";
  model.flags = VONDRA_FLAG_SENSOR_TEMPERATURE;
  RavekDeviceEntry engine[4] = {};
  engine[0] = {u"lib-1", u"Library camera", RAVEK_KIND_CAMERA_LIBRARY, 0, {&model}};
  engine[1] = {u"sim-uvc:0", u"Simulated UVC", RAVEK_KIND_UVC, 2, {nullptr}};
  engine[2] = {u"rtsp://10.0.0.2/", nullptr, RAVEK_KIND_NETWORK_CAMERA, 0, {nullptr}};
  engine[2].flags = 0x18100u;
  g_engineList = engine;
  g_freed = nullptr;

  EngineDevices devices(nullptr, {&FakeEngineList, &FakeEngineFree});
  lumavist::settings::CameraList cameras;
  EXPECT_TRUE(cameras.Refresh(devices, {{"sim-uvc", "Named by the edition"}}));
  EXPECT_EQ(g_freed, engine);  // the engine's list goes back at once: the program keeps copies
  ASSERT_EQ(cameras.size(), 3u);
  using lumavist::settings::CameraEntry;
  EXPECT_EQ(cameras[0], (CameraEntry{"lib-1", "Library camera", RAVEK_KIND_CAMERA_LIBRARY, 0, 0x400u}));
  EXPECT_EQ(cameras[1], (CameraEntry{"sim-uvc:0", "Named by the edition", RAVEK_KIND_UVC, 2, 0}));
  EXPECT_EQ(cameras[2], (CameraEntry{"rtsp://10.0.0.2/", "", RAVEK_KIND_NETWORK_CAMERA, 0, 0x18100u}));
  EXPECT_FALSE(cameras.Refresh(devices, {{"sim-uvc", "Named by the edition"}}));

  RavekDeviceEntry none[1] = {};
  g_engineList = none;
  EXPECT_EQ(devices.EnumDevices(), nullptr);
  EXPECT_EQ(g_freed, none);
  EXPECT_TRUE(cameras.Refresh(devices, {}));
  EXPECT_TRUE(cameras.empty());
  g_engineList = nullptr;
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
