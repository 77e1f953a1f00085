// Level range: the stretch of each channel's limits to the full output range, the tables
// a pipeline publishes for it, and the stage on colour, grey and four-sample output.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "pipeline/level_range.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace level_range_test {
namespace {

using test::FakeServices;

// Forwards to the shared helper with a fixed 8 x 4 frame. The stage tests pass their own width and
// height with each image, so the images need not match that frame.
template <class T>
PipelinePtr<T> MakePipeline(FakeServices& services, const PipelineModel& model, std::uint8_t format,
                            std::uint32_t outputKind, bool bgr = false) {
  return test::MakePipeline<T>(services, model, {format, outputKind, 8, 4, bgr});
}

// Takes new limits through to a frame's tables in three steps whose order matters: store the
// limits, build tables from them, then take the snapshot. Indexes 0 to 2 of each array belong to
// the colour channels, index 3 to grey.
template <class T>
void SetLimits(Pipeline<T>& p, std::array<std::uint8_t, 4> low, std::array<std::uint8_t, 4> high) {
  // The temporary accessor ends with its statement, so neither copy still holds the settings when
  // the tables are built below.
  std::memcpy(LockedSettings{p}->levelLow, low.data(), 4);
  std::memcpy(LockedSettings{p}->levelHigh, high.data(), 4);
  if (p.bgr) {
    PL_LevelRangeLutBgr(p);
  } else {
    PL_LevelRangeLut(p);
  }
  // The tests look at p.frame.level, which would still show the earlier tables without this new
  // snapshot.
  p.frame = TakeFrameTables(p);
}

constexpr std::array<std::uint8_t, 4> kLow0{0, 0, 0, 0};
constexpr std::array<std::uint8_t, 4> kHigh255{255, 255, 255, 255};

// An entry is (in - low scaled to the depth) x 255 / (high - low), truncated and held between 0
// and the largest sample. At 16 bits with (0, 128), 300 gives 76500 / 128 = 597.7, so 597; with
// (1, 255), 65535 gives just over 65536 and is clamped to 65535.
TEST(LevelRangeEntry, StretchesTheLimitsToFullScale) {
  struct Case {
    std::uint32_t depth;
    std::uint8_t low, high;
    std::uint32_t in, out;
  };
  for (const Case c : {
           // 8 bits, (64, 192): 64 x 255 / 128 = 127.5 is truncated.
           Case{8, 64, 192, 63, 0}, Case{8, 64, 192, 64, 0}, Case{8, 64, 192, 65, 1}, Case{8, 64, 192, 128, 127},
           Case{8, 64, 192, 192, 255}, Case{8, 64, 192, 200, 255},
           // 12 bits, (0, 127): 2048 x 255 / 127 = 4112.1 is clamped, 1000 gives 2007.9.
           Case{12, 0, 127, 2048, 4095}, Case{12, 0, 127, 1000, 2007}, Case{12, 0, 127, 0, 0},
           // The low limit scales with the depth, the slope stays 255 / (high - low).
           Case{12, 64, 192, 1024, 0}, Case{12, 64, 192, 1025, 1}, Case{12, 64, 192, 2048, 2040},
           Case{16, 1, 255, 256, 0}, Case{16, 1, 255, 65535, 65535}, Case{16, 0, 128, 300, 597},
           // Equal limits: a step at the low limit.
           Case{8, 100, 100, 0, 0}, Case{8, 100, 100, 100, 0}, Case{8, 100, 100, 101, 255},
           Case{8, 100, 100, 255, 255}, Case{12, 100, 100, 1600, 0}, Case{12, 100, 100, 1601, 4095},
       }) {
    // The limits are cast to int because a stream would print an 8-bit value as a character.
    EXPECT_EQ(LevelRangeEntry(c.in, c.low, c.high, c.depth), c.out)
        << c.depth << " bits, (" << int(c.low) << ", " << int(c.high) << "), entry " << c.in;
  }
}

// With limits 0 and 255 nothing is subtracted and the slope is 255 / 255 = 1. The exact comparison
// leaves no room for a rounding loss at any sample value.
TEST(LevelRangeEntry, FullScaleLimitsAreTheIdentityAtEveryDepth) {
  for (std::uint32_t depth : {8u, 10u, 12u, 14u, 16u}) {
    const std::uint32_t max = (1u << depth) - 1;
    for (std::uint32_t i = 0; i <= max; ++i) {
      // Stops at the first wrong entry, since a wrong slope could otherwise report up to 65536
      // failures.
      ASSERT_EQ(LevelRangeEntry(i, 0, 255, depth), i) << depth << " bits";
    }
  }
}

TEST(LevelRangeTables, PublishedPerChannelWithFlagsAndGeneration) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  ASSERT_TRUE(p);
  SetLimits(*p, kLow0, kHigh255);
  // The starting generation is read rather than assumed, and the later checks count publications
  // from it.
  const std::uint32_t first = p->frame.level->levelGeneration;
  EXPECT_FALSE(p->frame.level->colourActive);
  EXPECT_FALSE(p->frame.level->greyActive);

