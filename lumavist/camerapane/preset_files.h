// The files of the camera parameter presets: the camera preset file (".pgt") of a
// camera-library camera, read and written through the camera library's own record reader,
// and the property presets of his-family cameras (".hpst", also their ".pgt" export): the
// record, its JSON file, the device's file name, and the moves between a record and the
// camera. Plain logic; the preset group and its manager use it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "preset/preset_blob.h"

struct RavekCapture;

namespace lumavist::camerapane {

// Result codes of every preset operation (0 success).
inline constexpr int kPresetFailed = -1, kPresetEmptyName = -2, kPresetNameTaken = -3, kPresetFileUnreadable = -4,
                     kPresetNotAPresetFile = -5, kPresetOtherModel = -6, kPresetOtherUsb = -7,
                     kPresetOtherWbMode = -8;
// The translation key of a failure code ("ids_errgeneric" for any code without its own).
std::string_view PresetErrorKey(int code);

// Files larger than this are no preset files of either kind (4096 presets take about 2 MiB).
inline constexpr std::uintmax_t kMaxPresetFileBytes = 16u << 20;

// ---- camera preset file (.pgt) ----------------------------------------------------------------

// The file bytes: the newest layout with `owner` (the camera's preset name) in the header
// and a CRC-32 trailer over everything before it, also for an empty list (148 bytes).
std::vector<std::uint8_t> BuildPresetFile(std::u16string_view owner, const std::vector<vondra::PresetItem>& items);
// 0, -1 (no memory) or -4 (the file cannot be created or written).
int WritePresetFile(const std::filesystem::path& path, std::u16string_view owner,
                    const std::vector<vondra::PresetItem>& items);
// Replaces `items` with the file's presets, checked against the attached camera's preset
// name `owner`: 0, or -4 (cannot be opened or read), -5 (not a preset file, wrong size or
// checksum), -6/-7/-8 (another model / USB generation / white-balance mode). Any of the
// fifteen layouts is read; on failure `items` is left as it was.
int ReadPresetFile(const std::filesystem::path& path, std::u16string_view owner,
                   std::vector<vondra::PresetItem>& items);

// ---- property presets of his-family cameras (.hpst) ---------------------------------------------

// A value that could not be read when the preset was taken; it is not applied.
inline constexpr std::int32_t kPresetValueAbsent = INT32_MIN;

// The 24 values, in file order: JSON key and the camera property behind it (a his property
// id, or one of the special sources below).
inline constexpr std::int32_t kSourceGain = -1, kSourceNegative = -2, kSourceNone = -3;
struct PropertyField {
  const char* key;
  std::int32_t source;
};
inline constexpr std::size_t kPropertyFieldCount = 24;
inline constexpr std::array<PropertyField, kPropertyFieldCount> kPropertyFields{{
    {"fliphorz", 2},    {"flipvert", 3},   {"aexpotarget", 4}, {"denoise", 5},       {"wbmode", 16},
    {"expotime", 17},   {"aexpo", 19},     {"sharpness", 22},  {"saturation", 23},   {"gamma", 24},
    {"contrast", 25},   {"brightness", 26}, {"hz", 27},        {"wbred", 28},        {"wbgreen", 29},
    {"wbblue", 30},     {"hue", 31},       {"chrome", 32},     {"bps", 50},          {"light_adjustment", 51},
    {"again", kSourceGain}, {"negative", kSourceNegative}, {"codec", kSourceNone}, {"res", kSourceNone},
}};
inline constexpr std::int32_t kHisHue = 31, kHisAutoExposure = 19;

struct PropertyPreset {
  std::string name;  // UTF-8, at most 127 characters
  std::array<std::int32_t, kPropertyFieldCount> values{};
  PropertyPreset() { values.fill(kPresetValueAbsent); }
  std::int32_t Value(std::string_view key) const;
  friend bool operator==(const PropertyPreset&, const PropertyPreset&) = default;
};

// The file: a 16-byte tag, then the JSON array (indent 4, keys in ascending order).
std::vector<std::uint8_t> BuildPropertyPresetText(const std::vector<PropertyPreset>& list);
// 0 and `list` replaced, or -5 (wrong tag, not such an array, a key missing or of the wrong
// type) with `list` unchanged.
int ParsePropertyPresetText(const std::uint8_t* bytes, std::size_t length, std::vector<PropertyPreset>& list);
// 0, or -4 (cannot be opened, created or fully read) or -5 (as above, or 16 bytes or fewer).
int WritePropertyPresetFile(const std::filesystem::path& path, const std::vector<PropertyPreset>& list);
int ReadPropertyPresetFile(const std::filesystem::path& path, std::vector<PropertyPreset>& list);

// The file name of a device's presets: its display name with ".hpst" appended (a name that
// ends in a dot gets "hpst"; one that ends in ".hpst" in any case is kept). The device
// supplies the name, so path separators, control characters and a leading dot become "_":
// the file always lies in the data folder. Empty for an empty name.
std::string PropertyPresetFileName(std::string_view deviceName);

// Moves between a record and a his-family camera through the capture engine. A value that
// cannot be read is stored as absent; absent values are not applied; hue only where the
// camera's hue range is not empty. The analog gain goes through the camera's gain interface
// (the standard video-processing gain where the driver has none), set automatic unless the
// record's auto exposure is off; without either interface it is captured as absent.
void CapturePropertyPreset(RavekCapture* capture, PropertyPreset& record);
void ApplyPropertyPreset(RavekCapture* capture, const PropertyPreset& record);
void ApplyPropertyDefaults(RavekCapture* capture);

}  // namespace lumavist::camerapane
