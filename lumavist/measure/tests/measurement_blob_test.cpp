// The measurement blob, the .msm file and the clipboard block: the byte layout written,
// every older version read with its fill rules, and damaged or hostile data refused
// without reading outside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>
#include <string>
#include <vector>

#include "measure/measurement_blob.h"
#include "measure_fixtures.h"
#include "platform/md5.h"
#include "testsupport/file_size_limit.h"

namespace measuretest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds measurement blobs, files and clipboard blocks, compares them with fixed byte layouts and
// reads them back into a second set of the same session. The small helpers read and append
// little-endian values; OldBlob composes the layout of an older version by hand, and Seal then
// stores the size and the digest. A test that alters a blob has to call Seal again if it wants to
// get past the digest and reach the check behind it. Offsets are worked out from the fixed head,
// the layer head and the record length, so a change of layout moves many of them together.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift; as a promoted int, a value such as 0x80
  // would be shifted into the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::int32_t I32At(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(U32At(b, at)); }
double DoubleAt(const Bytes& b, std::size_t at) {
  double d = 0;
  // Copied bytewise because the offset need not be aligned for a double.
  std::memcpy(&d, b.data() + at, 8);
  return d;
}

// Lowest byte first whatever the host's byte order: 0x445566 is appended as 66 55 44 00.
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutDouble(Bytes& b, double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  // Low half first, so that the eight bytes together form one little-endian 64-bit value.
  Put32(b, static_cast<std::uint32_t>(bits));
  Put32(b, static_cast<std::uint32_t>(bits >> 32));
}

// Writes the size at 32 and the digest of bytes 32 on at 16.
void Seal(Bytes& b) {
  const auto size = static_cast<std::uint32_t>(b.size());
  // The size has to be in place before the digest is taken, because bytes 32 to 35 are part of the
  // digested range.
  for (int i = 0; i < 4; ++i) b[32 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(b).subspan(32));
  // The sixteen digest bytes fill 16 to 31. The tag in bytes 0 to 15 is outside the digest, so
  // changing it needs no new seal.
  std::copy(d.begin(), d.end(), b.begin() + 16);
}

void SetLayerName(CLayer& layer, const std::u16string& s) {
  // Zero-filled first, so the units after the name are zero. The copy does not check the length:
  // the name must fit into kLayerNameUnits.
  std::array<char16_t, kLayerNameUnits> field{};
  std::copy(s.begin(), s.end(), field.begin());
  layer.SetNameField(field);
}

void SetCalibration(MeasurementSet& set, const std::u16string& s) {
  // Clears what a longer earlier name would leave behind the new one. The text must be shorter
  // than the field to keep its terminator.
  set.calibrationName.fill(0);
  std::copy(s.begin(), s.end(), set.calibrationName.begin());
}

class BlobTest : public ::testing::Test, public SetFixture {
 protected:
  BlobTest() : SetFixture(0, 0) {
    // The two ids count as registered user measurements; any other label id except "name" is
    // dropped when a group is read.
    session.userMeasureKeys = {"area", "len"};
    session.rowTypes = {{"cell", u"C"}};
    // Deliberately unlike a group's default colour, so that a group read from a version without
    // stored colours visibly takes the session's label colour.
    session.labelColor = 0x00ABCDEF;
  }
  // A second set of the same session to read into.
  std::unique_ptr<MeasurementSet> Other() { return std::make_unique<MeasurementSet>(session, &otherView, nullptr); }
  // Shared by the sets that Other() makes and separate from the fixture's own view, so its count
  // shows redraws asked for by the reading set.
  CountingView otherView;
};

TEST_F(BlobTest, VersionTagsArePinnedInTheirStoredLayout) {
  const BlobTag v22 = BlobVersionTag(22);
  const BlobTag expected22 = {0x3E, 0x00, 0x08, 0x60, 0x21, 0xDA, 0xAF, 0x4E,
                              0x9D, 0xCC, 0x39, 0xB7, 0x99, 0x9D, 0xF0, 0xF1};
  EXPECT_EQ(v22, expected22);
  const BlobTag expected1 = {0x90, 0x53, 0xA2, 0xA5, 0x9A, 0xC8, 0x56, 0x47,
                             0xA9, 0xCE, 0x03, 0xA8, 0xF4, 0x2B, 0x2E, 0x6A};
  EXPECT_EQ(BlobVersionTag(1), expected1);
  for (std::int32_t v = 1; v <= 22; ++v) EXPECT_EQ(BlobVersionOfTag(BlobVersionTag(v)), v);
  // Numbers on either side of the range 1 to 22 give the empty tag, and the empty tag maps back to
  // 0, which stands for no known version.
  EXPECT_EQ(BlobVersionTag(0), BlobTag{});
  EXPECT_EQ(BlobVersionTag(23), BlobTag{});
  EXPECT_EQ(BlobVersionOfTag(BlobTag{}), 0);
}

TEST_F(BlobTest, EmptySetIsFiftyNineBytes) {
  set->carriedValue = 0x01020304;
  const Bytes b = MeasurementBlob(*set, true);
  // The 59 bytes are tag 16, digest 16, size 4, layer count 4, current index 4, carried value 4,
  // resolution 8, name length 1 and the name's terminator 2.
  ASSERT_EQ(b.size(), 59u);
  EXPECT_EQ(MeasurementBlobSize(*set, true), 59u);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 16, BlobVersionTag(22).begin()));
  const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(b).subspan(32));
  EXPECT_TRUE(std::equal(d.begin(), d.end(), b.begin() + 16));
  EXPECT_EQ(U32At(b, 32), 59u);
  EXPECT_EQ(I32At(b, 36), 0);
  EXPECT_EQ(I32At(b, 40), -1);
  EXPECT_EQ(U32At(b, 44), 0x01020304u);
  EXPECT_EQ(DoubleAt(b, 48), 0.0);
  // The length counts the terminator, so an empty name has length 1 and is followed by one zero
  // unit.
  EXPECT_EQ(b[56], 1);
  EXPECT_EQ(b[57], 0);
  EXPECT_EQ(b[58], 0);
}

