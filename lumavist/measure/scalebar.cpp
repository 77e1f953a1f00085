/*
 * Keeps a scale bar as an anchor, a length in metres or pixels, and sizes in percent of the image
 * height, and turns these into geometry, text, drawing and records. GetPixelLength is the root of
 * the geometry: when it gives 0, the bar has no rectangle, takes no hit and draws nothing. Draw
 * measures the texts and stores their extents, which HitBox and HitTest read later, so hits on the
 * texts follow the last drawing. Image height, resolution, units and the edit questions come from
 * the owning set and its session; without a set the percent sizes become 0.
 */
#include "measure/scalebar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "measure/hit_geometry.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// The -1 for a missing unit table fails the callers' tests for a positive ratio, so no units and
// no calibration take the same path.
double UnitRatioOf(const MeasureSession& s, std::int32_t slot) { return s.units ? s.units->UnitRatio(slot) : -1; }

std::u16string UnitSymbolOf(const MeasureSession& s, std::int32_t slot) {
  return s.units ? s.units->UnitSymbol(slot) : std::u16string();
}

// Stored anchors may lie anywhere in the int range: sums saturate instead of wrapping.
IRect Grow(const IRect& r, std::int32_t dx, std::int32_t dy) {
  using W = std::int64_t;
  // The subtraction and addition run in 64 bits, as an edge near the int32 limit would overflow
  // before Saturate could hold it.
  return {Saturate(W{r.left} - dx), Saturate(W{r.top} - dy), Saturate(W{r.right} + dx), Saturate(W{r.bottom} + dy)};
}

