// The automatic count's class lists as stored: the JSON form of classes and options, the
// preset blob (MD5 of the JSON text, then the text) in the profile and in ".capst" files,
// and the fresh options a new class starts with.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// The presets of the Otsu and watershed dialog: what a class of those methods takes
// besides its method. One list serves the three methods.
inline constexpr char16_t kOtsuPresetExtension[] = u".ccpst";
inline constexpr char kOtsuPresetSection[] = "CountOtsuDlg";
struct CountOtsuSave {
  std::u16string name;
  std::u16string category;
  std::uint32_t colour = 255;
  CountOptions options;
  bool operator==(const CountOtsuSave&) const = default;
};
std::vector<std::uint8_t> CountOtsuPresetsToBlob(const std::vector<CountOtsuSave>& presets);
// Empty on a wrong digest, bad JSON or a missing key; other keys are ignored.
std::vector<CountOtsuSave> CountOtsuPresetsFromBlob(std::span<const std::uint8_t> blob);
void LoadCountOtsuPresets(const settings::Profile* profile, std::vector<CountOtsuSave>& presets);
bool StoreCountOtsuPresets(const settings::Profile* profile, const std::vector<CountOtsuSave>& presets);

// The count options dialog's presets: an object colour with its options.
inline constexpr char16_t kOptionsPresetExtension[] = u".copst";
struct CountOptionsSave {
  std::u16string name;
  std::uint32_t colour = 255;
  CountOptions options;
  bool operator==(const CountOptionsSave&) const = default;
};
std::vector<std::uint8_t> CountOptionsPresetsToBlob(const std::vector<CountOptionsSave>& presets);
std::vector<CountOptionsSave> CountOptionsPresetsFromBlob(std::span<const std::uint8_t> blob);
// "CountOption"/"preset".
void LoadCountOptionsPresets(const settings::Profile* profile, std::vector<CountOptionsSave>& presets);
bool StoreCountOptionsPresets(const settings::Profile* profile, const std::vector<CountOptionsSave>& presets);

// The colour-cube dialog's presets: a class's cubes with its name, colour and options,
// offered only on images of the bit count they were saved on.
inline constexpr char kCubePresetSection[] = "CountColorCubeDlg";
struct CountColorCubeSave {
  std::u16string name;
  std::u16string category;
  std::int32_t bits = 24;
  std::uint32_t colour = 255;
  CountOptions options;
  std::vector<CountCube> cubes;
  bool operator==(const CountColorCubeSave&) const = default;
};
std::vector<std::uint8_t> CountColorCubePresetsToBlob(const std::vector<CountColorCubeSave>& presets);
std::vector<CountColorCubeSave> CountColorCubePresetsFromBlob(std::span<const std::uint8_t> blob);
void LoadCountColorCubePresets(const settings::Profile* profile, std::vector<CountColorCubeSave>& presets);
bool StoreCountColorCubePresets(const settings::Profile* profile, const std::vector<CountColorCubeSave>& presets);

// The RGB and HSV range dialog's presets: the levels of the three channels (in the
// dialog's order: blue, green, red; or hue, saturation, value) with the class's name,
// colour and options, offered only on images of the bit count they were saved on. RGB and
// HSV keep separate lists; both use one file form.
inline constexpr char16_t kHistogramPresetExtension[] = u".chpst";
inline constexpr char kHistogramRgbSection[] = "CountHistogramRGBDlg";
inline constexpr char kHistogramHsvSection[] = "CountHistogramHSVDlg";
struct CountHistogramSave {
  std::u16string name;
  std::u16string category;
  std::int32_t bits = 24;
  std::uint32_t colour = 255;
  std::array<std::uint16_t, 3> low{};
  std::array<std::uint16_t, 3> high{};
  CountOptions options;
  bool operator==(const CountHistogramSave&) const = default;
};
std::vector<std::uint8_t> CountHistogramPresetsToBlob(const std::vector<CountHistogramSave>& presets);
// Empty on a wrong digest, bad JSON, a missing key or level lists shorter than three.
std::vector<CountHistogramSave> CountHistogramPresetsFromBlob(std::span<const std::uint8_t> blob);
void LoadCountHistogramPresets(const settings::Profile* profile, bool rgb, std::vector<CountHistogramSave>& presets);
bool StoreCountHistogramPresets(const settings::Profile* profile, bool rgb, const std::vector<CountHistogramSave>& presets);

// The box a colour pick adds: the colour widened by the tolerance of each channel (red,
// green, blue), clamped to 0..levelMax.
CountCube CubeAround(const std::array<std::int32_t, 3>& rgb, const std::array<std::int32_t, 3>& tolerance,
                     std::int32_t levelMax, bool invert);
// The colour-cube tolerances remembered for images of `bits` ("tr<bits>", "tg<bits>",
// "tb<bits>"): 10 levels of 8 bits by default, clamped to 0..levelMax.
std::array<std::int32_t, 3> CubeTolerances(const settings::Profile* profile, std::int32_t bits);
void RememberCubeTolerances(const settings::Profile* profile, std::int32_t bits, const std::array<std::int32_t, 3>& tolerance);

// A preset file: the extension in UTF-16LE, then the blob (empty when the blob is).
std::vector<std::uint8_t> PresetFileBytes(std::u16string_view extension, const std::vector<std::uint8_t>& blob);
enum class AutoPresetFileResult { Ok, Ignored, BadFormat };
// The bytes of a preset file the user imports: 0, or an errno (EFBIG for a file far larger
// than any list; a folder or a pipe as platform::ReadRegularFile says).
int ReadPresetFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);
// Ignored: not longer than the extension and 16 bytes; BadFormat: another extension.
// On Ok `blob` is the part after the extension.
AutoPresetFileResult PresetFileBlob(std::span<const std::uint8_t> file, std::u16string_view extension,
                                std::span<const std::uint8_t>& blob);

// The ".capst" file: the extension in UTF-16LE, then the blob.
std::vector<std::uint8_t> CountAutoPresetFile(const std::vector<CountAutoSave>& presets);
// Ignored: not longer than the extension and 16 bytes; BadFormat: a wrong prefix or a
// blob holding no preset. `out` is replaced only on Ok.
AutoPresetFileResult ReadCountAutoPresetFile(std::span<const std::uint8_t> file, std::vector<CountAutoSave>& out);

}  // namespace lumavist::count
