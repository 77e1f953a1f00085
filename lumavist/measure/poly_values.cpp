// The vertex kind's measured values, label lines, property rows and region intensity.
#include <algorithm>
#include <cmath>

#include "measure/hit_geometry.h"
#include "measure/label_items.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/poly.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Turns the vertices or the fitted ellipse into values and passes them on as label lines, property
// rows and script entries. The getters work in image pixels and divide by the pixels per unit,
// twice for areas. They return false when the category lacks the value or too few vertices exist,
// so most callers simply try and skip. The label and sheet code reads them mainly through shared
// formatting helpers. The finished flag switches the sheet between live values for the last
// segment and lists of the complete object.
constexpr double kPi = 3.141592653589793;

double Dist(const IPoint& a, const IPoint& b) { return PointDistance(a, b); }

// The mix holds one bit per label item, so item must lie in 0..63; a larger shift is undefined.
bool Bit(std::uint64_t mix, std::int32_t item) { return (mix >> item) & 1u; }

// Gives null for an object that belongs to no set; callers test the pointer and then the callback
// before using either.
const MeasureSession* SessionOf(const Mobj& o) {
  const MeasurementSet* set = o.Set();
  return set ? &set->Session() : nullptr;
}

}  // namespace

bool Poly::GetAreaPair(double& a, double& b) const {
  // Both rings need three vertices, otherwise neither output is written. Areas divide by the
  // square of the scale: 400 square pixels at 10 pixels per unit are 4.
  if (!IsTwoRingCategory(category) || outer.size() < 3 || inner.size() < 3) return false;
  const double ppu = PixelsPerUnit();
  a = PolygonArea(outer) / (ppu * ppu);
  b = PolygonArea(inner) / (ppu * ppu);
  return true;
}

bool Poly::GetArea(double& out) const {
  const double ppu = PixelsPerUnit();
  const std::size_t n = outer.size();
  switch (category) {
    // The two-ring categories report the outer ring alone here; GetAreaPair gives both.
    case 6: case 22: case 26: case 29: case 30:
      if (n < 3) return false;
      out = PolygonArea(outer) / (ppu * ppu);
      return true;
    case 3:
      if (n < 3) return false;
      // Multiplies the two sides, because the ring formula over three stored corners would give
      // just the triangle. Sides of 30 and 40 pixels at 10 pixels per unit give 12.
      out = Dist(outer[0], outer[1]) * Dist(outer[1], outer[2]) / (ppu * ppu);
      return true;
    case 5:
      if (!fitValid) return false;
      out = kPi * fit.a * fit.b / (ppu * ppu);
      return true;
    default:
      return false;
  }
}

bool Poly::GetLength(double& out) const {
  const double ppu = PixelsPerUnit();
  const std::size_t n = outer.size();
  switch (category) {
    case 3:
      if (n < 3) return false;
      // The perimeter counts both stored sides twice, as the other two are not in the list: 30 and
      // 40 pixels at 10 pixels per unit give 14.
      out = 2 * (Dist(outer[0], outer[1]) + Dist(outer[1], outer[2])) / ppu;
      return true;
    case 5:
      if (!fitValid) return false;
      out = EllipsePerimeter(fit.a, fit.b) / ppu;
      return true;
    case 6: case 26:
      // Closed shapes include the edge back to the first vertex, the open curves below do not.
      out = PolylineLength(outer, true) / ppu;
      return true;
    case 16: case 17: case 19:
      out = PolylineLength(outer, false) / ppu;
      return true;
    default:
      return false;
  }
}

bool Poly::GetAngle(double& out) const {
  const std::size_t n = outer.size();
  switch (category) {
    case 3: case 19:
      if (n < 2) return false;
      // For the rectangle this is the direction of its first side, which HitTest and
      // GetMeanIntensity use to turn the shape upright.
      out = LineInclination(outer[0], outer[1]);
      return true;
    case 6: case 17:
      // The angle being drawn: only while the tool still builds the object.
      if (n < 3 || finished) return false;
      out = VertexAngle(outer[n - 3], outer[n - 2], outer[n - 1]);
      return true;
    case 5:
      if (!fitValid) return false;
      // An axis has no direction, so adding pi to a negative angle names the same line: -0.5
      // becomes about 2.64.
      out = fit.angle < 0 ? fit.angle + kPi : fit.angle;
      return true;
    default:
      return false;
  }
}

