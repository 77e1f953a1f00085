// The object base's value texts, the means and spreads of segments and vertex angles, and
// the label lines of values and user measurements.
#include <algorithm>
#include <cmath>

#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Turns an object's measured values into label and result text. Each formatter asks the object's
// own getters for raw numbers, scales angles and diameters where needed, and hands them to small
// helpers that clear the output and return false when a value is missing or not finite. Decimals
// and angle unit come from the session of the owning measurement set, with fixed defaults when
// there is no set. Means and spreads over segments and vertex angles share one template, and the
// label functions at the end join finished value texts with units and captions.
bool Finite(double v) { return std::isfinite(v); }

// The constant true lets a formatter end in one return statement that both fills the text and
// reports success.
bool Put(std::u16string& out, const std::string& text) {
  out = Utf16FromUtf8(text);
  return true;
}

// Clears the text so that a value from an earlier call cannot stay behind a false result.
bool Fail(std::u16string& out) {
  out.clear();
  return false;
}

// `ok` is the getter's result and `v` the number it filled. The finite test is separate, because a
// getter may succeed and the value still be NaN or infinite.
bool Single(std::u16string& out, bool ok, double v, std::int32_t decimals) {
  if (!ok || !Finite(v)) return Fail(out);
  return Put(out, FormatSingle(v, decimals));
}

// Both numbers must be finite; one bad half drops the whole pair rather than showing the other
// alone.
bool Pair(std::u16string& out, double a, double b, std::int32_t decimals) {
  if (!Finite(a) || !Finite(b)) return Fail(out);
  return Put(out, FormatPair(a, b, decimals));
}

bool PointText(std::u16string& out, bool ok, const DPoint& p, std::int32_t decimals) {
  if (!ok || !Finite(p.x) || !Finite(p.y)) return Fail(out);
  return Put(out, FormatPoint(p.x, p.y, decimals));
}

bool InCategories(std::int32_t category, std::initializer_list<std::int32_t> list) {
  return std::find(list.begin(), list.end(), category) != list.end();
}

// Mean and sample standard deviation of `count` values that `get` gives; stops at the first
// missing value.
template <class Get>
bool Spread(std::uint32_t count, Get get, double* mean, double* stddev) {
  // The sample deviation divides by count - 1, so it needs two values; a mean needs only one.
  if (count == 0 || (stddev && count < 2)) return false;
  double sum = 0;
  std::vector<double> values;
  values.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    double v = 0;
    // One missing value fails the whole result, and neither output has been written by then.
    if (!get(i, v)) return false;
    values.push_back(v);
    sum += v;
  }
  // With 2, 4 and 9 the mean is 15 / 3 = 5; the squared differences 9 + 1 + 16 = 26 over 2 give
  // 13, so the deviation is about 3.61. The values are kept because the mean must be known before
  // the second pass.
  const double m = sum / count;
  if (mean) *mean = m;
  if (stddev) {
    double sq = 0;
    for (const double v : values) sq += (v - m) * (v - m);
    *stddev = std::sqrt(sq / (count - 1));
  }
  return true;
}

}  // namespace

// The session's decimals callback is optional: without a set or a callback the answer is 2. A
// setting outside 0 to 6 is pulled to the nearer limit, so 9 becomes 6.
std::int32_t Mobj::Decimals() const {
  const MeasurementSet* set = Set();
  if (!set || !set->Session().decimals) return 2;
  return std::clamp(set->Session().decimals(), 0, 6);
}

// Falls back to unit 1 when there is no set or no callback. The number is only passed on to
// AngleFactor.
std::int32_t Mobj::AngleUnit() const {
  const MeasurementSet* set = Set();
  return set && set->Session().angleUnit ? set->Session().angleUnit() : 1;
}

// An object without a set counts as uncalibrated, as does a resolution at or below the epsilon.
bool Mobj::IsCalibrated() const {
  const MeasurementSet* set = Set();
  return set && set->Resolution() > kResolutionEpsilon;
}

bool Mobj::GetMeanSegmentLength(double& out) const {
  return Spread(GetSegmentCount(), [this](std::uint32_t i, double& v) { return GetSegmentLength(std::int32_t(i), v); },
                &out, nullptr);
}

