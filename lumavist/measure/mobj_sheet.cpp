// The object base's property rows: the shared row builders, the handlers of edited rows, the
// user-measurement rows and the label measures a new object starts with.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Turns an object's fields and measured values into property rows, and takes edited appearance
// rows back. Value rows follow one path: a Format method yields a text and a success flag, and
// `ValueRow` shows the text or the "ids_na" entry. The Apply handlers recognise a row by its type
// number, store the new value and, on a real change, go through `Changed` to redraw and raise the
// appearance event. Builder and handler must therefore agree on the numbers. User measurements
// come from the session's registry and are evaluated on demand for finished objects only.
std::u16string NameText(const Mobj& o) {
  // A name may fill all 64 units without a terminator; the search then returns the end and the
  // whole array is used.
  const auto end = std::find(o.name.begin(), o.name.end(), u'\0');
  return std::u16string(o.name.begin(), end);
}

// A value row, "ids_na" when the value is missing.
void ValueRow(const Mobj& o, ResultSheet& sheet, std::u16string_view caption, bool ok, const std::u16string& value,
              std::int32_t type) {
  sheet.AddTextRow(caption, ok ? value : ObjectText(o, "ids_na"), type);
}

// Digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
std::u16string Decimal(std::int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

void Mobj::AddNameRow(ResultSheet& sheet) const { sheet.AddStringRow(23, AbbreviateText(NameText(*this), false)); }

void Mobj::AddLabelColourRow(ResultSheet& sheet) const {
  const MeasurementSet* set = Set();
  sheet.AddIntPairRow(kRowLabelColour, static_cast<std::int32_t>(labelColor),
                      static_cast<std::int32_t>(set ? set->Session().labelColor : 255));
}

void Mobj::AddLabelItemsRow(ResultSheet& sheet) const {
  ResultRow row;
  row.type = 17;
  row.value = GetMeasureKind();
  row.second = GetCategory();
  // The mix travels as a signed number; `ApplyLabelItems` casts it back to the same 64 bits and
  // takes `keys` as the new item list.
  row.third = static_cast<std::int64_t>(labelMix);
  row.keys = labelItems;
  sheet.typedRows.push_back(std::move(row));
}

// Types 1, 2 and 3 are the numbers `ApplyPenProperty` switches on for width, colour and style.
void Mobj::AddStyleRows(ResultSheet& sheet, std::uint32_t defaultColour) const {
  sheet.AddIntRangeRow(1, logpen.width, 0, 8);
  sheet.AddIntPairRow(2, static_cast<std::int32_t>(logpen.color), static_cast<std::int32_t>(defaultColour));
  sheet.AddIntRangeRow(3, static_cast<std::int32_t>(logpen.style), 0, 4);
}

// `ApplyFillProperty` takes types 4 and 5 back. The width and height text rows also use 4 and 5,
// so a number identifies a row only together with the builder that added it.
void Mobj::AddFillRows(ResultSheet& sheet, std::uint32_t defaultFillColour) const {
  sheet.AddIntRow(4, bBrush);
  sheet.AddIntPairRow(5, static_cast<std::int32_t>(logbrush.color), static_cast<std::int32_t>(defaultFillColour));
}

namespace {
// A calibrated object shows length units with the set decimals, so 250 pixels at 100 pixels per
// unit reads as 2.5; otherwise the whole pixel count is shown without decimals.
void PixelCountRow(const Mobj& o, ResultSheet& sheet, std::int64_t pixels, std::string_view key, std::int32_t type) {
  const std::u16string value = o.IsCalibrated() ? Utf16FromUtf8(FormatSingle(double(pixels) / o.PixelsPerUnit(), o.Decimals()))
                                                : Decimal(pixels);
  sheet.AddTextRow(ObjectText(o, key), value, type);
}
}  // namespace

void Mobj::AddWidthRow(ResultSheet& sheet) const {
  // The edges can be swapped after a handle drag, so the absolute difference is taken: left 50 and
  // right 10 give 40. Widening first keeps the subtraction from overflowing int32.
  PixelCountRow(*this, sheet, std::llabs(std::int64_t{rect.right} - rect.left), "ids_width", 4);
}

void Mobj::AddHeightRow(ResultSheet& sheet) const {
  PixelCountRow(*this, sheet, std::llabs(std::int64_t{rect.bottom} - rect.top), "ids_height", 5);
}

void Mobj::AddCoordinateRow(ResultSheet& sheet, std::u16string_view caption, const IPoint& p) const {
  std::u16string value;
  if (IsCalibrated()) {
    const double ppu = PixelsPerUnit();
    value = Utf16FromUtf8(FormatPoint(p.x / ppu, p.y / ppu, Decimals()));
  } else {
    // Uncalibrated integer coordinates stay whole, as in "(12, 34)", whereas `AddPointPairRow`
    // formats its fractional points with decimals in either case.
    value = u"(" + Decimal(p.x) + u", " + Decimal(p.y) + u")";
  }
  sheet.AddTextRow(caption, value, 12);
}

void Mobj::AddPointPairRow(ResultSheet& sheet, std::u16string_view caption, const DPoint& p) const {
  const double ppu = IsCalibrated() ? PixelsPerUnit() : 1.0;
  sheet.AddTextRow(caption, Utf16FromUtf8(FormatPoint(p.x / ppu, p.y / ppu, Decimals())), 13);
}

void Mobj::AddAreaRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatArea(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_sheet4"), ok, v, 1);
}

void Mobj::AddLengthRow(ResultSheet& sheet, std::u16string_view caption) const {
  std::u16string v;
  const bool ok = FormatLength(v);
  ValueRow(*this, sheet, caption, ok, v, 0);
}

void Mobj::AddMeanSegmentLengthRow(ResultSheet& sheet, std::u16string_view caption) const {
  std::u16string v;
  const bool ok = FormatMeanSegmentLength(v);
  ValueRow(*this, sheet, caption, ok, v, 17);
}

void Mobj::AddSegmentLengthStdDevRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatSegmentLengthStdDev(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_starddev"), ok, v, 22);
}

void Mobj::AddSegmentCountRow(ResultSheet& sheet, std::u16string_view caption) const {
  std::u16string v;
  // Without a count the row is left out altogether instead of showing "ids_na".
  if (FormatSegmentCount(v)) sheet.AddTextRow(caption, v, 24);
}

void Mobj::AddLastSegmentRow(ResultSheet& sheet, std::u16string_view caption) const {
  double length = 0;
  // Index -1 asks for the last segment. There is no Format method for this value, so the finite
  // check is made here.
  const bool ok = GetSegmentLength(-1, length) && std::isfinite(length);
  ValueRow(*this, sheet, caption, ok, ok ? Utf16FromUtf8(FormatSingle(length, Decimals())) : u"", 14);
}

void Mobj::AddMeanAngleRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatMeanSegmentAngle(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_avgang"), ok, v, 18);
}

void Mobj::AddAngleStdDevRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatSegmentAngleStdDev(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_starddev"), ok, v, 22);
}

// Normally one row in the session's angle unit; with `showAllAngle` on, three rows give the same
// angle in each unit.
void Mobj::AddAngleValueRows(ResultSheet& sheet) const {
  const MeasurementSet* set = Set();
  if (!set || !set->Session().showAllAngle) {
    std::u16string v;
    const bool ok = FormatAngle(v);
    ValueRow(*this, sheet, ObjectText(*this, "ids_angle"), ok, v, 2);
    return;
  }
  double a = 0, b = 0;
  // The second angle is optional: without it each row shows a single value, but one that exists
  // and is not finite turns the rows into "ids_na".
  const bool hasB = GetSecondAngle(b);
  const bool ok = GetAngle(a);
  static constexpr const char* kUnitKeys[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
  static constexpr double kFactors[3] = {1.0, kDegreesPerRadian, kPiPerRadian};
  for (int u = 0; u < 3; ++u) {
    const std::u16string caption = ObjectText(*this, "ids_angle") + u" (" + ObjectText(*this, kUnitKeys[u]) + u")";
    // Angles arrive in radians, so factor 1 leaves 1.5708 as it is and `kDegreesPerRadian` makes
    // it 90.
    const double f = kFactors[u];
    const std::string text = hasB ? FormatPair(a * f, b * f, Decimals()) : FormatSingle(a * f, Decimals());
    ValueRow(*this, sheet, caption, ok && std::isfinite(a) && (!hasB || std::isfinite(b)), Utf16FromUtf8(text), 2);
  }
}

void Mobj::AddCentreRow(ResultSheet& sheet, std::u16string_view caption) const {
  std::u16string v;
  const bool ok = FormatCentre(v);
  ValueRow(*this, sheet, caption, ok, v, 6);
}

void Mobj::AddDiameterRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatDiameter(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_sheet3"), ok, v, 8);
}

void Mobj::AddRadiusRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatRadius(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_radius"), ok, v, 7);
}

void Mobj::AddDistanceRow(ResultSheet& sheet, std::u16string_view caption) const {
  std::u16string v;
  const bool ok = FormatDistance(v);
  ValueRow(*this, sheet, caption, ok, v, 10);
}

void Mobj::AddEccentricityRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatEccentricity(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_ecce"), ok, v, 9);
}

void Mobj::AddHollownessRow(ResultSheet& sheet) const {
  std::u16string v;
  const bool ok = FormatHollowness(v);
  ValueRow(*this, sheet, ObjectText(*this, "ids_hollowness"), ok, v, 26);
}

void Mobj::AddIntensityRow(ResultSheet& sheet) {
  const MeasurementSet* set = Set();
  if (!set || !set->Image()) return;
  double mean = 0;
  // The local mean serves only as the success test; the row is built from `intensityCache`, so
  // this call has to come first.
  if (!GetMeanIntensityCached(mean, true)) return;
  sheet.intensityRows.push_back(intensityCache);
}

void Mobj::AddAngleObjectRow(ResultSheet& sheet) { sheet.AddObjectRow(this, ObjectText(*this, "ids_angle"), 16); }

void Mobj::AddSlopeRow(ResultSheet& sheet, const IPoint& v) const {
  const std::u16string caption = ObjectText(*this, "ids_slope");
  // Testing y first makes a zero vector read as slope 0. A vertical one has no slope and must not
  // reach the division below. For (4, -2) the result is 0.5.
  if (v.y == 0) {
    sheet.AddTextRow(caption, Utf16FromUtf8(FormatSingle(0.0, Decimals())), 3);
  } else if (v.x == 0) {
    sheet.AddTextRow(caption, ObjectText(*this, "ids_na"), 3);
  } else {
    // y grows downwards in the image; the slope is shown for y growing upwards.
    sheet.AddTextRow(caption, Utf16FromUtf8(FormatSingle(-double(v.y) / double(v.x), Decimals())), 3);
  }
}

namespace {
// Call this after the new value is stored. It raises the appearance event and does not go through
// `NotifyChanged`, which is meant for geometry and values.
void Changed(Mobj& o) {
  o.RequestRedraw();
  o.NotifyLayerEvent(kEventAppearance);
}
}  // namespace

bool Mobj::ApplyLabelItems(const ResultRow& row) {
  if (row.type != 17) return false;
  const auto mix = static_cast<std::uint64_t>(row.third);
  // The lists are compared in order, so the same items rearranged count as a change.
  if (mix == labelMix && row.keys == labelItems) return true;
  labelMix = mix;
  labelItems = row.keys;
  Changed(*this);
  return true;
}

bool Mobj::ApplyLabelPos(const ResultRow& row) {
  if (row.type != 28) return false;
  const auto pos = static_cast<std::uint8_t>(row.value);
  if (pos == labelpos) return true;
  labelpos = pos;
  Changed(*this);
  return true;
}

bool Mobj::ApplyPenProperty(const ResultRow& row) {
  bool changed = false;
  switch (row.type) {
    case 1:
      // The comparison must precede the assignment, or no edit would ever count as a change.
      changed = logpen.width != row.value;
      logpen.width = row.value;
      break;
    case 2:
      changed = logpen.color != static_cast<std::uint32_t>(row.value);
      logpen.color = static_cast<std::uint32_t>(row.value);
      break;
    case 3:
      changed = logpen.style != static_cast<std::uint32_t>(row.value);
      logpen.style = static_cast<std::uint32_t>(row.value);
      break;
    default:
      return false;
  }
  if (changed) Changed(*this);
  return true;
}

bool Mobj::ApplyFillProperty(const ResultRow& row) {
  bool changed = false;
  if (row.type == 4) {
    const std::int32_t on = row.value != 0 ? 1 : 0;
    // Only on or off matters: a stored 5 and an incoming 1 are both on, so the 5 stays and no
    // event is raised.
    changed = (bBrush != 0) != (on != 0);
    if (changed) bBrush = on;
  } else if (row.type == 5) {
    changed = logbrush.color != static_cast<std::uint32_t>(row.value);
    logbrush.color = static_cast<std::uint32_t>(row.value);
  } else {
    return false;
  }
  if (changed) Changed(*this);
  return true;
}

bool Mobj::FillProperties(ResultSheet& sheet, bool useCache) {
  MeasurementSet* set = Set();
  // User rows need a set, a registry and bit 4 of the sheet's mask; lacking one of these is not a
  // failure and still returns true.
  if (!set || !set->Session().userMeasures || !(sheet.mask & 4)) return true;
  MeasureSession& session = set->Session();
  for (const UserMeasureEntry& e : *session.userMeasures) {
    // Entries flagged `objectType`, those without a key and those of other kinds get no row.
    if (e.objectType || e.key.empty() || e.kind != GetMeasureKind()) continue;
    const std::u16string caption = !e.caption.empty() ? e.caption : session.Translate(LabelItemCaptionKey(e.labelItem));
    std::optional<std::string> value;
    // An unfinished object shows "ids_na" without evaluating anything. A finished one takes the
    // cached text when allowed and present, else evaluates.
    if (finished) {
      if (useCache) {
        if (auto it = attributes.find(e.key); it != attributes.end()) value = it->second;
      }
      // `EvaluateMeasure` files its text under the key, which is why the lookup can be
      // dereferenced straight after a success. With `useCache` off, the measurement is evaluated
      // even if a text is already cached.
      if (!value && EvaluateMeasure(e.key)) value = *FindAttribute(e.key);
    }
    sheet.AddTextRow(caption, value ? Utf16FromUtf8(*value) : session.Translate("ids_na"), 29);
  }
  return true;
}

// Appends to `labelItems` without clearing it or looking for duplicates, so it suits an object
// that has just been created. Items follow the order of the measurement registry, not that of the
// defaults list.
void Mobj::AddDefaultLabelMeasures(const MeasureSession& session) {
  if (!session.userMeasures || !session.labelDefaults) return;
  const std::int32_t kind = GetMeasureKind();
  const LabelDefaultEntry* defaults = nullptr;
  for (const UserMeasureEntry& e : *session.userMeasures) {
    if (e.kind == 0 || e.kind != kind) continue;
    // The defaults are looked up at the first matching measurement and then reused. The first
    // entry naming this kind wins; later ones are ignored.
    if (!defaults) {
      for (const LabelDefaultEntry& d : *session.labelDefaults) {
        if (std::find(d.kinds.begin(), d.kinds.end(), kind) != d.kinds.end()) {
          defaults = &d;
          break;
        }
      }
    }
    if (defaults && LookupStringFlag(e.id, defaults->enabled) != 0) labelItems.push_back(e.id);
  }
}

bool Mobj::IsBeingEdited() const {
  const MeasurementSet* set = Set();
  // The session's hook may be unset, so it is tested before the call; without a set or a hook the
  // answer is false.
  return set && set->Session().isBeingEdited && set->Session().isBeingEdited(this);
}

}  // namespace lumavist::measure
