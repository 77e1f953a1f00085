/*
 * Implements a text object whose rectangle's two corners are dragged out on the image and whose
 * string is drawn inside that box. Drawing goes from zoomed box to fill, frame and text lines;
 * both drawing paths share one routine and differ in font handling and clipping. Property rows are
 * filled from the object's fields and applied back to them, with a redraw and a layer event when
 * something changes. Records go through a size, a write and a read method that must agree byte for
 * byte, and older versions hold 8-bit text.
 */
#include "measure/text_kind.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Five 4-byte integers and eight single bytes make the 28 numeric bytes, which leaves 60 - 28 = 32
// bytes for the face name in the 8-bit font.
constexpr std::uint32_t kLogFontASize = 60;
constexpr std::uint32_t kLogFontNumericBytes = 28;

// RecordSize and WriteRecord both take the length from here, so the announced size matches the
// bytes written even when a long text is cut to 8191 units.
std::size_t StoredLength(const std::u16string& text) { return std::min(text.size(), kMaxTextUnits); }

// The order of the members is the record format: ReadFontNumbers must take them in the same order,
// followed by the face name units.
void PutFont(std::uint8_t*& c, const LogFontW& f) {
  PutI32(c, f.height);
  PutI32(c, f.width);
  PutI32(c, f.escapement);
  PutI32(c, f.orientation);
  PutI32(c, f.weight);
  for (std::uint8_t b : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality,
                         f.pitchAndFamily})
    PutU8(c, b);
  for (const char16_t u : f.faceName) PutU16(c, static_cast<std::uint16_t>(u));
}

// The numeric members, laid out alike in the wide and the 8-bit font.
void ReadFontNumbers(RecordReader& in, LogFontW& f) {
  in.I32(f.height);
  in.I32(f.width);
  in.I32(f.escapement);
  in.I32(f.orientation);
  in.I32(f.weight);
  for (std::uint8_t* b : {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision, &f.clipPrecision,
                          &f.quality, &f.pitchAndFamily})
    in.U8(*b);
}

// Looks for a default in order: the session's pen colour callback for the pen row, then the row
// colour callback, which may decline, then the caller's fallback. An object outside any set goes
// straight to the fallback.
std::uint32_t DefaultColour(const Mobj& o, std::int32_t rowType, std::uint32_t fallback) {
  const MeasurementSet* set = o.Set();
  if (!set) return fallback;
  const MeasureSession& s = set->Session();
  if (rowType == kRowPenColour && s.defaultPenColour) return s.defaultPenColour(kKindText);
  if (s.defaultRowColour)
    if (const auto c = s.defaultRowColour(kKindText, rowType)) return *c;
  return fallback;
}

}  // namespace

Text::Text() : Mobj(kCategoryText) {}

// The box starts empty at the click point; TrackCreate then moves its right and bottom corner.
Text::Text(const IPoint& at, const TextDefaults& d) : Mobj(kCategoryText, IRect{at.x, at.y, at.x, at.y}) {
  bPen = d.frame ? 1 : 0;
  logpen = d.pen;
  bBrush = d.fill ? 1 : 0;
  logbrush = LogBrush{0, d.fillColour, 0};
  font = d.font;
  textColour = d.colour;
  alignment = d.alignment;
}

Text::~Text() = default;

void Text::ClearCache() {
  Mobj::ClearCache();
  text.clear();
}

void Text::GetShapeInfo(ShapeInfo& shape) const {
  shape.code = kCategoryText;
  shape.pointCount = 2;
  shape.points[0] = {rect.left, rect.top};
  shape.points[1] = {rect.right, rect.bottom};
  FormatName(shape.name);
}

// The redraw and the notification go out even when the corner has not moved. The first argument of
// NotifyChanged is false while the point is being created or nudged by keyboard.
void Text::TrackCreate(const IPoint& p, std::uint32_t flags) {
  if (p != IPoint{rect.right, rect.bottom}) {
    rect.right = p.x;
    rect.bottom = p.y;
  }
  RequestRedraw();
  NotifyChanged((flags & (kEditCreatePoint | kEditKeyboardNudge)) == 0, true);
}