IRect Union(const IRect& a, const IRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// Expects a text with a decimal point: "2.50" becomes "2.5" and "3.00" becomes "3", but a bare
// "100" would shrink to "1".
void StripTrailingZeros(std::string& text) {
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
}

// Writes a length in the unit of `slot`, or of the current unit when `slot` is negative; empty
// means it cannot be shown. Below 1 the decimals count from the first significant digit: with two
// decimals 0.0314 is scaled to 3.14 in k = 2 steps, loses its point and is written as "0." + "0" +
// "314".
std::u16string FormatLengthValue(double metres, std::int32_t slot, const MeasureSession& session) {
  const double r = UnitRatioOf(session, slot < 0 ? session.CurrentUnit() : slot);
  // The negated comparisons reject NaN too. Both factors must be positive, since the scaling loop
  // below multiplies by ten until it reaches 1 and would never end on zero.
  if (!(r > kScalebarEpsilon) || !(metres > kScalebarEpsilon)) return {};
  const std::int32_t setting = session.decimals ? session.decimals() : 2;
  // Settings outside 3 to 6 fall back to two decimals, as does a session without the callback.
  const std::int32_t decimals = setting >= 3 && setting <= 6 ? setting : 2;
  double v = r * metres;
  if (!std::isfinite(v)) return {};
  std::int32_t k = 0;
  while (v + kScalebarEpsilon < 1) {
    ++k;
    v *= 10;
  }
  double d = v + kScalebarEpsilon;
  std::string digits = FormatSingle(d, decimals);
  // A value that rounds up to 10 at these decimals is one power of ten larger: 0.9996
  // with two decimals is written 1, not 0.10.
  if (k > 0 && std::stod(digits) >= 10) {
    // Undoing one step also takes the value back below ten, so the digits have to be formatted
    // again; at k = 0 they are returned with their point.
    --k;
    d /= 10;
    digits = FormatSingle(d, decimals);
  }
  StripTrailingZeros(digits);
  if (k == 0) return Utf16FromUtf8(digits);
  if (const std::size_t dot = digits.find('.'); dot != std::string::npos) digits.erase(dot, 1);
  return Utf16FromUtf8("0." + std::string(static_cast<std::size_t>(k - 1), '0') + digits);
}

// Picks the unit to offer for a length: a current unit other than slot 0 wins, and -1 means the
// length is unusable. Otherwise the first slot in which the length reaches 1 is taken, so the
// table's order matters. With ratios 1000 in slot 1 and 1000000 in slot 2, 0.00005 m gives 0.05,
// then 50, and slot 2 is returned. If none fits, slot 1 is the answer.
std::int32_t PreselectedScalebarUnit(const MeasureSession& session, double metres) {
  const std::int32_t current = session.CurrentUnit();
  if (current != 0) return current;
  if (!(metres > kScalebarEpsilon)) return -1;
  const std::int32_t count = session.units ? std::min<std::int32_t>(session.units->UnitCount(), kUnitSlots) : 0;
  for (std::int32_t slot = 1; slot < count; ++slot)
    if (metres * UnitRatioOf(session, slot) >= 1) return slot;
  return 1;
}

Scalebar::Scalebar(const IPoint& anchor, const ScalebarDefaults& style, double m, std::int32_t px)
    : Mobj(kCategoryScalebar, IRect{anchor.x, anchor.y, anchor.x, anchor.y}) {
  logpen = style.pen;
  fontPercent = style.fontPercent;
  textColour = style.textColour;
  background = style.background;
  rotation = style.rotation;
  flags = style.flags;
  // A positive pixel count wins and clears the metres; otherwise pixels is -1, which
  // GetPixelLength takes as a sign to work from the metres.
  metres = px > 0 ? 0 : m;
  pixels = px > 0 ? px : -1;
  finished = true;
}

std::int32_t Scalebar::ImageHeight() const {
  const MeasurementSet* set = Set();
  if (!set) return 0;
  const IRect b = set->ImageBounds();
  return Saturate(std::int64_t{b.bottom} - b.top);
}

double Scalebar::Resolution() const {
  const MeasurementSet* set = Set();
  return set ? set->Resolution() : 0;
}

namespace {
// MulDiv(factor x percent, height, 102400) without overflow for any stored percentage.
std::int32_t PercentOfHeight(std::int64_t factor, std::int64_t percent, std::int64_t height) {
  // Half the divisor, 51200, is added to the magnitude, so halves round away from zero for
  // negative percentages as well.
  const std::int64_t p = factor * percent * height;
  const std::int64_t q = p >= 0 ? (p + 51200) / 102400 : -((-p + 51200) / 102400);
  return Saturate(q);
}
}  // namespace

// At 100 percent in an image 1024 pixels high this gives 8 x 100 x 1024 / 102400 = 8 image pixels;
// FontSize, with factor 16, gives 16. Both follow the image height, not the zoom.
std::int32_t Scalebar::PenWidth() const { return PercentOfHeight(8, logpen.width, ImageHeight()); }

std::int32_t Scalebar::FontSize() const { return PercentOfHeight(16, fontPercent, ImageHeight()); }

// Bold is tested before heavy here and in WeightNumber; keep the two in the same order, or the
// property row would show another weight than the one drawn.
std::int32_t Scalebar::FontWeight() const {
  if (flags & kBarWeightBold) return 700;
  if (flags & kBarWeightHeavy) return 900;
  return 400;
}

std::int32_t Scalebar::WeightNumber() const {
  if (flags & kBarWeightBold) return 1;
  if (flags & kBarWeightHeavy) return 2;
  return 0;
}

// Length in image pixels; 0 stands for no bar. A metric length is multiplied by the resolution and
// rounded to the nearest pixel: 0.0001 m at 1000000 pixels per metre gives 100.
std::uint32_t Scalebar::GetPixelLength() const {
  if (pixels > 0) return static_cast<std::uint32_t>(pixels);
  const double r = Resolution();
  if (!(metres > kScalebarEpsilon) || !(r > kScalebarEpsilon)) return 0;
  const double n = metres * r + 0.5;
  // A length beyond any image is no bar at all rather than an overflow.
  if (!(n < 2147483647.0)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
}

bool Scalebar::FormatLengthText(std::u16string& out) const {
  // Cleared before any early return, because FillProperties and Draw ignore the result and rely on
  // an empty text when there is nothing to show.
  out.clear();
  const MeasurementSet* set = Set();
  if (!set) return false;
  const MeasureSession& s = set->Session();
  const std::u16string space = s.drawSizeSpace ? u" " : u"";
  if (IsPixelBar()) {
    out = Utf16FromUtf8(std::to_string(pixels)) + space + UnitSymbolOf(s, 0);
    return true;
  }
  const std::int32_t current = s.CurrentUnit();
  // A metric bar needs a length, a resolution and a unit ratio; a pixel bar has returned above and
  // needs none of them.
  if (!(metres > kScalebarEpsilon) || !(Resolution() > kScalebarEpsilon) || !(UnitRatioOf(s, current) > 0)) return false;
  const std::u16string value = FormatLengthValue(metres, current, s);
  if (value.empty()) return false;
  out = value + space + UnitSymbolOf(s, current);
  return true;
}

// Gives the length as a number in the current unit and leaves `out` untouched on false. A pixel
// bar answers only while there is no calibration. A metric bar gives ratio x metres, or its
// rounded pixel length when the current unit is slot 0.
bool Scalebar::GetLength(double& out) const {
  const MeasurementSet* set = Set();
  const std::int32_t current = set ? set->Session().CurrentUnit() : 0;
  const double ratio = set ? UnitRatioOf(set->Session(), current) : -1;
  const bool calibrated = Resolution() > kScalebarEpsilon && ratio > 0;
  if (IsPixelBar()) {
    if (calibrated) return false;
    out = pixels;
    return true;
  }
  if (current != 0) {
    if (!calibrated) return false;
    out = ratio * metres;
    return true;
  }
  out = GetPixelLength();
  return true;
}

// Asks the session for a new length, in metres or pixels by the bar's kind. A missing callback or
// an empty answer returns false and changes nothing; confirming the old value returns true but
// sends no event.
bool Scalebar::Edit() {
  const MeasurementSet* set = Set();
  if (!set) return false;
  const ScaleBarQuestions& q = set->Session().scaleBar;
  bool changed = false;
  if (!IsPixelBar()) {
    const std::optional<double> length = q.editLength ? q.editLength(metres) : std::nullopt;
    if (!length) return false;
    changed = !(*length == metres);
    metres = *length;
  } else {
    const std::optional<std::int32_t> count = q.editPixels ? q.editPixels(pixels) : std::nullopt;
    if (!count) return false;
    changed = *count != pixels;
    pixels = *count;
  }
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
  }
  return true;
}

bool Scalebar::FillProperties(ResultSheet& sheet, bool) {
  const MeasurementSet* set = Set();
  const MeasureSession* s = set ? &set->Session() : nullptr;
  // Finds the default colour sent beside the current one: the pen callback comes first for the pen
  // row, then the general row callback, then the fixed fallback.
  auto def = [&](std::int32_t type, std::uint32_t fallback) -> std::int32_t {
    if (s && type == kRowPenColour && s->defaultPenColour) return static_cast<std::int32_t>(s->defaultPenColour(kKindScalebar));
    if (s && s->defaultRowColour)
      if (const auto c = s->defaultRowColour(kKindScalebar, type)) return static_cast<std::int32_t>(*c);
    return static_cast<std::int32_t>(fallback);
  };
  if (sheet.mask & kSheetAppearance) {
    sheet.AddIntRangeRow(kRowPenPercent, logpen.width, kMinScalePercent, kMaxScalePercent);
    sheet.AddIntPairRow(kRowPenColour, static_cast<std::int32_t>(logpen.color), def(kRowPenColour, 0x0000FF));
    sheet.AddIntRangeRow(kRowFontPercent, static_cast<std::int32_t>(fontPercent), kMinScalePercent, kMaxScalePercent);
    sheet.AddIntRangeRow(kRowFontWeight, WeightNumber(), 0, 2);
    sheet.AddIntPairRow(kRowTextColour, static_cast<std::int32_t>(textColour), def(kRowTextColour, 0x0000FF));
    sheet.AddIntRow(kRowTransparent, (flags & kBarTransparent) ? 1 : 0);
    sheet.AddIntPairRow(kRowBackColour, static_cast<std::int32_t>(background), def(kRowBackColour, 0xFFFFFF));
    sheet.AddIntRow(kRowShowCalibration, (flags & kBarShowCalibration) ? 1 : 0);
    sheet.AddIntRangeRow(kRowRotation, rotation, 0, 3);
    // Row values are 0 for no ticks, 1 for full and 2 for half; the no-ticks flag wins if both
    // flags are set, as it does in Draw.
    sheet.AddIntRangeRow(kRowEndTicks, (flags & kBarNoTicks) ? 0 : (flags & kBarHalfTicks) ? 2 : 1, 0, 2);
    std::u16string length;
    FormatLengthText(length);
    sheet.AddStringRow(kRowScaleLength, length);
  }
  if (sheet.mask & kSheetPoints) sheet.AddPointRow(ObjectText(*this, "ids_sheet7"), Anchor());
  return true;
}

// Takes an edited row back into the bar. Row types not listed here, the pen colour among them, go
// to ApplyPenProperty. A handled row returns true even when its value was already set, but only a
// real change redraws and notifies.
bool Scalebar::ApplyProperty(const ResultRow& row) {
  bool changed = false;
  auto take = [&](auto& field, auto value) {
    using T = std::remove_reference_t<decltype(field)>;
    // The value is cast to the field's type before comparing, so a colour that passed through the
    // signed row value still equals its unsigned field.
    changed = field != static_cast<T>(value);
    field = static_cast<T>(value);
  };
  auto flag = [&](std::uint32_t bit, bool on) {
    changed = ((flags & bit) != 0) != on;
    flags = on ? flags | bit : flags & ~bit;
  };
  switch (row.type) {
    case kRowTextColour: take(textColour, static_cast<std::uint32_t>(row.value)); break;
    case kRowFontPercent: take(fontPercent, static_cast<std::uint32_t>(row.value)); break;
    case kRowBackColour: take(background, static_cast<std::uint32_t>(row.value)); break;
    case kRowRotation: take(rotation, row.value); break;
    case kRowPenPercent: take(logpen.width, row.value); break;
    case kRowTransparent: flag(kBarTransparent, row.value != 0); break;
    case kRowShowCalibration: flag(kBarShowCalibration, row.value != 0); break;
    case kRowFontWeight:
      // Compares weight numbers instead of flags: a bar with no weight flag already counts as 0,
      // so choosing normal for it is no change.
      if (row.value != WeightNumber()) {
        flags &= ~(kBarWeightNormal | kBarWeightBold | kBarWeightHeavy);
        flags |= row.value == 1 ? kBarWeightBold : row.value == 2 ? kBarWeightHeavy : kBarWeightNormal;
        changed = true;
      }
      break;
    case kRowEndTicks: {
      const std::uint32_t before = flags;
      // Both tick bits are cleared first, so they exclude each other after an edit; value 1 sets
      // neither, which means full ticks.
      flags &= ~(kBarNoTicks | kBarHalfTicks);
      if (row.value == 0) flags |= kBarNoTicks;
      if (row.value == 2) flags |= kBarHalfTicks;
      changed = flags != before;
      break;
    }
    default:
      return ApplyPenProperty(row);
  }
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
  }
  return true;
}

