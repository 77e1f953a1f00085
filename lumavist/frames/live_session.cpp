#include "frames/live_session.h"

#include <algorithm>

#include "context/app_context.h"
#include "frames/live_window.h"
#include "frames/still_grab.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "tarnelm/tarnelm.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

namespace lumavist::frames {
namespace {

std::u16string Wide(const wxString& text) { return platform::Utf8ToUtf16(text.utf8_string()); }

std::vector<LiveSize> Sizes(std::int32_t count, const RavekCapability* list) {
  std::vector<LiveSize> sizes;
  for (std::int32_t i = 0; list && i < count; ++i) sizes.push_back({list[i].width, list[i].height});
  return sizes;
}

using GetDeviceFn = void* (*)(void*, void*);

}  // namespace

LiveSession::LiveSession(LiveWindow& window, AppContext& context, const LiveFrameHost& host)
    : window_(window), context_(context), host_(host) {}

std::int32_t LiveSession::State() const { return capture_ ? ravek_get_state(capture_) : RAVEK_STATE_IDLE; }

bool LiveSession::IsPreviewing() const { return capture_ && ravek_fpreviewing(capture_); }

bool LiveSession::Streaming() const { return capture_ && (ravek_fpreviewing(capture_) || ravek_fcapturing(capture_)); }

LiveSession::HookGuard LiveSession::EnterFrameHook() {
  ++inUse_;
  ++framesReady_;
  return HookGuard{inUse_};
}

void LiveSession::OpenDevice(const LiveDevice& device) {
  if (window_.LiveView()) window_.LiveView()->CloseCompanionWindows();
  if (device.id.empty()) return;
  const std::int32_t state = State();
  if (capture_ && state != RAVEK_STATE_IDLE && state != RAVEK_STATE_FILE_ENDED) return;  // dropped
  End();
  device_ = device;
  // The engine's queued messages of an ended session are dropped only while no session
  // runs: after one, the start waits for them to pass.
  if (!hadSession_)
    Start();
  else
    shell::PostShellMessage(window_.FrameHandle(), kMsgStartLiveSession, 0, 0);
}

void LiveSession::OpenVideo(const wxString& path, bool stream) {
  OpenAddress(path, stream ? RAVEK_KIND_NETWORK_STREAM : RAVEK_KIND_VIDEO_FILE);
}

void LiveSession::OpenBroadcast(const wxString& address) { OpenAddress(address, RAVEK_KIND_BROADCAST); }

void LiveSession::OpenAddress(const wxString& path, std::int32_t kind) {
  if (window_.LiveView()) window_.LiveView()->CloseCompanionWindows();
  if (path.empty()) return;
  const std::int32_t state = State();
  if (capture_ && state != RAVEK_STATE_IDLE && state != RAVEK_STATE_FILE_ENDED) return;
  End();
  device_ = LiveDevice{path, path, kind, 0, 0};
  shell::PostShellMessage(window_.FrameHandle(), kMsgStartLiveSession, 0, 0);
}

void LiveSession::Start() {
  if (capture_ || device_.id.empty()) return;
  const std::int32_t interpolation = std::clamp(context_.settings.videoInterp, -1, 4);
  const std::u16string id = Wide(device_.id);
  const std::u16string name = Wide(device_.name);
  void* frameWindow = window_.FrameHandle();
  void* viewWindow = window_.ViewHandle();
  if (device_.kind == RAVEK_KIND_VIDEO_FILE) {
    capture_ = ravek_file(frameWindow, viewWindow, interpolation, id.c_str());
  } else {
    RavekDeviceEntry entry{id.c_str(), name.c_str(), device_.kind, device_.family, {nullptr}};
    entry.flags = device_.flags;
    capture_ = ravek_device(frameWindow, viewWindow, interpolation, &entry);
  }
  // Without a session the window stays open and empty.
  if (!capture_) return;
  hadSession_ = true;
  SetState(true);
  // A new session starts free-running; in service mode a camera that takes triggers
  // starts in the mode kept for it.
  context_.capture.trigger.mode = capture::TriggerMode::Video;
  context_.capture.trigger.run = capture::TriggerRun::Idle;
  if (device_.kind == RAVEK_KIND_CAMERA_LIBRARY)
    context_.capture.trigger.mode = capture::StartTriggerMode(
        context_.capture.serviceMode, device_.flags,
        context_.profile ? context_.profile->GetInt("CameraTrigger", "Trigger", 0) : 0);
  triggerFrames_ = 0;
  const auto setting = [this](const char* key, std::int32_t def) {
    return context_.profile ? context_.profile->GetInt("Settings", key, def) : def;
  };
  const HRESULT hr = ravek_start(capture_, ClampBufferCount(setting("FrontEnd", 4)), ClampBufferCount(setting("BackEnd", 3)),
                                 static_cast<std::int32_t>(context_.capture.trigger.mode));
  if (FAILED(hr)) {
    const wxString failedName = displayName_;
    End();
    if (host_.startFailed) host_.startFailed(failedName, device_.kind == RAVEK_KIND_VIDEO_FILE, static_cast<std::uint32_t>(hr));
    return;
  }
  // The trigger group learns the new camera's capabilities afresh.
  context_.capture.trigger.capabilities = {};
  libraryFacts_ = {};
  BorrowCamera();
  window_.RefreshTriggerCapture();
  roiSupported_ = false;
  hisTriggerSource_ = false;
  hisLevel_ = 0;
  if (device_.kind == RAVEK_KIND_CAMERA_LIBRARY) {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    roiSupported_ = camera_ && camera_->Roi(x, y, w, h);
  } else if (device_.kind == RAVEK_KIND_UVC) {
    std::int32_t level = 0;
    if (device_.family == kSourceFamilyHis && SUCCEEDED(ravek_get_his(capture_, 20, &level)) && level > 0)
      hisLevel_ = level;
    hisTriggerSource_ = hisLevel_ > 0;
    roiSupported_ = device_.family == kSourceFamilyQuib || hisTriggerSource_;
  }
  window_.LoadHisFocusZone();
  networkFlags_ = ReadNetworkRecordFlags();
  if (device_.kind == RAVEK_KIND_NETWORK_CAMERA) window_.LoadNetworkFocusZone();
  if (host_.cameraAttached) {
    auto* cam = device_.kind == RAVEK_KIND_CAMERA_LIBRARY
                    ? static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr))
                    : nullptr;
    // A network camera goes as the network library's handle.
    void* handle = device_.kind == RAVEK_KIND_NETWORK_CAMERA ? ravek_get_interface(capture_, nullptr) : cam;
    if (device_.kind == RAVEK_KIND_NETWORK_CAMERA) paneNetworkCamera_ = handle;
    host_.cameraAttached(capture_, handle, device_.kind, device_.family, cam ? cam->query_Model() : nullptr);
  }
  LoadGeometry();
  window_.ShowLivePicture(true);
  window_.UpdateInfoPanes();
  if (window_.IsPlayback()) window_.StartTimer(kTimerSeekBar, kSeekBarMs);
  window_.StartTimer(kTimerStatus, kStatusMs);
  window_.OnSessionStarted();
  window_.Window().Layout();
}

