/*
 * Turns grid presets into the bytes of a preset file and back. Writing encodes the whole list in
 * memory, appends the digest and hands the result to one atomic replace. Reading loads the whole
 * file, walks it with a single offset, checks each length against the bytes left before using it,
 * and gives out the list only once the digest matches. LoadGridPresets tries the current layout
 * first and turns to the older one only after a bad-format result.
 */
#include "viewstate/grid_preset_file.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/md5.h"
#include "platform/regular_file.h"

namespace lumavist::view {
namespace {

// Little-endian by shifts, so the stored bytes do not depend on the machine: 0x01020304 goes out
// as 04 03 02 01. GetU32 is the inverse.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Names are kept as wide strings and stored as UTF-16: characters beyond the BMP become
// surrogate pairs, and a lone surrogate read from a file becomes U+FFFD.
void PutUtf16(std::vector<std::uint8_t>& out, const std::wstring& name) {
  auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (wchar_t wc : name) {
    auto c = static_cast<std::uint32_t>(wc);
    // A surrogate or out-of-range value becomes one U+FFFD unit. Utf16Units counts it as 1 as
    // well, which keeps the stored length equal to the units written.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
      // give 0xDE00.
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
}

// Must agree with PutUtf16 for every character, because the count is written before the units and
// the decoder finds the next field from it.
std::size_t Utf16Units(const std::wstring& name) {
  std::size_t n = 0;
  for (wchar_t wc : name) {
    const auto c = static_cast<std::uint32_t>(wc);
    n += (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
  }
  return n;
}

std::wstring FromUtf16(const std::uint8_t* p, std::size_t units) {
  std::wstring name;
  name.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = p[2 * i] | std::uint32_t{p[2 * i + 1]} << 8;
    // The i + 1 < units test keeps a high surrogate at the very end from reading past the name.
    // When the next unit is no low surrogate, only this one becomes U+FFFD and the next is decoded
    // on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t v = p[2 * i + 2] | std::uint32_t{p[2 * i + 3]} << 8;
      if (v >= 0xDC00 && v <= 0xDFFF) {
        name.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        ++i;
        continue;
      }
    }
    name.push_back(static_cast<wchar_t>(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u));
  }
  return name;
}

enum class FileRead { Ok, CannotOpen, TooLarge };

FileRead ReadWholeFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes) {
  // Bytes after the digest are ignored, so a cap only refuses files far beyond any preset list.
  switch (platform::ReadRegularFile(file, kGridFileMaxBytes, bytes)) {
    case 0: return FileRead::Ok;
    case EFBIG: return FileRead::TooLarge;
    default: return FileRead::CannotOpen;
  }
}

int ReadWith(const std::filesystem::path& file, std::vector<GridPreset>& presets, bool old) {
  std::vector<std::uint8_t> bytes;
  switch (ReadWholeFile(file, bytes)) {
    case FileRead::CannotOpen: return kGridFileCannotOpen;
    case FileRead::TooLarge: return kGridFileBadFormat;
    case FileRead::Ok: break;
  }
  std::optional<std::vector<GridPreset>> read = DecodeGridPresets(bytes, old);
  if (!read) return kGridFileBadFormat;
  presets = std::move(*read);
  return kGridFileOk;
}

}  // namespace

std::vector<std::uint8_t> EncodeGridPresets(const std::vector<GridPreset>& presets) {
  std::vector<std::uint8_t> out(kGridFileTag.begin(), kGridFileTag.end());
  PutU32(out, static_cast<std::uint32_t>(presets.size()));
  for (const GridPreset& p : presets) {
    PutU32(out, static_cast<std::uint32_t>(Utf16Units(p.name)));
    PutUtf16(out, p.name);
    PutU32(out, static_cast<std::uint32_t>(p.lines.size()));
    const std::vector<std::uint8_t> records = GuideLineBytes(p.lines);
    out.insert(out.end(), records.begin(), records.end());
  }
  // The digest skips the tag but covers the count. An empty list therefore takes 36 bytes: 16 of
  // tag, 4 of count and 16 of digest.
  const platform::MD5Digest digest =
      platform::Md5Of(std::span<const std::uint8_t>(out).subspan(kGridFileTag.size()));
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

std::optional<std::vector<GridPreset>> DecodeGridPresets(std::span<const std::uint8_t> bytes, bool old) {
  const auto& tag = old ? kGridFileTagOld : kGridFileTag;
  const std::size_t recordSize = old ? 8 : sizeof(GuideLine);
  if (bytes.size() < tag.size() + 4 || !std::equal(tag.begin(), tag.end(), bytes.begin())) return std::nullopt;
  std::size_t at = tag.size();
  auto left = [&] { return bytes.size() - at; };
  const std::uint32_t count = GetU32(&bytes[at]);
  at += 4;
  // Each preset takes at least 8 bytes, so a count beyond that is a damaged file.
  if (count > left() / 8) return std::nullopt;
  std::vector<GridPreset> presets(count);
  for (GridPreset& p : presets) {
    if (left() < 4) return std::nullopt;
    const std::uint32_t units = GetU32(&bytes[at]);
    at += 4;
    // Dividing the bytes left, rather than doubling units, cannot overflow; the same form guards
    // the line count below. With 9 bytes left, at most 4 units pass.
    if (units > left() / 2) return std::nullopt;
    p.name = FromUtf16(&bytes[at], units);
    at += 2 * std::size_t{units};
    if (left() < 4) return std::nullopt;
    const std::uint32_t lines = GetU32(&bytes[at]);
    at += 4;
    if (lines > left() / recordSize) return std::nullopt;
    p.lines.resize(lines);
    for (GuideLine& g : p.lines) {
      g.flags = static_cast<std::int32_t>(GetU32(&bytes[at]));
      g.count = static_cast<std::int32_t>(GetU32(&bytes[at + 4]));
      // Older records end after flags and count, so value keeps what resize gave it.
      if (!old) std::memcpy(&g.value, &bytes[at + 8], sizeof g.value);
      at += recordSize;
    }
  }
  if (left() < 16) return std::nullopt;
  // The offset now stands just past the last preset, so the hash spans exactly the bytes the loop
  // consumed, and the stored digest begins here.
  const platform::MD5Digest digest = platform::Md5Of(bytes.subspan(tag.size(), at - tag.size()));
  if (!std::equal(digest.begin(), digest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
    return std::nullopt;
  return presets;
}

int ReadGridPresets(const std::filesystem::path& file, std::vector<GridPreset>& presets) {
  return ReadWith(file, presets, false);
}

int ReadGridPresetsOld(const std::filesystem::path& file, std::vector<GridPreset>& presets) {
  return ReadWith(file, presets, true);
}

int LoadGridPresets(const std::filesystem::path& file, std::vector<GridPreset>& presets) {
  const int result = ReadGridPresets(file, presets);
  if (result == kGridFileOk) return result;
  // The readers leave the list as it was when they fail, while this function promises an empty
  // one.
  presets.clear();
  if (result != kGridFileBadFormat) return result;
  return ReadGridPresetsOld(file, presets);
}

int WriteGridPresets(const std::filesystem::path& file, const std::vector<GridPreset>& presets) {
  return platform::ReplaceFileAtomically(file.string(), EncodeGridPresets(presets)) == 0 ? kGridFileOk
                                                                                          : kGridFileCannotOpen;
}

}  // namespace lumavist::view
