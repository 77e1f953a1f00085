/*
 * Writes the result rows that relate two measured objects, such as distances, angles, means and
 * ratios. RelateObjects finds the pair of categories in RelationTable, puts the objects in the
 * order that row expects, and Run passes them to the function for the relation. Those functions
 * ask the objects for centres, defining points, areas or lengths and return false when a required
 * one is not supplied. Their values go out through Rows, which applies the session's texts,
 * decimals and angle unit. Object order matters, since numbered rows and ratios follow it.
 */
#include "measure/relations/object_relations.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "measure/hit_geometry.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// The rows one relation writes, with the session's texts and number format.
class Rows {
 public:
  // The decimals are read once, so the rows of one relation share a format; a session without that
  // callback gets 2.
  Rows(ResultSheet& sheet, const MeasureSession& session)
      : sheet_(sheet), session_(session), decimals_(session.decimals ? session.decimals() : 2) {}

  std::u16string Text(std::string_view key) const { return session_.Translate(key); }
  // The key is translated before the number is added, so number 2 puts ".2" after the translated
  // name.
  std::u16string Numbered(std::string_view key, std::int32_t n) const {
    return Numbered(Text(key), n);
  }
  static std::u16string Numbered(std::u16string name, std::int32_t n) {
    const std::string digits = std::to_string(n);
    name += u'.';
    // Digits are plain ASCII, so each char widens to one UTF-16 unit without conversion.
    name.append(digits.begin(), digits.end());
    return name;
  }
  static std::u16string WithUnit(std::u16string name, const std::u16string& unit) {
    return name + u" (" + unit + u")";
  }

  // A value that is not finite (a ratio over zero) reads "not available", as every value row.
  void Value(const std::u16string& name, double v, std::int32_t type) const {
    sheet_.AddTextRow(name, std::isfinite(v) ? Utf16FromUtf8(FormatSingle(v, decimals_)) : Text("ids_na"), type);
  }
  void Point(const std::u16string& name, const DPoint& p, std::int32_t type) const {
    sheet_.AddTextRow(name, Utf16FromUtf8(FormatPoint(p.x, p.y, decimals_)), type);
  }
  void Plain(const std::u16string& name, std::u16string_view value, std::int32_t type) const {
    sheet_.AddTextRow(name, value, type);
  }

