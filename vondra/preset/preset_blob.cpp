/*
 * Turns a list of preset items into one checksummed byte record and back. Writing lays down the
 * newest tag, the camera name, the items and a closing CRC, which is zero when there are no items.
 * Reading finds the layout by its tag, compares the camera names, checks length and CRC, and then
 * copies each item or rearranges an old one through a table of byte moves. The decoded list is
 * built aside and handed over last, so a refused record leaves the caller's list as it was.
 */
#include "preset/preset_blob.h"

#include <algorithm>
#include <new>

namespace vondra {

namespace {

// One step of turning an old item into the newest form.
struct CopyStep {
  // Both offsets count bytes from the start of an item, `from` in the old form and `to` in the
  // newest: {368, 448, 3} moves old bytes 368..370 to 448..450.
  std::uint16_t from;
  std::uint16_t to;
  std::uint16_t length;
};

// Values that the oldest layouts did not carry yet.
enum class Fixed { kNone, kAeAndLimits, kAeOnly };

// A byte of the newest item that no step and no fixed value reaches stays zero, because MapOldItem
// clears the item first.
struct OldMapping {
  std::vector<CopyStep> steps;
  Fixed fixed;
};

// The order is part of the logic: an index found here also selects the entry of OldMappings, and
// the last row is the one written. Item size cannot identify a layout, since 400, 464 and 472 each
// occur twice, so only the tag does.
const std::array<PresetLayout, kPresetLayoutCount> kLayouts{{
    {{0x5e, 0x00, 0xdf, 0x46, 0x10, 0x5a, 0x6d, 0x49, 0xa8, 0xdb, 0x3d, 0x6e, 0xdc, 0x00, 0x74, 0x2d}, 376, kPresetOldHeaderSize},
    {{0x6a, 0xfc, 0x10, 0xb5, 0x35, 0xd2, 0xe2, 0x45, 0x85, 0xe4, 0xe5, 0xe5, 0xeb, 0x39, 0x7f, 0x15}, 384, kPresetOldHeaderSize},
    {{0x26, 0x26, 0xea, 0xf3, 0xa5, 0x2c, 0x00, 0x41, 0x88, 0xb4, 0x05, 0x33, 0x9a, 0xca, 0x7d, 0x57}, 392, kPresetOldHeaderSize},
    {{0x31, 0xff, 0xa4, 0xda, 0x3f, 0xf6, 0xd8, 0x4b, 0x80, 0x3f, 0x0a, 0xdd, 0xb3, 0x09, 0x14, 0x16}, 400, kPresetOldHeaderSize},
    {{0x03, 0x86, 0xa7, 0x33, 0x01, 0x4f, 0x53, 0x47, 0x8c, 0xff, 0x79, 0x82, 0xb7, 0x93, 0xb1, 0xaf}, 400, kPresetOldHeaderSize},
    {{0xc5, 0xf5, 0x7d, 0x7b, 0xf3, 0xd0, 0x55, 0x4e, 0xbb, 0x74, 0xb8, 0xad, 0x97, 0xee, 0xb2, 0x88}, 416, kPresetOldHeaderSize},
    {{0xcd, 0xa8, 0x84, 0xae, 0x7a, 0x51, 0x12, 0x40, 0x85, 0x12, 0x80, 0xe7, 0xca, 0xa4, 0x32, 0x25}, 432, kPresetOldHeaderSize},
    {{0x2a, 0xec, 0x8d, 0x95, 0x7c, 0x2d, 0x85, 0x4d, 0xb4, 0xb5, 0xb7, 0x01, 0xcb, 0xc1, 0x45, 0x5d}, 440, kPresetOldHeaderSize},
    {{0x38, 0xeb, 0xad, 0xff, 0xa4, 0x63, 0x38, 0x4d, 0x89, 0x14, 0x1d, 0xbd, 0x46, 0x9d, 0x32, 0xcb}, 456, kPresetOldHeaderSize},
    {{0x4d, 0x12, 0x21, 0xe9, 0x59, 0xdb, 0xf4, 0x4b, 0x80, 0x73, 0x3b, 0x83, 0x45, 0xaf, 0x01, 0x56}, 464, kPresetOldHeaderSize},
    {{0xbf, 0x4f, 0x5e, 0x47, 0x1b, 0x29, 0x1c, 0x45, 0x8a, 0xf3, 0xbc, 0x4f, 0x26, 0xad, 0xaf, 0xa8}, 464, kPresetOldHeaderSize},
    {{0xb8, 0x06, 0x42, 0xc6, 0xe1, 0x1d, 0x4e, 0x4b, 0x9a, 0x24, 0x28, 0xd5, 0xf7, 0x35, 0xc0, 0x4b}, 472, kPresetOldHeaderSize},
    {{0x17, 0xb9, 0x2e, 0xe6, 0x4c, 0x50, 0x6f, 0x4a, 0xb9, 0x23, 0xc1, 0x22, 0x6c, 0xcd, 0x06, 0x58}, 472, kPresetOldHeaderSize},
    {{0xf3, 0xea, 0x1c, 0x26, 0x57, 0x0d, 0x15, 0x4e, 0xab, 0xa1, 0x83, 0x8b, 0x13, 0x71, 0x9c, 0xd1}, 488, kPresetHeaderSize},
    {{0x62, 0xa0, 0x88, 0x92, 0x7b, 0x4c, 0x07, 0x43, 0xae, 0xc1, 0x50, 0x56, 0x48, 0x8a, 0xea, 0x8c}, kPresetItemSize, kPresetHeaderSize},
}};

constexpr std::size_t kNewest = kPresetLayoutCount - 1;

// How the items of layouts 1 to 14 (indices 0 to 13) map into the newest item.
const std::array<OldMapping, kPresetLayoutCount - 1>& OldMappings() {
  // Entry i belongs to row i of kLayouts; the newest layout has none. The table is built on the
  // first call. In most rows the first step keeps the head of the item in place and the later ones
  // move the tail to 448 and beyond.
  static const std::array<OldMapping, kPresetLayoutCount - 1> mappings{{
      {{{0, 0, 368}, {368, 448, 3}}, Fixed::kAeAndLimits},
      {{{0, 0, 376}, {376, 448, 3}}, Fixed::kAeAndLimits},
      {{{0, 0, 376}, {376, 448, 5}, {384, 456, 4}}, Fixed::kAeAndLimits},
      {{{0, 0, 376}, {376, 448, 5}, {384, 456, 4}, {388, 460, 4}, {392, 464, 4}}, Fixed::kAeAndLimits},
      {{{0, 0, 376}, {376, 448, 5}, {384, 456, 4}, {388, 460, 4}, {392, 464, 4}, {382, 454, 2}}, Fixed::kAeAndLimits},
      {{{0, 0, 392}, {392, 448, 5}, {398, 454, 2}, {400, 456, 12}}, Fixed::kAeAndLimits},
      {{{0, 0, 400}, {400, 448, 6}, {406, 454, 2}, {408, 456, 20}}, Fixed::kAeOnly},
      {{{0, 0, 408}, {408, 448, 6}, {414, 454, 2}, {416, 456, 20}}, Fixed::kAeOnly},
      {{{0, 0, 424}, {424, 448, 6}, {430, 454, 2}, {432, 456, 20}}, Fixed::kAeOnly},
      {{{0, 0, 424}, {424, 448, 6}, {430, 454, 2}, {432, 456, 20}, {457, 481, 1}}, Fixed::kAeOnly},
      {{{0, 0, 464}}, Fixed::kNone},
      {{{0, 0, 472}}, Fixed::kNone},
      {{{0, 0, 472}}, Fixed::kNone},
      {{{0, 0, 424},
        {424, 448, 6},
        {430, 454, 2},
        {432, 456, 24},
        {456, 480, 4},
        {460, 484, 2},
        {462, 486, 5},
        {468, 492, 2},
        {470, 494, 2},
        {472, 496, 2},
        {474, 498, 1}},
       Fixed::kNone},
  }};
  return mappings;
}

// `layout` must be an old one, below kNewest, and `old` must point at a whole item of that layout,
// as the steps are not checked against its size.
void MapOldItem(const std::uint8_t* old, std::size_t layout, PresetItem& item) {
  item.fill(0);
  const OldMapping& mapping = OldMappings()[layout];
  for (const CopyStep& step : mapping.steps) std::memcpy(item.data() + step.to, old + step.from, step.length);
  // The fixed values come after the copies: layout 8 copies byte 400 and then overwrites it.
  if (mapping.fixed != Fixed::kNone) {
    item[preset_off::kAePolicy] = 1;
    PresetPut<std::uint32_t>(item, preset_off::kAeThreshold, 5);
    PresetPut<std::uint32_t>(item, preset_off::kAeThldTrigger, 5);
  }
  // Layout 6 copies bytes only up to 452 and 454..467, so binning (453), maximum time (468) and
  // maximum gain (472) have no source. Layouts 7 to 10 bring all three with their longer copies
  // and must not be overwritten here.
  if (mapping.fixed == Fixed::kAeAndLimits) {
    item[preset_off::kBinning] = 1;
    PresetPut<std::uint32_t>(item, preset_off::kAeMaxTime, 350000);
    PresetPut<std::uint32_t>(item, preset_off::kAeMaxGain, 500);
  }
}

// Removes one occurrence at the very end. The size test comes first because the subtraction would
// wrap for a name shorter than the suffix.
std::u16string_view CutSuffix(std::u16string_view name, std::u16string_view suffix) {
  if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
    name.remove_suffix(suffix.size());
  return name;
}

// The name in a header field of `fieldUnits` UTF-16 units, of which only `available` bytes
// lie inside the record; a name without a terminator is cut at the end of the field, and
// the comparison sees at most 64 units.
std::u16string ReadOwner(const std::uint8_t* field, std::size_t fieldUnits, std::size_t available) {
  // Halving `available` drops an odd last byte, so no unit is read half outside the record.
  std::size_t units = std::min({fieldUnits, available / 2, kPresetOwnerChars});
  std::u16string name;
  for (std::size_t i = 0; i < units; ++i) {
    // Joined from single bytes, low one first, so the field needs no alignment.
    char16_t c = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

}  // namespace

const std::array<PresetLayout, kPresetLayoutCount>& PresetLayouts() { return kLayouts; }

std::u16string PresetItemName(const PresetItem& item) {
  std::u16string name;
  // Stops before the last unit, so a name field without a terminator still yields at most 127
  // units.
  for (std::size_t i = 0; i + 1 < kPresetNameChars; ++i) {
    char16_t c = PresetGet<char16_t>(item, 2 * i);
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

void PresetSetItemName(PresetItem& item, std::u16string_view name) {
  // The whole field is cleared first, so a shorter name leaves no tail of the previous one and
  // unit 127 stays a terminator.
  std::memset(item.data(), 0, 2 * kPresetNameChars);
  std::size_t units = std::min(name.size(), kPresetNameChars - 1);
  for (std::size_t i = 0; i < units; ++i) PresetPut<char16_t>(item, 2 * i, name[i]);
}

// Takes one byte per step: the table entry stands for eight single-bit steps. With length 0 the
// two inversions cancel and the result is 0.
std::uint32_t PresetCrc32(const std::uint8_t* bytes, std::size_t length) {
  // Built once; a function-local static is initialised safely against concurrent first use.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // The polynomial is mixed in when the bit shifted out is 1. For n = 128, seven shifts leave
      // 1 and the eighth gives 0xEDB88320, which becomes table[128].
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::optional<std::vector<std::uint8_t>> PresetBlobWrite(const std::vector<PresetItem>& items,
                                                         std::u16string_view owner) {
  std::vector<std::uint8_t> record;
  try {
    // Two items give 144 + 1040 + 4 = 1188 bytes. The zero fill also provides the padding and
    // terminator of the owner name.
    record.assign(kPresetHeaderSize + kPresetItemSize * items.size() + 4, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::memcpy(record.data(), kLayouts[kNewest].tag.data(), kPresetTagSize);
  std::size_t units = std::min(owner.size(), kPresetOwnerChars - 1);
  for (std::size_t i = 0; i < units; ++i) {
    record[kPresetTagSize + 2 * i] = static_cast<std::uint8_t>(owner[i] & 0xFF);
    record[kPresetTagSize + 2 * i + 1] = static_cast<std::uint8_t>(owner[i] >> 8);
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    std::memcpy(record.data() + kPresetHeaderSize + kPresetItemSize * i, items[i].data(), kPresetItemSize);
  std::uint32_t crc = items.empty() ? 0 : PresetCrc32(record.data(), record.size() - 4);
  std::memcpy(record.data() + record.size() - 4, &crc, 4);
  return record;
}

// Compares in stages, and the cuts add up. "@WBRGB" has to go first because it stands behind the
// connection suffix: "CAM(USB3.0)@WBRGB" and "CAM(USB2.0)" still differ after the first cut,
// become "CAM" after the second, and give -7.
int PresetNameMatch(std::u16string_view stored, std::u16string_view camera) {
  if (stored == camera) return kPresetOk;
  constexpr std::u16string_view kRgb = u"@WBRGB";
  stored = CutSuffix(stored, kRgb);
  camera = CutSuffix(camera, kRgb);
  if (stored == camera) return kPresetOtherWbMode;
  for (std::u16string_view suffix : {std::u16string_view(u"(USB2.0)"), std::u16string_view(u"(USB3.0)")}) {
    stored = CutSuffix(stored, suffix);
    camera = CutSuffix(camera, suffix);
  }
  return stored == camera ? kPresetOtherConnection : kPresetOtherCamera;
}

int PresetBlobRead(const std::uint8_t* record, std::size_t length, std::u16string_view owner,
                   std::vector<PresetItem>& items) {
  // The minimum length guarantees that the tag and an 80-byte header can be read before the layout
  // is known.
  if (record == nullptr || length < kPresetMinRecord) return kPresetDamaged;
  std::size_t layout = kPresetLayoutCount;
  for (std::size_t i = 0; i < kPresetLayoutCount; ++i) {
    if (std::memcmp(record, kLayouts[i].tag.data(), kPresetTagSize) == 0) {
      layout = i;
      break;
    }
  }
  if (layout == kPresetLayoutCount) return kPresetDamaged;
  const PresetLayout& form = kLayouts[layout];

  // The name check comes first: a record of another camera is reported as such even when damaged.
  std::u16string stored =
      ReadOwner(record + kPresetTagSize, (form.headerSize - kPresetTagSize) / 2, length - kPresetTagSize);
  // Cut to the same 64 units that ReadOwner returns at most, so both sides are compared under one
  // limit.
  std::u16string camera(owner.substr(0, std::min(owner.size(), kPresetOwnerChars)));
  if (int match = PresetNameMatch(stored, camera); match != kPresetOk) return match;

  // The first length check covers only the short header. A newest record of 100 bytes passes it,
  // and the subtraction below would then wrap.
  if (length < form.headerSize + 4) return kPresetDamaged;
  std::size_t body = length - form.headerSize - 4;
  // After this the items fill the body exactly: 1188 bytes of the newest layout leave 1040, which
  // is two items, and the trailer follows directly.
  if (body % form.itemSize != 0) return kPresetDamaged;
  std::size_t count = body / form.itemSize;
  std::uint32_t stored_crc;
  std::memcpy(&stored_crc, record + form.headerSize + form.itemSize * count, 4);
  if (PresetCrc32(record, length - 4) != stored_crc) return kPresetDamaged;

  std::vector<PresetItem> decoded(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* source = record + form.headerSize + form.itemSize * i;
    // Newest items are taken byte for byte, except that a damping value above 1000 becomes 0; 1000
    // itself is kept. Old items go through MapOldItem without this limit.
    if (layout == kNewest) {
      std::memcpy(decoded[i].data(), source, kPresetItemSize);
      for (std::size_t damp : {preset_off::kExpoTimeDamp, preset_off::kExpoGainDamp})
        if (PresetGet<std::uint16_t>(decoded[i], damp) > 1000) PresetPut<std::uint16_t>(decoded[i], damp, 0);
    } else {
      MapOldItem(source, layout, decoded[i]);
    }
  }
  // Reached only after every check has passed.
  items = std::move(decoded);
  return kPresetOk;
}

}  // namespace vondra
