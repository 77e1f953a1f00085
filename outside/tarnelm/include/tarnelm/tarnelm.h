// tarnelm: the network-camera library (RTSP/RTP cameras and video files). The program
// never links it: it loads libtarnelm.so by name at start-up, asks `DllPrefix` for the
// export prefix and takes each function as "<prefix>_<name>". Functions that a build of
// the library lacks stay unbound, and the features that need them stay off.
//
// This build finds no network cameras: opening anything fails, and every function that
// takes a camera handle refuses a null one.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

extern "C" {

// The export prefix, "Tarnelm".
const char* DllPrefix(void);

// Opens a network camera or stream by its address; null when it cannot be opened.
void* Tarnelm_Open(const char16_t* address);
// The library's private flag word: becomes value | (word & ~mask); returns the new word.
std::uint32_t Tarnelm_PriFlag(std::uint32_t value, std::uint32_t mask);
HRESULT Tarnelm_Stop(void* camera);
HRESULT Tarnelm_get_Para(void* camera, std::uint32_t id, std::int32_t* value);
HRESULT Tarnelm_put_Para(void* camera, std::uint32_t id, std::int32_t value);
// Fills `info` (a TarnelmDeviceInfo record of kTarnelmDeviceInfoSize bytes) and returns
// it; null when the handle is not a camera.
void* Tarnelm_get_Device(void* info, void* camera);

}  // extern "C"

inline constexpr const char* kTarnelmPrefix = "Tarnelm";
inline constexpr std::uint32_t kTarnelmDeviceInfoSize = 1672;
// Private flag bit of factory mode (set by the developer dialog).
inline constexpr std::uint32_t kTarnelmFactoryModeFlag = 0x20;
