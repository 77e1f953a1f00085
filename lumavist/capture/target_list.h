// The astronomy target list file (.tgt): a 16-byte tag, the name count, each name as its
// UTF-16 length and code units, then the MD5 of everything between the tag and the digest.
// Little-endian throughout.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumavist::capture {

using TargetNames = std::vector<std::u16string>;

inline constexpr std::array<std::uint8_t, 16> kTargetListTag = {0xe2, 0x14, 0x96, 0xc8, 0xda, 0x6c, 0xc2, 0x4e,
                                                                  0xa0, 0xfe, 0xdc, 0x3e, 0x9a, 0x86, 0xc4, 0xea};

// The whole file for `names` (an empty list is 36 bytes).
std::vector<std::uint8_t> TargetListBytes(const TargetNames& names);
// The names of a file's bytes; nullopt for a wrong tag, a count or length that runs past the
// end, bytes left over, or a digest that does not match. Nothing is reserved beyond what the
// bytes can hold.
std::optional<TargetNames> ParseTargetList(std::span<const std::uint8_t> bytes);

enum class TargetListStatus { Read, Missing, Damaged };
struct TargetListFile {
  TargetListStatus status = TargetListStatus::Missing;
  TargetNames names;  // only with Read
};
// Reads a .tgt file: Missing when it cannot be opened, Damaged when it is not a whole list.
TargetListFile ReadTargetListFile(const std::filesystem::path& path);
// Replaces the file as a whole (a failure leaves the old one); 0 or the errno of the failure.
int WriteTargetListFile(const std::filesystem::path& path, const TargetNames& names);

}  // namespace lumavist::capture
