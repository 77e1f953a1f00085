// The capture facts of camera-library cameras, read from the library's simulated
// cameras: a cooled monochrome CCD camera and a colour camera with still resolutions.
// The library is loaded the way the capture engine loads it (by file, entry points by
// their prefixed names), and the facts are checked against the simulated models.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/metadata_collect.h"
#include "capture/vondra_camera_facts.h"
#include "vondra/icam.h"

namespace lumavist::capture {
namespace {

class VondraFactsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VONDRA_SIMULATE", "usb-mono,usb-isp", 1);
    lib_ = dlopen(VONDRA_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    const auto prefix = reinterpret_cast<const char* (*)()>(dlsym(lib_, "DllPrefix"));
    ASSERT_NE(prefix, nullptr);
    const std::string p = prefix();
    enum_ = reinterpret_cast<unsigned (*)(DeviceEntry*)>(dlsym(lib_, (p + "_EnumV2").c_str()));
    open_ = reinterpret_cast<HVondra (*)(const vondra_char16*)>(dlsym(lib_, (p + "_Open").c_str()));
    close_ = reinterpret_cast<void (*)(HVondra)>(dlsym(lib_, (p + "_Close").c_str()));
    start_ = reinterpret_cast<HRESULT (*)(HVondra, VondraEventCallback, void*)>(
        dlsym(lib_, (p + "_StartPullModeWithCallback").c_str()));
    stop_ = reinterpret_cast<HRESULT (*)(HVondra)>(dlsym(lib_, (p + "_Stop").c_str()));
    ASSERT_TRUE(enum_ && open_ && close_ && start_ && stop_);
  }

  // Opens and starts the simulated camera whose model has this name: facts are read
  // from streaming cameras.
  vondra::ICam* Open(const std::u16string& modelName) {
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const unsigned n = enum_(entries);
    for (unsigned i = 0; i < n; ++i) {
      if (entries[i].model && std::u16string(entries[i].model->name) == modelName) {
        camera_ = open_(entries[i].id);
        if (camera_ && start_(camera_, [](unsigned, void*) {}, nullptr) < 0) return nullptr;
        return camera_;
      }
    }
    return nullptr;
  }
  void TearDown() override {
    if (!camera_) return;
    stop_(camera_);
    close_(camera_);
  }

  static MetadataModel AllEnabled() {
    MetadataModel m(true);
    m.BuildFields();
    for (auto& f : m.Fields()) f.enabled = true;
    return m;
  }

  static inline void* lib_ = nullptr;
  static inline unsigned (*enum_)(DeviceEntry*) = nullptr;
  static inline HVondra (*open_)(const vondra_char16*) = nullptr;
  static inline void (*close_)(HVondra) = nullptr;
  static inline HRESULT (*start_)(HVondra, VondraEventCallback, void*) = nullptr;
  static inline HRESULT (*stop_)(HVondra) = nullptr;
  HVondra camera_ = nullptr;
};

TEST_F(VondraFactsTest, CooledMonochromeCamera) {
  vondra::ICam* cam = Open(u"VD1400CCDM");
  ASSERT_NE(cam, nullptr);
  const VondraCameraFacts facts(*cam);
  EXPECT_EQ(facts.ModelFlags() & (kModelMono | kModelTemperature | kModelCooler),
            kModelMono | kModelTemperature | kModelCooler);
  EXPECT_EQ(facts.DisplayName(), "VD1400CCDM");
  EXPECT_FALSE(facts.StillIndex());  // no still resolutions
  EXPECT_EQ(facts.PreviewIndex(), std::optional<std::uint32_t>(0));
  // Temperature, serial number and pixel size are whatever the library answers (its
  // simulation may refuse them); the record follows the answer or stays empty.
  const auto temperature = facts.Temperature();
  const auto serial = facts.SerialNumber();
  const auto px = facts.PixelSize(0);
  EXPECT_EQ(facts.BinningFactor(), 1);
  EXPECT_TRUE(facts.RealExposureTime());
  EXPECT_TRUE(facts.AnalogGain());

  const MetadataModel m = AllEnabled();
  CollectContext ctx;
  ctx.model = &m;
  ctx.localTime = "2026-12-13T21:00:00";
  ctx.libraryCamera = &facts;
  CaptureMetadata r{};
  CollectImageMetadata(ctx, &r, nullptr);
  EXPECT_STREQ(r.model, "VD1400CCDM");
  EXPECT_EQ(std::string(r.serialNumber), serial.value_or(""));
  EXPECT_EQ(std::string(r.sensorTemperature), temperature ? wxString::Format("%.1f", *temperature / 10.0).ToStdString()
                                                          : std::string());
  EXPECT_EQ(r.keepMono, 1);
  EXPECT_EQ(r.exposureNumerator, static_cast<std::int32_t>(*facts.RealExposureTime()));
  EXPECT_EQ(r.exposureDenominator, 1000000);
  EXPECT_EQ(r.gain, *facts.AnalogGain());
  EXPECT_EQ(r.binning, 1);
  float width = 0;
  std::memcpy(&width, &r.pixelWidth, 4);
  EXPECT_EQ(width, px ? px->first : 0.0f);
}

TEST_F(VondraFactsTest, StillBinningFollowsTheStillResolution) {
  vondra::ICam* cam = Open(u"VD12300C");
  ASSERT_NE(cam, nullptr);
  const VondraCameraFacts facts(*cam);
  EXPECT_EQ(facts.ModelFlags() & kModelMono, 0u);
  void* still = nullptr;
  ASSERT_GE(cam->QueryInterface(vondra::IID_IStillImage, &still), 0);
  auto* stillImage = static_cast<vondra::IStillImage*>(still);

  const MetadataModel m = AllEnabled();
  CollectContext ctx;
  ctx.model = &m;
  ctx.localTime = "2026-12-13T21:00:00";
  ctx.libraryCamera = &facts;
  ctx.still = true;
  // Resolutions 4048 x 3040, 2024 x 1520 and 1012 x 760: ratios 1, 2 and 4.
  for (const auto& [index, binning] : {std::pair{0u, 1}, {1u, 2}, {2u, 4}}) {
    ASSERT_GE(stillImage->put_eStillSize(index), 0);
    EXPECT_EQ(facts.StillIndex(), std::optional<std::uint32_t>(index));
    CaptureMetadata r{};
    CollectImageMetadata(ctx, &r, nullptr);
    EXPECT_EQ(r.binning, binning) << index;
    EXPECT_EQ(r.keepMono, 0);
    EXPECT_STREQ(r.model, "VD12300C");
  }
  stillImage->Release();
}

}  // namespace
}  // namespace lumavist::capture
