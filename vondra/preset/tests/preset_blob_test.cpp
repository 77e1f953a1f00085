/*
 * Checks the preset record code against a second description of the format: tags, item sizes and
 * byte ranges are written out again here, and zlib supplies the reference CRC. Record builds a
 * stored record of a chosen layout from OldItem's patterned items, and ExpectedItem works out what
 * the reader should make of them. The tests feed such records, whole or altered, to PresetBlobRead
 * and also run the writer's output back through it.
 */
#include "preset/preset_blob.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace vondra {
namespace {

// Its 17 units fit the 32-unit name field of the old headers as well as the newest one, so one
// name serves for all layouts.
const std::u16string kOwner = u"SIM-C1200(USB3.0)";

// Kind tags as the record format lists them, oldest first, newest last.
const std::vector<std::vector<std::uint8_t>> kTags = {
    {0x5e, 0x00, 0xdf, 0x46, 0x10, 0x5a, 0x6d, 0x49, 0xa8, 0xdb, 0x3d, 0x6e, 0xdc, 0x00, 0x74, 0x2d},
    {0x6a, 0xfc, 0x10, 0xb5, 0x35, 0xd2, 0xe2, 0x45, 0x85, 0xe4, 0xe5, 0xe5, 0xeb, 0x39, 0x7f, 0x15},
    {0x26, 0x26, 0xea, 0xf3, 0xa5, 0x2c, 0x00, 0x41, 0x88, 0xb4, 0x05, 0x33, 0x9a, 0xca, 0x7d, 0x57},
    {0x31, 0xff, 0xa4, 0xda, 0x3f, 0xf6, 0xd8, 0x4b, 0x80, 0x3f, 0x0a, 0xdd, 0xb3, 0x09, 0x14, 0x16},
    {0x03, 0x86, 0xa7, 0x33, 0x01, 0x4f, 0x53, 0x47, 0x8c, 0xff, 0x79, 0x82, 0xb7, 0x93, 0xb1, 0xaf},
    {0xc5, 0xf5, 0x7d, 0x7b, 0xf3, 0xd0, 0x55, 0x4e, 0xbb, 0x74, 0xb8, 0xad, 0x97, 0xee, 0xb2, 0x88},
    {0xcd, 0xa8, 0x84, 0xae, 0x7a, 0x51, 0x12, 0x40, 0x85, 0x12, 0x80, 0xe7, 0xca, 0xa4, 0x32, 0x25},
    {0x2a, 0xec, 0x8d, 0x95, 0x7c, 0x2d, 0x85, 0x4d, 0xb4, 0xb5, 0xb7, 0x01, 0xcb, 0xc1, 0x45, 0x5d},
    {0x38, 0xeb, 0xad, 0xff, 0xa4, 0x63, 0x38, 0x4d, 0x89, 0x14, 0x1d, 0xbd, 0x46, 0x9d, 0x32, 0xcb},
    {0x4d, 0x12, 0x21, 0xe9, 0x59, 0xdb, 0xf4, 0x4b, 0x80, 0x73, 0x3b, 0x83, 0x45, 0xaf, 0x01, 0x56},
    {0xbf, 0x4f, 0x5e, 0x47, 0x1b, 0x29, 0x1c, 0x45, 0x8a, 0xf3, 0xbc, 0x4f, 0x26, 0xad, 0xaf, 0xa8},
    {0xb8, 0x06, 0x42, 0xc6, 0xe1, 0x1d, 0x4e, 0x4b, 0x9a, 0x24, 0x28, 0xd5, 0xf7, 0x35, 0xc0, 0x4b},
    {0x17, 0xb9, 0x2e, 0xe6, 0x4c, 0x50, 0x6f, 0x4a, 0xb9, 0x23, 0xc1, 0x22, 0x6c, 0xcd, 0x06, 0x58},
    {0xf3, 0xea, 0x1c, 0x26, 0x57, 0x0d, 0x15, 0x4e, 0xab, 0xa1, 0x83, 0x8b, 0x13, 0x71, 0x9c, 0xd1},
    {0x62, 0xa0, 0x88, 0x92, 0x7b, 0x4c, 0x07, 0x43, 0xae, 0xc1, 0x50, 0x56, 0x48, 0x8a, 0xea, 0x8c},
};
// Indexed like kTags. Sizes repeat, so a wrong tag-to-layout match can go unnoticed by length
// alone.
const std::size_t kItemSizes[] = {376, 384, 392, 400, 400, 416, 432, 440, 456, 464, 464, 472, 472, 488, 520};

// The old-to-new table, written as the format lists it: inclusive old ranges and where they land.
struct Range {
  // Both ends are included, unlike the start and length of the reader's steps: {376, 380, 448} is
  // five bytes and equals the step {376, 448, 5}.
  int oldFirst, oldLast, newFirst;
};
// The two flags are kept apart because layouts 7 to 10 get the exposure policy values but carry
// their own limits.
struct Expect {
  std::vector<Range> copies;
  bool aeFixed;      // AePolicy 1, thresholds 5 and 5
  bool limitsFixed;  // byte 453 = 1, 350000 us, 500 %
};
// Numbered from 1 in the labels but indexed from 0. There are 14 entries; the newest layout has
// none, and ExpectedItem returns before it would look one up.
const std::vector<Expect> kMapping = {
    /* 1 */ {{{0, 367, 0}, {368, 370, 448}}, true, true},
    /* 2 */ {{{0, 375, 0}, {376, 378, 448}}, true, true},
    /* 3 */ {{{0, 375, 0}, {376, 380, 448}, {384, 387, 456}}, true, true},
    /* 4 */ {{{0, 375, 0}, {376, 380, 448}, {384, 387, 456}, {388, 391, 460}, {392, 395, 464}}, true, true},
    /* 5 */ {{{0, 375, 0}, {376, 380, 448}, {384, 387, 456}, {388, 391, 460}, {392, 395, 464}, {382, 383, 454}}, true, true},
    /* 6 */ {{{0, 391, 0}, {392, 396, 448}, {398, 399, 454}, {400, 411, 456}}, true, true},
    /* 7 */ {{{0, 399, 0}, {400, 405, 448}, {406, 407, 454}, {408, 427, 456}}, true, false},
    /* 8 */ {{{0, 407, 0}, {408, 413, 448}, {414, 415, 454}, {416, 435, 456}}, true, false},
    /* 9 */ {{{0, 423, 0}, {424, 429, 448}, {430, 431, 454}, {432, 451, 456}}, true, false},
    /* 10 */ {{{0, 423, 0}, {424, 429, 448}, {430, 431, 454}, {432, 451, 456}, {457, 457, 481}}, true, false},
    /* 11 */ {{{0, 463, 0}}, false, false},
    /* 12 */ {{{0, 471, 0}}, false, false},
    /* 13 */ {{{0, 471, 0}}, false, false},
    /* 14 */ {{{0, 423, 0}, {424, 429, 448}, {430, 431, 454}, {432, 455, 456}, {456, 459, 480}, {460, 461, 484},
               {462, 466, 486}, {468, 469, 492}, {470, 471, 494}, {472, 473, 496}, {474, 474, 498}},
              false, false},
};

// `length` is separate from the vector's size so that a caller can leave out the four trailer
// bytes.
std::uint32_t ZlibCrc(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(length)));
}

