// The nosepiece brands the objective list editor offers, the serial protocol each brand's
// turrets speak, and the rules for replacing the application's objective list after an edit.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "settings/camera_accessories.h"

namespace lumavist::camerapane {

struct NoseBrand {
  const char* protocol;           // the serial protocol key
  const char* key;                // stored in the list's vendor field
  const wchar_t* company;         // offered only in a build for that company; null for every build
  const wchar_t* english;
  const wchar_t* simplified;      // language "hans"
  const wchar_t* traditional;     // language "hant"
};

// Row 0 is the generic brand; rows 1 and 2 belong to every build, rows 3 to 7 to one company each.
extern const std::array<NoseBrand, 8> kNoseBrands;

struct NoseBrandChoice {
  std::string key;
  wxString name;
  bool operator==(const NoseBrandChoice&) const = default;
};

// The protocol key of the first row whose brand key is `brandKey`, byte for byte.
std::optional<std::string> FindNoseProtocol(const std::string& brandKey);
// The row's display name in the interface language (`languageCode` "hans", "hant" or other).
NoseBrandChoice NoseBrandDisplayName(const NoseBrand& brand, const wxString& languageCode);
// The brands the editor offers: a build whose company owns a row gets that row alone; every
// other build gets row 1 and the further rows without a company, sorted by display name
// (ignoring case), behind the generic row.
std::vector<NoseBrandChoice> ListNoseBrands(const wxString& companyName, const wxString& languageCode);

// The list's port, brand and objectives are all set: only then is it used.
inline bool NoseListUsable(const settings::NoseList& list) { return list.InUse() && !list.objectives.empty(); }
// The resolution column of objective `index`: its pixels per metre with `decimals` (0 to 6)
// decimals, empty when it is not calibrated.
wxString FormatObjectiveScale(const settings::NoseList& list, std::size_t index, int decimals);
// Port, brand, drive and every objective's name, unit and resolution equal (a NaN never is).
bool SameNoseList(const settings::NoseList& a, const settings::NoseList& b);
bool SameObjectives(const settings::NoseList& a, const settings::NoseList& b);

// What replacing the application's list did, for the caller to follow up.
struct NoseListApplied {
  bool changed = false;           // the list was replaced and written
  bool usabilityChanged = false;  // the pane's groups are rebuilt
  bool announce = false;          // the magnification box is refilled
};
// Makes `edited` the application's list unless they are equal; the current objective and
// the list's file are kept. Writes the list to its file when it changed.
NoseListApplied ApplyNoseList(settings::NoseList& application, settings::NoseList edited);

// The serial ports the system has (device nodes under `devices`), in the order the
// editor lists them: ttyS, ttyUSB, ttyACM, each with numbers 0 to 48.
std::vector<wxString> ListSerialPorts(const std::filesystem::path& devices = "/dev");

}  // namespace lumavist::camerapane
