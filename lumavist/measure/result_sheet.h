// The rows the property grid shows for one object: editable appearance rows, the defining
// points, read-only value rows and intensity records. The grid does not know the kinds; it
// asks the object to fill a sheet and hands edited rows back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "measure/geometry.h"
#include "measure/mobj.h"

namespace lumavist::measure {

// Which row groups a caller asks for.
inline constexpr std::uint32_t kSheetAppearance = 1;
inline constexpr std::uint32_t kSheetPoints = 2;
inline constexpr std::uint32_t kSheetValues = 4;

inline constexpr std::size_t kRowCaptionUnits = 63;
inline constexpr std::size_t kRowValueUnits = 127;
inline constexpr std::size_t kRowTextUnits = 47;

// Appearance row types.
enum ResultRowType : std::int32_t {
  kRowPointSize = 0,
  kRowPenWidth = 1,
  kRowPenColour = 2,
  kRowPenStyle = 3,
  kRowFillOn = 4,
  kRowFillColour = 5,
  kRowFont = 8,
  kRowTextColour = 9,
  kRowAlignment = 10,
  kRowFrame = 11,
  kRowText = 16,
  kRowFontPercent = 18,
  kRowScaleLength = 19,
  kRowBackColour = 20,
  kRowTransparent = 21,
  kRowFontWeight = 22,
  kRowRotation = 26,
  kRowPenPercent = 27,
  kRowEndTicks = 32,
  kRowShowCalibration = 39,
  kRowLabelItems = 17,
  kRowName = 23,
  kRowSubLabels = 37,
  kRowLabelPos = 28,
  kRowLabelColour = 38,
  kRowDiameterLine = 29,
  kRowCentreMark = 30,
};

// Value row types.
enum TextRowType : std::int32_t {
  kTextLength = 0,
  kTextArea = 1,
  kTextAngle = 2,
  kTextSlope = 3,
  kTextWidth = 4,
  kTextHeight = 5,
  kTextCentre = 6,
  kTextRadius = 7,
  kTextDiameter = 8,
  kTextEccentricity = 9,
  kTextDistance = 10,
  kTextIntPoint = 12,
  kTextDoublePoint = 13,
  kTextLastSegment = 14,
  kTextObjectAngle = 16,
  kTextMeanSegmentLength = 17,
  kTextMeanVertexAngle = 18,
  kTextAverageArea = 19,
  kTextStdDev = 22,
  kTextRatio = 23,
  kTextSegmentCount = 24,
  kTextHollowness = 26,
  kTextUserMeasure = 29,
};

// An editable appearance row: an int value with its range, or a short text; label-item rows
// carry the kind, category, label mix and the label item keys.
struct ResultRow {
  std::int32_t type = 0;
  std::int32_t value = 0;
  std::int32_t second = 0;   // the maximum of a range row, the category of a label-items row
  std::int64_t third = 0;    // the label mix of a label-items row
  std::int32_t minimum = 0;  // the minimum of a range row
  std::u16string text{};     // at most 47 units
  std::vector<std::string> keys{};
  LogFontW font{};           // the font row (8)
  bool operator==(const ResultRow&) const = default;
};

struct PointRow {
  std::u16string caption;  // at most 63 units
  IPoint point;
  bool operator==(const PointRow&) const = default;
};

struct TextRow {
  std::int32_t type = 0;
  Mobj* object = nullptr;  // a row the grid computes itself
  std::u16string caption;  // at most 63 units
  std::u16string value;    // at most 127 units
  bool operator==(const TextRow&) const = default;
};

class ResultSheet {
 public:
  explicit ResultSheet(std::uint32_t mask) : mask(mask) {}

  void AddIntRow(std::int32_t type, std::int32_t value);
  void AddIntRangeRow(std::int32_t type, std::int32_t value, std::int32_t minimum, std::int32_t maximum);
  void AddIntPairRow(std::int32_t type, std::int32_t value, std::int32_t second);
  void AddStringRow(std::int32_t type, std::u16string_view text);
  void AddPointRow(std::u16string_view caption, const IPoint& p);
  void AddTextRow(std::u16string_view caption, std::u16string_view value, std::int32_t type);
  void AddObjectRow(Mobj* object, std::u16string_view caption, std::int32_t type);

  std::uint32_t mask;
  std::vector<ResultRow> typedRows;
  std::vector<PointRow> pointRows;
  std::vector<TextRow> textRows;
  std::vector<IntensityStats> intensityRows;
};

}  // namespace lumavist::measure