  // One case per channel: channel 0 has both limits moved, channel 1 only the high one, channel 2
  // equal limits that make a step, and grey stays neutral.
  SetLimits(*p, {64, 0, 100, 0}, {192, 127, 100, 255});
  // This reference points into the snapshot p->frame holds now. The next SetLimits replaces that
  // snapshot, so the checks after it go through p->frame.level again.
  const LevelTables<std::uint8_t>& t = *p->frame.level;
  EXPECT_EQ(t.levelGeneration, first + 1);
  EXPECT_TRUE(t.colourActive);
  EXPECT_FALSE(t.greyActive);
  EXPECT_EQ(t.levelLut[0][128], 127);
  EXPECT_EQ(t.levelLut[1][100], 200);  // 100 x 255 / 127 = 200.8
  EXPECT_EQ(t.levelLut[2][100], 0);
  EXPECT_EQ(t.levelLut[2][101], 255);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.levelLutGrey[i], i);

  // Only the grey channel changed: colour output is still affected as a whole.
  SetLimits(*p, {0, 0, 0, 10}, {255, 255, 255, 255});
  EXPECT_TRUE(p->frame.level->colourActive);
  EXPECT_TRUE(p->frame.level->greyActive);
  EXPECT_EQ(p->frame.level->levelGeneration, first + 2);
}

TEST(LevelRangeTables, ATableInUseIsNeverRewritten) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetLimits(*p, {64, 0, 0, 0}, {192, 255, 255, 255});
  // A copy of the pointer stands in for a frame still being processed while the limits change.
  const auto inUse = p->frame.level;
  SetLimits(*p, {0, 0, 0, 0}, {128, 255, 255, 255});
  EXPECT_NE(inUse.get(), p->frame.level.get());
  // Under the new limits (0, 128) entry 128 would be 255, so a table rewritten in place would show
  // here.
  EXPECT_EQ(inUse->levelLut[0][128], 127) << "a frame's snapshot keeps its tables";
  EXPECT_EQ(p->frame.level->levelLut[0][64], 127);
}

// Colour output: samples 0, 1, 2 through the tables of channels 0, 1, 2, in the output's
// own sample order; a fourth sample and the row padding are left alone.
TEST(LevelRangeStage, ColourOutputMapsEachSampleByItsChannel) {
  struct Case {
    std::uint32_t kind;
    bool bgr;
  };
  for (const Case c : {Case{kOutputRgb24, false}, Case{kOutputRgb24, true}, Case{kOutputRgb32, false},
                       Case{kOutputRgb32, true}}) {
    FakeServices services;
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, c.kind, c.bgr);
    ASSERT_TRUE(p);
    const std::uint32_t channels = p->channels;
    SetLimits(*p, {64, 0, 100, 0}, {192, 127, 100, 255});
    const std::int32_t w = 3;
    const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, channels);
    // The fill value marks the bytes the stage must not write: the fourth sample and the padding.
    std::vector<std::uint8_t> image(pitch * 2, 0xAB);
    for (std::uint32_t y = 0; y < 2; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        // The three inputs tell the tables apart: 128 gives 127 through table 0 but 255 through
        // table 1 or 2, and 101 gives 255 through table 2 but 73 through table 0.
        std::uint8_t* px = image.data() + pitch * y + x * channels;
        px[0] = 128;
        px[1] = 100;
        px[2] = 101;
      }
    }
    LevelRangeStage(*p, image.data(), w, 2, 0, false);
    for (std::uint32_t y = 0; y < 2; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::uint8_t* px = image.data() + pitch * y + x * channels;
        // Channel 0 acts on sample 0 whatever the byte order (blue in BGR, red in RGB).
        EXPECT_EQ(px[0], 127) << "bgr " << c.bgr;
        EXPECT_EQ(px[1], 200);
        EXPECT_EQ(px[2], 255);
        if (channels == 4) {
          EXPECT_EQ(px[3], 0xAB) << "fourth sample";
        }
      }
      for (std::size_t pad = w * channels; pad < pitch; ++pad) EXPECT_EQ(image[pitch * y + pad], 0xAB) << "padding";
    }
  }
}

