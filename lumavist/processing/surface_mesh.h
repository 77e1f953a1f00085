// The 3D surface of a 24-bit image apart from OpenGL: the view parameters with their
// defaults and mouse rules, the sampled vertices (height = rounded luminance), their
// colours (pixel or five false colours, optionally lit) and the polylines, quads or
// triangles of the three render modes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::processing {

using Vec3 = std::array<float, 3>;

struct SurfaceView {
  int rowStep = 10, columnStep = 10;
  int zoomLevel = 0;
  float background = 1.0f, scale = 0.1f, wheelStep = 12.0f, heightDivisor = 2.0f;
  float ambient = 1.0f, shininess = 1.0f, specular = 1.0f, diffuse = 0.8f;
  float turn = 10.0f, tilt = -44.0f;
  bool trueColour = true, fill = true, lighting = false, axes = false;
  int panX = 0, panY = 0;
  int mode = 1;  // 0 row polylines, 1 quads, 2 triangles
  Vec3 light{}, viewer{};

  // A left drag by (dx, dy) pixels: one degree per pixel, right or down lowers the angle.
  void Rotate(int dx, int dy);
  // The wheel over a surface `clientWidth` pixels wide: about a tenth of a view unit per notch.
  void Wheel(int delta, int clientWidth);
};

// What the picture gives the surface once: sizes, byte range, heights and colours.
struct SurfaceSource {
  std::int32_t width = 0, height = 0;
  int byteMin = 0, byteMax = 0, luminanceMax = 0;
  std::vector<std::uint8_t> heights;  // rounded luminance, row by row in stored order
  std::vector<std::array<std::uint8_t, 3>> colours;  // red, green, blue
  std::uint8_t HeightAt(std::int32_t x, std::int32_t r) const { return heights[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};
// Empty (width 0) for anything but a valid 24-bit image.
SurfaceSource ReadSurfaceSource(const image::PackedDib& image);
// The view as it opens and after Reset: the defaults, light and viewer over the centre.
SurfaceView DefaultSurfaceView(const SurfaceSource& source);

// The six light sliders: ambient, specular and shininess (the position over the range's
// width: 0-100, 0-50, 0-100), and the light's x, y and z (0 to the width, to twice the
// luminance maximum, to the height).
inline constexpr int kSurfaceLightSliders = 6;
int SurfaceLightSliderMax(const SurfaceSource& source, int slider);
void SetSurfaceLight(SurfaceView& view, const SurfaceSource& source, int slider, int position);
// The position that shows the view's value: the coefficient times the range width, or the
// coordinate, truncated.
int SurfaceLightPosition(const SurfaceView& view, const SurfaceSource& source, int slider);

// One of five colours by the brightest channel.
Vec3 SurfaceFalseColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The light's factor for a vertex at `p` with unit normal `n` and colour `k` (0..1).
Vec3 ShadeSurfaceVertex(const SurfaceView& view, const Vec3& p, const Vec3& n, const Vec3& k);

struct SurfaceMesh {
  std::vector<Vec3> positions;  // (x, height, -row)
  std::vector<Vec3> colours;    // what glColor receives
  std::vector<Vec3> normals;    // unit normals (empty without lighting)
  std::int32_t columns = 0, rows = 0;  // vertex columns and rows
  std::vector<std::vector<std::uint32_t>> polylines;  // mode 0
  std::vector<std::array<std::uint32_t, 4>> quads;    // mode 1
  std::vector<std::array<std::uint32_t, 3>> triangles;  // mode 2
};
SurfaceMesh BuildSurfaceMesh(const SurfaceSource& source, const SurfaceView& view);

}  // namespace lumavist::processing