// The result says whether the dialog was confirmed, not whether the text changed: confirming the
// same text returns true without a redraw.
bool Text::Edit() {
  const MeasurementSet* set = Set();
  if (!set || !set->Session().askText) return false;
  const std::optional<std::u16string> edited = set->Session().askText(text);
  if (!edited) return false;
  if (*edited != text) {
    text = *edited;
    RequestRedraw();
  }
  return true;
}

// The edges are added as doubles, so large coordinates cannot overflow, and the corners may lie in
// either order. Edges 10 and 30 at 2 pixels per unit give 10.
bool Text::GetCenter(DPoint& out) const {
  const double ppu = PixelsPerUnit();
  out = {(double(rect.left) + rect.right) / 2 / ppu, (double(rect.top) + rect.bottom) / 2 / ppu};
  return true;
}

// The indexes are those of the two corners GetShapeInfo reports; others are refused before the
// base sees them.
bool Text::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  if (index != 0 && index != 1) return false;
  return Mobj::ApplyPointEdit(index, p);
}

// The sheet's mask selects the groups of rows, and several may be asked for at once. The corners
// are listed as stored, so the first may lie to the right of or below the second.
bool Text::FillProperties(ResultSheet& sheet, bool) {
  if (sheet.mask & kSheetAppearance) {
    sheet.AddIntRow(kRowFrame, bPen ? 1 : 0);
    AddStyleRows(sheet, DefaultColour(*this, kRowPenColour, 0x800000));
    AddFillRows(sheet, DefaultColour(*this, kRowFillColour, 0xC0C0C0));
    ResultRow f;
    f.type = kRowFont;
    f.font = font;
    sheet.typedRows.push_back(std::move(f));
    sheet.AddIntPairRow(kRowTextColour, static_cast<std::int32_t>(textColour),
                        static_cast<std::int32_t>(DefaultColour(*this, kRowTextColour, 0x0000FF)));
    sheet.AddIntRangeRow(kRowAlignment, alignment, 0, 2);
    sheet.AddStringRow(kRowText, AbbreviateText(text, true));
  }
  if (sheet.mask & kSheetValues) {
    AddWidthRow(sheet);
    AddHeightRow(sheet);
  }
  if (sheet.mask & kSheetPoints) {
    sheet.AddPointRow(ObjectText(*this, "ids_sheet7"), {rect.left, rect.top});
    sheet.AddPointRow(ObjectText(*this, "ids_sheet8"), {rect.right, rect.bottom});
  }
  return true;
}

// True means the row was recognised, even if it held the current value; false is left for a row
// type that nobody here handles. The shared label, pen and fill helpers come first, and a row they
// take returns without reaching the redraw and the event at the end.
bool Text::ApplyProperty(const ResultRow& row) {
  if (ApplyLabelItems(row)) return true;
  if (row.type == kRowLabelColour) {
    if (labelColor == static_cast<std::uint32_t>(row.value)) return true;
    labelColor = static_cast<std::uint32_t>(row.value);
  } else if (ApplyPenProperty(row) || ApplyFillProperty(row)) {
    return true;
  } else {
    bool changed = false;
    switch (row.type) {
      case kRowFont:
        changed = !(row.font == font);
        font = row.font;
        break;
      case kRowTextColour:
        changed = textColour != static_cast<std::uint32_t>(row.value);
        textColour = static_cast<std::uint32_t>(row.value);
        break;
      case kRowAlignment:
        changed = alignment != row.value;
        alignment = row.value;
        break;
      case kRowFrame: {
        const std::int32_t on = row.value != 0 ? 1 : 0;
        // Compared as on or off, so a non-zero bPen other than 1 does not count as a change when
        // the row turns the frame on.
        changed = (bPen != 0) != (on != 0);
        bPen = on;
        break;
      }
      default:
        return false;
    }
    if (!changed) return true;
  }
  RequestRedraw();
  NotifyLayerEvent(kEventAppearance);
  return true;
}

