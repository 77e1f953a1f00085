// The text kind: a text in a box on the image with its own font, colour and alignment, an
// optional border (the pen) and fill (the brush). It measures nothing but its box and
// never shows the common value label.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "measure/mobj.h"

namespace lumavist::measure {

inline constexpr std::int32_t kKindText = 9;
inline constexpr std::int32_t kCategoryText = 7;
// The record refuses longer texts: the count of units with the terminator is at most this.
inline constexpr std::uint32_t kMaxTextRecordUnits = 8192;
inline constexpr std::size_t kMaxTextUnits = kMaxTextRecordUnits - 1;

// The default appearance a new text takes (the text style settings).
struct TextDefaults {
  bool frame = false;
  LogPen pen{0, 0, 0x800000};
  bool fill = false;
  std::uint32_t fillColour = 0xC0C0C0;
  LogFontW font;
  std::uint32_t colour = 0x0000FF;
  std::int32_t alignment = 1;
};

class Text final : public Mobj {
 public:
  // The bare object the record factory reads into.
  Text();
  // A new text at the first click, both corners there, in the default style.
  Text(const IPoint& at, const TextDefaults& defaults);
  ~Text() override;

  std::int32_t GetMeasureKind() const override { return kKindText; }
  bool IsComplete() const override { return true; }
  // Empties the text along with the base caches (a record is about to be read).
  void ClearCache() override;
  void GetShapeInfo(ShapeInfo& shape) const override;
  // Corner 2 follows the pointer while the box is drawn.
  void TrackCreate(const IPoint& p, std::uint32_t flags) override;
  // The text dialog; true on OK (the text replaced when it differs), false on cancel.
  bool Edit() override;
  // The box's centre in the current unit.
  bool GetCenter(DPoint& out) const override;
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;

  // Appearance: frame, pen, fill, font, text colour, alignment, text; values: width and
  // height; points: both corners.
  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;

  // Box, fill and frame, then the text in its own font from the shrunken box's top edge,
  // each line placed by the alignment; lines break only at line breaks. The device-context
  // path clips the text to the shrunken box.
  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

  std::uint32_t RecordSize() const override;
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  // The box in drawing pixels, normalised and zoomed, and how far the text stays inside it.
  IRect DrawingBox() const;
  std::int32_t TextInset() const;
  // The character height in drawing pixels: on the device-context path the font height in
  // points at the device's pixels per inch and the zoom; on the graphics path a negative
  // height counts as pixels (a positive one as points at 96 per inch), times the zoom.
  std::int32_t FontPixelHeight(bool gdi, std::int32_t pixelsPerInch) const;
  ObjectFont DrawingFont(bool gdi, std::int32_t pixelsPerInch) const;

  std::u16string text;  // lines separated by CR LF
  LogFontW font;
  std::uint32_t textColour = 0x0000FF;
  std::int32_t alignment = 1;  // 0 left, 1 centre, 2 right
};

// Builds texts for records of category 7.
void RegisterTextKind(MeasureSession& session);

}  // namespace lumavist::measure
