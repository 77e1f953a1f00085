// Object records: the byte layout written, the fields each blob version holds and how the
// missing ones are filled, the factory's choice of class, and records that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "measure/angle.h"
#include "measure/label_items.h"
#include "measure/line2.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace object_record_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the lowest byte first, independent of the machine's byte order. The top byte is widened
// before the shift, since as a plain int a value of 0x80 or more would reach the sign bit. The
// caller must make sure that four bytes follow the position.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint64_t U64At(const Bytes& b, std::size_t at) { return U32At(b, at) | (std::uint64_t{U32At(b, at + 4)} << 32); }

// The 16 spare bytes give a writer that runs past its announced size room to do so, and the
// pointer check then reports it. The 0xEE filling makes a byte that was skipped differ from one
// written as zero. The offsets are the origin that is subtracted from the coordinates.
Bytes Write(const Mobj& o, std::int32_t dx = 0, std::int32_t dy = 0) {
  Bytes out(o.RecordSize() + 16, 0xEE);
  std::uint8_t* c = out.data();
  EXPECT_TRUE(o.WriteRecord(c, dx, dy));
  EXPECT_EQ(static_cast<std::size_t>(c - out.data()), o.RecordSize());
  out.resize(o.RecordSize());
  return out;
}

// Stops at 63 units so that the last of the 64 stays zero; longer names are cut.
void SetName(Mobj& o, const std::u16string& s) {
  o.name.fill(0);
  for (std::size_t i = 0; i < s.size() && i < 63; ++i) o.name[i] = s[i];
}

// Gives the fields values that can mostly be told apart, so that swapped fields show in the bytes.
// The hatch is wider than 32 bits on purpose: the record has room only for its low half, 7.
std::unique_ptr<TailKind> Sample() {
  auto o = MakeObject(3, 0x11223344);
  o->rect = {10, 20, 5, 2};  // not normalised: kept as given
  o->bPen = 1;
  o->logpen = {2, 3, 0x0000FF};
  o->bBrush = 1;
  o->logbrush = {1, 0x00FF00, 0x1'0000'0007ull};
  o->labelOffset = {-4, 9};
  o->labelpos = 1;
  o->labelMix = (1u << 9) | (1u << 11);
  o->labelColor = 0xABCDEF;
  SetName(*o, u"Zone");
  return o;
}

class RecordTest : public ::testing::Test, public SetFixture {
 protected:
  // Reading keeps only label items whose key is registered in the session, so the items a test
  // expects back must be listed here or added by the test.
  RecordTest() : SetFixture(1, 0) { session.userMeasureKeys = {"a", "len", std::string(255, 'k'), "b"}; }
  CLayer* Layer() { return set->Layers()[0].get(); }
  // Passes on the offset after a failure too, which is how the refusal tests see how far the
  // reader got.
  std::unique_ptr<Mobj> Read(const Bytes& b, std::int32_t version, std::size_t* consumed = nullptr) {
    std::size_t offset = 0;
    auto o = CreateObjectFromRecord(b, offset, version, Layer());
    if (consumed) *consumed = offset;
    return o;
  }
};

