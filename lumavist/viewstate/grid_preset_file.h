// The grid preset file (".grid"): a 16-byte tag, the preset count, the presets (UTF-16LE
// name and 16-byte guide records) and an MD5 digest of everything after the tag. An older
// layout with 8-byte guide records is still read. Exports and imports use the same form.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "viewstate/grid.h"

namespace lumavist::view {

// Tags of the current and the older layout: GUIDs in their binary form.
inline constexpr std::array<std::uint8_t, 16> kGridFileTag = {0xE9, 0x94, 0x19, 0x29, 0x10, 0x63, 0x65, 0x45,
                                                              0x99, 0x90, 0x23, 0x61, 0x48, 0x4C, 0x99, 0xCA};
inline constexpr std::array<std::uint8_t, 16> kGridFileTagOld = {0xC6, 0x05, 0x5B, 0x1E, 0x76, 0x92, 0x05, 0x49,
                                                                 0xBE, 0x75, 0xAD, 0xC1, 0xF4, 0xE8, 0x49, 0x13};

// Results of the readers and the writer.
inline constexpr int kGridFileOk = 0, kGridFileCannotOpen = -2, kGridFileBadFormat = -3;

// Files larger than this are refused as damaged before they are read.
inline constexpr std::uintmax_t kGridFileMaxBytes = 16u << 20;

std::vector<std::uint8_t> EncodeGridPresets(const std::vector<GridPreset>& presets);
// The presets of a current-layout (or, with `old`, an older-layout) file's bytes; none when
// the tag differs, the bytes end early or the digest does not match. Counts are checked
// against the bytes left before anything is reserved.
std::optional<std::vector<GridPreset>> DecodeGridPresets(std::span<const std::uint8_t> bytes, bool old = false);

// 0 with `presets` replaced; -2 when the file cannot be opened; -3 when it is not a file of
// that layout (then `presets` is left as it was).
int ReadGridPresets(const std::filesystem::path& file, std::vector<GridPreset>& presets);
int ReadGridPresetsOld(const std::filesystem::path& file, std::vector<GridPreset>& presets);
// The current layout, else the older one; on failure `presets` is emptied and the result is
// -2 or -3.
int LoadGridPresets(const std::filesystem::path& file, std::vector<GridPreset>& presets);
// Replaces the file atomically: 0, or -2 when it could not be written (the old file stays).
int WriteGridPresets(const std::filesystem::path& file, const std::vector<GridPreset>& presets);

}  // namespace lumavist::view
