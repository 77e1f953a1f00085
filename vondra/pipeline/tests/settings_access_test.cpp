// The setters that lock inside against a frame thread with band threads: every frame comes
// out as one whole setting state, never a mixture of two, and (in the suite's TSan build)
// no setter or stage touches the shared state outside the settings lock.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <thread>
#include <vector>

#include "pipeline/color.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/level_range.h"
#include "pipeline/post_stage.h"
#include "pipeline/pseudo_color.h"
#include "pipeline/settings_access.h"
#include "pipeline/tone.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace settings_access_test {
namespace {

using test::FakeServices;

constexpr std::int32_t kW = 64, kH = 48;

// The record and its lock are out of reach except through a held lock: neither is a
// member anyone can name.
template <class P>
concept SettingsInTheOpen = requires(P& p) { p.settings_; } || requires(P& p) { p.settingsLock_; } ||
                            requires(P& p) { p.settings; } || requires(P& p) { p.settingsLock; };
static_assert(!SettingsInTheOpen<Pipeline<std::uint8_t>>);
static_assert(!SettingsInTheOpen<Pipeline<std::uint16_t>>);

TEST(SettingsAccess, ACopyAndAHeldLockSeeTheSameRecord) {
  FakeServices services;
  auto p = test::MakePipeline<std::uint8_t>(services, test::ColourModel(), {0, kOutputRgb24, kW, kH, false, 0, false});
  ASSERT_TRUE(p);
  {
    LockedSettings locked(*p);
    locked->hue = -37;
    locked->flags |= settings_flags::kNegative;
  }
  const PipelineSettings copy = p->SettingsCopy();
  EXPECT_EQ(copy.hue, -37);
  EXPECT_NE(copy.flags & settings_flags::kNegative, 0u);
  EXPECT_EQ(PL_Settings(*p).hue, -37);
  // The frame's copy is the record as it stood when the frame took it.
  const FrameTables<std::uint8_t> frame = TakeFrameTables(*p);
  EXPECT_EQ(frame.settings.hue, -37);
  PL_SetMirror(*p, 2, true);
  EXPECT_EQ(frame.settings.mirrorDirection, copy.mirrorDirection);
  EXPECT_EQ(p->SettingsCopy().mirrorDirection, copy.mirrorDirection | 2);
}

// A GBRG mosaic of the scene (red, green, blue).
std::vector<std::uint8_t> Mosaic(const int scene[3]) {
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int colour = (y & 1) == 0 ? ((x & 1) == 0 ? 1 : 2) : ((x & 1) == 0 ? 0 : 1);
      raw[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(scene[colour]);
    }
  return raw;
}

PipelinePtr<std::uint8_t> MakeBanded(FakeServices& services) {
  auto p = test::MakePipeline<std::uint8_t>(services, test::ColourModel(), {0, kOutputRgb24, kW, kH, false, 0, true});
  if (p) PL_Start(p.get());
  return p;
}

std::vector<std::uint8_t> Frame(Pipeline<std::uint8_t>& p, const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> in = raw;
  std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(kW, 3) * kH, 0);
  PL_ProcessBayer(p, in.data(), out.data(), nullptr, 1, false, nullptr);
  return out;
}