TEST_F(RecordTest, NewestLayoutIsPinnedByteForByte) {
  auto o = Sample();
  o->labelItems = {"a", "len"};
  // The origin (3, -5) turns the rect 10, 20, 5, 2 into 7, 25, 2, 7: the negative part adds to the
  // vertical values.
  const Bytes b = Write(*o, 3, -5);
  // 211 bytes are fixed, with an empty item list and no tail. "a" adds 2 and "len" adds 4, each
  // being a length byte and its text, and the tail adds the last 4.
  ASSERT_EQ(b.size(), 211u + 2 + 4 + 4);
  EXPECT_EQ(U32At(b, 0), b.size());
  EXPECT_EQ(U32At(b, 4), 3u);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(b, 8)), 7);  // rect minus the origin
  EXPECT_EQ(static_cast<std::int32_t>(U32At(b, 12)), 25);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(b, 16)), 2);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(b, 20)), 7);
  EXPECT_EQ(U32At(b, 24), 1u);
  EXPECT_EQ(U32At(b, 28), 2u);
  EXPECT_EQ(U32At(b, 32), 3u);
  // This word between the pen's width and its colour is written as zero.
  EXPECT_EQ(U32At(b, 36), 0u);
  EXPECT_EQ(U32At(b, 40), 0x0000FFu);
  EXPECT_EQ(U32At(b, 44), 1u);
  EXPECT_EQ(U32At(b, 48), 1u);
  EXPECT_EQ(U32At(b, 52), 0x00FF00u);
  EXPECT_EQ(U32At(b, 56), 7u);  // low 32 bits of the hatch
  // In versions 4 to 14 this byte carried the one label item; the newest layout keeps its place,
  // so the fields behind it do not move.
  EXPECT_EQ(b[60], 0);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(b, 61)), -4);
  EXPECT_EQ(U32At(b, 65), 9u);
  // The name takes 128 bytes from 69 on, as 64 units of two bytes with the low byte first. "Zone"
  // ends at 76, and the rest up to 196 must be zero.
  EXPECT_EQ(b[69], 'Z');
  EXPECT_EQ(b[70], 0);
  EXPECT_EQ(b[75], 'e');
  for (std::size_t i = 77; i < 197; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[197], 1);
  EXPECT_EQ(U64At(b, 198), (1u << 9) | (1u << 11));
  // A count byte leads the list, and each item then carries its own length byte, so positions from
  // here on depend on the items before them.
  EXPECT_EQ(b[206], 2);
  EXPECT_EQ(b[207], 1);
  EXPECT_EQ(b[208], 'a');
  EXPECT_EQ(b[209], 3);
  EXPECT_EQ(std::string(b.begin() + 210, b.begin() + 213), "len");
  EXPECT_EQ(U32At(b, 213), 0xABCDEFu);
  EXPECT_EQ(U32At(b, 217), 0x11223344u);
}

TEST_F(RecordTest, NewestRecordRoundTripsWithLongItemsAndName) {
  auto o = Sample();
  o->labelItems = {"a", "abcde", std::string(255, 'k')};
  // Without this key the reader would drop the item and the round trip would fail.
  session.userMeasureKeys.push_back("abcde");
  SetName(*o, std::u16string(63, u'n'));
  // The items take 1+1, 1+5 and 1+255 bytes; 255 is the longest text its length byte can describe.
  ASSERT_EQ(o->RecordSize(), 211u + 2 + 6 + 256 + 4);
  const Bytes b = Write(*o);
  std::size_t consumed = 0;
  auto back = Read(b, 22, &consumed);
  ASSERT_TRUE(back);
  EXPECT_EQ(consumed, b.size());
  EXPECT_TRUE(back->finished);
  EXPECT_EQ(back->layer, Layer());
  EXPECT_EQ(back->labelItems, o->labelItems);
  EXPECT_EQ(back->name, o->name);
  // Writing the object again and comparing all bytes also covers the fields not compared one by
  // one above.
  EXPECT_EQ(Write(*back), b);
}

TEST_F(RecordTest, ItemsThatCannotBeStoredAreLeftOutAndTheSizeAgrees) {
  auto o = MakeObject(0, 1);
  // Of 300 items the first is too long, which leaves 299, and the count byte cuts these to 255. At
  // two bytes each they take 510, and the size announced beforehand must leave out the same items.
  o->labelItems.assign(300, "a");
  o->labelItems[0] = std::string(256, 'x');  // too long for its length byte
  const Bytes b = Write(*o);
  EXPECT_EQ(b[206], 255);
  EXPECT_EQ(b.size(), 211u + 255 * 2 + 4);
  auto back = Read(b, 22);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->labelItems.size(), 255u);
}

TEST_F(RecordTest, EmptyAndUnregisteredItemsAreDroppedWhenRead) {
  auto o = MakeObject(0, 1);
  o->labelItems = {"", "nope", "b", "a"};
  auto back = Read(Write(*o), 22);
  ASSERT_TRUE(back);
  // The order is that of the record, not that of the registered keys, where "a" comes before "b".
  EXPECT_EQ(back->labelItems, (std::vector<std::string>{"b", "a"}));
  session.userMeasureKeys.clear();
  back = Read(Write(*o), 22);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->labelItems.empty());
}

