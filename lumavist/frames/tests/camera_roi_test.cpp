#include "frames/camera_roi.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace lumavist::frames {
namespace {

using Region = std::optional<std::array<std::int32_t, 4>>;

struct RoiCase {
  const char* name;
  std::array<float, 4> shown;  // left, top, right, bottom in shown pixels
  CameraRoiFacts facts;
  Region camera;
};

CameraRoiFacts Video(CameraRoiFacts f) {
  f.videoWidth = 640;
  f.videoHeight = 480;
  return f;
}

TEST(CameraRoi, ShownRectangleToCameraRegion) {
  const RoiCase cases[] = {
      {"odd left goes down, width kept then made even", {33, 21, 123, 71}, Video({}), Region{{32, 20, 122, 70}}},
      {"fractions truncated", {3.5f, 10.2f, 13.4f, 20.9f}, Video({}), Region{{2, 10, 12, 20}}},
      {"9 x 9 grows to 10 x 10", {0, 0, 9, 9}, Video({}), Region{{0, 0, 10, 10}}},
      {"8 wide is too small", {0, 0, 8, 40}, Video({}), std::nullopt},
      {"other cameras: 32 is too small", {0, 0, 32, 40}, Video({.cameraLibrary = false}), std::nullopt},
      {"other cameras: 34 is taken", {0, 0, 34, 40}, Video({.cameraLibrary = false}), Region{{0, 0, 34, 40}}},
      {"binning 2", {10, 10, 30, 30}, Video({.binning = 2}), Region{{20, 20, 60, 60}}},
      {"rotation 90", {10, 20, 50, 100}, Video({.rotation = 90}), Region{{20, 430, 100, 470}}},
      {"rotation 180", {10, 20, 50, 100}, Video({.rotation = 180}), Region{{590, 380, 630, 460}}},
      {"rotation 270", {10, 20, 50, 100}, Video({.rotation = 270}), Region{{540, 10, 620, 50}}},
      {"horizontal flip", {10, 20, 50, 100}, Video({.hflip = true}), Region{{590, 20, 630, 100}}},
      {"inside a region", {10, 20, 50, 100},
       Video({.roiOn = true, .roiX = 100, .roiY = 60, .roiWidth = 320, .roiHeight = 240}), Region{{110, 80, 150, 160}}},
      {"inside a region, both flips", {10, 20, 50, 100},
       Video({.hflip = true, .vflip = true, .roiOn = true, .roiX = 100, .roiY = 60, .roiWidth = 320, .roiHeight = 240}),
       Region{{370, 200, 410, 280}}},
  };
  for (const RoiCase& c : cases)
    EXPECT_EQ(ComputeCameraRoi(c.shown[0], c.shown[1], c.shown[2], c.shown[3], c.facts), c.camera) << c.name;
}

}  // namespace
}  // namespace lumavist::frames
