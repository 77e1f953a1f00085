// The control layer's preset rules on a camera object that is never started: the check
// every preset passes before it is applied, the default preset of a monochrome model, and
// the fields whose meaning moves when applied (anti-flicker byte, pixel format, limits).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera/tests/camera_test_support.h"
#include "platform/utf16.h"
#include "preset/preset_blob.h"
#include "testsupport/temp_dir.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace preset_rules_test {
namespace {

namespace po = preset_off;
namespace mf = model_flag;

constexpr std::uint16_t kColour12 = 0x116A;  // colour, RAW8 and RAW12
constexpr std::uint16_t kMono14 = 0x101A;    // monochrome RAW8 and RAW14, cooled

class PresetRules : public ::testing::Test {
 protected:
  void Make(std::uint16_t pid) {
    const CameraModel* model = ModelTable().FindByProductId(pid);
    ASSERT_NE(model, nullptr);
    const std::u16string params = u"ini=" + platform::Utf8ToUtf16((dir_.path() / "cam.ini").string());
    ImplcfgDefaults d;
    camera_ = std::make_unique<test::ScriptedCamera>(model, std::make_unique<Implcfg>(u"test", params.c_str(), d));
    camera_->Layer().PlbNew(nullptr);
    ASSERT_TRUE(camera_->Layer().HasPipeline());
  }
  PlBase& Layer() { return camera_->Layer(); }
  // A valid preset of the current state, named.
  PresetItem Current() {
    PresetItem item{};
    Layer().MakePreset(item);
    PresetSetItemName(item, u"p");
    return item;
  }
  HRESULT Apply(const PresetItem& item) {
    Layer().presets.Follow(*camera_->Store());
    Layer().presets.Items() = {item};
    return Layer().ApplyPreset(0);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<test::ScriptedCamera> camera_;
};

TEST_F(PresetRules, SanitizeBringsEveryFieldIntoRange) {
  Make(kColour12);
  struct Case {
    const char* what;
    std::size_t at;
    int width;
    std::uint32_t given, want;
  };
  const Case cases[] = {
      {"binning average 0", po::kBinning, 1, 0x80, 0x81},
      {"binning average 12", po::kBinning, 1, 0x8C, 0x88},
      {"binning average 5", po::kBinning, 1, 0x85, 0x85},
      {"binning 0", po::kBinning, 1, 0, 1},
      {"binning 12", po::kBinning, 1, 12, 8},
      {"bandwidth 0", po::kBandwidth, 1, 0, 100},
      {"bandwidth 150", po::kBandwidth, 1, 150, 100},
      {"bandwidth 50", po::kBandwidth, 1, 50, 50},
      {"usm radius 0", po::kUsmRadius, 1, 0, 1},
      {"usm radius 20", po::kUsmRadius, 1, 20, 10},
      {"usm strength", po::kUsmStrength, 2, 900, 500},
      {"denoise", po::kDenoise, 1, 200, 100},
      {"defect t1", po::kDefectT1, 1, 101, 100},
      {"pseudo start bit 24", po::kPseudoStart, 4, 0x01000010u, 0},
      {"pseudo start colour set", po::kPseudoStart, 4, 0x80102030u, 0x80102030u},
      {"ae threshold 1", po::kAeThreshold, 4, 1, 5},
      {"ae threshold 16", po::kAeThreshold, 4, 16, 5},
      {"ae threshold 10", po::kAeThreshold, 4, 10, 10},
      {"ae trigger 65", po::kAeThldTrigger, 4, 65, 5},
      {"ae max time 0", po::kAeMaxTime, 4, 0, 350000},
      {"ae max gain 0", po::kAeMaxGain, 4, 0, 500},
      {"time damp", po::kExpoTimeDamp, 2, 1001, 0},
      {"hdr k 0", po::kHdrK, 2, 0, 1},
      {"hdr k", po::kHdrK, 2, 30000, 25500},
      {"hdr threshold", po::kHdrThreshold, 2, 5000, 4094},
      {"anti-flicker", po::kAntiFlicker, 1, 7, 2},
      {"ae target low", po::kAeTarget, 1, 3, 16},
      {"gamma", po::kGamma, 4, 500, 180},
      {"white-balance temperature", po::kWbTemp, 4, 100, 2000},
      {"tint", po::kWbTint, 4, 9000, 2500},
  };
  for (const Case& c : cases) {
    PresetItem item = Current();
    if (c.width == 1) item[c.at] = static_cast<std::uint8_t>(c.given);
    if (c.width == 2) PresetPut<std::uint16_t>(item, c.at, static_cast<std::uint16_t>(c.given));
    if (c.width == 4) PresetPut<std::uint32_t>(item, c.at, c.given);
    Layer().SanitizePreset(item, 0);
    std::uint32_t got = c.width == 1   ? item[c.at]
                        : c.width == 2 ? PresetGet<std::uint16_t>(item, c.at)
                                       : PresetGet<std::uint32_t>(item, c.at);
    EXPECT_EQ(got, c.want) << c.what;
  }
  // Black level: the model's cap by raw depth, or 0 without a black-level control.
  PresetItem item = Current();
  PresetPut<std::uint16_t>(item, po::kBlackLevel, 9000);
  Layer().SanitizePreset(item, 0);
  const bool hasBlack = (Layer().model->flags & mf::kBlackLevel) != 0;
  EXPECT_EQ(PresetGet<std::uint16_t>(item, po::kBlackLevel), hasBlack ? 496 : 0);
  // A format the camera does not give becomes the model default.
  item = Current();
  item[po::kPixelFormat] = 19;
  Layer().SanitizePreset(item, 0);
  EXPECT_EQ(item[po::kPixelFormat], Layer().DefaultPixelFormat());
}

TEST_F(PresetRules, MonochromeDefaultPresetIsNeutral) {
  Make(kMono14);
  ASSERT_EQ(Layer().ApplyPreset(-1), S_OK);
  const HRESULT hr = Layer().ReadSettings([](const PipelineSettings& s) {
    EXPECT_EQ(s.hue, 0);
    EXPECT_EQ(s.saturation, 128);
    EXPECT_EQ(s.wbTemp, 6503);
    EXPECT_EQ(s.wbTint, 1000);
    EXPECT_EQ(s.monochrome, 1);
  });
  EXPECT_EQ(hr, S_OK);
  PresetItem item{};
  Layer().DefaultPreset(item);
  EXPECT_EQ(PresetItemName(item), u"default");
  EXPECT_EQ(item[po::kFormatMarker], 'F');
  EXPECT_EQ(PresetGet<std::uint32_t>(item, po::kAeMaxTime), 350000u);
  EXPECT_EQ(PresetGet<std::uint32_t>(item, po::kTriggerTime), std::min<std::uint32_t>(Layer().expoMax, 5000000));
}

TEST_F(PresetRules, AppliedFieldsThatMove) {
  Make(kColour12);
  // The anti-flicker byte at 450 takes the place of the block's own.
  PresetItem item = Current();
  item[po::kAntiFlicker] = 0;
  item[po::kAntiFlickerApplied] = 1;
  ASSERT_EQ(Apply(item), S_OK);
  int hz = -1;
  ASSERT_EQ(camera_->get_HZ(&hz), S_OK);
  EXPECT_EQ(hz, 1);
  // Without the format marker the format is bits 16 to 19 of the flag word.
  std::uint8_t other = 0;
  for (std::uint8_t f = 0; f < kPixelFormatCount; ++f)
    if (Layer().formatSupported[f] && f != Layer().pixelFormat) other = f;
  ASSERT_NE(other, Layer().pixelFormat);
  item = Current();
  item[po::kFormatMarker] = 0;
  item[po::kPixelFormat] = Layer().pixelFormat;
  PresetPut<std::uint32_t>(item, po::kFlags, (PresetGet<std::uint32_t>(item, po::kFlags) & ~0xF0000u) | (other << 16));
  ASSERT_EQ(Apply(item), S_OK);
  EXPECT_EQ(Layer().pixelFormat, other);
  // An auto-exposure limit of 0 applies the default 350 ms.
  item = Current();
  PresetPut<std::uint32_t>(item, po::kAeMaxTime, 0);
  ASSERT_EQ(Apply(item), S_OK);
  EXPECT_EQ(Layer().aeMaxTime, std::min<std::uint32_t>(350000, Layer().expoMax));
  // A preset without a name is none.
  item = PresetItem{};
  EXPECT_EQ(Apply(item), static_cast<HRESULT>(0xFFFFFFFF));
}

}  // namespace
}  // namespace preset_rules_test
}  // namespace vondra