bool Poly::GetCenter(DPoint& out) const {
  const double ppu = PixelsPerUnit();
  const std::size_t n = outer.size();
  // The average of the vertices, not the centroid of the area. It divides by n, so callers rule
  // out an empty ring first. Summing in double keeps large coordinates from overflowing.
  auto mean = [&] {
    double x = 0, y = 0;
    for (const IPoint& p : outer) {
      x += p.x;
      y += p.y;
    }
    out = {x / double(n) / ppu, y / double(n) / ppu};
    return true;
  };
  switch (category) {
    case 6: case 17: case 19: case 26:
      if (n == 0) return false;
      return mean();
    case 3:
      if (n < 3) return false;
      // The middle of the diagonal between the first and third corners. For (0,0), (10,0), (10,5)
      // that is (5, 2.5); averaging the three stored corners would pull it towards the second.
      out = {(double(outer[0].x) + outer[2].x) / 2 / ppu, (double(outer[0].y) + outer[2].y) / 2 / ppu};
      return true;
    case 5:
      // Until a fit succeeds, the average of the placed points stands in, so a centre exists from
      // the first point on.
      if (fitValid) {
        out = {fit.centre.x / ppu, fit.centre.y / ppu};
        return true;
      }
      if (n == 0) return false;
      return mean();
    default:
      return false;
  }
}

bool Poly::GetRadiusPair(double& a, double& b) const {
  if (category != 5 || !fitValid) return false;
  const double ppu = PixelsPerUnit();
  // Half axes in the order the fit holds them, not sorted by length.
  a = fit.a / ppu;
  b = fit.b / ppu;
  return true;
}

bool Poly::GetWidth(double& out) const {
  if (category != 3 || outer.size() < 2) return false;
  // Width is the side between the first two corners and height the next one, whatever way the
  // rectangle is turned, so neither is an extent along the image axes.
  out = Dist(outer[0], outer[1]) / PixelsPerUnit();
  return true;
}

bool Poly::GetHeight(double& out) const {
  if (category != 3 || outer.size() < 3) return false;
  out = Dist(outer[1], outer[2]) / PixelsPerUnit();
  return true;
}

bool Poly::GetEccentricity(double& out) const {
  if (category != 5 || !fitValid) return false;
  // Using the smaller of r and 1/r works whichever axis is longer and keeps the root's argument
  // from going negative. With a = 5 and b = 4, r is 1.5625 and 1/r is 0.64, so the result is 0.6.
  const double r = fit.a * fit.a / (fit.b * fit.b);
  out = std::sqrt(1 - std::min(r, 1 / r));
  return true;
}

std::uint32_t Poly::GetSegmentCount() const {
  const std::size_t n = outer.size();
  if (n < 2) return 0;
  // An open line has one segment fewer than vertices; a polygon has as many, because the closing
  // edge counts.
  if (category == 17 || category == 19) return static_cast<std::uint32_t>(n - 1);
  if (category == 6) return static_cast<std::uint32_t>(n);
  return 0;
}

bool Poly::GetSegmentLength(std::int32_t i, double& out) const {
  const std::size_t n = outer.size();
  const double ppu = PixelsPerUnit();
  if (category != 6 && category != 17 && category != 19) return false;
  // Index -1 asks for the segment between the last two vertices, the one being drawn, without the
  // caller knowing the count.
  if (i == -1) {
    if (n < 2) return false;
    out = Dist(outer[n - 2], outer[n - 1]) / ppu;
    return true;
  }
  if (i < 0) return false;
  const auto k = static_cast<std::size_t>(i);
  // A polygon of two vertices still counts two segments, and both indices give the same line. From
  // three vertices on, index n - 1 is the closing edge.
  if (category == 6 && n == 2) {
    out = Dist(outer[0], outer[1]) / ppu;
    return true;
  }
  if (category == 6 && n >= 3 && k == n - 1) {
    out = Dist(outer[n - 1], outer[0]) / ppu;
    return true;
  }
  // Written as k + 1 >= n because n - 1 would wrap around for an empty ring.
  if (k + 1 >= n) return false;
  out = Dist(outer[k], outer[k + 1]) / ppu;
  return true;
}

