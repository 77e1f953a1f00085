/*
 * Writes and reads blobs whose header holds an MD5 of their body. A writer appends its fields
 * behind a 32-byte header and calls Seal last, since a later change to the body makes Holds fail.
 * A reader calls Holds, then takes the fields in the order they were written.
 */
#include "settings/digest_blob.h"

#include <algorithm>

#include "platform/md5.h"

namespace lumavist::settings::digest_blob {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low byte first on every host: 0x00000102 is stored as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<std::uint8_t>& out, const std::u16string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  for (const char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

void Seal(std::vector<std::uint8_t>& blob) {
  if (blob.size() < kDigestedFrom) return;
  const platform::MD5Digest digest = platform::Md5Of(std::span<const std::uint8_t>(blob).subspan(kDigestedFrom));
  std::copy(digest.begin(), digest.end(), blob.begin() + kDigestAt);
}

bool Holds(std::span<const std::uint8_t> blob) {
  if (blob.size() < kDigestedFrom) return false;
  const platform::MD5Digest digest = platform::Md5Of(blob.subspan(kDigestedFrom));
  return std::equal(digest.begin(), digest.end(), blob.begin() + kDigestAt);
}

bool Reader::U32(std::uint32_t& v) {
  // Comparing what is left avoids overflow in at_ + 4, but relies on at_ never exceeding the size,
  // so a Reader must start inside the blob or at its end.
  if (bytes_.size() - at_ < 4) return false;
  v = static_cast<std::uint32_t>(bytes_[at_]) | static_cast<std::uint32_t>(bytes_[at_ + 1]) << 8 |
      static_cast<std::uint32_t>(bytes_[at_ + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at_ + 3]) << 24;
  at_ += 4;
  return true;
}

bool Reader::I32(std::int32_t& v) {
  std::uint32_t u = 0;
  if (!U32(u)) return false;
  v = static_cast<std::int32_t>(u);
  return true;
}

bool Reader::U8(std::uint8_t& v) {
  if (at_ >= bytes_.size()) return false;
  v = bytes_[at_++];
  return true;
}

bool Reader::Text(std::u16string& text) {
  std::uint32_t n = 0;
  if (!U32(n)) return false;
  // Checked before the resize, so a false length cannot cause a huge allocation; dividing avoids
  // overflow in 2 * n. On failure the length itself has already been consumed.
  if (n > (bytes_.size() - at_) / 2) return false;
  text.resize(n);
  for (std::uint32_t i = 0; i < n; ++i)
    text[i] = static_cast<char16_t>(bytes_[at_ + 2 * i] | bytes_[at_ + 2 * i + 1] << 8);
  at_ += 2 * static_cast<std::size_t>(n);
  return true;
}

}  // namespace lumavist::settings::digest_blob
