// The text and scale-bar kinds: their records byte for byte (and the older layouts), the
// property rows and their edits, the scale bar's sizes, lengths and length texts, the hit
// areas, and the edit dialogs reached through the session.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "measure/scalebar.h"
#include "measure/text_kind.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace text_scalebar_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes an object into a buffer of exactly RecordSize() bytes. WriteRecord moves the cursor
// forward, so the second check proves that the announced size and the bytes written agree. The
// offsets dx and dy are subtracted from the positions.
Bytes Write(const Mobj& o, std::int32_t dx = 0, std::int32_t dy = 0) {
  Bytes b(o.RecordSize());
  std::uint8_t* c = b.data();
  EXPECT_TRUE(o.WriteRecord(c, dx, dy));
  EXPECT_EQ(static_cast<std::size_t>(c - b.data()), b.size());
  return b;
}

// Overwrites four bytes in place, low byte first; the buffer must already reach to at + 4.
void Le32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Push32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  Le32(b, b.size() - 4, v);
}
// The top byte is widened to unsigned before the shift, since shifting a promoted int by 24 would
// run a byte of 0x80 or more into the sign bit.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// The common head as an older blob version lays it out: size, category, rect, pen, brush;
// from version 4 the label byte, offset and name.
Bytes OldHead(std::int32_t version, std::int32_t category, std::int32_t penWidth = 0) {
  // The first number is only a place for the record size, which ReadRecordBytes fills in once the
  // tail has been added.
  Bytes b;
  Push32(b, 0);
  Push32(b, static_cast<std::uint32_t>(category));
  // Thirteen numbers after the size and category make the head 60 bytes. The pen width lands at
  // offset 32, the same place the newest layout uses for a bar's pen percentage.
  for (std::uint32_t v : {10u, 20u, 30u, 60u, 1u, 0u, std::uint32_t(penWidth), 0u, 0xFFu, 0u, 0u, 0xC0C0C0u, 0u})
    Push32(b, v);
  // Adds 137 zero bytes, for a head of 197 from version 4 on.
  if (version >= 4) b.resize(b.size() + 1 + 8 + 128);
  return b;
}

// Takes the bytes by value because it patches the size field to the real length. A refused record
// gives null; an accepted one must have been read exactly to its end.
std::unique_ptr<Mobj> ReadRecordBytes(Bytes b, std::int32_t version, CLayer* layer) {
  Le32(b, 0, static_cast<std::uint32_t>(b.size()));
  std::size_t offset = 0;
  auto o = CreateObjectFromRecord(b, offset, version, layer);
  if (o) {
    EXPECT_EQ(offset, b.size());
  }
  return o;
}

// A measurement set with the text and scale bar kinds registered, a fixed list of units and an
// image 1024 pixels high. Tests change the units, style and session callbacks after construction
// to steer a case.
struct KindFixture : SetFixture {
  KindFixture() {
    RegisterTextKind(session);
    // The lambda hands out the style as it is at the time of the call, so a test can change
    // f.style after the kinds are registered and still affect the bars read later.
    RegisterScalebarKind(session, [this] { return style; });
    // The three unit lists are parallel, and units.current is an index into them. Slot 0 is the
    // pixel, whose ratio -1 is no factor; the others count units per metre, so 0.0125 m in slot 2
    // is 1.25.
    units.ratios = {-1, 1, 100, 1000};
    units.names = {u"pixel", u"metre", u"centimetre", u"millimetre"};
    units.symbols = {u"px", u"m", u"cm", u"mm"};
    session.units = &units;
    // The height of 1024 is what the expected sizes rest on: at 100 % a bar's pen is 8 and its
    // font 16.
    set->SetImageBounds({0, 0, 2048, 1024});
    Forget();
  }
  CLayer* Layer() const { return set->Layers()[0].get(); }
  std::unique_ptr<Mobj> ReadBack(const Bytes& b) { return ReadRecordBytes(b, kNewestBlobVersion, Layer()); }
  template <class T>
  T* Add(std::unique_ptr<T> o) {
    // The layer takes ownership, so the returned pointer is good only while the object stays in
    // the layer. Events caused by adding are dropped afterwards, leaving a test to see only its
    // own.
    T* raw = o.get();
    Layer()->AddObject(std::move(o));
    Forget();
    return raw;
  }
  Text* AddText(IRect r, std::u16string text) {
    auto t = std::make_unique<Text>();
    t->rect = r;
    t->text = std::move(text);
    t->finished = true;
    return Add(std::move(t));
  }
  // A pixel count of -1 makes a calibrated bar, whose length comes from the metres; otherwise the
  // bar keeps its pixel count and the metres do not set its length.
  Scalebar* AddBar(double metres, std::int32_t pixels, IPoint at = {500, 500}) {
    return Add(std::make_unique<Scalebar>(at, style, metres, pixels));
  }
  FixedUnits units;
  ScalebarDefaults style;
};

// --- text -------------------------------------------------------------------------------

