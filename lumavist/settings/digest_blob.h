// Profile blobs sealed by a digest: a 16-byte tag, the MD5 of everything after the 32-byte
// header at bytes 16-31, then little-endian 32-bit numbers and UTF-16 texts led by their
// length. Presets of several windows are kept this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumavist::settings::digest_blob {

inline constexpr std::size_t kDigestAt = 16;
inline constexpr std::size_t kDigestedFrom = 32;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutText(std::vector<std::uint8_t>& out, const std::u16string& text);
// Writes the digest of the bytes from `kDigestedFrom` on into the header.
void Seal(std::vector<std::uint8_t>& blob);
// Whether the header's digest matches the bytes after it (false for a blob too short to hold one).
bool Holds(std::span<const std::uint8_t> blob);

// Reads fields only while their bytes lie inside the blob.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  bool U32(std::uint32_t& v);
  bool I32(std::int32_t& v);
  bool U8(std::uint8_t& v);
  bool Text(std::u16string& text);
  std::size_t Remaining() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
};

}  // namespace lumavist::settings::digest_blob
