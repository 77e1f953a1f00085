// What the rest of the camera library uses of the GenTL back end: its start with the
// producer list, the cameras it knows, opening one, and the shutdown at library end.
//
// Until the back end itself is built into the library it finds no producer and never
// starts: enumeration adds nothing, opening finds nothing, the shutdown has nothing to stop.
#pragma once

#include <vector>

#include "base/hot_plug.h"

struct DeviceEntry;

namespace vondra {

class BaseImpl;

// Only the first call of the process works: `producers` is a null-terminated array of
// producer file paths, or null to search the system's GenTL producer path; when at least
// one producer is found the back end starts with them. Answers the number found. Later
// calls answer 1.
int cticam_init(const char16_t* const* producers, HotPlugCallable onHotPlug);
bool CtiStarted();

// Appends the entries ("^" producer index "^" device id) of the cameras it knows.
void CtiEnumCameras(std::vector<DeviceEntry>& list);
// A new GenTL camera object for a "^" id; null when not started or nothing matches.
BaseImpl* new_cticam(const char16_t* id, const char16_t* params);

// Library end: when started, logs "cticam_fini", closes the producers and destroys the
// back end.
void cticam_fini();

}  // namespace vondra