TEST(TextKind, RecordTailByteForByteAndBack) {
  KindFixture f;
  // The corners are given bottom right first on purpose, so that a reader or writer that put them
  // in order would be noticed. The text is six UTF-16 units long.
  Text* t = f.AddText({30, 60, 10, 20}, u"Hi\r\nA\u00e9");
  t->font.height = -12;
  t->font.weight = 700;
  t->font.italic = 1;
  t->font.charSet = 1;
  // Ten bytes are the five units of the name, without a terminator.
  std::memcpy(t->font.faceName.data(), u"Serif", 10);
  t->textColour = 0x00AABBCC;
  t->alignment = 2;
  const std::uint32_t head = kBaseRecordSize;
  // The fixed 106 bytes are a 92-byte font, 4 each for colour, alignment and count, and 2 for the
  // closing zero unit. The six units of text add 12.
  EXPECT_EQ(t->RecordSize(), head + 106 + 2 * 6);
  const Bytes b = Write(*t);
  const std::uint8_t* tail = b.data() + head;
  EXPECT_EQ(Get32(b, head), static_cast<std::uint32_t>(-12));
  // Offsets 16, 20, 23 and 28 are those of weight, italic, character set and face in a Windows
  // LOGFONTW.
  EXPECT_EQ(Get32(b, head + 16), 700u);
  EXPECT_EQ(tail[20], 1);                          // italic
  EXPECT_EQ(tail[23], 1);                          // character set
  EXPECT_EQ(tail[28], 'S');                        // face, UTF-16
  EXPECT_EQ(tail[29], 0);
  EXPECT_EQ(Get32(b, head + 92), 0x00AABBCCu);     // text colour
  EXPECT_EQ(Get32(b, head + 96), 2u);              // alignment
  EXPECT_EQ(Get32(b, head + 100), 7u);             // count with the terminator
  // The sixth unit starts 10 bytes into the text, and the zero unit follows at 12.
  EXPECT_EQ(tail[104 + 10], 0xE9);                 // e acute
  EXPECT_EQ(tail[104 + 12] | tail[104 + 13], 0);   // the zero unit

  auto back = f.ReadBack(b);
  ASSERT_TRUE(back);
  auto* r = dynamic_cast<Text*>(back.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->text, t->text);
  EXPECT_EQ(r->font, t->font);
  EXPECT_EQ(r->textColour, t->textColour);
  EXPECT_EQ(r->alignment, 2);
  EXPECT_EQ(r->rect, t->rect) << "corners as stored, not normalised";
  // Writing the object read back must give the same bytes, which also covers the common head that
  // the checks above leave out.
  EXPECT_EQ(Write(*r), b);
}

TEST(TextKind, LongTextsAndBadCounts) {
  KindFixture f;
  // With its terminator this text has 8192 units, the largest count a record may hold.
  Text* t = f.AddText({0, 0, 5, 5}, std::u16string(8191, u'x'));
  Bytes b = Write(*t);
  const std::uint32_t head = kBaseRecordSize;
  EXPECT_EQ(Get32(b, head + 100), 8192u);
  auto back = f.ReadBack(b);
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<Text*>(back.get())->text.size(), 8191u);
  // A longer text is kept out of the record: it is written cut, and reads back.
  t->text.push_back(u'y');
  // The object now has 8192 units of its own, yet the count stays at 8192 with the terminator
  // included, so the last letter is the one left out.
  EXPECT_EQ(Get32(Write(*t), head + 100), 8192u);
  // Counts of 0 and 8193 are refused.
  for (std::uint32_t count : {0u, 8193u}) {
    Bytes bad = b;
    Le32(bad, head + 100, count);
    // The record is made as long as its false count says, so that the count alone is the reason
    // for refusing it.
    bad.resize(head + 104 + 2 * std::size_t(count));
    EXPECT_FALSE(ReadRecordBytes(bad, kNewestBlobVersion, f.Layer())) << count;
  }
  // A zero unit ends the text early; the units after it are still part of the record.
  Bytes early = Write(*f.AddText({0, 0, 5, 5}, u"ab"));
  // Clears the low byte of the second unit. The high byte of 'b' is already zero, so the unit
  // becomes a terminator while the stored count stays 3.
  early[head + 104 + 2] = 0;
  auto cut = ReadRecordBytes(early, kNewestBlobVersion, f.Layer());
  ASSERT_TRUE(cut);
  EXPECT_EQ(static_cast<Text*>(cut.get())->text, u"a");
}

TEST(TextKind, VersionTwoRecordsHoldEightBitFontAndText) {
  KindFixture f;
  // Version 2 has the short 60-byte head, with no label byte, offset or name.
  Bytes b = OldHead(2, kCategoryText);
  const std::size_t font = b.size();
  // Sixty bytes is the size of the 8-bit LOGFONTA. Its number fields sit at the same offsets as in
  // the wide form, and the face starts at 28 with one byte per character.
  b.resize(b.size() + 60);
  Le32(b, font, static_cast<std::uint32_t>(-20));
  Le32(b, font + 16, 400);
  const char face[] = "Caf\xE9";
  std::memcpy(b.data() + font + 28, face, 4);
  Push32(b, 0x112233);
  Push32(b, 0);
  // In Windows code page 1252 the byte 0x80 is the euro sign, while as plain Latin-1 it would be a
  // control character. The test can therefore tell the two conversions apart.
  const char text[] = "\x80 5";
  // The count includes the terminator here too: three characters and the zero that ends the
  // literal.
  Push32(b, 4);
  b.insert(b.end(), text, text + 4);
  auto o = ReadRecordBytes(b, 2, f.Layer());
  ASSERT_TRUE(o);
  auto* t = static_cast<Text*>(o.get());
  EXPECT_EQ(std::u16string(t->font.faceName.data()), u"Caf\u00e9");
  EXPECT_EQ(t->font.height, -20);
  EXPECT_EQ(t->text, u"\u20ac 5");
  EXPECT_EQ(t->textColour, 0x112233u);
  EXPECT_EQ(t->rect, (IRect{10, 20, 30, 60}));
}

