// Level range: software levels, hardware levels with their device calls and stored keys,
// automatic levels from histograms, and the range hardware cameras report per frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "control_test_support.h"

namespace vondra {
namespace {

using test::Call;
using test::Rig;
using ::testing::ElementsAre;

CameraModel HardwareModel() {
  CameraModel m = test::MonoModel();
  m.flags |= model_flag::kLevelRangeHardware;
  return m;
}

TEST(ControlLevelRange, SoftwareModelsTakeOrderedPairsAndRejectOtherModes) {
  Rig rig(test::ColourModel());
  rig.Open();
  const std::uint16_t low[4] = {10, 50, 0x1FF, 7};  // only the low byte counts: 0x1FF is 255
  const std::uint16_t high[4] = {200, 50, 100, 6};
  EXPECT_EQ(rig.layer->SetLevelRangeV2(0, nullptr, low, high), S_OK);
  std::uint16_t lo[4], hi[4];
  EXPECT_EQ(rig.layer->GetLevelRangeV2(nullptr, nullptr, lo, hi), S_OK);
  EXPECT_THAT(lo, ElementsAre(10, 0, 0, 0));
  EXPECT_THAT(hi, ElementsAre(200, 255, 255, 255));
  EXPECT_EQ(rig.layer->SetLevelRangeV2(0, nullptr, nullptr, high), E_POINTER);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(2, nullptr, low, high), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(-1, nullptr, low, high), E_INVALIDARG);
  EXPECT_TRUE(rig.cam.Named("WriteLevelRange").empty());
}

TEST(ControlLevelRange, ModeOneComputesTheLevelsOnceFromTheHistograms) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.OnPipeline([](auto& p) {
    for (auto& h : p.histograms) {
      std::fill(std::begin(h), std::end(h), 0.0f);
      for (int i = 40; i <= 200; ++i) h[i] = 1.0f / 161;
    }
  });
  EXPECT_EQ(rig.layer->SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);
  std::uint16_t lo[4], hi[4];
  rig.layer->GetLevelRangeV2(nullptr, nullptr, lo, hi);
  // Each end bin alone (1/161) lies within 0.006 of the cut: the levels start one bin in.
  EXPECT_THAT(lo, ElementsAre(41, 41, 41, 41));
  EXPECT_THAT(hi, ElementsAre(199, 199, 199, 199));
}

