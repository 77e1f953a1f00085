#include "measure/kind_styles.h"

#include "measure/result_sheet.h"

namespace lumavist::measure {

ScalebarDefaults ScalebarDefaultsOf(const ScaleBarStyle& s) {
  ScalebarDefaults d;
  d.pen = LogPen{0, s.widthPercent, s.color};
  d.fontPercent = s.fontSizePercent;
  d.textColour = s.textColor;
  d.background = s.background;
  d.rotation = s.rotate;
  d.flags = 0;
  if (s.transparent != 0) d.flags |= kBarTransparent;
  if (s.showCalibration != 0) d.flags |= kBarShowCalibration;
  d.flags |= s.weight == 1 ? kBarWeightBold : s.weight == 2 ? kBarWeightHeavy : kBarWeightNormal;
  if (s.tickStyle == 0) d.flags |= kBarNoTicks;
  if (s.tickStyle == 2) d.flags |= kBarHalfTicks;
  return d;
}

TextDefaults TextDefaultsOf(const TextStyle& s) {
  TextDefaults d;
  d.frame = s.frame;
  d.pen = LogPen{static_cast<std::uint32_t>(s.pen.style), s.pen.width, s.pen.color};
  d.fill = s.brushOn;
  d.fillColour = s.brushColor;
  d.font.height = s.height;
  d.font.weight = s.weight;
  d.font.italic = s.italic;
  const std::u16string face = Utf16FromUtf8(s.face);
  for (std::size_t i = 0; i < face.size() && i + 1 < d.font.faceName.size(); ++i) d.font.faceName[i] = face[i];
  d.colour = s.color;
  d.alignment = s.format;
  return d;
}

StyleGroupId CircleStyleGroup(std::int32_t subtype) {
  switch (subtype) {
    case kCircleArc: return kStyleArc;
    case kAnnulus: case kAnnulus3: return kStyleAnnulus;
    case kTwoCircle1: case kTwoCircle3: return kStyleTwoCircle;
    case kCircleHollowness: return kStyleCircleHollowness;
    default: return kStyleCircle;
  }
}

CircleStyle CircleStyleOf(const StyleDefaults& styles, std::int32_t subtype) {
  const StyleGroup& g = styles.groups[static_cast<std::size_t>(CircleStyleGroup(subtype))];
  CircleStyle c;
  c.pen = LogPen{static_cast<std::uint32_t>(g.pen.style), g.pen.width, g.pen.color};
  c.fill = g.brushOn;
  c.fillColour = g.brushColor;
  c.labelMix = g.labelMix;
  c.labelpos = g.labelPos;
  c.diameterLine = g.diameter;
  c.centreMark = g.centreCross;
  return c;
}

std::optional<std::uint32_t> KindRowDefaultColour(const StyleDefaults& styles, std::int32_t kind, std::int32_t rowType) {
  if (const auto subtype = CircleSubtypeForKind(kind)) {
    const StyleGroup& g = styles.groups[static_cast<std::size_t>(CircleStyleGroup(*subtype))];
    if (rowType == kRowPenColour) return g.pen.color;
    if (rowType == kRowFillColour) return g.brushColor;
    return std::nullopt;
  }
  if (kind == kKindText) {
    if (rowType == kRowPenColour) return styles.text.pen.color;
    if (rowType == kRowFillColour) return styles.text.brushColor;
    if (rowType == kRowTextColour) return styles.text.color;
  }
  if (kind == kKindScalebar) {
    if (rowType == kRowPenColour) return styles.scaleBar.color;
    if (rowType == kRowTextColour) return styles.scaleBar.textColor;
    if (rowType == kRowBackColour) return styles.scaleBar.background;
  }
  return std::nullopt;
}

}  // namespace lumavist::measure
