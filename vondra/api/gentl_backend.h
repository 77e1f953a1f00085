// What the rest of the camera library uses of the GenTL back end: its start with the
// producer list, the cameras it knows, opening one, and the shutdown at library end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/hot_plug.h"

struct DeviceEntry;

namespace vondra {

class BaseImpl;
class CtiManager;

// Only the first call of the process works: `producers` is an array of producer file
// paths ended by null or an empty text, or null to search GENICAM_GENTL64_PATH; when at
// least one path results the back end starts with them (loading happens on its thread).
// The first call answers 0 whatever was found; later calls answer 1 and change nothing.
int cticam_init(const char16_t* const* producers, HotPlugCallable onHotPlug);
bool CtiStarted();

// The simulated producer that a VONDRA_SIMULATE text with a "gentl" entry asks for:
// `libraryFolder`/gentl/SimGenTL.cti is appended to `paths` unless it is there already.
// Answers the problems to log (an unknown option, a producer file that is missing).
std::vector<std::string> CtiAddSimulatedProducer(std::string_view simulate, const std::filesystem::path& libraryFolder,
                                                 std::vector<std::filesystem::path>& paths);

// Appends the entries ("^" producer index "^" device id) of the cameras it knows.
void CtiEnumCameras(std::vector<DeviceEntry>& list);
// The process's manager: null while the back end is not started.
CtiManager* CtiManagerInstance();
// A new GenTL camera object for a "^" id; null when not started or nothing matches.
BaseImpl* new_cticam(const char16_t* id, const char16_t* params);

// Library end: when started, logs "cticam_fini", closes the producers and destroys the
// back end.
void cticam_fini();

}  // namespace vondra
