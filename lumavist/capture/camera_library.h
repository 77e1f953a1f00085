// What the program uses of the camera library's exported interface. The program never
// links the library: it loads it by file name at start-up and takes these entry points
// by name ("%s_%s" with the prefix from `DllPrefix` for the prefixed ones). A missing
// entry point is null and the feature that needs it stays off.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace lumavist::capture {

// The records, option codes and model flags are the library's public headers' own
// (DeviceEntry, VondraModel, VONDRA_OPTION_*, VONDRA_FLAG_*); they are only included, never linked.

// Defaults the program uses when the library does not give them.
inline constexpr std::uint16_t kDefaultAutoExposureTarget = 500;
inline constexpr std::int32_t kDefaultAutoFocusStep = 5;

using DllPrefixFn = const char* (*)();
using DllputPrivateFlagFn = int (*)(std::uint32_t value, std::uint32_t mask);
using DllgetPrivateFlagFn = std::uint32_t (*)();
using DllGetDefAEFn = HRESULT (*)(std::uint32_t* exposureTime, std::uint16_t* target);
using DllAfStepFn = std::int32_t (*)();
using EnumV2Fn = std::uint32_t (*)(::DeviceEntry* entries);
// Entry points whose calls belong to later parts (camera pane, view, GigE and lens
// dialogs) are kept untyped until those parts call them.
using UntypedEntryPoint = void*;

// The prefixed names, in the order they are taken.
inline constexpr const char* kCameraLibraryPrefixedNames[] = {"deBayerV2", "write_UART", "read_UART", "EnumV2",
                                                              "Open"};
// The plain names, in the order they are taken.
inline constexpr const char* kCameraLibraryPlainNames[] = {"DllputPrivateFlag", "DllgetPrivateFlag", "DllGetDefAE",
                                                           "DllAwbOnce",        "DllGigeWriteId",    "DllGigeReadId",
                                                           "DllLensName"};

// The camera library's entry points as bound at start-up.
struct CameraLibraryEntryPoints {
  const char* prefix = nullptr;
  UntypedEntryPoint deBayerV2 = nullptr;
  UntypedEntryPoint writeUart = nullptr;
  UntypedEntryPoint readUart = nullptr;
  EnumV2Fn enumV2 = nullptr;
  UntypedEntryPoint open = nullptr;
  DllputPrivateFlagFn putPrivateFlag = nullptr;
  DllgetPrivateFlagFn getPrivateFlag = nullptr;
  DllGetDefAEFn getDefAE = nullptr;
  UntypedEntryPoint awbOnce = nullptr;
  UntypedEntryPoint gigeWriteId = nullptr;
  UntypedEntryPoint gigeReadId = nullptr;
  UntypedEntryPoint lensName = nullptr;
  DllAfStepFn afStep = nullptr;
};

}  // namespace lumavist::capture