// Writes the low byte first by shifting, which does not depend on the byte order of the host.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An item of `size` bytes: a name, then a byte pattern that differs per item and per offset.
std::vector<std::uint8_t> OldItem(std::size_t size, int layout, int index) {
  // Layout 0 and index 0 give the name "LA-0". The index enters modulo 10, so items ten apart
  // share a name and differ only in their pattern.
  std::vector<std::uint8_t> item(size, 0);
  std::u16string name = u"L" + std::u16string(1, static_cast<char16_t>(u'A' + layout)) + u"-" +
                        std::u16string(1, static_cast<char16_t>(u'0' + index % 10));
  // Only the low byte of each unit is written; the high one stays zero, which is enough for these
  // ASCII names.
  for (std::size_t i = 0; i < name.size(); ++i) item[2 * i] = static_cast<std::uint8_t>(name[i]);
  // The pattern starts behind the 256-byte name field. Neighbouring offsets differ by 7 and
  // neighbouring items by 13, so a copy shifted by one byte or taken from the next item does not
  // match.
  for (std::size_t i = 256; i < size; ++i) item[i] = static_cast<std::uint8_t>(i * 7 + index * 13 + layout + 1);
  return item;
}

// A whole record of layout `layout` (0-based) with `count` items and a correct trailer.
std::vector<std::uint8_t> Record(int layout, int count, const std::u16string& owner) {
  // Indices 13 and 14 have the long header, the older ones the short one.
  std::size_t header = layout <= 12 ? 80 : 144;
  std::vector<std::uint8_t> rec(header, 0);
  std::copy(kTags[layout].begin(), kTags[layout].end(), rec.begin());
  // The name must fit the header, 32 units in the short form and 64 in the long one; nothing is
  // cut here. A shorter name is ended by the zero fill.
  for (std::size_t i = 0; i < owner.size(); ++i) {
    rec[16 + 2 * i] = static_cast<std::uint8_t>(owner[i] & 0xFF);
    rec[17 + 2 * i] = static_cast<std::uint8_t>(owner[i] >> 8);
  }
  for (int k = 0; k < count; ++k) {
    auto item = OldItem(kItemSizes[layout], layout, k);
    rec.insert(rec.end(), item.begin(), item.end());
  }
  // The trailer is added after the items so that its CRC covers tag, name and items. It is
  // computed for a count of 0 too.
  rec.resize(rec.size() + 4);
  PutU32(rec, rec.size() - 4, ZlibCrc(rec, rec.size() - 4));
  return rec;
}

