// The state the camera pane owns and every camera dialog reads: the camera kind and its
// handles, the pane's activity bits, the 25 capability values, the network and model
// records, the family flags and the format type; and the device types.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tarnelm/tarnelm.h"
#include "vondra/vondra.h"

struct RavekCapture;

namespace lumavist::camerapane {

// Camera kinds (the engine's device kinds; 0 no camera).
enum CameraKind : std::int32_t {
  kKindNone = 0, kKindLibrary = 1, kKindNetwork = 2, kKindUvc = 3, kKindVideoFile = 4, kKindBroadcast = 5,
  kKindNetworkStream = 6,
};

// Camera-wide activity bits. The notice bits are only ever cleared; the clearing call is the notice.
enum PaneStateBits : std::uint32_t {
  kStateRecording = 0x1, kStateSizeChanged = 0x2, kStateStillCapture = 0x4, kStateTimeLapse = 0x8,
  kStateBroadcasting = 0x10, kStatePropertyPage1Closed = 0x20, kStateCameraClosed = 0x40, kStateTriggerLeft = 0x80,
  kStatePropertyPage2Closed = 0x100, kStateLiveStack = 0x200, kStateLiveStitch = 0x400, kStateLiveFocusStack = 0x800,
};

// The 25 capability values, in block order.
enum Capability : std::size_t {
  kColorMode, kIsSampling, kReadout, kIsBlackLevel, kIsCool, kIsHeat, kSupportBps, kSupportLightSource, kSupportAF,
  kSupportAFDM, kSupportEfl, kSupportMotor, kSupportCG, kPrecise, kSupportOverclock, kSupportCDS, kSupportShutter,
  kSupportLane, kSupportVoltageBias, kSupportNR, kSupportHDR, kSupportCodec, kSupportBandwidth, kSupportHardwareBin,
  kFw, kCapabilityCount,
};
static_assert(kCapabilityCount == 25);

// Names (also the profile value names under "CameraPane") and defaults, in block order.
inline constexpr std::array<std::string_view, kCapabilityCount> kCapabilityNames = {
    "ColorMode",   "IsSampling",  "Readout",       "IsBlackLevel",     "IsCool",           "IsHeat",
    "SupportBps",  "SupportLightSource", "SupportAF", "SupportAFDM",   "SupportEfl",       "SupportMotor",
    "SupportCG",   "Precise",     "SupportOverclock", "SupportCDS",    "SupportShutter",   "SupportLane",
    "SupportVoltageBias", "SupportNR", "SupportHDR", "SupportCodec",   "SupportBandwidth", "SupportHardwareBin",
    "Fw",
};
inline constexpr std::array<std::int32_t, kCapabilityCount> kCapabilityDefaults = {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The order the values are written to the profile.
inline constexpr std::array<Capability, kCapabilityCount> kCapabilityWriteOrder = {
    kColorMode,  kIsCool,        kIsSampling,    kReadout,      kIsHeat,      kSupportBps,         kSupportLightSource,
    kSupportAF,  kSupportAFDM,   kSupportEfl,    kSupportMotor, kSupportCG,   kPrecise,            kSupportNR,
    kSupportCDS, kSupportShutter, kSupportLane,  kSupportVoltageBias, kSupportHDR, kSupportCodec,  kIsBlackLevel,
    kSupportOverclock, kSupportBandwidth, kSupportHardwareBin, kFw,
};

// Conversion-gain kinds of SupportCG.
inline constexpr std::int32_t kCgNone = 0, kCgTwoLevel = 1, kCgHdr = 2, kCgThreeLevel = 3;

struct CapabilityFlags {
  std::array<std::int32_t, kCapabilityCount> values = kCapabilityDefaults;
  std::int32_t& operator[](Capability c) { return values[c]; }
  std::int32_t operator[](Capability c) const { return values[c]; }
  bool Has(Capability c) const { return values[c] != 0; }
  friend bool operator==(const CapabilityFlags&, const CapabilityFlags&) = default;
  // Every 0/1 value compared as a truth value, SupportCG as a number.
  bool SameAs(const CapabilityFlags& other) const {
    for (std::size_t i = 0; i < kCapabilityCount; ++i) {
      const bool same = i == kSupportCG ? values[i] == other.values[i] : (values[i] != 0) == (other.values[i] != 0);
      if (!same) return false;
    }
    return true;
  }
};

// Which format group a camera gets.
enum FormatType : std::uint8_t { kFormatNone = 0, kFormatBitDepth = 1, kFormatThree = 2, kFormatPixel = 3 };

// Which dialog family a camera gets (0..15). The edition file names them (its reader maps
// the `camerasidebar` names).
enum DeviceType : std::int32_t {
  kDeviceLibrary = 0, kDeviceUvc = 1, kDeviceNet = 2, kDeviceNetCheck = 3, kDeviceNetUvc = 4, kDeviceVreld = 5,
  kDeviceNetGain = 6, kDeviceNetCheckGain = 7, kDeviceTrigger1 = 8, kDeviceUvcWithoutWb = 9, kDeviceNxp = 10,
  kDeviceNetHis = 11, kDeviceQuib = 12, kDeviceTrigger2 = 13, kDeviceHis = 14, kDeviceTriggerNoGain = 15,
  kDeviceTypeCount = 16,
};
constexpr bool IsTriggerDevice(std::int32_t t) {
  return t == kDeviceTrigger1 || t == kDeviceTrigger2 || t == kDeviceTriggerNoGain;
}
constexpr bool IsLibraryDevice(std::int32_t t) { return t == kDeviceLibrary || IsTriggerDevice(t); }
constexpr bool IsFamilyOrHisDevice(std::int32_t t) {
  return t == kDeviceVreld || t == kDeviceNxp || t == kDeviceNetHis || t == kDeviceQuib || t == kDeviceHis;
}

// The nine values the pane owns; dialogs only read them.
struct CameraPaneContext {
  std::int32_t kind = kKindNone;
  RavekCapture* captureHandle = nullptr;
  void* camera = nullptr;  // kind 1: vondra::ICam*, kind 2: the network library's handle
  std::uint32_t stateMask = 0;
  CapabilityFlags capabilities;
  TarnelmDeviceInfo netInfo{};
  VondraModel model{};  // copy of the model record; all zero without a camera-library camera
  std::uint32_t familyFlags = 0;
  std::uint8_t formatType = kFormatBitDepth;

  std::uint32_t NetFlags() const { return netInfo.flags; }
  std::uint64_t ModelFlags() const { return model.flags; }
};

}  // namespace lumavist::camerapane
