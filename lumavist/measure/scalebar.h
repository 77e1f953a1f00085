// The scale-bar kind: a horizontal bar of known length at an anchor point, its length
// written above it and optionally the set's calibration name below it, turned by quarter
// turns. Its pen width and font size are percentages of the image height. A calibrated bar
// holds metres and follows the set's resolution; a pixel bar holds image pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "measure/mobj.h"

namespace lumavist::measure {

inline constexpr std::int32_t kKindScalebar = 45;
inline constexpr std::int32_t kCategoryScalebar = 15;
inline constexpr std::int32_t kMinScalePercent = 25;
inline constexpr std::int32_t kMaxScalePercent = 400;
inline constexpr std::int32_t kMinScalebarPixels = 10;
inline constexpr std::int32_t kMaxScalebarPixels = 10000;
// Lengths, resolutions and ratios at or below this count as none.
inline constexpr double kScalebarEpsilon = 2.220446049250313e-16;

// Flags of a bar.
inline constexpr std::uint32_t kBarTransparent = 0x01;
inline constexpr std::uint32_t kBarWeightNormal = 0x02;
inline constexpr std::uint32_t kBarWeightBold = 0x04;
inline constexpr std::uint32_t kBarWeightHeavy = 0x08;
inline constexpr std::uint32_t kBarNoTicks = 0x10;
inline constexpr std::uint32_t kBarHalfTicks = 0x20;
inline constexpr std::uint32_t kBarShowCalibration = 0x40;

// The style a new bar takes (the scale-bar settings turned into the bar's fields).
struct ScalebarDefaults {
  LogPen pen{0, 100, 0x0000FF};  // width: the pen percentage
  std::uint32_t fontPercent = 100;
  std::uint32_t textColour = 0x0000FF;
  std::uint32_t background = 0xFFFFFF;
  std::int32_t rotation = 0;
  std::uint32_t flags = kBarTransparent | kBarWeightNormal;
};

class Scalebar final : public Mobj {
 public:
  // A bar at `anchor`; `pixels` above 0 makes a pixel bar, else `metres` counts.
  Scalebar(const IPoint& anchor, const ScalebarDefaults& style, double metres, std::int32_t pixels);

  std::int32_t GetMeasureKind() const override { return kKindScalebar; }
  std::int32_t GetHandleCount() const override { return 0; }
  bool IsComplete() const override { return true; }
  bool Edit() override;
  bool GetLength(double& out) const override;
  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;
  bool ApplyProperty(const ResultRow& row) override;

  // Within the bar (grown by half a pen width), its length text or its calibration name as
  // last drawn; with a background, anywhere in their joint box.
  bool HitTest(const IPoint& p) const override;
  bool IsInRect(const IRect& r) const override;
  StrokePen CreatePen() const override;
  double GetLineWidthD2D() const override;
  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

  std::uint32_t RecordSize() const override { return Mobj::RecordSize() + 32; }
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  IPoint Anchor() const { return {rect.left, rect.top}; }
  // The quarter turns the geometry uses: a stored value outside 0..3 (from a damaged file)
  // counts modulo 4.
  std::int32_t Turns() const { return rotation & 3; }
  bool IsPixelBar() const { return pixels > 0; }
  // n: the bar's length in image pixels (0 when it has none).
  std::uint32_t GetPixelLength() const;
  // The pen width w and font size f in image pixels, from the image height.
  std::int32_t PenWidth() const;
  std::int32_t FontSize() const;
  // 400, 700 or 900 by the flags; the property row's 0, 1 or 2.
  std::int32_t FontWeight() const;
  std::int32_t WeightNumber() const;
  // The text above the bar; false (empty) when there is none.
  bool FormatLengthText(std::u16string& out) const;
  // The bar's rectangle in image pixels, half a pen width round the centre line; false when n < 1.
  bool GetBarRect(IRect& out) const;

  std::uint32_t fontPercent = 100;
  std::uint32_t textColour = 0x0000FF;
  std::uint32_t background = 0xFFFFFF;
  double metres = 0;
  std::int32_t pixels = -1;
  std::int32_t rotation = 0;  // quarter turns clockwise
  std::uint32_t flags = 0;
  // Extents of the length text and the calibration name as last drawn, drawing pixels.
  TextSize textExtent, nameExtent;

 private:
  std::int32_t ImageHeight() const;
  double Resolution() const;
  // The box of the background: bar, text and name grown by the margin.
  IRect HitBox() const;
  void Draw(DrawTarget& target, bool gdi);
};

// The number text of a length in metres in unit slot `slot` (-1: the current unit): the
// "Decimal" setting's decimals (at least 2), trailing zeros removed; a value below 1 keeps
// the significant figures a value between 1 and 10 would show. Empty when the unit has no
// ratio or the length is none.
std::u16string FormatLengthValue(double metres, std::int32_t slot, const MeasureSession& session);
// The unit the length dialog starts with: the current unit unless it is the pixel; then
// the first unit in use in which the length reaches 1 (the first unit when none does), or
// -1 (no unit) for a bar without a length.
std::int32_t PreselectedScalebarUnit(const MeasureSession& session, double metres);
// Removes trailing "0"s and then a trailing decimal separator.
void StripTrailingZeros(std::string& text);

// Builds bars for records of category 15 (length 0, the current style) and the scale-bar
// command's bars.
void RegisterScalebarKind(MeasureSession& session, std::function<ScalebarDefaults()> style);

}  // namespace lumavist::measure
