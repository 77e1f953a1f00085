// The three axis rulers of the 3D surface as geometry, apart from OpenGL: the ruler spacing
// of a picture, the grey band, the tick lines and the label places of the column and row
// rulers (in pixels along the edge) and of the height ruler (in levels).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace lumavist::processing {

// The label characters, in the order of their glyphs.
inline constexpr char kAxisGlyphChars[] = "0123456789XYZ";

// One label glyph's size and placement in pixels, and its advance in 1/64 pixel.
struct AxisGlyph {
  float width = 0, height = 0, left = 0, top = 0, advance64 = 0;
};
using AxisGlyphTable = std::array<AxisGlyph, 13>;
// The glyph of a character of kAxisGlyphChars; null for others.
const AxisGlyph* FindAxisGlyph(const AxisGlyphTable& table, char c);

struct AxisLine {
  float x0, y0, x1, y1;
  bool operator==(const AxisLine&) const = default;
};
struct AxisText {
  std::string text;
  float x, y;
  bool operator==(const AxisText&) const = default;
};
struct AxisRuler {
  float bandLength = 0, bandHeight = 0;  // the band from (0, 0) to (length, height)
  std::vector<AxisLine> lines;
  std::vector<AxisText> labels;
};

// The tick spacing u: a tenth of the longer side, cut to its leading digit (345 -> 300).
int SurfaceAxisSpacing(int width, int height);
// A ruler along an edge of `length` pixels named `name` ('X' or 'Z'): a band 14 deep below
// the edge; lines across it every u, half-depth ticks between, short ticks every u / 10;
// the name and the numbers of 2u, 4u, ... 30 below. `labelScale` is the labels'
// horizontal scale. Series whose spacing comes out 0 are left out.
AxisRuler SurfaceEdgeRuler(int length, int u, char name, const AxisGlyphTable& glyphs, float labelScale);
// The height ruler: a band over the levels 0 to 255, u / 4 wide; lines every 50 levels,
// ticks of u / 8 at 25, 75, ... and of u / 16 every 5 other levels; "Y", "100" and "200".
AxisRuler SurfaceHeightRuler(int u);

}  // namespace lumavist::processing
