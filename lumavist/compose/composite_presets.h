// Colour composite presets: for each channel its colour, dye, levels, offsets, background
// flag and the camera's exposure settings, plus the global levels and offsets, under a
// name. All presets are one tagged blob (MD5 of the rest), kept in the profile value
// "ColorComposite"/"save" and written as-is to ".ccp" files for exchange.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <wx/string.h>

namespace lumavist::settings {
class Profile;
}

namespace lumavist::compose {

struct CompositePresetChannel {
  std::int32_t colour = 0;
  std::int32_t brightness = 50, contrast = 50, gamma = 50;
  std::int32_t offsetX = 0, offsetY = 0;
  std::int32_t background = 0;
  std::int32_t autoExposure = 0, exposureTime = 0, gain = 0;
  std::u16string dyeName;
  bool operator==(const CompositePresetChannel&) const = default;
};

struct CompositePreset {
  std::u16string name;
  std::int32_t brightness = 50, contrast = 50, gamma = 50;
  std::int32_t offsetX = 0, offsetY = 0;
  std::vector<CompositePresetChannel> channels;
  bool operator==(const CompositePreset&) const = default;
};
using CompositePresets = std::vector<CompositePreset>;

// Save... adds presets only while fewer than this many exist; menu ids load this many.
inline constexpr std::size_t kMaxCompositePresets = 32;
// Preset names: at most 63 characters kept; the name dialog takes 64.
inline constexpr std::size_t kMaxCompositePresetName = 63;
inline constexpr char kCompositeSection[] = "ColorComposite";

// Always the version-3 blob.
std::vector<std::uint8_t> SerializeCompositePresets(const CompositePresets& presets);
// Versions 1 to 3; empty when the tag or digest is wrong or the blob is shorter than 36
// bytes. Reading stops at the first field that does not lie wholly inside the blob.
CompositePresets ParseCompositePresets(std::span<const std::uint8_t> blob);
// The presets of a file the user imports: 0 with `out` filled (empty when the file holds
// none), or an errno as platform::ReadRegularFile gives it.
int ReadCompositePresetFile(const std::filesystem::path& path, CompositePresets& out);

std::u16string ToUtf16(const wxString& text);
wxString FromUtf16(std::u16string_view text);

// The profile's presets appended to `presets`; a value of 32 bytes or less adds nothing.
void LoadCompositePresets(const settings::Profile* profile, CompositePresets& presets);
bool StoreCompositePresets(const settings::Profile* profile, const CompositePresets& presets);

// The name dialog's rule: blanks trimmed, cut to 63 characters. Accepted when it equals a
// non-empty initial name, or when no preset has exactly this name (letter case counts).
enum class PresetNameCheck { Accepted, SameName };
PresetNameCheck CheckPresetName(wxString& text, const wxString& initial, const CompositePresets& presets);

}  // namespace lumavist::compose
