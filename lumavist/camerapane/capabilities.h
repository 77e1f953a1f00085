// What an attached camera needs from the pane: its device type (dialog family), format
// type (format group) and the 25 capability values, worked out per camera kind.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "camerapane/pane_context.h"
#include "platform/wintypes.h"

namespace vondra {
class ICam;
}

namespace lumavist::camerapane {

struct DerivedCamera {
  std::int32_t deviceType = kDeviceLibrary;
  std::uint8_t formatType = kFormatBitDepth;
  CapabilityFlags capabilities;
  std::uint32_t familyFlags = 0;
};

// A fresh attachment starts from ColorMode 1 and every other value 0.
CapabilityFlags AttachBaseline();

// The format group of a camera-library model: `isepf` the answer of query_Value("isepf"),
// `listCount` the device's pixel-format count (get_DeviceListValue(-1); 0 or less when it
// has none) and `firstListValue` its entry 0.
std::uint8_t LibraryFormatType(std::uint64_t modelFlags, std::int32_t isepf, std::int32_t listCount,
                               std::uint32_t firstListValue);

// The camera library's device enumeration (EnumV2), used to find a filter wheel.
using EnumDevicesFn = unsigned (*)(DeviceEntry* entries);

// Kind 1: the borrowed camera object (also switches its vignetting off, as attaching does).
void DeriveLibraryCamera(vondra::ICam& camera, EnumDevicesFn enumDevices, DerivedCamera& out);

// Kind 2: from the network camera's record.
void DeriveNetworkCamera(const TarnelmDeviceInfo& info, DerivedCamera& out);

// What kind 3 asks of the capture engine.
class FamilyCameraProbe {
 public:
  virtual ~FamilyCameraProbe() = default;
  virtual HRESULT RangeHis(std::int32_t id, std::int32_t* minimum, std::int32_t* maximum) = 0;
  virtual HRESULT RangeQuib(std::int32_t id, std::int32_t* minimum, std::int32_t* maximum) = 0;
  // The white-balance range's capability flags through the UVC video-processing interface,
  // else the DirectShow one; false when neither answers.
  virtual bool WhiteBalanceCaps(std::int32_t* caps) = 0;
  // Entries of the live window's codec list (0 without a live window).
  virtual std::int32_t CodecCount() = 0;
  // The live window's device path (empty without one).
  virtual wxString DevicePath() = 0;
};

// Kind 3: by the family flags `family` (out.familyFlags may gain the codec bit).
void DeriveFamilyCamera(std::uint32_t family, FamilyCameraProbe& probe, DerivedCamera& out);

}  // namespace lumavist::camerapane