void LiveSession::SetState(bool started) {
  if (destroying_) return;
  const wxString base = ui::UiText("ids_video");
  if (started) {
    displayName_ = LiveDisplayName(device_.name, device_.kind == RAVEK_KIND_VIDEO_FILE);
    window_.Window().SetTitle(wxString::Format("%s [%s]", base, displayName_));
    if (context_.view.setStatusText) context_.view.setStatusText(kPaneLiveName, displayName_);
    window_.StartTimer(kTimerKeepAwake, kKeepAwakeMs);
    return;
  }
  window_.Window().SetTitle(base);
  displayName_.clear();
  geometry_ = LiveGeometry{};
}

void LiveSession::End() {
  // What works on the session stops first: the ST4 test, a time-lapse run, the timers, a
  // pending still, the live view's picture.
  window_.OnSessionEnding();
  if (!capture_) return;
  // The camera pane lets the camera go before the session does.
  if (host_.cameraAttached) host_.cameraAttached(nullptr, nullptr, 0, 0, nullptr);
  // No hook may take the camera object once the session goes; ravek_free returns once no
  // callback of the session runs any more, and only then is the object dropped.
  cameraView_ = nullptr;
  paneNetworkCamera_ = nullptr;
  window_.ClearTriggerCapture();
  ravek_free(capture_);
  capture_ = nullptr;
  camera_.reset();
  roiSupported_ = false;
  hisTriggerSource_ = false;
  hisLevel_ = 0;
  networkFlags_ = 0;
  window_.ClearLivePanes();
  SetState(false);
}

