// The camera object: its interfaces by identifier and slot, and the small operations
// that read the model, the control layer or the device.
#include <gtest/gtest.h>

#include <cstring>

#include "base/tests/test_support.h"
#include "camera/tests/camera_test_support.h"
#include "models/model_table.h"
#include "pipeline/pipeline.h"
#include "platform/clock.h"
#include "platform/guid.h"

namespace vondra {
namespace {

using test::BareCamera;
using test::NoStore;
using test::ScriptedCamera;

const CameraModel* Colour() { return ModelTable().FindByProductId(0x6130); }   // 3 previews, no stills
const CameraModel* CooledMono() { return ModelTable().FindByProductId(0x101A); }
const CameraModel* WithStills() { return ModelTable().FindByProductId(0x132B); }  // 3 previews, 3 stills

// ---- interfaces -------------------------------------------------------------------------

TEST(CameraInterfaceTest, QueryInterfaceAnswersEveryIdentifierFromEveryInterface) {
  BareCamera* cam = new BareCamera(Colour(), NoStore());
  struct Case {
    const GUID* iid;
    void* expected;
  };
  const Case cases[] = {
      {&IID_IUnknown, static_cast<ICam*>(cam)},
      {&IID_ICam, static_cast<ICam*>(cam)},
      {&IID_IStillImage, static_cast<IStillImage*>(cam)},
      {&IID_ISerialNumber, static_cast<ISerialNumber*>(cam)},
      {&IID_IInternal, static_cast<IInternal*>(cam)},
      {&IID_IPreset, static_cast<IPreset*>(cam)},
      {&IID_IVersion, static_cast<IVersion*>(cam)},
      {&IID_IST4, static_cast<IST4*>(cam)},
      {&IID_IUpdate, static_cast<IUpdate*>(cam)},
  };
  // Every companion interface answers the same set through its own table.
  IUnknown* asked[] = {static_cast<ICam*>(cam), static_cast<IStillImage*>(cam), static_cast<IPreset*>(cam),
                       static_cast<IUpdate*>(cam), static_cast<IST4*>(cam)};
  for (IUnknown* from : asked) {
    for (const Case& c : cases) {
      void* out = reinterpret_cast<void*>(1);
      EXPECT_EQ(from->QueryInterface(*c.iid, &out), S_OK) << platform::GuidToString(*c.iid);
      EXPECT_EQ(out, c.expected) << platform::GuidToString(*c.iid);
    }
    // IAF has no identifier; an identifier nobody has, and one that differs in a byte.
    const GUID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID nearICam = IID_ICam;
    nearICam.Data4[7] ^= 1;
    for (const GUID& g : {unknown, nearICam}) {
      void* out = reinterpret_cast<void*>(1);
      EXPECT_EQ(from->QueryInterface(g, &out), E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(from->QueryInterface(IID_ICam, nullptr), E_POINTER);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(from->AddRef(), 2u);
      EXPECT_EQ(from->Release(), 2u);
    }
  }
  cam->close();
}

TEST(CameraInterfaceTest, IdentifiersAreTheFixedOnes) {
  EXPECT_EQ(platform::GuidToString(IID_ICam), "{66B8EAB5-B594-4141-95FC-691A81B445F6}");
  EXPECT_EQ(platform::GuidToString(IID_IStillImage), "{E978EEA0-A0FF-465F-AB35-65907B8C62AC}");
  EXPECT_EQ(platform::GuidToString(IID_ISerialNumber), "{E12D4B13-333F-4EAE-BC89-0446D1FC634D}");
  EXPECT_EQ(platform::GuidToString(IID_IInternal), "{F58A8E13-175A-40DB-A2B2-41CA3407CB96}");
  EXPECT_EQ(platform::GuidToString(IID_IPreset), "{6462E923-5FB3-449B-BA1B-48A79FB80A8A}");
  EXPECT_EQ(platform::GuidToString(IID_IVersion), "{FC69B0C7-6140-4FE7-B385-473E5EA87887}");
  EXPECT_EQ(platform::GuidToString(IID_IST4), "{29867037-78A9-432F-BF33-A3CFE0D6C9B3}");
  EXPECT_EQ(platform::GuidToString(IID_IUpdate), "{5C87A638-4574-40D4-9E1D-69D70FCDB232}");
  EXPECT_EQ(platform::GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
}

// The slot of a virtual operation in its table (Itanium C++ ABI: a pointer to a virtual
// member holds 1 + the slot's byte offset).
template <class M>
std::size_t Slot(M member) {
  static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  EXPECT_EQ(words[0] & 1u, 1u) << "not virtual";
  return (words[0] - 1) / sizeof(void*);
}

TEST(CameraInterfaceTest, HostsFindEveryOperationAtItsSlot) {
  // ICam: 198 slots, no destructor among them.
  EXPECT_EQ(Slot(&ICam::QueryInterface), 0u);
  EXPECT_EQ(Slot(&ICam::Release), 2u);
  EXPECT_EQ(Slot(&ICam::put_Size), 3u);
  EXPECT_EQ(Slot(&ICam::GetHistogram), 8u);
  EXPECT_EQ(Slot(&ICam::put_WhiteBalanceGain), 25u);
  EXPECT_EQ(Slot(&ICam::get_ExpoTime), 33u);
  EXPECT_EQ(Slot(&ICam::put_ChromeCallback), 56u);
  EXPECT_EQ(Slot(&ICam::AwbOnce), 67u);
  EXPECT_EQ(Slot(&ICam::get_Temperature), 78u);
  EXPECT_EQ(Slot(&ICam::putAccessoryOption), 93u);
  EXPECT_EQ(Slot(&ICam::IoControl), 109u);
  EXPECT_EQ(Slot(&ICam::put_LEDState), 118u);
  EXPECT_EQ(Slot(&ICam::get_FinalSize), 134u);
  EXPECT_EQ(Slot(&ICam::put_XY), 147u);
  EXPECT_EQ(Slot(&ICam::start), 158u);
  EXPECT_EQ(Slot(&ICam::close), 160u);
  EXPECT_EQ(Slot(&ICam::query_Model), 171u);
  EXPECT_EQ(Slot(&ICam::pull_image_wait), 184u);
  EXPECT_EQ(Slot(&ICam::put_Process), 192u);
  EXPECT_EQ(Slot(&ICam::Destroy), 193u);
  EXPECT_EQ(Slot(&ICam::GrabStill), 197u);
  EXPECT_EQ(Slot(&IStillImage::get_StillResolution), 8u);
  EXPECT_EQ(Slot(&ISerialNumber::get_ModelName), 4u);
  EXPECT_EQ(Slot(&IInternal::get_ToneMode), 9u);
  EXPECT_EQ(Slot(&IPreset::preset_SetAll), 9u);
  EXPECT_EQ(Slot(&IVersion::get_Revision), 7u);
  EXPECT_EQ(Slot(&IST4::ST4PlusGuideState), 4u);
  EXPECT_EQ(Slot(&IUpdate::FlashProgramSpi), 12u);
  EXPECT_EQ(Slot(&IAF::WriteReg), 0u);
  EXPECT_EQ(Slot(&IAF::ReadEEPROM), 3u);
  // Interfaces hold nothing but their table pointer.
  static_assert(sizeof(ICam) == sizeof(void*) && sizeof(IAF) == sizeof(void*));
}

// ---- sizes and resolutions ----------------------------------------------------------------

class SmallOpsTest : public ::testing::Test {
 protected:
  ScriptedCamera* Make(const CameraModel* model) {
    cam_ = new ScriptedCamera(model, NoStore());
    return cam_;
  }
  void TearDown() override {
    if (cam_) cam_->close();
  }
  ScriptedCamera* cam_ = nullptr;
};

TEST_F(SmallOpsTest, SizesByEntryByWildcardAndRefused) {
  ScriptedCamera* cam = Make(Colour());
  struct Case {
    int w, h;
    HRESULT hr;
    unsigned index;
  };
  const Case cases[] = {
      {640, 512, S_OK, 1}, {0, 256, S_OK, 2}, {1280, 0, S_OK, 0}, {123, 456, E_INVALIDARG, 0}, {640, 256, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cam->put_Size(c.w, c.h), c.hr) << c.w << "x" << c.h;
    unsigned index = 99;
    ASSERT_EQ(cam->get_eSize(&index), S_OK);
    if (c.hr == S_OK) {
      EXPECT_EQ(index, c.index) << c.w << "x" << c.h;
    }
  }
  EXPECT_EQ(cam->put_eSize(3), E_INVALIDARG);
  EXPECT_EQ(cam->put_eSize(0), S_OK);  // the current index changes nothing
  int w = 0, h = 0;
  EXPECT_EQ(cam->get_Size(&w, &h), S_OK);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(cam->get_Size(nullptr, nullptr), S_OK);
  EXPECT_EQ(cam->get_eSize(nullptr), E_POINTER);
  EXPECT_EQ(cam->get_Resolution(2, &w, &h), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(cam->get_Resolution(3, &w, &h), E_INVALIDARG);
  int num = 0, den = 0;
  EXPECT_EQ(cam->get_ResolutionRatio(2, &num, &den), S_OK);
  EXPECT_EQ(num, 4);
  EXPECT_EQ(den, 1);
  EXPECT_EQ(cam->get_ResolutionNumber(), 3);
}

TEST_F(SmallOpsTest, FinalSizeFollowsBinningRegionSoftwareBinAndRotation) {
  ScriptedCamera* cam = Make(Colour());
  PlBase& pl = cam->Layer();
  int w = 0, h = 0;
  EXPECT_EQ(cam->get_FinalSize(nullptr, &h), E_POINTER);
  ASSERT_EQ(cam->get_FinalSize(&w, &h), S_OK);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  pl.bin = BinFactors{2, 2};
  ASSERT_EQ(cam->get_FinalSize(&w, &h), S_OK);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 512);
  cam->Scripted().RequestedRoi = RoiRect{10, 20, 210, 120};  // 200 x 100
  ASSERT_EQ(cam->get_FinalSize(&w, &h), S_OK);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  pl.binning = 3;  // software bin: 66.6 and 33.3, each rounded down to even
  ASSERT_EQ(cam->get_FinalSize(&w, &h), S_OK);
  EXPECT_EQ(w, 66);
  EXPECT_EQ(h, 32);
  pl.PlbNew(nullptr);
  ASSERT_TRUE(pl.HasPipeline());
  pl.WithPipeline([](auto& p) {
    PL_SetFlagBits(p, settings_flags::kRotate270, settings_flags::kRotate270);
    return S_OK;
  });
  ASSERT_EQ(cam->get_FinalSize(&w, &h), S_OK);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 66);
}

TEST_F(SmallOpsTest, ModelValues) {
  ScriptedCamera* colour = Make(Colour());
  EXPECT_EQ(colour->get_MonoMode(), S_FALSE);
  EXPECT_EQ(colour->get_MaxSpeed(), 1);
  EXPECT_EQ(static_cast<const void*>(colour->query_Model()), static_cast<const void*>(Colour()));
  EXPECT_EQ(colour->get_FanMaxSpeed(), E_NOTIMPL);
  int value = 0;
  EXPECT_EQ(colour->get_Fan(&value), E_NOTIMPL);
  EXPECT_EQ(colour->get_Tec(&value), E_NOTIMPL);
  std::uint16_t gmin = 0, gmax = 0, gdef = 0;
  EXPECT_EQ(colour->get_ExpoAGainRange(&gmin, &gmax, &gdef), S_OK);
  EXPECT_EQ(gmin, 100);
  EXPECT_EQ(gmax, 300);
  std::uint32_t tmin = 0, tmax = 0, tdef = 0;
  EXPECT_EQ(colour->get_ExpTimeRange(&tmin, &tmax, &tdef), S_OK);
  EXPECT_EQ(tmin, 140u);
  EXPECT_EQ(tmax, 2000000u);
  EXPECT_EQ(tdef, 44000u);
  colour->close();
  cam_ = nullptr;

  ScriptedCamera* mono = Make(CooledMono());
  EXPECT_EQ(mono->get_MonoMode(), S_OK);
  EXPECT_EQ(mono->get_FanMaxSpeed(), 4);
  EXPECT_EQ(mono->get_Fan(nullptr), E_POINTER);
  EXPECT_EQ(mono->get_Fan(&value), S_OK);
  EXPECT_EQ(mono->get_Tec(&value), S_OK);
}

TEST_F(SmallOpsTest, StillResolutions) {
  ScriptedCamera* cam = Make(WithStills());
  EXPECT_EQ(cam->get_StillResolutionNumber(), 3);
  unsigned index = 9;
  EXPECT_EQ(cam->get_eStillSize(&index), S_OK);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(cam->put_StillSize(2024, 1520), S_OK);
  EXPECT_EQ(cam->get_eStillSize(&index), S_OK);
  EXPECT_EQ(index, 1u);
  int w = 0, h = 0;
  EXPECT_EQ(cam->get_StillSize(&w, &h), S_OK);
  EXPECT_EQ(w, 2024);
  EXPECT_EQ(cam->put_StillSize(1, 1), E_INVALIDARG);
  EXPECT_EQ(cam->put_eStillSize(3), E_INVALIDARG);
  EXPECT_EQ(cam->get_StillResolution(2, &w, &h), S_OK);
  EXPECT_EQ(h, 760);
  EXPECT_EQ(cam->get_StillResolution(3, &w, &h), E_INVALIDARG);
  cam->close();

  cam_ = Make(Colour());
  EXPECT_EQ(cam_->get_eStillSize(&index), E_INVALIDARG);  // no still resolutions
  EXPECT_EQ(cam_->get_StillSize(&w, &h), E_INVALIDARG);
  EXPECT_EQ(cam_->put_StillSize(1280, 1024), E_INVALIDARG);
}

TEST_F(SmallOpsTest, TemperatureFallsBackOnARecentReadingOnly) {
  platform::VirtualClock clock(5000);
  platform::ScopedClock scoped(clock);
  ScriptedCamera* cam = Make(CooledMono());
  test::ScriptedDevice& dev = cam->Scripted();
  std::int16_t t = 0;
  EXPECT_EQ(cam->get_Temperature(nullptr), E_POINTER);

  dev.temperature = -200;
  ASSERT_EQ(cam->get_Temperature(&t), S_OK);
  EXPECT_EQ(t, -200);

  dev.temperatureResult = E_DEVICENOTANSWERING;
  clock.Advance(1000);
  t = 0;
  EXPECT_EQ(cam->get_Temperature(&t), S_OK);  // 1000 ms old: still good
  EXPECT_EQ(t, -200);
  clock.Advance(1);
  EXPECT_EQ(cam->get_Temperature(&t), E_DEVICENOTANSWERING);

  dev.temperatureResult = S_OK;
  dev.temperature = 1500;  // nonsense reading, nothing recent to fall back on
  EXPECT_EQ(cam->get_Temperature(&t), E_FAIL);
  dev.temperature = 1000;
  EXPECT_EQ(cam->get_Temperature(&t), S_OK);
  dev.temperature = -1001;
  EXPECT_EQ(cam->get_Temperature(&t), S_OK);  // falls back on 1000
  EXPECT_EQ(t, 1000);
  cam->close();

  cam_ = Make(Colour());
  EXPECT_EQ(cam_->get_Temperature(&t), E_NOTIMPL);
}

TEST_F(SmallOpsTest, RealTimeValues) {
  ScriptedCamera* cam = Make(Colour());
  int v = 7;
  EXPECT_EQ(cam->get_RealTime(nullptr), E_POINTER);
  EXPECT_EQ(cam->put_RealTime(3), E_INVALIDARG);
  EXPECT_EQ(cam->put_RealTime(-3), E_INVALIDARG);
  EXPECT_EQ(cam->put_RealTime(-2), S_OK);
  EXPECT_EQ(cam->put_RealTime(-2), S_FALSE);
  EXPECT_EQ(cam->get_RealTime(&v), S_OK);
  EXPECT_EQ(v, -2);
}

TEST_F(SmallOpsTest, OptionsAnsweredBeforeTheSwitchAndDefaultBodies) {
  ScriptedCamera* cam = Make(Colour());
  int v = 0;
  EXPECT_EQ(cam->get_Option(59, &v), S_OK);
  EXPECT_EQ(v, S_OK);
  EXPECT_EQ(cam->get_Option(59, nullptr), E_POINTER);
  EXPECT_EQ(cam->get_Option(0x1002, &v), E_NOTIMPL);
  EXPECT_EQ(cam->put_RoiMode(1, 2, 3), E_NOTIMPL);
  EXPECT_EQ(cam->get_RoiMode(&v, nullptr, nullptr), E_NOTIMPL);

  VondraStillResult still;
  std::memset(&still, 0x5A, sizeof still);
  EXPECT_EQ(cam->GrabStill(&still, nullptr, nullptr, 0, 24, nullptr, 0), &still);
  EXPECT_EQ(still.result, -1);
  EXPECT_EQ(still.pixelFormat, 20);
  const auto* info = reinterpret_cast<const std::uint8_t*>(&still.info);
  for (std::size_t i = 0; i < sizeof still.info; ++i) ASSERT_EQ(info[i], 0) << i;
}

// ---- region of interest ---------------------------------------------------------------------

TEST_F(SmallOpsTest, RegionChecksAndUpsideDownRows) {
  ScriptedCamera* cam = Make(Colour());  // 1280 x 1024
  struct Case {
    std::uint32_t x, y, w, h;
    HRESULT hr;
  };
  const Case refused[] = {
      {1, 0, 64, 64, E_INVALIDARG},     {0, 0, 0, 64, E_INVALIDARG},        {0, 0, 6, 64, E_INVALIDARG},
      {1280, 0, 64, 64, E_INVALIDARG},  {1248, 0, 64, 64, E_INVALIDARG},    {0, 992, 64, 64, E_INVALIDARG},
      {0xFFFFFFF0u, 0, 64, 64, E_INVALIDARG},
  };
  for (const Case& c : refused) EXPECT_EQ(cam->put_Roi(c.x, c.y, c.w, c.h), c.hr) << c.x << "," << c.y;
  EXPECT_EQ(cam->put_Roi(0, 0, 0, 0), S_FALSE);  // already the full frame

  ASSERT_EQ(cam->put_Roi(16, 8, 64, 32), S_OK);
  // Rows are kept bottom-up (upside down is on by default).
  EXPECT_EQ(cam->Scripted().RequestedRoi, (RoiRect{16, 1024 - 8 - 32, 80, 1024 - 8}));
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ((std::vector<std::uint32_t>{x, y, w, h}), (std::vector<std::uint32_t>{16, 8, 64, 32}));
  EXPECT_EQ(cam->put_Roi(16, 8, 64, 32), S_FALSE);
  EXPECT_EQ(cam->put_Roi(0, 0, 1280, 1024), S_OK);  // the full size is the full frame
  EXPECT_TRUE(cam->Scripted().RequestedRoi.IsZero());
}

TEST_F(SmallOpsTest, StoredRegionIsRestoredOnlyForItsResolution) {
  test::TempDir dir;
  const std::string ini = dir / "cam.ini";
  test::WriteText(ini, "roi1=1\nxOffset1=16\nyOffset1=8\nxWidth1=64\nyHeight1=32\nroi0=1\nxOffset0=100\n");
  const std::u16string params = u"ini=" + platform::Utf8ToUtf16(ini);
  ImplcfgDefaults d;
  auto store = std::make_unique<Implcfg>(u"cam", params.c_str(), d);
  ASSERT_TRUE(store->hasTree());
  cam_ = new ScriptedCamera(Colour(), std::move(store));
  // Resolution 0: its "roi" key names resolution 1, so nothing changes.
  cam_->LoadRoi();
  EXPECT_TRUE(cam_->Scripted().RequestedRoi.IsZero());
  // Switching to resolution 1 (640 x 512) builds its pipeline and takes its region.
  ASSERT_EQ(cam_->put_eSize(1), S_OK);
  cam_->Layer().WithPipeline([](auto& p) {
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 512);
    return S_OK;
  });
  EXPECT_TRUE(cam_->Layer().HasPipeline());
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(cam_->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ((std::vector<std::uint32_t>{x, y, w, h}), (std::vector<std::uint32_t>{16, 8, 64, 32}));
}

// ---- the deferred open of network cameras ----------------------------------------------------

TEST_F(SmallOpsTest, ADeferredOpenRunsOnceEvenWhenItFails) {
  CameraModel network = *Colour();
  network.flags |= model_flag::kGige;
  for (const HRESULT answer : {E_DEVICENOTANSWERING, S_OK}) {
    auto* cam = new ScriptedCamera(&network, NoStore());
    test::ScriptedDevice& dev = cam->Scripted();
    dev.OpenState = E_UNEXPECTED;
    dev.openAnswer = answer;
    EXPECT_EQ(cam->CheckOpen(), answer);
    EXPECT_EQ(cam->CheckOpen(), answer);
    EXPECT_EQ(dev.opens, 1);
    if (SUCCEEDED(answer)) {
      // Heartbeat mode 0 and no debugger: the time-out is written as 0.
      ASSERT_EQ(dev.namedWrites.size(), 1u);
      EXPECT_EQ(dev.namedWrites[0], (std::pair<std::string, std::uint32_t>{"heartbeattimeout", 0}));
    } else {
      EXPECT_TRUE(dev.namedWrites.empty());
    }
    cam->heartbeatMode = 2;
    EXPECT_EQ(cam->ApplyHeartbeat(), S_OK);
    EXPECT_EQ(dev.namedWrites.back().second, 1u);
    cam->close();
  }
}

// ---- callbacks ----------------------------------------------------------------------------

TEST_F(SmallOpsTest, ControlLayerNotificationsRaiseTheirEventsThenCallTheCallers) {
  ScriptedCamera* cam = Make(Colour());
  static std::vector<std::string> order;
  order.clear();
  cam->put_ExpoCallback([](void* ctx) { order.push_back(std::string("expo:") + static_cast<const char*>(ctx)); },
                        const_cast<char*>("c1"));
  cam->put_ChromeCallback([](void*) { order.push_back("chrome"); }, nullptr);
  // The event path is exercised without a stream through the object's own entry.
  cam->OnExposure();
  cam->OnChrome();
  EXPECT_EQ(order, (std::vector<std::string>{"expo:c1", "chrome"}));
}

}  // namespace
}  // namespace vondra