// Averages the vertex angles, so the count comes from GetVertexAngleCount and not from the
// segments. The result stays in the getter's unit; FormatMeanSegmentAngle converts it.
bool Mobj::GetMeanSegmentAngle(double& out) const {
  return Spread(GetVertexAngleCount(), [this](std::uint32_t i, double& v) { return GetVertexAngle(i, v); }, &out,
                nullptr);
}

bool Mobj::GetSegmentLengthStdDev(double& out) const {
  return Spread(GetSegmentCount(), [this](std::uint32_t i, double& v) { return GetSegmentLength(std::int32_t(i), v); },
                nullptr, &out);
}

bool Mobj::GetSegmentAngleStdDev(double& out) const {
  return Spread(GetVertexAngleCount(), [this](std::uint32_t i, double& v) { return GetVertexAngle(i, v); }, nullptr,
                &out);
}

// Prefers the pair of areas and falls back to the single area only when there is no pair.
bool Mobj::FormatArea(std::u16string& out) const {
  double a = 0, b = 0;
  if (GetAreaPair(a, b)) return Pair(out, a, b, Decimals());
  // The getter runs in its own statement because C++ does not fix the order in which arguments are
  // evaluated: called inside the argument list, it could fill `a` after `a` had been copied. The
  // other formatters follow the same pattern.
  const bool ok = GetArea(a);
  return Single(out, ok, a, Decimals());
}

bool Mobj::FormatFirstArea(std::u16string& out) const {
  double a = 0, b = 0;
  // The short circuit keeps the first area of a pair; GetArea is asked only when there is no pair.
  const bool ok = GetAreaPair(a, b) || GetArea(a);
  return Single(out, ok, a, Decimals());
}

// Has no fallback: an object with a single area has no second one, and the text is cleared.
bool Mobj::FormatSecondArea(std::u16string& out) const {
  double a = 0, b = 0;
  const bool ok = GetAreaPair(a, b);
  return Single(out, ok, b, Decimals());
}

bool Mobj::FormatLength(std::u16string& out) const {
  double a = 0, b = 0;
  // The second length decides the form. If it exists but the first is missing, the text fails
  // instead of showing the second in the first one's place.
  if (GetSecondLength(b)) {
    if (!GetLength(a)) return Fail(out);
    return Pair(out, a, b, Decimals());
  }
  const bool ok = GetLength(a);
  return Single(out, ok, a, Decimals());
}

bool Mobj::FormatAngle(std::u16string& out) const {
  // The factor turns the getters' angles into the session's unit, and is applied before the number
  // is rounded for display.
  const double f = AngleFactor(AngleUnit());
  double a = 0, b = 0;
  if (GetSecondAngle(b)) {
    if (!GetAngle(a)) return Fail(out);
    return Pair(out, a * f, b * f, Decimals());
  }
  const bool ok = GetAngle(a);
  return Single(out, ok, a * f, Decimals());
}

bool Mobj::FormatStartPoint(std::u16string& out) const {
  DPoint p;
  const bool ok = GetStartPoint(p);
  return PointText(out, ok, p, Decimals());
}

bool Mobj::FormatEndPoint(std::u16string& out) const {
  DPoint p;
  const bool ok = GetEndPoint(p);
  return PointText(out, ok, p, Decimals());
}

bool Mobj::FormatCentre(std::u16string& out) const {
  DPoint p;
  const bool ok = GetCenter(p);
  return PointText(out, ok, p, Decimals());
}

namespace {
bool RadiusText(const Mobj& o, std::u16string& out, double factor, std::int32_t decimals) {
  double a = 0, b = 0;
  if (o.GetRadiusPair(a, b)) return Pair(out, a * factor, b * factor, decimals);
  const bool ok = o.GetRadius(a);
  return Single(out, ok, a * factor, decimals);
}
bool FirstRadiusText(const Mobj& o, std::u16string& out, double factor, std::int32_t decimals) {
  double a = 0, b = 0;
  const bool ok = o.GetRadiusPair(a, b) || o.GetRadius(a);
  return Single(out, ok, a * factor, decimals);
}
// Needs a pair; a lone radius counts as the first, never as the second.
bool SecondRadiusText(const Mobj& o, std::u16string& out, double factor, std::int32_t decimals) {
  double a = 0, b = 0;
  const bool ok = o.GetRadiusPair(a, b);
  return Single(out, ok, b * factor, decimals);
}
}  // namespace

