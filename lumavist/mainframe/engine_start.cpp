/*
 * Turns the program's start settings into the plain record the capture engine reads, and decides
 * from a registry value whether the demosaic hook is offered. The constructor converts the texts
 * to UTF-16 members first and then stores pointers to them, so the record must not outlive its
 * object.
 */
#include "mainframe/engine_start.h"

#include "platform/utf16.h"

namespace lumavist::mainframe {
namespace {
std::u16string Wide(const wxString& text) { return platform::Utf8ToUtf16(text.utf8_string()); }
std::uint32_t Flag(bool on) { return on ? 1u : 0u; }
}  // namespace

// The pointers below refer to this object's own strings, which is why it cannot be copied and why
// those strings must not change later.
EngineStartRecord::EngineStartRecord(const EngineStartInputs& in, const EngineHookSet& hooks)
    : company_(Wide(in.company)),
      application_(Wide(in.application)),
      version_(Wide(in.version)),
      cameraLibrary_(Wide(in.cameraLibrary)),
      networkLibrary_(Wide(in.networkLibrary)) {
  params_.profileRoot = RAVEK_HKEY_CURRENT_USER;
  params_.company = company_.c_str();
  params_.application = application_.c_str();
  params_.version = version_.c_str();
  params_.cameraLibrary = cameraLibrary_.c_str();
  params_.networkLibrary = networkLibrary_.c_str();
  params_.msgCameraEvent = kMsgEngineCameraEvent;
  params_.msgSizeChanged = kMsgEngineSizeChanged;
  params_.msgCaptureState = kMsgEngineCaptureState;
  params_.msgDarkFieldProgress = kMsgEngineDarkFieldProgress;
  params_.msgFlatFieldProgress = kMsgEngineFlatFieldProgress;
  params_.msgFrameShown = kMsgEngineFrameShown;
  params_.msgStillReady = kMsgEngineStillReady;
  params_.msgDeviceStatus = kMsgEngineDeviceStatus;
  params_.msgDeviceListChanged = kMsgEngineDeviceListChanged;
  params_.astronomy = Flag(in.astronomy);
  params_.networkCameras = Flag(in.networkCameras);
  params_.gige = Flag(in.gige);
  params_.reserved = 0;
  params_.uvc = Flag(in.uvc);
  params_.mainWindow = in.mainWindow;
  params_.direct2D = Flag(in.direct2D);
  // Astronomy turns this on whatever the setting says; elsewhere the setting decides.
  params_.rgbGain = Flag(in.astronomy || in.rgbGainSetting);
  params_.enumName = Flag(in.enumName);
  // Passed on as a number, not reduced to 0 or 1 like the switches around it.
  params_.dorvil = in.dorvil;
  params_.frameReady = hooks.frameReady;
  params_.waitDialog = hooks.waitDialog;
  params_.demosaic = hooks.demosaic;
  params_.resolutionList = hooks.resolutionList;
}

bool DemosaicHookWanted(const std::optional<platform::RegValue>& value) {
  // A missing value, another registry type or a different number all give false; a plain 1 is not
  // enough.
  return value && value->type == platform::RegType::Dword && value->number == kServiceSwitchValue;
}

std::optional<platform::RegValue> ReadOpencvDemosaicSwitch() {
  return platform::RegistryStore::GetValue(platform::RegRoot::LocalMachine, "SYSTEM", "OpencvDemosaic");
}

}  // namespace lumavist::mainframe