PresetItem ExpectedItem(int layout, int index) {
  auto old = OldItem(kItemSizes[layout], layout, index);
  PresetItem item{};
  // The newest item is returned exactly as stored; the damping limit is left for the calling test
  // to apply.
  if (layout == 14) {
    std::copy(old.begin(), old.end(), item.begin());
    return item;
  }
  const Expect& e = kMapping[layout];
  for (const Range& r : e.copies)
    for (int i = r.oldFirst; i <= r.oldLast; ++i) item[r.newFirst + (i - r.oldFirst)] = old[i];
  // Set after the copies, in the reader's order, since some old ranges run across these bytes.
  if (e.aeFixed) {
    item[400] = 1;
    item[408] = 5, item[409] = item[410] = item[411] = 0;
    item[412] = 5, item[413] = item[414] = item[415] = 0;
  }
  if (e.limitsFixed) {
    item[453] = 1;
    const std::uint32_t t = 350000, g = 500;
    for (int i = 0; i < 4; ++i) item[468 + i] = static_cast<std::uint8_t>(t >> (8 * i));
    for (int i = 0; i < 4; ++i) item[472 + i] = static_cast<std::uint8_t>(g >> (8 * i));
  }
  return item;
}

// 0xCBF43926 is the well-known check value of this CRC for the digits 1 to 9. The 1000-byte
// pattern then compares a longer run with zlib.
TEST(PresetBlob, CrcIsTheStandardReflectedCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(PresetCrc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  std::vector<std::uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
  EXPECT_EQ(PresetCrc32(bytes.data(), bytes.size()), ZlibCrc(bytes, bytes.size()));
}

// A tag moved to another index would send its items through the wrong mapping, so position is
// checked along with content.
TEST(PresetBlob, LayoutTableMatchesTheFormat) {
  ASSERT_EQ(PresetLayouts().size(), kTags.size());
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    EXPECT_TRUE(std::equal(kTags[i].begin(), kTags[i].end(), PresetLayouts()[i].tag.begin())) << i + 1;
    EXPECT_EQ(PresetLayouts()[i].itemSize, kItemSizes[i]) << i + 1;
  }
}