TEST(ControlLevelRange, AutomaticLevelsFromCraftedHistograms) {
  float zero[256] = {};
  std::uint8_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  PlBase::CalcLevelRangeAuto(zero, zero, zero, zero, low, high);
  EXPECT_THAT(low, ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(high, ElementsAre(255, 255, 255, 255));

  // Channels with different spans: all four take the widest (lowest low, highest high).
  float a[256] = {}, b[256] = {}, c[256] = {}, d[256] = {};
  a[30] = 0.5f;
  a[100] = 0.5f;
  b[60] = 1.0f;
  c[10] = 0.002f;  // a thin tail below 0.006 is cut off
  c[12] = 0.998f;
  d[250] = 1.0f;
  PlBase::CalcLevelRangeAuto(a, b, c, d, low, high);
  EXPECT_THAT(low, ElementsAre(12, 12, 12, 12));
  EXPECT_THAT(high, ElementsAre(250, 250, 250, 250));

  // Half the mass at each end: the walk from below first grows past the cut when it
  // reaches the top bin, and the walk from above at the bottom one. The reversed pair
  // becomes the full range when it is applied.
  float ends[256] = {};
  ends[0] = 0.5f;
  ends[255] = 0.5f;
  std::uint8_t l2[4] = {0, 0, 0, 0}, h2[4] = {255, 255, 255, 255};
  PlBase::CalcLevelRangeAuto(ends, ends, ends, ends, l2, h2);
  EXPECT_THAT(l2, ElementsAre(255, 255, 255, 255));
  EXPECT_THAT(h2, ElementsAre(0, 0, 0, 0));
}

TEST(ControlLevelRange, HardwareModesSendTheirDeviceCallsAndStoreTheirKeys) {
  Rig rig(HardwareModel());
  rig.Open();
  const std::uint16_t low[4] = {1, 2, 3, 4};
  const std::uint16_t high[4] = {200, 201, 202, 203};
  // Not started: the state and store change, the device is told later.
  EXPECT_EQ(rig.layer->SetLevelRangeV2(0, nullptr, low, high), S_FALSE);
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRange"), "0");
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRangeLow"), std::to_string(0x04030201u));
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRangeHigh"), std::to_string(0xCBCAC9C8u));
  rig.Start();
  rig.cam.Clear();

  const RoiRect window{0, 0, 640, 480};
  EXPECT_EQ(rig.layer->SetLevelRangeV2(0, &window, low, high), S_OK);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(-2, nullptr, low, high), S_OK);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(2, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(-1, nullptr, nullptr, nullptr), S_OK);
  EXPECT_THAT(rig.cam.Named("WriteLevelRange"),
              ElementsAre(Call{"WriteLevelRange", {0, 1, 1, 2, 3, 4, 200, 201, 202, 203}},
                          Call{"WriteLevelRange", {0, 0, 0, 0, 0, 0, 255, 255, 255, 255}},
                          Call{"WriteLevelRange", {1, 0, -1, -1, -1, -1, -1, -1, -1, -1}},
                          Call{"WriteLevelRange", {2, 0, -1, -1, -1, -1, -1, -1, -1, -1}},
                          Call{"WriteLevelRange", {-1, 0, -1, -1, -1, -1, -1, -1, -1, -1}}));
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRange"), "2");
  std::int16_t mode = 0;
  RoiRect rect;
  rig.layer->GetLevelRangeV2(&mode, &rect, nullptr, nullptr);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(rect, window);

  EXPECT_EQ(rig.layer->SetLevelRangeV2(3, nullptr, low, high), E_INVALIDARG);
  const RoiRect outside{0, 0, 1281, 10};
  EXPECT_EQ(rig.layer->SetLevelRangeV2(0, &outside, low, high), E_INVALIDARG);
  // A device failure in modes 1 and 2 is returned and the mode is not taken.
  rig.cam.failures["WriteLevelRange"] = static_cast<HRESULT>(0x8007001F);
  EXPECT_EQ(rig.layer->SetLevelRangeV2(1, nullptr, nullptr, nullptr), static_cast<HRESULT>(0x8007001F));
  rig.layer->GetLevelRangeV2(&mode, nullptr, nullptr, nullptr);
  EXPECT_EQ(mode, 2);
}

TEST(ControlLevelRange, AStoredHardwareRangeIsReappliedAtStart) {
  Rig rig(HardwareModel());
  rig.store->PutUShort("LevelRange", 0);
  rig.store->PutUInt("LevelRangeLow", 0x05050505);
  rig.store->PutUInt("LevelRangeHigh", 0xF0F0F0F0);
  rig.Open();
  rig.Start();
  EXPECT_THAT(rig.cam.Named("WriteLevelRange"),
              ElementsAre(Call{"WriteLevelRange", {0, 0, 5, 5, 5, 5, 240, 240, 240, 240}}));
}

// A frame of width x height 8-bit samples followed by a trailer of `trailer` bytes.
std::vector<std::uint8_t> Frame(std::int32_t w, std::int32_t h, std::size_t trailer, std::uint8_t low,
                                std::uint8_t high, bool valid) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h + trailer, 0);
  std::uint8_t* t = f.data() + static_cast<std::size_t>(w) * h;
  if (trailer > kLevelTrailerLow) t[kLevelTrailerLow] = low;
  if (trailer > kLevelTrailerHigh) t[kLevelTrailerHigh] = high;
  if (trailer > kLevelTrailerValid) t[kLevelTrailerValid] = valid ? 1 : 0;
  return f;
}

