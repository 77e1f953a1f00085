// The camera accessories as the program uses them so far: the motorised nosepiece and its
// objective list.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "settings/calibration.h"
#include "settings/profile.h"

namespace lumavist::camerapane {

// The objective list of a motorised nosepiece: in use when port and vendor are set.
struct NoseList {
  wxString port;
  wxString vendor;
  std::vector<settings::ObjectiveEntry> objectives;
  std::int32_t current = -1;  // Settings/CurNose
  bool InUse() const { return !port.empty() && !vendor.empty(); }
  settings::ObjectiveListView View() const { return {InUse() && !objectives.empty(), objectives, current}; }
};

// Reads the objective list file and Settings/CurNose. The list file belongs to the
// camera accessories; until they exist no list is in use.
void LoadNoseList(const settings::Profile& profile, NoseList& list);

}  // namespace lumavist::camerapane