TEST_F(BlobTest, OneEmptyLayerAddsOneHundredFortyBytes) {
  set->AddLayer(nullptr);
  const Bytes b = MeasurementBlob(*set, true);
  // The 140 extra bytes are object count 4, visible flag 4, name field 128 and group count 4: 59 +
  // 140 = 199.
  ASSERT_EQ(b.size(), 199u);
  EXPECT_EQ(U32At(b, 32), 199u);
  EXPECT_EQ(I32At(b, 36), 1);
  EXPECT_EQ(I32At(b, 40), 0);
  EXPECT_EQ(U32At(b, 59), 0u);  // objects
  EXPECT_EQ(U32At(b, 63), 1u);  // visible
  for (std::size_t i = 67; i < 67 + 128; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(U32At(b, 195), 0u);  // groups
  // Without layers only the head goes, with count 0 and index -1.
  const Bytes bare = MeasurementBlob(*set, false);
  ASSERT_EQ(bare.size(), 59u);
  EXPECT_EQ(I32At(bare, 36), 0);
  EXPECT_EQ(I32At(bare, 40), -1);
}

TEST_F(BlobTest, GroupRecordLayoutIsPinned) {
  CLayer* layer = set->AddLayer(nullptr);
  layer->AddObject(MakeObject(0, 1));
  layer->AddObject(MakeObject(0, 2));
  layer->AddObject(MakeObject(0, 3));
  ObjectGroup plain;
  // Out of layer order on purpose: the record has to keep the order of the members and store their
  // positions 2 and 0, not a sorted list.
  plain.members = {layer->Objects()[2].get(), layer->Objects()[0].get()};
  // 20 fixed bytes plus 4 for each member: 20 + 2 x 4 = 28.
  EXPECT_EQ(GroupRecordSize(plain), 28u);
  // Filled with a value that is not expected anywhere, so a byte the writer skips shows up in the
  // comparison.
  Bytes b(28, 0xEE);
  std::uint8_t* c = b.data();
  WriteGroupRecord(c, plain);
  // The writer moves the cursor it is given; its end position has to agree with the size announced
  // beforehand.
  ASSERT_EQ(c - b.data(), 28);
  const Bytes expected = {2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  // count, positions 2 and 0
                          0,                                   // no type
                          0,                                   // no name
                          1,                                   // switch
                          0, 0, 0, 0, 0, 0, 0, 0,              // label offset
                          0,                                   // no label ids
                          0xFF, 0, 0, 0};                      // colour
  EXPECT_EQ(b, expected);

  ObjectGroup full;
  full.members = {layer->Objects()[1].get()};
  full.type = "cell";
  // The name is stored in 16-bit units, so its length byte 2 stands for four bytes, while the type
  // "cell" takes one byte per character.
  full.name = u"G\u00e9";
  full.switchFlag = 0;
  // The negative offset pins the two's complement form: -2 is written as FE FF FF FF.
  full.labelOffset = {-2, 7};
  full.labelIds = {"name", "area"};
  full.colour = 0x00112233;
  // 20 + L 4 + N 1 x 4 + C 2 x 2 + (1 + 4) + (1 + 4)
  ASSERT_EQ(GroupRecordSize(full), 42u);
  Bytes f(42);
  c = f.data();
  WriteGroupRecord(c, full);
  const Bytes expectedFull = {1, 0, 0, 0, 1, 0, 0, 0, 4, 'c', 'e', 'l', 'l', 2, 'G', 0, 0xE9, 0, 0,
                              0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 2, 4, 'n', 'a', 'm', 'e', 4, 'a', 'r', 'e', 'a',
                              0x33, 0x22, 0x11, 0x00};
  EXPECT_EQ(f, expectedFull);
}

TEST_F(BlobTest, LongTextsAreCutToTheirLengthBytes) {
  CLayer* layer = set->AddLayer(nullptr);
  layer->AddObject(MakeObject(0, 1));
  ObjectGroup g;
  g.members = {layer->Objects()[0].get()};
  g.type = std::string(300, 't');
  g.name.assign(300, u'n');  // assigned in place: GCC 12 at -O1 warns falsely of bounds on a moved temporary
  g.labelIds.assign(300, std::string(300, 'x'));
  // Type, name, number of ids and each id are all cut to 255, and each id also has its length
  // byte: 20 + 255 + 4 + 510 + 65280 = 66069 bytes.
  EXPECT_EQ(GroupRecordSize(g), 20u + 255 + 4 + 2 * 255 + 255 * 256);
  Bytes b(GroupRecordSize(g));
  std::uint8_t* c = b.data();
  WriteGroupRecord(c, g);
  // Size and writer must cut in the same way. If only one of them did, the writer would end
  // somewhere other than the end of the buffer.
  EXPECT_EQ(static_cast<std::size_t>(c - b.data()), b.size());
  // 32 units of calibration name never go out: the field keeps its terminator.
  set->calibrationName.fill(u'c');
  EXPECT_EQ(MeasurementBlobSize(*set, false), 59u + 2 * 31);
  const Bytes blob = MeasurementBlob(*set, false);
  // 31 units of text and the terminator, which the length includes.
  EXPECT_EQ(blob[56], 32);
}

// A set with two layers, objects, groups, a resolution and a calibration name.
void Populate(MeasurementSet& set) {
  // 2500.5 has an exact binary form, so the tests can compare the resolution without a tolerance.
  set.SetResolution(2500.5);
  set.carriedValue = 77;
  SetCalibration(set, u"Objective 10x");
  CLayer* a = set.AddLayer(nullptr);
  SetLayerName(*a, u"Cells");
  auto o1 = MakeObject(0, 11);
  o1->rect = {5, 6, 5, 6};
  auto o2 = MakeObject(0, 12);
  o2->rect = {50, 60, 50, 60};
  auto o3 = MakeObject(3, 13);
  o3->rect = {1, 2, 30, 40};
  a->AddObject(std::move(o1));
  a->AddObject(std::move(o2));
  a->AddObject(std::move(o3));
  auto g = std::make_unique<ObjectGroup>();
  // The third object comes before the first, so the stored positions are 2 and 0 and cannot be
  // mistaken for a simple count upwards.
  g->members = {a->Objects()[2].get(), a->Objects()[0].get()};
  g->name = u"pair";
  g->type = "cell";
  g->labelIds = {"name", "area"};
  g->labelOffset = {3, -4};
  g->colour = 0x102030;
  a->AddGroup(std::move(g));
  CLayer* b = set.AddLayer(nullptr);
  b->visible = false;
  b->AddObject(MakeObject(0, 21));
  // Makes the first layer current again whatever AddLayer chose, so the stored index is 0.
  set.SetCurrentLayer(0);
}

TEST_F(BlobTest, NewestBlobIsPinnedAndReadsBackToTheSameBytes) {
  Populate(*set);
  const Bytes b = MeasurementBlob(*set, true);
  const std::uint32_t record = 215;  // base record and a four-byte tail
  const std::uint32_t group = 20 + 4 + 8 + 2 * 4 + 5 + 5;
  // Each layer head takes 136 bytes: object count 4, visible flag 4 and name 128. With a group of
  // 50 bytes the sum is 85 + 835 + 355 = 1275.
  ASSERT_EQ(b.size(), 59u + 2 * 13 + (136 + 3 * record + 4 + group) + (136 + record + 4));
  EXPECT_EQ(U32At(b, 32), b.size());
  EXPECT_EQ(I32At(b, 36), 2);
  EXPECT_EQ(I32At(b, 40), 0);
  EXPECT_EQ(U32At(b, 44), 77u);
  EXPECT_EQ(DoubleAt(b, 48), 2500.5);
  // "Objective 10x" has 13 units, and the terminator makes 14.
  EXPECT_EQ(b[56], 14);
  EXPECT_EQ(b[57], 'O');
  EXPECT_EQ(b[57 + 2 * 13], 0);
  const std::size_t layer0 = 59 + 26;
  EXPECT_EQ(U32At(b, layer0), 3u);
  EXPECT_EQ(U32At(b, layer0 + 4), 1u);
  EXPECT_EQ(b[layer0 + 8], 'C');
  EXPECT_EQ(b[layer0 + 10], 'e');
  EXPECT_EQ(U32At(b, layer0 + 136), record);  // first object record: its length, category 0
  EXPECT_EQ(U32At(b, layer0 + 140), 0u);
  EXPECT_EQ(U32At(b, layer0 + 136 + 2 * record + 4), 3u);  // the third is category 3
  const std::size_t groups0 = layer0 + 136 + 3 * record;
  EXPECT_EQ(U32At(b, groups0), 1u);
  EXPECT_EQ(U32At(b, groups0 + 4), 2u);
  EXPECT_EQ(I32At(b, groups0 + 8), 2);  // positions in the layer, in member order
  EXPECT_EQ(I32At(b, groups0 + 12), 0);
  const std::size_t layer1 = groups0 + 4 + group;
  EXPECT_EQ(U32At(b, layer1), 1u);
  EXPECT_EQ(U32At(b, layer1 + 4), 0u);  // hidden
  EXPECT_EQ(layer1 + 136 + record + 4, b.size());

  auto other = Other();
  ASSERT_TRUE(ReadMeasurementBlob(*other, b));
  // Writing the set that was read has to give the same 1275 bytes, which also covers fields that
  // no check below looks at.
  EXPECT_EQ(MeasurementBlob(*other, true), b);
  EXPECT_EQ(other->Resolution(), 2500.5);
  EXPECT_EQ(std::u16string(other->calibrationName.data()), u"Objective 10x");
  ASSERT_EQ(other->Layers().size(), 2u);
  EXPECT_EQ(other->CurrentLayer(), other->Layers()[0].get());
  EXPECT_EQ(other->Layers()[0]->Name(), u"Cells");
  EXPECT_FALSE(other->Layers()[1]->visible);
  const CLayer& l0 = *other->Layers()[0];
  ASSERT_EQ(l0.Groups().size(), 1u);
  const ObjectGroup& g = *l0.Groups()[0];
  // The positions were turned into pointers to the objects of the new set, in the stored member
  // order.
  EXPECT_EQ(g.members, (std::vector<Mobj*>{l0.Objects()[2].get(), l0.Objects()[0].get()}));
  EXPECT_EQ(g.type, std::optional<std::string>("cell"));
  EXPECT_EQ(g.name, u"pair");
  EXPECT_EQ(static_cast<TailKind*>(l0.Objects()[1].get())->tail, 12);
  EXPECT_TRUE(l0.Objects()[1]->finished);
  EXPECT_EQ(l0.Objects()[1]->layer, &l0);
}

TEST_F(BlobTest, LoadingAnnouncesOnlyTheLoadAndMakesTheSetCurrent) {
  Populate(*set);
  const Bytes b = MeasurementBlob(*set, true);
  auto other = Other();
  // Drops the events recorded so far, so that the comparison below sees those of the load alone.
  Forget();
  ASSERT_TRUE(ReadMeasurementBlob(*other, b));
  // Exactly one event: the layers, objects and groups created while reading must not announce
  // themselves one by one.
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{kEventLoaded}));
  EXPECT_EQ(session.CurrentSet(), other.get());
  EXPECT_GT(otherView.invalidations, 0);
  EXPECT_FALSE(session.Loading());
}

