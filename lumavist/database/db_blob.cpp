/*
 * Fills a blob record from a file and makes random blob ids; the two are independent, and loading
 * leaves the record's identifier as it was.
 */
#include "database/db_blob.h"

#include <array>
#include <random>

#include "platform/regular_file.h"

namespace lumavist::database {

bool DbLoadFileBlob(DbBlob& record, const std::filesystem::path& path) {
  record.data.clear();
  std::vector<std::uint8_t> bytes;
  if (platform::ReadRegularFile(path, kMaxDbFileBytes, bytes) != 0) return false;
  record.data = std::move(bytes);
  return true;
}

wxString NewBlobId() {
  // Seeded once per thread, so concurrent callers share no generator state and need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 8) {
    const std::uint64_t v = random();
    for (std::size_t k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  wxString out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before these bytes give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += wxString::Format("%02x", b[i]);
  }
  return out;
}

}  // namespace lumavist::database
