/*
 * Checks ComputeCameraRoi, which turns a rectangle of the shown picture into the region to set on
 * the camera, against two tables of expected regions. The cases cover truncated fractions, even
 * edges, the size limits, binning, flips, rotation and an active region that shifts the result.
 * The first table fills CameraRoiFacts directly; the second goes through CameraRoiFromView, which
 * copies a flat record into the same facts, so both exercise one function.
 */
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
  // Empty when the rectangle is too small for the camera: exactly 8 pixels, or 32 for other
  // cameras, is still refused.
  Region camera;
};

// Takes a copy and fixes the picture at 640 x 480, so a case names only the fields that differ
// from the defaults. Flips and rotations are counted back from these sizes unless a region is on.
CameraRoiFacts Video(CameraRoiFacts f) {
  f.videoWidth = 640;
  f.videoHeight = 480;
  return f;
}

TEST(CameraRoi, ShownRectangleToCameraRegion) {
  // Rotation 90 turns x 10 to 50 into rows counted back from the height, 480 - 50 = 430 to 480 -
  // 10 = 470, while y 20 to 100 becomes the columns. With a region on, the flip uses the region's
  // size and then adds its origin: 320 - 50 + 100 = 370.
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

namespace lumavist::frames {
namespace {

// A second table of the same rule, written from the view's side: the shown rectangle with
// the camera's state as one record.
struct CameraRoiInput {
  float left = 0, top = 0, right = 0, bottom = 0;
  // Both sides must be larger than this: 8 for the camera library, 32 for other cameras.
  std::int32_t minimum = 8;
  std::int32_t binning = 1;
  std::int32_t rotation = 0;
  bool hflip = false, vflip = false;
  std::int32_t videoWidth = 0, videoHeight = 0;
  bool roiOn = false;
  std::int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
};
std::optional<std::array<std::int32_t, 4>> CameraRoiFromView(const CameraRoiInput& in) {
  CameraRoiFacts f;
  // The facts carry a flag instead of a number: 8 selects the camera library, and another value
  // counts as other cameras with their limit of 32.
  f.cameraLibrary = in.minimum == 8;
  f.binning = in.binning;
  f.hflip = in.hflip, f.vflip = in.vflip;
  f.rotation = in.rotation;
  f.roiOn = in.roiOn, f.roiX = in.roiX, f.roiY = in.roiY, f.roiWidth = in.roiWidth, f.roiHeight = in.roiHeight;
  f.videoWidth = in.videoWidth, f.videoHeight = in.videoHeight;
  return ComputeCameraRoi(in.left, in.top, in.right, in.bottom, f);
}

TEST(CameraRoi, ShownRectangleToSensorRegionTable) {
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
  // Changes a copy, so plain stays the same start for the cases built from it.
  const auto with = [](CameraRoiInput in, auto change) {
    change(in);
    return in;
  };
  // The odd left makes the derived cases round as well: x 11 to 111 becomes 10 to 110 before a
  // flip, so the horizontal flip gives 640 - 110 = 530. Flipping first would give 529, made even
  // to 528.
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
