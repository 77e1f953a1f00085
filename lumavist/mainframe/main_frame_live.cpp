// The main frame's live camera: the live window and its host services, the camera list
// and the camera pane's wiring to the live camera.
#include "mainframe/main_frame.h"
#include "mainframe/frame_payloads.h"
#include "mainframe/input_filter.h"

#include "processing/histogram_pane.h"
#include "vondra/icam.h"

#include <algorithm>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "shell/command_ids.h"
#include "mainframe/failure_boxes.h"
#include "frames/close_group.h"
#include "camerapane/live_messages.h"
#include "frames/video_frame.h"
#include "triggersheet/trigger_sheet.h"
#include "camerapane/trigger_dialog.h"
#include "ui/display_flush.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "mainframe/wait_dialog.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/roi_dialogs.h"
#include "camerapane/group_messages.h"
#include "camerapane/preset_files.h"
#include "settings/user_folders.h"
#include "shell/startup_state.h"
#include "capture/camera_object.h"
#include "frames/view_report.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "shell_message.h"
#include "opening/open_preview.h"
#include "image/ser_file.h"
#include "image/quessel_files.h"
#include "startup_state.h"
#include "ui/dpi.h"
#include "ui/tool_bar.h"
#include "ui/ui_style.h"
#include "ui/ui_text.h"
#include "platform/utf16.h"
#include "image/image_files.h"
#include "measure/tools/drawing_tools.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

wxWindow* CMainFrame::LiveWindow() const { return dynamic_cast<wxWindow*>(context_.capture.liveFrame.Get()); }

// Casts sideways from the slot's type to the action interface. The result is null without a live
// frame and also for a live frame that does not implement the interface, so callers test it even
// when LiveFrame has a value.
frames::LiveFrameActions* CMainFrame::LiveActions() const {
  return dynamic_cast<frames::LiveFrameActions*>(context_.capture.liveFrame.Get());
}

// Builds a fresh snapshot at each call; nothing is cached, so menu states follow the engine
// directly. An empty result means that there is no live frame, while a default state means one
// that is not a CVideoFrame.
LiveState CMainFrame::LiveFrame() const {
  capture::LiveFrameWork* active = context_.capture.liveFrame.Get();
  if (!active) return std::nullopt;
  LiveFrameState state;
  auto* live = dynamic_cast<frames::CVideoFrame*>(active);
  if (!live) return state;  // a live frame of another class: a camera of the camera library
  // The device's kind is a plain number here, so its values and those of CameraKind have to stay
  // the same.
  state.kind = static_cast<CameraKind>(live->Device().kind);
  // A playback window is a CVideoFrame too. It occupies the slot and counts as a live frame, but
  // not as a live camera window.
  state.liveCameraWindow = !live->IsPlayback();
  // These four flags come from the engine's session. Without a session they keep their defaults,
  // while the ones below come from the window itself.
  if (RavekCapture* capture = live->Capture()) {
    state.previewing = ravek_fpreviewing(capture) != 0;
    state.sourceConnected = ravek_fsource(capture) != 0;
    state.recording = ravek_fcapturing(capture) != 0;
    state.broadcasting = ravek_fbroadcasting(capture) != 0;
  }
  state.stillGrabBusy = live->StillBusy();
  state.timeLapseRunning = state.timeLapseRunning || live->TimeLapseRunning();
  state.batchRecordRunning = live->BatchOn();
  state.canBroadcast = live->CanBroadcast();
  return state;
}

// Starts or stops broadcasting on the live window, depending on what the engine reports. The
// conditions are tested here again, so a call without a session or without broadcast support does
// nothing.
void CMainFrame::ToggleBroadcast() {
  auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
  RavekCapture* capture = live ? live->Capture() : nullptr;
  if (!capture || !live->CanBroadcast()) return;
  if (ravek_fbroadcasting(capture)) {
    // The busy cursor lasts until the end of this block, which covers the stop call.
    wxBusyCursor wait;
    ravek_stop_broadcast(capture);
  } else {
    // The engine's dialog asks for the address and says why one cannot serve.
    ravek_start_broadcast(capture, static_cast<wxWindow*>(this));
  }
  // The engine is asked again instead of assuming success: a start that was cancelled or failed
  // leaves the pane's broadcast bit cleared.
  if (auto* pane = CameraPane()) pane->BroadcastStateMask(ravek_fbroadcasting(capture) != 0, frames::kPaneBroadcasting);
  live->UpdateStatusText();
}