bool Mobj::FormatRadius(std::u16string& out) const { return RadiusText(*this, out, 1, Decimals()); }
bool Mobj::FormatDiameter(std::u16string& out) const { return RadiusText(*this, out, 2, Decimals()); }
bool Mobj::FormatFirstRadius(std::u16string& out) const { return FirstRadiusText(*this, out, 1, Decimals()); }
bool Mobj::FormatFirstDiameter(std::u16string& out) const { return FirstRadiusText(*this, out, 2, Decimals()); }
bool Mobj::FormatSecondRadius(std::u16string& out) const { return SecondRadiusText(*this, out, 1, Decimals()); }
bool Mobj::FormatSecondDiameter(std::u16string& out) const { return SecondRadiusText(*this, out, 2, Decimals()); }

bool Mobj::FormatDistance(std::u16string& out) const {
  double v = 0;
  const bool ok = GetDistance(v);
  return Single(out, ok, v, Decimals());
}

bool Mobj::FormatWidth(std::u16string& out) const {
  double v = 0;
  const bool ok = GetWidth(v);
  return Single(out, ok, v, Decimals());
}

bool Mobj::FormatHeight(std::u16string& out) const {
  double v = 0;
  const bool ok = GetHeight(v);
  return Single(out, ok, v, Decimals());
}

bool Mobj::FormatEccentricity(std::u16string& out) const {
  double v = 0;
  const bool ok = GetEccentricity(v);
  return Single(out, ok, v, Decimals());
}

bool Mobj::FormatMeanSegmentLength(std::u16string& out) const {
  double v = 0;
  const bool ok = GetMeanSegmentLength(v);
  return Single(out, ok, v, Decimals());
}

bool Mobj::FormatSegmentLengthStdDev(std::u16string& out) const {
  double v = 0;
  const bool ok = GetSegmentLengthStdDev(v);
  return Single(out, ok, v, Decimals());
}

bool Mobj::FormatMeanSegmentAngle(std::u16string& out) const {
  double v = 0;
  const bool ok = GetMeanSegmentAngle(v);
  // A unit change is a plain multiplication, so the mean can be converted after averaging. The
  // same holds for the standard deviation below, which scales by the same factor.
  return Single(out, ok, v * AngleFactor(AngleUnit()), Decimals());
}

bool Mobj::FormatSegmentAngleStdDev(std::u16string& out) const {
  double v = 0;
  const bool ok = GetSegmentAngleStdDev(v);
  return Single(out, ok, v * AngleFactor(AngleUnit()), Decimals());
}

namespace {
// Maps an empty optional from the ratio formatters to a cleared text and false.
bool Optional(std::u16string& out, const std::optional<std::string>& text) {
  if (!text) return Fail(out);
  return Put(out, *text);
}
}  // namespace

bool Mobj::FormatHollowness(std::u16string& out) const {
  double a = 0, b = 0;
  if (!GetAreaPair(a, b)) return Fail(out);
  // The `measure::` prefix is required: inside the class the unqualified name finds this member,
  // which hides the free function. The three formatters below need it for the same reason.
  return Optional(out, measure::FormatHollowness(a, b, Decimals()));
}

bool Mobj::FormatNcr(std::u16string& out) const {
  double a = 0, b = 0;
  if (!GetAreaPair(a, b)) return Fail(out);
  return Optional(out, measure::FormatNcr(a, b, Decimals()));
}

bool Mobj::FormatProfileDegree(std::u16string& out) const {
  double a = 0, b = 0;
  const bool hasA = GetLength(a), hasB = GetSecondLength(b);
  // A missing length is passed as nullopt and not as 0, so the free function can tell it from a
  // measured zero and decides itself whether a text is possible.
  return Optional(out, measure::FormatProfileDegree(hasA ? std::optional(a) : std::nullopt,
                                                    hasB ? std::optional(b) : std::nullopt, Decimals()));
}