std::uint32_t Poly::GetVertexAngleCount() const {
  const std::size_t n = outer.size();
  // The ends of an open line have no angle, which leaves n - 2; every corner of a polygon has one.
  if (category == 17 && n > 2) return static_cast<std::uint32_t>(n - 2);
  if (category == 6 && n >= 3) return static_cast<std::uint32_t>(n);
  return 0;
}

bool Poly::GetVertexAngle(std::uint32_t i, double& out) const {
  const std::size_t n = outer.size();
  if (category == 17 && n > 2 && i < n - 2) {
    // For an open line, angle i sits at vertex i + 1. For a polygon it sits at vertex i itself,
    // with the neighbours taken around the ring.
    out = VertexAngle(outer[i], outer[i + 1], outer[i + 2]);
    return true;
  }
  if (category == 6 && n > 2 && i < n) {
    // Adding n before subtracting 1 keeps the unsigned index from wrapping: with n = 4 and i = 0
    // the three vertices are 3, 0 and 1.
    out = VertexAngle(outer[(i + n - 1) % n], outer[i], outer[(i + 1) % n]);
    return true;
  }
  return false;
}

bool Poly::GetMeanIntensity(IntensityStats& out) {
  // No image means no value. Each closed one-ring shape has its own scan; open curves and two-ring
  // shapes end in the default and report false.
  const image::PackedDib* image = IntensityImage();
  if (!image) return false;
  switch (category) {
    case 6:
    case 26:
      return outer.size() >= 3 && ScanPolygon(image, outer, out);
    case 3: {
      double angle = 0;
      if (outer.size() < 3 || !GetAngle(angle)) return false;
      return ScanTurnedRect(image, outer[0], outer[1], outer[2], angle, out);
    }
    case 5:
      return fitValid && ScanFocalEllipse(image, fit.centre, fit.a, fit.focus1, fit.focus2, out);
    default:
      return false;
  }
}

std::int32_t Poly::GetDefiningPoints(DPoint* out, std::int32_t room) const {
  const double ppu = PixelsPerUnit();
  const auto n = static_cast<std::int32_t>(outer.size());
  // Copies at most room points but returns the full count, so a caller may pass null first to
  // learn the size it needs. Only the outer ring is given.
  for (std::int32_t i = 0; out && i < n && i < room; ++i)
    out[i] = {outer[static_cast<std::size_t>(i)].x / ppu, outer[static_cast<std::size_t>(i)].y / ppu};
  return n;
}

bool Poly::FormatLabelText(std::u16string& out) {
  const MeasureSession* session = SessionOf(*this);
  const bool calibrated = IsCalibrated();
  auto withLength = [&](std::u16string v) {
    if (session && session->appendLengthUnit) session->appendLengthUnit(v, calibrated);
    return v;
  };
  auto withArea = [&](std::u16string v) {
    if (session && session->appendAreaUnit) session->appendAreaUnit(v, calibrated);
    return v;
  };
  // Length, perimeter and total length are one value for these shapes, so any of the three bits
  // turns on the same single line and several set bits do not repeat it.
  const bool lengthItem = Bit(labelMix, kLabelLength) || Bit(labelMix, kLabelPerimeter) ||
                          Bit(labelMix, kLabelTotalLength);
  std::u16string v;
  switch (category) {
    case 3: case 5: case 6: case 26:
      // The pattern for each line: the item's bit must be set and the formatter must succeed, then
      // the unit is added to the text before it goes out with its caption. A value that cannot be
      // formed leaves its line out.
      if (Bit(labelMix, kLabelArea) && FormatArea(v)) AppendLabelValue(out, withArea(v), "ids_sheet4");
      if (lengthItem && FormatLength(v))
        AppendLabelValue(out, withLength(v), category == 26 ? "ids_sheet5" : "ids_perimeter");
      if (category == 3 && Bit(labelMix, kLabelWidthHeight)) {
        double w = 0, h = 0;
        if (GetWidth(w) && std::isfinite(w))
          AppendLabelValue(out, withLength(Utf16FromUtf8(FormatSingle(w, Decimals()))), "ids_width");
        if (GetHeight(h) && std::isfinite(h))
          AppendLabelValue(out, withLength(Utf16FromUtf8(FormatSingle(h, Decimals()))), "ids_height");
      }
      if (category == 5 && Bit(labelMix, kLabelAxes) && FormatDiameter(v))
        AppendLabelValue(out, withLength(v), "ids_labelaxis");
      if (category == 5 && Bit(labelMix, kLabelEccentricity) && FormatEccentricity(v))
        AppendLabelValue(out, v, "ids_ecce");
      if (Bit(labelMix, kLabelMeanIntensity)) {
        double mean = 0;
        if (GetMeanIntensityCached(mean, true)) AppendLabelValue(out, Utf16FromUtf8(FormatSingle(mean, Decimals())), "ids_meanintensity");
      }
      break;
    case 16: case 17: case 19:
      if (lengthItem && FormatLength(v)) AppendLabelValue(out, withLength(v), "ids_ttllength");
      if (Bit(labelMix, kLabelAverageLength) && FormatMeanSegmentLength(v))
        AppendLabelValue(out, withLength(v), "ids_avglength");
      break;
    case 22:
      if (Bit(labelMix, kLabelHollowness) && FormatHollowness(v)) {
        // The percent sign follows the session's switch for size units; without a session the bare
        // number is shown.
        if (session && session->drawSizeUnit) v += u"%";
        AppendLabelValue(out, v, "ids_hollowness");
      }
      break;
    case 29: case 30:
      if (Bit(labelMix, kLabelNucleusRatio) && FormatNcr(v)) AppendLabelValue(out, v, "ids_ncr");
      break;
    default:
      break;
  }
  // The common part runs last, when the lines of this kind are already in out.
  return Mobj::FormatLabelText(out);
}

