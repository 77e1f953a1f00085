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

#include "measure/draw_target.h"
#include "measure/geometry.h"
#include "measure/intensity.h"
#include "measure/set_events.h"

namespace lumavist::measure {

class CLayer;
class LuaTable;
class MeasurementSet;
class RecordReader;
class ResultSheet;
struct ResultRow;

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

// LOGFONTW as records and font rows carry it: 92 bytes little-endian.
struct LogFontW {
  std::int32_t height = 0;  // negative: character height
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 400;
  std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  std::uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  std::array<char16_t, 32> faceName{};
  bool operator==(const LogFontW&) const = default;
};
inline constexpr std::uint32_t kLogFontWSize = 92;

// Edit flags of the program's own: a point placed while a tool creates the object, and a
// keyboard nudge. Either marks the change complete.
inline constexpr std::uint32_t kEditCreatePoint = 0x1000;
inline constexpr std::uint32_t kEditKeyboardNudge = 0x2000;

inline constexpr std::size_t kObjectNameUnits = 64;

// Handle cursor slots beyond the eight sizing cursors: the four-way cursor of point
// handles and the move cursor of centre handles.
inline constexpr std::int32_t kPointCursorSlot = 9;
inline constexpr std::int32_t kMoveCursorSlot = 10;
inline constexpr std::size_t kMaxStoredLabelItems = 255;
inline constexpr std::size_t kMaxStoredLabelItemBytes = 255;
// The base record without label items.
inline constexpr std::uint32_t kBaseRecordSize = 211;
inline constexpr std::int32_t kNewestBlobVersion = 22;
inline constexpr std::int32_t kMaxCategory = 30;
inline constexpr std::size_t kMaxLabelTextUnits = 255;
// A set resolution at or below this counts as uncalibrated.
inline constexpr double kResolutionEpsilon = 2.220446049250313e-16;

// The shape of one object for the calibration and divide commands: a shape code (-1 for
// none), up to eight points, or the vertex lists some codes own, and the object's name.
struct ShapeInfo {
  std::int32_t code = -1;
  std::int32_t pointCount = 0;
  std::array<IPoint, 8> points{};
  std::vector<IPoint> outer;  // codes 6, 16, 17, 19, 26 and the poly codes below
  std::vector<IPoint> inner;  // codes 22, 29, 30
  // Numbers of the codes that carry them (circle centres and radii), in order.
  std::array<double, 3> values{};
  std::int32_t valueCount = 0;
  std::u16string name;
  std::uint16_t last = 0;
  // Frees the lists the code owns; the record then describes no shape.
  void Clear();
};

class Mobj {
 public:
  explicit Mobj(std::int32_t category);
  Mobj(std::int32_t category, const IRect& rect);
  // Kinds give the label colour setting when they build an object.
  Mobj(std::int32_t category, const IRect& rect, std::uint32_t labelColorSetting);
  // Tells the session, so that no tool keeps the object.
  virtual ~Mobj();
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
  // Moves `rect` by the delta kept on the image; nothing for a zero or fully clamped delta.
  virtual void Offset(const IPoint& delta, std::uint32_t flags);
  // Limits a move so that `rect` does not leave the image further; true when it still moves.
  virtual bool ClampOffset(IPoint& delta) const;
  virtual void Translate(std::int32_t dx, std::int32_t dy);
  virtual bool IsComplete() const { return false; }
  virtual bool GetMeanIntensity(IntensityStats&) { return false; }
  // The image a kind's GetMeanIntensity scans: the set's, once the object is finished;
  // null before, or without a set or an image.
  const image::PackedDib* IntensityImage() const;
  virtual void GetShapeInfo(ShapeInfo& shape) const;
  // The kind's own edit dialog (a text's text, a scale bar's length); false when the kind
  // has none or the user cancelled.
  virtual bool Edit() { return false; }

  // Drawing: every kind draws itself and then its label (`noFrame` for exports: no
  // selection frame round the label).
  virtual void DrawD2D(DrawTarget& target, bool noFrame) = 0;
  virtual void DrawGdi(DrawTarget& target, bool noFrame) = 0;
  // The squares of the handles of a selected object.
  void DrawHandlesD2D(DrawTarget& target) const;
  void DrawHandlesGdi(DrawTarget& target) const;
  // Handle 1..8 of the default rectangle; false for any other number.
  virtual bool GetHandlePos(std::int32_t handle, DPoint& out) const;
  // The square round a handle, image pixels: the session's half-size divided by the zoom.
  virtual bool GetHandleRect(std::int32_t handle, DPoint& topLeft, DPoint& bottomRight) const;
  // The first handle from 1 whose square holds the image point (edges included), or 0.
  virtual std::int32_t HandleAt(const IPoint& p) const;
  // The cursor a handle shows while hovered or dragged (a slot of the handle cursor table).
  virtual std::int32_t GetHandleCursor(std::int32_t handle) const { return handle; }

