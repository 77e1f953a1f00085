// The capture facts of the cameras the engine runs itself, read as a capture reads them:
// simulated UVC cameras (colour and grey) through their V4L2 controls, and the test
// network camera on the loopback address through the network library's parameters and
// description, on the camera the engine opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "capture/engine_camera_facts.h"
#include "capture/watermark_picture.h"
#include "testsupport/temp_dir.h"
#include "engine_fixture.h"
#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "sim/sim_uvc.h"
#include "tarnelm/tarnelm.h"
#include "test_network_camera.h"
#include "video_maker.h"

namespace lumavist::capture {
namespace {

// Two simulated UVC cameras, attached once when the engine first starts.
const bool kSimulate = [] {
  setenv("VONDRA_SIMULATE", "uvc,uvc/grey", 1);
  return true;
}();

MetadataModel AllEnabled() {
  MetadataModel m(false);
  m.BuildFields();
  for (MetadataField& f : m.Fields()) f.enabled = true;
  return m;
}

class EngineFacts : public ravek::testing::EngineTest {
 protected:
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    EngineTest::TearDown();
  }
  std::u16string address_;
  RavekCapture* capture_ = nullptr;
};

TEST_F(EngineFacts, UvcCamerasGiveNameExposureGainAndGrey) {
  ASSERT_TRUE(kSimulate);
  RavekDeviceEntry* list = ravek_enum_device();
  std::vector<std::pair<RavekCapture*, wxString>> sessions;
  for (RavekDeviceEntry* e = list; e->id; ++e) {
    if (e->kind != RAVEK_KIND_UVC || e->family != 0) continue;
    const std::string id = platform::Utf16ToUtf8(e->id);
    if (id.find("sim") == std::string::npos) continue;  // a real camera of the machine is left alone
    sessions.emplace_back(ravek_device(frame_, view_, -1, e), wxString::FromUTF8(platform::Utf16ToUtf8(e->name)));
  }
  ravek_free_dsvi(list);
  ASSERT_EQ(sessions.size(), 2u) << "the two simulated cameras";
  const MetadataModel model = AllEnabled();
  int grey = 0;
  for (auto& [session, name] : sessions) {
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(S_OK, ravek_start(session, 4, 4, 0));
    const EngineUvcFacts facts(session, name, 0);
    CaptureMetadata r{};
    CollectImageMetadata(CollectContext{.model = &model, .v4l2Camera = &facts}, &r, nullptr);
    EXPECT_EQ(wxString::FromUTF8(r.model), name);
    EXPECT_EQ(r.exposureNumerator, 156);  // the simulated webcam's 15.6 ms, in 100 us units
    EXPECT_EQ(r.exposureDenominator, 10000);
    EXPECT_EQ(r.gain, 32u);
    EXPECT_EQ(r.serialNumber[0], 0);  // a plain UVC camera has none
    grey += r.keepMono;
    // The engine's grey switch makes any camera's pictures grey.
    if (r.keepMono == 0) {
      ASSERT_EQ(S_OK, ravek_put_chrome(session, 1));
      EXPECT_TRUE(facts.Monochrome());
      ASSERT_EQ(S_OK, ravek_put_chrome(session, 0));
    }
    ravek_free(session);
  }
  EXPECT_EQ(grey, 1) << "only the grey camera is grey";
}

// The camera families answer through their own properties (attached through the
// engine's test interface: the environment list has no families).
TEST_F(EngineFacts, FamilyCamerasGiveTheirOwnProperties) {
  struct Case {
    std::int32_t family;
    std::int32_t exposureNumerator, exposureDenominator;
    std::uint32_t gain;
    const char* serial;
    int mono;
  };
  const Case table[] = {
      {kUvcFamilyVreld, 40, 1000, 32, "", 0},           // 40 ms; V4L2 gain; colour mode 0
      {kUvcFamilyHis, 33, 1000, 32, "0134D681", 0},     // 33 ms; serial 20240001
      {kUvcFamilyQuib, 33333, 1000000, 100, "", 0},     // 33.333 ms in microseconds; gain 100 %
  };
  const MetadataModel model = AllEnabled();
  for (const Case& c : table) {
    SCOPED_TRACE(c.family);
    ravek::sim::SimUvcConfig config;
    config.family = c.family;
    const std::string id = ravek::sim::Attach(config);
    const std::u16string wid = platform::Utf8ToUtf16(id);
    const RavekDeviceEntry entry{wid.c_str(), u"Family camera", RAVEK_KIND_UVC, c.family, {nullptr}};
    RavekCapture* session = ravek_device(frame_, view_, -1, &entry);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(S_OK, ravek_start(session, 4, 4, 0));
    const EngineUvcFacts facts(session, "Family camera", c.family);
    CaptureMetadata r{};
    CollectImageMetadata(CollectContext{.model = &model, .v4l2Camera = &facts}, &r, nullptr);
    EXPECT_EQ(r.exposureNumerator, c.exposureNumerator);
    EXPECT_EQ(r.exposureDenominator, c.exposureDenominator);
    EXPECT_EQ(r.gain, c.gain);
    EXPECT_STREQ(r.serialNumber, c.serial);
    EXPECT_EQ(r.keepMono, c.mono);
    if (c.family == kUvcFamilyVreld) {
      ASSERT_EQ(S_OK, ravek_put_vreld(session, 1, 1));  // grey colour mode
      EXPECT_TRUE(facts.Monochrome());
    }
    ravek_free(session);
    ravek::sim::Detach(id);
  }
}

TEST_F(EngineFacts, NetworkCameraGivesParametersAndItsName) {
  const auto path = std::filesystem::temp_directory_path() / ("lumavist_netfacts_" + std::to_string(::getpid()) + ".ts");
  ravek::testing::VideoSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.frames = 200;
  std::string error;
  ASSERT_TRUE(ravek::testing::MakeVideo(path.string(), spec, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  ravek::testing::TestNetworkCamera camera(std::move(bytes), std::chrono::seconds(8));
  ASSERT_TRUE(camera.Start(&error)) << error;
  camera.SetParameter(TARNELM_PARA_EXPOSURE, 40000);
  camera.SetParameter(TARNELM_PARA_GAIN, 250);

  address_ = platform::Utf8ToUtf16(camera.Url());
  const RavekDeviceEntry entry{address_.c_str(), u"Test network camera", RAVEK_KIND_NETWORK_CAMERA, 0, {nullptr}};
  capture_ = ravek_device(frame_, view_, -1, &entry);
  ASSERT_NE(capture_, nullptr);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 4, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));

  // The program binds the same library by name, as at start-up.
  platform::DynamicLibrary library(RAVEK_TEST_NETWORK_LIBRARY);
  NetworkLibraryCalls calls;
  calls.getPara = library.Function<decltype(calls.getPara)>("Tarnelm_get_Para");
  calls.getChrome = library.Function<decltype(calls.getChrome)>("Tarnelm_get_Chrome");
  calls.getDevice = library.Function<decltype(calls.getDevice)>("Tarnelm_get_Device");
  ASSERT_TRUE(calls.getPara && calls.getChrome && calls.getDevice);
  const NetworkLibraryFacts facts(calls, ravek_get_interface(capture_, nullptr));
  const MetadataModel model = AllEnabled();
  CaptureMetadata r{};
  CollectImageMetadata(CollectContext{.model = &model, .networkCamera = &facts}, &r, nullptr);
  EXPECT_EQ(r.exposureNumerator, 40000);
  EXPECT_EQ(r.exposureDenominator, 1000000);
  EXPECT_EQ(r.gain, 250u);
  EXPECT_EQ(std::string(r.model), "127.0.0.1 (network camera)");
  EXPECT_EQ(r.serialNumber[0], 0);
  EXPECT_EQ(r.keepMono, 0);  // this camera has no grey parameter: neither call answers
  ravek_stop(capture_, 0);

  // Without the library's calls nothing is recorded, and nothing breaks.
  const NetworkLibraryFacts none(NetworkLibraryCalls{}, ravek_get_interface(capture_, nullptr));
  CaptureMetadata empty{};
  CollectImageMetadata(CollectContext{.model = &model, .networkCamera = &none}, &empty, nullptr);
  EXPECT_EQ(empty.exposureNumerator, 0);
  EXPECT_EQ(empty.model[0], 0);
}

// A watermark file that cannot be prepared never reaches the engine: the capture keeps the
// watermark it had where it had it. Empty removes it; a drawing goes by its path.
TEST_F(EngineFacts, DamagedWatermarkFilesKeepTheWatermarkThatWasSet) {
  ASSERT_TRUE(kSimulate);
  RavekDeviceEntry* list = ravek_enum_device();
  for (RavekDeviceEntry* e = list; e->id && !capture_; ++e)
    if (e->kind == RAVEK_KIND_UVC && platform::Utf16ToUtf8(e->id).find("sim") != std::string::npos)
      capture_ = ravek_device(frame_, view_, -1, e);
  ravek_free_dsvi(list);
  ASSERT_NE(nullptr, capture_);

  testsupport::TempDir dir("watermark-apply");
  const auto write = [&](const char* name, std::vector<std::uint8_t> bytes) {
    const auto path = dir.path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  // A 1 × 1 BMP of 24 bits (one row of 4 bytes).
  std::vector<std::uint8_t> bmp(58, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[2] = 58;
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 1;
  bmp[22] = 1;
  bmp[26] = 1;
  bmp[28] = 24;
  bmp[54] = 200;
  const auto good = write("good.bmp", bmp);
  EXPECT_EQ(WatermarkFault::None, ApplyWatermarkFile(capture_, good, 50, 640, 480, 0).fault);
  ASSERT_TRUE(ravek_water_can(capture_));
  const std::int64_t moved = ravek_water_move(capture_, 5, -3);

  std::vector<std::uint8_t> compressed = bmp;
  compressed[30] = 1;
  std::vector<std::uint8_t> eightBits = bmp;
  eightBits[28] = 8;
  const std::pair<std::filesystem::path, WatermarkFault> bad[] = {
      {write("rle.bmp", compressed), WatermarkFault::Unreadable},
      {write("short.bmp", std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 56)), WatermarkFault::Unreadable},
      {write("grey.bmp", eightBits), WatermarkFault::BitCount},
      {dir.path() / "missing.bmp", WatermarkFault::Unreadable},
      // The engine renders no drawings: they never reach it.
      {write("plan.DXF", bmp), WatermarkFault::Drawing},
      {write("plan.dwg", bmp), WatermarkFault::Drawing},
  };
  for (const auto& [path, fault] : bad) {
    EXPECT_EQ(fault, ApplyWatermarkFile(capture_, path, 50, 640, 480, 0).fault) << path;
    EXPECT_TRUE(ravek_water_can(capture_)) << path;
    EXPECT_EQ(moved, ravek_water_move(capture_, 0, 0)) << path << ": not set again";
  }
  EXPECT_EQ(S_OK, ApplyWatermarkFile(capture_, {}, 0, 640, 480, 0).result);
  EXPECT_FALSE(ravek_water_can(capture_));
}

}  // namespace
}  // namespace lumavist::capture