// A record as a writer of an older blob version wrote it: the base fields of that version
// and a four-byte tail.
Bytes OldRecord(std::int32_t version, std::int32_t category, std::uint8_t legacyItem) {
  // Room for size and category, filled in at the end because the size is known only then; it
  // counts these eight bytes too.
  Bytes b(8, 0);
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The rect, the pen flag and four pen words, the brush flag and three brush words: 13 words,
  // which bring every version to 60 bytes.
  for (std::uint32_t v : {1u, 2u, 30u, 40u, 1u, 0u, 2u, 0u, 0xFFu, 1u, 0u, 0xFF00u, 0u}) put32(v);
  // Each step only appends to the one before: 197 bytes from version 4, 198 from 11, 206 from 15,
  // 211 from 20 and 215 from 21. The tail adds four more.
  if (version >= 4) {
    b.push_back(legacyItem);
    put32(static_cast<std::uint32_t>(-3));
    put32(4);
    for (int i = 0; i < 64; ++i) {
      b.push_back(i < 2 ? static_cast<std::uint8_t>("OK"[i]) : 0);
      b.push_back(0);
    }
    if (version >= 11) b.push_back(5);
    if (version >= 15) {
      put32((1u << 9) | (1u << 11) | (1u << 2));
      put32(0);
    }
    if (version >= 20) {
      // Two items, of which "z" is not a registered key, so only "a" may come back.
      b.push_back(2);
      b.push_back(1);
      b.push_back('a');
      b.push_back(1);
      b.push_back('z');
    }
    if (version >= 21) put32(0x654321);
  }
  put32(0xCAFE);  // the kind's tail
  const auto size = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(category >> (8 * i));
  return b;
}

// One row per blob version: the first three values describe the record to build, the others what
// its size and the object read from it must be.
struct VersionCase {
  std::int32_t version;
  std::int32_t category;
  std::uint8_t legacyItem;
  std::size_t size;
  bool hasOffsetAndName;
  std::uint8_t labelpos;
  std::uint64_t labelMix;
  std::vector<std::string> items;
  std::uint32_t labelColor;
};

TEST_F(RecordTest, EachBlobVersionReadsItsFieldsAndFillsTheRest) {
  // The kind's constructor path gives label mix 0x802 and the label colour setting.
  session.labelColor = 0x0000AA;
  // Replaces the maker of rects, so that values set during construction can be told from values
  // read. Fields missing from a record must keep what is set here: bits 3 and 11 of the mix, and
  // the session's colour.
  session.RegisterKind(KindClass::Rect, [](std::int32_t category, MeasureSession& s) {
    auto o = std::make_unique<TailKind>(category);
    o->labelMix = (1u << 3) | (1u << 11);
    o->labelColor = s.labelColor;
    return o;
  });
  const std::uint64_t mixOf15 = (1u << 9) | (1u << 11);  // bit 2 is not offered by category 3
  // Versions 1 and 3 keep the constructor's mix. From 4 to 14 the single item replaces it: 9
  // becomes bit 9 alone, and an item not offered leaves 0. From 15 on the stored mask counts, less
  // the bits that are not offered, and the item byte is ignored. The colour is read from 21 on.
  const VersionCase cases[] = {
      {1, 3, 0, 60 + 4, false, 0, (1u << 3) | (1u << 11), {}, 0x0000AA},
      {3, 3, 0, 60 + 4, false, 0, (1u << 3) | (1u << 11), {}, 0x0000AA},
      {4, 3, 9, 197 + 4, true, 0, 1u << 9, {}, 0x0000AA},
      {8, 3, 9, 197 + 4, true, 0, 1u << 9, {}, 0x0000AA},
      {10, 3, 2, 197 + 4, true, 0, 0, {}, 0x0000AA},  // length is not offered by category 3
      {11, 3, 10, 198 + 4, true, 5, 1u << 10, {}, 0x0000AA},
      {14, 3, 73, 198 + 4, true, 5, 1u << 9, {}, 0x0000AA},  // 73 mod 64 = 9
      {15, 3, 9, 206 + 4, true, 5, mixOf15, {}, 0x0000AA},
      {19, 3, 0, 206 + 4, true, 5, mixOf15, {}, 0x0000AA},
      {20, 3, 0, 215, true, 5, mixOf15, {"a"}, 0x0000AA},
      {21, 3, 0, 219, true, 5, mixOf15, {"a"}, 0x654321},
      {22, 3, 0, 219, true, 5, mixOf15, {"a"}, 0x654321},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    const Bytes b = OldRecord(c.version, c.category, c.legacyItem);
    // Checks the builder itself first, so that a wrong test record is not taken for a reading
    // error.
    ASSERT_EQ(b.size(), c.size);
    std::size_t consumed = 0;
    auto o = Read(b, c.version, &consumed);
    ASSERT_TRUE(o);
    EXPECT_EQ(consumed, b.size());
    EXPECT_EQ(o->rect, (IRect{1, 2, 30, 40}));
    EXPECT_EQ(o->bPen, 1);
    EXPECT_EQ(o->logpen, (LogPen{0, 2, 0xFF}));
    EXPECT_EQ(o->bBrush, 1);
    EXPECT_EQ(o->logbrush, (LogBrush{0, 0xFF00, 0}));
    EXPECT_EQ(o->labelOffset, c.hasOffsetAndName ? (IPoint{-3, 4}) : (IPoint{0, 0}));
    EXPECT_EQ(o->name[0], c.hasOffsetAndName ? u'O' : u'\0');
    EXPECT_EQ(o->labelpos, c.labelpos);
    EXPECT_EQ(o->labelMix, c.labelMix);
    EXPECT_EQ(o->labelItems, c.items);
    EXPECT_EQ(o->labelColor, c.labelColor);
    EXPECT_EQ(static_cast<TailKind&>(*o).tail, 0xCAFE);
    EXPECT_TRUE(o->finished);
  }
}

