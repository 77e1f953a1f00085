/*
 * Decodes little-endian fields from a bounded cursor, encodes them through an advancing write
 * pointer, and rebuilds measurement objects from stored records. The integer reads are built on
 * Bytes, so its bounds check and lasting failure flag cover them, and a caller can read several
 * fields and test ok() once. CreateObjectFromRecord checks size and category, picks a class, has
 * the session's creator make the object and lets that object read its own body.
 */
#include "measure/object_record.h"

#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"

namespace lumavist::measure {

// A failed read leaves the cursor where it was and clears ok_ for good, so even a shorter read
// that would fit fails afterwards.
bool RecordReader::Bytes(void* out, std::size_t n) {
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    return false;
  }
  // An empty read may come with null pointers, which memcpy does not accept even for a length of
  // 0.
  if (n) std::memcpy(out, p_, n);
  p_ += n;
  return true;
}

bool RecordReader::Skip(std::size_t n) {
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    return false;
  }
  p_ += n;
  return true;
}

// The low byte comes first: the bytes 34 12 (hex) give 0x1234. On failure v keeps its old value.
bool RecordReader::U16(std::uint16_t& v) {
  std::uint8_t b[2];
  if (!Bytes(b, 2)) return false;
  v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool RecordReader::U32(std::uint32_t& v) {
  std::uint8_t b[4];
  if (!Bytes(b, 4)) return false;
  v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  return true;
}

bool RecordReader::I32(std::int32_t& v) {
  std::uint32_t u = 0;
  if (!U32(u)) return false;
  v = static_cast<std::int32_t>(u);
  return true;
}

bool RecordReader::U64(std::uint64_t& v) {
  std::uint32_t lo = 0, hi = 0;
  // The || fixes the order, low half first, which is the order PutU64 writes.
  if (!U32(lo) || !U32(hi)) return false;
  v = lo | (std::uint64_t{hi} << 32);
  return true;
}

void PutU8(std::uint8_t*& c, std::uint8_t v) { *c++ = v; }
void PutU16(std::uint8_t*& c, std::uint16_t v) {
  *c++ = static_cast<std::uint8_t>(v);
  *c++ = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t*& c, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) *c++ = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU64(std::uint8_t*& c, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) *c++ = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {

// The class a stored category is read as; nothing for the categories no class stores.
std::optional<KindClass> ClassOfCategory(std::int32_t category, bool polyTail) {
  switch (category) {
    case 0: return KindClass::Point;
    case 1: return KindClass::Angle;
    case 3: return polyTail ? KindClass::Poly : KindClass::Rect;
    case 7: return KindClass::Text;
    case 8: case 9: case 14: case 20: case 23: case 25: case 27: case 28: return KindClass::Line2;
    case 10: case 11: case 12: case 13: case 21: return KindClass::Circle;
    case 15: return KindClass::Scalebar;
    case 5: case 6: case 16: case 17: case 19: case 22: case 26: case 29: case 30: return KindClass::Poly;
    default: return std::nullopt;
  }
}

}  // namespace

namespace {
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

char16_t FromCp1252(std::uint8_t b) {
  // Only 0x80 to 0x9F can differ from their own code: 0x80 takes entry 0, 0x20AC, while 0xE9 stays
  // 0x00E9.
  return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
}

std::unique_ptr<Mobj> CreateObjectFromRecord(std::span<const std::uint8_t> data, std::size_t& offset,
                                             std::int32_t version, CLayer* layer) {
  if (offset > data.size()) return nullptr;
  const std::uint8_t* start = data.data() + offset;
  const std::size_t available = data.size() - offset;
  RecordReader head(start, start + available);
  std::uint32_t size = 0;
  if (!head.U32(size)) {
    offset = data.size();
    return nullptr;
  }
  offset += 4;
  if (size <= 3) return nullptr;
  std::int32_t category = 0;
  if (!head.I32(category)) {
    offset = data.size();
    return nullptr;
  }
  offset += 4;
  // As unsigned, a negative category becomes a huge number, so one comparison refuses both ends of
  // the range.
  if (static_cast<std::uint32_t>(category) > static_cast<std::uint32_t>(kMaxCategory)) return nullptr;
  // A record must hold its header and lie inside the data it came with.
  if (size < 8 || size > available) return nullptr;
  if (version < 1 || version > kNewestBlobVersion) return nullptr;
  // From size 12 on, the last four bytes lie wholly behind the 8-byte header, so the size and
  // category fields cannot be taken for the tail.
  const bool polyTail = size >= 12 && std::memcmp(start + size - 4, "POLY", 4) == 0;
  const auto kind = ClassOfCategory(category, polyTail);
  if (!kind || !layer || !layer->Owner()) return nullptr;
  MeasureSession& session = layer->Owner()->Session();
  const KindCreator* creator = session.FindKind(*kind);
  if (!creator) return nullptr;
  std::unique_ptr<Mobj> object = (*creator)(category, session);
  if (!object) return nullptr;
  object->layer = layer;
  // The size counts the header too: a record of size 20 leaves 12 bytes for ReadRecord.
  RecordReader in(start + 8, start + size);
  // Every kind reads exactly what it wrote: a record with bytes left over is not its own.
  if (!object->ReadRecord(in, size, version) || !in.ok() || in.Remaining() != 0) return nullptr;
  // Only success moves the offset to the record's end; a refusal after the category was read
  // leaves it 8 bytes past the record's start.
  offset = static_cast<std::size_t>(start - data.data()) + size;
  MaskLabelFlags(object->labelMix, object->GetCategory());
  return object;
}

}  // namespace lumavist::measure
