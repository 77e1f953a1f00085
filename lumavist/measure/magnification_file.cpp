/*
 * Converts the magnification table to and from a fixed-size binary file: records, then the current
 * index, then an MD5 digest of all before it. The file's size alone selects one of four layouts,
 * and the digest must match before a record is read. Reading accepts all four, while writing
 * produces only the current one. A file that cannot be read or fails the check leaves an empty
 * table, so callers get a usable table along with the false result.
 */
#include "measure/magnification_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>

#include <wx/wxcrt.h>

#include "measure/calibration_entry.h"
#include "platform/atomic_file.h"
#include "platform/md5.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::measure {
namespace {

constexpr std::size_t kTableSize = settings::kMagnificationTableSize;
constexpr std::size_t kNameUnits = 32;
constexpr std::size_t kUnitUnits = 16;
constexpr std::size_t kTrailer = 20;  // index and digest

// `records` times `recordSize` gives the place of the index, and the digest follows it.
struct Layout {
  std::size_t fileSize;
  std::size_t records;
  std::size_t recordSize;
};
// 104 bytes are 64 of UTF-16 name, 8 of resolution and 32 of unit. The next layout lacks the unit,
// the third holds a 4-byte integer resolution, and the last has 32 bytes of 8-bit name and a
// 4-byte integer.
constexpr Layout kCurrent{kMagnFileSize, kTableSize, 104};
constexpr Layout kNoUnit{kMagnFileSizeNoUnit, kTableSize, 72};
constexpr Layout kInt{kMagnFileSizeInt, kTableSize, 68};
constexpr Layout kShort{kMagnFileSizeShort, 20, 36};
constexpr bool EndsInTrailer(const Layout& l) { return l.fileSize == l.records * l.recordSize + kTrailer; }
// Ties each file size to its record layout: the short one must be 20 * 36 + 20 = 740 bytes.
static_assert(EndsInTrailer(kCurrent) && EndsInTrailer(kNoUnit) && EndsInTrailer(kInt) && EndsInTrailer(kShort));

// Assembled by shifts, so the stored order is little-endian on any host and `p` needs no
// alignment.
std::int32_t GetI32(const std::uint8_t* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}
void PutI32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
double GetF64(const std::uint8_t* p) {
  // Copied because a record's bytes need not be aligned for a double.
  double d = 0;
  std::memcpy(&d, p, 8);
  return d;
}

// A UTF-16 field up to its first zero, at most `max` code units (never half a pair).
wxString GetText(const std::uint8_t* p, std::size_t units, std::size_t max) {
  std::u16string raw;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (c == 0) break;
    raw.push_back(c);
  }
  if (raw.empty()) return {};
  std::u16string field(max + 1, u'\0');
  const std::size_t n = platform::CopyToField(field, raw);
  return wxString::FromUTF8(platform::Utf16ToUtf8(std::u16string_view(field.data(), n)));
}
void PutText(std::uint8_t* p, std::size_t units, const wxString& text) {
  if (text.empty()) return;  // the field is zero already
  std::u16string field(units, u'\0');
  platform::CopyToField(field, platform::Utf8ToUtf16(text.utf8_string()));
  for (std::size_t i = 0; i < units; ++i) {
    p[2 * i] = static_cast<std::uint8_t>(field[i] & 0xFF);
    p[2 * i + 1] = static_cast<std::uint8_t>(field[i] >> 8);
  }
}
// The oldest layout's 8-bit names, in the Western code page those files were made with.
wxString GetAnsiText(const std::uint8_t* p, std::size_t bytes) {
  std::size_t n = 0;
  while (n < bytes && n < kMagnNameMax && p[n] != 0) ++n;
  return wxString(reinterpret_cast<const char*>(p), wxCSConv(wxFONTENCODING_CP1252), n);
}

// The layouts can be told apart only while their sizes differ; an unknown size gives null.
const Layout* LayoutOfSize(std::size_t size) {
  for (const Layout* l : {&kCurrent, &kNoUnit, &kInt, &kShort})
    if (l->fileSize == size) return l;
  return nullptr;
}

}  // namespace

// The table ends at the first empty name, so entries after a gap are not counted.
std::int32_t MagnificationCount(const MagnificationTable& table) {
  std::int32_t n = 0;
  while (static_cast<std::size_t>(n) < table.entries.size() && !table.entries[static_cast<std::size_t>(n)].name.empty())
    ++n;
  return n;
}

void ClearMagnifications(MagnificationTable& table) {
  table.entries.assign(kTableSize, settings::MagnificationEntry{});
  // -1 lies outside the table and means that no entry is current.
  table.current = -1;
}

