/*
 * Turns lists of kernel records into bytes and back, and fills the two libraries from disk or from
 * built-in tables. Loading passes a size-limited file read to the decoder, where one cursor walks
 * the bytes and the first impossible value ends the walk; saving encodes each list and replaces
 * its file. Nothing in the bytes names a field, so the encoder and the record reader must keep the
 * same field order. The name functions share one ASCII case folding, and the insertion position
 * presumes a list already in that order.
 */
#include "processing/kernel_library.h"

#include <algorithm>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "processing/filter_settings.h"

namespace lumavist::processing {
namespace {

// Bounds on what a file may claim: the editor makes at most 9 x 9 cells and 48-character
// names; a hand-made file gets generous room, never enough to exhaust memory.
constexpr std::int32_t kMaxEntries = 100000, kMaxCells = 65536, kMaxNameLength = 4096;

void PutInt(std::vector<std::uint8_t>& out, std::int32_t v) {
  // The shifts work on the unsigned value, low byte first, so the marker -1 comes out as four 0xFF
  // bytes.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Cursor over borrowed bytes, which must outlive it. Each read checks the rest before it moves, so
// a failed read leaves the position alone and at_ never passes the end; that keeps the subtraction
// in Left() from wrapping.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::int32_t> Int() {
    if (bytes_.size() - at_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += 4;
    return static_cast<std::int32_t>(v);
  }
  std::optional<std::uint8_t> Byte() {
    if (at_ >= bytes_.size()) return std::nullopt;
    return bytes_[at_++];
  }
  std::optional<char16_t> Unit() {
    if (bytes_.size() - at_ < 2) return std::nullopt;
    const auto v = static_cast<char16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  std::size_t Left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::optional<KERNAL> ReadRecord(Reader& r, bool wide) {
  KERNAL k;
  std::int32_t* header[] = {&k.width, &k.height, &k.anchorX, &k.anchorY, &k.count, &k.boost};
  for (std::int32_t* field : header) {
    const auto v = r.Int();
    if (!v) return std::nullopt;
    *field = *v;
  }
  // Dividing the bytes left, rather than multiplying the claimed count, rules out overflow and
  // ties the allocation to data that is present. With 23 bytes left, 23 / 8 = 2 refuses a count of
  // 3. The test also makes the unchecked dereferences in the loop below valid.
  if (k.count < 0 || k.count > kMaxCells || r.Left() / 8 < static_cast<std::size_t>(k.count)) return std::nullopt;
  k.offsets.resize(static_cast<std::size_t>(k.count));
  for (KernelOffset& o : k.offsets) {
    o.dx = *r.Int();
    o.dy = *r.Int();
  }
  const auto length = r.Int();
  if (!length || *length < 0 || *length > kMaxNameLength) return std::nullopt;
  for (std::int32_t i = 0; i < *length; ++i) {
    // Single-byte names are read as Latin-1, the code page of the systems that wrote them.
    std::optional<char16_t> unit;
    if (wide) {
      unit = r.Unit();
    } else if (const auto b = r.Byte()) {
      unit = static_cast<char16_t>(*b);
    }
    if (!unit) return std::nullopt;
    k.name.push_back(*unit);
  }
  // The name has used up bytes since the first test, so the room for the four-byte weights is
  // checked afresh before they are read unchecked.
  if (r.Left() / 4 < static_cast<std::size_t>(k.count)) return std::nullopt;
  k.weights.resize(static_cast<std::size_t>(k.count));
  for (std::int32_t& w : k.weights) w = *r.Int();
  return k;
}

// An older file of the name stays whole when the new one cannot be written.
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  return platform::ReplaceFileAtomically(path.string(), bytes) == 0;
}

// Only A to Z are folded; accented and other letters compare by their code unit.
char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

std::vector<std::uint8_t> EncodeKernelLibrary(const KernelList& list) {
  std::vector<std::uint8_t> out;
  PutInt(out, -1);
  PutInt(out, static_cast<std::int32_t>(list.size()));
  for (const KERNAL& k : list) {
    // Only cells with both an offset and a weight are written, and the count field states that
    // number. Nine offsets with eight weights give eight cells, so the fields that follow stay
    // aligned for the reader.
    const std::size_t cells = std::min(k.offsets.size(), k.weights.size());
    for (std::int32_t v : {k.width, k.height, k.anchorX, k.anchorY, static_cast<std::int32_t>(cells), k.boost}) PutInt(out, v);
    for (std::size_t i = 0; i < cells; ++i) {
      PutInt(out, k.offsets[i].dx);
      PutInt(out, k.offsets[i].dy);
    }
    // The length counts UTF-16 units, not bytes.
    PutInt(out, static_cast<std::int32_t>(k.name.size()));
    for (const char16_t u : k.name) {
      out.push_back(static_cast<std::uint8_t>(u & 0xFF));
      out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    for (std::size_t i = 0; i < cells; ++i) PutInt(out, k.weights[i]);
  }
  return out;
}

DecodedLibrary DecodeKernelLibrary(std::span<const std::uint8_t> bytes) {
  DecodedLibrary result;
  Reader r(bytes);
  auto first = r.Int();
  if (!first) return result;
  // In the older layout the first number is already the entry count: a leading 5 means five
  // records with single-byte names. Negative values other than -1 fall to the range check below.
  const bool wide = *first == -1;
  const auto count = wide ? r.Int() : first;
  if (!count || *count < 0 || *count > kMaxEntries) return result;
  for (std::int32_t i = 0; i < *count; ++i) {
    auto record = ReadRecord(r, wide);
    if (!record) return result;
    result.records.push_back(std::move(*record));
  }
  // Reached only when all counted records were read; bytes after the last one are not examined.
  result.complete = true;
  return result;
}

bool KernelNameLess(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Folded(x) < Folded(y); });
}

std::size_t SortedPosition(const KernelList& list, const std::u16string& name) {
  // upper_bound puts a new name behind those equal to it apart from case. The list must already be
  // sorted by KernelNameLess.
  const auto it = std::upper_bound(list.begin(), list.end(), name,
                                   [](const std::u16string& n, const KERNAL& k) { return KernelNameLess(n, k.name); });
  return static_cast<std::size_t>(it - list.begin());
}

std::int32_t FindByPrefix(const KernelList& list, const std::u16string& name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::u16string& n = list[i].name;
    // This test keeps std::equal from reading past the end of a shorter entry. An empty search
    // name matches the first entry.
    if (n.size() < name.size()) continue;
    if (std::equal(name.begin(), name.end(), n.begin(), [](char16_t x, char16_t y) { return Folded(x) == Folded(y); }))
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

void KernelLibraries::AddBuiltInEntries() {
  // Entries are appended without clearing the lists. The result is dereferenced unchecked, so each
  // listed name must have a kernel behind it.
  for (const char16_t* name : BuiltInElementNames()) morList.push_back(*BuiltInKernel(name));
  for (const char16_t* name : BuiltInConvolutionNames()) conList.push_back(*BuiltInKernel(name));
}

std::optional<DecodedLibrary> ReadKernelLibraryFile(const std::filesystem::path& path) {
  // Far beyond what the editor's entries come to; a larger file is no library.
  constexpr std::size_t kMaxLibraryFileBytes = 64 << 20;
  std::vector<std::uint8_t> bytes;
  if (platform::ReadRegularFile(path, kMaxLibraryFileBytes, bytes) != 0) return std::nullopt;
  return DecodeKernelLibrary(bytes);
}

void KernelLibraries::LoadLibraries(const FilterSettingsStore& store, const std::filesystem::path& folder) {
  if (store.Read(kShareData, "FirstOpen") != 0) {
    AddBuiltInEntries();
    return;
  }
  std::optional<DecodedLibrary> elements = ReadKernelLibraryFile(folder / kElementLibraryFile);
  if (!elements) {
    AddBuiltInEntries();
    return;
  }
  // A damaged file keeps the records before the damage; the other file is still read.
  morList = std::move(elements->records);
  std::optional<DecodedLibrary> kernels = ReadKernelLibraryFile(folder / kConvolutionLibraryFile);
  if (!kernels) {
    // The elements already came from their file, so only the convolution list falls back to the
    // built-in entries.
    for (const char16_t* name : BuiltInConvolutionNames()) conList.push_back(*BuiltInKernel(name));
    return;
  }
  conList = std::move(kernels->records);
}

bool KernelLibraries::SaveLibraries(const std::filesystem::path& folder) const {
  // Both writes run before their results are combined; a short-circuit on the first failure would
  // leave the second library unsaved.
  const bool a = WriteFile(folder / kElementLibraryFile, EncodeKernelLibrary(morList));
  const bool b = WriteFile(folder / kConvolutionLibraryFile, EncodeKernelLibrary(conList));
  return a && b;
}

}  // namespace lumavist::processing
