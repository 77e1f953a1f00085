/*
 * Formats one ViewStatus into the strings of the status panes, keeping no state between calls.
 * ViewStatusTexts copies the path as it is, formats the other panes through Format and leaves the
 * resolution pane to ResolutionText, which picks the unit.
 */
#include "view/status_texts.h"

#include <cstdio>

#include "settings/mul_div.h"

namespace lumavist::view {

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // A result longer than 599 characters is cut there, since snprintf stops at the buffer's size
  // and still terminates the text.
  char text[600];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string ResolutionText(const ViewStatus& s, const StatusLabels& labels) {
  // The negated test also catches NaN, which `resolution <= 0` would let through.
  if (!(s.resolution > 0)) return Format("%s (%s)", labels.notAvailable.c_str(), labels.notCalibrated.c_str());
  const bool perUnit = !s.unit.isPixel && s.unit.ratio > 0;
  // Pixels per metre over units per metre gives pixels per unit: 2,000,000 / 1,000,000 is 2.
  const double value = perUnit ? s.resolution / s.unit.ratio : s.resolution;
  const std::string per = perUnit ? s.unit.abbreviation : std::string("m");
  // The number's format is built from the decimals alone; the texts go in as arguments.
  const std::string number = Format(Format("%%.%uf", s.decimals).c_str(), value);
  if (s.magnificationName.empty())
    return Format("%s %s/%s", number.c_str(), s.pixelAbbreviation.c_str(), per.c_str());
  return Format("%s: %s %s/%s", s.magnificationName.c_str(), number.c_str(), s.pixelAbbreviation.c_str(),
                per.c_str());
}

}  // namespace

std::array<std::string, 6> ViewStatusTexts(const ViewStatus& s, const StatusLabels& labels) {
  std::array<std::string, 6> texts;
  if (!s.hasImage) return texts;
  texts[0] = s.path;
  texts[1] = Format("%s: %d%%", labels.zoom.c_str(), settings::MulDiv(s.zoom.numerator, 100, s.zoom.denominator));
  texts[2] = Format("%d %s %d", s.size.width, labels.mul.c_str(), s.size.height);
  if (s.roi) {
    // Edges are rounded before subtracting, so 10.4 to 20.6 counts as 21 - 10 = 11 pixels.
    const auto edge = [](float v) { return static_cast<std::int32_t>(v + 0.5f); };
    texts[3] = Format("%s: %d %s %d", labels.selection.c_str(), edge(s.roi->right) - edge(s.roi->left),
                      labels.mul.c_str(), edge(s.roi->bottom) - edge(s.roi->top));
  }
  texts[4] = ResolutionText(s, labels);
  texts[5] = Format("%s: %d", labels.bpp.c_str(), static_cast<int>(s.bitCount));
  return texts;
}

}  // namespace lumavist::view