TEST(LevelRangeStage, NeutralLimitsChangeNothing) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  SetLimits(*p, kLow0, kHigh255);
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(4, 3) * 2);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37);
  const auto before = image;
  LevelRangeStage(*p, image.data(), 4, 2, 0, false);
  // The grey pass must also return without work: the samples of a pixel differ (the first is 0,
  // 37, 74), so spreading the first one, even through an identity table, would change the image.
  LevelRangeStage(*p, image.data(), 4, 2, 0, true);
  EXPECT_EQ(image, before);
}

// Grey output uses channel 3 only: the mapped first sample goes to all three samples.
TEST(LevelRangeStage, GreyOutputUsesChannelThreeOnly) {
  for (std::uint32_t kind : {kOutputGrey8, kOutputRgb24, kOutputRgb32}) {
    FakeServices services;
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kind);
    ASSERT_TRUE(p);
    const std::uint32_t channels = p->channels;
    const std::int32_t w = 2;
    const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, channels);
    // Builds both the input and the expected row. At most three samples per pixel are set, so the
    // fourth sample and the padding keep the fill value and the whole-row comparison covers them
    // too.
    auto image = [&](std::uint8_t grey) {
      std::vector<std::uint8_t> v(pitch, 0xAB);
      for (std::int32_t x = 0; x < w; ++x)
        for (std::uint32_t k = 0; k < std::min(channels, 3u); ++k) v[x * channels + k] = grey;
      return v;
    };
    // Channels 0..2 alone do nothing to grey output.
    SetLimits(*p, {64, 64, 64, 0}, {192, 192, 192, 255});
    auto frame = image(100);
    LevelRangeStage(*p, frame.data(), w, 1, 0, true);
    EXPECT_EQ(frame, image(100)) << "kind " << kind;

    // Grey limits (0, 127) turn 100 into 25500 / 127 = 200.8, so 200. Channel 0's table would give
    // 36 x 255 / 128 = 71 instead.
    SetLimits(*p, {64, 64, 64, 0}, {192, 192, 192, 127});
    frame = image(100);
    LevelRangeStage(*p, frame.data(), w, 1, 0, true);
    auto expect = image(200);
    EXPECT_EQ(frame, expect) << "kind " << kind;
  }
}

TEST(LevelRangeStage, TwelveBitSamples) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->bitDepth, 12);
  SetLimits(*p, {0, 64, 0, 0}, {127, 192, 255, 255});
  std::vector<std::uint16_t> image(OutputRowPitch<std::uint16_t>(2, 3), 0);
  // Two pixels of three samples. The value 2048 appears in channels 0 and 1 of the second pixel:
  // the first clamps it to 4095, the second gives (2048 - 1024) x 255 / 128 = 2040. Channel 2 is
  // neutral and returns 4095 and 7 as they are.
  const std::uint16_t in[6] = {1000, 1024, 4095, 2048, 2048, 7};
  std::copy(std::begin(in), std::end(in), image.begin());
  LevelRangeStage(*p, image.data(), 2, 1, 0, false);
  EXPECT_EQ(image[0], 2007);
  EXPECT_EQ(image[1], 0);
  EXPECT_EQ(image[2], 4095);
  EXPECT_EQ(image[3], 4095);
  EXPECT_EQ(image[4], 2040);
  EXPECT_EQ(image[5], 7);
}

// A camera with the level range in the device: no tables are built, the stage leaves the
// image alone.
TEST(LevelRangeStage, HardwareLevelRangeModelsAreLeftAlone) {
  FakeServices services;
  PipelineModel model = test::ColourModel();
  model.flags |= model_flags::kHardwareLevelRange;
  auto p = MakePipeline<std::uint8_t>(services, model, 0, kOutputRgb24);
  ASSERT_TRUE(p);
  // Read from the published tables, because p->frame is only filled by SetLimits below.
  const std::uint32_t generation = p->levelTables.Load()->levelGeneration;
  SetLimits(*p, {64, 64, 64, 64}, {192, 192, 192, 192});
  EXPECT_EQ(p->frame.level->levelGeneration, generation);
  EXPECT_FALSE(p->frame.level->colourActive);
  // The limits just set would map 128 to 127 in an active table, so an unchanged image shows that
  // neither the colour nor the grey pass applied them.
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(2, 3), 128);
  const auto before = image;
  LevelRangeStage(*p, image.data(), 2, 1, 0, false);
  LevelRangeStage(*p, image.data(), 2, 1, 0, true);
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace level_range_test
}  // namespace vondra
