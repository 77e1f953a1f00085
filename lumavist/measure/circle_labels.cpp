// What a circle shows in words: its label lines and where the label sits, its result-sheet
// rows, and the appearance rows it takes back.
#include <cmath>
#include <numbers>

#include "measure/circle.h"
#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

constexpr double kPi = std::numbers::pi;

// Tests bit number item of the 64-bit mix, so item must lie in 0..63. A mix of 5 (binary 101)
// holds items 0 and 2 but not 1.
bool Has(std::uint64_t mix, std::int32_t item) { return (mix >> item) & 1u; }

// Null while the object belongs to no set. The callers therefore test the session, and then the
// callback itself, before calling through it.
const MeasureSession* SessionOf(const Mobj& o) {
  const MeasurementSet* set = o.Set();
  return set ? &set->Session() : nullptr;
}

// "%s.%d": the translated key and a number.
std::u16string Numbered(const Mobj& o, std::string_view key, std::int32_t n) {
  return ObjectText(o, key) + u"." + Utf16FromUtf8(std::to_string(n));
}

// The translated point-name key with its number in place of "%d" (after it when the text
// has no place for one).
std::u16string PointName(const Mobj& o, std::int32_t n) {
  std::u16string text = ObjectText(o, "ids_pointname");
  const std::u16string number = Utf16FromUtf8(std::to_string(n));
  // Replaces the first "%d" only: with n = 3 "P%d" becomes "P3", while a text without a place for
  // it, such as "Point", becomes "Point 3".
  if (const std::size_t at = text.find(u"%d"); at != std::u16string::npos) return text.replace(at, 2, number);
  return text + u" " + number;
}

bool IsPlain(std::int32_t s) { return s == kCircleCentre || s == kCircleDiameter || s == kCircle3; }
bool IsAnnulus(std::int32_t s) { return s == kAnnulus || s == kAnnulus3; }

}  // namespace

// The subtype picks which lines can appear and labelMix which of them do. The circle's own lines
// go in first, in the order of the calls, and the base class then adds to the same text and
// decides the result.
bool Circle::FormatLabelText(std::u16string& out) {
  const MeasureSession* s = SessionOf(*this);
  const bool unit = IsCalibratedUnit();
  auto withArea = [&](std::u16string& v) {
    if (s && s->appendAreaUnit) s->appendAreaUnit(v, unit);
  };
  auto withLength = [&](std::u16string& v) {
    if (s && s->appendLengthUnit) s->appendLengthUnit(v, unit);
  };
  std::u16string v;
  // The Format call stands in the argument list, so it has already filled the shared v when this
  // body runs, even for an item that is switched off. The suffix then adds the unit to v just
  // before it is appended.
  auto line = [&](std::int32_t item, bool ok, const char* caption, auto suffix) {
    if (!Has(labelMix, item) || !ok) return;
    suffix(v);
    AppendLabelValue(out, v, caption);
  };
  // Unlike line, this tests the mix before it formats, so the mean intensity is not worked out for
  // a label that does not show it.
  auto intensity = [&] {
    v.clear();
    if (Has(labelMix, kLabelMeanIntensity) && FormatMeanIntensity(v, true))
      AppendLabelValue(out, v, "ids_meanintensity");
  };
  // An annulus without a first ring radius matches no branch here and gets just the base class's
  // lines.
  if (IsPlain(subtype) || (IsAnnulus(subtype) && GetFirstRingRadius())) {
    line(kLabelArea, FormatArea(v), "ids_sheet4", withArea);
    line(kLabelPerimeter, FormatLength(v), "ids_perimeter", withLength);
    line(kLabelDiameter, FormatDiameter(v), "ids_sheet3", withLength);
    line(kLabelRadius, FormatRadius(v), "ids_radius", withLength);
    intensity();
  } else if (subtype == kCircleArc) {
    line(kLabelLength, FormatLength(v), "ids_sheet5", withLength);
    line(kLabelDiameter, FormatDiameter(v), "ids_sheet3", withLength);
    line(kLabelRadius, FormatRadius(v), "ids_radius", withLength);
    line(kLabelAngle, FormatAngle(v), "ids_angle", [&](std::u16string& t) {
      if (s && s->appendAngleUnit) s->appendAngleUnit(t);
    });
  } else if (subtype == kTwoCircle1 || subtype == kTwoCircle3) {
    line(kLabelDistance, FormatDistance(v), "ids_sheet9", withLength);
    // Two circles measure no intensity: the line never appears.
    intensity();
  } else if (subtype == kCircleHollowness) {
    line(kLabelHollowness, FormatHollowness(v), "ids_hollowness", [&](std::u16string& t) {
      if (s && s->drawSizeUnit) t += u'%';
    });
  }
  return Mobj::FormatLabelText(out);
}