TEST(SettingsAccess, EveryFrameRunsWithOneWholeSettingState) {
  FakeServices services;
  services.processors = 8;  // three band threads
  const int scene[3] = {200, 100, 30};
  const std::vector<std::uint8_t> raw = Mosaic(scene);
  const std::uint16_t none[3] = {0, 0, 0};
  const std::uint16_t some[3] = {40, 20, 10};

  // The four images a frame may give: colour or grey, with or without black levels.
  std::vector<std::vector<std::uint8_t>> allowed;
  {
    auto reference = MakeBanded(services);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->bands.count, 7u);
    for (bool grey : {false, true}) {
      for (const std::uint16_t* levels : {none, some}) {
        PL_SetMonochrome(*reference, grey);
        PL_SetBlackLevels(*reference, levels);
        allowed.push_back(Frame(*reference, raw));
      }
    }
    for (std::size_t i = 1; i < allowed.size(); ++i) ASSERT_NE(allowed[i], allowed[i - 1]);
  }

  auto p = MakeBanded(services);
  ASSERT_TRUE(p);
  std::atomic<bool> done{false};
  std::atomic<int> count{0};
  std::vector<std::vector<std::uint8_t>> seen;  // the frame thread's until it is joined
  std::thread frames([&] {
    while (!done) {
      seen.push_back(Frame(*p, raw));
      ++count;
    }
  });
  for (int round = 0; round < 400; ++round) {
    PL_SetMonochrome(*p, (round & 1) != 0);
    PL_SetBlackLevels(*p, (round & 2) != 0 ? some : none);
    (void)PL_Settings(*p);
    if (round % 16 == 0) std::this_thread::yield();
  }
  // Frames after the last change too.
  const int before = count;
  while (count < before + 2) std::this_thread::yield();
  done = true;
  frames.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), seen[i]), allowed.end()) << "frame " << i;
  }
}

TEST(SettingsAccess, SettersOnTheCallersThreadWhileFramesRun) {
  FakeServices services;
  services.processors = 8;
  const int scene[3] = {180, 90, 60};
  const std::vector<std::uint8_t> raw = Mosaic(scene);
  auto p = MakeBanded(services);
  ASSERT_TRUE(p);
  // The frame thread reports its measurements through these.
  p->hooks.onBlackBalance = [](const std::uint16_t*) {};
  p->hooks.onWbGains = [](const std::int32_t*) {};
  p->hooks.onTempTint = [](std::uint32_t, std::uint32_t) {};
  std::vector<std::uint8_t> hostTable(256);
  for (int i = 0; i < 256; ++i) hostTable[i] = static_cast<std::uint8_t>(255 - i);

  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::thread runner([&] {
    while (!done) {
      Frame(*p, raw);
      ++frames;
    }
  });
  for (int round = 0; round < 200; ++round) {
    const bool odd = (round & 1) != 0;
    PL_SetHSB(*p, odd ? 30 : 0, odd ? 200 : 128, odd ? 10 : 0);
    PL_SetContrastGamma(*p, odd ? 40 : 0, odd ? 120 : 100);
    PL_SetFlagBits(*p, settings_flags::kNegative, odd ? settings_flags::kNegative : 0u);
    PL_SetRotate(*p, odd ? 180 : 0);
    PL_SetMirror(*p, 1, odd);
    PL_SetDemosaic(*p, static_cast<std::uint8_t>(round % 3), true, true);
    if (PL_SetPseudoEnable(*p, static_cast<std::int8_t>(odd ? 3 : 0)) == S_OK) PL_UpdatePseudo(*p);
    const std::uint8_t low[4] = {odd ? std::uint8_t{10} : std::uint8_t{0}, 0, 0, 0};
    const std::uint8_t high[4] = {255, 255, 255, 255};
    PL_SetLevelLimits(*p, low, high);
    PL_LevelRangeLut(*p);
    PL_SetHostLut(*p, odd ? hostTable.data() : nullptr);
    PL_SetEnableBits(*p, kEnableHostLut, odd);
    PL_SetAwbContinuous(*p, odd ? -2 : 0);
    if (round % 8 == 0) p->abbRequest = 1;  // the frame thread measures and writes black levels
    // One setter writes both methods under the lock: a copy never holds half of it.
    const PipelineSettings copy = PL_Settings(*p);
    EXPECT_EQ(copy.videoDemosaic, copy.stillDemosaic);
  }
  while (frames < 4) std::this_thread::yield();
  done = true;
  runner.join();
}

}  // namespace
}  // namespace settings_access_test
}  // namespace vondra