TEST(TextKind, RowsAndTheirEdits) {
  KindFixture f;
  // Each colour row gets a different default, so the checks on the second value show that the
  // right row was asked for.
  f.session.defaultRowColour = [](std::int32_t kind, std::int32_t row) -> std::optional<std::uint32_t> {
    if (kind != kKindText) return std::nullopt;
    return row == kRowFillColour ? 0x010101u : row == kRowTextColour ? 0x020202u : 0x030303u;
  };
  Text* t = f.AddText({30, 60, 10, 20}, u"  Hello  ");
  t->bPen = 1;
  t->logpen = {2, 3, 0x0000FF};
  t->font.height = -14;
  // All three parts are requested at once; they end up in separate lists of the sheet.
  ResultSheet sheet(kSheetAppearance | kSheetValues | kSheetPoints);
  ASSERT_TRUE(t->FillProperties(sheet, true));
  std::vector<std::int32_t> types;
  for (const ResultRow& r : sheet.typedRows) types.push_back(r.type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{11, 1, 2, 3, 4, 5, 8, 9, 10, 16}));
  EXPECT_EQ(sheet.typedRows[0].value, 1);
  EXPECT_EQ(sheet.typedRows[1].value, 3);
  EXPECT_EQ(sheet.typedRows[5].second, 0x010101);
  EXPECT_EQ(sheet.typedRows[6].font.height, -14);
  EXPECT_EQ(sheet.typedRows[7].second, 0x020202);
  // The five letters of "Hello" are too long for the row and shrink to four characters. "Abcd"
  // below has exactly four and is shown whole.
  EXPECT_EQ(sheet.typedRows[9].text, u"H...") << "trimmed, then abbreviated";
  ASSERT_EQ(sheet.textRows.size(), 2u);
  // Width and height are positive, |30 - 10| and |60 - 20|, although the corners are stored the
  // other way round. The point rows keep the stored order.
  EXPECT_EQ(sheet.textRows[0].value, u"20");
  EXPECT_EQ(sheet.textRows[1].value, u"40");
  ASSERT_EQ(sheet.pointRows.size(), 2u);
  EXPECT_EQ(sheet.pointRows[0].caption, u"ids_sheet7");
  EXPECT_EQ(sheet.pointRows[0].point, (IPoint{30, 60}));
  EXPECT_EQ(sheet.pointRows[1].point, (IPoint{10, 20}));

  ResultSheet shortText(kSheetAppearance);
  t->text = u"Abcd";
  t->FillProperties(shortText, true);
  EXPECT_EQ(shortText.typedRows.back().text, u"Abcd");

  // Two results are checked apart: whether the object accepts the row, and whether accepting it
  // changed anything and so raised an event.
  struct Case {
    const char* what;
    ResultRow row;
    bool handled;
    bool event;
  };
  ResultRow font;
  font.type = kRowFont;
  font.font = t->font;
  ResultRow bigger = font;
  bigger.font.height = -30;
  // The cases run in this order on one object and build on each other. Switching the frame off a
  // second time is still handled but raises no event, and a fill value of 5 is stored as 1.
  const std::vector<Case> cases = {
      {"the same font", font, true, false},
      {"another font", bigger, true, true},
      {"text colour", {kRowTextColour, 0x00FF00}, true, true},
      {"alignment", {kRowAlignment, 0}, true, true},
      {"frame off", {kRowFrame, 0}, true, true},
      {"frame off again", {kRowFrame, 0}, true, false},
      {"fill on", {kRowFillOn, 5}, true, true},
      {"label colour", {kRowLabelColour, 0x123}, true, true},
      {"the text row is not edited here", {kRowText, 0}, false, false},
      {"a row of another kind", {kRowPointSize, 3}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the events of the previous case would still be there and the check for silence
    // would fail.
    f.Forget();
    EXPECT_EQ(t->ApplyProperty(c.row), c.handled);
    EXPECT_EQ(!f.Events().empty(), c.event);
  }
  EXPECT_EQ(t->font.height, -30);
  EXPECT_EQ(t->textColour, 0x00FF00u);
  EXPECT_EQ(t->alignment, 0);
  EXPECT_EQ(t->bPen, 0);
  EXPECT_EQ(t->bBrush, 1);
}

TEST(TextKind, EditCentreAndInsets) {
  KindFixture f;
  Text* t = f.AddText({10, 20, 30, 60}, u"one");
  EXPECT_FALSE(t->Edit()) << "no dialog";
  // The dialog below returns this variable by reference, so later steps choose its answer by
  // assigning here. Empty stands for cancel.
  std::optional<std::u16string> answer;
  std::u16string offered;
  f.session.askText = [&](std::u16string_view current) {
    offered = current;
    return answer;
  };
  EXPECT_FALSE(t->Edit()) << "cancel";
  answer = u"one";
  f.changes = 0;
  // Confirming without a change counts as success but must not be reported as a change to the set.
  EXPECT_TRUE(t->Edit()) << "OK with the same text";
  EXPECT_EQ(f.changes, 0);
  answer = u"two\r\nlines";
  EXPECT_TRUE(t->Edit());
  // The dialog is offered the text from before the edit.
  EXPECT_EQ(offered, u"one");
  EXPECT_EQ(t->text, u"two\r\nlines");
  EXPECT_GT(f.changes, 0);

  DPoint c;
  ASSERT_TRUE(t->GetCenter(c));
  EXPECT_EQ(c, (DPoint{20, 40}));
  t->rect = {30, 60, 10, 20};
  ASSERT_TRUE(t->GetCenter(c));
  EXPECT_EQ(c, (DPoint{20, 40})) << "drawn the other way";
  EXPECT_EQ(t->DrawingBox(), (IRect{10, 20, 30, 60}));

  EXPECT_EQ(t->TextInset(), 2) << "border width 0";
  t->logpen.width = 5;
  f.set->Selection().zoomNumerator = 2;
  // Pen width 5 times zoom 2 gives 10; with a border width of 0 the inset was still 2. The drawing
  // box is scaled by the same zoom after its corners have been put in order.
  EXPECT_EQ(t->TextInset(), 10);
  EXPECT_EQ(t->DrawingBox(), (IRect{20, 40, 60, 120}));

  // A text has two editable points, its corners 0 and 1, so index 2 is refused.
  EXPECT_TRUE(t->ApplyPointEdit(1, {50, 70}));
  EXPECT_FALSE(t->ApplyPointEdit(2, {1, 1}));
  EXPECT_FALSE(t->IsLabelShown());
}

