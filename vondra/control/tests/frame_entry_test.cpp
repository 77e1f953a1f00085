// The control layer's one frame entry point: a raw frame of either sample depth, under any
// Bayer order, whole or cropped to a region at an odd origin, comes out as the scene's
// colours in the output layout. Mosaics are written from the order's letters (row-major),
// not from the library's own tables, so a red/blue swap anywhere shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/pl_base.h"
#include "control_test_support.h"
#include "pipeline/pipeline.h"

namespace vondra {
namespace {

using test::Rig;

const char* const kOrders[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};

int ColourOfLetter(char c) { return c == 'R' ? 0 : c == 'G' ? 1 : 2; }

// A small colour sensor with neutral colour: identity matrix, no model white balance.
CameraModel NeutralSensor(std::uint8_t order) {
  CameraModel m = test::ColourModel();
  m.resolutions[0] = {32, 24};
  m.resolutions[1] = {16, 12};
  m.maxWidth = 32;
  m.maxHeight = 24;
  m.bayer = static_cast<BayerOrder>(order);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, m.colourMatrix);
  std::fill(m.wbGain, m.wbGain + 3, 0);
  return m;
}

// The raw frame of a flat scene (red, green, blue) seen through the tile named by `fourcc`
// from sensor pixel (x0, y0) on, `sampleBytes` bytes a sample.
std::vector<std::uint8_t> Mosaic(const char* fourcc, int x0, int y0, int w, int h, const int scene[3],
                                 int sampleBytes) {
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * sampleBytes);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int value = scene[ColourOfLetter(fourcc[2 * ((y + y0) & 1) + ((x + x0) & 1)])];
      const std::size_t at = (static_cast<std::size_t>(y) * w + x) * sampleBytes;
      raw[at] = static_cast<std::uint8_t>(value);
      if (sampleBytes == 2) raw[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  return raw;
}

// Checks every pixel of an output image of `w` x `h` three-sample pixels with rows padded
// to 4 bytes: blue first when `bgr`.
template <class S>
void ExpectScene(const std::vector<S>& image, int w, int h, bool bgr, const int expect[3], const std::string& what) {
  const std::size_t pitch = (static_cast<std::size_t>(w) * 3 * sizeof(S) + 3) / 4 * 4 / sizeof(S);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int index = bgr ? 2 - c : c;
        ASSERT_EQ(image[pitch * y + static_cast<std::size_t>(x) * 3 + index], expect[c])
            << what << " at " << x << "," << y << " colour " << c;
      }
    }
  }
}

struct Depth {
  std::uint8_t format;  // RAW8 or RAW12
  int sampleBytes;
  int scene[3];         // red, green, blue in the frame's samples
  int image8[3];        // the 8-bit image: the samples' top 8 bits
};

constexpr Depth kDepths[] = {
    {0, 1, {200, 100, 30}, {200, 100, 30}},
    {2, 2, {3200, 1600, 480}, {200, 100, 30}},
};

TEST(FrameEntry, EveryOrderAtBothDepthsGivesTheScenesColours) {
  constexpr int w = 32, h = 24;
  for (const Depth& d : kDepths) {
    for (std::uint8_t order = 0; order < 4; ++order) {
      const std::string what = std::string(kOrders[order]) + (d.sampleBytes == 2 ? " RAW12" : " RAW8");
      Rig rig(NeutralSensor(order));
      rig.store->PutUShort("PixelFormat", d.format);
      rig.Open();
      ASSERT_EQ(rig.layer->pipe16 != nullptr, d.sampleBytes == 2) << what;
      std::vector<std::uint8_t> raw = Mosaic(kOrders[order], 0, 0, w, h, d.scene, d.sampleBytes);
      std::vector<std::uint8_t> image(static_cast<std::size_t>(w) * 3 * h, 0x5A);
      std::vector<std::uint16_t> image16(static_cast<std::size_t>(w) * 3 * h, 0x5A5A);
      PlBase::RawFrameIn in;
      in.data = raw.data();
      in.bytes = raw.size();
      in.pixelFormat = d.format;
      ASSERT_EQ(rig.layer->ProcessFrame(in, {image.data(), image16.data()}), S_OK) << what;
      const bool bgr = rig.layer->bgrOrder;
      ExpectScene(image, w, h, bgr, d.image8, what);
      // A deep frame also leaves its full samples in the 16-bit image.
      if (d.sampleBytes == 2) ExpectScene(image16, w, h, bgr, d.scene, what + " 16-bit image");
    }
  }
}

TEST(FrameEntry, ARegionAtAnOddOriginTakesTheTileFoundThere) {
  // The region starts one column and one row into the sensor: its first pixel is the
  // tile's diagonal opposite, which the entry point must hand on with the region.
  constexpr int w = 12, h = 10;
  const RoiRect roi{1, 1, 1 + w, 1 + h};
  for (const Depth& d : kDepths) {
    for (std::uint8_t order = 0; order < 4; ++order) {
      const std::string what = std::string(kOrders[order]) + (d.sampleBytes == 2 ? " RAW12" : " RAW8");
      Rig rig(NeutralSensor(order));
      rig.store->PutUShort("PixelFormat", d.format);
      rig.Open();
      std::vector<std::uint8_t> raw = Mosaic(kOrders[order], 1, 1, w, h, d.scene, d.sampleBytes);
      std::vector<std::uint8_t> image(static_cast<std::size_t>(w) * 3 * h, 0x5A);
      PlBase::RawFrameIn in;
      in.data = raw.data();
      in.bytes = raw.size();
      in.pixelFormat = d.format;
      in.roi = &roi;
      ASSERT_EQ(rig.layer->ProcessFrame(in, {image.data(), nullptr}), S_OK) << what;
      ExpectScene(image, w, h, rig.layer->bgrOrder, d.image8, what);
    }
  }
}

TEST(FrameEntry, RefusesAFrameWithoutImageOrPipelineOfItsDepth) {
  Rig rig(NeutralSensor(1));
  rig.Open();
  ASSERT_TRUE(rig.layer->pipe8);
  std::vector<std::uint8_t> raw(32 * 24 * 2, 7);
  std::vector<std::uint8_t> image(32 * 3 * 24, 0x5A);
  PlBase::RawFrameIn in;
  in.data = raw.data();
  in.bytes = raw.size();
  in.pixelFormat = 0;
  EXPECT_EQ(rig.layer->ProcessFrame(in, {nullptr, nullptr}), E_UNEXPECTED);
  in.data = nullptr;
  EXPECT_EQ(rig.layer->ProcessFrame(in, {image.data(), nullptr}), E_UNEXPECTED);
  // A RAW12 frame while the 8-bit pipeline runs: nothing is written.
  in.data = raw.data();
  in.pixelFormat = 2;
  EXPECT_EQ(rig.layer->ProcessFrame(in, {image.data(), nullptr}), E_UNEXPECTED);
  EXPECT_EQ(image, std::vector<std::uint8_t>(32 * 3 * 24, 0x5A));
}

}  // namespace
}  // namespace vondra
