// The capture engine's start record as the main frame fills it, and the choice of the
// demosaic hook. The record points into texts this object owns, so it stays valid for as
// long as the object lives (the engine copies what it keeps during ravek_init).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <wx/string.h>

#include "capture/engine_messages.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "ravek/ravek.h"

namespace lumavist::mainframe {

// Window messages the engine posts, by record field.
using capture::kMsgEngineCameraEvent;
using capture::kMsgEngineSizeChanged;
using capture::kMsgEngineCaptureState;
using capture::kMsgEngineDarkFieldProgress;
using capture::kMsgEngineFlatFieldProgress;
using capture::kMsgEngineFrameShown;
using capture::kMsgEngineStillReady;
using capture::kMsgEngineDeviceStatus;
using capture::kMsgEngineDeviceListChanged;

// The service value that switches service behaviour on (HKEY_LOCAL_MACHINE\SYSTEM).
inline constexpr std::uint32_t kServiceSwitchValue = 0x3A5C71;

struct EngineStartInputs {
  wxString company;
  wxString application;
  wxString version;
  wxString cameraLibrary;   // as the edition file (or its default) names it
  wxString networkLibrary;
  bool astronomy = false;
  bool networkCameras = false;  // the edition's `tarnelm` switch as the program runs with it
  bool gige = false;
  bool uvc = false;
  bool enumName = false;
  platform::HWND mainWindow = nullptr;
  bool direct2D = false;
  bool rgbGainSetting = false;  // Settings/RGBGain non-zero
  std::uint32_t dorvil = 0;
};

struct EngineHookSet {
  RavekFrameReadyHook frameReady = nullptr;
  RavekWaitDialogHook waitDialog = nullptr;
  RavekDemosaicHook demosaic = nullptr;
  RavekResolutionListHook resolutionList = nullptr;
};

class EngineStartRecord {
 public:
  EngineStartRecord(const EngineStartInputs& inputs, const EngineHookSet& hooks);
  EngineStartRecord(const EngineStartRecord&) = delete;
  EngineStartRecord& operator=(const EngineStartRecord&) = delete;
  const RavekInitParams& Params() const { return params_; }

 private:
  std::u16string company_, application_, version_, cameraLibrary_, networkLibrary_;
  RavekInitParams params_{};
};

// "OpencvDemosaic" under HKEY_LOCAL_MACHINE\SYSTEM offers the demosaic hook only as a
// REG_DWORD holding the service value.
bool DemosaicHookWanted(const std::optional<platform::RegValue>& opencvDemosaic);
std::optional<platform::RegValue> ReadOpencvDemosaicSwitch();

}  // namespace lumavist::mainframe