// Picks an anchor in image coordinates for the subtype, adds labelOffset and then scales by the
// zoom n/d. Since the offset is added before scaling, the label keeps its place relative to the
// shape: anchor 100 with offset 10 at zoom 2/1 gives 220. The return value goes with the subtype,
// not with the position.
std::int32_t Circle::GetLabelAnchorView(IPoint& out) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  auto fromInt = [&](const IPoint& a) {
    // The sum is made in 64 bits and brought back into range before scaling, so a coordinate near
    // the 32-bit limit cannot wrap to the other side.
    out = {MulDiv(Saturate(std::int64_t{a.x} + labelOffset.x), n, d),
           MulDiv(Saturate(std::int64_t{a.y} + labelOffset.y), n, d)};
  };
  auto fromDouble = [&](const DPoint& a) {
    // Scales the fractional centre before turning it into an integer: 10.5 at zoom 2/1 lands on
    // 21, where rounding first would give 20 or 22.
    out = {SaturateDouble((a.x + labelOffset.x) * n / d), SaturateDouble((a.y + labelOffset.y) * n / d)};
  };
  switch (subtype) {
    case kCircleDiameter:
      // Position 1 is the first end of the diameter, any other value its midpoint. The halving is
      // an integer division: 3 and 6 give 4.
      fromInt(labelpos == 1 ? pts[0] : IPoint{Saturate((std::int64_t{pts[0].x} + pts[1].x) / 2),
                                               Saturate((std::int64_t{pts[0].y} + pts[1].y) / 2)});
      return 4;
    case kCircle3: {
      if (labelpos == 1) {
        fromInt(pts[0]);
      } else if (const auto disc = GetFirstCircle()) {
        fromDouble(disc->centre);
      } else {
        // When the three points yield no circle, the mean of the points stands in for the centre,
        // so the label still sits among them.
        fromInt({Saturate((std::int64_t{pts[0].x} + pts[1].x + pts[2].x) / 3),
                 Saturate((std::int64_t{pts[0].y} + pts[1].y + pts[2].y) / 3)});
      }
      return 4;
    }
    case kAnnulus: fromInt(pts[0]); return 1;
    case kAnnulus3: {
      // The count is tested first, so the centre is asked for only once three points exist.
      // Without a centre the label falls back to a default point plus its offset.
      const auto c = count >= 3 ? GetAnnulusCentrePoint() : std::nullopt;
      if (c) fromDouble(*c); else fromInt({});
      return 1;
    }
    case kTwoCircle1:
    case kTwoCircle3: {
      Disc a, b;
      if (GetBothCircles(a, b)) {
        // The midpoint of the two centres is made an integer before the zoom, so its fraction is
        // not scaled as it is for a three-point circle.
        fromInt({SaturateDouble((a.centre.x + b.centre.x) / 2), SaturateDouble((a.centre.y + b.centre.y) / 2)});
      } else {
        fromInt({});
      }
      return 7;
    }
    default: fromInt(pts[0]); return 4;
  }
}

