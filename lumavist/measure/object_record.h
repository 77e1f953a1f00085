// Object records: little-endian fields without padding, read through a cursor that never
// leaves the record, and the factory that turns a record back into an object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

namespace lumavist::measure {

class CLayer;
class Mobj;

// Reads fields from [begin, end); every read past the end fails and leaves the reader failed.
class RecordReader {
 public:
  RecordReader(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}
  bool ok() const { return ok_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  const std::uint8_t* Position() const { return p_; }

  bool Bytes(void* out, std::size_t n);
  bool Skip(std::size_t n);
  bool U8(std::uint8_t& v) { return Bytes(&v, 1); }
  bool U16(std::uint16_t& v);
  bool U32(std::uint32_t& v);
  bool I32(std::int32_t& v);
  bool U64(std::uint64_t& v);

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

// Little-endian writers; each advances the cursor.
void PutU8(std::uint8_t*& c, std::uint8_t v);
void PutU16(std::uint8_t*& c, std::uint16_t v);
void PutU32(std::uint8_t*& c, std::uint32_t v);
inline void PutI32(std::uint8_t*& c, std::int32_t v) { PutU32(c, static_cast<std::uint32_t>(v)); }
void PutU64(std::uint8_t*& c, std::uint64_t v);

// One byte of the 8-bit texts of the oldest records, written in the Western code page.
char16_t FromCp1252(std::uint8_t b);

// Builds the object a record describes, with the kind's defaults, and reads it. `offset`
// moves past what was read; the object comes back only when the record was whole, inside
// `data`, of a known category whose kind is registered, and read to its last byte.
// `version` is the blob version (1..22). Null when `layer` is null.
std::unique_ptr<Mobj> CreateObjectFromRecord(std::span<const std::uint8_t> data, std::size_t& offset,
                                             std::int32_t version, CLayer* layer);

}  // namespace lumavist::measure
