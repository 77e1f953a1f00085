// The base of every measurement object: the fields all kinds share, the per-object caches,
// the base record, and the change path that keeps the panes in step after an edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "measure/geometry.h"
#include "measure/set_events.h"

namespace lumavist::measure {

class CLayer;
class MeasurementSet;
class RecordReader;

struct LogPen {
  std::uint32_t style = 0;
  std::int32_t width = 0;  // image pixels, 0 = thinnest
  std::uint32_t color = 0;
  bool operator==(const LogPen&) const = default;
};

struct LogBrush {
  std::uint32_t style = 0;
  std::uint32_t color = 0;
  std::uint64_t hatch = 0;  // 32 bits of it are stored
  bool operator==(const LogBrush&) const = default;
};

// The record of the last mean-intensity computation; `valid` is -1 while the cache is invalid.
struct IntensityRecord {
  std::int32_t valid = -1;
  double mean = 0;
};

// Edit flags of the program's own: a point placed while a tool creates the object, and a
// keyboard nudge. Either marks the change complete.
inline constexpr std::uint32_t kEditCreatePoint = 0x1000;
inline constexpr std::uint32_t kEditKeyboardNudge = 0x2000;

inline constexpr std::size_t kObjectNameUnits = 64;
inline constexpr std::size_t kMaxStoredLabelItems = 255;
inline constexpr std::size_t kMaxStoredLabelItemBytes = 255;
// The base record without label items.
inline constexpr std::uint32_t kBaseRecordSize = 211;
inline constexpr std::int32_t kNewestBlobVersion = 22;
inline constexpr std::int32_t kMaxCategory = 30;

class Mobj {
 public:
  explicit Mobj(std::int32_t category);
  Mobj(std::int32_t category, const IRect& rect);
  // Kinds give the label colour setting when they build an object.
  Mobj(std::int32_t category, const IRect& rect, std::uint32_t labelColorSetting);
  virtual ~Mobj() = default;
  Mobj(const Mobj&) = delete;
  Mobj& operator=(const Mobj&) = delete;

  // Geometry category 0..30; the stored category unless a kind reports its subtype's.
  virtual std::int32_t GetCategory() const { return category; }
  virtual void ClearCache();
  virtual std::int32_t GetMeasureKind() const = 0;
  virtual std::int32_t GetHandleCount() const { return 8; }
  virtual bool HitTest(const IPoint& p) const;
  virtual bool IsInRect(const IRect& r) const;
  virtual std::int32_t HitPart(const IPoint&) const { return -1; }
  virtual void Offset(const IPoint& delta, std::uint32_t flags);
  virtual void Translate(std::int32_t dx, std::int32_t dy);
  virtual bool IsComplete() const { return false; }
  virtual bool GetMeanIntensity(IntensityRecord&) { return false; }

  // The record: the base first, then the kind's tail. `WriteRecord` writes exactly
  // `RecordSize` bytes; `ReadRecord` reads within the record and fails on a short one.
  virtual std::uint32_t RecordSize() const;
  virtual bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const;
  virtual bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version);

  // Image pixels per current length unit (1 without calibration).
  double PixelsPerUnit() const;
  bool GetMeanIntensityCached(double& mean, bool useCache);
  // After an edit of geometry or values.
  void NotifyChanged(bool keepCaches, bool notify);
  // Appearance edited (13) or object completed (25).
  void NotifyLayerEvent(std::int32_t code);
  std::int32_t RequestRedraw();
  void InvalidateView();
  bool IsSelected() const;

  // The set of the owning layer, or null.
  MeasurementSet* Set() const;
  // The label items that fit the record (at most 255 items of at most 255 bytes).
  std::vector<const std::string*> StorableLabelItems() const;
  // Keeps the label items that are registered user measurements, in order.
  void FilterLabelItems(const std::vector<std::string>& registered);

  IRect rect;
  CLayer* layer = nullptr;
  std::int32_t category = 0;
  std::int32_t bPen = 0;
  LogPen logpen;
  std::int32_t bBrush = 0;
  LogBrush logbrush;
  IPoint labelOffset;
  std::uint64_t labelMix = 0;
  std::uint8_t labelpos = 0;
  std::uint32_t labelColor = 255;
  std::array<char16_t, kObjectNameUnits> name{};
  IRect labelRect;
  bool finished = false;
  std::vector<std::string> labelItems;
  IntensityRecord intensityCache;
  std::map<std::string, std::string> attributes;

 protected:
  // The event record of this object: flag, one object, layer index, object index.
  ChangeRecord EventRecord(std::uint8_t flag) const;
};

// Writes points minus (dx, dy) as two int32 each, or with `narrow` as the low 16 bits of
// each coordinate; returns the bytes written.
std::size_t WritePointsRelative(std::uint8_t* dest, std::span<const IPoint> points, std::int32_t dx, std::int32_t dy,
                                bool narrow);

}  // namespace lumavist::measure