// Asks for a broadcast address, makes a live window and hands it the address. It gives up at once
// when a live frame exists, since the program keeps to one.
void CMainFrame::OpenBroadcast() {
  if (LiveFrame()) return;
  // The engine writes into this buffer of 2048 UTF-16 units, which starts out filled with zeros.
  std::u16string text(2048, u'\0');
  if (!ravek_open_broadcat(static_cast<wxWindow*>(this), text.data(), static_cast<std::int32_t>(text.size()))) return;
  // Cuts the text at its first zero: an address of 20 characters leaves a string of length 20, not
  // 2048. If the buffer were filled to its end, the string's own terminator would stop the count.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  if (text.empty()) return;
  // The address is copied only once the window exists: a failed creation leaves nothing.
  frames::CChildFrame* child = CreateChildFrame(frames::FrameKind::Live, true);
  if (!child) return;
  // The address goes from UTF-16 to UTF-8 and then into a wxString. The payload is handed over
  // with the message, so it needs no release here.
  shell::SendOwnedMessage(child, shell::kMsgBroadcastSource, 0,
                          std::make_unique<frames::LivePathPayload>(wxString::FromUTF8(platform::Utf16ToUtf8(text))));
}

// With enumerate false the devices are not asked for again and the known list is merely shown
// anew. The pane is taken as made, so filling its list does not bring its set-up forward.
void CMainFrame::RebuildCameraList(bool enumerate) {
  if (enumerate && context_.capture.devices) context_.cameras.Refresh(*context_.capture.devices, {});
  if (auto* pane = CameraPaneAsMade()) pane->ShowDevices(context_.cameras, ui::UiText("ids_nodevice"));
}

// Returns the pane in whatever condition it is, without starting its set-up; null before the
// docking exists. ConfigureCameraPane has to use this one, because CameraPane would call it back
// before the flag is set, without end.
camerapane::CameraPaneWindow* CMainFrame::CameraPaneAsMade() const {
  return docking_ ? dynamic_cast<camerapane::CameraPaneWindow*>(docking_->PaneWindow(kPaneCamera)) : nullptr;
}

// For callers that need a working pane: the first call sets it up when that has not happened yet.
// While the frame is being destroyed the pane is returned as it is, so no groups are built in a
// window that is going down. The result can be null.
camerapane::CameraPaneWindow* CMainFrame::CameraPane() const {
  camerapane::CameraPaneWindow* pane = CameraPaneAsMade();
  // The pane's set-up, put off until the first show, comes forward for whoever needs the pane
  // sooner; no caller sees a change of the frame in it.
  if (pane && !cameraPaneConfigured_ && !destroying_) const_cast<CMainFrame*>(this)->ConfigureCameraPane();
  return pane;
}

void CMainFrame::ConfigureCameraPaneWhenShown() {
  // The groups' layouts and controls wait until the window has been handed to the window
  // manager (its first show), and are made before the loop gets to the window's first paint.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // Hiding the frame sends the same event, hence the test of IsShown. If somebody has already
    // set up the pane through CameraPane, nothing is left to do here.
    if (event.GetEventObject() != this || !event.IsShown() || cameraPaneConfigured_) return;
    // The map request goes out now: left in the connection's buffer it would wait for the
    // groups below.
    ui::SendPendingDisplayRequests();
    // Both conditions are tested again in the deferred call, because in the meantime CameraPane
    // may have done the set-up or the frame may have started to close.
    CallAfter([this] {
      if (!cameraPaneConfigured_ && !destroying_) ConfigureCameraPane();
    });
  });
}

