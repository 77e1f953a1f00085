// ravek: the capture engine. It owns every live capture: it enumerates devices, opens a
// device or a video file into a capture handle, runs it on its own threads, draws its
// frames into the program's windows, records and grabs stills.
//
// The program starts it once with `ravek_init` and a RavekInitParams record: the window
// that receives its messages and under which numbers, the camera and network library
// files, the kinds of cameras to look for, and four hooks through which the engine calls
// back into the program. The record keeps its Windows layout byte for byte (160 bytes,
// little-endian, wide texts UTF-16), so it is the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

extern "C" {

// Called for each new frame of a live capture, on an engine thread.
typedef void (*RavekFrameReadyHook)(void);
// Runs the program's modal wait dialog for `milliseconds`; returns when it closed.
typedef void (*RavekWaitDialogHook)(std::int32_t milliseconds);
// Demosaics one raw frame through the program's image-processing library; the result is
// that library's, unchanged.
typedef std::intptr_t (*RavekDemosaicHook)(std::int32_t first, std::uint32_t second, std::uint32_t third,
                                           void* fourth, void* fifth, std::uint8_t sixth);
// The camera's preview-resolution list as RavekRoiRect records in a block from
// ravek_malloc (the engine frees it), or null when the list is empty.
typedef void* (*RavekResolutionListHook)(void* camera, void* reserved, std::int32_t a, std::int32_t b);

// HKEY_CURRENT_USER as a 64-bit handle value (0x80000001 sign-extended).
#define RAVEK_HKEY_CURRENT_USER 0xFFFFFFFF80000001ull

struct RavekInitParams {
  std::uint64_t profileRoot;           // RAVEK_HKEY_CURRENT_USER
  const char16_t* company;             // zero-terminated
  const char16_t* application;
  const char16_t* version;
  const char16_t* cameraLibrary;       // file name as the edition file gave it
  const char16_t* networkLibrary;
  std::uint32_t msgCameraEvent;        // 1128
  std::uint32_t msgSizeChanged;        // 1131
  std::uint32_t msgCaptureState;       // 1126
  std::uint32_t msgDarkFieldProgress;  // 1127
  std::uint32_t msgFlatFieldProgress;  // 1137
  std::uint32_t msgFrameShown;         // 2124
  std::uint32_t msgStillReady;         // 2125
  std::uint32_t msgDeviceStatus;       // 2138
  std::uint32_t msgDeviceListChanged;  // 1164
  std::uint32_t astronomy;             // 1 in the astronomy edition
  std::uint32_t networkCameras;        // 1: look for network cameras
  std::uint32_t gige;                  // 1: look for GigE cameras
  std::uint32_t reserved;              // 0
  std::uint32_t uvc;                   // 1: look for UVC cameras
  void* mainWindow;                    // receives the device-list message
  std::uint32_t direct2D;              // 1 when the program draws through Direct2D
  std::uint32_t rgbGain;               // 1 when RGB gains are used
  std::uint32_t enumName;              // 1: enumerate with the cameras' own names
  std::uint32_t dorvil;                // the edition's engine value
  RavekFrameReadyHook frameReady;
  RavekWaitDialogHook waitDialog;
  RavekDemosaicHook demosaic;          // may be null
  RavekResolutionListHook resolutionList;
};

// One preview-resolution record of the resolution-list hook.
struct RavekRoiRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

// Starts the engine from `params`, which need live only for the call: the engine keeps
// its own copies. E_POINTER for a null record; S_FALSE (and nothing changed) when the
// engine is already started.
HRESULT ravek_init(const RavekInitParams* params);
// Shuts the engine down; the hooks are not called any more once it returns.
void ravek_fini(void);
// Memory the engine frees itself (blocks handed back by the hooks); null on failure.
void* ravek_malloc(std::size_t bytes);

}  // extern "C"

static_assert(sizeof(RavekInitParams) == 160, "RavekInitParams keeps its 160-byte layout");
static_assert(offsetof(RavekInitParams, company) == 8);
static_assert(offsetof(RavekInitParams, application) == 16);
static_assert(offsetof(RavekInitParams, version) == 24);
static_assert(offsetof(RavekInitParams, cameraLibrary) == 32);
static_assert(offsetof(RavekInitParams, networkLibrary) == 40);
static_assert(offsetof(RavekInitParams, msgCameraEvent) == 48);
static_assert(offsetof(RavekInitParams, msgDeviceListChanged) == 80);
static_assert(offsetof(RavekInitParams, astronomy) == 84);
static_assert(offsetof(RavekInitParams, uvc) == 100);
static_assert(offsetof(RavekInitParams, mainWindow) == 104);
static_assert(offsetof(RavekInitParams, direct2D) == 112);
static_assert(offsetof(RavekInitParams, dorvil) == 124);
static_assert(offsetof(RavekInitParams, frameReady) == 128);
static_assert(offsetof(RavekInitParams, waitDialog) == 136);
static_assert(offsetof(RavekInitParams, demosaic) == 144);
static_assert(offsetof(RavekInitParams, resolutionList) == 152);
static_assert(sizeof(RavekRoiRect) == 16);