TEST(PresetBlob, EveryLayoutReadsIntoTheNewestItem) {
  for (int layout = 0; layout < 15; ++layout) {
    SCOPED_TRACE("layout " + std::to_string(layout + 1));
    auto rec = Record(layout, 3, kOwner);
    std::size_t header = layout <= 12 ? 80 : 144;
    // Tests the builder itself first, so that a record of the wrong length is not mistaken for a
    // reader error.
    ASSERT_EQ(rec.size(), header + 4 + kItemSizes[layout] * 3);
    std::vector<PresetItem> items;
    ASSERT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), 0);
    ASSERT_EQ(items.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      PresetItem want = ExpectedItem(layout, k);
      if (layout == 14) {  // damping above 1000 reads as 0 in the newest layout
        // Bytes 346 and 370 are the two damping fields. In item 0 bytes 346 and 347 are 133 and
        // 140, so the value is 140 * 256 + 133 = 35973 and must read as 0.
        for (int at : {346, 370})
          if ((want[at] | (want[at + 1] << 8)) > 1000) want[at] = want[at + 1] = 0;
      }
      for (std::size_t b = 0; b < kPresetItemSize; ++b) ASSERT_EQ(items[k][b], want[b]) << "item " << k << " byte " << b;
    }
  }
}

// An item of layout 1 ends at byte 376 and its last step fills 448..450, so none of the values
// checked here can come from the record.
TEST(PresetBlob, OldestLayoutGetsTheFixedValues) {
  auto rec = Record(0, 1, kOwner);
  std::vector<PresetItem> items;
  ASSERT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), 0);
  EXPECT_EQ(items[0][preset_off::kAePolicy], 1);
  EXPECT_EQ(PresetGet<std::uint32_t>(items[0], preset_off::kAeThreshold), 5u);
  EXPECT_EQ(PresetGet<std::uint32_t>(items[0], preset_off::kAeThldTrigger), 5u);
  EXPECT_EQ(PresetGet<std::uint32_t>(items[0], preset_off::kAeMaxTime), 350000u);
  EXPECT_EQ(PresetGet<std::uint32_t>(items[0], preset_off::kAeMaxGain), 500u);
  EXPECT_EQ(items[0][preset_off::kBinning], 1);
  EXPECT_EQ(PresetItemName(items[0]), u"LA-0");
}

// Sixty items show that the reader steps by the old item size of 464 and not by 520; an error in
// the stride would have grown large by item 59.
TEST(PresetBlob, LayoutTenWithSixtyItems) {
  auto rec = Record(9, 60, kOwner);
  ASSERT_EQ(rec.size(), 84u + 464u * 60u);
  std::vector<PresetItem> items;
  ASSERT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), 0);
  EXPECT_EQ(items.size(), 60u);
  EXPECT_EQ(items[59], ExpectedItem(9, 59));
}

TEST(PresetBlob, LayoutsElevenToFourteenKeepFormatBytes) {
  // Layouts 11 to 13 copy bytes 433 and 434 as they are.
  for (int layout : {10, 11, 12}) {
    auto rec = Record(layout, 1, kOwner);
    std::vector<PresetItem> items;
    ASSERT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), 0);
    auto old = OldItem(kItemSizes[layout], layout, 0);
    EXPECT_EQ(items[0][433], old[433]) << layout + 1;
    EXPECT_EQ(items[0][434], old[434]) << layout + 1;
  }
  // Layout 14 moves its bytes from 424 on to 448 and later: nothing lands in 433 and 434,
  // so such an item carries no format marker and takes its format from the flag word.
  auto rec = Record(13, 1, kOwner);
  std::vector<PresetItem> items;
  ASSERT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), 0);
  EXPECT_EQ(items[0][433], 0);
  EXPECT_EQ(items[0][434], 0);
  auto old = OldItem(kItemSizes[13], 13, 0);
  // Old byte 433 is the second of the block that moves from 432 to 456, so it arrives at 457.
  EXPECT_EQ(items[0][457], old[433]);
}

// The two values stand on either side of the limit: 1001 is dropped and 1000 survives. The writer
// stores both unchanged, so the change comes from reading.
TEST(PresetBlob, DampingAboveOneThousandReadsAsZero) {
  std::vector<PresetItem> items(1);
  PresetSetItemName(items[0], u"damp");
  PresetPut<std::uint16_t>(items[0], preset_off::kExpoTimeDamp, 1001);
  PresetPut<std::uint16_t>(items[0], preset_off::kExpoGainDamp, 1000);
  auto rec = PresetBlobWrite(items, kOwner);
  ASSERT_TRUE(rec);
  std::vector<PresetItem> back;
  ASSERT_EQ(PresetBlobRead(rec->data(), rec->size(), kOwner, back), 0);
  EXPECT_EQ(PresetGet<std::uint16_t>(back[0], preset_off::kExpoTimeDamp), 0);
  EXPECT_EQ(PresetGet<std::uint16_t>(back[0], preset_off::kExpoGainDamp), 1000);
}