// Fills the environment with settings and callbacks, then hands it to the pane in one piece. The
// settings are read now and stay as they are in the environment, while the callbacks look at the
// live window when they run.
void CMainFrame::ConfigureCameraPane() {
  camerapane::CameraPaneWindow* pane = CameraPaneAsMade();
  if (!pane || cameraPaneConfigured_) return;
  // Set before the work starts, so that a call to CameraPane during the set-up finds the flag and
  // does not begin a second one.
  cameraPaneConfigured_ = true;
  camerapane::CameraPaneEnvironment env;
  // A plain pointer into the context, like those to the nosepiece list and the trigger state
  // below: the pane borrows them, so the context has to outlive it.
  env.profile = context_.profile.get();
  env.astronomy = setup_.astronomy;
  env.rgbGain = context_.settings.rgbGain;
  env.editionDeviceType = setup_.edition.oem.camerasidebar;
  env.editionHiddenGroups = setup_.edition.hiddenCameraGroups;
  // The nosepiece counts as present when the list is in use and also holds at least one objective.
  env.nosepiece = context_.noseList.InUse() && !context_.noseList.objectives.empty();
  env.afStep = context_.startup.afStep;
  env.diagnostic = [](std::uint8_t level, const wxString& text) { shell::DiagnosticLine(level, text); };
  // The start-up data keeps this function as an untyped address, so the signature in the cast has
  // to match the real function; the compiler cannot check it. Without an address the callback
  // stays empty.
  if (const auto lensName = reinterpret_cast<const char* (*)(int)>(context_.startup.camera.lensName))
    env.lensName = [lensName](int lensId) { return lensName(lensId); };
  if (context_.capture.devices) env.enumDevices = context_.capture.devices->EnumV2();
  // The filter wheel is opened as a device of its own; the objective list is the application's.
  if (const auto open = reinterpret_cast<HVondra (*)(const vondra_char16*)>(context_.startup.camera.open))
    env.accessories.openDevice = [open](const std::u16string& id) { return open(id.c_str()); };
  env.accessories.noseList = &context_.noseList;
  env.accessories.objectiveChanged = [this] { OnMagnificationsChanged(0, 1); };
  env.accessories.editorOpen = [this] { return NoseEditorOpen(); };
  env.accessories.calibrateObjective = [this](std::size_t index) { CalibrateCurrentObjective(index); };
  // The switch is posted to the frame, with 1 or 0 for show in the first parameter and the
  // overlay's kind in the second, so the pane does not wait for the drawing.
  env.overlay = [this](bool show, std::int32_t kind) {
    shell::PostShellMessage(MessageHandle(), shell::kMsgOverlaySwitch, show ? 1 : 0, kind);
  };
  // The command is handled later from the event loop and takes the frame's full routing. The local
  // event may go out of scope, since AddPendingEvent queues a copy.
  env.command = [this](int command) {
    wxCommandEvent event(wxEVT_MENU, command);
    GetEventHandler()->AddPendingEvent(event);
  };
  // The button is shown for exactly 1. A missing entry reads as 0, and a missing profile or
  // another number also leaves it off.
  env.quickSaveButton = context_.profile && context_.profile->GetInt("CameraSidebar", "button", 0) == 1;
  env.quickSaveMode = context_.settings.cameraSidebarButton;
  // The camera's own record button records quickly on the live window.
  env.startStopRecording = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->StartStopRecording(true);
  };
  // Unlike env.command, this goes straight to the live window, whichever document window is
  // active. False tells the pane that there was no live window to take the command.
  env.liveCommand = [this](int command) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live) return false;
    wxCommandEvent event(wxEVT_MENU, command);
    live->GetEventHandler()->AddPendingEvent(event);
    return true;
  };
  if (const auto getDevice = setup_.networkGetDevice)
    env.getNetworkDevice = [getDevice](void* camera, TarnelmDeviceInfo& out) {
      // The network function takes its output first and the camera second, and signals failure
      // with a null pointer. The wrapper swaps the arguments and turns the pointer into a bool.
      return getDevice(&out, camera) != nullptr;
    };
  env.getNetworkParam = setup_.networkGetPara;
  env.network = camerapane::NetworkCameraCalls::Bind(setup_.networkEntry);
  env.exposure.putNetworkParam = setup_.networkPutPara;
  env.exposure.defaultMaxAeGain = context_.startup.defaultAeTarget;
  env.exposure.decimalSeparator = context_.startup.decimalSeparator;
  env.exposure.startExposureProgress = [this](std::uint32_t tenths) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()))
      live->StartExposureProgress(tenths, frames::CountdownMode::Single);
  };
  // Asks for the window itself, so a live frame of another class counts here too, while the
  // callbacks that act on the live window need a CVideoFrame.
  env.liveWindowExists = [this] { return LiveWindow() != nullptr; };
  env.autoFocusStarted = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->MarkAutoFocusStarted();
  };
  // The message is posted only when the live window has a handle to receive it. The bool lets the
  // pane tell a posted message from one that found no receiver.
  env.postToLiveWindow = [this](std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live || !live->FrameHandle()) return false;
    shell::PostShellMessage(live->FrameHandle(), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    return true;
  };
  env.codecCount = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->CodecCount() : 0;
  };
  // The live window follows a flip by drawing its picture and overlays again.
  env.liveFlipChanged = [this](int) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->RepaintView();
  };
  // Without a live window the pane gets an error code instead of a silent success, here as in the
  // binning and codec callbacks. The second parameter is left unnamed because the rotation does
  // not depend on it.
  env.setLiveRotation = [this](std::int32_t degrees, bool) -> HRESULT {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->SetCameraRotation(degrees) : E_UNEXPECTED;
  };
  env.setLiveBinning = [this](std::int32_t value, bool forced) -> HRESULT {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->SetLiveBinning(value, forced) : E_UNEXPECTED;
  };
  env.resetLiveView = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->ResetLiveView();
  };
  // The file name is derived from the live device's name and placed in the user's data folder. If
  // either part is missing the path is empty; joining them regardless would give a bare folder or
  // a relative file name.
  env.propertyPresetFile = [this]() -> std::filesystem::path {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    const std::filesystem::path folder = settings::UserDataFolderPath(context_.names.company, context_.names.application);
    const std::string name = live ? camerapane::PropertyPresetFileName(live->Device().name.utf8_string()) : std::string();
    return folder.empty() || name.empty() ? std::filesystem::path() : folder / name;
  };
  env.triggerMode = [this] { return context_.capture.trigger.Triggered() ? 1 : 0; };
  // The trigger group owns the program's trigger state and drives the live window's texts.
  env.trigger.state = &context_.capture.trigger;
  // The pane works on the program's own sequence by address. The trigger sheet below receives the
  // same address, so both see the same steps.
  env.trigger.sequence = &context_.capture.triggerSequence;
  env.trigger.statusText = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->UpdateStatusText();
  };
  env.trigger.exposureProgress = [this](std::uint32_t tenths, std::int32_t mode) {
    // The mode arrives as a number and is limited to 0 to 3 before it becomes a CountdownMode: -1
    // turns into 0, and 7 into 3.
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()))
      live->StartExposureProgress(tenths, static_cast<frames::CountdownMode>(std::clamp(mode, 0, 3)));
  };
  env.trigger.restartExposureProgress = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->RestartExposureProgress();
  };
  // The same notice is sent for changes in the trigger group, in the trigger sheet's output and in
  // the capture format.
  env.trigger.settingsChanged = [this] { capture::TriggerSettingsChanged(context_.capture); };
  env.trigger.startTriggerRecording = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live && live->StartTriggerRecording();
  };
  env.trigger.stopTriggerRecording = [this] {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->StopTriggerRecording();
  };
  env.trigger.openTriggerSheet = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    const camerapane::CameraPaneWindow* pane = CameraPane();
    // The sheet needs a live window with an engine session and the pane's camera model; if one of
    // them is missing, it does not open.
    if (!live || !live->Capture() || !pane) return;
    triggersheet::TriggerSheetSetup sheet;
    sheet.context = &context_;
    sheet.camera = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
    // The line count and the capture format are taken as values at this moment; a change in the
    // pane after the sheet has opened does not reach these two fields.
    sheet.ioLineCount = pane->Context().model.ioCtrol;
    sheet.captureFormat = pane->GetCaptureFormat();
    sheet.outputChanged = [this] { capture::TriggerSettingsChanged(context_.capture); };
    sheet.sequence = &context_.capture.triggerSequence;
    sheet.sequencerSupported = context_.capture.trigger.capabilities.sequencer;
    // The model's name is optional and stored as UTF-16 under the camera library's own character
    // type. With a null name the sheet's model name stays empty.
    if (const vondra_char16* name = pane->Context().model.name)
      sheet.modelName = wxString::FromUTF8(platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(name)));
    sheet.showSequenceCount = [this](std::uint32_t steps) {
      // The pane is looked up anew instead of capturing the pointer from above, since this
      // callback runs later, while the sheet is in use.
      camerapane::CameraPaneWindow* p = CameraPane();
      if (!p) return;
      // Three group classes share one dialog type. The cast drops those the pane has not made, so
      // the loop reaches the trigger group in use without knowing which camera is attached.
      for (auto c : {camerapane::DialogClass::Trigger8, camerapane::DialogClass::Trigger13,
                     camerapane::DialogClass::Trigger15})
        if (auto* group = dynamic_cast<camerapane::CCameraTriggerDlg*>(p->Dialog(c))) group->ShowSequenceCount(steps);
    };
    const capture::TriggerCapabilities& offered = context_.capture.trigger.capabilities;
    sheet.advanced.mixSupported = offered.mix;
    sheet.advanced.exposureActiveSupported = offered.exposureActive;
    sheet.advanced.uartSupported = offered.uart;
    // Passed by address, so what the sheet writes lands directly in the program's trigger state,
    // while the three support flags above are plain values.
    sheet.advanced.triggerMix = &context_.capture.trigger.mix;
    sheet.advanced.uart = live->UartBytes();
    // A negative height becomes 0 before the conversion to unsigned; -1 would otherwise turn into
    // 4294967295.
    sheet.advanced.fullHeight = static_cast<std::uint32_t>(std::max(0, live->Geometry().full.height));
    sheet.advanced.refreshTriggerMode = [this] {
      camerapane::CameraPaneWindow* p = CameraPane();
      if (!p) return;
      for (auto c : {camerapane::DialogClass::Trigger8, camerapane::DialogClass::Trigger13,
                     camerapane::DialogClass::Trigger15})
        if (auto* group = dynamic_cast<camerapane::CCameraTriggerDlg*>(p->Dialog(c))) group->RefreshTriggerMode();
    };
    // The live window is looked up when the callback runs, not captured from the opening, and the
    // message is posted only if that window still exists and has a handle.
    sheet.advanced.refreshLiveView = [this](int wParam) {
      if (auto* frame = dynamic_cast<frames::CVideoFrame*>(LiveWindow()); frame && frame->FrameHandle())
        shell::PostShellMessage(frame->FrameHandle(), frames::kMsgLivePictureFlipped, static_cast<WPARAM>(wParam), 0);
    };
    triggersheet::ShowTriggerSheet(live, std::move(sheet));
  };
  env.trigger.retryEnabled = context_.startup.triggerRetryEnabled;
  env.trigger.serviceMode = context_.capture.serviceMode;
  env.captureFormatChanged = [this] { capture::TriggerSettingsChanged(context_.capture); };
  env.setLiveCodec = [this](std::int32_t codec) -> HRESULT {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->SetCameraCodec(codec) : E_UNEXPECTED;
  };
  env.liveCodecCode = [this](std::uint32_t* code) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    // On false the caller's code is left untouched, so the result has to be tested before the code
    // is used.
    if (!live || !live->Capture()) return false;
    *code = ravek_get_fourcc(live->Capture());
    return true;
  };
  using GigeReadFn = HRESULT (*)(const vondra_char16*, const char*, int, void*);
  using GigeWriteFn = HRESULT (*)(const vondra_char16*, const char*, int, const void*);
  // The two GigE functions are kept as untyped addresses as well. Each wrapper is set only when
  // its address exists, and the id's character pointer is lent for the duration of the call.
  if (auto* read = reinterpret_cast<GigeReadFn>(setup_.gigeReadId))
    env.menu.gigeReadId = [read](const std::u16string& id, const char* key, int length, void* data) {
      return read(id.c_str(), key, length, data);
    };
  if (auto* write = reinterpret_cast<GigeWriteFn>(setup_.gigeWriteId))
    env.menu.gigeWriteId = [write](const std::u16string& id, const char* key, int length, const void* data) {
      return write(id.c_str(), key, length, data);
    };
  // The id is turned from wxString into UTF-16, the form the two GigE wrappers above take. Without
  // a live window it is empty.
  env.menu.liveCameraId = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? platform::Utf8ToUtf16(live->Device().id.utf8_string()) : std::u16string();
  };
  // Posted to the frame, so the device list is dealt with after the pane's menu action has
  // returned.
  env.menu.deviceListChanged = [this] { shell::PostShellMessage(MessageHandle(), shell::kMsgDeviceListChanged, 0, 0); };
  // A UVC camera's device path is its id in the live window.
  env.devicePath = [this] {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    return live ? live->Device().id : wxString();
  };
  // The region group reaches the live window's view and camera.
  camerapane::LiveRoiHost roi;
  // Gives the region group what it needs to know about the picture. An empty result means that
  // there is no region to work on: no live window, a playback window, or a window without a view.
  roi.view = [this]() -> std::optional<camerapane::LiveRoiView> {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live || live->IsPlayback() || !live->LiveView()) return std::nullopt;
    const frames::LiveGeometry& g = live->Geometry();
    camerapane::LiveRoiView v;
    // At least 1, because the edges below are multiplied by it; a binning of 0 would collapse the
    // rectangle to nothing.
    v.bin = std::max(g.binning, 1);
    // What Apply would give the camera, so the size and the typed values are the camera's.
    if (const auto r = live->RegionToApply()) {
      // Scales an edge from the binned picture back to full sensor pixels: with binning 2 an edge
      // at 100 becomes 200.
      const auto unbinned = [&v](std::int32_t e) { return static_cast<float>(e) * static_cast<float>(v.bin); };
      v.rect = camerapane::RoiEdges{unbinned((*r)[0]), unbinned((*r)[1]), unbinned((*r)[2]), unbinned((*r)[3])};
    }
    v.supported = live->LiveRoiSupported();
    v.liveWidth = frames::LiveImageWidth(g);
    v.liveHeight = frames::LiveImageHeight(g);
    // A quarter turn swaps the sides of the bounds: a picture of 1920 by 1080 turned by 90 degrees
    // is bounded by 1080 by 1920. At 0 and 180 degrees the sides stay as they are.
    const bool turned = g.rotation == 90 || g.rotation == 270;
    // With a region active the camera's picture is the region, so the bounds come from the
    // region's size and not from the full video size.
    const frames::LiveSize picture = g.roiOn ? frames::LiveSize{g.roiWidth, g.roiHeight} : g.video;
    v.boundWidth = turned ? picture.height : picture.width;
    v.boundHeight = turned ? picture.width : picture.height;
    return v;
  };
  roi.setRect = [this](const camerapane::RoiEdges& r) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()))
      live->SetRegionRect(frames::OverlayRect{r.left, r.top, r.right, r.bottom});
  };
  roi.setLiveRoi = [this](bool apply) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->SetLiveRoi(apply);
  };
  roi.applyPreset = [this](const std::array<std::int32_t, 4>& rect) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow())) live->ApplyPresetRoi(rect);
  };
  // A trigger run in whatever stage other than Idle counts as capturing.
  roi.triggerCapturing = [this] { return context_.capture.trigger.run != capture::TriggerRun::Idle; };
  // The region callbacks have to be complete by this call, which builds the dialogs around them.
  // The environment is then moved into the pane and must not be used afterwards.
  env.dialogs = camerapane::BuiltCameraDialogs(roi, context_.profile.get());
  pane->Configure(std::move(env));
  // Message 1524 of the preferences: the next camera rebuilds the groups.
  pane->Bind(shell::EVT_SHELL_MESSAGE, [pane](shell::ShellMessageEvent& e) {
    // Other shell messages are skipped so that further handlers receive them. The handler is bound
    // on the pane itself, so the captured pointer cannot outlive the pane.
    if (e.Message() == 1524)
      pane->OnSidebarChanged();
    else
      e.Skip();
  });
}