// A blob as a writer of `version` wrote it: one layer named "Ab\xE9" with two point
// records and (from version 9) a group of both.
Bytes OldBlob(std::int32_t version, std::int32_t current = 0) {
  Bytes b;
  const BlobTag tag = BlobVersionTag(version);
  b.insert(b.end(), tag.begin(), tag.end());
  // Leaves bytes 16 to 35 zero as room for the digest and the size, which Seal fills in once the
  // length is known.
  b.resize(36, 0);
  Put32(b, 1);
  Put32(b, static_cast<std::uint32_t>(current));
  Put32(b, 9);
  // The resolution lengthens the head from 48 to 56 bytes. From version 22 the calibration name
  // follows, here 1 + 2 x 4 bytes, which puts the first layer at 65.
  if (version >= 5) PutDouble(b, 1234.0);
  if (version >= 22) {
    b.push_back(4);
    for (char16_t u : std::u16string(u"cal")) Put16(b, u);
    Put16(b, 0);
  }
  Put32(b, 2);
  Put32(b, 1);
  const char name[] = "Ab\xE9\x80";
  if (version >= 3) {
    // 0x80 is the euro sign in the Western code page and becomes 0x20AC; the other three bytes
    // have the same number in Unicode. The cast keeps 0xE9 from turning into a negative char and
    // then into 0xFFE9.
    for (int i = 0; i < 64; ++i) Put16(b, i < 4 ? (i == 3 ? 0x20AC : static_cast<std::uint8_t>(name[i])) : 0);
  } else {
    for (int i = 0; i < 64; ++i) b.push_back(i < 4 ? static_cast<std::uint8_t>(name[i]) : 0);
    // Version 1 has 212 more bytes after the name. They are not zero, so a reader that fails to
    // skip them would take them for the next record's length.
    if (version == 1) b.insert(b.end(), 212, 0x5A);
  }
  for (std::int32_t tail : {41, 42}) {
    // Eight bytes of record head: the length, patched below, and category 0.
    Bytes r(8, 0);
    for (std::uint32_t v : {1u, 2u, 1u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) Put32(r, v);
    // The fields are added as the versions gained them. A record takes 64 bytes before version 4
    // and 215 from version 21 on: 8 + 52 + 137 + 1 + 8 + 1 + 4 and the tail of 4.
    if (version >= 4) {
      r.push_back(0);
      Put32(r, 0);
      Put32(r, 0);
      r.insert(r.end(), 128, 0);
      if (version >= 11) r.push_back(0);
      if (version >= 15) {
        Put32(r, 0);
        Put32(r, 0);
      }
      if (version >= 20) r.push_back(0);
      if (version >= 21) Put32(r, 0xFF);
    }
    Put32(r, static_cast<std::uint32_t>(tail));
    const auto size = static_cast<std::uint32_t>(r.size());
    // Patched last because the length covers the whole record, its own four bytes and the tail
    // included.
    for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    b.insert(b.end(), r.begin(), r.end());
  }
  // Before version 9 the layer ends with its last record; not even a group count of zero is
  // written.
  if (version >= 9) {
    Put32(b, 1);
    Put32(b, 2);
    // Positions 1 and 0, the reverse of the layer's order, so that a reader that sorts them is
    // noticed.
    Put32(b, 1);
    Put32(b, 0);
    b.push_back(4);
    b.insert(b.end(), {'c', 'e', 'l', 'l'});
    if (version >= 10) {
      b.push_back(2);
      Put16(b, 'g');
      Put16(b, '1');
    }
    if (version >= 20) {
      b.push_back(0);
      Put32(b, 5);
      Put32(b, 6);
      b.push_back(3);
      // "bogus" is not registered and stands between two valid ids: dropping it must not disturb
      // the one after it.
      for (const std::string id : {"name", "bogus", "len"}) {
        b.push_back(static_cast<std::uint8_t>(id.size()));
        b.insert(b.end(), id.begin(), id.end());
      }
    }
    if (version >= 21) Put32(b, 0x445566);
  }
  Seal(b);
  return b;
}

TEST_F(BlobTest, EveryVersionReadsWithTheFillRulesOfWhatItLacks) {
  for (std::int32_t v = 1; v <= 22; ++v) {
    SCOPED_TRACE(v);
    auto other = Other();
    // Set before the read to show that versions below 5, which store no resolution, leave the
    // set's own value alone.
    other->SetLoadedResolution(99.0);
    ASSERT_TRUE(ReadMeasurementBlob(*other, OldBlob(v)));
    EXPECT_EQ(other->carriedValue, 9u);
    EXPECT_EQ(other->Resolution(), v >= 5 ? 1234.0 : 99.0);
    EXPECT_EQ(std::u16string(other->calibrationName.data()), v >= 22 ? u"cal" : u"");
    ASSERT_EQ(other->Layers().size(), 1u);
    const CLayer& layer = *other->Layers()[0];
    EXPECT_EQ(other->CurrentLayer(), &layer);
    // 8-bit names of the oldest versions read as the same text (the Western code page).
    EXPECT_EQ(layer.Name(), u"Ab\u00e9\u20ac");
    ASSERT_EQ(layer.Objects().size(), 2u);
    // The second record is right only if the reader stepped over the first by the correct length
    // for that version.
    EXPECT_EQ(static_cast<TailKind*>(layer.Objects()[1].get())->tail, 42);
    if (v < 9) {
      EXPECT_TRUE(layer.Groups().empty());
      continue;
    }
    ASSERT_EQ(layer.Groups().size(), 1u);
    const ObjectGroup& g = *layer.Groups()[0];
    EXPECT_EQ(g.members, (std::vector<Mobj*>{layer.Objects()[1].get(), layer.Objects()[0].get()}));
    EXPECT_EQ(g.type, std::optional<std::string>("cell"));
    EXPECT_EQ(g.labelled, 1);
    EXPECT_EQ(g.name, v >= 10 ? u"g1" : u"");
    // Where the flag is not stored it is filled with 1, the value a new group has.
    EXPECT_EQ(g.switchFlag, v >= 20 ? 0 : 1);
    EXPECT_EQ(g.labelOffset, (v >= 20 ? IPoint{5, 6} : IPoint{0, 0}));
    // Ids that are neither "name" nor a registered user measurement are dropped.
    EXPECT_EQ(g.labelIds, (v >= 20 ? std::vector<std::string>{"name", "len"} : std::vector<std::string>{}));
    EXPECT_EQ(g.colour, v >= 21 ? 0x445566u : 0x00ABCDEFu);
  }
}

TEST_F(BlobTest, CurrentIndexOutsideTheLayersLeavesNoneAndBelowMinusOneFails) {
  auto other = Other();
  // Index 5 with a single layer is accepted and simply leaves no layer current.
  ASSERT_TRUE(ReadMeasurementBlob(*other, OldBlob(22, 5)));
  EXPECT_EQ(other->Layers().size(), 1u);
  EXPECT_EQ(other->CurrentLayer(), nullptr);
  EXPECT_EQ(other->CurrentIndex(), -1);
  prompt.errors.clear();
  EXPECT_FALSE(ReadMeasurementBlob(*other, OldBlob(22, -2)));
  // -1 is the lowest index allowed. The failure comes after the old content was given up, so the
  // layer from the first read is gone too.
  EXPECT_TRUE(other->Layers().empty());
  EXPECT_EQ(other->CurrentLayer(), nullptr);
  EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_errordata"});
}

TEST_F(BlobTest, DamagedTagOrDigestLeavesTheSetAsItWas) {
  Populate(*set);
  const Bytes good = MeasurementBlob(*set, true);
  auto other = Other();
  // Gives the set content of its own, one layer with two objects, that has to survive each refused
  // read below.
  ASSERT_TRUE(ReadMeasurementBlob(*other, OldBlob(7)));
  // Every byte from 32 on is covered by the digest; every tag byte picks no version.
  for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{31}, std::size_t{32},
                         std::size_t{40}, std::size_t{100}, good.size() - 1}) {
    SCOPED_TRACE(at);
    Bytes bad = good;
    // One flipped bit and no new seal: in the tag it picks no version, from 16 on the digest no
    // longer agrees.
    bad[at] ^= 0x01;
    prompt.errors.clear();
    EXPECT_FALSE(ReadMeasurementBlob(*other, bad));
    // A bad tag is reported as a wrong file, a bad digest as damaged data.
    EXPECT_EQ(prompt.errors, (std::vector<std::string>{at < 16 ? "ids_errorfile" : "ids_errordata"}));
    ASSERT_EQ(other->Layers().size(), 1u);
    EXPECT_EQ(other->Layers()[0]->Objects().size(), 2u);
  }
  EXPECT_FALSE(ReadMeasurementBlob(*other, {}));
}