bool Scalebar::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  // The anchor is the only editable point, so an index other than 0 is refused; an unmoved anchor
  // also returns false and sends no notice.
  if (index != 0 || p == Anchor()) return false;
  rect.left = p.x;
  rect.top = p.y;
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

bool Scalebar::GetBarRect(IRect& out) const {
  const auto n = static_cast<std::int32_t>(GetPixelLength());
  if (n < 1) return false;
  // Half the pen is added on every side. The length is split as n / 2 and n - n / 2, which keeps
  // an odd pixel: with n = 101, x = 200 and h = 4 a level bar runs from 200 - 50 - 4 = 146 to 200
  // + 51 + 4 = 255.
  const std::int64_t h = PenWidth() / 2, x = rect.left, y = rect.top;
  if (Turns() == 1 || Turns() == 3) {
    out = {Saturate(x - h), Saturate(y - n / 2 - h), Saturate(x + h), Saturate(y + (n - n / 2) + h)};
  } else {
    out = {Saturate(x - n / 2 - h), Saturate(y - h), Saturate(x + (n - n / 2) + h), Saturate(y + h)};
  }
  return true;
}

namespace {

// The box of a text of image extent (along, across) beside the bar at distance w: on the
// text's side (`above` for the length text) of the bar at each rotation.
IRect SideBox(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t along, std::int64_t across,
              std::int32_t rotation, bool above) {
  // Rotation 0 puts the length text above; each quarter turn moves it clockwise.
  const std::int32_t side = (rotation + (above ? 0 : 2)) % 4;
  // 64 bits, then held at the int32 ends: stored positions may lie anywhere.
  auto box = [](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    return IRect{Saturate(l), Saturate(t), Saturate(r), Saturate(b)};
  };
  // Sides 0 to 3 lie above, right of, below and left of the bar, so at rotation 1 the length text
  // is on the right and the name on side 3, the left. The start is halved and the whole extent
  // added, which keeps odd sizes: 15 units centred on 100 span 93 to 108.
  switch (side) {
    case 0: return box(x - along / 2, y - w - across, x - along / 2 + along, y - w);
    case 1: return box(x + w, y - along / 2, x + w + across, y - along / 2 + along);
    case 2: return box(x - along / 2, y + w, x - along / 2 + along, y + w + across);
    default: return box(x - w - across, y - along / 2, x - w, y - along / 2 + along);
  }
}

}  // namespace