TEST(TextKind, DrawnInItsOwnFontOnBothPaths) {
  KindFixture f;
  Text* t = f.AddText({10, 20, 110, 60}, u"ab\r\ncd");
  t->font.height = -12;
  t->font.weight = 700;
  t->font.italic = 1;
  std::memcpy(t->font.faceName.data(), u"Serif", 10);
  t->textColour = 0x0000FF;
  t->alignment = 0;
  // At 96 per inch the device-context text is four thirds the graphics one.
  const struct {
    // The device-context height is 12 * zoom * ppi / 72: 16 at 96 per inch, 32 at zoom 2, 20 at
    // 120 per inch. The graphics height follows the zoom but not the resolution.
    std::int32_t numerator, ppi;
    std::int32_t gdi, d2d;
  } heights[] = {{1, 96, 16, 12}, {2, 96, 32, 24}, {1, 120, 20, 12}};
  for (const auto& c : heights) {
    f.set->Selection().zoomNumerator = c.numerator;
    EXPECT_EQ(t->FontPixelHeight(true, c.ppi), c.gdi);
    EXPECT_EQ(t->FontPixelHeight(false, c.ppi), c.d2d);
  }
  f.set->Selection().zoomNumerator = 1;
  t->font.height = 9;  // positive: points on the graphics path
  // Nine points at 96 per inch are 9 * 96 / 72 = 12 pixels. The negative height is put back
  // afterwards for the drawing checks.
  EXPECT_EQ(t->FontPixelHeight(false, 96), 12);
  t->font.height = -12;

  RecordingTarget gdi;
  // The clip is the rectangle 10,20..110,60 drawn in by the inset of 2. The recording target
  // counts 7 pixels per character and 13 per line, so "ab" spans 12 to 26 and the second line
  // starts at 35. The last call takes the object's font away again.
  t->DrawGdi(gdi, true);
  EXPECT_EQ(gdi.calls, (std::vector<std::string>{"objfont Serif h16 w700 i clip 12,22,108,58",
                                                 "text ab 12,22,26,35 #255", "text cd 12,35,26,48 #255",
                                                 "objfont none"}));
  RecordingTarget d2d;
  t->DrawD2D(d2d, true);
  EXPECT_EQ(d2d.calls.front(), "objfont Serif h12 w700") << "no italic and no clip on the graphics path";
  EXPECT_EQ(d2d.calls.back(), "objfont none");
  // A font of height 0 keeps the label font.
  t->font.height = 0;
  RecordingTarget none;
  t->DrawGdi(none, true);
  EXPECT_EQ(none.calls.front().rfind("text ab", 0), 0u);
}

// --- scale bar ---------------------------------------------------------------------------

TEST(ScalebarKind, SizesFollowTheImageHeightAndTheResolution) {
  KindFixture f;
  // A calibrated bar of one millimetre, on an image that has no resolution yet.
  Scalebar* b = f.AddBar(0.001, -1);
  EXPECT_EQ(b->PenWidth(), 8);
  EXPECT_EQ(b->FontSize(), 16);
  // On a scale bar the pen width is a percentage, not a number of pixels: 25 % of 8 is 2, and 25 %
  // of the font size 16 is 4.
  b->logpen.width = 25;
  b->fontPercent = 25;
  EXPECT_EQ(b->PenWidth(), 2);
  EXPECT_EQ(b->FontSize(), 4);
  EXPECT_EQ(b->GetPixelLength(), 0u) << "no resolution";
  // The resolution is in pixels per metre, so 0.001 m becomes 2000 pixels, and 0.0004 m becomes
  // 800, then 400 at half the resolution.
  f.set->SetResolution(2000000);
  EXPECT_EQ(b->GetPixelLength(), 2000u);
  b->metres = 0.0004;
  EXPECT_EQ(b->GetPixelLength(), 800u);
  f.set->SetResolution(1000000);
  EXPECT_EQ(b->GetPixelLength(), 400u);
  EXPECT_EQ(f.AddBar(5, 120)->GetPixelLength(), 120u) << "a pixel bar keeps its count";
  EXPECT_EQ(b->GetHandleCount(), 0);
  EXPECT_EQ(b->GetMeasureKind(), 45);
}