std::vector<std::uint8_t> EncodeMagnificationFile(const MagnificationTable& table) {
  std::vector<std::uint8_t> out(kMagnFileSize, 0);
  // Entries beyond the fixed table size are not written, and places without an entry stay zero.
  for (std::size_t k = 0; k < kTableSize && k < table.entries.size(); ++k) {
    const settings::MagnificationEntry& e = table.entries[k];
    std::uint8_t* p = out.data() + kCurrent.recordSize * k;
    PutText(p, kNameUnits, e.name);
    std::memcpy(p + 64, &e.resolution, 8);
    PutText(p + 72, kUnitUnits, e.unit);
  }
  const std::size_t indexAt = kCurrent.recordSize * kTableSize;
  PutI32(out.data() + indexAt, table.current);
  // The digest covers the records and the 4-byte index, so a change to the current entry alone
  // changes it too.
  const platform::MD5Digest d = platform::Md5Of(std::span(out.data(), indexAt + 4));
  std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(indexAt + 4));
  return out;
}

bool DecodeMagnificationFile(std::span<const std::uint8_t> bytes, MagnificationTable& table) {
  const Layout* layout = LayoutOfSize(bytes.size());
  // The length under the digest, which is also where the digest starts: 724 for the short layout.
  const std::size_t covered = layout ? layout->records * layout->recordSize + 4 : 0;
  // The lambda runs only with a known layout, since it reads at an offset that fits that layout's
  // size.
  const bool valid = layout && [&] {
    const platform::MD5Digest d = platform::Md5Of(bytes.first(covered));
    return std::equal(d.begin(), d.end(), bytes.begin() + static_cast<std::ptrdiff_t>(covered));
  }();
  if (!valid) {
    ClearMagnifications(table);
    return false;
  }
  table.entries.resize(kTableSize);
  // Only the two newer layouts start from a cleared table, because they fill every record. The
  // older two overwrite entries up to their first empty name and leave the others, and all units,
  // as the caller had them.
  if (layout == &kCurrent || layout == &kNoUnit) ClearMagnifications(table);
  for (std::size_t k = 0; k < layout->records; ++k) {
    const std::uint8_t* p = bytes.data() + layout->recordSize * k;
    settings::MagnificationEntry& e = table.entries[k];
    if (layout == &kCurrent || layout == &kNoUnit) {
      e.name = GetText(p, kNameUnits, kMagnNameMax);
      e.resolution = GetF64(p + 64);
      if (layout == &kCurrent) e.unit = GetText(p + 72, kUnitUnits, kMagnUnitMax);
      continue;
    }
    const wxString name = layout == &kInt ? GetText(p, kNameUnits, kMagnNameMax) : GetAnsiText(p, 32);
    if (name.empty()) break;
    e.name = name;
    e.resolution = GetI32(p + (layout == &kInt ? 64 : 32));
  }
  // The index is the last 4 bytes under the digest.
  table.current = GetI32(bytes.data() + covered - 4);
  const std::int32_t n = MagnificationCount(table);
  // Keeps the index usable: with 5 entries it ends up between -1 and 4.
  if (n > 0) table.current = std::clamp(table.current, -1, n - 1);
  return true;
}

bool ReadMagnificationTable(MagnificationTable& table, const std::filesystem::path& file) {
  int error = 0;
  // An empty path gives a null stream and so takes the same way out as a file that cannot be
  // opened.
  const platform::UniqueStream in(
      file.empty() ? nullptr : platform::OpenRegularFileStream(file, error));
  // One byte more than the largest layout tells a larger file apart.
  std::vector<std::uint8_t> bytes(kMagnFileSize + 1);
  // Cut to the bytes really read, since the decoder goes by the size.
  if (in) bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
  if (!in || std::ferror(in.get())) {
    ClearMagnifications(table);
    return false;
  }
  return DecodeMagnificationFile(bytes, table);
}

bool WriteMagnificationTable(const MagnificationTable& table, const std::filesystem::path& file) {
  if (file.empty()) return false;
  return platform::ReplaceFileAtomically(file, EncodeMagnificationFile(table)) == 0;
}

// Names are compared without regard to case, so "10x" counts as present when "10X" is.
bool MagnificationExists(const MagnificationTable& table, const wxString& name) {
  const std::int32_t n = MagnificationCount(table);
  for (std::int32_t k = 0; k < n; ++k)
    if (table.entries[static_cast<std::size_t>(k)].name.IsSameAs(name, false)) return true;
  return false;
}

// Brings typed magnifications to one form: " 10 " and "10x" both become "10X". Other text is only
// trimmed.
wxString NormalizeMagnificationName(const wxString& text) {
  wxString t = text;
  t.Trim(true).Trim(false);
  if (ReadDecimal(t.utf8_string())) return t + "X";
  // At least two characters are needed, so that the stem is not empty when its last character is
  // read.
  if (t.length() >= 2 && t.Last() == 'x') {
    // "10 x" stays as typed: the number must end right before the x.
    const wxString stem = t.Left(t.length() - 1);
    if (!wxIsspace(stem.Last()) && ReadDecimal(stem.utf8_string())) return stem + "X";
  }
  return t;
}

}  // namespace lumavist::measure