// Bounds the bar and its texts in image pixels. The stored extents are in zoomed units, so they
// are divided by the zoom: a text 60 wide at 2:1 covers 30 image pixels. Extents below 1 add
// nothing.
IRect Scalebar::HitBox() const {
  IRect r;
  if (!GetBarRect(r)) return {};
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const std::int32_t m = set ? set->Session().handleHalfSize : 3;
  const std::int32_t w = PenWidth(), x = rect.left, y = rect.top;
  // The bar rectangle already holds half the pen; another half brings it to the ticks, which reach
  // one pen width from the axis, and the handle size comes on top.
  const std::int32_t grow = Saturate(std::int64_t{m} + w / 2);
  IRect box = Grow(r, grow, grow);
  const bool vertical = Turns() == 1 || Turns() == 3;
  auto add = [&](const TextSize& e, bool above) {
    if (e.width < 1 || e.height < 1) return;
    const IRect t = SideBox(x, y, w, MulDiv(e.width, den, num), MulDiv(e.height, den, num), Turns(), above);
    // The margin is added only along the text's direction, which is vertical at rotations 1 and 3.
    box = Union(box, vertical ? Grow(t, 0, m) : Grow(t, m, 0));
  };
  add(textExtent, true);
  const bool name = (flags & kBarShowCalibration) && set && set->calibrationName[0];
  if (name) add(nameExtent, false);
  return box;
}

