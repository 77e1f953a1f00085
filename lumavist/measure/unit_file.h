// The per-user unit file: the user's length units, the angle unit and the current length
// unit. Version 2 is written; version 1 (12 blocks, its own marker) is still read. Every
// block starts with a marker; an MD5 digest over the records and the two integers ends
// the file. A damaged file keeps only the built-in units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "measure/measurement.h"

namespace lumavist::measure {

inline constexpr std::size_t kUnitMarkerSize = 39;  // 38 characters and a zero byte
inline constexpr char kUnitMarkerV1[kUnitMarkerSize] = "{064E3698-563A-4457-AB34-2A4B85014F4B}";
inline constexpr char kUnitMarkerV2[kUnitMarkerSize] = "{D67AA8E2-D559-4B75-9C1B-D03F58D42DE7}";
inline constexpr std::size_t kUnitRecordSize = 176;
inline constexpr std::size_t kUnitBlocksV1 = 12;
inline constexpr std::size_t kUnitBlocksV2 = 24;
inline constexpr std::size_t kUnitFileSizeV1 = 2682;
inline constexpr std::size_t kUnitFileSizeV2 = 5262;

// Translation by key; an empty text when the key has none.
using TextLookup = std::function<wxString(std::string_view key)>;

// Fills the names and abbreviations of the ten built-in units: the name is the text of
// the name key, the stored abbreviation the fixed symbol, the shown one the text of
// "ids_abbr<symbol>" or the symbol when that has none. Texts are cut to 63 and 15 units.
void FillBuiltinUnitTexts(LengthUnitTable& table, const TextLookup& lookup);
// Empties every user slot (ratio -1, no texts, kind and in-use 0).
void ClearUserUnits(LengthUnitTable& table);

// The version-2 file of the table, the angle unit and the table's current unit.
std::vector<std::uint8_t> EncodeUnitFile(const LengthUnitTable& table, std::int32_t angleUnit);
// Takes the user units, the angle unit and the current unit from a file's bytes into a
// table whose built-ins are filled and whose user slots are empty. A short file, a wrong
// marker or a wrong digest answers false and leaves no user unit, angle unit 1 and the
// pixel current.
bool DecodeUnitFile(std::span<const std::uint8_t> bytes, LengthUnitTable& table, std::int32_t& angleUnit);

// Start-up: built-in texts, no user units, then the file at `path` when there is one.
// A missing file (or an empty path) keeps the angle and current unit as they are.
void ReadUnitFile(LengthUnitTable& table, std::int32_t& angleUnit, const std::filesystem::path& path,
                  const TextLookup& lookup);
// Exit: replaces the file at `path` atomically. Returns false when it could not be
// written (the caller reports nothing; the old file is intact). An empty path writes nothing.
bool WriteUnitFile(const LengthUnitTable& table, std::int32_t angleUnit, const std::filesystem::path& path);

}  // namespace lumavist::measure