// Each bit of sheet.mask adds its own section, and rows appear in the order they are added here.
// The base class is called inside the value section, after the circle's own values, and it is the
// only user of useCache.
bool Circle::FillProperties(ResultSheet& sheet, bool useCache) {
  const MeasureSession* s = SessionOf(*this);
  const std::int32_t kind = GetMeasureKind();
  // Without a session callback the object's own pen and brush colours serve as the defaults. The
  // fill default is replaced only when the callback returns a colour.
  const std::uint32_t penDefault = s && s->defaultPenColour ? s->defaultPenColour(kind) : logpen.color;
  std::uint32_t fillDefault = logbrush.color;
  if (s && s->defaultRowColour)
    if (const auto c = s->defaultRowColour(kind, kRowFillColour)) fillDefault = *c;
  if (sheet.mask & kSheetAppearance) {
    AddNameRow(sheet);
    AddLabelItemsRow(sheet);
    AddLabelColourRow(sheet);
    if (IsPlain(subtype)) sheet.AddIntRow(kRowLabelPos, labelpos);
    AddStyleRows(sheet, penDefault);
    // The subtypes that get fill, label position and mark rows here must match those ApplyProperty
    // accepts them for; otherwise the sheet would offer a row that cannot be applied.
    if (subtype != kCircleArc && subtype != kCircleHollowness) AddFillRows(sheet, fillDefault);
    if (IsPlain(subtype)) {
      sheet.AddIntRow(kRowDiameterLine, (circleFlags & kCircleDiameterLine) ? 1 : 0);
      sheet.AddIntRow(kRowCentreMark, (circleFlags & kCircleCentreMark) ? 1 : 0);
    }
  }
  if (sheet.mask & kSheetValues) {
    if (subtype != kCircleArc && subtype != kCircleHollowness) AddIntensityRow(sheet);
    const std::u16string na = ObjectText(*this, "ids_na");
    const std::int32_t decimals = Decimals();
    // The value is taken by reference on purpose: callers pass v beside the Format call that fills
    // it, and the order in which arguments are evaluated is not fixed. A copy could be made before
    // v is filled.
    auto text = [&](std::u16string_view caption, bool ok, const std::u16string& value, std::int32_t type) {
      sheet.AddTextRow(caption, ok ? value : na, type);
    };
    auto number = [&](double v) { return Utf16FromUtf8(FormatSingle(v, decimals)); };
    if (IsPlain(subtype) || IsAnnulus(subtype) || subtype == kCircleArc) {
      AddCentreRow(sheet, ObjectText(*this, "ids_center"));
      AddDiameterRow(sheet);
      AddRadiusRow(sheet);
      AddLengthRow(sheet, ObjectText(*this, subtype == kCircleArc ? "ids_arclength" : "ids_perimeter"));
      if (subtype == kCircleArc) AddAngleValueRows(sheet); else AddAreaRow(sheet);
    } else {
      const bool twoCircles = subtype != kCircleHollowness;
      std::u16string v;
      double r1 = 0, r2 = 0;
      // The average rows need both radii. If one is missing they are left out, while the numbered
      // rows stay and show the "ids_na" text.
      const bool both = GetRadiusPair(r1, r2);
      if (twoCircles) {
        text(Numbered(*this, "ids_center", 1), FormatStartPoint(v), v, kTextCentre);
        text(Numbered(*this, "ids_center", 2), FormatEndPoint(v), v, kTextCentre);
      }
      text(Numbered(*this, "ids_sheet3", 1), FormatFirstDiameter(v), v, kTextDiameter);
      text(Numbered(*this, "ids_sheet3", 2), FormatSecondDiameter(v), v, kTextDiameter);
      // The mean of the two diameters, (2·r1 + 2·r2) / 2, is r1 + r2: radii 3 and 5 give 8.
      if (twoCircles && both) text(ObjectText(*this, "ids_avg"), true, number(r1 + r2), 20);
      text(Numbered(*this, "ids_radius", 1), FormatFirstRadius(v), v, kTextRadius);
      text(Numbered(*this, "ids_radius", 2), FormatSecondRadius(v), v, kTextRadius);
      if (twoCircles && both) text(ObjectText(*this, "ids_avg"), true, number((r1 + r2) / 2), 21);
      if (twoCircles) {
        double a = 0;
        const bool first = GetLength(a);
        text(Numbered(*this, "ids_perimeter", 1), first, number(a), kTextLength);
        const bool second = GetSecondLength(a);
        text(Numbered(*this, "ids_perimeter", 2), second, number(a), kTextLength);
        // The mean of the two perimeters reduces to pi times the sum of the radii: 3 and 5 give 8
        // pi, about 25.13.
        if (both) text(ObjectText(*this, "ids_avg"), true, number(kPi * (r1 + r2)), kTextMeanSegmentLength);
      }
      text(Numbered(*this, "ids_sheet4", 1), FormatFirstArea(v), v, kTextArea);
      text(Numbered(*this, "ids_sheet4", 2), FormatSecondArea(v), v, kTextArea);
      // This averages the two areas and is not the area at the mean radius: radii 3 and 5 give 17
      // pi, about 53.41, not 16 pi.
      if (twoCircles && both) text(ObjectText(*this, "ids_avg"), true, number(kPi * (r1 * r1 + r2 * r2) / 2), kTextAverageArea);
      if (twoCircles) {
        AddDistanceRow(sheet, ObjectText(*this, "ids_sheet9"));
        Disc c1, c2;
        if (subtype == kTwoCircle1 && count == 4) {
          AddSlopeRow(sheet, {pts[0].x - pts[3].x, pts[0].y - pts[3].y});
          AddAngleValueRows(sheet);
        } else if (subtype == kTwoCircle3 && GetBothCircles(c1, c2)) {
          const double dx = c1.centre.x - c2.centre.x, dy = c1.centre.y - c2.centre.y;
          // dy is tested first, so centres on one horizontal, or on the same spot, give 0; a
          // vertical line has no slope and avoids the division by zero. Centres (4, 1) and (2, 5)
          // give dx = 2, dy = -4 and a slope of 2.
          const std::u16string slope = dy == 0 ? number(0) : dx == 0 ? na : number(-dy / dx);
          sheet.AddTextRow(ObjectText(*this, "ids_slope"), slope, kTextSlope);
          AddAngleValueRows(sheet);
        } else if (subtype == kTwoCircle3) {
          sheet.AddTextRow(ObjectText(*this, "ids_slope"), na, kTextSlope);
          sheet.AddTextRow(ObjectText(*this, "ids_angle"), na, kTextAngle);
        }
      } else {
        AddHollownessRow(sheet);
      }
    }
    Mobj::FillProperties(sheet, useCache);
  }
  if (sheet.mask & kSheetPoints) {
    switch (subtype) {
      case kCircleCentre:
        sheet.AddPointRow(ObjectText(*this, "ids_center"), pts[0]);
        sheet.AddPointRow(ObjectText(*this, "ids_point"), pts[1]);
        break;
      case kCircleDiameter:
        sheet.AddPointRow(PointName(*this, 1), pts[0]);
        sheet.AddPointRow(PointName(*this, 2), pts[1]);
        break;
      case kAnnulus:
        if (count >= 1) sheet.AddPointRow(ObjectText(*this, "ids_center"), pts[0]);
        // The centre carries its own caption and takes no number, so the point at index 1 is named
        // point 1.
        if (count >= 2) sheet.AddPointRow(PointName(*this, 1), pts[1]);
        if (count == 3) sheet.AddPointRow(PointName(*this, 2), pts[2]);
        break;
      case kAnnulus3:
        for (std::int32_t k = 0; k < std::min(count, 3); ++k) sheet.AddPointRow(PointName(*this, k + 1), pts[static_cast<std::size_t>(k)]);
        if (count >= 4) sheet.AddPointRow(PointName(*this, 4), pts[3]);
        break;
      default:
        for (std::int32_t k = 0; k < std::min(count, 6); ++k) sheet.AddPointRow(PointName(*this, k + 1), DefinedPoint(k));
        break;
    }
  }
  return true;
}

