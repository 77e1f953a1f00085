// The magnification file (".magn"): the table of named calibrations and the current
// index. It has no tag; its layout is told by its size. The current layout is written;
// three older ones are still read. Each ends with the int32 current index and an MD5
// digest over everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <wx/string.h>

#include "measure/measurement.h"

namespace lumavist::measure {

inline constexpr std::size_t kMagnFileSize = 106516;       // 1,024 entries of 104 bytes, with units
inline constexpr std::size_t kMagnFileSizeNoUnit = 73748;  // 1,024 records of 72 bytes
inline constexpr std::size_t kMagnFileSizeInt = 69652;     // 1,024 records of 68 bytes, integer resolution
inline constexpr std::size_t kMagnFileSizeShort = 740;     // 20 records of 36 bytes, 8-bit names
inline constexpr std::size_t kMagnNameMax = 31;
inline constexpr std::size_t kMagnUnitMax = 15;

// Used entries: the run from entry 0 up to the first empty name.
std::int32_t MagnificationCount(const MagnificationTable& table);
// Empties every entry and sets the current index to -1.
void ClearMagnifications(MagnificationTable& table);

std::vector<std::uint8_t> EncodeMagnificationFile(const MagnificationTable& table);
// Loads a file's bytes into `table` (table and current index). A size of no known
// layout or a wrong digest answers false with an empty table and index -1. The two
// integer layouts overwrite only the entries they carry.
bool DecodeMagnificationFile(std::span<const std::uint8_t> bytes, MagnificationTable& table);

// Same from a file; a missing file answers false with an empty table.
bool ReadMagnificationTable(MagnificationTable& table, const std::filesystem::path& file);
// Replaces the file atomically; false (and the old file intact) when that failed.
bool WriteMagnificationTable(const MagnificationTable& table, const std::filesystem::path& file);

// True when a used entry has `name`, ignoring letter case.
bool MagnificationExists(const MagnificationTable& table, const wxString& name);
// The name typed or chosen in a magnification combo, trimmed, with a capital X for a
// bare number ("40" and "40x" become "40X"); anything else as it stands.
wxString NormalizeMagnificationName(const wxString& text);

}  // namespace lumavist::measure
