// The automatic count's class lists as stored: the JSON form of classes and options, the
// preset blob (MD5 of the JSON text, then the text) in the profile and in ".capst" files,
// and the fresh options a new class starts with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "view/count_classes.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::count {

inline constexpr char16_t kAutoPresetExtension[] = u".capst";
inline constexpr char kAutoPresetSection[] = "CountAutoDlg";
inline constexpr char kAutoPresetValue[] = "preset1";
inline constexpr char kOptionSection[] = "CountOption";
// Blobs above this size are refused unread: no real preset list comes near it.
inline constexpr std::size_t kMaxPresetBlobBytes = 16u << 20;

// A limit as typed: trimmed; empty gives 0 for a minimum and kNoLimit for a maximum;
// nullopt when characters follow the number (or there is none).
std::optional<double> ParseLimitText(const std::u16string& trimmed, bool maximum);
// Trims white space at both ends.
std::u16string TrimmedLimit(const std::u16string& text);

// The options and object colour of a new class, from the profile section "CountOption".
CountOptions FreshCountOptions(const settings::Profile* profile);
std::uint32_t FreshObjectColour(const settings::Profile* profile);
// What the options dialog's OK remembers for the next fresh class.
void RememberCountOptions(const settings::Profile* profile, std::uint32_t objectColour, const CountOptions& options);

// The blob: the MD5 digest of the JSON text (four-space indentation), then the text.
std::vector<std::uint8_t> CountAutoPresetsToBlob(const std::vector<CountAutoSave>& presets);
// Empty on a wrong digest, bad JSON, a missing key or a value of the wrong kind.
std::vector<CountAutoSave> CountAutoPresetsFromBlob(std::span<const std::uint8_t> blob);
// The profile value; a missing value or one of 16 bytes or fewer leaves `presets` as it is.
void LoadCountAutoPresets(const settings::Profile* profile, std::vector<CountAutoSave>& presets);
bool StoreCountAutoPresets(const settings::Profile* profile, const std::vector<CountAutoSave>& presets);

// The ".capst" file: the extension in UTF-16LE, then the blob.
std::vector<std::uint8_t> CountAutoPresetFile(const std::vector<CountAutoSave>& presets);
enum class AutoPresetFileResult { Ok, Ignored, BadFormat };
// Ignored: not longer than the extension and 16 bytes; BadFormat: a wrong prefix or a
// blob holding no preset. `out` is replaced only on Ok.
AutoPresetFileResult ReadCountAutoPresetFile(std::span<const std::uint8_t> file, std::vector<CountAutoSave>& out);

}  // namespace lumavist::count