TEST_F(RecordTest, FactoryPicksTheClassByCategory) {
  struct Case {
    std::int32_t category;
    bool polyTail;
    KindClass expected;
  };
  // Category 3 stands here twice: the category alone does not decide, since the same number gives
  // a rect or a poly depending on the tail that was written.
  const Case cases[] = {
      {0, false, KindClass::Point},   {3, false, KindClass::Rect},
      {3, true, KindClass::Poly},     {5, true, KindClass::Poly},     {7, false, KindClass::Text},
      {10, false, KindClass::Circle}, {12, false, KindClass::Circle},  {21, false, KindClass::Circle},
      {15, false, KindClass::Scalebar}, {30, true, KindClass::Poly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    TailKind o(c.category, c.polyTail);
    auto back = Read(Write(o), 22);
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<TailKind&>(*back).madeAs, c.expected);
    EXPECT_EQ(back->category, c.category);
  }
  // Angle records come back as angles.
  {
    const Angle o(IPoint{4, 5}, true, AngleDefaults{});
    auto back = Read(Write(o), 22);
    ASSERT_TRUE(back);
    EXPECT_NE(dynamic_cast<Angle*>(back.get()), nullptr);
    EXPECT_EQ(back->category, o.category);
  }
  // Line records come back as lines of their subtype's category.
  for (std::int32_t subtype = 0; subtype < kLine2SubtypeCount; ++subtype) {
    SCOPED_TRACE(subtype);
    Line2 o(subtype, {1, 2}, Line2Defaults{});
    auto back = Read(Write(o), 22);
    ASSERT_TRUE(back);
    ASSERT_NE(dynamic_cast<Line2*>(back.get()), nullptr);
    EXPECT_EQ(back->category, Line2Category(subtype));
    EXPECT_EQ(back->GetMeasureKind(), o.GetMeasureKind());
  }
}