void LiveSession::BorrowCamera() {
  if (device_.kind != RAVEK_KIND_CAMERA_LIBRARY) return;
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr));
  if (!cam) return;
  camera_ = std::make_unique<capture::VondraCameraObject>(*cam);
  cameraView_ = camera_.get();
  const std::int32_t realTime = context_.profile ? context_.profile->GetInt("Settings", "RealTime", 1) : 1;
  camera_->put_RealTime(realTime != 0 ? 1 : 0);
  if (const VondraModel* model = cam->query_Model()) {
    LibraryCameraCalls calls;
    calls.optionAnswered = [cam](std::uint32_t option) { return cam->get_Option(option, nullptr) != E_NOTIMPL; };
    calls.queryValue = [cam](const char* name) { return cam->query_Value(name); };
    calls.ioAnswered = [cam](std::uint32_t type) {
      int out = 0;
      return cam->IoControl(0, type, 0, &out) != E_NOTIMPL;
    };
    calls.putHz = [cam](int mode) { return cam->put_HZ(mode); };
    calls.focusMotor = [cam](VondraFocusMotor* motor) { return cam->get_FocusMotor(motor); };
    std::u16string modelName;
    if (model->name)
      for (const vondra_char16* c = model->name; *c && modelName.size() < 64; ++c) modelName.push_back(*c);
    libraryFacts_ = StartLibrarySession(calls, *model, modelName, context_.edition.switches.ascom, context_.profile.get());
    context_.capture.trigger.capabilities = libraryFacts_.capabilities;
  }
  if (camera_->HasTemperature()) {
    window_.StartTimer(kTimerTemperature, kTemperatureMs);
    window_.UpdateTemperature();
  }
}

void LiveSession::ReborrowNetworkCamera() {
  if (device_.kind != RAVEK_KIND_NETWORK_CAMERA || !capture_) return;
  void* camera = ravek_get_interface(capture_, nullptr);
  if (camera == paneNetworkCamera_) return;
  paneNetworkCamera_ = camera;
  networkFlags_ = ReadNetworkRecordFlags();
  if (host_.cameraAttached) host_.cameraAttached(capture_, camera, device_.kind, device_.family, nullptr);
}

void LiveSession::LoadGeometry() {
  if (camera_) {
    // A camera-library camera: sizes, ratio, region, binning and rotation from the camera.
    LiveGeometry g;
    const VondraModel* model = camera_->query_Model();
    if (model && model->preview > 0)
      g.full = {static_cast<std::int32_t>(model->res[0].width), static_cast<std::int32_t>(model->res[0].height)};
    if (const auto video = camera_->Video()) {
      g.video = {video->width, video->height};
      g.ratioNumerator = video->ratioNumerator;
      g.ratioDenominator = video->ratioDenominator;
      if (model && video->index < 16 && video->index < model->preview)
        g.video = {static_cast<std::int32_t>(model->res[video->index].width),
                   static_cast<std::int32_t>(model->res[video->index].height)};
      if (video->roiWidth > 0 && video->roiHeight > 0)
        SetLiveRoiState(g, static_cast<std::int32_t>(video->roiWidth), static_cast<std::int32_t>(video->roiHeight),
                        static_cast<std::int32_t>(video->roiX), static_cast<std::int32_t>(video->roiY));
    }
    std::int32_t w = 0, h = 0;
    if (ravek_video_size(capture_, &w, &h) && w > 0 && h > 0) g.video = {w, h};
    if (g.full.width <= 0) g.full = g.video;
    if (ravek_still_size(capture_, &w, &h)) g.still = {w, h};
    g.stillFull = g.full;
    std::int32_t option = 0;
    if (camera_->get_Option(VONDRA_OPTION_BINNING, &option) == S_OK && (option & 0xF) > 0) g.binning = option & 0xF;
    if (camera_->get_Option(VONDRA_OPTION_ROTATE, &option) == S_OK &&
        (option == 0 || option == 90 || option == 180 || option == 270))
      g.rotation = option;
    geometry_ = g;
    ravek_put_size(capture_, LiveImageWidth(geometry_), LiveImageHeight(geometry_));
    window_.UpdateEngineScale();
    return;
  }
  LiveGeometry g;
  RavekCapability* list = nullptr;
  const std::int32_t count = ravek_get_capability(capture_, &list);
  g.full = LargestSize(Sizes(count, list));
  ravek_free_capability(list);
  std::int32_t w = 0, h = 0;
  if (ravek_video_size(capture_, &w, &h)) g.video = {w, h};
  if (count <= 0) g.full = g.video;
  list = nullptr;
  const std::int32_t stills = ravek_get_still_capability(capture_, &list);
  g.stillFull = StillFullSize(Sizes(stills, list));
  ravek_free_capability(list);
  if (ravek_still_size(capture_, &w, &h)) g.still = {w, h};
  std::int32_t rx = 0, ry = 0, rw = 0, rh = 0;
  if (SUCCEEDED(ravek_get_roi(capture_, &rx, &ry, &rw, &rh)) && rw > 0 && rh > 0) SetLiveRoiState(g, rw, rh, rx, ry);
  g.binning = engineBinning_;
  geometry_ = g;
  ravek_put_size(capture_, LiveImageWidth(geometry_), LiveImageHeight(geometry_));
  window_.UpdateEngineScale();
}