// --- status bar ------------------------------------------------------------------------

bool CMainFrame::LiveCameraHasTemperature() const {
  auto frame = context_.capture.liveFrame.Acquire();
  if (!frame || !frame->Camera()) return false;
  capture::CameraObject* camera = frame->Camera();
  // The model's flag answers without a request to the camera; a model that is unknown or lacks the
  // flag leads on to the trial below.
  if (const VondraModel* model = camera->query_Model();
      model && (model->flags & VONDRA_FLAG_SENSOR_TEMPERATURE))
    return true;
  // The value read is thrown away. What counts is whether the camera answers the request at all,
  // which also finds cameras whose model does not announce a sensor.
  std::int16_t temperature = 0;
  return SUCCEEDED(camera->get_Temperature(&temperature));
}

// Builds the callbacks the live window uses to reach the frame and the pane. They ask CameraPane
// at each call, which may set up the pane on first use; without a pane, notices are dropped and
// questions are answered with false or 0.
frames::LiveFrameHost CMainFrame::LiveHost() {
  frames::LiveFrameHost host;
  // Posted instead of handled here, because OnLiveCaptureFailure closes the very window that is
  // making this call. The engine's media text is fetched now and just for a missing module; for
  // other results it stays empty.
  host.startFailed = [this](const wxString& name, bool isFile, std::uint32_t result) {
    shell::PostOwnedMessage(MessageHandle(), shell::kMsgLiveCaptureFailure, 0,
                            std::make_unique<FailurePayload>(LiveCaptureFailure{
                                name, isFile, result,
                                result == static_cast<std::uint32_t>(RAVEK_E_MODULE_MISSING)
                                    ? wxString::FromUTF8(ravek_media_error())
                                    : wxString()}));
  };
  host.deviceGone = [this](const wxString& name) {
    ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_cameragone"), name), wxOK | wxICON_EXCLAMATION,
                       context_.names.application);
  };
  host.commandStatesChanged = [this] { shell::PostShellMessage(MessageHandle(), kMsgRefreshCommandUI, 1, 0); };
  // The region group, while open, shows the size of the rectangle being drawn.
  host.roiChanged = [this] {
    if (auto* pane = CameraPane())
      if (auto* dialog = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi)))
        dialog->ShowRoiSize();
  };
  host.cameraAttached = [this](RavekCapture* capture, void* camera, std::int32_t kind, std::int32_t family,
                               const void* model) {
    // The pane gets the session first, with the family flags worked out from the session and the
    // family number. The model arrives as an untyped pointer and is cast back to its type.
    if (auto* pane = CameraPane())
      pane->AttachCamera(capture, camera, kind, camerapane::FamilyFlagsOfSession(capture, family),
                         static_cast<const VondraModel*>(model));
    // With the astronomy switch the histogram pane follows the live camera of the camera
    // library; any other session, and the end of one, empties it.
    if (context_.edition.switches.ascom)
      if (auto* histogram = dynamic_cast<processing::HistogramPaneWindow*>(context_.processing.histogramPane.get())) {
        // Kind 1 with a camera marks a session of the camera library, and just then may the
        // untyped pointer be read as an ICam. In other cases the histogram gets null and -1.
        const bool library = kind == 1 && camera;
        histogram->AttachCamera(library ? static_cast<vondra::ICam*>(camera) : nullptr, library ? 1 : -1);
      }
  };
  host.paneEvent = [this](frames::PaneGroup group, std::intptr_t code, std::intptr_t value) {
    // Events of these four groups go to a router that needs the code alone, so their value is
    // dropped. Camera parameter events, further down, pass on both code and value.
    if (group == frames::PaneGroup::FlatField || group == frames::PaneGroup::DarkField ||
        group == frames::PaneGroup::FixedPatternNoise || group == frames::PaneGroup::HistogramRange) {
      if (auto* pane = CameraPane()) camerapane::RouteGroupCameraEvent(*pane, code);
      return;
    }
    // Groups not named in this callback are ignored here.
    if (group != frames::PaneGroup::CameraParameter) return;
    if (auto* pane = CameraPane()) pane->OnCameraParamChanged(code, value);
  };
  // The result goes back to the live window. Without a pane it is false, the same answer as from a
  // pane that declines the frame.
  host.triggerFrame = [this](bool arrived) {
    auto* pane = CameraPane();
    return pane && pane->OnTriggerFrame(arrived);
  };
  host.deviceStatus = [this](std::uint32_t bits) {
    if (auto* pane = CameraPane()) pane->OnDeviceStatus(bits);
  };
  host.recordingState = [this](bool recording) {
    if (auto* pane = CameraPane()) pane->BroadcastStateMask(recording, 0x1);  // bit 1: the engine records
  };
  host.correctionProgress = [this](bool dark, std::uint32_t done, std::uint32_t total) {
    if (auto* pane = CameraPane()) camerapane::ShowEngineCorrectionProgress(*pane, dark, done, total);
  };
  host.temperatureRead = [this](std::int64_t seconds, std::int16_t tenths) {
    if (auto* pane = CameraPane()) pane->AppendTemperature(seconds, tenths);
  };
  // The exposure countdown is drawn in the frame's status bar, so this works without the camera
  // pane.
  host.exposureProgress = [this](const wxString& text, std::int32_t show, std::int32_t percent) {
    SetStatusProgress(text, show, percent);
  };
  // The same network entry points as given to the pane in ConfigureCameraPane, so both sides talk
  // to the camera through the same functions.
  host.networkParam = setup_.networkGetPara;
  host.networkCaptureSize = setup_.networkGetCapSize;
  host.networkEntry = setup_.networkEntry;
  host.captureFormat = [this] {
    const auto* pane = CameraPane();
    return pane ? pane->GetCaptureFormat() : 0;
  };
  host.stillGrabNeeded = [this] {
    const auto* pane = CameraPane();
    return pane && pane->IsStillGrabNeeded();
  };
  host.afGroupCollapsed = [this] {
    const auto* pane = CameraPane();
    return pane && pane->IsAfGroupCollapsed() != 0;
  };
  host.roiChanged = [this] {
    if (auto* pane = CameraPane())
      if (auto* roi = dynamic_cast<camerapane::CCameraRoiDlg*>(pane->Dialog(camerapane::DialogClass::Roi)))
        roi->ShowRoiSize();
  };
  host.showCameraPane = [this] { ShowPane(kPaneCamera); };
  host.paneState = [this](bool set, std::uint32_t bits) {
    if (auto* pane = CameraPane()) pane->BroadcastStateMask(set, bits);
  };
  // A second name for the same callback. It copies paneState, so the assignment above has to come
  // first.
  host.stateMask = host.paneState;
  // Time-lapse pictures are saved through the outlet (see SetUpSaving).
  host.captureOutlet = captureOutlet_;
  return host;
}

// Handles the failure posted by startFailed. The window is closed before the box is shown, because
// the box is modal and would otherwise keep the dead window standing behind it; the forced close
// leaves the window no veto.
void CMainFrame::OnLiveCaptureFailure(const LiveCaptureFailure& failure) {
  // The live window that failed to start closes.
  if (wxWindow* live = LiveWindow()) live->Close(true);
  // The texts are looked up through the two callbacks, one for the program's own messages and one
  // for system error codes. The result can be empty, in which case the window closes without a
  // message.
  const auto box = LiveFailureBox(
      failure, [](std::string_view key) { return ui::UiText(key); },
      [](std::uint32_t code) { return ui::SystemErrorText(code); });
  if (box) ui::ShowMessageBox(this, box->text, wxOK | wxICON_EXCLAMATION, context_.names.application);
}

}  // namespace lumavist::mainframe
