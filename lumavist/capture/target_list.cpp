/*
 * Converts target names to the bytes of a list file and back, and reads and replaces such files.
 * TargetListBytes and ParseTargetList mirror each other, so a change to the layout must be made in
 * both. Parsing yields the full list or nothing, and ReadTargetListFile turns that into a status.
 */
#include "capture/target_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/md5.h"
#include "platform/regular_file.h"
#include "settings/digest_blob.h"

namespace lumavist::capture {
namespace {

constexpr std::size_t kDigestBytes = 16;
// Larger files are not target lists; nothing that size is read into memory.
constexpr std::uintmax_t kLargestFile = 64u << 20;

std::uint32_t TargetU32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

// A single name "M42" takes 16 + 4 + 4 + 6 + 16 = 46 bytes.
std::vector<std::uint8_t> TargetListBytes(const TargetNames& names) {
  std::vector<std::uint8_t> out(kTargetListTag.begin(), kTargetListTag.end());
  settings::digest_blob::PutU32(out, static_cast<std::uint32_t>(names.size()));
  for (const std::u16string& name : names) {
    settings::digest_blob::PutU32(out, static_cast<std::uint32_t>(name.size()));
    for (const char16_t c : name) {
      out.push_back(static_cast<std::uint8_t>(c & 0xFF));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  }
  // Taken before the digest is appended, and without the tag; the parser hashes the same range.
  const platform::MD5Digest digest =
      platform::Md5Of(std::span<const std::uint8_t>(out).subspan(kTargetListTag.size()));
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

std::optional<TargetNames> ParseTargetList(std::span<const std::uint8_t> bytes) {
  const std::size_t head = kTargetListTag.size();
  // Makes sure the tag, count and digest can be read without further checks.
  if (bytes.size() < head + 4 + kDigestBytes) return std::nullopt;
  if (!std::equal(kTargetListTag.begin(), kTargetListTag.end(), bytes.begin())) return std::nullopt;
  const std::size_t end = bytes.size() - kDigestBytes;  // where the digest starts
  std::size_t at = head;
  const std::uint32_t count = TargetU32At(bytes, at);
  at += 4;
  // Every name takes at least its four length bytes.
  if (count > (end - at) / 4) return std::nullopt;
  TargetNames names;
  // Bounded by the count test above, so a forged count cannot demand a huge allocation.
  names.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - at < 4) return std::nullopt;
    const std::uint32_t length = TargetU32At(bytes, at);
    at += 4;
    // Dividing the space left avoids doubling `length`, which could wrap in 32 bits.
    if (length > (end - at) / 2) return std::nullopt;
    std::u16string name(length, u'\0');
    for (std::uint32_t k = 0; k < length; ++k, at += 2)
      name[k] = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
    names.push_back(std::move(name));
  }
  // The names must end exactly where the digest starts.
  if (at != end) return std::nullopt;
  const platform::MD5Digest digest = platform::Md5Of(bytes.subspan(head, end - head));
  if (!std::equal(digest.begin(), digest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end)))
    return std::nullopt;
  return names;
}

TargetListFile ReadTargetListFile(const std::filesystem::path& path) {
  TargetListFile result;
  // A folder or a pipe of the name is refused unread, as a damaged list.
  std::vector<std::uint8_t> bytes;
  const int error = platform::ReadRegularFile(path, kLargestFile, bytes);
  // These errors mean something of that name exists but is no list; others keep the initial
  // Missing.
  const bool notAList = error == EISDIR || error == EINVAL || error == EFBIG;
  if (error != 0 && !notAList) return result;  // cannot be opened
  // Stays Damaged unless parsing succeeds below.
  result.status = TargetListStatus::Damaged;
  if (notAList) return result;
  if (std::optional<TargetNames> names = ParseTargetList(bytes)) {
    result.status = TargetListStatus::Read;
    result.names = std::move(*names);
  }
  return result;
}

// The bytes are complete before the old file is touched.
int WriteTargetListFile(const std::filesystem::path& path, const TargetNames& names) {
  const std::vector<std::uint8_t> bytes = TargetListBytes(names);
  return platform::ReplaceFileAtomically(path.string(), bytes);
}

}  // namespace lumavist::capture
