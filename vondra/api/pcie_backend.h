// What the rest of the camera library uses of the PCIe frame-grabber back end: its
// start, the cameras it holds, opening one, and the shutdown at library end.
//
// The boards come from a driver seam (pci_driver.h); the simulated boards of VONDRA_SIMULATE
// "pcie" entries are the only driver built, so without them the back end finds no board.
#pragma once

#include <vector>

#include "base/hot_plug.h"

struct DeviceEntry;

namespace vondra {

class BaseImpl;

// The enable call: the first call of the process logs "pcicam_init", starts the back end
// with `onHotPlug` and answers 0; every later call answers 1 and changes nothing.
int PciEnable(HotPlugCallable onHotPlug);
bool PciStarted();

// Appends the entries ("|" and the camera's text) of the cameras that have a device.
void PciEnumCameras(std::vector<DeviceEntry>& list);
// A new PCIe camera object for a "|" id, "sn:" serial number or "name:" user name;
// null when the back end is not started or nothing matches.
BaseImpl* new_pcicam(const char16_t* id, const char16_t* params);

// Library end: when started, logs "pcicam_fini", stops the watch thread and destroys the
// back end (an open camera keeps its board until it closes).
void pcicam_fini();

}  // namespace vondra
