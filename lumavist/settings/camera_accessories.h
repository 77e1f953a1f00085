// The camera accessories' objective list: the motorised nosepiece's serial port, its brand,
// whether it is motor driven, and its objectives; read from and written to its settings
// file (a 16-byte kind tag, then UTF-8 JSON).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "settings/calibration.h"
#include "settings/profile.h"

namespace lumavist::settings {

// The objective list of a motorised nosepiece: in use when port and vendor are set.
struct NoseList {
  wxString port;
  wxString vendor;
  bool electric = true;  // the turret is motor driven and may be commanded
  std::vector<ObjectiveEntry> objectives;
  std::int32_t current = -1;  // Settings/CurNose
  std::filesystem::path file;  // where the list is kept (empty: nowhere)
  bool InUse() const { return !port.empty() && !vendor.empty(); }
  ObjectiveListView View() const { return {InUse() && !objectives.empty(), objectives, current}; }
};

// The file's kind tag (a GUID in its memory layout).
inline constexpr std::array<std::uint8_t, 16> kNoseListTag = {0x87, 0x8E, 0x9E, 0x5D, 0x3F, 0x90, 0xD4, 0x41,
                                                              0xB8, 0xB8, 0x4F, 0xD6, 0xC2, 0x07, 0x58, 0xC1};

// The list a file's bytes hold; none when the tag, the JSON or a required key is wrong. An
// objective's "xy" that is not 16 characters long leaves it uncalibrated.
std::optional<NoseList> ParseNoseListFile(const std::vector<std::uint8_t>& bytes);
// The file's bytes for `list`: the tag, then the JSON with sorted keys and 4-space indents.
std::vector<std::uint8_t> NoseListFileBytes(const NoseList& list);

// Reads the list from `file` (an empty list when it cannot be read), names unnamed objectives
// of a usable list "#n", and reads Settings/CurNose (-1 when negative, 0 when past the end).
void LoadNoseList(const Profile& profile, const std::filesystem::path& file, NoseList& list);
// Writes the list; a file that cannot be written is left as it was.
bool SaveNoseList(const NoseList& list, const std::filesystem::path& file);

}  // namespace lumavist::settings
