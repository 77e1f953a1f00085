// The private messages the camera groups post to one another (always queued, handled later
// on the user-interface thread), and the interface of a dialog that takes them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "camerapane/camera_dialogs.h"

namespace lumavist::camerapane {

inline constexpr unsigned kMsgHistogramReady = 1127;   // wParam: buffer index
inline constexpr unsigned kMsgColourModeChanged = 1128;
inline constexpr unsigned kMsgFormatChanged = 1129;    // pixel format or bit depth changed
inline constexpr unsigned kMsgFrameRateFormat = 1130;  // to the frame-rate dialogs
inline constexpr unsigned kMsgShutterState = 1183;     // to the shutter dialog

class CameraMessageTarget {
 public:
  virtual void OnCameraMessage(unsigned msg, std::intptr_t wParam) = 0;

 protected:
  ~CameraMessageTarget() = default;
};

// Queues `msg` for `dialog` when it has a window and takes messages; a dialog destroyed
// before the message is handled never sees it. True when queued.
bool PostCameraMessage(CCameraBaseDlg* dialog, unsigned msg, std::intptr_t wParam = 0);

// What a camera-library camera event tells the groups (flat field 9, dark field 10, level
// range 12, fixed-pattern noise 15): the dialog of that group reads the camera again.
void RouteGroupCameraEvent(class CameraPaneWindow& pane, std::intptr_t code);
// A dialog that follows camera events.
class CameraEventTarget {
 public:
  virtual void OnCameraEvent(std::intptr_t code) = 0;

 protected:
  ~CameraEventTarget() = default;
};

// The progress of the engine's own dark- or flat-field capture (the live window receives
// it): "done / total" while it runs; done 0 when the field is ready.
class EngineCorrectionProgress {
 public:
  virtual void ShowEngineProgress(std::uint32_t done, std::uint32_t total) = 0;

 protected:
  ~EngineCorrectionProgress() = default;
};

// Hands the engine's progress to the dark-field (dark) or flat-field group.
void ShowEngineCorrectionProgress(class CameraPaneWindow& pane, bool dark, std::uint32_t done, std::uint32_t total);

// The file dialogs of the correction groups, with a seam for tests: the chosen path, or
// none when cancelled.
struct CorrectionFileRequest {
  bool save = false;
  wxString wildcard;   // "DFC Files|*.dfc|All Files|*.*"
  wxString extension;  // ".dfc"
};
using CorrectionFileChooser = std::function<std::optional<wxString>(const CorrectionFileRequest&)>;
// The open or save dialog of such a request (or the test's chooser).
std::optional<wxString> ChooseCorrectionFile(wxWindow* parent, const CorrectionFileRequest& request);
class ScopedCorrectionFileHook {
 public:
  explicit ScopedCorrectionFileHook(CorrectionFileChooser chooser);
  ~ScopedCorrectionFileHook();
  ScopedCorrectionFileHook(const ScopedCorrectionFileHook&) = delete;
  ScopedCorrectionFileHook& operator=(const ScopedCorrectionFileHook&) = delete;

 private:
  CorrectionFileChooser previous_;
};

// The layout resources of the format, cooling, correction and histogram groups (idempotent).
void LoadSettingsDialogTemplates();

// Registers the dialogs of those groups.
void RegisterFormatDialogs(CameraDialogMakers& makers);
void RegisterCoolingDialogs(CameraDialogMakers& makers);
void RegisterCorrectionDialogs(CameraDialogMakers& makers);
void RegisterHistogramDialog(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