void LiveSession::ToggleFreeze() {
  if (!capture_) return;
  const std::int32_t state = ravek_get_state(capture_);
  if (state == RAVEK_STATE_RUNNING) {
    ravek_put_state(capture_, RAVEK_STATE_FROZEN);
    if (host_.commandStatesChanged) host_.commandStatesChanged();
  } else if (state == RAVEK_STATE_FROZEN || (state == RAVEK_STATE_FILE_ENDED && device_.kind == RAVEK_KIND_VIDEO_FILE)) {
    ravek_put_state(capture_, RAVEK_STATE_RUNNING);
  }
}

void LiveSession::OnFrameShown(WPARAM wParam, LPARAM lParam) {
  if (wParam == 2) {
    ravek_moti_dx(capture_, wParam, lParam);
    return;
  }
  view::ImageViewWindow* v = window_.LiveView();
  if (wParam == 1 && v) {
    v->Refresh(false);
    // A session's first picture is painted now, not at the toolkit's next paint.
    if (lParam != 0 && framesAnnounced_ == 0) v->Update();
    // The thumbnail window's live cell follows every frame shown.
    context_.view.watchers.Notify(v, false);
  }
  if (lParam != 0) OnNewCameraFrame();
  // A profile line drawn on the live picture follows every frame, not only the first.
  if (v) v->RefreshProfileIfShown();
}

void LiveSession::OnNewCameraFrame() {
  ++framesAnnounced_;
  // A his camera with a level reports each frame to the trigger group.
  if (hisTriggerSource_) {
    if (host_.triggerFrame) host_.triggerFrame(true);
    return;
  }
  if (device_.kind != RAVEK_KIND_CAMERA_LIBRARY) return;
  window_.OnExposureFrame();
  capture::TriggerState& trigger = context_.capture.trigger;
  if (capture::CountsLiveFrame(trigger)) {
    ++triggerFrames_;
    switch (capture::UseOfCountedFrame(context_.settings.seqMode, window_.CaptureFormat() == kCaptureRaw)) {
      case capture::CountedFrameUse::StatusText:
        window_.UpdateStatusText();
        break;
      case capture::CountedFrameUse::CaptureStill:
        window_.CaptureStill();
        // A burst of frames makes one capture: the frames already waiting for the view are
        // counted and not handled again.
        for (const LPARAM waiting : shell::ShellMessageRouter::Queue().Remove(window_.ViewHandle(), kMsgEngineFrameShown))
          if (waiting != 0) {
            ++framesAnnounced_;
            ++triggerFrames_;
          }
        break;
      case capture::CountedFrameUse::Shown:
        break;
    }
  }
  if (trigger.Triggered()) {
    // Without a trigger group the window moves the run on itself.
    if (!host_.triggerFrame || !host_.triggerFrame(true)) OnTriggerStep(capture::OnTriggerFrame(trigger, true));
  }
  window_.RefreshTriggerCapture(false);
}

void LiveSession::OnTriggerStep(const capture::TriggerStep& step) {
  // Sending the trigger again is the camera pane's trigger group's; the window keeps its text.
  if (step.statusText) window_.UpdateStatusText();
}

bool LiveSession::RereadGeometry() {
  const LiveGeometry before = geometry_;
  LoadGeometry();
  geometry_.zoomNumerator = before.zoomNumerator;
  geometry_.zoomDenominator = before.zoomDenominator;
  const auto same = [](const LiveGeometry& a, const LiveGeometry& b) {
    return a.video == b.video && a.roiOn == b.roiOn && a.roiX == b.roiX && a.roiY == b.roiY &&
           a.roiWidth == b.roiWidth && a.roiHeight == b.roiHeight && a.binning == b.binning &&
           a.rotation == b.rotation && LiveImageWidth(a) == LiveImageWidth(b) &&
           LiveImageHeight(a) == LiveImageHeight(b);
  };
  if (same(before, geometry_)) return false;
  if (view::ImageViewWindow* v = window_.LiveView()) v->ResetLiveOverlays();
  return true;
}

void LiveSession::OnLiveSizeChanged(WPARAM width, LPARAM height) {
  // A new size, region, binning or rotation of the source: its sizes are read again.
  if ((width != 0 || height != 0) && !RereadGeometry()) return;
  window_.RestoreReticleCentre();
  window_.ShowLivePicture(true);
}