bool Scalebar::HitTest(const IPoint& p) const {
  IRect r;
  if (!GetBarRect(r)) return false;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const double tolerance = ImageTolerance(set ? set->Session().hitTolerance : 3.2, num, den);
  // A bar that is not transparent is hit anywhere in its HitBox, gaps included. A transparent one
  // is tested part by part below: bar with ticks, length text, then name.
  if (!(flags & kBarTransparent)) return PointNearRect(HitBox(), p, tolerance);
  const std::int32_t w = PenWidth(), x = rect.left, y = rect.top;
  if (PointNearRect(Grow(r, w / 2, w / 2), p, tolerance)) return true;
  if (textExtent.width <= 0 || textExtent.height <= 0) return false;
  if (PointNearRect(SideBox(x, y, w, MulDiv(textExtent.width, den, num), MulDiv(textExtent.height, den, num), Turns(),
                            true),
                    p, tolerance))
    return true;
  if (!(flags & kBarShowCalibration) || !set || !set->calibrationName[0] || nameExtent.width <= 0 ||
      nameExtent.height <= 0)
    return false;
  return PointNearRect(
      SideBox(x, y, w, MulDiv(nameExtent.width, den, num), MulDiv(nameExtent.height, den, num), Turns(), false), p,
      tolerance);
}