TEST(ScalebarKind, LengthValueTexts) {
  KindFixture f;
  // The decimals setting does not hide a small length: 0.005 at one decimal, and 0.00123 at none,
  // are still printed in full. Larger values are rounded, 1.23456 at four decimals to 1.2346, and
  // trailing zeros go. The pixel slot and lengths of zero or less give an empty text.
  struct Case {
    double metres;
    std::int32_t slot;
    std::int32_t decimals;
    const char16_t* text;
  } const cases[] = {
      {0.005, 1, 1, u"0.005"},   {1.23456, 1, 4, u"1.2346"}, {2, 1, 2, u"2"},      {12.5, 1, 2, u"12.5"},
      {100, 1, 2, u"100"},       {0.0125, 1, 2, u"0.0125"},  {0.0125, 2, 2, u"1.25"}, {0.0125, 3, 6, u"12.5"},
      {0.9996, 1, 2, u"1"},      {0.09996, 1, 2, u"0.1"},    {0.5, 0, 2, u""},     {0, 1, 2, u""},
      {-1, 1, 2, u""},           {0.00123, 1, 0, u"0.00123"},
  };
  std::int32_t decimals = 2;
  // Captured by reference, so that each case can set its own number of decimals.
  f.session.decimals = [&decimals] { return decimals; };
  for (const Case& c : cases) {
    decimals = c.decimals;
    EXPECT_EQ(FormatLengthValue(c.metres, c.slot, f.session), c.text) << c.metres << " slot " << c.slot;
  }
  f.units.current = 2;
  EXPECT_EQ(FormatLengthValue(0.0125, -1, f.session), u"1.25") << "-1: the current unit";
  std::string s = "12.500";
  // The point goes as well when no digit is left behind it, as the second string shows.
  StripTrailingZeros(s);
  EXPECT_EQ(s, "12.5");
  s = "3.000";
  StripTrailingZeros(s);
  EXPECT_EQ(s, "3");
}