TEST(ControlLevelRange, TheReportedRangeIsStoredOnTheSecondValidFrameOnly) {
  Rig rig(HardwareModel());
  rig.Open();
  rig.Start();
  std::vector<std::uint32_t> events;
  rig.layer->eventSink = [&](std::uint32_t code) { events.push_back(code); };
  ASSERT_EQ(rig.layer->SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);
  rig.store->PutText("LevelRangeLow", "none");

  const auto good = Frame(64, 32, 4096, 12, 230, true);
  const auto invalid = Frame(64, 32, 4096, 40, 50, false);
  EXPECT_FALSE(rig.layer->HwLevelRangeFromFrame(invalid.data(), invalid.size(), nullptr, 64, 32, 1));
  EXPECT_TRUE(rig.layer->HwLevelRangeFromFrame(good.data(), good.size(), nullptr, 64, 32, 1));
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRangeLow"), "none");  // first frame: not yet
  EXPECT_TRUE(rig.layer->HwLevelRangeFromFrame(good.data(), good.size(), nullptr, 64, 32, 1));
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRangeLow"), std::to_string(0x0C0C0C0Cu));
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRange"), "0");
  rig.store->PutText("LevelRangeLow", "none");
  EXPECT_TRUE(rig.layer->HwLevelRangeFromFrame(good.data(), good.size(), nullptr, 64, 32, 1));
  EXPECT_EQ(test::StoredText(*rig.store, "LevelRangeLow"), "none");  // only once
  EXPECT_THAT(events, ElementsAre(12, 12, 12));
  std::uint16_t lo[4], hi[4];
  rig.layer->GetLevelRangeV2(nullptr, nullptr, lo, hi);
  EXPECT_THAT(lo, ElementsAre(12, 12, 12, 12));
  EXPECT_THAT(hi, ElementsAre(230, 230, 230, 230));

  // A reversed pair becomes the full range.
  const auto reversed = Frame(64, 32, 4096, 200, 100, true);
  EXPECT_TRUE(rig.layer->HwLevelRangeFromFrame(reversed.data(), reversed.size(), nullptr, 64, 32, 1));
  rig.layer->GetLevelRangeV2(nullptr, nullptr, lo, hi);
  EXPECT_THAT(lo, ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(hi, ElementsAre(255, 255, 255, 255));
}

TEST(ControlLevelRange, AFrameTooShortForItsTrailerIsIgnored) {
  Rig rig(HardwareModel());
  rig.Open();
  int events = 0;
  rig.layer->eventSink = [&](std::uint32_t) { ++events; };
  // The trailer ends one byte before the valid mark.
  const auto shortFrame = Frame(64, 32, kLevelTrailerValid, 12, 230, true);
  EXPECT_FALSE(rig.layer->HwLevelRangeFromFrame(shortFrame.data(), shortFrame.size(), nullptr, 64, 32, 1));
  // 16-bit samples: the trailer starts twice as far in.
  const auto eightBit = Frame(64, 32, 4096, 12, 230, true);
  EXPECT_FALSE(rig.layer->HwLevelRangeFromFrame(eightBit.data(), eightBit.size(), nullptr, 64, 32, 4));
  // A region larger than the frame data.
  const RoiRect big{0, 0, 4096, 4096};
  EXPECT_FALSE(rig.layer->HwLevelRangeFromFrame(eightBit.data(), eightBit.size(), &big, 64, 32, 1));
  const RoiRect small{0, 0, 32, 16};
  const auto cropped = Frame(32, 16, 4096, 3, 9, true);
  EXPECT_TRUE(rig.layer->HwLevelRangeFromFrame(cropped.data(), cropped.size(), &small, 64, 32, 1));
  EXPECT_EQ(events, 1);
  // Models without hardware level range read no trailer.
  Rig soft(test::MonoModel());
  soft.Open();
  EXPECT_FALSE(soft.layer->HwLevelRangeFromFrame(cropped.data(), cropped.size(), nullptr, 32, 16, 1));
}

}  // namespace
}  // namespace vondra
