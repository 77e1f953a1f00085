// What the rest of the camera library uses of the GigE back end: start, the cameras it
// knows, opening one, its address and id data, and the shutdown at library end.
//
// The first enable starts the manager thread on the machine's adapters and, for the
// simulated cameras of VONDRA_SIMULATE ("gige" entries), on loopback pseudo adapters.
#pragma once

#include <cstdint>
#include <vector>

#include "base/hot_plug.h"
#include "platform/wintypes.h"

struct DeviceEntry;

namespace vondra {

class BaseImpl;

// First call of the process: logs "gige_init", starts the back end and returns 0. Later calls
// install `onHotPlug` when the back end runs, has none yet and the callable is not empty
// (0); otherwise 1.
int gige_init(HotPlugCallable onHotPlug);
bool GigeStarted();

// Appends the entries of the cameras the back end knows, in its order.
void GigeEnumCameras(std::vector<DeviceEntry>& list);
// The camera's address text (at most 63 characters and a zero). E_INVALIDARG for an
// unknown camera, E_UNEXPECTED when the back end is not started.
HRESULT GigeGetAddress(const char16_t* id, char address[64]);
// A new GigE camera object for the id ("~key", "ip:", "sn:", "name:", or a MAC text);
// null when nothing matches or the back end is not started.
BaseImpl* new_gcam(const char16_t* id, const char16_t* params);

// Id data of a camera: key "mac" (6 bytes) or "ip" (49 bytes: mode byte, then address,
// mask and gateway as 16-byte texts). Writing needs the exact length, reading at least
// that much and answers the byte count.
inline constexpr int kGigeMacBytes = 6;
inline constexpr int kGigeIpBytes = 49;
HRESULT GigeWriteId(const char* id, const char* key, int length, const void* data);
HRESULT GigeReadId(const char* id, const char* key, int length, void* data);
// The checks both share: the byte count the key needs, or E_INVALIDARG / E_POINTER.
HRESULT CheckGigeIdRequest(const char* key, int length, const void* data, bool writing);

// Tests: the simulated camera `index` of VONDRA_SIMULATE's "gige" entries; null when there
// is none or the back end is not started.
namespace sim {
class SimGigeCamera;
}
sim::SimGigeCamera* GigeSimulatedCamera(std::size_t index);

// Library end: when the back end was started, logs "gige_fini", stops its threads,
// closes its sockets and destroys it.
void gige_fini();

}  // namespace vondra