TEST(ScalebarKind, LengthTextAndLengthByUnitAndCalibration) {
  KindFixture f;
  // One pixel bar and one calibrated bar are followed through the same changes of resolution and
  // unit.
  Scalebar* px = f.AddBar(0, 100);
  Scalebar* cal = f.AddBar(0.0125, -1);
  std::u16string text;
  double v = 0;
  f.session.drawSizeSpace = true;
  ASSERT_TRUE(px->FormatLengthText(text));
  EXPECT_EQ(text, u"100 px");
  f.session.drawSizeSpace = false;
  px->FormatLengthText(text);
  EXPECT_EQ(text, u"100px");
  ASSERT_TRUE(px->GetLength(v));
  EXPECT_EQ(v, 100);
  EXPECT_FALSE(cal->FormatLengthText(text)) << "no resolution";
  // A failed call also empties the string, which still held the pixel bar's text.
  EXPECT_TRUE(text.empty());

  f.set->SetResolution(2000000);
  EXPECT_FALSE(cal->FormatLengthText(text)) << "the pixel unit is current";
  ASSERT_TRUE(cal->GetLength(v));
  // 0.0125 m at 2,000,000 pixels per metre.
  EXPECT_EQ(v, 25000) << "its length in pixels";
  f.units.current = 3;
  ASSERT_TRUE(cal->FormatLengthText(text));
  EXPECT_EQ(text, u"12.5mm");
  ASSERT_TRUE(cal->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  // Length and text part ways here: the pixel bar no longer reports a length, yet its text still
  // shows its own pixel count.
  EXPECT_FALSE(px->GetLength(v)) << "a pixel bar has no length on a calibrated image";
  ASSERT_TRUE(px->FormatLengthText(text));
  EXPECT_EQ(text, u"100px");
}

TEST(ScalebarKind, RecordTailAndOlderVersions) {
  KindFixture f;
  // The default rotation differs from the rotations stored below, so a reader that falls back to
  // it can be told from one that reads the record.
  f.style.rotation = 3;
  Scalebar* b = f.AddBar(0.0125, -1);
  b->fontPercent = 150;
  b->textColour = 0x00112233;
  b->background = 0x00445566;
  b->rotation = 2;
  b->flags = kBarWeightBold | kBarHalfTicks | kBarShowCalibration;
  b->logpen.width = 200;
  const std::uint32_t head = kBaseRecordSize;
  // The tail is the font percentage, two colours, an 8-byte length, the pixel count, the flags and
  // the rotation: 4 + 8 + 8 + 4 + 4 + 4 = 32.
  EXPECT_EQ(b->RecordSize(), head + 32);
  const Bytes bytes = Write(*b, 100, 50);
  EXPECT_EQ(Get32(bytes, 4), 15u);
  EXPECT_EQ(Get32(bytes, 8), 400u) << "the anchor less the origin";
  EXPECT_EQ(Get32(bytes, 32), 200u) << "the pen carries the percentage";
  EXPECT_EQ(Get32(bytes, head), 150u);
  EXPECT_EQ(Get32(bytes, head + 4), 0x00112233u);
  EXPECT_EQ(Get32(bytes, head + 8), 0x00445566u);
  double metres = 0;
  // Copied by memcpy because the position in the record need not be aligned for a double.
  std::memcpy(&metres, bytes.data() + head + 12, 8);
  EXPECT_EQ(metres, 0.0125);
  EXPECT_EQ(Get32(bytes, head + 20), 0xFFFFFFFFu) << "-1: a calibrated bar";
  EXPECT_EQ(Get32(bytes, head + 24), 0x64u);
  EXPECT_EQ(Get32(bytes, head + 28), 2u);
  auto back = f.ReadBack(bytes);
  ASSERT_TRUE(back);
  auto* r = static_cast<Scalebar*>(back.get());
  EXPECT_EQ(r->Anchor(), (IPoint{400, 450}));
  EXPECT_EQ(r->fontPercent, 150u);
  EXPECT_EQ(r->flags, b->flags);
  EXPECT_EQ(r->rotation, 2);
  EXPECT_EQ(r->metres, 0.0125);
  // No origin is subtracted this time, since the bar read back already has the shifted anchor of
  // 400, 450.
  EXPECT_EQ(Write(*r), bytes);

  // Older records: sizes in image pixels (image height 1024), no rotation before 7.
  struct Case {
    // The two input sizes are pixels and the results percentages of the sizes at 100 %, 16 for the
    // font and 8 for the pen: a pen of 16 gives 200, a font of 64 gives 400. A percentage outside
    // the range is replaced by 100, not moved to the nearest end.
    std::int32_t version;
    std::uint32_t font;
    std::int32_t pen;
    std::uint32_t fontPercent;
    std::int32_t penPercent;
    std::int32_t rotation;
  } const cases[] = {
      {6, 16, 8, 100, 100, 3},   // 28-byte tail, the rotation default
      {7, 16, 16, 100, 200, 1},  // rotation read
      {7, 3, 1, 100, 100, 1},    // 19 and 13 lie outside 25..400
      {7, 64, 32, 400, 400, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Bytes old = OldHead(c.version, kCategoryScalebar, c.pen);
    for (std::uint32_t v : {c.font, 0xFFu, 0xFFFFFFu}) Push32(old, v);
    // The eight zero bytes are the length in metres, which a pixel bar does not need.
    old.resize(old.size() + 8);
    Push32(old, 250);  // pixels
    Push32(old, kBarTransparent);
    if (c.version >= 7) Push32(old, 1);
    // Checks the test's own record: 197 is the head from version 4 on, 60 the earlier one.
    EXPECT_EQ(old.size() - (c.version >= 4 ? 197 : 60), c.version >= 7 ? 32u : 28u);
    auto o = ReadRecordBytes(old, c.version, f.Layer());
    ASSERT_TRUE(o);
    auto* s = static_cast<Scalebar*>(o.get());
    EXPECT_EQ(s->fontPercent, c.fontPercent);
    EXPECT_EQ(s->logpen.width, c.penPercent);
    EXPECT_EQ(s->rotation, c.rotation);
    EXPECT_EQ(s->pixels, 250);
  }
}

TEST(ScalebarKind, RowsAndTheirEdits) {
  KindFixture f;
  f.session.defaultPenColour = [](std::int32_t) { return 0x0A0A0Au; };
  f.session.defaultRowColour = [](std::int32_t kind, std::int32_t row) -> std::optional<std::uint32_t> {
    if (kind != kKindScalebar) return std::nullopt;
    return row == kRowTextColour ? 0x0B0B0Bu : 0x0C0C0Cu;
  };
  // Each option starts away from zero, which lets the edits below show that changing one leaves
  // the others alone.
  f.style.flags = kBarTransparent | kBarWeightHeavy | kBarNoTicks;
  Scalebar* b = f.AddBar(0, 100);
  ResultSheet sheet(kSheetAppearance | kSheetValues | kSheetPoints);
  ASSERT_TRUE(b->FillProperties(sheet, true));
  // The second number of a row is its upper limit or, for a colour, the default colour: 400 for
  // the percentages, 3 for the rotation, 0x0A0A0A for the pen.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> rows;
  for (const ResultRow& r : sheet.typedRows) rows.emplace_back(r.type, r.value, r.second);
  const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> expected = {
      {27, 100, 400}, {2, 0x0000FF, 0x0A0A0A}, {18, 100, 400}, {22, 2, 2},  {9, 0x0000FF, 0x0B0B0B}, {21, 1, 0},
      {20, 0xFFFFFF, 0x0C0C0C}, {39, 0, 0},    {26, 0, 3},     {32, 0, 2}, {19, 0, 0}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(sheet.typedRows.back().text, u"100px");
  EXPECT_TRUE(sheet.textRows.empty()) << "values add nothing";
  ASSERT_EQ(sheet.pointRows.size(), 1u);
  EXPECT_EQ(sheet.pointRows[0].point, (IPoint{500, 500}));

  struct Case {
    const char* what;
    ResultRow row;
    bool event;
    std::uint32_t flags;
  };
  // The cases continue from one another, and the last column is the complete flag word after each
  // step. Unknown choices have a fixed meaning: weight 7 is normal and tick style 5 is full, which
  // raises no event when the ticks are full already.
  const std::vector<Case> cases = {
      {"bold", {kRowFontWeight, 1}, true, kBarTransparent | kBarWeightBold | kBarNoTicks},
      {"bold again", {kRowFontWeight, 1}, false, kBarTransparent | kBarWeightBold | kBarNoTicks},
      {"weight 7 is normal", {kRowFontWeight, 7}, true, kBarTransparent | kBarWeightNormal | kBarNoTicks},
      {"half ticks", {kRowEndTicks, 2}, true, kBarTransparent | kBarWeightNormal | kBarHalfTicks},
      {"full ticks", {kRowEndTicks, 1}, true, kBarTransparent | kBarWeightNormal},
      {"ticks 5: full again", {kRowEndTicks, 5}, false, kBarTransparent | kBarWeightNormal},
      {"background box", {kRowTransparent, 0}, true, kBarWeightNormal},
      {"calibration name", {kRowShowCalibration, 3}, true, kBarWeightNormal | kBarShowCalibration},
      {"rotation", {kRowRotation, 3}, true, kBarWeightNormal | kBarShowCalibration},
      {"pen style goes to the pen rows", {kRowPenStyle, 2}, true, kBarWeightNormal | kBarShowCalibration},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Forget();
    EXPECT_TRUE(b->ApplyProperty(c.row));
    EXPECT_EQ(!f.Events().empty(), c.event);
    EXPECT_EQ(b->flags, c.flags);
  }
  EXPECT_EQ(b->rotation, 3);
  EXPECT_EQ(b->logpen.style, 2u);
  EXPECT_FALSE(b->ApplyProperty({kRowPointSize, 3}));

  // Moving the anchor to where it already is changes nothing and returns false, and a bar has no
  // point besides 0.
  EXPECT_FALSE(b->ApplyPointEdit(0, {500, 500}));
  EXPECT_FALSE(b->ApplyPointEdit(1, {5, 5}));
  EXPECT_TRUE(b->ApplyPointEdit(0, {600, 500}));
  EXPECT_EQ(b->Anchor(), (IPoint{600, 500}));
}

TEST(ScalebarKind, TextsInTheirOwnFontTurnWithTheBar) {
  KindFixture f;
  Scalebar* b = f.AddBar(0, 200);  // n = 200, w = 8, font size 16 on an image 1024 high
  std::u16string text;
  b->FormatLengthText(text);
  ASSERT_FALSE(text.empty());
  // The recording target measures 7 pixels per character.
  const auto tw = static_cast<std::int32_t>(7 * text.size());
  // Keeps only the font and text calls, so the lines drawn for the bar do not enter the
  // comparison.
  const auto texts = [](const RecordingTarget& t) {
    std::vector<std::string> out;
    for (const std::string& c : t.calls)
      if (c.rfind("text", 0) == 0 || c.rfind("objfont", 0) == 0) out.push_back(c);
    return out;
  };
  const std::string n = std::string(text.begin(), text.end());
  // The anchor is 500, 500. The text ends one pen width, 8, above it, and a line is 13 high, hence
  // 492 - 13. Turned once, the text's own top edge lies on the right, at 500 + 8 + 13. After half
  // a turn its corner is right of the centre by half the width, rounded up because the left half
  // was rounded down.
  const struct {
    std::int32_t rotation;
    bool gdi;
    std::int32_t ppi;
    std::string font;
    std::int32_t left, top;
  } table[] = {
      // 16 points: 21 pixels at 96 per inch, 27 at 120 on the device-context path; the
      // graphics path counts points at 96 per inch.
      {0, true, 96, "objfont  h21 w400", 500 - tw / 2, 492 - 13},
      {0, true, 120, "objfont  h27 w400", 500 - tw / 2, 492 - 13},
      {0, false, 120, "objfont  h21 w400", 500 - tw / 2, 492 - 13},
      // A quarter turn puts the text right of the anchor, running downwards from its top.
      {1, true, 96, "objfont  h21 w400 t1", 500 + 21, 500 - tw / 2},
      // Half a turn puts it below, upside down: its own top-left corner is bottom right.
      {2, false, 96, "objfont  h21 w400 t2", 500 + (tw + 1) / 2, 500 + 21},
  };
  for (const auto& c : table) {
    b->rotation = c.rotation;
    RecordingTarget t;
    t.pixelsPerInch = c.ppi;
    if (c.gdi) b->DrawGdi(t, true);
    else b->DrawD2D(t, true);
    // The box is recorded unturned, from the text's own top-left corner; the turn itself appears
    // only in the font call.
    const std::string box = std::to_string(c.left) + "," + std::to_string(c.top) + "," + std::to_string(c.left + tw) +
                            "," + std::to_string(c.top + 13);
    EXPECT_EQ(texts(t), (std::vector<std::string>{c.font, "text " + n + " " + box + " #" +
                                                             std::to_string(b->textColour), "objfont none"}))
        << c.rotation;
  }
}

TEST(ScalebarKind, AnchorsAtTheEndOfTheIntRangeDoNotWrap) {
  KindFixture f;
  // The bar reaches 100 pixels for half its length and 4 for half its pen to either side. That
  // puts the left edge at INT32_MAX - 114, while the right edge would lie 94 past the end of the
  // range.
  Scalebar* b = f.AddBar(0, 200, {INT32_MAX - 10, INT32_MIN + 10});
  IRect r;
  ASSERT_TRUE(b->GetBarRect(r));
  EXPECT_EQ(r, (IRect{INT32_MAX - 114, INT32_MIN + 6, INT32_MAX, INT32_MIN + 14})) << "the right edge saturates";
  EXPECT_TRUE(b->HitTest({INT32_MAX - 10, INT32_MIN + 10}));
  // Without the transparent flag the hit test goes by the box around bar and text, whose edges
  // must not wrap either.
  b->flags &= ~kBarTransparent;
  EXPECT_TRUE(b->HitTest({INT32_MAX - 10, INT32_MIN + 10})) << "inside the box";
}

TEST(ScalebarKind, HitAreas) {
  KindFixture f;
  Scalebar* b = f.AddBar(0, 200);  // n = 200, w = 8 on an image 1024 high; x 400..600 at y 500
  IRect r;
  ASSERT_TRUE(b->GetBarRect(r));
  EXPECT_EQ(r, (IRect{396, 496, 604, 504}));
  struct Case {
    // The extent of the text is known only after a drawing has measured it. Until then the hit
    // area is the bar alone, so the two columns differ just for the point on the text.
    IPoint p;
    bool beforeDrawing, afterDrawing;
  } const cases[] = {
      {{500, 500}, true, true},   // on the bar
      {{605, 505}, true, true},   // within half a pen width and the tolerance
      {{500, 480}, false, true},  // on the length text above the bar
      {{420, 480}, false, false}, // above the bar beside the text
      {{500, 515}, false, false}, // below: no name shown
  };
  for (const Case& c : cases) EXPECT_EQ(b->HitTest(c.p), c.beforeDrawing) << c.p.x << "," << c.p.y;
  b->textExtent = {60, 20};  // as a drawing leaves it: text x 470..530, y 472..492
  for (const Case& c : cases) EXPECT_EQ(b->HitTest(c.p), c.afterDrawing) << c.p.x << "," << c.p.y;
  // Turned a quarter: the text lies to the right of the anchor.
  b->rotation = 1;
  // The text now covers x 508..528 and y 470..530. The point checked next lies left of the upright
  // bar and off the text.
  EXPECT_TRUE(b->HitTest({520, 500}));
  EXPECT_FALSE(b->HitTest({480, 500 - 40}));
  // A damaged record's rotation counts modulo 4.
  for (const std::int32_t stored : {5, INT32_MIN + 1}) {
    // Both stored values mean a quarter turn. INT32_MIN + 1 gives -3 as a C++ remainder, which has
    // to be brought up to 1 before it can choose a direction.
    b->rotation = stored;
    EXPECT_TRUE(b->HitTest({520, 500})) << stored;
  }
  b->rotation = 0;
  // With a background the whole box of bar and text counts, grown by the margin 3.
  b->flags &= ~kBarTransparent;
  EXPECT_TRUE(b->HitTest({420, 480}));
  // Bar and text together cover 396..604 by 472..504, and with the margin 393..607 by 469..507.
  // The first rectangle holds all of it; the second starts at 475 and cuts off the top.
  EXPECT_TRUE(b->IsInRect({380, 460, 620, 520}));
  EXPECT_FALSE(b->IsInRect({380, 475, 620, 520}));
  // A bar without length is neither hit nor contained.
  Scalebar* none = f.AddBar(0.01, -1);
  // A calibrated bar on an image without a resolution has a pixel length of 0.
  EXPECT_FALSE(none->HitTest({500, 500}));
  EXPECT_FALSE(none->IsInRect({0, 0, 2048, 1024}));
}

TEST(ScalebarKind, CommandAndEditAskTheRightDialog) {
  KindFixture f;
  // The dialogs below return these two variables by reference, so assigning to them sets the next
  // answer and resetting one means cancel.
  std::optional<double> metres = 0.002;
  std::optional<std::int32_t> pixels = 150;
  // Starts at a value no bar here has, so that the later check proves the dialog was called with
  // the bar's present length.
  double offeredMetres = -1;
  std::int32_t offeredPixels = -1;
  f.session.scaleBar.askPixels = [&] { return pixels; };
  f.session.scaleBar.askLength = [&] { return metres; };
  f.session.scaleBar.editLength = [&](double m) {
    offeredMetres = m;
    return metres;
  };
  f.session.scaleBar.editPixels = [&](std::int32_t p) {
    offeredPixels = p;
    return pixels;
  };
  // The image has no resolution yet, so the command asks for a number of pixels.
  ASSERT_TRUE(f.set->AddScaleBar({100, 200}));
  auto* px = dynamic_cast<Scalebar*>(f.Layer()->Objects().back().get());
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->pixels, 150);
  EXPECT_EQ(px->Anchor(), (IPoint{100, 200}));
  pixels = 300;
  EXPECT_TRUE(px->Edit());
  EXPECT_EQ(offeredPixels, 150);
  EXPECT_EQ(px->pixels, 300);
  // A cancelled edit returns false and leaves the 300 in place.
  pixels.reset();
  EXPECT_FALSE(px->Edit());
  EXPECT_EQ(px->pixels, 300);

  // With a resolution and the metre as the current unit, the same command asks for a length
  // instead, and the new bar is a calibrated one.
  f.set->SetResolution(1000);
  f.units.current = 1;
  ASSERT_TRUE(f.set->AddScaleBar({10, 20}));
  auto* cal = dynamic_cast<Scalebar*>(f.Layer()->Objects().back().get());
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->metres, 0.002);
  EXPECT_FALSE(cal->IsPixelBar());
  metres = 0.5;
  f.Forget();
  EXPECT_TRUE(cal->Edit());
  EXPECT_EQ(offeredMetres, 0.002);
  EXPECT_EQ(cal->metres, 0.5);
  // One edit must raise a single event, of the appearance kind.
  EXPECT_EQ(f.Events(), (std::vector<std::int32_t>{kEventAppearance}));
}

}  // namespace
}  // namespace text_scalebar_test
}  // namespace measuretest

namespace measuretest {
namespace text_scalebar_test {
namespace {

// A stored position near the int32 ends keeps its bar box ordered instead of wrapping.
TEST(ScalebarBox, PositionNearTheEndsSaturates) {
  // The first bar lies flat and would pass the right end of the range; the second is turned a
  // quarter and would pass the top end.
  for (const auto& [at, rotation] : {std::pair{IPoint{INT32_MAX - 3, 30}, 0}, std::pair{IPoint{30, INT32_MIN + 2}, 1}}) {
    ScalebarDefaults d;
    d.rotation = rotation;
    // This bar is not added to any layer, so its box has to come from its own fields.
    const Scalebar bar(at, d, 0.0, 300);
    IRect box;
    ASSERT_TRUE(bar.GetBarRect(box));
    // A wrapped edge would land at the other end of the range and turn the box inside out.
    EXPECT_LE(box.left, box.right);
    EXPECT_LE(box.top, box.bottom);
    // 300 pixels along the bar, cut at the end it would have wrapped past.
    if (rotation == 0) EXPECT_EQ(box.right, INT32_MAX);
    else EXPECT_EQ(box.top, INT32_MIN);
  }
}

}  // namespace
}  // namespace text_scalebar_test
}  // namespace measuretest
