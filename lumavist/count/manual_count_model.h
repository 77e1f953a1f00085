// The manual count's plain logic: default colours, the list and export texts, the preset
// blob and its file. No windows here, so tests need
// no display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "view/count_classes.h"
#include "view/manual_count_marks.h"
#include "view/mouse_machine.h"

namespace lumavist::count {

// Mark sizes run 1 (smallest) to 7 (largest); the shapes (MarkShape) are the mark drawing's.
inline constexpr std::uint8_t kMarkSizeMin = 1, kMarkSizeMax = 7;
inline constexpr std::array<const char*, 7> kShapeNames = {"Square",    "Circle",    "Triangle0", "Triangle1",
                                                           "Triangle2", "Triangle3", "Diamond"};
inline constexpr std::array<const char*, 7> kSizeTextKeys = {"ids_smallest", "ids_smaller", "ids_small",  "ids_medium",
                                                             "ids_large",    "ids_larger",  "ids_largest"};

// The 20 default category colours (0x00BBGGRR); later categories take the last one.
inline constexpr std::array<std::uint32_t, 20> kCountMarkPalette = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0xFFFF00, 0x008000, 0xFF00FF, 0x008080, 0x800000, 0x00FFFF,
    0x800080, 0x808000, 0xC0DCC0, 0xF0CAA6, 0x8080C0, 0x0080C0, 0x8000C0, 0x80C000, 0xFFC000, 0x00C0A8};
std::uint32_t DefaultMarkColour(std::size_t index);

// One row of the category table as the list, the clipboard and the spreadsheet show it.
struct CountRowTexts {
  std::string name;   // UTF-8; the caller's "no name" text for an unnamed category
  std::string count;  // "%zu"
  std::string share;  // "%.2f%%" of the total, empty while there is no mark at all
};
struct CountTable {
  std::vector<CountRowTexts> rows;
  std::optional<CountRowTexts> total;  // two or more categories and at least one mark
  std::size_t marks = 0;
};
CountTable BuildCountTable(const std::vector<view::CountCategory>& categories, const std::string& noName,
                           const std::string& totalName);
// The tab-separated clipboard text: the header line, one line per category, and the total
// line (which alone ends without a line break).
std::string CountClipboardText(const CountTable& table, const std::array<std::string, 3>& header);
// The same table as a new workbook at `path`: the header in row 1, one row per category,
// then the total line, every cell a text. Throws office::DocumentError when it cannot be
// written; nothing is left at `path` then.
void WriteCountWorkbook(const CountTable& table, const std::array<std::string, 3>& header, const std::string& path);

// Presets: named category lists without marks.
struct CountManualPresetCategory {
  std::u16string name;
  std::uint32_t colour = 0;
  std::uint8_t size = 0;
  std::uint8_t shape = 0;
};
struct CountManualSaveV2 {
  std::u16string name;
  std::vector<CountManualPresetCategory> categories;
};
using CountManualPresets = std::vector<CountManualSaveV2>;

// The preset file's extension, which its first bytes repeat in UTF-16LE.
inline constexpr char16_t kManualPresetExtension[] = u".cmpst";

// The version-2 blob (magic, MD5 of the rest from byte 32, count, records).
std::vector<std::uint8_t> CountManualPresetsToBlob(const CountManualPresets& presets);
// Empty on an unknown magic, a wrong digest or fewer than 36 bytes; reads versions 1 and 2
// and keeps what was read before a record runs past the end.
CountManualPresets CountManualPresetsFromBlob(std::span<const std::uint8_t> blob);
// The preset file: the extension text, then the blob.
std::vector<std::uint8_t> CountManualPresetFile(const CountManualPresets& presets);
enum class PresetFileResult { Ok, Ignored, BadFormat };
// Ignored: too short to hold more than the extension and 16 bytes (nothing is said);
// BadFormat: a wrong prefix, or a blob that parses to no preset.
PresetFileResult ReadCountManualPresetFile(std::span<const std::uint8_t> file, CountManualPresets& out);

// A preset's categories as new categories without marks, and back.
std::vector<view::CountCategory> CategoriesOfPreset(const CountManualSaveV2& preset);
CountManualSaveV2 PresetOfCategories(const std::u16string& name, const std::vector<view::CountCategory>& categories);


// The size scale of an exported image: the chosen percent grown with the image height
// relative to 1024 rows.
std::int32_t ExportMarkScale(std::int32_t percent, std::int32_t imageHeight);

}  // namespace lumavist::count