// Blobs whose digest is right but whose counts lie: refused with "ids_errordata", nothing
// read outside the data (run under ASan), the set left empty.
TEST_F(BlobTest, HostileCountsAreRefused) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const Bytes base = OldBlob(22);
  // The calibration name "cal" adds three units to the 59 bytes, so the layer starts at 65, its
  // first record at 201 and the groups at 201 + 2 x 215 = 631.
  const std::size_t layer = 59 + 6;
  const std::size_t firstRecord = layer + 136;
  const std::uint32_t record = U32At(base, firstRecord);
  const std::size_t groups = firstRecord + 2 * record;
  const Case cases[] = {
      {"layer count", 36, 0x7FFFFFFF},
      {"negative layer count", 36, 0xFFFFFFFF},
      {"two layers, one present", 36, 2},
      {"object count", layer, 0xFFFFFFFF},
      {"three objects, two present", layer, 3},
      {"record size past the end", firstRecord, 0x7FFFFFFF},
      {"record size below its header", firstRecord, 4},
      {"group count", groups, 0x10000000},
      {"member count", groups + 4, 0x40000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = base;
    for (int i = 0; i < 4; ++i) b[c.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
    // Sealed again so that the digest is right and the read gets as far as the false count.
    Seal(b);
    auto other = Other();
    // The set starts with a layer; finding none afterwards shows that the failed read emptied it.
    other->AddLayer(nullptr);
    prompt.errors.clear();
    EXPECT_FALSE(ReadMeasurementBlob(*other, b));
    ASSERT_FALSE(prompt.errors.empty());
    // Just the last message is compared, so an earlier one does not fail the case.
    EXPECT_EQ(prompt.errors.back(), "ids_errordata");
    EXPECT_TRUE(other->Layers().empty());
  }
  // A calibration name claiming 255 units where fewer follow.
  Bytes shortName = MeasurementBlob(*set, false);
  // 255 units would need 510 bytes, but only the two of the terminator follow.
  shortName[56] = 255;
  Seal(shortName);
  auto other = Other();
  EXPECT_FALSE(ReadMeasurementBlob(*other, shortName));
  // A declared size beyond the bytes given, or below the head.
  Bytes longer = base;
  // Declares 687 bytes where 686 are given.
  longer[32] = static_cast<std::uint8_t>(longer[32] + 1);
  EXPECT_FALSE(ReadMeasurementBlob(*other, longer));
  Bytes tiny(base.begin(), base.begin() + 20);
  EXPECT_FALSE(ReadMeasurementBlob(*other, tiny));
}

TEST_F(BlobTest, LongCalibrationNameIsCutToTheField) {
  Bytes b = MeasurementBlob(*set, false);
  // Cuts off the empty name, its length byte and its terminator, so that a longer one can be
  // appended at 56.
  b.resize(56);
  // 40 letters and the terminator. The field holds 32 units, so 31 letters and a zero remain of
  // them.
  b.push_back(41);
  for (int i = 0; i < 40; ++i) Put16(b, static_cast<std::uint16_t>('a' + i % 26));
  Put16(b, 0);
  Seal(b);
  auto other = Other();
  ASSERT_TRUE(ReadMeasurementBlob(*other, b));
  EXPECT_EQ(std::u16string(other->calibrationName.data()).size(), 31u);
  EXPECT_EQ(other->calibrationName[31], 0);
}

TEST_F(BlobTest, UnresolvedGroupReportsAndLaterGroupsOfThatLayerAreSkipped) {
  CLayer* a = set->AddLayer(nullptr);
  for (int i = 0; i < 3; ++i) a->AddObject(MakeObject(0, i));
  for (int i = 0; i < 3; ++i) {
    auto g = std::make_unique<ObjectGroup>();
    g->members = {a->Objects()[static_cast<std::size_t>(i)].get()};
    g->name = std::u16string(1, static_cast<char16_t>(u'a' + i));
    a->AddGroup(std::move(g));
  }
  CLayer* b = set->AddLayer(nullptr);
  b->AddObject(MakeObject(0, 9));
  Bytes blob = MeasurementBlob(*set, true);
  // The second group's only member names position 7 of three.
  const std::size_t groups = 59 + 136 + 3 * 215;
  // Steps over the group count, the first group of 26 bytes and the second group's member count:
  // 840 + 4 + 26 + 4 = 874.
  const std::size_t second = groups + 4 + (20 + 4 + 2) + 4;
  // Makes sure the offset really hits the member position before it is overwritten; otherwise a
  // change of layout would damage some other field.
  ASSERT_EQ(I32At(blob, second), 1);
  blob[second] = 7;
  Seal(blob);
  auto other = Other();
  prompt.errors.clear();
  // A group that cannot be resolved does not fail the load. Its layer keeps the objects and the
  // groups read so far, and the bytes of the skipped groups are still passed over, as the next
  // layer reads correctly.
  ASSERT_TRUE(ReadMeasurementBlob(*other, blob));
  EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_errorfile"});
  ASSERT_EQ(other->Layers().size(), 2u);
  ASSERT_EQ(other->Layers()[0]->Groups().size(), 1u);
  EXPECT_EQ(other->Layers()[0]->Groups()[0]->name, u"a");
  EXPECT_EQ(other->Layers()[1]->Objects().size(), 1u);
}

// A record no kind here reads (a kind this version does not know, or one it cannot read)
// costs nothing else: the other objects load, the user is told how many were not shown, and
// a save writes the record back unchanged in its place and in its group, also after the
// objects round it were edited.
TEST_F(BlobTest, UnreadableRecordsAreKeptAndWrittenBackUnchanged) {
  Populate(*set);  // layer 0: tails 11, 12, 13 (category 3); group {13, 11}
  const Bytes good = MeasurementBlob(*set, true);
  const std::size_t firstRecord = 59 + 26 + 136;
  const std::uint32_t record = U32At(good, firstRecord);
  struct Case {
    const char* what;
    std::size_t spoilt;               // which record of layer 0
    bool unknownCategory;             // else the kind's reader refuses it
    std::vector<std::int32_t> shown;  // tails left in layer 0
    const Mobj* anchorOf;             // filled below: the object the kept record follows
  };
  Case cases[] = {
      {"a category no class stores", 0, true, {12, 13}, nullptr},
      {"a kind that cannot read it", 2, false, {11, 12}, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    const std::size_t at = firstRecord + c.spoilt * record;
    // The category follows the four length bytes. The length itself stays right, and that is what
    // lets the reader step over the record.
    if (c.unknownCategory) b[at + 4] = 2;
    Seal(b);
    if (!c.unknownCategory)
      session.RegisterKind(KindClass::Rect, [](std::int32_t, MeasureSession&) { return std::unique_ptr<Mobj>(); });
    auto other = Other();
    prompt.errors.clear();
    ASSERT_TRUE(ReadMeasurementBlob(*other, b));
    EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_objectskept 1"});
    ASSERT_EQ(other->Layers().size(), 2u);
    CLayer& l0 = *other->Layers()[0];
    std::vector<std::int32_t> tails;
    for (const auto& o : l0.Objects()) tails.push_back(static_cast<TailKind&>(*o).tail);
    EXPECT_EQ(tails, c.shown);
    ASSERT_EQ(l0.KeptRecords().size(), 1u);
    EXPECT_EQ(l0.KeptRecords()[0].bytes, Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                                               b.begin() + static_cast<std::ptrdiff_t>(at + record)));
    // A kept record remembers its place by the object before it; null means that it comes before
    // the first object.
    EXPECT_EQ(l0.KeptRecords()[0].after, c.spoilt == 0 ? nullptr : l0.Objects()[1].get());
    EXPECT_EQ(other->Layers()[1]->Objects().size(), 1u);
    ASSERT_EQ(l0.Groups().size(), 1u);
    const ObjectGroup& g = *l0.Groups()[0];
    EXPECT_EQ(g.members.size(), 1u);
    ASSERT_EQ(g.keptMembers.size(), 1u);
    EXPECT_EQ(g.keptMembers[0].slot, c.spoilt == 0 ? 1u : 0u);  // member order {13, 11}
    EXPECT_EQ(CountKeptRecords(*other), 1);
    // Saved again as it was read: the very same bytes.
    EXPECT_EQ(MeasurementBlob(*other, true), b);

    // The object below the kept record goes; the record and its group stay whole.
    Mobj* middle = l0.Objects()[c.spoilt == 0 ? 0 : 1].get();
    l0.RemoveObject(middle);
    const Bytes edited = MeasurementBlob(*other, true);
    auto again = Other();
    prompt.errors.clear();
    // The refusing factory is still registered in the second case, so the record is kept once more
    // rather than read.
    ASSERT_TRUE(ReadMeasurementBlob(*again, edited));
    EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_objectskept 1"});
    const CLayer& a0 = *again->Layers()[0];
    EXPECT_EQ(a0.Objects().size(), 1u);
    ASSERT_EQ(a0.KeptRecords().size(), 1u);
    EXPECT_EQ(a0.KeptRecords()[0].bytes, l0.KeptRecords()[0].bytes);
    ASSERT_EQ(a0.Groups().size(), 1u);
    EXPECT_EQ(a0.Groups()[0]->members.size(), 1u);
    EXPECT_EQ(a0.Groups()[0]->keptMembers.size(), 1u);
    // Puts the fixture's own factories back after the refusing one.
    RegisterTailKinds(session);
  }
}

// A record of an older layout cannot be written into the newest blob as it came: the rest
// loads, the user is told it will be left out, and its group keeps the other members.
TEST_F(BlobTest, UnreadableRecordsOfAnOlderLayoutAreLeftOutOfTheSave) {
  Bytes b = OldBlob(20);
  b[56 + 136 + 4] = 2;  // the first record's category: a version 20 head is 56 bytes long
  Seal(b);
  auto other = Other();
  prompt.errors.clear();
  ASSERT_TRUE(ReadMeasurementBlob(*other, b));
  EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_objectsleftout 1"});
  const CLayer& l0 = *other->Layers()[0];
  ASSERT_EQ(l0.Objects().size(), 1u);
  EXPECT_EQ(static_cast<TailKind&>(*l0.Objects()[0]).tail, 42);
  EXPECT_TRUE(l0.KeptRecords().empty());
  ASSERT_EQ(l0.Groups().size(), 1u);
  // The group named positions 1 and 0. Position 0 is the record left out, so the object with tail
  // 42 remains its one member.
  EXPECT_EQ(l0.Groups()[0]->members, std::vector<Mobj*>{l0.Objects()[0].get()});
  const Bytes saved = MeasurementBlob(*other, true);
  auto again = Other();
  prompt.errors.clear();
  ASSERT_TRUE(ReadMeasurementBlob(*again, saved));
  // The record is no longer in the saved blob, so the second read has nothing to report.
  EXPECT_TRUE(prompt.errors.empty());
  EXPECT_EQ(again->CountObjects(), 1);
}

// Only a record whose own length cannot be trusted still ends the load.
TEST_F(BlobTest, ARecordRunningPastItsLayerEmptiesTheSet) {
  Bytes b = OldBlob(22);
  const std::size_t second = 59 + 6 + 136 + U32At(b, 59 + 6 + 136);
  // Sets the third length byte: 215 becomes 0x4000D7, over four million, in a blob of 686 bytes.
  // Without a usable length the start of the next item cannot be found.
  b[second + 2] = 0x40;  // its length now runs far past the blob
  Seal(b);
  auto other = Other();
  other->AddLayer(nullptr);
  prompt.errors.clear();
  EXPECT_FALSE(ReadMeasurementBlob(*other, b));
  EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_errordata"});
  EXPECT_TRUE(other->Layers().empty());
}

class MsmFileTest : public BlobTest {
 protected:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  MsmFileTest() : dir_(std::filesystem::temp_directory_path() / ("msm_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~MsmFileTest() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Path(const char* name) const { return dir_ / name; }
  std::filesystem::path dir_;
};

TEST_F(MsmFileTest, ExportWritesOneBlobAndImportKeepsTheResolution) {
  Populate(*set);
  const auto path = Path("a.msm");
  ASSERT_TRUE(ExportMeasurementFile(*set, path));
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(file, MeasurementBlob(*set, true));

  auto other = Other();
  other->SetLoadedResolution(42.0);
  ASSERT_TRUE(ImportMeasurementFile(*other, path));
  // The file holds 2500.5, yet the set keeps its 42. Reading the same bytes with
  // ReadMeasurementBlob would take over the stored value.
  EXPECT_EQ(other->Resolution(), 42.0);
  EXPECT_EQ(other->Layers().size(), 2u);
  // The export does not create a missing directory; it fails.
  EXPECT_FALSE(ExportMeasurementFile(*set, dir_ / "missing" / "b.msm"));
}

// Layer > Export over an older file on a disk that fills up: the export fails and the older
// file stays as it was, with no temporary file left beside it.
TEST_F(MsmFileTest, AnExportThatCannotBeWrittenLeavesTheOlderFileWhole) {
  Populate(*set);
  const auto path = Path("older.msm");
  const std::string older = "the older measurements";
  {
    std::ofstream out(path, std::ios::binary);
    out << older;
  }
  {
    // 16 bytes is far less than the blob of 1275, so the write breaks off early. The limit ends
    // with the block, before the old file is checked.
    testsupport::ScopedFileSizeLimit full(16);
    EXPECT_FALSE(ExportMeasurementFile(*set, path));
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(older, std::string((std::istreambuf_iterator<char>(in)), {}));
  std::size_t files = 0;
  // Counts the regular files in the directory; a second one would be a leftover temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) files += entry.is_regular_file();
  EXPECT_EQ(1u, files);
}

TEST_F(MsmFileTest, ShortOrOddFilesAreRefusedWithTheDataError) {
  Populate(*set);
  const Bytes blob = MeasurementBlob(*set, true);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes belowHead = blob;
  // 35 is less than the 36 bytes that tag, digest and size take by themselves.
  belowHead[32] = 35;
  belowHead[33] = belowHead[34] = belowHead[35] = 0;
  const Case cases[] = {
      {"one byte short", Bytes(blob.begin(), blob.end() - 1)},
      {"head only partly there", Bytes(blob.begin(), blob.begin() + 35)},
      {"size below the head", belowHead},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = Path("bad.msm");
    {
      // The inner block closes the stream, so the bytes are on file before the import opens it.
      // Truncating matters because each case reuses the same path.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    auto other = Other();
    other->AddLayer(nullptr);
    prompt.errors.clear();
    EXPECT_FALSE(ImportMeasurementFile(*other, path));
    EXPECT_EQ(prompt.errors, std::vector<std::string>{"ids_errordata"});
    // Unlike a blob with false counts, a file refused this early leaves the set's own layer in
    // place.
    EXPECT_EQ(other->Layers().size(), 1u);
  }
}

// A FIFO chosen as the file once held the program until something wrote to it.
TEST_F(MsmFileTest, OnlyRegularFilesAreImported) {
  const auto fifo = Path("pipe.msm");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& path : {fifo, dir_}) {
    SCOPED_TRACE(path.string());
    auto other = Other();
    other->AddLayer(nullptr);
    prompt.errors.clear();
    // Runs on a thread of its own, so that an open that blocks on the FIFO becomes a timeout and
    // not a test that hangs.
    auto import = std::async(std::launch::async, [&] { return ImportMeasurementFile(*other, path); });
    if (import.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the import waits for a writer";
      // Release the reader so the test can end.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_FALSE(import.get());
    EXPECT_EQ(other->Layers().size(), 1u);
  }
}

TEST_F(MsmFileTest, StreamReadStartsAtTheCurrentPosition) {
  Populate(*set);
  const Bytes blob = MeasurementBlob(*set, true);
  const auto path = Path("inside.bin");
  {
    std::ofstream out(path, std::ios::binary);
    out.write("prefix", 6);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    // Bytes after the blob show that the length comes from the stored size, not from the end of
    // the file.
    out.write("trailer", 7);
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 6, SEEK_SET);
  auto other = Other();
  EXPECT_TRUE(ReadMeasurementStream(*other, f));
  // The stream has to stop right behind the blob, at 6 + 1275, so that a caller can go on reading
  // from there.
  EXPECT_EQ(std::ftell(f), static_cast<long>(6 + blob.size()));
  std::fclose(f);
  EXPECT_EQ(MeasurementBlob(*other, true), blob);
}

class ClipboardBlockTest : public BlobTest {
 protected:
  ClipboardBlockTest() {
    a = set->AddLayer(nullptr);
    for (int i = 0; i < 4; ++i) {
      auto o = MakeObject(0, 100 + i);
      // A different rectangle for each object, so that a pasted copy can be matched with its
      // source.
      o->rect = {10 * i, 20 * i, 10 * i, 20 * i};
      a->AddObject(std::move(o));
    }
    auto g = std::make_unique<ObjectGroup>();
    // Which member comes first matters: a group is copied along through its first member, here
    // object 1.
    g->members = {Obj(1), Obj(2)};
    g->name = u"duo";
    a->AddGroup(std::move(g));
    set->SetCurrentLayer(0);
  }
  std::vector<std::int32_t> Tails(const CLayer& layer) const {
    std::vector<std::int32_t> t;
    for (const auto& o : layer.Objects()) t.push_back(static_cast<TailKind*>(o.get())->tail);
    return t;
  }
  CLayer* a = nullptr;
};

TEST_F(ClipboardBlockTest, BlockLayoutIsPinned) {
  // Copied in reverse, so the group's members, objects 1 and 2, get positions 1 and 0 in the
  // block.
  std::vector<Mobj*> list = {Obj(2), Obj(1)};
  const Bytes b = BuildClipboardBlock(list);
  // The group goes along only through its first member, positions among the copied list.
  ASSERT_EQ(b.size(), 47u + 2 * 215 + (20 + 8 + 6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}");
  EXPECT_EQ(b[38], 0);
  EXPECT_EQ(I32At(b, 39), 2);
  EXPECT_EQ(U32At(b, 43), 215u);
  const std::size_t groups = 43 + 2 * 215;
  EXPECT_EQ(I32At(b, groups), 1);
  EXPECT_EQ(I32At(b, groups + 4), 2);
  EXPECT_EQ(I32At(b, groups + 8), 1);
  EXPECT_EQ(I32At(b, groups + 12), 0);
  // An empty list gives no bytes at all, not a head with a count of zero.
  EXPECT_TRUE(BuildClipboardBlock({}).empty());
}

TEST_F(ClipboardBlockTest, PasteRules) {
  struct Case {
    const char* what;
    std::vector<std::size_t> copied;
    std::size_t groupsPasted;
  };
  const Case cases[] = {
      {"group through its first member", {1, 2}, 1},
      {"first member alone: group with a missing member is not kept", {1}, 0},
      {"non-first member alone", {2}, 0},
      {"plain objects", {0, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pastes into a separate session that already has one object, so that the pasted ones can be
    // seen to go on top of it.
    SetFixture target(1, 1);
    target.session.userMeasureKeys = session.userMeasureKeys;
    std::vector<Mobj*> list;
    for (std::size_t i : c.copied) list.push_back(Obj(i));
    const Bytes b = BuildClipboardBlock(list);
    CLayer* layer = target.set->CurrentLayer();
    // Selects the existing object first; the paste has to replace this selection and not add to
    // it.
    target.set->Selection().SelectObject(layer->Objects()[0].get(), false, false, false);
    target.Forget();
    ASSERT_TRUE(PasteIntoSet(*target.set, b));
    ASSERT_EQ(layer->Objects().size(), 1 + c.copied.size());
    // On top, at their stored coordinates, and the new selection.
    std::vector<Mobj*> pasted;
    for (std::size_t k = 0; k < c.copied.size(); ++k) {
      Mobj* o = layer->Objects()[1 + k].get();
      pasted.push_back(o);
      EXPECT_EQ(o->rect, Obj(c.copied[k])->rect);
      EXPECT_EQ(static_cast<TailKind*>(o)->tail, static_cast<TailKind*>(Obj(c.copied[k]))->tail);
    }
    EXPECT_EQ(target.set->Selection().Selected(), pasted);
    ASSERT_EQ(layer->Groups().size(), c.groupsPasted);
    if (c.groupsPasted) {
      EXPECT_EQ(layer->Groups()[0]->members, pasted);
      EXPECT_EQ(layer->Groups()[0]->name, u"duo");
    }
    const std::vector<std::int32_t> events = target.Events();
    // The last two events are compared with their order: the objects are announced before the
    // selection that refers to them.
    const std::vector<std::int32_t> tail(events.end() - 2, events.end());
    EXPECT_EQ(tail, (std::vector<std::int32_t>{kEventObjectsAdded, kEventSelection}));
    // However many objects come in, a paste counts as one change.
    EXPECT_EQ(target.changes, 1);
  }
}

TEST_F(ClipboardBlockTest, PasteNeedsALayerAndOurHead) {
  const Bytes b = BuildClipboardBlock(std::vector<Mobj*>{Obj(0)});
  {
    SetFixture empty(0, 0);
    ASSERT_TRUE(PasteIntoSet(*empty.set, b));  // a layer is added first
    EXPECT_EQ(empty.set->Layers().size(), 1u);
  }
  {
    SetFixture noCurrent(2, 0);
    // Layers exist but none is current. The paste is refused; it neither picks a layer nor adds
    // one.
    noCurrent.set->SetCurrentLayer(-1);
    EXPECT_FALSE(PasteIntoSet(*noCurrent.set, b));
    EXPECT_TRUE(noCurrent.set->Layers()[0]->Objects().empty());
  }
  Bytes foreign = b;
  foreign[5] = 'x';
  SetFixture target(1, 0);
  EXPECT_FALSE(PasteIntoSet(*target.set, foreign));
  // 30 bytes end inside the identifying text, so the head cannot be complete.
  EXPECT_FALSE(PasteIntoSet(*target.set, Bytes(b.begin(), b.begin() + 30)));
  EXPECT_TRUE(target.set->Layers()[0]->Objects().empty());
}

TEST_F(ClipboardBlockTest, HostileBlocksPasteNothing) {
  const Bytes good = BuildClipboardBlock(std::vector<Mobj*>{Obj(1), Obj(2)});
  const std::size_t groups = 43 + 2 * 215;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"object count", 39, 0x7FFFFFFF},
      {"negative object count", 39, 0xFFFFFFFF},
      {"record size past the end", 43, 0xFFFFFF00},
      {"record size below its header", 43, 2},
      {"group count", groups, 0x7FFFFFFF},
      {"member count", groups + 4, 0x3FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    // A block carries no digest, so the changed count needs no seal to reach its check.
    for (int i = 0; i < 4; ++i) b[c.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
    SetFixture target(1, 0);
    EXPECT_FALSE(PasteIntoSet(*target.set, b));
    // With a false group count both records are still readable, and even then no object may be
    // left in the layer.
    EXPECT_TRUE(target.set->Layers()[0]->Objects().empty());
    EXPECT_TRUE(target.set->Layers()[0]->Groups().empty());
  }
  // A record the factory refuses is skipped by its own length; positions still count it.
  Bytes skipped = good;
  skipped[43 + 4] = 2;  // category 2: no class
  SetFixture target(1, 0);
  ASSERT_TRUE(PasteIntoSet(*target.set, skipped));
  ASSERT_EQ(target.set->Layers()[0]->Objects().size(), 1u);
  EXPECT_EQ(static_cast<TailKind*>(target.set->Layers()[0]->Objects()[0].get())->tail, 102);
  // The group's positions are 0 and 1. Position 0 is the skipped record, and a pasted group is not
  // kept with a member missing.
  EXPECT_TRUE(target.set->Layers()[0]->Groups().empty());
}

}  // namespace
}  // namespace measuretest

namespace measuretest {
namespace {

class SaveBlobTest : public ::testing::Test, public SetFixture {
 protected:
  SaveBlobTest() : SetFixture(0, 0) {}
  CountingView otherView_;
};

// Which blob a save or a capture writes: none, the calibration record (59 bytes plus the
// name's UTF-16 units) or the whole set.
TEST_F(SaveBlobTest, SavesAndCapturesChooseTheirBlob) {
  // The name "10X" adds three units to the 59 bytes, which makes 65. That size tells a calibration
  // record from a whole set below.
  const std::size_t calibrationOnly = 59 + 2 * 3;
  // Nothing to keep: no layers, no calibration.
  EXPECT_TRUE(SaveMeasurementBlob(*set, false, 1, false).empty());
  EXPECT_TRUE(CaptureMeasurementBlob(*set, true, 1e-3, false).empty());
  set->SetResolution(1e6);
  // Clears the field first, so that the three copied units are followed by a terminator.
  set->calibrationName.fill(0);
  std::copy_n(u"10X", 3, set->calibrationName.begin());
  // Calibrated, no layers.
  EXPECT_EQ(SaveMeasurementBlob(*set, false, 1, false).size(), calibrationOnly) << "a whole set without layers";
  EXPECT_EQ(CaptureMeasurementBlob(*set, true, 1e-3, false).size(), calibrationOnly);
  EXPECT_TRUE(CaptureMeasurementBlob(*set, true, -1, false).empty()) << "the pixel unit";
  EXPECT_TRUE(SaveMeasurementBlob(*set, false, 1, true).empty()) << "astronomy edition";
  // One layer with an object.
  CLayer* layer = set->AddLayer(nullptr);
  layer->AddObject(MakeObject(0, 1));
  const std::size_t whole = MeasurementBlobSize(*set, true);
  // The checks below tell the two kinds of blob apart by size alone, so the sizes must differ: 65
  // + 140 + 215 = 420 against 65.
  ASSERT_GT(whole, calibrationOnly);
  const struct {
    bool capture;
    std::int32_t captureWithMeasurement;
    std::size_t size;
  } kSaves[] = {{false, 1, whole}, {false, 0, whole}, {true, 1, whole}, {true, 0, calibrationOnly}, {true, 2, calibrationOnly}};
  for (const auto& r : kSaves)
    EXPECT_EQ(SaveMeasurementBlob(*set, r.capture, r.captureWithMeasurement, false).size(), r.size)
        << r.capture << " " << r.captureWithMeasurement;
  EXPECT_EQ(CaptureMeasurementBlob(*set, true, 1e-3, false).size(), whole);
  EXPECT_EQ(CaptureMeasurementBlob(*set, false, 1e-3, false).size(), calibrationOnly) << "objects not asked";
  // With the last flag set the result is empty, even though there are objects and a calibration to
  // write.
  EXPECT_TRUE(CaptureMeasurementBlob(*set, true, 1e-3, true).empty());
  // A calibration without a name is not carried alone.
  set->calibrationName.fill(0);
  // The resolution is still set; the missing name alone is enough to drop the calibration record.
  EXPECT_TRUE(CaptureMeasurementBlob(*set, false, 1e-3, false).empty());
  // What is written reads back with its calibration.
  std::copy_n(u"10X", 3, set->calibrationName.begin());
  // A capture with setting 0 writes the calibration without the layer, so the set read back has
  // the resolution and the name but no layers.
  const std::vector<std::uint8_t> blob = SaveMeasurementBlob(*set, true, 0, false);
  auto other = std::make_unique<MeasurementSet>(session, &otherView_, nullptr);
  ASSERT_TRUE(ReadMeasurementBlob(*other, blob));
  EXPECT_DOUBLE_EQ(other->Resolution(), 1e6);
  EXPECT_EQ(std::u16string(other->calibrationName.data()), u"10X");
  EXPECT_TRUE(other->Layers().empty());
}

}  // namespace
}  // namespace measuretest