// Normalising comes before the zoom because the box may have been dragged up or to the left.
// Corners (100, 40) and (20, 80) at zoom 1/2 give left 10, top 20, right 50, bottom 40.
IRect Text::DrawingBox() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const IRect r = rect.Normalized();
  return {MulDiv(r.left, n, d), MulDiv(r.top, n, d), MulDiv(r.right, n, d), MulDiv(r.bottom, n, d)};
}

// Follows the zoomed pen width so that a thick frame does not cover the text, with a floor of 2
// pixels: a pen of 3 at zoom 2/1 gives 6, a pen of 0 gives 2.
std::int32_t Text::TextInset() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  return std::max(2, MulDiv(logpen.width, n, d));
}

namespace {

// The order is the stacking: fill, frame over it, text on top. Without text the box is still
// drawn, but no font is touched.
void DrawTextObject(const Text& t, DrawTarget& target, bool gdi) {
  const IRect box = t.DrawingBox();
  const DPoint tl{double(box.left), double(box.top)}, tr{double(box.right), double(box.top)};
  const DPoint br{double(box.right), double(box.bottom)}, bl{double(box.left), double(box.bottom)};
  if (t.bBrush) target.FillPolygon({tl, tr, br, bl}, t.logbrush.color);
  if (t.bPen) {
    const StrokePen pen = t.CreatePen();
    target.StrokeLine(tl, tr, pen);
    target.StrokeLine(tr, br, pen);
    target.StrokeLine(br, bl, pen);
    target.StrokeLine(bl, tl, pen);
  }
  if (t.text.empty()) return;
  const std::int32_t inset = t.TextInset();
  const IRect inner{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
  const ObjectFont font = t.DrawingFont(gdi, target.PixelsPerInch());
  // A font too small to exist leaves the label font.
  if (font.height >= 1) target.SetObjectFont(font, gdi ? std::optional<IRect>(inner) : std::nullopt);
  if (target.HasLabelFont()) {
    // Lines break only at line breaks; each is placed by the alignment.
    std::u16string_view rest = t.text;
    std::int32_t y = inner.top;
    // Each pass takes the text up to the next LF, and the pass that finds none is the last. A text
    // ending in a line break therefore ends with one empty line.
    while (true) {
      const std::size_t end = rest.find(u'\n');
      std::u16string_view line = rest.substr(0, end);
      // Lines are separated by CR LF and the search stops at the LF, so the CR is still at the end
      // and would be measured and drawn.
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      // An empty line is measured as a space so that it gets a height and pushes the following
      // lines down.
      const TextSize size = target.MeasureText(line.empty() ? std::u16string_view(u" ") : line);
      std::int32_t x = inner.left;
      if (t.alignment == 1) x = inner.left + (inner.right - inner.left - size.width) / 2;
      if (t.alignment == 2) x = inner.right - size.width;
      if (!line.empty()) target.DrawText(line, {x, y, x + size.width, y + size.height}, t.textColour);
      y += size.height;
      if (end == std::u16string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  // Takes back the object font under the same condition that set it, so later drawing does not
  // inherit it.
  if (font.height >= 1) target.SetObjectFont(std::nullopt, std::nullopt);
}

}  // namespace

std::int32_t Text::FontPixelHeight(bool gdi, std::int32_t pixelsPerInch) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  if (d == 0) return 0;
  if (gdi) {
    // MulDiv(lfHeight, ppi * numerator, denominator * 72), rounded half away from zero.
    const double h = std::fabs(double(font.height) * pixelsPerInch * n / (double(d) * 72));
    return SaturateDouble(std::floor(h + 0.5));
  }
  // At zoom 1/1 a height of -12 gives 12 pixels and a height of 12 gives 16.
  const double px = font.height < 0 ? -double(font.height) : font.height * 96.0 / 72.0;
  return SaturateDouble(std::floor(px * n / d + 0.5));
}

// The face name is copied up to its first zero unit, so the padding of the fixed array does not
// become part of the name. The height may come out as 0, which the drawing code checks before
// using the font.
ObjectFont Text::DrawingFont(bool gdi, std::int32_t pixelsPerInch) const {
  ObjectFont f;
  for (const char16_t u : font.faceName) {
    if (!u) break;
    f.face.push_back(u);
  }
  f.height = FontPixelHeight(gdi, pixelsPerInch);
  f.weight = font.weight;
  // Italic and the other members count on the device-context path only.
  if (gdi) {
    f.italic = font.italic != 0;
    f.underline = font.underline != 0;
    f.strikeOut = font.strikeOut != 0;
  }
  return f;
}

void Text::DrawD2D(DrawTarget& target, bool) { DrawTextObject(*this, target, false); }
void Text::DrawGdi(DrawTarget& target, bool) { DrawTextObject(*this, target, true); }

// The 106 bytes are 92 for the font (28 of numbers and 32 face units of 2 bytes), 4 each for
// colour, alignment and count, and 2 for the terminator. The text "abc" adds 6 more. Any change to
// WriteRecord has to be matched here.
std::uint32_t Text::RecordSize() const {
  return Mobj::RecordSize() + 106 + 2 * static_cast<std::uint32_t>(StoredLength(text));
}

// The offset concerns only the base part, which holds the box. The stored count includes the
// terminator, so "abc" is written with count 4, and the longest text gives 8192, just what
// ReadRecord still accepts.
bool Text::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  PutFont(c, font);
  PutU32(c, textColour);
  PutI32(c, alignment);
  const std::size_t n = StoredLength(text);
  PutU32(c, static_cast<std::uint32_t>(n + 1));
  for (std::size_t i = 0; i < n; ++i) PutU16(c, static_cast<std::uint16_t>(text[i]));
  PutU16(c, 0);
  return true;
}

bool Text::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  // Clears the face name first: the 8-bit branch below stops at the first zero byte and leaves the
  // remaining units as they are.
  font = LogFontW{};
  ReadFontNumbers(in, font);
  if (version >= 3) {
    for (char16_t& u : font.faceName) {
      std::uint16_t v = 0;
      in.U16(v);
      u = static_cast<char16_t>(v);
    }
  } else {
    // All 32 bytes are consumed whatever the name's length, which keeps the reader aligned with
    // the fields that follow.
    std::uint8_t face[kLogFontASize - kLogFontNumericBytes] = {};
    in.Bytes(face, sizeof face);
    for (std::size_t i = 0; i < sizeof face && face[i]; ++i) font.faceName[i] = FromCp1252(face[i]);
  }
  std::uint32_t count = 0;
  in.U32(textColour);
  in.I32(alignment);
  in.U32(count);
  // A count of 0 is refused because even an empty text stores its terminator. The upper limit is
  // checked before the loop, so a damaged count cannot make it run on. By now the font, colour and
  // alignment are already overwritten, so a false result leaves the object partly read.
  if (!in.ok() || count == 0 || count > kMaxTextRecordUnits) return false;
  text.clear();
  bool ended = false;
  // Units after the first zero are dropped but still read, so the reader ends behind the whole
  // text.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t u = 0;
    if (version >= 3) {
      in.U16(u);
    } else {
      std::uint8_t b = 0;
      in.U8(b);
      u = FromCp1252(b);
    }
    if (u == 0) ended = true;
    if (!ended) text.push_back(static_cast<char16_t>(u));
  }
  return in.ok();
}

void RegisterTextKind(MeasureSession& session) {
  session.RegisterKind(KindClass::Text, [](std::int32_t, MeasureSession&) { return std::make_unique<Text>(); });
}

}  // namespace lumavist::measure