bool Scalebar::IsInRect(const IRect& outer) const {
  // Needed before HitBox, which returns a zero rectangle for a bar without length; that would
  // count as inside any selection around the origin.
  if (GetPixelLength() < 1) return false;
  const IRect b = HitBox();
  const IRect o = outer.Normalized();
  return b.left >= o.left && b.right <= o.right && b.top >= o.top && b.bottom <= o.bottom;
}

StrokePen Scalebar::CreatePen() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  LogPen pen = logpen;
  // The stored pen width is a percentage, so the copy gets the width in image pixels before the
  // zoom is applied.
  pen.width = PenWidth();
  return ZoomedPen(pen, n, d);
}

double Scalebar::GetLineWidthD2D() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  return LineWidthD2D(PenWidth(), n, d);
}

// Draws in a fixed order: measure the texts, fill the background, stroke the bar and ticks, place
// the texts. Measuring comes first because HitBox, used for the background, reads the new extents.
void Scalebar::Draw(DrawTarget& target, bool gdi) {
  const auto n = static_cast<std::int32_t>(GetPixelLength());
  if (n <= 0) return;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const double w = PenWidth(), x = rect.left, y = rect.top;
  const MeasurementSet* set = Set();
  // Image points of the unturned bar, turned about the anchor, then zoomed.
  auto at = [&](double px, double py) {
    double dx = px - x, dy = py - y;
    // Each pass turns the offset a quarter clockwise, as y points down: (-50, 0) becomes (0, -50).
    for (std::int32_t i = 0; i < Turns(); ++i) {
      const double t = dx;
      dx = -dy;
      dy = t;
    }
    return DPoint{(x + dx) * num / den, (y + dy) * num / den};
  };
  const double x0 = double(x) - n / 2, x1 = x0 + n;  // n / 2 in integers, as the bar rectangle halves it
  std::u16string text;
  FormatLengthText(text);
  const std::u16string name =
      (flags & kBarShowCalibration) && set && set->calibrationName[0] ? std::u16string(set->calibrationName.data()) : u"";
  // The texts' own font: the font size in points, at the device's pixels per inch on the
  // device-context path and as points on the graphics path, turned with the bar.
  ObjectFont font;
  const double points = std::fabs(double(FontSize())) * num / den;
  // Converts points to pixels and rounds: size 16 at zoom 1:2 is 8 points, and 8 x 96 / 72 = 10.67
  // gives 11. Below 1 no font is set and the bar is drawn without texts.
  font.height = SaturateDouble(std::floor(points * (gdi ? target.PixelsPerInch() : 96) / 72.0 + 0.5));
  font.weight = FontWeight();
  font.quarterTurns = Turns();
  const bool ownFont = font.height >= 1;
  if (ownFont) target.SetObjectFont(font, std::nullopt);
  const bool canText = ownFont && target.HasLabelFont();
  // Extents fall back to zero when a text is empty or no font is available, so hit tests do not go
  // on using the size of an earlier drawing.
  textExtent = text.empty() || !canText ? TextSize{} : target.MeasureText(text);
  nameExtent = name.empty() || !canText ? TextSize{} : target.MeasureText(name);
  if (!(flags & kBarTransparent)) {
    const IRect box = HitBox();
    target.FillPolygon({at(box.left, box.top), at(box.right, box.top), at(box.right, box.bottom), at(box.left, box.bottom)},
                       background);
  }
  const StrokePen pen = CreatePen();
  target.StrokeLine(at(x0, y), at(x1, y), pen);
  if (!(flags & kBarNoTicks)) {
    // Ticks start one pen width before the axis; full ones end as far beyond it, half ones on it.
    const double bottom = (flags & kBarHalfTicks) ? double(y) : double(y) + w;
    target.StrokeLine(at(x0, double(y) - w), at(x0, bottom), pen);
    target.StrokeLine(at(x1, double(y) - w), at(x1, bottom), pen);
  }
  // Each text is laid out beside the unturned bar, centred on the anchor (the length text
  // above, the name below), and turns with the bar about the anchor.
  const DPoint anchor{x * num / den, y * num / den};
  auto place = [&](const std::u16string& s, const TextSize& e, bool above) {
    if (s.empty() || e.width <= 0) return;
    double dx = -e.width / 2.0;
    // Works in zoomed units, as the extents do, relative to the anchor. With a pen of 8 at 2:1 and
    // a text 20 high, the length text starts at -16 - 20 = -36 and the name at +16.
    double dy = above ? (y - w) * num / den - e.height - anchor.y : (y + w) * num / den - anchor.y;
    for (std::int32_t i = 0; i < Turns(); ++i) {
      const double t = dx;
      dx = -dy;
      dy = t;
    }
    const std::int32_t left = SaturateDouble(std::floor(anchor.x + dx + 0.5));
    const std::int32_t top = SaturateDouble(std::floor(anchor.y + dy + 0.5));
    target.DrawText(s, {left, top, Saturate(std::int64_t{left} + e.width), Saturate(std::int64_t{top} + e.height)},
                    textColour);
  };
  place(text, textExtent, true);
  place(name, nameExtent, false);
  // Ends the font set above under the same condition, so the two calls stay paired.
  if (ownFont) target.SetObjectFont(std::nullopt, std::nullopt);
}

