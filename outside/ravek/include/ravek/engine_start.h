// The engine's side of its start: the copy of the start record it keeps for its whole
// run, and the calls through which its threads reach the program's hooks and main
// window. Every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ravek/ravek.h"

namespace ravek {

struct EngineStart {
  std::uint64_t profileRoot = 0;
  std::u16string company;
  std::u16string application;
  std::u16string version;
  std::u16string cameraLibrary;
  std::u16string networkLibrary;

  std::uint32_t msgCameraEvent = 0;
  std::uint32_t msgSizeChanged = 0;
  std::uint32_t msgCaptureState = 0;
  std::uint32_t msgDarkFieldProgress = 0;
  std::uint32_t msgFlatFieldProgress = 0;
  std::uint32_t msgFrameShown = 0;
  std::uint32_t msgStillReady = 0;
  std::uint32_t msgDeviceStatus = 0;
  std::uint32_t msgDeviceListChanged = 0;

  bool astronomy = false;
  bool networkCameras = false;
  bool gige = false;
  bool uvc = false;
  void* mainWindow = nullptr;
  bool direct2D = false;
  bool rgbGain = false;
  bool enumName = false;
  std::uint32_t dorvil = 0;

  RavekFrameReadyHook frameReady = nullptr;
  RavekWaitDialogHook waitDialog = nullptr;
  RavekDemosaicHook demosaic = nullptr;
  RavekResolutionListHook resolutionList = nullptr;
};

// The record as ravek_init took it; null before ravek_init and after ravek_fini.
std::shared_ptr<const EngineStart> CurrentStart();

// Calls into the program. Each does nothing (or answers nothing) when the engine is not
// started or the program gave no hook.
void CallFrameReady();
void CallWaitDialog(std::int32_t milliseconds);
std::optional<std::intptr_t> CallDemosaic(std::int32_t first, std::uint32_t second, std::uint32_t third, void* fourth,
                                          void* fifth, std::uint8_t sixth);
// The camera's resolution list: every whole record of the hook's block (its size is
// known from ravek_malloc, so a short block is never read past); the block is freed here.
std::vector<RavekRoiRect> CallResolutionList(void* camera, std::int32_t a, std::int32_t b);

// Posts the device-list message to the program's main window with the device-change
// code (0 when the engine's own simulated devices changed); false when there is no window
// or it is gone.
bool PostDeviceListChanged(std::uint32_t code = 0);

// The source of device events the engine watches from ravek_init to ravek_fini; null
// restores udev. Tests set it before ravek_init.
class DeviceEvents;
void SetDeviceEventsFactory(std::unique_ptr<DeviceEvents> (*factory)());

// Size in bytes a block from ravek_malloc was asked for, and its release (null: nothing).
std::size_t BlockSize(const void* block);
void FreeBlock(void* block);

}  // namespace ravek
