/*
 * Converts the length-unit table and the angle unit to and from a fixed binary layout, and fills
 * the texts of the built-in units. EncodeUnitFile writes one marked record per table slot, then
 * the angle unit and the current unit, each behind a marker, then the digest; DecodeInto walks the
 * same order and must stay in step with it. Decoding changes the table before the digest is
 * checked, so DecodeUnitFile undoes the changes on failure. ReadUnitFile first fills the built-in
 * texts and clears the user slots, because decoded units are appended behind the units already in
 * use.
 */
#include "measure/unit_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "platform/md5.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::measure {
namespace {

// Record layout in bytes: kind at 0, in-use flag at 4, ratio at 8, name at 16 (64 units, 128
// bytes), symbol at 144 (16 units, 32 bytes), which ends at 176, kUnitRecordSize.
constexpr std::size_t kNameUnits = 64;
constexpr std::size_t kSymbolUnits = 16;
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kSymbolOffset = 144;

// Indexed by table slot, in step with kBuiltinSymbols: slot 3 is "ids_mm" and "mm".
constexpr const char* kBuiltinKeys[kFixedLengthUnitCount] = {"ids_pixel", "ids_m",  "ids_cm", "ids_mm",  "ids_um",
                                                             "ids_nm",    "ids_pm", "ids_in", "ids_mil", "ids_ang"};
constexpr const char* kBuiltinSymbols[kFixedLengthUnitCount] = {"px", "m",  "cm", "mm",  "um",
                                                                "nm", "pm", "in", "mil", "ang"};

std::u16string ToUtf16(const wxString& s) { return platform::Utf8ToUtf16(s.utf8_string()); }
wxString FromUtf16(std::u16string_view s) { return wxString::FromUTF8(platform::Utf16ToUtf8(s)); }

// The text cut to `units` UTF-16 code units, never splitting a pair.
wxString CutTo(const wxString& s, std::size_t units) {
  // One unit more than the limit, so that a text of full length can still be followed by a zero.
  std::u16string field(units + 1, u'\0');
  const std::size_t n = platform::CopyToField(field, ToUtf16(s));
  return FromUtf16(std::u16string_view(field.data(), n));
}

// Writes the low byte first whatever the host's byte order: 258 becomes 02 01 00 00. The unsigned
// copy makes -1 come out as four FF bytes.
void PutI32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
std::int32_t GetI32(const std::uint8_t* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}
// Fills the whole field: the units behind the text stay zero, so equal texts give equal bytes and
// equal digests.
void PutText(std::uint8_t* p, std::size_t units, const wxString& text) {
  std::u16string field(units, u'\0');
  platform::CopyToField(field, ToUtf16(text));
  for (std::size_t i = 0; i < units; ++i) {
    p[2 * i] = static_cast<std::uint8_t>(field[i] & 0xFF);
    p[2 * i + 1] = static_cast<std::uint8_t>(field[i] >> 8);
  }
}
// Stops at the first zero or after `units` units, so a field without a terminator is not read past
// its end.
std::u16string GetText(const std::uint8_t* p, std::size_t units) {
  std::u16string out;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// Stores storedAbbreviation, not the shown abbreviation, which for built-in units may be a
// translation. The ratio is copied as the host's eight bytes.
std::array<std::uint8_t, kUnitRecordSize> RecordOf(const LengthUnit& unit) {
  std::array<std::uint8_t, kUnitRecordSize> r{};
  PutI32(r.data(), unit.kind);
  PutI32(r.data() + 4, unit.defined ? 1 : 0);
  std::memcpy(r.data() + 8, &unit.ratio, 8);
  PutText(r.data() + kNameOffset, kNameUnits, unit.name);
  PutText(r.data() + kSymbolOffset, kSymbolUnits, unit.storedAbbreviation);
  return r;
}

// A sequential reader over the file's bytes; every read past the end fails.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  const std::uint8_t* Take(std::size_t n) {
    // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could. A
    // failed Take leaves the position alone.
    if (bytes_.size() - pos_ < n) return nullptr;
    const std::uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  // Compares all 39 bytes, the closing zero included, and moves past them even when they differ.
  bool Marker(const char* marker) {
    const std::uint8_t* p = Take(kUnitMarkerSize);
    return p && std::memcmp(p, marker, kUnitMarkerSize) == 0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

void AddUserUnit(LengthUnitTable& table, const std::uint8_t* record) {
  double ratio = 0;
  std::memcpy(&ratio, record + 8, 8);
  const std::u16string name = GetText(record + kNameOffset, kNameUnits);
  // Skips unused slots, built-in units (kind not 0), nameless units and ratios out of range. The
  // range test is negated as a whole so that a NaN, for which both comparisons are false, is
  // refused too.
  if (GetI32(record + 4) == 0 || GetI32(record) != 0 || !(ratio >= kMinUnitRatio && ratio <= kMaxUnitRatio) ||
      name.empty())
    return;
  // Appends behind the units in use, so skipped records leave no gaps; once the table is full,
  // further units are dropped.
  const auto free = static_cast<std::size_t>(UnitCount(table));
  if (free >= kLengthUnitCount) return;
  LengthUnit& u = table.units[free];
  u.kind = 0;
  u.defined = true;
  u.ratio = ratio;
  u.name = CutTo(FromUtf16(name), kNameUnits - 1);
  u.storedAbbreviation = CutTo(FromUtf16(GetText(record + kSymbolOffset, kSymbolUnits)), kSymbolUnits - 1);
  u.abbreviation = u.storedAbbreviation;
}

bool DecodeInto(std::span<const std::uint8_t> bytes, LengthUnitTable& table, std::int32_t& angleUnit) {
  // Anything that does not open with the version-1 marker is taken as version 2 and fails at the
  // first Marker call if it is not.
  const bool v1 = bytes.size() >= kUnitMarkerSize && std::memcmp(bytes.data(), kUnitMarkerV1, kUnitMarkerSize) == 0;
  const char* marker = v1 ? kUnitMarkerV1 : kUnitMarkerV2;
  const std::size_t blocks = v1 ? kUnitBlocksV1 : kUnitBlocksV2;
  Cursor in(bytes);
  platform::MD5Context md5;
  platform::MD5Init(&md5);
  for (std::size_t i = 0; i < blocks; ++i) {
    if (!in.Marker(marker)) return false;
    const std::uint8_t* record = in.Take(kUnitRecordSize);
    if (!record) return false;
    // The digest covers the records and the two integers but not the markers; EncodeUnitFile
    // hashes the same bytes in the same order.
    platform::MD5Update(&md5, record, kUnitRecordSize);
    AddUserUnit(table, record);
  }
  if (!in.Marker(marker)) return false;
  const std::uint8_t* angle = in.Take(4);
  if (!angle) return false;
  platform::MD5Update(&md5, angle, 4);
  if (!in.Marker(marker)) return false;
  const std::uint8_t* current = in.Take(4);
  if (!current) return false;
  platform::MD5Update(&md5, current, 4);
  angleUnit = std::clamp(GetI32(angle), 0, kAngleUnitCount - 1);
  table.current = GetI32(current);
  const std::uint8_t* digest = in.Take(16);
  std::uint8_t expected[16];
  platform::MD5Final(expected, &md5);
  if (!digest || std::memcmp(digest, expected, 16) != 0) return false;
  // Clamped once the user units are in, since they raise the limit: with 12 units in use, a stored
  // 15 becomes 11.
  table.current = std::clamp(table.current, 0, std::max(UnitCount(table) - 1, 0));
  return true;
}

}  // namespace

void FillBuiltinUnitTexts(LengthUnitTable& table, const TextLookup& lookup) {
  for (std::size_t i = 0; i < kFixedLengthUnitCount; ++i) {
    LengthUnit& u = table.units[i];
    if (u.kind != 1) continue;
    u.name = CutTo(lookup ? lookup(kBuiltinKeys[i]) : wxString(), kNameUnits - 1);
    u.storedAbbreviation = kBuiltinSymbols[i];
    const wxString shown = lookup ? lookup(std::string("ids_abbr") + kBuiltinSymbols[i]) : wxString();
    // A missing translation falls back to the symbol; the name has no such fallback and may stay
    // empty.
    u.abbreviation = CutTo(shown.empty() ? u.storedAbbreviation : shown, kSymbolUnits - 1);
  }
}

void ClearUserUnits(LengthUnitTable& table) {
  for (LengthUnit& u : table.units) {
    if (u.kind != 0) continue;
    u = LengthUnit{};
  }
}

std::vector<std::uint8_t> EncodeUnitFile(const LengthUnitTable& table, std::int32_t angleUnit) {
  std::vector<std::uint8_t> out;
  out.reserve(kUnitFileSizeV2);
  platform::MD5Context md5;
  platform::MD5Init(&md5);
  auto marker = [&] { out.insert(out.end(), kUnitMarkerV2, kUnitMarkerV2 + kUnitMarkerSize); };
  auto hashed = [&](const std::uint8_t* p, std::size_t n) {
    out.insert(out.end(), p, p + n);
    platform::MD5Update(&md5, p, static_cast<std::uint32_t>(n));
  };
  // Every slot is written, used or not, which keeps the file at its fixed size: 24 x (39 + 176) +
  // 2 x (39 + 4) + 16 = 5262 bytes.
  for (const LengthUnit& unit : table.units) {
    marker();
    const auto record = RecordOf(unit);
    hashed(record.data(), record.size());
  }
  std::uint8_t value[4];
  marker();
  PutI32(value, angleUnit);
  hashed(value, 4);
  marker();
  PutI32(value, table.current);
  hashed(value, 4);
  std::uint8_t digest[16];
  platform::MD5Final(digest, &md5);
  out.insert(out.end(), digest, digest + 16);
  return out;
}

bool DecodeUnitFile(std::span<const std::uint8_t> bytes, LengthUnitTable& table, std::int32_t& angleUnit) {
  if (DecodeInto(bytes, table, angleUnit)) return true;
  // Units taken before the fault go too: a damaged file counts for nothing.
  for (LengthUnit& u : table.units)
    if (u.kind == 0) {
      u = LengthUnit{};
      u.ratio = 0;
    }
  angleUnit = 1;
  table.current = 0;
  return false;
}

void ReadUnitFile(LengthUnitTable& table, std::int32_t& angleUnit, const std::filesystem::path& path,
                  const TextLookup& lookup) {
  FillBuiltinUnitTexts(table, lookup);
  ClearUserUnits(table);
  if (path.empty()) return;
  int error = 0;
  const platform::UniqueStream in(platform::OpenRegularFileStream(path, error));
  if (!in) return;
  // The layout is a little over 5 kB; a larger file is read as far as the layout goes.
  std::vector<std::uint8_t> bytes(kUnitFileSizeV2);
  // Shrinks to the bytes actually read, so a short file runs out in Cursor instead of decoding
  // padding zeros.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
  // A read error returns before decoding, so the angle unit and the current unit keep their
  // values.
  if (std::ferror(in.get())) return;
  DecodeUnitFile(bytes, table, angleUnit);
}

bool WriteUnitFile(const LengthUnitTable& table, std::int32_t angleUnit, const std::filesystem::path& path) {
  if (path.empty()) return false;
  return platform::ReplaceFileAtomically(path, EncodeUnitFile(table, angleUnit)) == 0;
}

}  // namespace lumavist::measure
