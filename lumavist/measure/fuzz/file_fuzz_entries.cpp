/*
 * Fuzzes the decoders of the unit file and the magnification file. Both formats carry an MD5
 * digest that random bytes would almost never match, so bit 0 of the first byte asks for the
 * digest to be recomputed before decoding. Afterwards the table is checked for its ranges, whether
 * or not loading worked, and a loaded table must survive encoding and decoding.
 */
#include "fuzz/file_fuzz_entries.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "measure/magnification_file.h"
#include "measure/unit_file.h"
#include "platform/md5.h"

namespace lumavist::measure::fuzz {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Writes the right digest into a unit file of either version, as far as its bytes go.
void SealUnitFile(std::vector<std::uint8_t>& b) {
  // Anything without the version 1 marker is laid out as version 2, which differs here in its
  // number of blocks.
  const bool v1 = b.size() >= kUnitMarkerSize && std::memcmp(b.data(), kUnitMarkerV1, kUnitMarkerSize) == 0;
  const std::size_t blocks = v1 ? kUnitBlocksV1 : kUnitBlocksV2;
  const std::size_t block = kUnitMarkerSize + kUnitRecordSize;
  // The blocks, each a marker and a record, are followed by two four-byte fields with a marker
  // each, and then by the digest.
  const std::size_t digestAt = blocks * block + 2 * (kUnitMarkerSize + 4);
  if (b.size() < digestAt + 16) return;
  // The digest covers the records and the two fields but none of the markers, so the pieces are
  // gathered in file order before hashing.
  std::vector<std::uint8_t> covered;
  for (std::size_t i = 0; i < blocks; ++i)
    covered.insert(covered.end(), b.begin() + static_cast<std::ptrdiff_t>(i * block + kUnitMarkerSize),
                   b.begin() + static_cast<std::ptrdiff_t>((i + 1) * block));
  for (std::size_t at : {blocks * block + kUnitMarkerSize, blocks * block + 2 * kUnitMarkerSize + 4})
    covered.insert(covered.end(), b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
  const auto d = platform::Md5Of(covered);
  std::memcpy(b.data() + digestAt, d.data(), 16);
}

}  // namespace

void FuzzUnitFile(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) SealUnitFile(bytes);
  LengthUnitTable table = DefaultLengthUnits();
  FillBuiltinUnitTexts(table, {});
  ClearUserUnits(table);
  // Snapshot of the ten built-in units without user units; loading must leave those ten equal to
  // it.
  const LengthUnitTable builtins = table;
  std::int32_t angle = 1;
  const bool loaded = DecodeUnitFile(bytes, table, angle);
  const std::int32_t n = UnitCount(table);
  Check(n >= 10 && angle >= 0 && angle < kAngleUnitCount && table.current >= 0 && table.current < n);
  for (std::size_t i = 0; i < 10; ++i) Check(table.units[i] == builtins.units[i]);
  for (std::size_t i = 10; i < static_cast<std::size_t>(n); ++i) {
    const LengthUnit& u = table.units[i];
    Check(u.kind == 0 && u.ratio >= kMinUnitRatio && u.ratio <= kMaxUnitRatio && !u.name.empty());
  }
  // A refused file must leave the defaults: ten units, angle unit 1 and current unit 0.
  if (!loaded) {
    Check(n == 10 && angle == 1 && table.current == 0);
    return;
  }
  LengthUnitTable again = builtins;
  std::int32_t angleAgain = 1;
  Check(DecodeUnitFile(EncodeUnitFile(table, angle), again, angleAgain));
  Check(again == table && angleAgain == angle);
}

void FuzzMagnificationFile(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  // The digest is the last 16 bytes and covers all bytes before it, so the minimum of 20 leaves at
  // least four to hash.
  if ((data[0] & 1) && bytes.size() >= 20) {
    const auto d = platform::Md5Of(std::span(bytes.data(), bytes.size() - 16));
    std::memcpy(bytes.data() + bytes.size() - 16, d.data(), 16);
  }
  MagnificationTable table;
  // An entry is present beforehand so that a failed load can be seen to clear the table rather
  // than leave it as it was.
  table.entries[0] = {"before", 1.0, "um"};
  table.current = 0;
  const bool loaded = DecodeMagnificationFile(bytes, table);
  Check(table.entries.size() == settings::kMagnificationTableSize);
  const std::int32_t n = MagnificationCount(table);
  if (!loaded) {
    Check(n == 0 && table.current == -1);
    return;
  }
  // -1 stands for no current entry and is allowed even when entries exist.
  if (n > 0) Check(table.current >= -1 && table.current < n);
  for (const auto& e : table.entries) Check(e.name.length() <= kMagnNameMax && e.unit.length() <= kMagnUnitMax);
  const auto written = EncodeMagnificationFile(table);
  MagnificationTable again;
  Check(DecodeMagnificationFile(written, again));
  // The second encoding is compared byte for byte with the first, not table with table.
  Check(EncodeMagnificationFile(again) == written);
}

}  // namespace lumavist::measure::fuzz