void Scalebar::DrawD2D(DrawTarget& target, bool) { Draw(target, false); }
void Scalebar::DrawGdi(DrawTarget& target, bool) { Draw(target, true); }

// Appends 32 bytes after the base record; ReadRecord takes the fields in this order, so a change
// here must be matched there. The metres go out as their raw 64-bit pattern and come back without
// rounding.
bool Scalebar::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  PutU32(c, fontPercent);
  PutU32(c, textColour);
  PutU32(c, background);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &metres, 8);
  PutU64(c, bits);
  PutI32(c, pixels);
  PutU32(c, flags);
  PutI32(c, rotation);
  return true;
}

bool Scalebar::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  std::uint64_t bits = 0;
  in.U32(fontPercent);
  in.U32(textColour);
  in.U32(background);
  in.U64(bits);
  std::memcpy(&metres, &bits, 8);
  in.I32(pixels);
  in.U32(flags);
  // Records before version 7 hold no rotation, and the bar keeps the one it was built with.
  if (version >= 7) in.I32(rotation);
  if (!in.ok()) return false;
  // Version 7 has a rotation but still pixel sizes, so this test includes 7. The height comes from
  // the set, which the bar must belong to by now, or both sizes become 100.
  if (version <= 7) {
    // Older records kept the sizes in image pixels.
    const std::int32_t h = ImageHeight();
    auto percent = [h](std::int64_t stored, std::int64_t unit) {
      if (h < 1) return 100;
      // MulDiv(stored, 102400, unit x h), rounded half away from zero.
      const std::int64_t p = stored * 102400, d = unit * h;
      // Inverse of PercentOfHeight: a font of 16 pixels in an image 1024 high gives 16 x 102400 /
      // (16 x 1024) = 100. Results outside the allowed range are replaced by 100, not clamped.
      const std::int64_t v = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
      return v >= kMinScalePercent && v <= kMaxScalePercent ? static_cast<std::int32_t>(v) : 100;
    };
    fontPercent = static_cast<std::uint32_t>(percent(fontPercent, 16));
    logpen.width = percent(logpen.width, 8);
  }
  return true;
}

// Installs two makers: one for blank bars, which have no length until their fields are filled, and
// one for bars with a given anchor and length. Both keep a copy of `style` and call it for each
// bar, so new defaults reach later bars only.
void RegisterScalebarKind(MeasureSession& session, std::function<ScalebarDefaults()> style) {
  session.RegisterKind(KindClass::Scalebar, [style](std::int32_t, MeasureSession&) {
    return std::make_unique<Scalebar>(IPoint{}, style ? style() : ScalebarDefaults{}, 0.0, -1);
  });
  session.scaleBar.build = [style](const IPoint& anchor, double metres, std::int32_t pixels) -> std::unique_ptr<Mobj> {
    return std::make_unique<Scalebar>(anchor, style ? style() : ScalebarDefaults{}, metres, pixels);
  };
}

}  // namespace lumavist::measure