TEST_F(RecordTest, RecordsThatMustBeRefused) {
  const Bytes good = Write(*MakeObject(0, 5));
  // Changes only the size field and leaves the data as it is, so the record claims more or less
  // than it holds.
  auto withSize = [&](std::uint32_t size) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
  };
  auto withCategory = [&](std::int32_t category) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(category >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    std::int32_t version;
    std::size_t consumed;
  };
  // Here the extra byte really exists, unlike in "size past the data". The record fits the buffer
  // and is refused only because the kind leaves one byte unread.
  Bytes extended = withSize(static_cast<std::uint32_t>(good.size() + 1));
  extended.push_back(0);
  // The last number is where the reader stops. A size below the eight header bytes ends it after
  // 4, and a later refusal after 8, never behind the record, so the caller cannot simply go on to
  // the next one. When the data ends inside the header, everything left is used up: 3 or 5 bytes.
  const Case cases[] = {
      {"size 3", withSize(3), 22, 4},
      {"size 0", withSize(0), 22, 4},
      {"category 31", withCategory(31), 22, 8},
      {"category -1", withCategory(-1), 22, 8},
      {"category 2", withCategory(2), 22, 8},
      {"category 4", withCategory(4), 22, 8},
      {"category 18", withCategory(18), 22, 8},
      {"category 24", withCategory(24), 22, 8},
      {"size past the data", withSize(static_cast<std::uint32_t>(good.size() + 1)), 22, 8},
      {"size 0xFFFFFFFF", withSize(0xFFFFFFFFu), 22, 8},
      {"header only", withSize(8), 22, 8},
      {"shorter than the base", withSize(100), 22, 8},
      {"a byte the kind did not write", extended, 22, 8},
      {"version 0", good, 0, 8},
      {"version 23", good, 23, 8},
      {"three bytes", Bytes{1, 2, 3}, 22, 3},
      {"size without category", Bytes{20, 0, 0, 0, 0}, 22, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t consumed = 0;
    EXPECT_FALSE(Read(c.bytes, c.version, &consumed));
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST_F(RecordTest, NoLayerOrNoRegisteredKindGivesNothing) {
  const Bytes good = Write(*MakeObject(0, 5));
  std::size_t offset = 0;
  EXPECT_FALSE(CreateObjectFromRecord(good, offset, 22, nullptr));
  // A session in which no kind was registered: the record is good and a layer exists, but there is
  // nothing to make the object with.
  MeasureSession bare;
  MeasurementSet other(bare, nullptr, nullptr);
  CLayer* layer = other.AddLayer(nullptr);
  offset = 0;
  EXPECT_FALSE(CreateObjectFromRecord(good, offset, 22, layer));
}

TEST_F(RecordTest, RecordsOfALayerAreReadOneAfterTheOther) {
  Bytes all = Write(*MakeObject(0, 1));
  const Bytes second = Write(*MakeObject(3, 2));
  all.insert(all.end(), second.begin(), second.end());
  std::size_t offset = 0;
  // The offset is shared by the calls, and each starts where the last one stopped. At the end of
  // the data a further call gives no object, which the last check relies on.
  auto a = CreateObjectFromRecord(all, offset, 22, Layer());
  auto b = CreateObjectFromRecord(all, offset, 22, Layer());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(static_cast<TailKind&>(*b).tail, 2);
  EXPECT_EQ(offset, all.size());
  EXPECT_FALSE(CreateObjectFromRecord(all, offset, 22, Layer()));
}

TEST(WritePointsRelative, WideAndNarrowForms) {
  const IPoint pts[] = {{10, 20}, {-1, 70000}};
  std::uint8_t out[16] = {};
  // Relative to (5, 10) the points become (5, 10) and (-6, 69990). The wide form takes four bytes
  // per coordinate, low byte first.
  ASSERT_EQ(WritePointsRelative(out, pts, 5, 10, false), 16u);
  const std::uint8_t wide[16] = {5, 0, 0, 0, 10, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF, 0x66, 0x11, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(out, wide, 16), 0);
  std::uint8_t narrow[8] = {};
  // Two bytes per coordinate keep only the low 16 bits: 69990 is 0x11166 and is stored as 0x1166,
  // without an error, while -6 still fits.
  ASSERT_EQ(WritePointsRelative(narrow, pts, 5, 10, true), 8u);
  const std::uint8_t expected[8] = {5, 0, 10, 0, 0xFA, 0xFF, 0x66, 0x11};
  EXPECT_EQ(std::memcmp(narrow, expected, 8), 0);
}

}  // namespace
}  // namespace object_record_test
}  // namespace measuretest
