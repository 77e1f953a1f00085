/*
 * Copies the stored style settings into the structures a new measurement object starts from. For
 * most kinds this takes two steps: a subtype, category or kind is mapped to a style group, then
 * the pen, fill, label and marker fields are read from that entry of StyleDefaults::groups. Text
 * and scale bar have style records of their own. KindRowDefaultColour goes through the same
 * mappings, so the colour offered for a grid row comes from the group a new object is drawn with.
 * The mappings treat unknown input differently: some fall back to a usable group, while
 * PolyStyleGroupOfKind and RectStyleGroup return -1, which must not be used as an index.
 */
#include "measure/kind_styles.h"

#include <algorithm>

#include "measure/result_sheet.h"

namespace lumavist::measure {

// Packs separate settings into one flag word. With transparent 1, showCalibration 0, weight 2 and
// tickStyle 2 the flags are kBarTransparent, kBarWeightHeavy and kBarHalfTicks.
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
  // One weight constant is added in every case; a value other than 1 or 2 counts as normal.
  d.flags |= s.weight == 1 ? kBarWeightBold : s.weight == 2 ? kBarWeightHeavy : kBarWeightNormal;
  // Tick style 0 and 2 each set their own flag; any other value sets neither, which leaves full
  // ticks as the unflagged case.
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
  // Stops one element short of the array, so the last element keeps its initial value however long
  // the name is; an array of 32 would take at most 31 units. A longer name is cut.
  for (std::size_t i = 0; i < face.size() && i + 1 < d.font.faceName.size(); ++i) d.font.faceName[i] = face[i];
  d.colour = s.color;
  d.alignment = s.format;
  return d;
}

// An unlisted subtype falls back to the circle group, so the callers can index with the result
// without a check.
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

namespace {

// Category 6 has no case of its own and reaches the polygon group through the default, as does any
// unknown category. The result is therefore usable as an index at once, but a new category without
// a case silently takes the polygon style.
std::int32_t PolyStyleGroupOfCategory(std::int32_t category) {
  switch (category) {
    case 3: return kStyleRectangle;
    case 5: return kStyleEllipse;
    case 16: return kStyleCurve1;
    case 17: return kStyleCurve2;
    case 19: return kStyleLineMulti;
    case 22: return kStylePolyHollowness;
    case 26: return kStylePoly2;
    case 29: case 30: return kStyleNcr;
    default: return kStylePoly;
  }
}

}  // namespace

PolyDefaults PolyDefaultsOf(const StyleDefaults& styles, std::int32_t category, std::uint32_t labelColor) {
  const StyleGroup& g = styles.groups[static_cast<std::size_t>(PolyStyleGroupOfCategory(category))];
  PolyDefaults d;
  d.pen = LogPen{static_cast<std::uint32_t>(g.pen.style), g.pen.width, g.pen.color};
  d.brushOn = g.brushOn;
  d.brush = LogBrush{0, g.brushColor, 0};
  d.labelMix = g.labelMix;
  // Two settings become bits of one word, each present when its setting is non-zero.
  d.flags = (g.connectionPoints ? kPolyConnectionPoints : 0) | (g.cross ? kPolyCentreCross : 0);
  d.labelPos = g.labelPos;
  d.freehandSpacing = styles.groups[kStylePoly].randomConnection;
  d.labelColor = labelColor;
  return d;
}

// Goes from kind to category and then through PolyStyleGroupOfCategory, so the two lookups cannot
// disagree: kKindCurve2 becomes category 17, which gives kStyleCurve2.
std::int32_t PolyStyleGroupOfKind(std::int32_t kind) {
  std::int32_t category = 0;
  switch (kind) {
    case kKindPoly: category = 6; break;
    case kKindCurve1: category = 16; break;
    case kKindCurve2: category = 17; break;
    case kKindLineMulti: category = 19; break;
    case kKindEllipse5p: case kKindEllipse3p: category = 5; break;
    case kKindRect3: category = 3; break;
    case kKindPoly2: category = 26; break;
    case kKindPolyHollowness: category = 22; break;
    case kKindNcr1: case kKindNcr2: category = 29; break;
    // Must return here, because category 0 would otherwise come back as the polygon group and
    // every foreign kind would look like a vertex kind.
    default: return -1;
  }
  return PolyStyleGroupOfCategory(category);
}

std::int32_t RectStyleGroup(std::int32_t subtype) {
  switch (subtype) {
    case kRectBox: return kStyleRectangle;
    case kRectEllipse: return kStyleEllipse;
    case kRectLine: case kRectVLine: case kRectHLine: return kStyleLine;
    case kRectArrow: return kStyleArrow;
    case kRectLine3p: case kRectVLine3p: case kRectHLine3p: return kStyleLine3p;
    default: return -1;
  }
}

RectDefaults RectDefaultsOf(const StyleDefaults& styles, std::int32_t subtype) {
  RectDefaults d;
  const std::int32_t group = RectStyleGroup(subtype);
  // An unknown subtype gets the untouched RectDefaults. The test has to come before the lookup,
  // since -1 cast to std::size_t would index far outside the groups.
  if (group < 0) return d;
  const StyleGroup& g = styles.groups[static_cast<std::size_t>(group)];
  d.labelMix = g.labelMix;
  d.pen = LogPen{static_cast<std::uint32_t>(g.pen.style), g.pen.width, g.pen.color};
  d.fill = g.brushOn;
  d.fillColour = g.brushColor;
  d.cross = g.cross;
  d.labelpos = g.labelPos;
  d.arrow1 = g.arrow1;
  d.arrow2 = g.arrow2;
  d.midpoint = g.midpoint != 0;
  d.auxiliary = g.auxiliary != 0;
  return d;
}

