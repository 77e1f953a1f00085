#include "measure/mobj.h"

#include <algorithm>

#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"

namespace lumavist::measure {

namespace {
// Below this a resolution counts as none.
constexpr double kResolutionEpsilon = 2.220446049250313e-16;
}  // namespace

Mobj::Mobj(std::int32_t cat) : category(cat) {}
Mobj::Mobj(std::int32_t cat, const IRect& r) : rect(r), category(cat) {}
Mobj::Mobj(std::int32_t cat, const IRect& r, std::uint32_t labelColorSetting)
    : rect(r), category(cat), labelColor(labelColorSetting) {}

void Mobj::ClearCache() {
  intensityCache.valid = -1;
  labelItems.clear();
  attributes.clear();
}

bool Mobj::HitTest(const IPoint& p) const {
  const IRect r = rect.Normalized();
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

bool Mobj::IsInRect(const IRect& outer) const {
  const IRect r = rect.Normalized();
  const IRect o = outer.Normalized();
  return r.left >= o.left && r.right <= o.right && r.top >= o.top && r.bottom <= o.bottom;
}

void Mobj::Offset(const IPoint& delta, std::uint32_t flags) {
  rect.left += delta.x;
  rect.right += delta.x;
  rect.top += delta.y;
  rect.bottom += delta.y;
  // A completed change drops the computed values at once; a drag keeps them until it ends.
  if (flags & (kEditCreatePoint | kEditKeyboardNudge)) {
    attributes.clear();
    intensityCache.valid = -1;
  }
}

void Mobj::Translate(std::int32_t dx, std::int32_t dy) { Offset({-dx, -dy}, 0); }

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
  for (const std::string* item : StorableLabelItems()) size += 1 + static_cast<std::uint32_t>(item->size());
  return size;
}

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

bool Mobj::ReadRecord(RecordReader& in, std::uint32_t, std::int32_t version) {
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
      FilterLabelItems(set ? set->Session().userMeasureKeys : std::vector<std::string>{});
    }
    if (version >= 21) in.U32(labelColor);
  }
  if (!in.ok()) return false;
  finished = true;
  return true;
}

void Mobj::FilterLabelItems(const std::vector<std::string>& registered) {
  std::erase_if(labelItems,
                [&](const std::string& key) { return key.empty() || !ContainsString(key, registered); });
}

MeasurementSet* Mobj::Set() const { return layer ? layer->Owner() : nullptr; }

double Mobj::PixelsPerUnit() const {
  const MeasurementSet* set = Set();
  if (!set) return 1;
  const double r = set->Resolution();
  const double u = set->Session().CurrentUnitRatio();
  if (!(r > kResolutionEpsilon) || !(u > 0)) return 1;
  return r / u;
}

bool Mobj::GetMeanIntensityCached(double& mean, bool useCache) {
  if (!useCache || intensityCache.valid == -1) {
    IntensityRecord fresh;
    fresh.valid = 0;
    if (!GetMeanIntensity(fresh)) {
      intensityCache.valid = -1;
      return false;
    }
    if (fresh.valid == -1) fresh.valid = 0;
    intensityCache = fresh;
  }
  mean = intensityCache.mean;
  return true;
}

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

void Mobj::NotifyChanged(bool keepCaches, bool notify) {
  if (!keepCaches) {
    attributes.clear();
    intensityCache.valid = -1;
    if (layer) {
      if (ObjectGroup* g = layer->FindGroupOf(this)) g->valueCache.clear();
    }
  }
  if (!notify) return;
  const ChangeRecord record = EventRecord(keepCaches ? 1 : 0);
  MeasurementSet* set = Set();
  // Without a set only the property grid and the hook hear of it.
  MeasureSession* session = set ? &set->Session() : nullptr;
  if (!session) return;
  if (session->Silent(set)) return;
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

std::int32_t Mobj::RequestRedraw() {
  MeasurementSet* set = Set();
  if (!set) return 0;
  if (layer->visible) {
    set->Repaint();
  }
  return set->RunChangeCallback();
}

void Mobj::InvalidateView() {
  if (MeasurementSet* set = Set()) set->Repaint();
}

bool Mobj::IsSelected() const {
  const MeasurementSet* set = Set();
  if (!set || !set->CurrentLayer()) return false;
  return set->Selection().Contains(this);
}

std::size_t WritePointsRelative(std::uint8_t* dest, std::span<const IPoint> points, std::int32_t dx, std::int32_t dy,
                                bool narrow) {
  std::uint8_t* c = dest;
  for (const IPoint& p : points) {
    // Wrapping subtraction: the stored form keeps the low bits.
    const auto x = static_cast<std::uint32_t>(p.x) - static_cast<std::uint32_t>(dx);
    const auto y = static_cast<std::uint32_t>(p.y) - static_cast<std::uint32_t>(dy);
    if (narrow) {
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