  // Editing by the tools. The kinds override what they support: moving a handle to an
  // image point, the tracked point and the next point while the object is built, moving
  // one part, and fixing a constraint when a handle drag starts.
  // The default moves the coordinates of `rect` that handle 1..8 names, kept on the image.
  virtual bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags);
  virtual void TrackCreate(const IPoint& /*p*/, std::uint32_t /*flags*/) {}
  virtual bool AddPoint(const IPoint& /*p*/, std::uint32_t /*flags*/) { return false; }
  virtual void MovePart(const IPoint& /*delta*/, std::int32_t /*part*/, std::uint32_t /*flags*/) {}
  virtual void ConstrainHandle(std::int32_t /*handle*/, std::uint32_t /*flags*/) {}
  // A defining point typed in the property grid: index 0 the first corner, 1 the second;
  // false for another index or an unchanged point.
  virtual bool ApplyPointEdit(std::int32_t index, const IPoint& p);

  // Pens: the outline pen with its width scaled by the zoom, and the graphics path's width.
  virtual StrokePen CreatePen() const;
  virtual double GetLineWidthD2D() const;

  // Measured values in the current length unit (angles in radians); false when the kind
  // has no such value.
  virtual std::int32_t GetDefiningPoints(DPoint* /*out*/, std::int32_t /*room*/) const { return 0; }
  virtual bool GetAreaPair(double&, double&) const { return false; }
  virtual bool GetArea(double&) const { return false; }
  virtual bool GetLength(double&) const { return false; }
  virtual bool GetAngle(double&) const { return false; }
  virtual bool GetStartPoint(DPoint&) const { return false; }
  virtual bool GetEndPoint(DPoint&) const { return false; }
  virtual bool GetCenter(DPoint&) const { return false; }
  virtual bool GetCenterPair(DPoint&, DPoint&) const { return false; }
  virtual bool GetRadius(double&) const { return false; }
  virtual bool GetRadiusPair(double&, double&) const { return false; }
  virtual bool GetSecondLength(double&) const { return false; }
  virtual bool GetSecondAngle(double&) const { return false; }
  virtual bool GetDistance(double&) const { return false; }
  virtual bool GetWidth(double&) const { return false; }
  virtual bool GetHeight(double&) const { return false; }
  virtual bool GetEccentricity(double&) const { return false; }
  virtual std::uint32_t GetSegmentCount() const { return 0; }
  virtual bool GetSegmentLength(std::int32_t /*index*/, double&) const { return false; }
  virtual std::uint32_t GetVertexAngleCount() const { return 0; }
  virtual bool GetVertexAngle(std::uint32_t /*index*/, double&) const { return false; }
  // Mean and sample standard deviation of the segment lengths and vertex angles.
  virtual bool GetMeanSegmentLength(double& out) const;
  virtual bool GetMeanSegmentAngle(double& out) const;
  virtual bool GetSegmentLengthStdDev(double& out) const;
  virtual bool GetSegmentAngleStdDev(double& out) const;

  // Value texts by the "Decimal" setting and the angle unit; false (and an empty text)
  // when the value is missing or not finite.
  bool FormatArea(std::u16string& out) const;
  bool FormatFirstArea(std::u16string& out) const;
  bool FormatSecondArea(std::u16string& out) const;
  bool FormatLength(std::u16string& out) const;
  bool FormatAngle(std::u16string& out) const;
  bool FormatStartPoint(std::u16string& out) const;
  bool FormatEndPoint(std::u16string& out) const;
  bool FormatCentre(std::u16string& out) const;
  bool FormatRadius(std::u16string& out) const;
  bool FormatDiameter(std::u16string& out) const;
  bool FormatFirstRadius(std::u16string& out) const;
  bool FormatFirstDiameter(std::u16string& out) const;
  bool FormatSecondRadius(std::u16string& out) const;
  bool FormatSecondDiameter(std::u16string& out) const;
  bool FormatDistance(std::u16string& out) const;
  bool FormatWidth(std::u16string& out) const;
  bool FormatHeight(std::u16string& out) const;
  bool FormatEccentricity(std::u16string& out) const;
  bool FormatMeanSegmentLength(std::u16string& out) const;
  bool FormatSegmentLengthStdDev(std::u16string& out) const;
  bool FormatMeanSegmentAngle(std::u16string& out) const;
  bool FormatSegmentAngleStdDev(std::u16string& out) const;
  bool FormatHollowness(std::u16string& out) const;
  bool FormatNcr(std::u16string& out) const;
  bool FormatProfileDegree(std::u16string& out) const;
  bool FormatFlatnessRatio(std::u16string& out) const;
  // Leaves `out` as the caller prepared it when there is no mean.
  bool FormatMeanIntensity(std::u16string& out, bool useCache);
  bool FormatEdgeCount(std::u16string& out) const;
  bool FormatSegmentCount(std::u16string& out) const;
  bool FormatTotalLength(std::u16string& out) const;
  bool FormatPerimeter(std::u16string& out) const;
  // The display name of the object's kind; false when the kind has none.
  bool CopyKindName(std::u16string& out) const;
  // One label line: "caption: value" when the label shows several items, else the value.
  void AppendLabelValue(std::u16string& label, std::u16string_view value, const char* captionKey) const;
  // The "Decimal" setting and the angle unit of the session (2 and degrees without one).
  std::int32_t Decimals() const;
  std::int32_t AngleUnit() const;
  bool IsCalibrated() const;

