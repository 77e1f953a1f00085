/*
 * Works out the rulers' geometry without drawing anything. The spacing comes first, because both
 * kinds of ruler take their measures from it. The glyph table only serves to place the edge
 * labels.
 */
#include "processing/surface_axes.h"

#include <algorithm>
#include <cstring>

namespace lumavist::processing {

const AxisGlyph* FindAxisGlyph(const AxisGlyphTable& table, char c) {
  // strchr also finds the closing zero of the string, whose index 13 lies past the table, so c = 0
  // is turned away first.
  const char* at = c ? std::strchr(kAxisGlyphChars, c) : nullptr;
  return at ? &table[static_cast<std::size_t>(at - kAxisGlyphChars)] : nullptr;
}

int SurfaceAxisSpacing(int width, int height) {
  // A longer side below 10 gives 0; 3456 gives u = 345, lead = 100 and the spacing 300.
  const int u = std::max(width, height) / 10;
  int lead = 1;
  while (lead * 10 <= u) lead *= 10;
  return u - u % lead;
}

AxisRuler SurfaceEdgeRuler(int length, int u, char name, const AxisGlyphTable& glyphs, float labelScale) {
  AxisRuler r;
  r.bandLength = static_cast<float>(length);
  r.bandHeight = -14;
  const auto across = [&](int step, int from, float depth, bool skipHalves) {
    // A spacing under 10 makes u / 10 zero, and a zero step would never end the loop.
    if (step <= 0) return;
    for (int x = from; x < length; x += step) {
      // Multiples of u / 2 already carry a longer line: with u = 100, ticks stand at 10 to 40 and
      // 50 is left out.
      if (skipHalves && u / 2 > 0 && x % (u / 2) == 0) continue;
      r.lines.push_back({static_cast<float>(x), 0, static_cast<float>(x), depth});
    }
  };
  across(u, 0, -14, false);
  across(u, u / 2, -7, false);
  across(u / 10, 0, -3, true);
  const AxisGlyph* x = FindAxisGlyph(glyphs, 'X');
  const float widthX = x ? x->width : 0;
  r.labels.push_back({std::string(1, name), 3 * widthX * labelScale, -30});
  if (u > 0) {
    for (int v = 2 * u; v < length; v += 2 * u) {
      const std::string text = std::to_string(v);
      // Centred by whole glyphs of 'X'.
      const auto shift = static_cast<int>(widthX * static_cast<float>(text.size() / 2) * labelScale);
      r.labels.push_back({text, static_cast<float>(v - shift), -30});
    }
  }
  return r;
}

AxisRuler SurfaceHeightRuler(int u) {
  AxisRuler r;
  r.bandLength = 255;
  r.bandHeight = static_cast<float>(u / 4);
  for (int level = 0; level < 255; level += 50) r.lines.push_back({static_cast<float>(level), 0, static_cast<float>(level), r.bandHeight});
  for (int level = 25; level < 255; level += 50) r.lines.push_back({static_cast<float>(level), 0, static_cast<float>(level), static_cast<float>(u / 8)});
  for (int level = 5; level < 255; level += 5)
    if (level % 25 != 0) r.lines.push_back({static_cast<float>(level), 0, static_cast<float>(level), static_cast<float>(u / 16)});
  const float y = static_cast<float>(2 * (u / 4) + 2);
  r.labels = {{"Y", 0, y}, {"100", 100, y}, {"200", 200, y}};
  return r;
}

}  // namespace lumavist::processing