void LiveSession::StopOnFault(std::int32_t code) {
  // The engine's stop closes the camera object: the pane lets it go first, or a queued
  // group event would reach a freed camera.
  if (capture_ && host_.cameraAttached) host_.cameraAttached(nullptr, nullptr, 0, 0, nullptr);
  paneNetworkCamera_ = nullptr;
  ravek_stop(capture_, code);
  // ...and nothing of the window may reach it afterwards (an overlay switch, a status
  // update, a geometry reread): the next start borrows the new one.
  cameraView_ = nullptr;
  camera_.reset();
}

void LiveSession::OnCameraEvent(WPARAM code, LPARAM value) {
  const auto signedCode = static_cast<std::intptr_t>(code);
  const CameraEventPlan plan = PlanCameraEvent(device_.kind, signedCode, context_.capture.trigger.mode);
  if (plan.stop) window_.StopTimeLapseRun();
  if (plan.stop) StopOnFault(plan.stopCode);
  if (plan.stopExposureCountdown) window_.StartExposureProgress(0, CountdownMode::Stopped);
  if (plan.repaint) window_.RepaintView();
  if (plan.triggerFailed) {
    if (!host_.triggerFrame || !host_.triggerFrame(false))
      OnTriggerStep(capture::OnTriggerFrame(context_.capture.trigger, false));
  }
  if (plan.pane != PaneGroup::None && host_.paneEvent) host_.paneEvent(plan.pane, signedCode, value);
  if (plan.defaultsRestored) {
    std::int32_t w = 0, h = 0;
    if (!ravek_video_size(capture_, &w, &h)) return;
    const bool changed = !(LiveSize{w, h} == geometry_.video);
    geometry_.video = {w, h};
    if (camera_) {
      if (const auto video = camera_->Video()) {
        geometry_.ratioNumerator = video->ratioNumerator;
        geometry_.ratioDenominator = video->ratioDenominator;
      }
    }
    if (ravek_still_size(capture_, &w, &h)) geometry_.still = {w, h};
    if (!changed) return;
    if (view::ImageViewWindow* v = window_.LiveView()) v->ResetLiveOverlays();
    window_.ShowLivePicture(true);
  }
}

void LiveSession::OnDeviceStatus(WPARAM bits) {
  const auto deviceBits = static_cast<std::uint32_t>(bits & RAVEK_STATUS_DEVICE_MASK);
  if (deviceBits && device_.kind == RAVEK_KIND_UVC && host_.deviceStatus) host_.deviceStatus(deviceBits);
  if (!(bits & RAVEK_STATUS_DEVICE_GONE) || deviceGoneReported_) return;
  // The device stopped answering: the session ends, the last picture stays, the user is told.
  deviceGoneReported_ = true;
  StopOnFault(0);
  window_.StopTimers();
  window_.UpdateStatusText();
  if (host_.deviceGone) host_.deviceGone(displayName_);
}

OverlayFacts LiveSession::Overlay() const {
  OverlayFacts facts;
  facts.cameraKind = device_.kind;
  facts.family = device_.family;
  facts.modelFlags = SourceFlags();
  // A his camera of a non-zero level keeps white-balance and region rectangles as the
  // families do.
  facts.ownDriver = device_.kind == RAVEK_KIND_UVC && hisLevel_ > 0;
  facts.hasFocusControl = capture_ && HasFocusControl(SourceFacts());
  return facts;
}

LiveSourceFacts LiveSession::SourceFacts() const {
  LiveSourceFacts s;
  if (!capture_) return s;
  s.kind = device_.kind;
  s.family = device_.family;
  s.hisLevel = hisLevel_;
  s.flags = SourceFlags();
  s.cameraObject = camera_ != nullptr;
  s.roiSupported = roiSupported_;
  return s;
}

std::uint64_t LiveSession::SourceFlags() const {
  if (camera_)
    if (const VondraModel* model = camera_->query_Model()) return model->flags;
  // A network camera's flags are its record's; the device list has none for it.
  return device_.kind == RAVEK_KIND_NETWORK_CAMERA ? device_.flags | networkFlags_ : device_.flags;
}

std::uint64_t LiveSession::ReadNetworkRecordFlags() const {
  if (device_.kind != RAVEK_KIND_NETWORK_CAMERA || !capture_ || !host_.networkEntry) return 0;
  auto getDevice = reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device"));
  void* camera = ravek_get_interface(capture_, nullptr);
  if (!getDevice || !camera) return 0;
  TarnelmDeviceInfo info{};
  return getDevice(&info, camera) == &info ? info.flags : 0;
}

}  // namespace lumavist::frames