  // Property rows: the base adds the user measurements of the object's kind; `ApplyProperty`
  // takes an edited appearance row back (false for a row type that is not the kind's).
  virtual bool FillProperties(ResultSheet& sheet, bool useCache);
  virtual bool ApplyProperty(const ResultRow& row) { (void)row; return false; }
  // The shared row builders.
  void AddNameRow(ResultSheet& sheet) const;
  void AddLabelItemsRow(ResultSheet& sheet) const;
  // The label colour row, whose default is the session's label colour.
  void AddLabelColourRow(ResultSheet& sheet) const;
  void AddStyleRows(ResultSheet& sheet, std::uint32_t defaultColour) const;
  void AddFillRows(ResultSheet& sheet, std::uint32_t defaultFillColour) const;
  void AddWidthRow(ResultSheet& sheet) const;
  void AddHeightRow(ResultSheet& sheet) const;
  void AddCoordinateRow(ResultSheet& sheet, std::u16string_view caption, const IPoint& p) const;
  void AddPointPairRow(ResultSheet& sheet, std::u16string_view caption, const DPoint& p) const;
  void AddAreaRow(ResultSheet& sheet) const;
  void AddLengthRow(ResultSheet& sheet, std::u16string_view caption) const;
  void AddMeanSegmentLengthRow(ResultSheet& sheet, std::u16string_view caption) const;
  void AddSegmentLengthStdDevRow(ResultSheet& sheet) const;
  // The polygon and polyline rows: segment count (its categories only), the last segment,
  // the mean vertex angle and the spread of the vertex angles.
  void AddSegmentCountRow(ResultSheet& sheet, std::u16string_view caption) const;
  void AddLastSegmentRow(ResultSheet& sheet, std::u16string_view caption) const;
  void AddMeanAngleRow(ResultSheet& sheet) const;
  void AddAngleStdDevRow(ResultSheet& sheet) const;
  void AddAngleValueRows(ResultSheet& sheet) const;
  void AddCentreRow(ResultSheet& sheet, std::u16string_view caption) const;
  void AddDiameterRow(ResultSheet& sheet) const;
  void AddRadiusRow(ResultSheet& sheet) const;
  void AddDistanceRow(ResultSheet& sheet, std::u16string_view caption) const;
  void AddEccentricityRow(ResultSheet& sheet) const;
  void AddHollownessRow(ResultSheet& sheet) const;
  void AddIntensityRow(ResultSheet& sheet);
  void AddAngleObjectRow(ResultSheet& sheet);
  void AddSlopeRow(ResultSheet& sheet, const IPoint& vector) const;
  // Edited-row handlers: true when the row's type is theirs, changed or not.
  bool ApplyLabelItems(const ResultRow& row);
  bool ApplyLabelPos(const ResultRow& row);
  bool ApplyPenProperty(const ResultRow& row);
  bool ApplyFillProperty(const ResultRow& row);

  // The object's table for a measurement script: false when the object cannot be passed
  // (the table is then left to be dropped). The base gives "name" only; a kind checks what it
  // needs, then adds "type", "pt" and its values.
  virtual bool PushLua(LuaTable& table) const;

  // The label items a new object of this kind shows by default (the label-defaults list).
  void AddDefaultLabelMeasures(const MeasureSession& session);
  // Whether a tool is creating or dragging the object right now.
  bool IsBeingEdited() const;

