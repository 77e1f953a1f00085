#include <gtest/gtest.h>

#include "frames/camera_roi.h"

namespace lumavist::frames {
namespace {

TEST(CameraRoi, ShownRectangleToSensorRegion) {
  using R = std::array<std::int32_t, 4>;
  struct Case {
    const char* name;
    CameraRoiInput in;
    std::optional<R> want;
  };
  const auto base = [](float l, float t, float r, float b) {
    CameraRoiInput in;
    in.left = l, in.top = t, in.right = r, in.bottom = b;
    in.videoWidth = 640, in.videoHeight = 480;
    return in;
  };
  const auto with = [](CameraRoiInput in, auto change) {
    change(in);
    return in;
  };
  const CameraRoiInput plain = base(11, 20, 111, 70);
  const auto roi = [](CameraRoiInput& in) {
    in.roiOn = true, in.roiX = 100, in.roiY = 40, in.roiWidth = 320, in.roiHeight = 240;
  };
  const Case cases[] = {
      {"odd left made even, width kept", plain, R{10, 20, 110, 70}},
      {"odd width rounded up", base(10, 10, 19.9f, 30), R{10, 10, 20, 30}},
      {"horizontal flip", with(plain, [](auto& i) { i.hflip = true; }), R{530, 20, 630, 70}},
      {"vertical flip", with(plain, [](auto& i) { i.vflip = true; }), R{10, 410, 110, 460}},
      {"rotated 90", with(plain, [](auto& i) { i.rotation = 90; }), R{20, 370, 70, 470}},
      {"rotated 180", with(plain, [](auto& i) { i.rotation = 180; }), R{530, 410, 630, 460}},
      {"rotated 270", with(plain, [](auto& i) { i.rotation = 270; }), R{570, 10, 620, 110}},
      {"inside a region", with(plain, roi), R{110, 60, 210, 110}},
      {"inside a region, flipped",
       with(plain, [&](auto& i) { roi(i), i.hflip = true, i.vflip = true; }), R{310, 210, 410, 260}},
      {"inside a region, rotated 90", with(plain, [&](auto& i) { roi(i), i.rotation = 90; }), R{120, 170, 170, 270}},
      {"binning 2", with(plain, [](auto& i) { i.binning = 2; }), R{20, 40, 220, 140}},
      {"8 pixels is too small", base(0, 0, 8.5f, 100), std::nullopt},
      {"32 pixels too small for other cameras",
       with(base(0, 0, 40, 32), [](auto& i) { i.minimum = 32; }), std::nullopt},
      {"34 pixels pass for other cameras", with(base(0, 0, 40, 34), [](auto& i) { i.minimum = 32; }),
       R{0, 0, 40, 34}},
  };
  for (const Case& c : cases) EXPECT_EQ(CameraRoiFromView(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace lumavist::frames