AngleDefaults AngleDefaultsOf(const StyleDefaults& styles, bool fourPoint, std::uint32_t labelColor) {
  const StyleGroup& g = styles.groups[fourPoint ? kStyleAngle4p : kStyleAngle];
  AngleDefaults d;
  d.pen = LogPen{static_cast<std::uint32_t>(g.pen.style), g.pen.width, g.pen.color};
  d.labelMix = g.labelMix;
  // The three-point angle ignores the stored arrow setting and takes 0. For the four-point angle
  // the setting is held to 0..2, so a stored 5 becomes 2.
  d.arrow = fourPoint ? std::clamp(g.arrow1, 0, 2) : 0;
  d.marker = g.marker != 0;
  d.labelColor = labelColor;
  return d;
}

StyleGroupId Line2StyleGroup(std::int32_t subtype) {
  // Indexed by subtype, so the entries must stay in the order of the subtype numbers. Both
  // vertical subtypes in slots 1 and 2 share one group.
  static constexpr StyleGroupId kGroups[kLine2SubtypeCount] = {
      kStyleParallel,      kStyleVertical,        kStyleVertical,     kStyleParallel4,  kStyleProfileDegree,
      kStyleFlatnessRatio, kStyleParallelAny,     kStyleParallel3,    kStyleVerticalAny};
  // Out-of-range subtypes are pulled to the nearest end: -1 reads slot 0, the parallel group, and
  // too large a number reads the last slot.
  return kGroups[std::clamp(subtype, 0, kLine2SubtypeCount - 1)];
}

namespace {
// The ratio subtypes carry the parallel pair's auxiliary pen.
StyleGroupId Line2AuxStyleGroup(std::int32_t subtype) {
  return subtype == kLine2ProfileDegree || subtype == kLine2FlatnessRatio ? kStyleParallel : Line2StyleGroup(subtype);
}
}  // namespace

Line2Defaults Line2DefaultsOf(const StyleDefaults& styles, std::int32_t subtype, std::uint32_t labelColor) {
  const StyleGroup& g = styles.groups[Line2StyleGroup(subtype)];
  // Differs from g for the two ratio subtypes alone: kLine2FlatnessRatio takes its main pen from
  // its own group but the auxiliary switch and pen from kStyleParallel.
  const StyleGroup& aux = styles.groups[Line2AuxStyleGroup(subtype)];
  Line2Defaults d;
  d.pen = LogPen{static_cast<std::uint32_t>(g.pen.style), g.pen.width, g.pen.color};
  d.labelMix = g.labelMix;
  d.auxOn = aux.auxPenOn;
  d.auxPen = LogPen{static_cast<std::uint32_t>(aux.auxPen.style), aux.auxPen.width, aux.auxPen.color};
  // The setting is ignored for other subtypes, even when their group has it switched on.
  d.cumulative = subtype == kLine2ParallelAny && g.cumulative != 0;
  d.labelColor = labelColor;
  return d;
}

// Tries the kind families one after another. The circle block answers finally, with nullopt for
// rows it does not know; the later blocks return just on a matching row and otherwise let control
// run on towards the nullopt at the end.
std::optional<std::uint32_t> KindRowDefaultColour(const StyleDefaults& styles, std::int32_t kind, std::int32_t rowType) {
  if (const auto subtype = CircleSubtypeForKind(kind)) {
    const StyleGroup& g = styles.groups[static_cast<std::size_t>(CircleStyleGroup(*subtype))];
    if (rowType == kRowPenColour) return g.pen.color;
    if (rowType == kRowFillColour) return g.brushColor;
    return std::nullopt;
  }
  // The group is tested for >= 0 because PolyStyleGroupOfKind gives -1 for kinds outside the
  // vertex family.
  if (const std::int32_t group = PolyStyleGroupOfKind(kind); group >= 0) {
    const StyleGroup& g = styles.groups[static_cast<std::size_t>(group)];
    if (rowType == kRowPenColour) return g.pen.color;
    if (rowType == kRowFillColour) return g.brushColor;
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
  if (const auto line = Line2SubtypeForKind(kind)) {
    if (rowType == kRowPenColour) return styles.groups[Line2StyleGroup(*line)].pen.color;
    if (rowType == kRowAuxPenColour) return styles.groups[Line2AuxStyleGroup(*line)].auxPen.color;
  }
  if ((kind == kKindAngle3 || kind == kKindAngle4) && rowType == kRowPenColour)
    return styles.groups[kind == kKindAngle4 ? kStyleAngle4p : kStyleAngle].pen.color;
  if (const std::int32_t subtype = RectSubtypeForKind(kind); subtype >= 0) {
    // Indexes without a test for -1, so every subtype RectSubtypeForKind can return needs a case
    // in RectStyleGroup.
    const StyleGroup& g = styles.groups[static_cast<std::size_t>(RectStyleGroup(subtype))];
    if (rowType == kRowPenColour) return g.pen.color;
    // Lines, arrows and dimension lines have no fill row, although their group carries a brush
    // colour; they end in nullopt.
    if (rowType == kRowFillColour && (subtype == kRectBox || subtype == kRectEllipse)) return g.brushColor;
  }
  return std::nullopt;
}

}  // namespace lumavist::measure
