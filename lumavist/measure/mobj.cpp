/*
 * Gives every measured object its shared behaviour: record storage, cached values, naming, label
 * building and placing, handles, and change notices. An object reaches its surroundings through
 * `layer`, whose owner is the set, and from there the session with its callbacks and settings;
 * most methods fall back to a default when that chain is broken. Label items select which user
 * measurements are evaluated into the attribute caches, and the label text is built from those
 * caches. The layout pass stores `labelRect`, which hit testing and label dragging then read, so
 * it has to run before them.
 */
#include "measure/mobj.h"

#include <algorithm>

#include "measure/label_items.h"
#include "measure/label_layout.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "platform/utf16.h"

namespace lumavist::measure {

namespace {
// Below this a resolution counts as none.
constexpr std::uint64_t kNameBit = std::uint64_t{1} << kLabelName;

// Widening char by char works because `to_string` yields only ASCII digits and a minus sign.
std::u16string Decimal(std::int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The sums are formed in 64 bits, so an offset near the 32-bit limits is clamped by `Saturate` and
// does not overflow first.
IRect Shifted(const IRect& r, const IPoint& by) {
  return {Saturate(std::int64_t{r.left} + by.x), Saturate(std::int64_t{r.top} + by.y),
          Saturate(std::int64_t{r.right} + by.x), Saturate(std::int64_t{r.bottom} + by.y)};
}

void Truncate(std::u16string& s) {
  if (s.size() > kMaxLabelTextUnits) s.resize(kMaxLabelTextUnits);
}
}  // namespace

void ShapeInfo::Clear() {
  outer.clear();
  inner.clear();
  code = -1;
  pointCount = 0;
  valueCount = 0;
  name.clear();
  last = 0;
}

// Decodes UTF-8 leniently: a malformed sequence costs one byte and yields one U+FFFD, then
// decoding resumes at the next byte. The overlong pair C0 80 therefore becomes two U+FFFD.
std::u16string Utf16FromUtf8(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Stands for a stray continuation byte or an impossible lead byte, which match neither branch
    // below.
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b >> 5) == 6 || (b >> 4) == 14 || (b >> 3) == 30) {
      len = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
      // Strips the length marker from the lead byte. For E2 82 AC, `len` is 3, the mask is 0x0F
      // and `v` starts at 2; the two continuation bytes make it 0x82 and then 0x20AC.
      std::uint32_t v = b & (0x7F >> len);
      // A sequence cut off by the end of the text must fail here, before the loop reads past it.
      bool good = i + len <= s.size();
      for (std::size_t k = 1; good && k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        good = (c >> 6) == 2;
        v = (v << 6) | (c & 0x3F);
      }
      // Smallest code point that needs each length, indexed by `len`; a lower value is an overlong
      // form and is refused, as are surrogates and values above 0x10FFFF.
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (good && v >= least[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
      } else {
        // Step over the lead byte only, so that a valid character right after a broken sequence is
        // still decoded.
        len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void AppendLabelLine(std::u16string& label, std::u16string_view value, std::u16string_view caption,
                     bool withCaption) {
  // The break goes before a line, not after it, so the finished label has no trailing newline and
  // an empty label gets none.
  if (!label.empty()) label += u'\n';
  if (withCaption) {
    label += caption;
    label += u": ";
  }
  label += value;
}

Mobj::Mobj(std::int32_t cat) : category(cat) {}
Mobj::Mobj(std::int32_t cat, const IRect& r) : rect(r), category(cat) {}
Mobj::Mobj(std::int32_t cat, const IRect& r, std::uint32_t labelColorSetting)
    : rect(r), category(cat), labelColor(labelColorSetting) {}

// Goes further than `ClearUserValues`: it also drops the choice of label items, so it suits
// replacing the whole object and not a mere change of geometry.
void Mobj::ClearCache() {
  // A count of -1 marks the intensity cache as empty; see `GetMeanIntensityCached`.
  intensityCache.count = -1;
  labelItems.clear();
  ClearUserValues();
}

bool Mobj::PushLua(LuaTable& table) const {
  std::u16string name;
  // The result can be ignored: without a name `FormatName` leaves the text empty, and the script
  // gets an empty string.
  FormatName(name);
  // Scripts get 8-bit text, UTF-8 here; an unpaired surrogate arrives as U+FFFD.
  table.Set("name", platform::Utf16ToUtf8(name));
  return true;
}

// Asks the session's evaluator for `key` and caches the answer. An unfinished object, a missing
// set or a failed evaluation returns false and leaves earlier cache entries as they were.
bool Mobj::EvaluateMeasure(const std::string& key) {
  MeasurementSet* set = Set();
  if (!finished || !set || !set->Session().evaluateMeasure) return false;
  auto value = set->Session().evaluateMeasure(*this, key);
  if (!value) return false;
  attributes.insert_or_assign(key, std::move(value->text));
  if (value->number) {
    attributeNumbers.insert_or_assign(key, *value->number);
  } else {
    // The new value is text only, so a number left from an earlier evaluation would no longer
    // belong to it.
    attributeNumbers.erase(key);
  }
  return true;
}

const std::string* Mobj::FindAttribute(const std::string& key) const {
  const auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}

// Succeeds only for values that came with a number; a cached text alone gives false and leaves
// `out` untouched.
bool Mobj::GetAttributeValue(const std::string& key, double& out) const {
  const auto it = attributeNumbers.find(key);
  if (it == attributeNumbers.end()) return false;
  out = it->second;
  return true;
}

void Mobj::ClearUserValues() {
  attributes.clear();
  attributeNumbers.clear();
}

// Returns the number of a user measurement, evaluating it when it is not cached or the cache is
// refused.
bool Mobj::GetUserValue(const std::string& key, double& out, bool useCache) {
  // The presence of the text decides whether the value is cached. A text without a number thus
  // fails at once and is not evaluated again.
  if (useCache && FindAttribute(key)) return GetAttributeValue(key, out);
  MeasurementSet* set = Set();
  if (!set || !set->Session().userMeasures) return false;
  const auto& measures = *set->Session().userMeasures;
  const std::int32_t kind = GetMeasureKind();
  // Only a measurement registered for this object's kind qualifies; entries with an `objectType`
  // are skipped, even when the key matches.
  if (std::none_of(measures.begin(), measures.end(),
                   [&](const UserMeasureEntry& e) { return e.key == key && !e.objectType && e.kind == kind; }))
    return false;
  return EvaluateMeasure(key) && GetAttributeValue(key, out);
}

// Both rectangles are normalized first, since either may have its corners swapped. Touching edges
// count as inside.
bool Mobj::IsInRect(const IRect& outer) const {
  const IRect r = rect.Normalized();
  const IRect o = outer.Normalized();
  return r.left >= o.left && r.right <= o.right && r.top >= o.top && r.bottom <= o.bottom;
}

// The items that fit the record's limits: overlong ones are skipped and the list stops at the
// maximum count. `RecordSize` and `WriteRecord` both rely on this one selection, which keeps the
// stored size equal to the bytes written.
std::vector<const std::string*> Mobj::StorableLabelItems() const {
  std::vector<const std::string*> out;
  for (const std::string& item : labelItems) {
    if (out.size() == kMaxStoredLabelItems) break;
    if (item.size() <= kMaxStoredLabelItemBytes) out.push_back(&item);
  }
  return out;
}

std::uint32_t Mobj::RecordSize() const {
  std::uint32_t size = kBaseRecordSize;
  // Each item takes one length byte plus its text, so items of 4 and 6 bytes add 12.
  for (const std::string* item : StorableLabelItems()) size += 1 + static_cast<std::uint32_t>(item->size());
  return size;
}

// Writes the record in its newest layout and moves `c` past it; the caller provides at least
// `RecordSize()` bytes. Field order and widths must match `ReadRecord`, which starts after the
// size and category. Coordinates are stored relative to (`dx`, `dy`).
bool Mobj::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  PutU32(c, RecordSize());
  PutI32(c, category);
  PutI32(c, rect.left - dx);
  PutI32(c, rect.top - dy);
  PutI32(c, rect.right - dx);
  PutI32(c, rect.bottom - dy);
  PutI32(c, bPen);
  PutU32(c, logpen.style);
  PutI32(c, logpen.width);
  // Fills the slot that `ReadRecord` takes into `widthY` and discards; dropping it would shift
  // every later field.
  PutI32(c, 0);
  PutU32(c, logpen.color);
  PutI32(c, bBrush);
  PutU32(c, logbrush.style);
  PutU32(c, logbrush.color);
  PutU32(c, static_cast<std::uint32_t>(logbrush.hatch));
  PutU8(c, 0);  // the single label item of old records
  PutI32(c, labelOffset.x);
  PutI32(c, labelOffset.y);
  for (const char16_t u : name) PutU16(c, static_cast<std::uint16_t>(u));
  PutU8(c, labelpos);
  PutU64(c, labelMix);
  const auto items = StorableLabelItems();
  PutU8(c, static_cast<std::uint8_t>(items.size()));
  for (const std::string* item : items) {
    PutU8(c, static_cast<std::uint8_t>(item->size()));
    std::copy(item->begin(), item->end(), c);
    c += item->size();
  }
  PutU32(c, labelColor);
  return true;
}

// Reads what follows the size and category. Fields that came with later versions are read only
// from the version that has them, so an old record leaves the others at their present values. When
// the reader runs into an error the result is false, `finished` is not set here, and the fields
// may be partly overwritten.
bool Mobj::ReadRecord(RecordReader& in, std::uint32_t, std::int32_t version) {
  // Items and cached values from before the read must not survive, because records below version
  // 20 carry no item list to replace them.
  ClearCache();
  std::int32_t widthY = 0;
  std::uint32_t hatch = 0;
  in.I32(rect.left);
  in.I32(rect.top);
  in.I32(rect.right);
  in.I32(rect.bottom);
  in.I32(bPen);
  in.U32(logpen.style);
  in.I32(logpen.width);
  in.I32(widthY);
  in.U32(logpen.color);
  in.I32(bBrush);
  in.U32(logbrush.style);
  in.U32(logbrush.color);
  in.U32(hatch);
  logbrush.hatch = hatch;
  if (version >= 4) {
    std::uint8_t legacyItem = 0;
    in.U8(legacyItem);
    in.I32(labelOffset.x);
    in.I32(labelOffset.y);
    for (char16_t& u : name) {
      std::uint16_t v = 0;
      in.U16(v);
      u = static_cast<char16_t>(v);
    }
    if (version >= 11) in.U8(labelpos);
    if (version >= 15) {
      in.U64(labelMix);
    } else {
      // Older records name a single label item by number, which becomes one bit of the mask: 3
      // gives 8. The modulo keeps the shift within 64 bits for any byte value.
      labelMix = std::uint64_t{1} << (legacyItem % 64);
    }
    if (version >= 20) {
      std::uint8_t count = 0;
      in.U8(count);
      labelItems.resize(count);
      for (std::string& item : labelItems) {
        std::uint8_t length = 0;
        in.U8(length);
        item.resize(length);
        in.Bytes(item.data(), length);
      }
      const MeasurementSet* set = Set();
      // Drops items whose measurement is not registered in this session. `layer` has to be set
      // before reading, since without a set the list to compare with is empty.
      FilterLabelItems(set ? set->Session().userMeasureKeys : std::vector<std::string>{});
    }
    if (version >= 21) in.U32(labelColor);
  }
  if (!in.ok()) return false;
  // Set only after the whole record was read, because evaluation and the intensity image depend on
  // it.
  finished = true;
  return true;
}

// Removes empty keys too, even if the registered list should contain one.
void Mobj::FilterLabelItems(const std::vector<std::string>& registered) {
  std::erase_if(labelItems,
                [&](const std::string& key) { return key.empty() || !ContainsString(key, registered); });
}

MeasurementSet* Mobj::Set() const { return layer ? layer->Owner() : nullptr; }

std::u16string ObjectText(const Mobj& o, std::string_view key) {
  const MeasurementSet* set = o.Set();
  return set ? set->Session().Translate(key) : Utf16FromUtf8(key);
}

// Converts the resolution in pixels per metre to pixels per current unit: 2000 with a unit ratio
// of 1000 gives 2. Without a usable resolution or ratio the answer is 1, so lengths come out in
// pixels.
double Mobj::PixelsPerUnit() const {
  const MeasurementSet* set = Set();
  if (!set) return 1;
  const double r = set->Resolution();
  const double u = set->Session().CurrentUnitRatio();
  // Written as negated comparisons so that a NaN also falls back to 1.
  if (!(r > kResolutionEpsilon) || !(u > 0)) return 1;
  return r / u;
}

const image::PackedDib* Mobj::IntensityImage() const {
  const MeasurementSet* set = Set();
  return finished && set ? set->Image() : nullptr;
}

// Returns the cached mean, or measures afresh when the cache is empty or refused. On failure the
// cache is emptied and `mean` is not written.
bool Mobj::GetMeanIntensityCached(double& mean, bool useCache) {
  if (!useCache || intensityCache.count == -1) {
    IntensityStats fresh;
    fresh.count = 0;
    if (!GetMeanIntensity(fresh)) {
      intensityCache.count = -1;
      return false;
    }
    // A measurement that succeeded must not carry the empty mark, or every later call would
    // measure again.
    if (fresh.count == -1) fresh.count = 0;
    intensityCache = fresh;
  }
  mean = intensityCache.mean;
  return true;
}

void Mobj::GetShapeInfo(ShapeInfo& shape) const { FormatName(shape.name); }

void Mobj::Zoom(std::int32_t& numerator, std::int32_t& denominator) const {
  numerator = denominator = 1;
  if (const MeasurementSet* set = Set()) {
    numerator = set->Selection().zoomNumerator;
    denominator = set->Selection().zoomDenominator;
  }
}

IPoint Mobj::ScrollOffset() const {
  const MeasurementSet* set = Set();
  return set ? IPoint{set->Selection().scrollX, set->Selection().scrollY} : IPoint{};
}

// Tells the session while the layer link is still in use, so an object must not outlive its layer
// or set with `layer` still pointing there. The derived part is already gone at this point: the
// callback can use the pointer as an identity but not call derived overrides through it.
Mobj::~Mobj() {
  if (const MeasurementSet* set = Set()) {
    if (set->Session().objectDestroyed) set->Session().objectDestroyed(this);
  }
}

// The handle's box in image coordinates. Its half size is divided by the zoom so that handles keep
// their size on screen: 3 at zoom 2:1 covers 1.5 image pixels each way.
bool Mobj::GetHandleRect(std::int32_t handle, DPoint& topLeft, DPoint& bottomRight) const {
  DPoint p;
  if (!GetHandlePos(handle, p)) return false;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const double half = (set ? set->Session().handleHalfSize : 3) * static_cast<double>(den) / (num ? num : 1);
  topLeft = {p.x - half, p.y - half};
  bottomRight = {p.x + half, p.y + half};
  return true;
}

// Returns the 1-based handle under the image point, or 0. Where handles overlap, as on a tiny
// object, the lowest number wins.
std::int32_t Mobj::HandleAt(const IPoint& p) const {
  const std::int32_t n = GetHandleCount();
  for (std::int32_t h = 1; h <= n; ++h) {
    DPoint tl, br;
    if (!GetHandleRect(h, tl, br)) continue;
    if (p.x >= tl.x && p.x <= br.x && p.y >= tl.y && p.y <= br.y) return h;
  }
  return 0;
}

// Handles run from the left/top corner through the top middle and on round the rectangle. The
// rectangle is not normalized, so handle 1 stays with `left` and `top` even when these lie right
// or below.
bool Mobj::GetHandlePos(std::int32_t handle, DPoint& out) const {
  const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  const double mx = (l + r) / 2, my = (t + b) / 2;
  switch (handle) {
    case 1: out = {l, t}; return true;
    case 2: out = {mx, t}; return true;
    case 3: out = {r, t}; return true;
    case 4: out = {r, my}; return true;
    case 5: out = {r, b}; return true;
    case 6: out = {mx, b}; return true;
    case 7: out = {l, b}; return true;
    case 8: out = {l, my}; return true;
    default: return false;
  }
}

void Mobj::DrawHandlesD2D(DrawTarget& target) const {
  const std::int32_t n = GetHandleCount();
  if (n < 1) return;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const float s = static_cast<float>(set ? set->Session().handleHalfSize : 3);
  const StrokePen pen{logpen.color, kPenSolid, 1.0};
  std::vector<DPoint> drawn;
  for (std::int32_t h = 1; h <= n; ++h) {
    DPoint p;
    if (!GetHandlePos(h, p)) continue;
    const float x = static_cast<float>(num * p.x / den), y = static_cast<float>(num * p.y / den);
    const DPoint v{x, y};
    // Handles that meet at one view position are drawn once; a rectangle of zero width would
    // otherwise stroke the same boxes twice.
    if (std::find(drawn.begin(), drawn.end(), v) != drawn.end()) continue;
    drawn.push_back(v);
    // The extra unit on the right and bottom centres the box on the pixel: with half size 3 and x
    // 10 it spans 7 to 14.
    const double l = x - s, t = y - s, r = x + s + 1, b = y + s + 1;
    target.StrokeLine({l, t}, {r, t}, pen);
    target.StrokeLine({r, t}, {r, b}, pen);
    target.StrokeLine({r, b}, {l, b}, pen);
    target.StrokeLine({l, b}, {l, t}, pen);
  }
}

void Mobj::DrawHandlesGdi(DrawTarget& target) const {
  const std::int32_t n = GetHandleCount();
  if (n < 1) return;
  std::int32_t num = 1, den = 1;
  Zoom(num, den);
  const MeasurementSet* set = Set();
  const std::int32_t s = set ? set->Session().handleHalfSize : 3;
  std::vector<IPoint> drawn;
  for (std::int32_t h = 1; h <= n; ++h) {
    DPoint p;
    if (!GetHandlePos(h, p)) continue;
    // Positions become whole pixels before the comparison, so handles that differ only by a
    // fraction can merge here though they stay apart in `DrawHandlesD2D`.
    const IPoint v{SaturateDouble(num * p.x / den), SaturateDouble(num * p.y / den)};
    if (std::find(drawn.begin(), drawn.end(), v) != drawn.end()) continue;
    drawn.push_back(v);
    const double x = v.x, y = v.y;
    target.StrokeHandle({x - s, y - s}, {x + s + 1, y + s + 1}, logpen.color);
  }
}

// True when anything besides the name is chosen, by mask bit or by label item, and the object is
// complete.
bool Mobj::ShowsValues() const { return ((labelMix & ~kNameBit) != 0 || !labelItems.empty()) && IsComplete(); }

// Decides in order: category 7 shows no label, an object being edited can be hidden, a group can
// suppress its members' labels, and then a name or any values must be there to show.
bool Mobj::IsLabelShown() const {
  if (GetCategory() == 7) return false;
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  if (session && session->hideMoving && session->isBeingEdited && session->isBeingEdited(this)) return false;
  if (layer) {
    // A group that keeps its members' labels off shows its own label for them.
    if (const ObjectGroup* g = layer->FindGroupOf(this); g && !g->switchFlag) return false;
  }
  const bool autoName = session && session->autoName;
  // An automatic name counts as a name here without being formed, so `FormatName` may still come
  // back empty.
  if ((labelMix & kNameBit) && (name[0] != 0 || autoName)) return true;
  return ShowsValues();
}

// The user's name wins; otherwise the prefix for the object's kind and an ordinal. False leaves
// `out` empty.
bool Mobj::FormatName(std::u16string& out) const {
  out.clear();
  if (name[0] != 0) {
    // Stops at the first zero, or takes the whole field when it holds none.
    out.assign(name.data(), static_cast<std::size_t>(std::find(name.begin(), name.end(), u'\0') - name.begin()));
    return true;
  }
  const MeasurementSet* set = Set();
  if (!set || !set->Session().autoName || !set->Session().namePrefix) return false;
  const auto& prefixOf = set->Session().namePrefix;
  const std::u16string prefix = prefixOf(GetMeasureKind());
  if (prefix.empty()) return false;
  std::int32_t ordinal = 1;
  for (const auto& o : layer->Objects()) {
    if (o.get() == this) {
      out = prefix + Decimal(ordinal);
      return true;
    }
    // Compares prefixes, not kinds, so kinds sharing a prefix share one numbering. Objects with a
    // name of their own count as well: the third object with prefix "L" is "L3" even if the first
    // two were renamed. Reordering or deleting objects changes the ordinals.
    if (prefixOf(o->GetMeasureKind()) == prefix) ++ordinal;
  }
  return false;
}

// Appends one line per chosen user measurement, in registration order and not in the order of
// `labelItems`. Values are taken from the cache and evaluated on first need. True means `out`
// holds text, including text it held on entry.
bool Mobj::FormatLabelText(std::u16string& out) {
  MeasurementSet* set = Set();
  if (!set) return !out.empty();
  MeasureSession& session = set->Session();
  // With several items each line needs its caption to tell the values apart; a single one goes
  // without.
  const bool several = LabelHasSeveralItems(labelMix, labelItems);
  auto value = [&](const std::string& key) -> const std::string* {
    // A failed evaluation caches nothing, so it is tried again the next time the label is built.
    if (!FindAttribute(key)) EvaluateMeasure(key);
    return FindAttribute(key);
  };
  if (session.userMeasures) {
    const bool calibrated = IsCalibrated();
    for (const UserMeasureEntry& e : *session.userMeasures) {
      if (e.kind != GetMeasureKind() || e.key.empty() || !ContainsString(e.id, labelItems)) continue;
      if (const std::string* v = value(e.key)) AppendLabelLine(out, Utf16FromUtf8(*v), e, session, several, calibrated);
    }
    return !out.empty();
  }
  // Only keys registered: the key stands for the id and the caption.
  for (const std::string& key : session.userMeasureKeys) {
    if (key.empty() || !ContainsString(key, labelItems)) continue;
    if (const std::string* v = value(key)) AppendLabelLine(out, Utf16FromUtf8(*v), Utf16FromUtf8(key), several);
  }
  return !out.empty();
}

// Joins name and values into one text. A single item gives the form "L1=12.5", while several put
// the values on lines below the name.
bool Mobj::BuildLabelText(std::u16string& out) {
  out.clear();
  if (!IsLabelShown()) return false;
  if (labelMix & kNameBit) FormatName(out);
  std::u16string values;
  if (ShowsValues() && FormatLabelText(values)) {
    if (!out.empty()) out += LabelHasSeveralItems(labelMix, labelItems) ? u"\n" : u"=";
    out += values;
  }
  // Limits the text in UTF-16 units after joining, so the end of the values is what gets cut.
  Truncate(out);
  return !out.empty();
}

bool Mobj::NameLabel(std::u16string& out) const {
  out.clear();
  return (labelMix & kNameBit) && FormatName(out);
}

// The text's size has to be known first, because the box is laid out from the anchor and `code`.
// The frame appears only around a selected object's label and is left out for `noFrame`.
void Mobj::DrawLabelTextGdi(DrawTarget& target, std::u16string_view text, const IPoint& anchor, std::int32_t code,
                            bool noFrame) const {
  const TextSize size = target.MeasureText(text);
  if (size.height <= 0) return;
  const IRect box = LabelBoxAt(anchor, size, code);
  target.DrawText(text, box, labelColor);
  if (!IsSelected() || noFrame) return;
  StrokeDottedLabelFrame(target, box);
}

void Mobj::DrawLabelTextD2D(DrawTarget& target, std::u16string_view text, const IPoint& anchor, std::int32_t code,
                            bool noFrame) const {
  const TextSize size = target.MeasureText(text);
  if (size.width <= 0) return;
  const IRect box = LabelBoxAt(anchor, size, code);
  target.DrawText(text, box, labelColor);
  if (!IsSelected() || noFrame) return;
  StrokeDashedLabelFrame(target, box);
}

// Draws either one combined text (`HasValueLabel`) or the name and the extra labels separately.
// True means the label counts as shown, even if no text was drawn.
bool Mobj::DrawLabelGdi(DrawTarget& target, bool noFrame) {
  if (!IsLabelShown() || !target.HasLabelFont()) return false;
  IPoint anchor;
  const std::int32_t code = GetLabelAnchorView(anchor);
  if (HasValueLabel()) {
    std::u16string text;
    if (BuildLabelText(text) && code != kAnchorNone) DrawLabelTextGdi(target, text, anchor, code, noFrame);
    return true;
  }
  std::u16string text;
  if (NameLabel(text)) {
    if (code != kAnchorNone) {
      DrawLabelTextGdi(target, text, anchor, code, noFrame);
    } else {
      DrawExtraGdi(&target, false, noFrame);
    }
  }
  if (ShowsValues()) DrawExtraGdi(&target, false, noFrame);
  return true;
}

// Unlike the device-context path this needs no label font set on the target, and a name without an
// anchor is simply not drawn.
bool Mobj::DrawLabelD2D(DrawTarget& target, bool noFrame) {
  if (!IsLabelShown()) return false;
  IPoint anchor;
  const std::int32_t code = GetLabelAnchorView(anchor);
  if (HasValueLabel()) {
    std::u16string text;
    if (BuildLabelText(text) && code != kAnchorNone) DrawLabelTextD2D(target, text, anchor, code, noFrame);
    return true;
  }
  std::u16string text;
  if (NameLabel(text) && code != kAnchorNone) DrawLabelTextD2D(target, text, anchor, code, noFrame);
  if (ShowsValues()) DrawExtraD2D(&target, false, noFrame);
  return true;
}

void Mobj::UpdateLabelRectD2D(DrawTarget& measure) { UpdateLabelRect(measure, false); }

void Mobj::UpdateLabelRectGdi(DrawTarget& measure) { UpdateLabelRect(measure, true); }

// The two paths differ in one place: the device-context path lays out the extra labels
// where a name label has no anchor.
void Mobj::UpdateLabelRect(DrawTarget& measure, bool gdi) {
  // Cleared before the visibility test, so that a hidden label leaves no stale rectangle for
  // `HitTestLabel` to find.
  labelRect = {};
  ResetExtraRects();
  if (!IsLabelShown()) return;
  IPoint anchor;
  const std::int32_t code = GetLabelAnchorView(anchor);
  const IPoint scroll = ScrollOffset();
  auto place = [&](const std::u16string& text) {
    const IRect box = LabelBoxAt(anchor, measure.MeasureText(text), code);
    // Adding the scroll offset makes the rectangle independent of scrolling: a box at x 40 with
    // `scrollX` 100 is stored at 140. Points given to `HitTestLabel` must be in the same
    // unscrolled view pixels.
    labelRect = Shifted(box, scroll);
  };
  auto measureExtras = [&] {
    if (gdi) {
      DrawExtraGdi(&measure, true, true);
    } else {
      // This path passes no target when only the rectangles are wanted, whereas the device-context
      // path needs one.
      DrawExtraD2D(nullptr, true, true);
    }
  };
  std::u16string text;
  if (HasValueLabel()) {
    if (BuildLabelText(text) && code != kAnchorNone) place(text);
    return;
  }
  if (NameLabel(text)) {
    if (code != kAnchorNone) {
      place(text);
    } else if (gdi) {
      measureExtras();
    }
  }
  if (ShowsValues()) measureExtras();
}

// Part 0 is the main label; `part` is left alone on a miss. The right and bottom edges lie
// outside.
bool Mobj::HitTestLabel(const IPoint& viewPoint, std::int32_t& part) const {
  if (!InsideHalfOpen(labelRect, viewPoint)) return false;
  part = 0;
  return true;
}

// Handles part 0 only and needs a laid-out label. The image bounds are turned into view pixels to
// match `labelRect`, and `ClampLabelOffset` may adjust the step or refuse it before it is added to
// `labelOffset`.
void Mobj::MoveLabel(const IPoint& delta, std::int32_t part) {
  MeasurementSet* set = Set();
  if (part != 0 || labelRect.IsEmpty() || !set) return;
  IRect bounds = set->ImageBounds();
  set->ImageRectToView(bounds);
  IPoint d = delta;
  if (!ClampLabelOffset(d, labelRect, bounds)) return;
  labelOffset = {Saturate(std::int64_t{labelOffset.x} + d.x), Saturate(std::int64_t{labelOffset.y} + d.y)};
  RequestRedraw();
}

// Describes this one object by its layer's index and its position in that layer; -1 stands for a
// missing set or layer.
ChangeRecord Mobj::EventRecord(std::uint8_t flag) const {
  ChangeRecord r;
  r.flag = flag;
  r.count = 1;
  r.hasPositions = true;
  const MeasurementSet* set = Set();
  r.layerIndex = set ? set->IndexOfLayer(layer) : -1;
  r.positions = {layer ? layer->IndexOf(this) : -1};
  return r;
}

// Call after a change. `keepCaches` is for changes that leave the measured values valid; `notify`
// false drops the caches but tells nobody. Caches go first so that the panes and the hook read
// fresh values.
void Mobj::NotifyChanged(bool keepCaches, bool notify) {
  if (!keepCaches) {
    ClearUserValues();
    intensityCache.count = -1;
    if (layer) {
      // The group's cached values may be computed from its members, so they expire with this
      // object's.
      if (ObjectGroup* g = layer->FindGroupOf(this)) g->ClearUserValues();
    }
  }
  if (!notify) return;
  const ChangeRecord record = EventRecord(keepCaches ? 1 : 0);
  MeasurementSet* set = Set();
  // Without a set only the property grid and the hook hear of it.
  MeasureSession* session = set ? &set->Session() : nullptr;
  if (!session) return;
  // A silent set still had its caches cleared above; only the announcements are held back.
  if (session->Silent(set)) return;
  // The list is touched only while it shows the objects of this very set, since the row comes from
  // this object's position.
  if (session->measureList && set == session->CurrentSet() && !session->measureList->ShowsRelation() &&
      set->CurrentLayer()) {
    session->measureList->RedrawObjectRows(set->CurrentLayer(), record.positions[0], keepCaches);
  }
  if (session->propertyGrid && session->propertyGrid->IsVisible()) session->propertyGrid->UpdateGeometry(keepCaches);
  if (session->hook) session->hook(kEventObjectsChanged, set->View(), record);
}

void Mobj::NotifyLayerEvent(std::int32_t code) {
  MeasurementSet* set = Set();
  if (!set) return;
  set->Session().NotifyMeasurementPanes(set, code, EventRecord(0));
}

// A hidden layer needs no repaint, but the change callback still runs and its result is returned;
// without a set the result is 0.
std::int32_t Mobj::RequestRedraw() {
  MeasurementSet* set = Set();
  if (!set) return 0;
  if (layer->visible) {
    set->Repaint();
  }
  return set->RunChangeCallback();
}

// Only repaints: neither layer visibility nor the change callback plays a part, unlike in
// `RequestRedraw`.
void Mobj::InvalidateView() {
  if (MeasurementSet* set = Set()) set->Repaint();
}

bool Mobj::IsSelected() const {
  const MeasurementSet* set = Set();
  if (!set || !set->CurrentLayer()) return false;
  return set->Selection().Contains(this);
}

// Writes x and y of each point relative to (`dx`, `dy`) and returns the bytes written: 4 per point
// when `narrow`, else 8. `dest` must have room for them.
std::size_t WritePointsRelative(std::uint8_t* dest, std::span<const IPoint> points, std::int32_t dx, std::int32_t dy,
                                bool narrow) {
  std::uint8_t* c = dest;
  for (const IPoint& p : points) {
    // Wrapping subtraction: the stored form keeps the low bits.
    const auto x = static_cast<std::uint32_t>(p.x) - static_cast<std::uint32_t>(dx);
    const auto y = static_cast<std::uint32_t>(p.y) - static_cast<std::uint32_t>(dy);
    if (narrow) {
      // Keeps the low 16 bits: x 5 with `dx` 10 is stored as 0xFFFB, which reads back as -5 when
      // taken as signed.
      PutU16(c, static_cast<std::uint16_t>(x));
      PutU16(c, static_cast<std::uint16_t>(y));
    } else {
      PutU32(c, x);
      PutU32(c, y);
    }
  }
  return static_cast<std::size_t>(c - dest);
}

}  // namespace lumavist::measure