// Looks at the raw bytes instead of reading them back, so that an error shared by writer and
// reader cannot hide.
TEST(PresetBlob, WriterProducesTheNewestLayout) {
  std::vector<PresetItem> items(2);
  for (std::size_t k = 0; k < items.size(); ++k)
    for (std::size_t b = 0; b < kPresetItemSize; ++b) items[k][b] = static_cast<std::uint8_t>(b * 3 + k);
  auto rec = PresetBlobWrite(items, kOwner);
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->size(), 148u + 520u * 2);
  EXPECT_TRUE(std::equal(kTags[14].begin(), kTags[14].end(), rec->begin()));
  for (std::size_t i = 0; i < kOwner.size(); ++i) EXPECT_EQ((*rec)[16 + 2 * i], kOwner[i]);
  // The name takes 34 bytes from 16 on, so 50..143 must be zero.
  for (std::size_t i = 16 + 2 * kOwner.size(); i < 144; ++i) EXPECT_EQ((*rec)[i], 0) << i;
  // The second item starts at 144 + 520 = 664.
  EXPECT_TRUE(std::equal(items[1].begin(), items[1].end(), rec->begin() + 144 + 520));
  // Put together low byte first, and compared with a CRC over everything before the trailer.
  std::uint32_t crc = (*rec)[rec->size() - 4] | ((*rec)[rec->size() - 3] << 8) | ((*rec)[rec->size() - 2] << 16) |
                      (static_cast<std::uint32_t>((*rec)[rec->size() - 1]) << 24);
  EXPECT_EQ(crc, ZlibCrc(*rec, rec->size() - 4));

  // Without items the writer leaves a bare header and four zero bytes in place of a computed CRC.
  auto empty = PresetBlobWrite({}, kOwner);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 148u);
  EXPECT_EQ((*empty)[144] | (*empty)[145] | (*empty)[146] | (*empty)[147], 0);
}

// The trailer here is a computed CRC. A count of 0 is a success, so the two items already in the
// list have to disappear.
TEST(PresetBlob, EmptyRecordWithValidTrailerIsAnEmptyList) {
  auto rec = Record(14, 0, kOwner);
  ASSERT_EQ(rec.size(), 148u);
  std::vector<PresetItem> items(2);
  EXPECT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), 0);
  EXPECT_TRUE(items.empty());
}

// Each case alters a good record in one way, to reach a different check of the reader while the
// owner name still matches.
TEST(PresetBlob, DamagedRecordsAreRefusedAndTheListKept) {
  const auto good = Record(14, 2, kOwner);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  // One byte below kPresetMinRecord.
  cases.push_back({"shorter than 84", std::vector<std::uint8_t>(good.begin(), good.begin() + 83)});
  auto tag = good;
  tag[5] ^= 1;
  cases.push_back({"unknown tag", tag});
  auto crc = good;
  // Byte 300 lies in the first item, which covers 144..663, so tag, name and length stay valid and
  // only the CRC can notice.
  crc[300] ^= 0x40;
  cases.push_back({"crc mismatch", crc});
  auto trailer = good;
  trailer.back() ^= 1;
  cases.push_back({"trailer changed", trailer});
  // Length not fitting the layout even though the trailer is correct.
  auto odd = good;
  // Eight bytes go in ahead of the trailer: the body grows from 1040 to 1048, which leaves 8 over
  // when divided by 520. The CRC is renewed so that it cannot be the reason for the refusal.
  odd.insert(odd.end() - 4, 8, 0);
  PutU32(odd, odd.size() - 4, ZlibCrc(odd, odd.size() - 4));
  cases.push_back({"length does not fit", odd});
  // 100 bytes pass the 84-byte minimum, and the name with its terminator ends before byte 52, so
  // the record gets as far as the check for a full 148 bytes.
  auto headerOnly = std::vector<std::uint8_t>(good.begin(), good.begin() + 100);  // newest tag, cut in the header
  cases.push_back({"cut in the header", headerOnly});

  for (const Case& c : cases) {
    // The list starts with one named item, which shows whether a refusal touched it.
    std::vector<PresetItem> items(1);
    PresetSetItemName(items[0], u"keep");
    EXPECT_EQ(PresetBlobRead(c.bytes.data(), c.bytes.size(), kOwner, items), -5) << c.what;
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(PresetItemName(items[0]), u"keep") << c.what;
  }
}