bool Poly::FillProperties(ResultSheet& sheet, bool useCache) {
  const MeasureSession* session = SessionOf(*this);
  const std::int32_t kind = GetMeasureKind();
  // Style rows carry a default colour by measurement kind. Without a session or its callback, the
  // object's present colour serves, and fillDefault also falls back when the callback has no
  // colour to give.
  auto penDefault = [&](std::int32_t k) { return session && session->defaultPenColour ? session->defaultPenColour(k) : logpen.color; };
  auto fillDefault = [&](std::int32_t k) {
    const auto c = session && session->defaultRowColour ? session->defaultRowColour(k, 5) : std::nullopt;
    return c ? *c : logbrush.color;
  };
  // The mask selects three independent parts: appearance, values and points. A caller may ask for
  // any mix of them.
  if (sheet.mask & kSheetAppearance) {
    AddNameRow(sheet);
    AddLabelItemsRow(sheet);
    AddLabelColourRow(sheet);
    switch (category) {
      case 6:
        AddStyleRows(sheet, penDefault(kind));
        AddFillRows(sheet, fillDefault(kind));
        sheet.AddIntRow(kRowPolyConnection, polyFlags & kPolyConnectionPoints ? 1 : 0);
        break;
      case 3: case 5:
        // Both use the ellipse group's colours.
        AddStyleRows(sheet, penDefault(kKindEllipse5p));
        AddFillRows(sheet, fillDefault(kKindEllipse5p));
        sheet.AddIntRow(kRowPolyCross, polyFlags & kPolyCentreCross ? 1 : 0);
        break;
      case 16:
        AddStyleRows(sheet, penDefault(kind));
        sheet.AddIntRow(kRowPolyConnection, polyFlags & kPolyConnectionPoints ? 1 : 0);
        break;
      case 17:
        sheet.AddIntRow(kRowLabelPos, labelpos);
        AddStyleRows(sheet, penDefault(kind));
        sheet.AddIntRow(kRowPolyConnection, polyFlags & kPolyConnectionPoints ? 1 : 0);
        break;
      case 19:
        sheet.AddIntRow(kRowLabelPos, labelpos);
        AddStyleRows(sheet, penDefault(kind));
        break;
      default:  // 22, 26, 29, 30
        AddStyleRows(sheet, penDefault(kind));
        break;
    }
  }
  if (sheet.mask & kSheetValues) {
    // The intensity row comes first and is limited to the categories GetMeanIntensity can scan;
    // rectangle and ellipse also wait until their shape is determined.
    if ((category == 3 && outer.size() >= 3) || category == 6 || category == 26 || (category == 5 && fitValid))
      AddIntensityRow(sheet);
    const bool drawing = !finished;
    switch (category) {
      case 6:
        {
          // The shared segment-count row leaves polygons out: the polygon adds its own.
          std::u16string v;
          if (FormatEdgeCount(v)) sheet.AddTextRow(ObjectText(*this, "ids_edges"), v, kTextSegmentCount);
        }
        AddLengthRow(sheet, ObjectText(*this, "ids_perimeter"));
        AddAreaRow(sheet);
        AddMeanSegmentLengthRow(sheet, ObjectText(*this, "ids_avgedge"));
        AddSegmentLengthStdDevRow(sheet);
        // While drawing, the rows show the last segment and the current angle, as GetAngle answers
        // for a polygon only then. Once finished, they become object rows behind which the grid
        // lists all lengths and angles.
        if (drawing) {
          AddLastSegmentRow(sheet, ObjectText(*this, "ids_edgelen"));
          AddMeanAngleRow(sheet);
          AddAngleStdDevRow(sheet);
          AddAngleValueRows(sheet);
        } else {
          sheet.AddObjectRow(this, ObjectText(*this, "ids_edgelen"), kListSegmentLengths);
          AddMeanAngleRow(sheet);
          AddAngleStdDevRow(sheet);
          AddAngleObjectRow(sheet);
        }
        break;
      case 26:
        AddLengthRow(sheet, ObjectText(*this, "ids_perimeter"));
        AddAreaRow(sheet);
        break;
      case 5:
        AddCentreRow(sheet, ObjectText(*this, "ids_sheet2"));
        // Without a fit only the centre row stays, which GetCenter can still fill from the placed
        // points.
        if (fitValid) {
          std::u16string v;
          const bool ok = FormatDiameter(v);
          sheet.AddTextRow(ObjectText(*this, "ids_axes"), ok ? v : ObjectText(*this, "ids_na"), kTextDiameter);
          AddLengthRow(sheet, ObjectText(*this, "ids_perimeter"));
          AddAreaRow(sheet);
          AddEccentricityRow(sheet);
          AddAngleValueRows(sheet);
        }
        break;
      case 3:
        AddCentreRow(sheet, ObjectText(*this, "ids_sheet2"));
        if (outer.size() >= 3) {
          AddLengthRow(sheet, ObjectText(*this, "ids_perimeter"));
          AddAreaRow(sheet);
          AddAngleValueRows(sheet);
        }
        break;
      case 22:
        AddAreaRow(sheet);
        AddHollownessRow(sheet);
        break;
      case 29: case 30: {
        AddAreaRow(sheet);
        std::u16string v;
        // A ratio that cannot be formed keeps its row and shows the not-available text, unlike the
        // helpers' label lines, which are dropped.
        const bool ok = FormatNcr(v);
        sheet.AddTextRow(ObjectText(*this, "ids_ncr"), ok ? v : ObjectText(*this, "ids_na"), kTextRatio);
        break;
      }
      default: {  // 16, 17, 19
        // Category 16 gets no segment rows here, just its length; GetSegmentCount likewise gives 0
        // for it.
        if (category != 16) AddSegmentCountRow(sheet, ObjectText(*this, "ids_segts"));
        if (category == 19 && outer.size() >= 2) {
          AddAngleValueRows(sheet);
          // Far-apart vertices of a read record must not overflow: both halves of the slope
          // keep their signs and (nearly) their ratio.
          std::int64_t dx = std::int64_t{outer[0].x} - outer[1].x, dy = std::int64_t{outer[0].y} - outer[1].y;
          // Differences of 32-bit values reach at most 4294967295, and half of that is 2147483647,
          // which fits, so one pass is enough. A dx of 4000000000 with dy = 2 becomes 2000000000
          // and 1, the same slope.
          while (dx != Saturate(dx) || dy != Saturate(dy)) {
            dx /= 2;
            dy /= 2;
          }
          AddSlopeRow(sheet, {static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)});
        }
        AddLengthRow(sheet, ObjectText(*this, category == 16 ? "ids_sheet5" : "ids_ttllength"));
        if (category != 16 && outer.size() >= 2) {
          AddMeanSegmentLengthRow(sheet, ObjectText(*this, "ids_avglength"));
          AddSegmentLengthStdDevRow(sheet);
          if (drawing) AddLastSegmentRow(sheet, ObjectText(*this, "ids_seglength"));
          else sheet.AddObjectRow(this, ObjectText(*this, "ids_seglength"), kListSegmentLengths);
        }
        if (category == 17) {
          AddMeanAngleRow(sheet);
          AddAngleStdDevRow(sheet);
          if (drawing) AddAngleValueRows(sheet);
          else AddAngleObjectRow(sheet);
        }
        break;
      }
    }
    // The shared value rows follow those of this kind, and only when values were asked for.
    Mobj::FillProperties(sheet, useCache);
  }
  if (sheet.mask & kSheetPoints) {
    if (category == 3 || category == 5) {
      const std::u16string name = ObjectText(*this, "ids_pointname");
      // Rows follow vertex order, since ApplyPointEdit takes a vertex by its index; the captions
      // count from 1. A caption text without the %d mark gets the number appended after a space.
      for (std::size_t i = 0; i < outer.size(); ++i) {
        std::u16string caption = name;
        const std::u16string number = Utf16FromUtf8(std::to_string(i + 1));
        const auto at = caption.find(u"%d");
        if (at != std::u16string::npos) caption.replace(at, 2, number);
        else caption += u" " + number;
        sheet.AddPointRow(caption, outer[i]);
      }
    } else if (category == 6) {
      for (const IPoint& p : outer) sheet.AddPointRow(u"", p);
    }
  }
  return true;
}

