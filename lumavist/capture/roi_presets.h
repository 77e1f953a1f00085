// Named regions of interest of a camera-library camera, kept per model, preview
// resolution and binning: the preset blob (the profile value and the whole content of a
// .roi file), the rule that drops presets not fitting the resolution and binning, the
// profile value names, the default-region table the capture engine asks for, and the
// texts and edits of the Preset menu and the manager.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <wx/string.h>

#include "capture/camera_library.h"
#include "settings/profile.h"

namespace lumavist::capture {

// Edges in pixels of the resolution and binning the preset belongs to (right and bottom
// exclusive).
struct RoiPreset {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t isDefault = 0;  // 0 or 1
  wxString name;
  bool operator==(const RoiPreset&) const = default;
};
using RoiPresetList = std::vector<RoiPreset>;

// {80E5E669-DFD8-4B2F-A880-D473AB58DA2E} in its binary form.
inline constexpr std::array<std::uint8_t, 16> kRoiPresetTag = {0x69, 0xE6, 0xE5, 0x80, 0xD8, 0xDF, 0x2F, 0x4B,
                                                              0xA8, 0x80, 0xD4, 0x73, 0xAB, 0x58, 0xDA, 0x2E};
inline constexpr const char* kRoiSection = "Roi";
inline constexpr std::size_t kRoiPresetNameMax = 63;

// Results of reading a blob or a file.
inline constexpr int kRoiOk = 0, kRoiErrOpen = -4, kRoiErrFormat = -5, kRoiErrModel = -6, kRoiErrIndex = -8;

// The text key of the box for a negative result ("ids_erropenfile", "ids_errfileformat",
// "ids_errmsgproduct", "ids_errmode").
const char* RoiPresetErrorKey(int result);

// The fit rule: all-zero edges fit; otherwise non-negative left and top, width and height
// of 8 or more, inside the resolution divided by the bin factors (lowered to even).
bool RoiPresetFits(std::uint32_t width, std::uint32_t height, std::int32_t binX, std::int32_t binY,
                   const RoiPreset& preset);

// Tag, UTF-16 model name with its terminator, 32-bit index, JSON array (indent 4).
std::vector<std::uint8_t> BuildRoiPresetBlob(const RoiPresetList& presets, const VondraModel& model,
                                             std::uint32_t index);
// kRoiOk with `out` replaced by the fitting presets in file order, or kRoiErrFormat,
// kRoiErrModel, kRoiErrIndex with `out` unchanged.
int ParseRoiPresetBlob(std::span<const std::uint8_t> blob, const VondraModel& model, std::uint32_t index,
                       std::int32_t binX, std::int32_t binY, RoiPresetList& out);

// The profile value name: the model's name and the index, and the bin factors unless 1 x 1.
wxString RoiPresetValueName(const VondraModel& model, std::uint32_t index, std::int32_t binX, std::int32_t binY);
// "%dx%d" of a binning text; nothing when it does not read so or a factor is below 1.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseBinningText(const char* text);

// The profile's list for the model, index and binning; empty when missing or unreadable.
RoiPresetList LoadRoiPresets(const settings::Profile& profile, const VondraModel& model, std::uint32_t index,
                             std::int32_t binX, std::int32_t binY);
bool SaveRoiPresets(const settings::Profile& profile, const RoiPresetList& presets, const VondraModel& model,
                    std::uint32_t index, std::int32_t binX, std::int32_t binY);

// .roi files: kRoiErrOpen when the file cannot be read or is empty, else as the blob.
int ReadRoiPresetFile(const std::filesystem::path& file, const VondraModel& model, std::uint32_t index,
                      std::int32_t binX, std::int32_t binY, RoiPresetList& out);
// Replaces the file as a whole; false (any older file kept) when it cannot be written.
bool WriteRoiPresetFile(const std::filesystem::path& file, const RoiPresetList& presets, const VondraModel& model,
                        std::uint32_t index);

const RoiPreset* FirstDefaultPreset(const RoiPresetList& presets);
// Sets or clears one preset's default flag; setting it clears every other. False for an
// index out of range.
bool SetDefaultPreset(RoiPresetList& presets, std::size_t index, bool on);

// The default region of every resolution for the capture engine: one entry per preview
// resolution without software binning, else binning count x preview count entries with
// entry i from bin value i at resolution 0. All-zero entries have no default.
using RoiRect = std::array<std::int32_t, 4>;
std::vector<RoiRect> DefaultRoiTable(const settings::Profile& profile, const VondraModel& model,
                                     std::uint32_t binningCount,
                                     const std::function<const char*(std::uint32_t)>& binningValue);

// A Load item of the Preset menu: "%s [%d %s %d]%s", the name with "&" doubled.
wxString RoiPresetMenuText(const RoiPreset& preset, const wxString& mul);

// The name dialog's check: the text trimmed and cut to 63 characters.
enum class RoiNameCheck { Accept, Empty, Duplicate };
RoiNameCheck CheckRoiPresetName(wxString& text, const wxString& startName, const std::vector<wxString>& names);

}  // namespace lumavist::capture