  // One row in the angle unit, or three (radians, degrees, multiples of pi) with "ShowAllAngle".
  void Angle(const std::u16string& name, double radians) const {
    if (session_.showAllAngle) {
      static constexpr double kFactor[3] = {1.0, kDegreesPerRadian, kPiPerRadian};
      static constexpr std::string_view kUnit[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
      // Factors and unit names are matched by index and must keep the same order. Half of pi
      // radians gives about 1.571, 90 and 0.5.
      for (int u = 0; u < 3; ++u) Value(WithUnit(name, Text(kUnit[u])), radians * kFactor[u], kTextAngle);
      return;
    }
    // A session without the angleUnit callback uses unit 1.
    Value(name, radians * AngleFactor(session_.angleUnit ? session_.angleUnit() : 1), kTextAngle);
  }

  // The two values, their mean and the ratio of the first to the second.
  void Compare(std::string_view key, double a, double b, std::int32_t valueType, std::int32_t meanType) const {
    // For 6 and 3 the rows read 6, 3, 4.5 and 2. Swapping the inputs changes every row but the
    // mean.
    Value(Numbered(key, 1), a, valueType);
    Value(Numbered(key, 2), b, valueType);
    Value(Text("ids_avg"), (a + b) / 2, meanType);
    Value(Text("ids_ratio"), a / b, kTextRatio);
  }

 private:
  ResultSheet& sheet_;
  const MeasureSession& session_;
  std::int32_t decimals_;
};

struct Line {
  DPoint p1, p2;
};

// The first two defining points (one line) or the first four (two lines).
bool ReadLines(const Mobj& o, Line* lines, std::int32_t count) {
  DPoint p[8];
  // The buffer holds eight points, so count may be at most 4. Too few points fail before lines is
  // touched, and points beyond those needed are ignored. For count 2, points 0 and 1 make the
  // first line, 2 and 3 the second.
  const std::int32_t n = o.GetDefiningPoints(p, 8);
  if (n < 2 * count) return false;
  for (std::int32_t i = 0; i < count; ++i) lines[i] = {p[2 * i], p[2 * i + 1]};
  return true;
}

double Distance(const DPoint& a, const DPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double ToLine(const DPoint& p, const Line& l) { return PointToLineDistance(p, l.p1, l.p2); }
double Between(const Line& a, const Line& b) { return AngleBetweenLines(a.p1, a.p2, b.p1, b.p2); }

bool Centres(const Rows& r, const Mobj& a, const Mobj& b) {
  DPoint ca, cb;
  // Both centres are fetched before the row is written, so a failure here adds nothing.
  if (!a.GetCenter(ca) || !b.GetCenter(cb)) return false;
  r.Value(r.Text("ids_sheet9"), Distance(ca, cb), kTextDistance);
  return true;
}

// The roles are fixed: a supplies the centre and b the line. Callers with the opposite order must
// swap, as LineToCentre does.
bool CentreToLine(const Rows& r, const Mobj& a, const Mobj& b) {
  DPoint c;
  Line l;
  if (!a.GetCenter(c) || !ReadLines(b, &l, 1)) return false;
  r.Value(r.Text("ids_sheet9"), ToLine(c, l), kTextDistance);
  return true;
}

// Needs four defining points from b; row 1 belongs to the line through its first two points, row 2
// to the next two.
bool CentreToLinePair(const Rows& r, const Mobj& a, const Mobj& b) {
  DPoint c;
  Line l[2];
  if (!a.GetCenter(c) || !ReadLines(b, l, 2)) return false;
  r.Value(r.Numbered("ids_sheet9", 1), ToLine(c, l[0]), kTextDistance);
  r.Value(r.Numbered("ids_sheet9", 2), ToLine(c, l[1]), kTextDistance);
  return true;
}

bool CentreToCentrePair(const Rows& r, const Mobj& a, const Mobj& b) {
  DPoint c, b1, b2;
  if (!a.GetCenter(c) || !b.GetCenterPair(b1, b2)) return false;
  r.Value(r.Numbered("ids_sheet9", 1), Distance(c, b1), kTextDistance);
  r.Value(r.Numbered("ids_sheet9", 2), Distance(c, b2), kTextDistance);
  return true;
}

// Compares the angle each object reports for itself, not the angle between them as Lines does.
bool Angles(const Rows& r, const Mobj& a, const Mobj& b) {
  double x = 0, y = 0;
  if (!a.GetAngle(x) || !b.GetAngle(y)) return false;
  r.Angle(r.Numbered("ids_angle", 1), x);
  r.Angle(r.Numbered("ids_angle", 2), y);
  r.Angle(r.Text("ids_avg"), (x + y) / 2);
  // Taken from the radians, so the ratio is the same whichever angle unit is shown; angles of 60
  // and 30 degrees give 2.
  r.Value(r.Text("ids_ratio"), x / y, kTextRatio);
  return true;
}

bool Lines(const Rows& r, const Mobj& a, const Mobj& b) {
  Line la, lb;
  if (!ReadLines(a, &la, 1) || !ReadLines(b, &lb, 1)) return false;
  r.Angle(r.Text("ids_angle"), Between(la, lb));
  double x = 0, y = 0;
  // Lengths are optional: if either object has none, the comparison is left out and the relation
  // still succeeds.
  if (a.GetLength(x) && b.GetLength(y)) r.Compare("ids_sheet5", x, y, kTextLength, kTextMeanSegmentLength);
  DPoint cross;
  // The order matters, as cross is used only after IntersectLines succeeds. The crossing must also
  // pass the span test for both segments; otherwise the row is still written, with the "not
  // available" text.
  if (IntersectLines(cross, la.p1, la.p2, lb.p1, lb.p2) && PointWithinSegmentSpan(cross, la.p1, la.p2) &&
      PointWithinSegmentSpan(cross, lb.p1, lb.p2))
    r.Point(r.Text("ids_intersection"), cross, kTextDoublePoint);
  else
    r.Plain(r.Text("ids_intersection"), r.Text("ids_na"), kTextDoublePoint);
  return true;
}

bool LineToCentre(const Rows& r, const Mobj& a, const Mobj& b) { return CentreToLine(r, b, a); }

bool LineToFirstLine(const Rows& r, const Mobj& a, const Mobj& b) {
  Line la, lb[2];
  // Although only the first line of b is used, b must supply both, so an object with just two
  // defining points is refused.
  if (!ReadLines(a, &la, 1) || !ReadLines(b, lb, 2)) return false;
  r.Angle(r.Text("ids_angle"), Between(la, lb[0]));
  return true;
}

bool LineToLinePair(const Rows& r, const Mobj& a, const Mobj& b) {
  Line la, lb[2];
  if (!ReadLines(a, &la, 1) || !ReadLines(b, lb, 2)) return false;
  r.Angle(r.Numbered("ids_angle", 1), Between(la, lb[0]));
  r.Angle(r.Numbered("ids_angle", 2), Between(la, lb[1]));
  return true;
}

// Here the pair of centres comes from b and the line from a; the row numbers follow the order of
// the centres.
bool LineToCentrePair(const Rows& r, const Mobj& a, const Mobj& b) {
  Line l;
  DPoint c1, c2;
  if (!b.GetCenterPair(c1, c2) || !ReadLines(a, &l, 1)) return false;
  r.Value(r.Numbered("ids_sheet9", 1), ToLine(c1, l), kTextDistance);
  r.Value(r.Numbered("ids_sheet9", 2), ToLine(c2, l), kTextDistance);
  return true;
}

// Areas and lengths are handled independently, and one block is enough for success. The result is
// false only when neither quantity is available from both objects.
bool AreasAndPerimeters(const Rows& r, const Mobj& a, const Mobj& b) {
  bool added = false;
  double x = 0, y = 0;
  if (a.GetArea(x) && b.GetArea(y)) {
    r.Compare("ids_sheet4", x, y, kTextArea, kTextAverageArea);
    added = true;
  }
  if (a.GetLength(x) && b.GetLength(y)) {
    r.Value(r.Numbered("ids_perimeter", 1), x, kTextLength);
    r.Value(r.Numbered("ids_perimeter", 2), y, kTextLength);
    r.Value(r.Text("ids_avg"), (x + y) / 2, kTextMeanSegmentLength);
    r.Value(r.Text("ids_ratio"), x / y, kTextRatio);
    added = true;
  }
  return added;
}

bool CentresAndAreas(const Rows& r, const Mobj& a, const Mobj& b) {
  // The distance row comes first, and without both centres the areas and perimeters are not tried.
  return Centres(r, a, b) && AreasAndPerimeters(r, a, b);
}

bool FirstLines(const Rows& r, const Mobj& a, const Mobj& b) {
  Line la[2], lb[2];
  // Two lines are required from each object, though only the first of each enters the angle.
  if (!ReadLines(a, la, 2) || !ReadLines(b, lb, 2)) return false;
  r.Angle(r.Text("ids_angle"), Between(la[0], lb[0]));
  return true;
}

// Measures a's first line against both lines of b; a's second line is required but not used.
bool FirstLineToLinePair(const Rows& r, const Mobj& a, const Mobj& b) {
  Line la[2], lb[2];
  if (!ReadLines(a, la, 2) || !ReadLines(b, lb, 2)) return false;
  r.Angle(r.Numbered("ids_angle", 1), Between(la[0], lb[0]));
  r.Angle(r.Numbered("ids_angle", 2), Between(la[0], lb[1]));
  return true;
}

bool LinePairToCentre(const Rows& r, const Mobj& a, const Mobj& b) { return CentreToLinePair(r, b, a); }

// The four distances: each centre to each line, centre by centre.
bool CentresToLines(const Rows& r, const Mobj& centres, const Mobj& lines) {
  DPoint c[2];
  Line l[2];
  if (!centres.GetCenterPair(c[0], c[1]) || !ReadLines(lines, l, 2)) return false;
  std::int32_t n = 0;
  for (const DPoint& p : c)
    for (const Line& line : l) r.Value(r.Numbered("ids_sheet9", ++n), ToLine(p, line), kTextDistance);
  return true;
}

// These two differ only in which object supplies the centres, so the rows are numbered alike in
// both.
bool LinePairToCentrePair(const Rows& r, const Mobj& a, const Mobj& b) { return CentresToLines(r, b, a); }
bool CentrePairToLinePair(const Rows& r, const Mobj& a, const Mobj& b) { return CentresToLines(r, a, b); }

bool Circles(const Rows& r, const Mobj& a, const Mobj& b) {
  if (!Centres(r, a, b)) return false;
  double x = 0, y = 0;
  // Both areas are required here, unlike in AreasAndPerimeters; the distance row already written
  // stays when one is missing.
  if (!a.GetArea(x) || !b.GetArea(y)) return false;
  r.Compare("ids_sheet4", x, y, kTextArea, kTextAverageArea);
  return true;
}

// Centres are matched by position, first with first and second with second; no cross distances are
// written.
bool CentrePairs(const Rows& r, const Mobj& a, const Mobj& b) {
  DPoint a1, a2, b1, b2;
  if (!a.GetCenterPair(a1, a2) || !b.GetCenterPair(b1, b2)) return false;
  r.Value(r.Numbered("ids_sheet9", 1), Distance(a1, b1), kTextDistance);
  r.Value(r.Numbered("ids_sheet9", 2), Distance(a2, b2), kTextDistance);
  return true;
}

// Nucleus to cytoplasm: smaller / (larger - smaller); nothing when not finite.
bool NcRatio(const Mobj& o, double& out) {
  double x = 0, y = 0;
  if (!o.GetAreaPair(x, y)) return false;
  // Taking min and max makes the order of the two areas irrelevant: 20 and 100 give 20 / 80 =
  // 0.25. Equal areas divide by zero, which the finite test turns into false.
  out = std::min(x, y) / (std::max(x, y) - std::min(x, y));
  return std::isfinite(out);
}

// Writes only the mean and the quotient of the two ratios: 0.25 and 0.5 give 0.375 and 0.5. Either
// object lacking a finite ratio stops both rows.
bool NcRatios(const Rows& r, const Mobj& a, const Mobj& b) {
  double x = 0, y = 0;
  if (!NcRatio(a, x) || !NcRatio(b, y)) return false;
  r.Value(r.Text("ids_avg"), (x + y) / 2, kTextAverageArea);
  r.Value(r.Text("ids_ratio"), x / y, kTextRatio);
  return true;
}

bool Run(Relation relation, const Rows& r, const Mobj& a, const Mobj& b) {
  switch (relation) {
    case Relation::Centres: return Centres(r, a, b);
    case Relation::CentreToLine: return CentreToLine(r, a, b);
    case Relation::CentreToLinePair: return CentreToLinePair(r, a, b);
    case Relation::CentreToCentrePair: return CentreToCentrePair(r, a, b);
    case Relation::Angles: return Angles(r, a, b);
    case Relation::Lines: return Lines(r, a, b);
    case Relation::LineToCentre: return LineToCentre(r, a, b);
    case Relation::LineToFirstLine: return LineToFirstLine(r, a, b);
    case Relation::LineToLinePair: return LineToLinePair(r, a, b);
    case Relation::LineToCentrePair: return LineToCentrePair(r, a, b);
    case Relation::CentresAndAreas: return CentresAndAreas(r, a, b);
    case Relation::AreasAndPerimeters: return AreasAndPerimeters(r, a, b);
    case Relation::FirstLines: return FirstLines(r, a, b);
    case Relation::FirstLineToLinePair: return FirstLineToLinePair(r, a, b);
    case Relation::LinePairToCentre: return LinePairToCentre(r, a, b);
    case Relation::LinePairToCentrePair: return LinePairToCentrePair(r, a, b);
    case Relation::Circles: return Circles(r, a, b);
    case Relation::CentrePairs: return CentrePairs(r, a, b);
    case Relation::CentrePairToLinePair: return CentrePairToLinePair(r, a, b);
    case Relation::NcRatios: return NcRatios(r, a, b);
  }
  return false;
}

}  // namespace

// The first matching table row decides, so the order of the table matters. On a swapped match the
// second object is passed as a, and rows numbered 1 and the numerators of ratios then belong to
// it. Objects of equal category match directly and keep their order. A pair not in the table
// writes nothing and returns false.
bool RelateObjects(ResultSheet& sheet, Mobj& first, Mobj& second, const MeasureSession& session) {
  const std::int32_t c1 = first.GetCategory(), c2 = second.GetCategory();
  const Rows rows(sheet, session);
  for (const RelationRow& row : RelationTable) {
    if (c1 == row.a && c2 == row.b) return Run(row.relation, rows, first, second);
    if (c2 == row.a && c1 == row.b) return Run(row.relation, rows, second, first);
  }
  return false;
}

// Gives a single angle the same unit handling as the relations, including the three rows under
// showAllAngle.
void AddAngleRows(ResultSheet& sheet, double radians, const MeasureSession& session) {
  const Rows rows(sheet, session);
  rows.Angle(rows.Text("ids_angle"), radians);
}

// For objects with several angles: number becomes the suffix of the row name, and the caller
// chooses it.
void AddIndexedAngleRows(ResultSheet& sheet, double radians, std::int32_t number, const MeasureSession& session) {
  const Rows rows(sheet, session);
  rows.Angle(rows.Numbered("ids_angle", number), radians);
}

}  // namespace lumavist::measure