// Returns true when the row belongs to this circle, even if its value changes nothing, and false
// when no branch takes it. The general label rows come first, then the subtype limits what else is
// accepted.
bool Circle::ApplyProperty(const ResultRow& row) {
  if (ApplyLabelItems(row)) return true;
  if (row.type == kRowLabelColour) {
    // Comparing first keeps an unchanged colour from causing a redraw and an appearance event.
    if (labelColor != static_cast<std::uint32_t>(row.value)) {
      labelColor = static_cast<std::uint32_t>(row.value);
      RequestRedraw();
      NotifyLayerEvent(kEventAppearance);
    }
    return true;
  }
  if (subtype == kCircleArc || subtype == kCircleHollowness) return ApplyPenProperty(row);
  if (IsPlain(subtype) && ApplyLabelPos(row)) return true;
  if (ApplyPenProperty(row)) return true;
  if (ApplyFillProperty(row)) {
    // An annulus's area is the ring or the disc by its fill: its values change with it.
    if (IsAnnulus(subtype)) {
      NotifyChanged(false, true);
      // The cached intensity and the attributes belong to the area measured before the fill
      // changed, so neither may be kept.
      intensityCache.count = -1;
      attributes.clear();
    }
    return true;
  }
  if (IsPlain(subtype) && (row.type == kRowDiameterLine || row.type == kRowCentreMark)) {
    const std::uint32_t bit = row.type == kRowDiameterLine ? kCircleDiameterLine : kCircleCentreMark;
    // Only the named bit changes: switching the centre mark off leaves the diameter line as it
    // was. Any non-zero row value counts as on.
    const std::uint32_t flags = row.value != 0 ? circleFlags | bit : circleFlags & ~bit;
    if (flags == circleFlags) return true;
    circleFlags = flags;
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
    return true;
  }
  return false;
}

}  // namespace lumavist::measure