bool Poly::PushLua(LuaTable& table) const {
  const std::size_t n = outer.size();
  const char* type = nullptr;
  std::uint32_t entries = 0;
  bool twoRings = false;
  // Every kind is checked for enough vertices or a valid fit before anything is written, so a
  // refused object leaves the table as it was.
  switch (GetMeasureKind()) {
    case kKindEllipse5p:
    case kKindEllipse3p:
      if (!fitValid) return false;
      type = GetMeasureKind() == kKindEllipse3p ? "ellipse3p" : "ellipse5p";
      entries = kLuaArea | kLuaLength | kLuaCentre | kLuaAngle | kLuaEccentricity | kLuaRadiusPair;
      break;
    case kKindPoly:
      if (n < 3) return false;
      type = "poly";
      entries = kLuaArea | kLuaLength | kLuaCentre | kLuaSegments | kLuaAngles;
      break;
    case kKindCurve1:
      if (n < 2) return false;
      type = "curve2";  // the freehand curve's stored name
      entries = kLuaLength;
      break;
    case kKindCurve2:
      if (n < 2) return false;
      type = "curve1";  // the clicked curve takes the name no other kind uses
      entries = kLuaLength | kLuaSegments | kLuaAngles;
      break;
    case kKindLineMulti:
      if (n < 2) return false;
      type = "linemulti";
      entries = kLuaLength | kLuaSegments;
      break;
    case kKindPolyHollowness:
    case kKindNcr1:
    case kKindNcr2:
      if (n < 3 || inner.size() < 3) return false;
      type = GetMeasureKind() == kKindPolyHollowness ? "polyhollowness" : "ncr";
      entries = kLuaAreaPair | (GetMeasureKind() == kKindPolyHollowness ? std::uint32_t{kLuaHollowness} : 0u);
      twoRings = true;
      break;
    default:
      return false;  // RECT3 and POLY2 are not passed to scripts
  }
  if (!Mobj::PushLua(table)) return false;
  table.Set("type", std::string(type));
  table.Set("pt", twoRings ? LuaPair(LuaPointList(outer), LuaPointList(inner)) : LuaPointList(outer));
  AddLuaValueEntries(*this, table, entries);
  if (category == 5) {
    // The foci go out in image pixels as the fit holds them, without the division by scale that
    // GetCenter applies.
    table.Set("f", LuaPair(LuaPair(fit.focus1.x, fit.focus1.y), LuaPair(fit.focus2.x, fit.focus2.y)));
  }
  if (twoRings && GetMeasureKind() != kKindPolyHollowness) {
    double a = 0, b = 0;
    // The result needs no test, as both rings were found to have three vertices above. Areas of
    // 100 and 25 give 25 / 75, about 0.33, whichever ring is larger.
    GetAreaPair(a, b);
    // No guard against equal areas: the script sees what the division gives.
    table.Set("ncr", std::min(a, b) / (std::max(a, b) - std::min(a, b)));
  }
  return true;
}

}  // namespace lumavist::measure