bool Mobj::FormatFlatnessRatio(std::u16string& out) const {
  double a = 0, b = 0;
  const bool hasA = GetLength(a), hasB = GetSecondLength(b);
  return Optional(out, measure::FormatFlatnessRatio(hasA ? std::optional(a) : std::nullopt,
                                                    hasB ? std::optional(b) : std::nullopt, Decimals()));
}

bool Mobj::FormatMeanIntensity(std::u16string& out, bool useCache) {
  double mean = 0;
  if (!GetMeanIntensityCached(mean, useCache) || !Finite(mean)) return false;
  return Put(out, FormatSingle(mean, Decimals()));
}

bool Mobj::FormatEdgeCount(std::u16string& out) const {
  // Only category 6 gives an edge count. FormatSegmentCount reads the same GetSegmentCount for
  // other categories, so an object never yields both texts.
  if (GetCategory() != 6) return Fail(out);
  return Put(out, FormatCount(GetSegmentCount()));
}

bool Mobj::FormatSegmentCount(std::u16string& out) const {
  if (!InCategories(GetCategory(), {17, 19, 25, 28})) return Fail(out);
  return Put(out, FormatCount(GetSegmentCount()));
}

// Shares its text with FormatPerimeter; only the category lists differ. They have no entry in
// common, so an object has a total length or a perimeter, not both. A category added to one list
// should stay out of the other.
bool Mobj::FormatTotalLength(std::u16string& out) const {
  if (!InCategories(GetCategory(), {16, 17, 19})) return Fail(out);
  return FormatLength(out);
}

bool Mobj::FormatPerimeter(std::u16string& out) const {
  if (!InCategories(GetCategory(), {3, 5, 6, 10, 12, 13, 21, 22, 26, 29, 30})) return Fail(out);
  return FormatLength(out);
}

// An empty name counts as failure, whether the set, the callback or the name itself is missing.
bool Mobj::CopyKindName(std::u16string& out) const {
  out.clear();
  const MeasurementSet* set = Set();
  if (set && set->Session().kindDisplayName) out = set->Session().kindDisplayName(GetMeasureKind());
  return !out.empty();
}

void Mobj::AppendLabelValue(std::u16string& label, std::u16string_view value, const char* captionKey) const {
  const MeasurementSet* set = Set();
  // A caption is added only when the label holds several items and a key is given. Testing `set`
  // here also guards the Translate call in the next statement.
  const bool captioned = captionKey && set && LabelHasSeveralItems(labelMix, labelItems);
  AppendLabelLine(label, value, captioned ? set->Session().Translate(captionKey) : std::u16string(), captioned);
}

void AppendLabelLine(std::u16string& label, std::u16string_view value, const UserMeasureEntry& entry,
                     const MeasureSession& session, bool withCaption, bool calibrated) {
  std::u16string v(value);
  // This switch also governs the percent sign of unit kind 4, not just the units added by
  // callbacks. A callback that is not set leaves the number bare.
  if (session.drawSizeUnit) {
    switch (entry.unitKind) {
      case 1:
        if (session.appendLengthUnit) session.appendLengthUnit(v, calibrated);
        break;
      case 2:
        if (session.appendAngleUnit) session.appendAngleUnit(v);
        break;
      case 3:
        if (session.appendAreaUnit) session.appendAreaUnit(v, calibrated);
        break;
      case 4:
        v += u'%';
        break;
      default:
        break;
    }
  }
  // A caption of the entry's own wins over the translated one for its label item.
  const std::u16string caption =
      !entry.caption.empty() ? entry.caption : session.Translate(LabelItemCaptionKey(entry.labelItem));
  // The cut comes after the unit was appended, so the limit covers number and unit together,
  // counted in UTF-16 units. The caption is not part of it.
  if (v.size() > kMaxLabelTextUnits) v.resize(kMaxLabelTextUnits);
  AppendLabelLine(label, v, caption, withCaption);
}

}  // namespace lumavist::measure