// Both the name and the trailer are wrong; -6 instead of -5 proves which one is judged first.
TEST(PresetBlob, NameCheckComesBeforeTheTrailer) {
  auto rec = Record(14, 1, u"OTHER-CAMERA");
  rec.back() ^= 0xFF;
  std::vector<PresetItem> items;
  EXPECT_EQ(PresetBlobRead(rec.data(), rec.size(), kOwner, items), -6);
}

TEST(PresetBlob, NameMatchCodes) {
  struct Case {
    std::u16string stored, camera;
    int result;
  };
  const Case cases[] = {
      {u"CAM(USB3.0)", u"CAM(USB3.0)", 0},
      {u"CAM(USB3.0)@WBRGB", u"CAM(USB3.0)", -8},
      {u"CAM(USB3.0)", u"CAM(USB3.0)@WBRGB", -8},
      {u"CAM(USB3.0)", u"CAM(USB2.0)", -7},
      {u"CAM(USB3.0)@WBRGB", u"CAM(USB2.0)@WBRGB", -7},
      {u"CAM(USB3.0)@WBRGB", u"CAM(USB2.0)", -7},
      {u"CAM", u"OTHER", -6},
      {u"CAM@WBRGBx", u"CAM", -6},  // only an exact suffix is removed
      {u"CAM(USB3.0)x", u"CAM", -6},
  };
  // Each pair is tried on the comparison alone and again as the owner of an otherwise valid
  // record, so the reader must pass the code on unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(PresetNameMatch(c.stored, c.camera), c.result);
    auto rec = Record(14, 1, c.stored);
    std::vector<PresetItem> items;
    EXPECT_EQ(PresetBlobRead(rec.data(), rec.size(), c.camera, items), c.result);
  }
}

TEST(PresetBlob, OwnerWithoutTerminatorIsCutAtTheField) {
  // Layout 1 header holds 32 units; a 32-unit name without a terminator.
  std::u16string full(32, u'Q');
  // The name fills bytes 16..79 completely and the first item begins at 80, so reading on past the
  // field would add the item's name to it.
  auto rec = Record(0, 1, full);
  std::vector<PresetItem> items;
  EXPECT_EQ(PresetBlobRead(rec.data(), rec.size(), full, items), 0);
  // The stored name can yield only 32 units, so a camera name of 33 differs and has no known
  // suffix to cut.
  EXPECT_EQ(PresetBlobRead(rec.data(), rec.size(), full + u"Q", items), -6);
}

TEST(PresetBlob, WriteReadRoundTrip) {
  std::vector<PresetItem> items(4);
  for (std::size_t k = 0; k < items.size(); ++k) {
    for (std::size_t b = 256; b < kPresetItemSize; ++b) items[k][b] = static_cast<std::uint8_t>(b + k);
    // The pattern would give damping values far above 1000, which the reader turns into 0; small
    // ones are set so that the items can come back equal.
    PresetPut<std::uint16_t>(items[k], preset_off::kExpoTimeDamp, 10);
    PresetPut<std::uint16_t>(items[k], preset_off::kExpoGainDamp, 20);
    PresetSetItemName(items[k], u"preset " + std::u16string(1, static_cast<char16_t>(u'0' + k)));
  }
  auto rec = PresetBlobWrite(items, kOwner);
  ASSERT_TRUE(rec);
  std::vector<PresetItem> back;
  ASSERT_EQ(PresetBlobRead(rec->data(), rec->size(), kOwner, back), 0);
  // Compares whole items, so the cleared part of each name field has to survive as well.
  EXPECT_EQ(back, items);
}

}  // namespace
}  // namespace vondra