  // Labels. The anchor in view pixels (zoom and label offset applied) with its alignment
  // code, 0 for no label; the image point group labels average.
  virtual std::int32_t GetLabelAnchorView(IPoint&) const { return 0; }
  virtual IPoint GetLabelAnchor() const { return {}; }
  // True when the name and the values form one label block.
  virtual bool HasValueLabel() const { return true; }
  // The value lines of the label; the base adds the user measurements shown.
  virtual bool FormatLabelText(std::u16string& out);
  virtual bool DrawLabelD2D(DrawTarget& target, bool noFrame);
  virtual bool DrawLabelGdi(DrawTarget& target, bool noFrame);
  // Labels of values drawn apart from the main label; with a null target only laid out.
  virtual void DrawExtraD2D(DrawTarget*, bool /*measureOnly*/, bool /*noFrame*/) {}
  virtual void DrawExtraGdi(DrawTarget*, bool /*measureOnly*/, bool /*noFrame*/) {}
  virtual void ResetExtraRects() {}
  // Inside `labelRect` (client pixels, left and top included): part 0.
  virtual bool HitTestLabel(const IPoint& viewPoint, std::int32_t& part) const;
  // Drags the label by a view delta, kept touching the image.
  virtual void MoveLabel(const IPoint& delta, std::int32_t part);

  bool IsLabelShown() const;
  // The user's name, else the automatic one (prefix and ordinal in the layer).
  bool FormatName(std::u16string& out) const;
  // The whole label: the name, then the values.
  bool BuildLabelText(std::u16string& out);
  // Draws a laid-out label text at a view anchor; a selected object's label gets a frame.
  void DrawLabelTextD2D(DrawTarget& target, std::u16string_view text, const IPoint& anchor, std::int32_t code,
                        bool noFrame) const;
  void DrawLabelTextGdi(DrawTarget& target, std::u16string_view text, const IPoint& anchor, std::int32_t code,
                        bool noFrame) const;
  // Recompute `labelRect` (client pixels).
  void UpdateLabelRectD2D(DrawTarget& measure);
  void UpdateLabelRectGdi(DrawTarget& measure);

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

  // User measurements: evaluate `key` (a complete object only) and cache its text and
  // number; the cached text; the cached number; forget every cached value.
  bool EvaluateMeasure(const std::string& key);
  const std::string* FindAttribute(const std::string& key) const;
  bool GetAttributeValue(const std::string& key, double& out) const;
  void ClearUserValues();
  // The number of the first user measurement of this kind filed under `key`: cached with
  // `useCache`, else evaluated; false without such a measurement or without a number.
  bool GetUserValue(const std::string& key, double& out, bool useCache);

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
  IntensityStats intensityCache;
  std::map<std::string, std::string> attributes;
  // The numbers of the cached values whose result was a number.
  std::map<std::string, double> attributeNumbers;

 protected:
  // The zoom of the owning set's view (1/1 without one).
  void Zoom(std::int32_t& numerator, std::int32_t& denominator) const;
  IPoint ScrollOffset() const;
  // The name alone, or nothing, when the values are drawn apart.
  bool NameLabel(std::u16string& out) const;
  bool ShowsValues() const;
  // The event record of this object: flag, one object, layer index, object index.
  ChangeRecord EventRecord(std::uint8_t flag) const;

 private:
  void UpdateLabelRect(DrawTarget& measure, bool gdi);
};

// Appends one label line: "caption: value" when captions are shown, else the value; a line
// feed separates it from earlier lines.
void AppendLabelLine(std::u16string& label, std::u16string_view value, std::u16string_view caption, bool withCaption);
struct UserMeasureEntry;
// A user measurement's line: the value gets its unit by the entry's unit kind (with
// "DrawSize_Unit" on), the caption is the entry's own or its label item's.
void AppendLabelLine(std::u16string& label, std::u16string_view value, const UserMeasureEntry& entry,
                     const MeasureSession& session, bool withCaption, bool calibrated);
// UTF-8 to UTF-16 (bad bytes become U+FFFD).
std::u16string Utf16FromUtf8(std::string_view s);
// A catalog text in the language of the object's session; the key itself for an object
// that belongs to no set.
std::u16string ObjectText(const Mobj& o, std::string_view key);

// Writes points minus (dx, dy) as two int32 each, or with `narrow` as the low 16 bits of
// each coordinate; returns the bytes written.
std::size_t WritePointsRelative(std::uint8_t* dest, std::span<const IPoint> points, std::int32_t dx, std::int32_t dy,
                                bool narrow);

}  // namespace lumavist::measure
