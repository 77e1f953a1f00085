#include "frames/video_frame.h"

#include "count/auto_count_window.h"
#include "count/manual_count_window.h"

#include "frames/camera_roi.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/sizer.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/stattext.h>

#include "context/app_context.h"
#include "camerapane/live_messages.h"
#include "frames/camera_roi.h"
#include "capture/roi_presets.h"
#include "frames/still_grab.h"
#include "frames/child_frame.h"
#include "frames/still_metadata.h"
#include "saving/capture_save.h"
#include "measure/measurement_blob.h"
#include "view/grid_merge.h"
#include "view/grid_overlay.h"
#include "shell/command_ids.h"
#include "vondra/icam.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "settings/calibration.h"
#include "settings/mul_div.h"
#include "settings/profile.h"
#include "settings/naming_rules.h"
#include "ui/name_dialogs.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/export_options_dialog.h"
#include "view/image_frame.h"
#include "view/render_overlays.h"
#include "view/image_view_window.h"
#include "view/view_geometry.h"
#include "viewfile/file_commands.h"
#include "saving/view_file_windows.h"
#include "viewfile/view_save.h"
#include "ui/colorref.h"

namespace lumavist::frames {
namespace {

std::u16string Wide(const wxString& text) { return platform::Utf8ToUtf16(text.utf8_string()); }

wxString FromField(const char16_t* field) {
  return wxString::FromUTF8(platform::Utf16ToUtf8(std::u16string_view(field, platform::Utf16Length(field, 64))));
}

std::vector<LiveSize> Sizes(std::int32_t count, const RavekCapability* list) {
  std::vector<LiveSize> sizes;
  for (std::int32_t i = 0; list && i < count; ++i) sizes.push_back({list[i].width, list[i].height});
  return sizes;
}

}  // namespace

CVideoFrame::CVideoFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host, bool playback)
    : CChildFrame(parent, playback ? FrameKind::Playback : FrameKind::Live, ui::UiText("ids_video")),
      context_(context),
      host_(std::move(host)) {
  page_ = new view::ImagePage(this, context_, image::PackedDib(), wxString(),
                              playback ? view::ViewKind::Playback : view::ViewKind::Live);
  SetView(page_->View());
  layout_ = new wxBoxSizer(wxVERTICAL);
  layout_->Add(page_, 1, wxEXPAND);
  SetSizer(layout_);

  frameTarget_ = std::make_unique<shell::WindowMessageTarget>(this);
  viewTarget_ = std::make_unique<shell::WindowMessageTarget>(page_->View());
  Bind(shell::EVT_SHELL_MESSAGE, &CVideoFrame::OnFrameMessage, this);
  page_->View()->Bind(shell::EVT_SHELL_MESSAGE, &CVideoFrame::OnViewMessage, this);
  Bind(wxEVT_TIMER, &CVideoFrame::OnTimer, this);
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    e.Skip();
    // After the main frame has put up the live panes for this activation.
    if (e.GetActive()) CallAfter([this] { PushStatusPanes(); });
  });
  // Counted before the view paints (handlers bound later run first).
  page_->View()->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    ++paints_;
    e.Skip();
  });

  for (int id : {kCmdFreeze, kCmdPlayPause}) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      if (e.GetId() == kCmdPlayPause && !IsPlayback()) return e.Skip();
      ToggleFreeze();
    }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      if (e.GetId() == kCmdPlayPause && !IsPlayback()) return e.Skip();
      const bool running = capture_ && (ravek_fpreviewing(capture_) || ravek_fcapturing(capture_));
      e.Enable(running);
      e.Check(SessionState() == RAVEK_STATE_FROZEN);
    }, id);
  }
  BindFileCommands();
  BindRenderCommands();
  BindEngineCommands();
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CaptureStill(); }, kCmdCaptureFromView);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanCaptureImage()); }, kCmdCaptureFromView);
  if (!playback) {
    BindReticle();
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CaptureStill(); }, kCmdCaptureImage);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanCaptureImage()); }, kCmdCaptureImage);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { QuickSave(); }, mainframe::kCmdQuickSave);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(IsPreviewing()); }, mainframe::kCmdQuickSave);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenInExternalApplication(); }, mainframe::kCmdExternalApplication);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      e.Enable(IsPreviewing() && !stillBusy_ && !context_.settings.externalProgram.empty());
    }, mainframe::kCmdExternalApplication);
    // Save and Save As of a live window both ask where the grabbed picture goes.
    for (int id : {static_cast<int>(wxID_SAVE), static_cast<int>(wxID_SAVEAS)}) {
      Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveAsLive(); }, id);
      Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(IsPreviewing()); }, id);
    }
    // Bound after the page's own handler, so this gate runs first and lets it go on.
    page_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      const CalibrateDecision d = CalibrateCheck();
      wxWindow* parent = GetMDIParentFrame() ? static_cast<wxWindow*>(GetMDIParentFrame()) : this;
      switch (d.gate) {
        case CalibrateGate::RefuseRatio:
          ui::ShowMessageBox(parent, wxString::Format(ui::UiText("ids_videocalibratemax1"), geometry_.video.width,
                                                      geometry_.video.height, geometry_.full.width,
                                                      geometry_.full.height),
                             wxOK | wxICON_INFORMATION);
          return;
        case CalibrateGate::RefuseBinning:
          ui::ShowMessageBox(parent, wxString::Format(ui::UiText("ids_calibratebin"), d.value), wxOK | wxICON_INFORMATION);
          return;
        case CalibrateGate::AskZoom:
          if (ui::ShowMessageBox(parent, wxString::Format(ui::UiText("ids_videozoomint"), d.value),
                                 wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
            return;
          break;
        case CalibrateGate::Open:
          break;
      }
      e.Skip();
    }, view::kCmdCalibrate);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleGreyCalibration(); }, kCmdGreyCalibration);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      e.Enable(greyOn_ || (capture_ && (ravek_fpreviewing(capture_) || ravek_fcapturing(capture_))));
      e.Check(greyOn_);
    }, kCmdGreyCalibration);
  }
  BindTimeLapse();
  context_.capture.liveFrame.Set(this);
  Layout();
}

wxString LiveFilePath(const LiveDevice& device) {
  return device.kind == RAVEK_KIND_VIDEO_FILE ? device.id : wxString();
}

void CVideoFrame::BindFileCommands() {
  using namespace mainframe;
  const auto enable = [this](wxUpdateUIEvent& e) { e.Enable(!LiveFilePath(device_).empty()); };
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    const wxString path = LiveFilePath(device_);
    if (path.empty() || !wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(path));
    wxTheClipboard->Close();
  }, kCmdCopyFullPath);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (const wxString path = LiveFilePath(device_); !path.empty()) viewfile::OpenFolder(viewfile::ContainingFolder(path));
  }, kCmdOpenContainingFolder);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (const wxString path = LiveFilePath(device_); !path.empty()) viewfile::ShowFileProperties(this, path);
  }, kCmdFileProperties);
  for (int id : {kCmdCopyFullPath, kCmdOpenContainingFolder, kCmdFileProperties}) Bind(wxEVT_UPDATE_UI, enable, id);
  // The view's own path is empty, and there is no folders pane: nothing to browse.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, kCmdBrowseContainingFolder);
}

image::PackedDib CVideoFrame::RenderFrameWithMeasurements(capture::CaptureMetadata* metadata) {
  view::ImageViewWindow* view = LiveView();
  if (!view || !capture_) return {};
  const image::PackedDib frame = GrabImage(false, kCaptureRgb24, metadata, false);
  return RenderViewMeasurements(this, context_, *view, frame);
}

bool CVideoFrame::DeepCopyFrame() { return PutPictureOnClipboard(RenderFrameWithMeasurements(nullptr)); }

bool CVideoFrame::MergeFrameToImage() {
  view::ImageViewWindow* view = LiveView();
  if (!view || view->Measurements().CountObjects() <= 0 || !context_.view.openImageWindow) return false;
  capture::CaptureMetadata metadata{};
  image::PackedDib picture = RenderFrameWithMeasurements(&metadata);
  if (!picture) return false;
  // A grabbed frame carries no resolution of its own; its capture facts go with it.
  auto* window = dynamic_cast<view::ImageViewWindow*>(context_.view.openImageWindow(std::move(picture), 0.0, false));
  if (window) image::CopyCaptureInfo(window->Info(), &metadata);
  return window != nullptr;
}

void CVideoFrame::BindEngineCommands() {
  void* mainWindow = GetMDIParentFrame() ? GetMDIParentFrame()->GetHandle() : nullptr;
  const auto water = [this] { return capture_ && ravek_water_can(capture_); };
  const auto offset = [this] {
    const std::int64_t packed = ravek_water_move(capture_, 0, 0);
    return std::pair{static_cast<std::int32_t>(packed & 0xFFFFFFFF), static_cast<std::int32_t>(packed >> 32)};
  };
  Bind(wxEVT_MENU, [this, mainWindow](wxCommandEvent&) {
    if (capture_) ravek_water_movedlg(capture_, mainWindow);
  }, kCmdWaterMoveTo);
  Bind(wxEVT_UPDATE_UI, [water](wxUpdateUIEvent& e) { e.Enable(water()); }, kCmdWaterMoveTo);
  Bind(wxEVT_MENU, [this, water, offset](wxCommandEvent&) {
    if (!water()) return;
    const auto [x, y] = offset();
    ravek_water_move(capture_, -x, -y);
  }, kCmdWaterMoveZero);
  Bind(wxEVT_UPDATE_UI, [water, offset](wxUpdateUIEvent& e) { e.Enable(water() && offset() != std::pair{0, 0}); },
       kCmdWaterMoveZero);
  Bind(wxEVT_MENU, [this, water](wxCommandEvent&) {
    if (water()) ravek_water_rotate(capture_, -ravek_water_rotate(capture_, 0));
  }, kCmdWaterRotateZero);
  Bind(wxEVT_UPDATE_UI, [this, water](wxUpdateUIEvent& e) { e.Enable(water() && ravek_water_rotate(capture_, 0) != 0); },
       kCmdWaterRotateZero);
  Bind(wxEVT_MENU, [this, mainWindow](wxCommandEvent&) {
    if (capture_) ravek_water_rotatedlg(capture_, mainWindow);
  }, kCmdWaterRotateTo);
  Bind(wxEVT_UPDATE_UI, [water](wxUpdateUIEvent& e) { e.Enable(water()); }, kCmdWaterRotateTo);
  // A camera-library or network camera has its settings in the camera pane instead.
  for (int id : {kCmdDevicePage, kCmdDeviceFormatPage}) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) {
      if (!capture_) return;
      if (cameraView_ || paneNetworkCamera_) {
        if (host_.showCameraPane) host_.showCameraPane();
        return;
      }
      ravek_dialog(capture_, id - kCmdDevicePage);
      if (host_.paneState) host_.paneState(false, id == kCmdDevicePage ? kPaneDevicePage : kPaneDeviceFormatPage);
    }, id);
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      e.Enable(capture_ && !cameraView_ && !paneNetworkCamera_ && !stillBusy_ && !TimeLapseRunning() &&
               ravek_fdialog(capture_) && (id == kCmdDevicePage || !ravek_fcapturing(capture_)));
    }, id);
  }
  Bind(wxEVT_MENU, [this, mainWindow](wxCommandEvent&) { ravek_diagnose(capture_, mainWindow); }, kCmdEngineDiagnose);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleSt4Dialog(); }, kCmdSt4Test);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanTestSt4()); }, kCmdSt4Test);
}

bool CVideoFrame::CanTestSt4() const {
  if (Kind() != FrameKind::Live || !capture_ || device_.kind != RAVEK_KIND_CAMERA_LIBRARY) return false;
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr));
  const VondraModel* model = cam ? cam->query_Model() : nullptr;
  return model && (model->flags & kModelFlagSt4) != 0;
}

void CVideoFrame::ToggleSt4Dialog() {
  if (st4_) {
    // Not while its message is open: the box would lose its window.
    if (!st4Message_) st4_->End();
    return;
  }
  view::ImageViewWindow* v = LiveView();
  if (!v || !CanTestSt4()) return;
  st4_ = new CSt4Dlg(v, capture_, context_.profile.get(), [this](bool on) { st4Message_ = on; },
                     [this] {
                       st4_ = nullptr;
                       st4Message_ = false;
                     });
  st4_->Show();
}

void CVideoFrame::BindRenderCommands() {
  using namespace mainframe;
  // Manual counting on the live picture: marks in frame pixels over the running stream.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = LiveView()) count::ManualCountWindow::Open(*view);
  }, count::kCmdManualCount);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && count::CanStartManualCount(*view));
  }, count::kCmdManualCount);
  // Dyeing tints the live picture through the engine's hook; the colour composite takes
  // channels from it.
  constexpr int kCmdDyeing = 31663, kCmdColorComposite = 31409;
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = LiveView()) view->RunDyeCommand();
  }, kCmdDyeing);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && view->DyeCommandEnabled());
  }, kCmdDyeing);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = LiveView()) view->RunCompositeCommand();
  }, kCmdColorComposite);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && view->CompositeCommandEnabled());
  }, kCmdColorComposite);
  // The automatic count segments still images only.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, count::kCmdAutoCount);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeepCopyFrame(); }, kCmdDeepCopy);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(capture_ && ravek_can_grab(capture_, 0) != 0); },
       kCmdDeepCopy);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MergeFrameToImage(); }, kCmdMergeToImage);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && view->Measurements().CountObjects() > 0 && context_.view.openImageWindow);
  }, kCmdMergeToImage);
}

CVideoFrame::~CVideoFrame() {
  // No engine hook may reach this frame once it goes: the slot lets go of it first (and
  // waits for a hook still inside), then the session stops.
  if (context_.capture.liveFrame.Get() == this) context_.capture.liveFrame.Set(nullptr);
  if (dragToken_ != 0) context_.view.dragOut.Forget(dragToken_);
  if (context_.edition.switches.ascom && !IsPlayback() && context_.profile && reticle_.centre.x >= 0 &&
      reticle_.centre.y >= 0) {
    context_.profile->WriteInt("Settings", "ptxDrawCrossCircle", static_cast<std::uint32_t>(reticle_.centre.x));
    context_.profile->WriteInt("Settings", "ptyDrawCrossCircle", static_cast<std::uint32_t>(reticle_.centre.y));
  }
  // The ST4 window lets go of this frame while it is whole.
  if (st4_) st4_->End();
  destroying_ = true;
  EndSession();
  StopTimers();
  viewTarget_.reset();
  frameTarget_.reset();
}

void* CVideoFrame::FrameHandle() const { return frameTarget_ ? frameTarget_->Handle() : nullptr; }

void* CVideoFrame::ViewHandle() const { return viewTarget_ ? viewTarget_->Handle() : nullptr; }

view::ImageViewWindow* CVideoFrame::LiveView() const { return page_ ? page_->View() : nullptr; }

std::int32_t CVideoFrame::SessionState() const { return capture_ ? ravek_get_state(capture_) : RAVEK_STATE_IDLE; }

bool CVideoFrame::IsPreviewing() const { return capture_ && ravek_fpreviewing(capture_); }

void CVideoFrame::OpenDevice(const LiveDevice& device) {
  if (LiveView()) LiveView()->CloseCompanionWindows();
  if (device.id.empty()) return;
  const std::int32_t state = SessionState();
  if (capture_ && state != RAVEK_STATE_IDLE && state != RAVEK_STATE_FILE_ENDED) return;  // dropped
  EndSession();
  device_ = device;
  shell::PostShellMessage(frameTarget_->Handle(), kMsgStartLiveSession, 0, 0);
}

void CVideoFrame::OpenVideo(const wxString& path, bool stream) {
  if (LiveView()) LiveView()->CloseCompanionWindows();
  if (path.empty()) return;
  const std::int32_t state = SessionState();
  if (capture_ && state != RAVEK_STATE_IDLE && state != RAVEK_STATE_FILE_ENDED) return;
  EndSession();
  device_ = LiveDevice{path, path, stream ? RAVEK_KIND_NETWORK_STREAM : RAVEK_KIND_VIDEO_FILE, 0, 0};
  shell::PostShellMessage(frameTarget_->Handle(), kMsgStartLiveSession, 0, 0);
}

void CVideoFrame::StartLiveSession() {
  if (capture_ || device_.id.empty()) return;
  const std::int32_t interpolation = std::clamp(context_.settings.videoInterp, -1, 4);
  const std::u16string id = Wide(device_.id);
  const std::u16string name = Wide(device_.name);
  void* frameWindow = frameTarget_->Handle();
  void* viewWindow = viewTarget_->Handle();
  if (device_.kind == RAVEK_KIND_VIDEO_FILE) {
    capture_ = ravek_file(frameWindow, viewWindow, interpolation, id.c_str());
  } else {
    RavekDeviceEntry entry{id.c_str(), name.c_str(), device_.kind, device_.family, {nullptr}};
    entry.flags = device_.flags;
    capture_ = ravek_device(frameWindow, viewWindow, interpolation, &entry);
  }
  // Without a session the window stays open and empty.
  if (!capture_) return;
  SetSessionState(true);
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
    EndSession();
    if (host_.startFailed) host_.startFailed(failedName, device_.kind == RAVEK_KIND_VIDEO_FILE, static_cast<std::uint32_t>(hr));
    return;
  }
  // The trigger group learns the new camera's capabilities afresh.
  context_.capture.trigger.capabilities = {};
  libraryFacts_ = {};
  BorrowCamera();
  RefreshTriggerCapture();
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
  // A his camera of level 40 or more has a focus-zone grid (columns in the low byte of the
  // zone's maximum, rows in the next) and a zone picked already.
  std::int32_t level = 0, low = 0, high = 0, def = 0;
  if (device_.kind == RAVEK_KIND_UVC && device_.family == kSourceFamilyHis &&
      SUCCEEDED(ravek_get_his(capture_, 20, &level)) && level >= 40 &&
      SUCCEEDED(ravek_range_his(capture_, 35, &low, &high, &def))) {
    SetFocusZoneGrid(high & 0xFF, (high >> 8) & 0xFF);
    std::int32_t zone = -1;
    if (zoneColumns_ > 0 && zoneRows_ > 0 && SUCCEEDED(ravek_get_his(capture_, 35, &zone))) focusZone_ = zone;
  }
  networkFlags_ = ReadNetworkRecordFlags();
  if (device_.kind == RAVEK_KIND_NETWORK_CAMERA) LoadNetworkFocusZone();
  if (host_.cameraAttached) {
    auto* cam = device_.kind == RAVEK_KIND_CAMERA_LIBRARY
                    ? static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr))
                    : nullptr;
    // A network camera goes as the network library's handle.
    void* handle = device_.kind == RAVEK_KIND_NETWORK_CAMERA ? ravek_get_interface(capture_, nullptr) : cam;
    if (device_.kind == RAVEK_KIND_NETWORK_CAMERA) paneNetworkCamera_ = handle;
    host_.cameraAttached(capture_, handle, device_.kind, device_.family, cam ? cam->query_Model() : nullptr);
  }
  LoadLiveGeometry();
  ShowLivePicture(true);
  UpdateInfoPanes();
  if (IsPlayback()) StartTimer(kTimerSeekBar, kSeekBarMs);
  StartTimer(kTimerStatus, kStatusMs);
  OnSessionStarted();
  Layout();
}

void CVideoFrame::SetSessionState(bool started) {
  if (destroying_) return;
  const wxString base = ui::UiText("ids_video");
  if (started) {
    displayName_ = LiveDisplayName(device_.name, device_.kind == RAVEK_KIND_VIDEO_FILE);
    SetTitle(wxString::Format("%s [%s]", base, displayName_));
    if (context_.view.setStatusText) context_.view.setStatusText(kPaneLiveName, displayName_);
    StartTimer(kTimerKeepAwake, kKeepAwakeMs);
    return;
  }
  SetTitle(base);
  displayName_.clear();
  geometry_ = LiveGeometry{};
}

void CVideoFrame::EndSession() {
  // The ST4 window tests this session's camera: it ends with it (unless its message is open).
  if (st4_ && !st4Message_) st4_->End();
  // A run ends before its session does (the window closes, or the camera went).
  if (timeLapse_) timeLapse_->Stop();
  StopTimers();
  stillBusy_ = false;  // a still asked of the ended session never comes
  timeLapseStill_.reset();
  if (page_) page_->View()->AttachCapture(nullptr, {});
  keepAwake_.Release();
  if (!capture_) return;
  // The camera pane lets the camera go before the session does.
  if (host_.cameraAttached) host_.cameraAttached(nullptr, nullptr, 0, 0, nullptr);
  // No hook may take the camera object once the session goes; ravek_free returns once no
  // callback of the session runs any more, and only then is the object dropped.
  cameraView_ = nullptr;
  paneNetworkCamera_ = nullptr;
  {
    std::lock_guard lock(triggerMutex_);
    triggerPlan_ = {};
  }
  rawTriggerRefused_ = false;
  ravek_free(capture_);
  capture_ = nullptr;
  camera_.reset();
  roiSupported_ = false;
  hisTriggerSource_ = false;
  hisLevel_ = 0;
  networkFlags_ = 0;
  statusText_.clear();
  temperatureText_.clear();
  // The live panes show nothing of a session that is gone.
  if (context_.view.setStatusText)
    for (std::int32_t pane : {kPaneLiveName, kPaneLiveStatus, kPanePlayback, kPaneTemperature, kPaneLiveSize})
      context_.view.setStatusText(pane, {});
  SetSessionState(false);
}

void CVideoFrame::BorrowCamera() {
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
    StartTimer(kTimerTemperature, kTemperatureMs);
    UpdateTemperature();
  }
}

void CVideoFrame::ReborrowNetworkCamera() {
  if (device_.kind != RAVEK_KIND_NETWORK_CAMERA || !capture_) return;
  void* camera = ravek_get_interface(capture_, nullptr);
  if (camera == paneNetworkCamera_) return;
  paneNetworkCamera_ = camera;
  networkFlags_ = ReadNetworkRecordFlags();
  if (host_.cameraAttached) host_.cameraAttached(capture_, camera, device_.kind, device_.family, nullptr);
}

void CVideoFrame::LoadLiveGeometry() {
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
    UpdateEngineScale();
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
  UpdateEngineScale();
}

void CVideoFrame::ShowLivePicture(bool fit) {
  view::ImageViewWindow* v = LiveView();
  if (!v) return;
  v->AttachCapture(capture_, {LiveImageWidth(geometry_), LiveImageHeight(geometry_)});
  LoadCameraRects();
  if (fit) FitLiveZoom();
  page_->HorizontalRuler()->Refresh();
  page_->VerticalRuler()->Refresh();
}

void CVideoFrame::FitLiveZoom() {
  view::ImageViewWindow* v = LiveView();
  const std::int32_t w = LiveImageWidth(geometry_), h = LiveImageHeight(geometry_);
  if (!v || w <= 0 || h <= 0) return;
  wxSize area = v->GetClientSize();
  if (area.x <= 0 || area.y <= 0) {
    auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(GetMDIParentFrame());
    area = parent && parent->GetClientWindow() ? parent->GetClientWindow()->GetClientSize() : wxSize(w, h);
  }
  const view::ZoomFraction z = view::FitZoomForImage(area.x, area.y, w, h, true);
  v->SetZoom(z);
  geometry_.zoomNumerator = v->Zoom().numerator;
  geometry_.zoomDenominator = v->Zoom().denominator;
  UpdateEngineScale();
}

LiveScale CVideoFrame::CurrentLiveScale() const {
  LiveScale s;
  s.resolution = settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View());
  const measure::LengthUnitTable& units = context_.measure.units;
  if (units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(units.current)];
    s.unitRatio = unit.ratio;
    s.abbreviation = measure::UnitSymbol(unit);
  }
  s.astronomy = context_.edition.switches.ascom;
  s.dpiY = context_.startup.dpiY > 0 ? context_.startup.dpiY : 96;
  return s;
}

void CVideoFrame::UpdateEngineScale() {
  const LiveScale s = CurrentLiveScale();
  engineScale_ = FormatLiveScaleBar(geometry_, s);
  engineTick_ = LiveTickLength(geometry_, s);
  SyncLiveResolution();
  if (!capture_) return;
  const std::u16string text = Wide(engineScale_.text), stillText = Wide(engineScale_.stillText);
  const wxString* name = settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View());
  const std::u16string magnification = name ? Wide(*name) : std::u16string();
  // The engine takes the length one picture pixel stands for.
  const double perPixel = engineScale_.length > 0 ? 1.0 / (s.resolution / std::max(geometry_.binning, 1)) * s.unitRatio : 0;
  const double stillPerPixel = engineScale_.stillLength > 0 && s.resolution > 0 ? s.unitRatio / s.resolution : 0;
  ravek_set_scale(capture_, perPixel, text.empty() ? nullptr : text.c_str(), stillPerPixel,
                  stillText.empty() ? nullptr : stillText.c_str(), name ? magnification.c_str() : nullptr);
  ravek_set_tick(capture_, engineTick_);
}

void CVideoFrame::UpdateInfoPanes() {
  if (!context_.view.setStatusText) return;
  context_.view.setStatusText(kPaneLiveSize, LiveSizeText(geometry_, capture_ != nullptr, ui::UiText("ids_mul")));
  LiveResolutionFacts f;
  f.known = settings::GetCurrentResolution(context_.noseList.View(), context_.measure.magnifications.View(),
                                           f.resolution);
  if (const wxString* name =
          settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View()))
    f.magnification = *name;
  const measure::LengthUnitTable& units = context_.measure.units;
  if (!units.units.empty()) f.pixelAbbreviation = units.units[0].abbreviation;
  if (units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(units.current)];
    f.unitRatio = unit.ratio;
    f.unitAbbreviation = unit.abbreviation;
  }
  f.decimals = static_cast<std::uint32_t>(std::max(context_.measure.lengthDecimals, 0));
  context_.view.setStatusText(kPaneLiveResolution,
                              LiveResolutionText(f, ui::UiText("ids_pixel"), ui::UiText("ids_na")));
}

namespace {

// Whether the handler has bound an entry of its own for the event's type and id.
bool BindsItself(const wxEvtHandler& handler, const wxEvent& event) {
  std::size_t cookie = 0;
  for (const wxDynamicEventTableEntry* e = handler.GetFirstDynamicEntry(cookie); e;
       e = handler.GetNextDynamicEntry(cookie)) {
    if (e->m_eventType != event.GetEventType()) continue;
    if (e->m_id == wxID_ANY || e->m_id == event.GetId() ||
        (e->m_lastId != wxID_ANY && event.GetId() >= e->m_id && event.GetId() <= e->m_lastId))
      return true;
  }
  return false;
}

}  // namespace

bool CVideoFrame::TryBefore(wxEvent& event) {
  // The measurement kinds, layers, edit commands, mouse modes, zoom and grids are the page's
  // commands; the frame's view is the picture inside it, which binds none of them. Where the
  // frame binds a command itself (Crop is Capture here, Save grabs a frame) the frame's wins.
  if (page_ && event.IsCommandEvent() && !BindsItself(*this, event)) {
    bool fromPage = false;  // such an event has passed the page already
    for (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w && w != this; w = w->GetParent())
      if (w == page_) {
        fromPage = true;
        break;
      }
    if (!fromPage && page_->GetEventHandler()->ProcessEventLocally(event)) return true;
  }
  return CChildFrame::TryBefore(event);
}

void CVideoFrame::SyncLiveResolution() {
  view::ImageViewWindow* v = LiveView();
  if (!v) return;
  LiveGeometry g = geometry_;
  g.zoomNumerator = v->Zoom().numerator;
  g.zoomDenominator = v->Zoom().denominator;
  v->SetLiveResolution(LiveShownResolution(g, CurrentLiveScale()));
  page_->UpdateRulerCalibration();
  page_->HorizontalRuler()->Refresh();
  page_->VerticalRuler()->Refresh();
}

bool CVideoFrame::CalibrateObjective(measure::ObjectiveCalibration objective) {
  view::ImageViewWindow* view = LiveView();
  if (!view || !page_) return false;
  view->SetObjectiveCalibration(std::move(objective));
  wxCommandEvent e(wxEVT_MENU, view::kCmdCalibrate);
  e.SetEventObject(page_);
  page_->GetEventHandler()->ProcessEvent(e);
  view->SetObjectiveCalibration(std::nullopt);  // a gate that refused leaves none behind
  return view->CalibrationDialog() != nullptr;
}

CalibrateDecision CVideoFrame::CalibrateCheck() const {
  LiveGeometry g = geometry_;
  if (const view::ImageViewWindow* v = LiveView()) {
    g.zoomNumerator = v->Zoom().numerator;
    g.zoomDenominator = v->Zoom().denominator;
  }
  return LiveCalibrateGate(g, device_.kind == RAVEK_KIND_CAMERA_LIBRARY);
}

OverlayRect CVideoFrame::GreyRectInPicture() const {
  const std::int32_t w = LiveImageWidth(geometry_), h = LiveImageHeight(geometry_);
  if (greyRect_ && greyRectWidth_ == w && greyRectHeight_ == h) return *greyRect_;
  // The middle third of the shown picture.
  return {static_cast<float>(w / 3), static_cast<float>(h / 3), static_cast<float>(w - w / 3),
          static_cast<float>(h - h / 3)};
}

view::IntRect CVideoFrame::GreyCalibrationRect() const {
  const OverlayRect r = GreyRectInPicture();
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
          static_cast<std::int32_t>(r.bottom)};
}

bool CVideoFrame::ToggleGreyCalibration() {
  if (greyOn_) {
    greyOn_ = false;
  } else {
    if (!capture_) return false;
    // Like a calibration or a count, it closes the tool windows of every view first.
    view::CloseViewToolWindows(context_);
    greyOn_ = true;
  }
  RepaintView();
  return greyOn_;
}

void CVideoFrame::EndGreyCalibration() {
  if (!greyOn_) return;
  greyOn_ = false;
  RepaintView();
}

wxString CVideoFrame::GreyCalibrationLabel() const {
  if (!greyOn_ || !capture_) return {};
  const view::IntRect r = GreyCalibrationRect();
  const RavekRoiRect rect{r.left, r.top, r.right, r.bottom};
  RavekGreyCalibration result{};
  if (FAILED(ravek_get_greycalibration(capture_, &result, &rect))) return {};
  return GreyCalibrationText({ui::UiText("ids_toolbargray"), ui::UiText("ids_mean"), ui::UiText("ids_sum"),
                              ui::UiText("ids_sstd")},
                             result.sum, result.mean, result.deviation, context_.settings.greyCalibration);
}

void CVideoFrame::StartTimer(int id, int ms) {
  auto& timer = timers_[id];
  if (!timer) timer = std::make_unique<wxTimer>(this, id);
  timer->Start(ms);
}

void CVideoFrame::StopTimers() {
  for (auto& [id, timer] : timers_)
    if (timer) timer->Stop();
}

bool CVideoFrame::TimerRunning(int id) const {
  const auto it = timers_.find(id);
  return it != timers_.end() && it->second && it->second->IsRunning();
}

void CVideoFrame::OnTimer(wxTimerEvent& event) {
  switch (event.GetId()) {
    case kTimerSeekBar:
      OnPlaybackTimer();
      break;
    case kTimerStatus:
      RefreshTriggerCapture();
      UpdateStatusText();
      UpdateInfoPanes();
      ShowExposureProgress();
      UpdateCaptureStatus();
      break;
    case kTimerTimeLapse:
      AutoCaptureStep();
      break;
    case kTimerTemperature:
      UpdateTemperature();
      break;
    case kTimerKeepAwake:
      KeepScreenAwake();
      break;
    case kTimerBatch:
      BatchRecordingStep();
      break;
    case kTimerFocusZone:
      RepaintView();
      break;
    default:
      break;
  }
  event.Skip();
}

void CVideoFrame::UpdateStatusText() {
  statusText_.clear();
  if (capture_) {
    char16_t frames[64] = {}, rate[64] = {};
    const bool read = SUCCEEDED(ravek_get_property(capture_, frames, rate));
    const wxString rateText = read ? FromField(rate) : wxString(), frameText = read ? FromField(frames) : wxString();
    const capture::TriggerState& trigger = context_.capture.trigger;
    if (trigger.SoftwareRunActive())
      statusText_ = TriggerStatusText(trigger, triggerFrames_,
                                      {ui::UiText("ids_hw"), ui::UiText("ids_sw"), ui::UiText("ids_framerate"),
                                       ui::UiText("ids_frame")},
                                      rateText, frameText);
    else
      statusText_ = LiveStatusText(ui::UiText("ids_framerate"), rateText, ui::UiText("ids_frame"), frameText);
  }
  if (context_.view.setStatusText) {
    context_.view.setStatusText(kPaneLiveStatus, statusText_);
    context_.view.setStatusText(kPanePlayback, PlaybackText());
  }
}

void CVideoFrame::PushStatusPanes() {
  if (destroying_ || !context_.view.setStatusText) return;
  context_.view.setStatusText(kPaneLiveName, displayName_);
  context_.view.setStatusText(kPaneLiveStatus, statusText_);
  context_.view.setStatusText(kPanePlayback, PlaybackText());
  context_.view.setStatusText(kPaneTemperature, temperatureText_);
  UpdateInfoPanes();
}

wxString CVideoFrame::PlaybackText() const {
  if (!capture_) return {};
  if (device_.kind != RAVEK_KIND_VIDEO_FILE) {
    // Other sources: where the marker and the watermark sit while pictures come.
    if (!ravek_fpreviewing(capture_) && !ravek_fcapturing(capture_)) return {};
    const std::int64_t marker = ravek_markergeo_move(capture_, 0, 0), water = ravek_water_move(capture_, 0, 0);
    return wxString::Format(ui::UiText("ids_videomarker"), static_cast<int>(static_cast<std::int32_t>(marker & 0xFFFFFFFF)),
                            static_cast<int>(marker >> 32), static_cast<int>(static_cast<std::int32_t>(water & 0xFFFFFFFF)),
                            static_cast<int>(water >> 32), ravek_water_rotate(capture_, 0) / 1000.0);
  }
  const std::int64_t duration = ravek_get_seek(capture_);
  return duration ? PlaybackPositionText(ravek_get_pos(capture_), duration) : wxString();
}

void CVideoFrame::ToggleFreeze() {
  if (!capture_) return;
  const std::int32_t state = ravek_get_state(capture_);
  if (state == RAVEK_STATE_RUNNING) {
    ravek_put_state(capture_, RAVEK_STATE_FROZEN);
    if (host_.commandStatesChanged) host_.commandStatesChanged();
  } else if (state == RAVEK_STATE_FROZEN || (state == RAVEK_STATE_FILE_ENDED && device_.kind == RAVEK_KIND_VIDEO_FILE)) {
    ravek_put_state(capture_, RAVEK_STATE_RUNNING);
  }
}

void CVideoFrame::OnMarkerChanged(WPARAM which) {
  if (!capture_) return;
  if (which == 1) {
    MarkerGeo geo{};
    if (SUCCEEDED(context_.capture.markers.GetGeo(&geo))) ravek_put_markergeo(capture_, &geo);
  } else if (which == 2) {
    MarkerText text{};
    if (SUCCEEDED(context_.capture.markers.GetText(&text))) ravek_put_markertxt(capture_, &text);
  }
  Refresh(false);
  if (LiveView()) LiveView()->Refresh(false);
}

void CVideoFrame::OnFrameMessage(shell::ShellMessageEvent& event) {
  switch (event.Message()) {
    case shell::kMsgCameraRecord:
      if (auto device = event.TakePayload<LiveDevicePayload>()) OpenDevice(device->value);
      return;
    case shell::kMsgVideoPath:
      if (auto path = event.TakePayload<LivePathPayload>()) OpenVideo(path->value, event.LParam() != 0);
      return;
    case kMsgStartLiveSession:
      StartLiveSession();
      return;
    case kMsgTimeLapseStop:
    case kMsgTimeLapseFrame:
      OnTimeLapseMessage(event.Message(), event.WParam());
      return;
    case kMsgLiveResolutionChosen:
      OnResolutionChanged(event.WParam(), event.LParam());
      return;
    case kMsgLivePictureFlipped:
      OnFlipChanged(event.WParam());
      return;
    case kMsgLiveMarkerChanged:
      OnMarkerChanged(event.WParam());
      return;
    case kMsgNetworkStill:
      if (auto still = event.TakePayload<shell::ValuePayload<NetworkStill>>())
        HandleNetworkStill(still->value, event.LParam());
      else
        HandleNetworkStill(NetworkStill{}, -1);  // no copy: only the busy state ends
      return;
    case capture::kMsgEngineDarkFieldProgress:
    case capture::kMsgEngineFlatFieldProgress:
      if (capture_ && host_.correctionProgress)
        host_.correctionProgress(event.Message() == capture::kMsgEngineDarkFieldProgress,
                                 static_cast<std::uint32_t>(event.WParam()), static_cast<std::uint32_t>(event.LParam()));
      return;
    case shell::kMsgMagnificationTable:
      // The calibration, the magnification or its unit changed: new scale for the engine,
      // the rulers and the grid.
      UpdateEngineScale();
      RepaintView();
      return;
    default:
      event.Skip();
  }
}

void CVideoFrame::OnViewMessage(shell::ShellMessageEvent& event) {
  // Messages of a session that has ended may still be queued: only a live session's count;
  // the view's own messages go on to it.
  if (!capture_) return event.Skip();
  switch (event.Message()) {
    case kMsgEngineFrameShown:
      OnFrameShown(event.WParam(), event.LParam());
      return;
    case kMsgEngineSizeChanged:
      OnLiveSizeChanged(event.WParam(), event.LParam());
      return;
    case kMsgEngineCameraEvent:
      OnCameraEvent(event.WParam(), event.LParam());
      return;
    case kMsgEngineStillReady:
      OnStillReady(event.LParam());
      return;
    case kMsgEngineDeviceStatus:
      OnDeviceStatus(event.WParam());
      return;
    case capture::kMsgEngineCaptureState:
      OnCaptureState(event.WParam(), event.LParam());
      return;
    default:
      event.Skip();
  }
}

void CVideoFrame::OnFrameShown(WPARAM wParam, LPARAM lParam) {
  if (wParam == 2) {
    ravek_moti_dx(capture_, wParam, lParam);
    return;
  }
  view::ImageViewWindow* v = LiveView();
  if (wParam == 1 && v) v->Refresh(false);
  if (lParam != 0) OnNewCameraFrame();
  // A profile line drawn on the live picture follows every frame, not only the first.
  if (v) v->RefreshProfileIfShown();
}

void CVideoFrame::OnNewCameraFrame() {
  ++framesAnnounced_;
  // A his camera with a level reports each frame to the trigger group.
  if (hisTriggerSource_) {
    if (host_.triggerFrame) host_.triggerFrame(true);
    return;
  }
  if (device_.kind != RAVEK_KIND_CAMERA_LIBRARY) return;
  if (countdown_.mode == CountdownMode::Single) {
    countdown_.startMs = platform::CurrentClock().TickCount64();
    ShowExposureProgress();
  }
  capture::TriggerState& trigger = context_.capture.trigger;
  if (capture::CountsLiveFrame(trigger)) {
    ++triggerFrames_;
    switch (capture::UseOfCountedFrame(context_.settings.seqMode, CaptureFormat() == kCaptureRaw)) {
      case capture::CountedFrameUse::StatusText:
        UpdateStatusText();
        break;
      case capture::CountedFrameUse::CaptureStill:
        CaptureStill();
        // A burst of frames makes one capture: the frames already waiting for the view are
        // counted and not handled again.
        for (const LPARAM waiting : shell::ShellMessageRouter::Queue().Remove(ViewHandle(), kMsgEngineFrameShown))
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
  RefreshTriggerCapture(false);
}

void CVideoFrame::OnTriggerStep(const capture::TriggerStep& step) {
  // Sending the trigger again is the camera pane's trigger group's; the window keeps its text.
  if (step.statusText) UpdateStatusText();
}

bool CVideoFrame::RereadLiveGeometry() {
  const LiveGeometry before = geometry_;
  LoadLiveGeometry();
  geometry_.zoomNumerator = before.zoomNumerator;
  geometry_.zoomDenominator = before.zoomDenominator;
  const auto same = [](const LiveGeometry& a, const LiveGeometry& b) {
    return a.video == b.video && a.roiOn == b.roiOn && a.roiX == b.roiX && a.roiY == b.roiY &&
           a.roiWidth == b.roiWidth && a.roiHeight == b.roiHeight && a.binning == b.binning &&
           a.rotation == b.rotation && LiveImageWidth(a) == LiveImageWidth(b) &&
           LiveImageHeight(a) == LiveImageHeight(b);
  };
  return !same(before, geometry_);
}

void CVideoFrame::OnLiveSizeChanged(WPARAM width, LPARAM height) {
  // A new size, region, binning or rotation of the source: its sizes are read again.
  if ((width != 0 || height != 0) && !RereadLiveGeometry()) return;
  // The astronomy edition's reticle centre comes back from the profile.
  if (context_.edition.switches.ascom && !IsPlayback() && context_.profile)
    reticle_.centre = KeptReticleCentre(reticle_.centre, LiveImageWidth(geometry_), LiveImageHeight(geometry_),
                                        {context_.profile->GetInt("Settings", "ptxDrawCrossCircle", -1),
                                         context_.profile->GetInt("Settings", "ptyDrawCrossCircle", -1)});
  ShowLivePicture(true);
}

HRESULT CVideoFrame::SetCameraRoi(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!capture_) return E_UNEXPECTED;
  // The camera restarts its stream for every region it is sent: the one already on is kept.
  std::int32_t cx = 0, cy = 0, cw = 0, ch = 0;
  if (SUCCEEDED(ravek_get_roi(capture_, &cx, &cy, &cw, &ch))) {
    const bool wholeAsked = x == 0 && y == 0 && width == 0 && height == 0;
    // A camera without a region answers zeros, or (the camera library) its whole picture.
    const bool wholeNow = (cx == 0 && cy == 0 && cw == 0 && ch == 0) || (!geometry_.roiOn && cx == 0 && cy == 0);
    if ((cx == x && cy == y && cw == width && ch == height) || (wholeAsked && wholeNow)) return S_FALSE;
  }
  const HRESULT hr = ravek_put_roi(capture_, x, y, width, height);
  if (SUCCEEDED(hr) && RereadLiveGeometry()) ShowLivePicture(true);
  return hr;
}

HRESULT CVideoFrame::SetLiveRoi(bool apply) {
  if (!capture_ || (device_.kind != RAVEK_KIND_CAMERA_LIBRARY && device_.kind != RAVEK_KIND_UVC)) return S_FALSE;
  view::ImageViewWindow* v = LiveView();
  if (!apply) {
    if (v) v->SetRoi(std::nullopt);
    return SetCameraRoi(0, 0, 0, 0);
  }
  const std::optional<OverlayRect> region = RegionRect();
  if (!region) return S_FALSE;
  const OverlayRect r = ShownRegion(*region);
  // The shown rectangle back through the binning, rotation and flips into the sensor.
  CameraRoiFacts facts;
  facts.cameraLibrary = device_.kind == RAVEK_KIND_CAMERA_LIBRARY;
  facts.binning = std::max(geometry_.binning, 1) * std::max(engineBinning_, 1);
  if (facts.cameraLibrary && camera_) {
    const capture::CameraAutoRects read = camera_->AutoRects();
    facts.hflip = read.hflip;
    facts.vflip = read.vflip;
  } else if (!facts.cameraLibrary) {
    const std::int32_t flip = ravek_get_flip(capture_);
    facts.hflip = flip > 0 && (flip & 1);
    facts.vflip = flip > 0 && (flip & 2);
  }
  facts.rotation = geometry_.rotation;
  facts.roiOn = geometry_.roiOn;
  facts.roiX = geometry_.roiX;
  facts.roiY = geometry_.roiY;
  facts.roiWidth = geometry_.roiWidth;
  facts.roiHeight = geometry_.roiHeight;
  facts.videoWidth = geometry_.video.width;
  facts.videoHeight = geometry_.video.height;
  const auto camera = ComputeCameraRoi(r.left, r.top, r.right, r.bottom, facts);
  if (!camera) {
    ui::ShowMessageBox(this, ui::UiText("ids_roitosmall"), wxOK | wxICON_ERROR);
    return E_INVALIDARG;
  }
  const auto [x0, y0, x1, y1] = *camera;
  if (v) v->SetRoi(std::nullopt);  // the picture becomes the region
  return SetCameraRoi(x0, y0, x1 - x0, y1 - y0);
}

OverlayRect CVideoFrame::ShownRegion(const OverlayRect& r) const {
  const float bin = static_cast<float>(std::max(geometry_.binning, 1));
  return {r.left / bin, r.top / bin, r.right / bin, r.bottom / bin};
}

std::optional<OverlayRect> CVideoFrame::RegionRect() const {
  if (roiSupported_)
    if (const std::optional<OverlayRect> shown = GetOverlayRect(OverlayKind::Roi)) return shown;
  const view::ImageViewWindow* v = LiveView();
  const std::optional<view::FloatRect> selection = v ? v->Roi() : std::nullopt;
  if (!selection) return std::nullopt;
  const float bin = static_cast<float>(std::max(geometry_.binning, 1));
  return OverlayRect{selection->left * bin, selection->top * bin, selection->right * bin, selection->bottom * bin};
}

void CVideoFrame::SetRegionRect(const OverlayRect& rect) {
  view::ImageViewWindow* v = LiveView();
  if (roiSupported_ && GetOverlayRect(OverlayKind::Roi)) {
    overlayRects_[static_cast<std::size_t>(OverlayKind::Roi)] = rect;
    if (v) v->Refresh(false);
    return;
  }
  const OverlayRect shown = ShownRegion(rect);
  if (v) v->SetRoi(view::FloatRect{shown.left, shown.top, shown.right, shown.bottom});
}

std::optional<std::array<std::int32_t, 4>> CVideoFrame::RegionToApply() const {
  const std::optional<OverlayRect> region = RegionRect();
  if (!region) return std::nullopt;
  const OverlayRect r = ShownRegion(*region);
  return ShownCameraRoi(r.left, r.top, r.right, r.bottom);
}

HRESULT CVideoFrame::ApplyPresetRoi(const std::array<std::int32_t, 4>& rect) {
  if (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0) return SetLiveRoi(false);
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return E_INVALIDARG;
  if (view::ImageViewWindow* v = LiveView()) v->SetRoi(std::nullopt);
  return SetCameraRoi(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
}

HRESULT CVideoFrame::SetCameraBinning(std::int32_t binning) {
  if (!capture_) return E_UNEXPECTED;
  const HRESULT hr = ravek_put_bin(capture_, binning, binning);
  if (FAILED(hr)) return hr;
  engineBinning_ = binning;
  if (RereadLiveGeometry()) ShowLivePicture(true);
  return hr;
}

HRESULT CVideoFrame::SetCameraRotation(std::int32_t degrees) {
  if (!capture_) return E_UNEXPECTED;
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return E_INVALIDARG;
  auto* cam = device_.kind == RAVEK_KIND_CAMERA_LIBRARY
                  ? static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr))
                  : nullptr;
  if (!cam) return E_NOTIMPL;
  const HRESULT hr = cam->putAccessoryOption(VONDRA_OPTION_ROTATE, degrees);
  if (SUCCEEDED(hr) && RereadLiveGeometry()) ShowLivePicture(true);
  return hr;
}

HRESULT CVideoFrame::SetCameraCodec(std::int32_t codec) {
  if (!capture_) return E_UNEXPECTED;
  const HRESULT hr = ravek_put_codec(capture_, codec);
  if (SUCCEEDED(hr)) ReborrowNetworkCamera();
  if (SUCCEEDED(hr) && RereadLiveGeometry()) ShowLivePicture(true);
  return hr;
}

std::int32_t CVideoFrame::CodecCount() const {
  if (!capture_) return 0;
  RavekCapability* list = nullptr;
  const std::int32_t count = ravek_get_capability(capture_, &list);
  std::vector<std::uint32_t> codes;
  for (std::int32_t i = 0; i < count && list; ++i)
    if (std::find(codes.begin(), codes.end(), list[i].fourcc) == codes.end()) codes.push_back(list[i].fourcc);
  ravek_free_capability(list);
  return static_cast<std::int32_t>(codes.size());
}

void CVideoFrame::StartExposureProgress(std::uint32_t tenths, CountdownMode mode) {
  countdown_ = ExposureCountdown{};
  countdown_.mode = mode;
  if (device_.kind == RAVEK_KIND_CAMERA_LIBRARY) {
    countdown_.repeat = 1;
    if (mode == CountdownMode::Single)
      if (auto* cam = static_cast<vondra::ICam*>(capture_ ? ravek_get_interface(capture_, nullptr) : nullptr)) {
        const HRESULT field = cam->get_Field();
        countdown_.repeat = field > 0 ? static_cast<std::uint32_t>(field) : 1u;
      }
    countdown_.tenths = tenths;
    countdown_.startMs = platform::CurrentClock().TickCount64();
  }
  if (countdown_.Long())
    ShowExposureProgress();
  else if (host_.exposureProgress)
    host_.exposureProgress(wxString(), 0, 0);
}

void CVideoFrame::RestartExposureProgress() {
  if (countdown_.mode == CountdownMode::Triggered && countdown_.tenths != 0)
    StartExposureProgress(countdown_.tenths, CountdownMode::Triggered);
}

void CVideoFrame::ShowExposureProgress() {
  const auto shown = DescribeCountdown(
      countdown_, platform::CurrentClock().TickCount64(),
      ui::UiText(countdown_.mode == CountdownMode::Delay ? "ids_delay" : "ids_exposure"), ui::UiText("ids_mul"));
  if (shown && host_.exposureProgress) host_.exposureProgress(shown->text, 1, shown->percent);
}

void CVideoFrame::StopOnFault(std::int32_t code) {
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

void CVideoFrame::OnCameraEvent(WPARAM code, LPARAM value) {
  const auto signedCode = static_cast<std::intptr_t>(code);
  const CameraEventPlan plan = PlanCameraEvent(device_.kind, signedCode, context_.capture.trigger.mode);
  if (plan.stop && timeLapse_->Run().Running()) StartStopAutoCapture();
  if (plan.stop) StopOnFault(plan.stopCode);
  if (plan.stopExposureCountdown) StartExposureProgress(0, CountdownMode::Stopped);
  if (plan.repaint) RepaintView();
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
    if (changed) ShowLivePicture(true);
  }
}

void CVideoFrame::OnCaptureState(WPARAM wParam, LPARAM lParam) {
  if (host_.paneState && capture_) {
    host_.paneState(ravek_fcapturing(capture_) != 0, kPaneRecording);
    host_.paneState(ravek_fbroadcasting(capture_) != 0, kPaneBroadcasting);
  }
  Recording().OnCaptureState(wParam);
  // A recording the file ended (a full disk, a failed write) stops on its own: the user is
  // told why, and that the file keeps what was written. Shown after the handler, so a
  // batch moves on to its pause first.
  const auto why = static_cast<HRESULT>(lParam);
  if (wParam == 1 && FAILED(why)) {
    const wxString text = why == RAVEK_E_DISK_FULL
                              ? ui::UiText("ids_recorddiskfull")
                              : wxString::Format(ui::UiText("ids_recordwritefail"), static_cast<unsigned>(why));
    CallAfter([this, text] { ui::ShowMessageBox(this, text, wxOK | wxICON_EXCLAMATION); });
  }
}

void CVideoFrame::StopTriggerRecording() {
  if (capture_) ravek_stop_capture(capture_);
}

HRESULT CVideoFrame::BatchRecordingStep() {
  Recording().OnBatchTimer();
  return S_OK;
}

bool CVideoFrame::CanStartRecording() const {
  return capture_ && !IsPlayback() && IsPreviewing() && !stillBusy_ && !TimeLapseRunning() &&
         !ravek_fbroadcasting(capture_);
}

RecordingControl& CVideoFrame::Recording() {
  if (recording_) return *recording_;
  RecordingHost h;
  h.astronomy = context_.edition.switches.ascom;
  h.engineRecording = [this] { return capture_ && ravek_fcapturing(capture_); };
  h.stopEngine = [this] {
    if (capture_) ravek_stop_capture(capture_);
  };
  h.captureAstro = [this](const capture::NextRecord& next) {
    const std::u16string path = platform::Utf8ToUtf16(next.path.string());
    return capture_ ? ravek_capture_astro(capture_, path.c_str(), next.timeLimit, next.frameLimit) : E_UNEXPECTED;
  };
  h.captureMicro = [this](bool quick, std::int32_t* showRename) {
    return capture_ ? ravek_capture_micro(capture_, quick ? 1 : 0, showRename) : E_UNEXPECTED;
  };
  // A live camera that previews, no still pending, no time-lapse, no broadcast.
  h.canStart = [this] { return CanStartRecording(); };
  h.cameraKind = [this] { return device_.kind; };
  h.nextPath = [this](bool ask) -> std::optional<capture::NextRecord> {
    capture::RecordPathRequest r;
    const settings::LocalTime now = settings::LocalNow();
    if (context_.profile)
      r.folder = settings::GetRecordFolder(*context_.profile, context_.settings, context_.names.application,
                                           settings::DefaultDocumentsFolder(), now)
                     .utf8_string();
    // A record folder that cannot be made gives no path: a bare name would record into the
    // program's working folder.
    if (r.folder.empty()) return std::nullopt;
    r.record = context_.settings.record;
    r.renameSwitch = context_.settings.recordRenameDlg;
    r.ask = ask;
    r.now = now;
    return capture::GetNextRecordPath(r, recordCounter_, [this](const wxString& proposed) -> std::optional<wxString> {
      ui::CRecordRenameDlg dialog(this);
      dialog.name = proposed;
      if (dialog.ShowModal() != wxID_OK) return std::nullopt;
      return dialog.name;
    });
  };
  h.recordingBit = [this](bool on) {
    if (host_.recordingState) host_.recordingState(on);
  };
  h.startBatchTimer = [this](std::uint32_t ms) { StartTimer(kTimerBatch, static_cast<int>(std::max<std::uint32_t>(ms, 1))); };
  h.killBatchTimer = [this] {
    if (auto it = timers_.find(kTimerBatch); it != timers_.end() && it->second) it->second->Stop();
  };
  h.tickMs = [] {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  };
  h.batchSettings = [this] {
    return context_.profile ? settings::ReadBatchRecordSettings(*context_.profile) : settings::BatchRecordSettings{};
  };
  h.renameSwitch = [this] { return context_.settings.recordRenameDlg; };
  h.writeRenameSwitch = [this](bool on) {
    context_.settings.recordRenameDlg = on;
    if (context_.profile) context_.profile->WriteInt("Record", "ShowRenameDlg", on ? 1 : 0);
  };
  h.quickRecord = [this] { return context_.settings.quickRecord; };
  h.resetFreeSpace = [this] {
    freeSpaceMiB_ = UINT32_MAX;
    freeSpaceTicks_ = 0;
  };
  recording_ = std::make_unique<RecordingControl>(std::move(h));
  return *recording_;
}

void CVideoFrame::UpdateTemperature() {
  std::int16_t tenths = 0;
  if (!camera_ || camera_->get_Temperature(&tenths) != S_OK) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  if (host_.temperatureRead) host_.temperatureRead(std::chrono::duration_cast<std::chrono::seconds>(now).count(), tenths);
  temperatureText_ = frames::TemperatureText(tenths, context_.settings.centigrade, ui::UiText("ids_ucelsius"),
                                             ui::UiText("ids_ufahrenheit"));
  if (context_.view.setStatusText) context_.view.setStatusText(kPaneTemperature, temperatureText_);
}

void CVideoFrame::KeepScreenAwake() {
  const bool active = capture_ && (ravek_fpreviewing(capture_) || ravek_fcapturing(capture_));
  const bool userActivity = !context_.profile || context_.profile->GetInt("Settings", "ScreenSaver", 1) != 0;
  keepAwake_.Tick(active, userActivity);
}

void CVideoFrame::OnDeviceStatus(WPARAM bits) {
  const auto deviceBits = static_cast<std::uint32_t>(bits & RAVEK_STATUS_DEVICE_MASK);
  if (deviceBits && device_.kind == RAVEK_KIND_UVC && host_.deviceStatus) host_.deviceStatus(deviceBits);
  if (!(bits & RAVEK_STATUS_DEVICE_GONE) || deviceGoneReported_) return;
  // The device stopped answering: the session ends, the last picture stays, the user is told.
  deviceGoneReported_ = true;
  StopOnFault(0);
  StopTimers();
  UpdateStatusText();
  if (host_.deviceGone) host_.deviceGone(displayName_);
}

void CVideoFrame::OnResolutionChanged(WPARAM index, LPARAM still) {
  const std::int32_t kind = device_.kind;
  const bool camera = kind == RAVEK_KIND_CAMERA_LIBRARY || kind == RAVEK_KIND_NETWORK_CAMERA || kind == RAVEK_KIND_UVC;
  const auto i = static_cast<std::int32_t>(index);
  bool same = false;
  if (kind == RAVEK_KIND_CAMERA_LIBRARY && still == 0 && camera_)
    if (const auto video = camera_->Video()) same = static_cast<std::int32_t>(video->index) == i;
  if (capture_ && camera && !same && SUCCEEDED(ravek_put_esize(capture_, i, still != 0 ? 1 : 0))) {
    std::int32_t w = 0, h = 0;
    if (still != 0) {
      if (ravek_still_size(capture_, &w, &h) && !(LiveSize{w, h} == geometry_.still)) {
        geometry_.still = {w, h};
        UpdateEngineScale();
      }
    } else if (camera_) {
      // The region the camera keeps at its new size.
      if (const auto video = camera_->Video(); video && video->roiWidth > 0 && video->roiHeight > 0)
        SetLiveRoiState(geometry_, static_cast<std::int32_t>(video->roiWidth),
                        static_cast<std::int32_t>(video->roiHeight), static_cast<std::int32_t>(video->roiX),
                        static_cast<std::int32_t>(video->roiY));
      else if (ravek_video_size(capture_, &w, &h))
        SetLiveRoiState(geometry_, w, h, 0, 0);
    } else if (kind == RAVEK_KIND_NETWORK_CAMERA) {
      ReborrowNetworkCamera();
    } else if (ravek_video_size(capture_, &w, &h)) {
      SetLiveRoiState(geometry_, w, h, 0, 0);
    }
    // The new picture size itself comes with the engine's size message.
  }
  if (LiveView()) LiveView()->SetFocus();
}

void CVideoFrame::OnFlipChanged(WPARAM which) {
  (void)which;
  // The rectangles are read again in the new orientation: a mirrored his white-balance
  // rectangle is the same camera rectangle mapped through the new flips.
  LoadCameraRects();
  RepaintView();
}

void CVideoFrame::CaptureStill() {
  if (NetworkStillFlag() || StillGrabNeeded())
    SnapStill(kStillToWindow);
  else
    CaptureImage(false);
}

bool CVideoFrame::StillGrabNeeded() const {
  if (!capture_) return false;
  if (ravek_has_still(capture_) != 0 || (host_.stillGrabNeeded && host_.stillGrabNeeded())) return true;
  return CaptureFormat() == kCaptureRaw && MosaicOnlyWithStills();
}

bool CVideoFrame::MosaicOnlyWithStills() const {
  // The engine keeps a camera-library camera's raw mosaic only with a still.
  return capture_ && device_.kind == RAVEK_KIND_CAMERA_LIBRARY && !ravek_can_grab(capture_, kCaptureRaw);
}

std::int32_t CVideoFrame::CaptureFormat() const {
  const std::int32_t format = host_.captureFormat ? host_.captureFormat() : kCaptureRgb24;
  return format >= kCaptureRgb24 && format <= kCaptureRgb48 ? format : kCaptureRgb24;
}

void CVideoFrame::SnapStill(LPARAM purpose) {
  if (!capture_ || stillBusy_ || BatchOn() || TimeLapseRunning()) return;
  if (NetworkStillFlag()) {
    SnapNetworkStill(purpose);
    return;
  }
  if (!StillGrabNeeded()) return;
  stillBusy_ = true;
  if (host_.paneState) host_.paneState(true, kPaneStillBusy);
  if (ravek_grab_still(capture_, CaptureFormat() == kCaptureRaw ? 1 : 0, static_cast<std::int32_t>(purpose))) {
    RestartExposureCountdown();
    return;
  }
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
}

void CVideoFrame::SetExposureCountdown(CountdownMode mode) {
  countdown_.mode = mode;
  RestartExposureCountdown();
}

void CVideoFrame::RestartExposureCountdown() {
  if (countdown_.mode != CountdownMode::Single) return;
  countdown_.startMs = platform::CurrentClock().TickCount64();
  ShowExposureProgress();
  if (host_.exposureCountdownRestarted) host_.exposureCountdownRestarted();
}

bool CVideoFrame::TimeLapseRunning() const {
  return timeLapseHeld_ || (timeLapse_ && timeLapse_->Run().Running());
}

bool CVideoFrame::CanBroadcast() const {
  if (IsPlayback() || !capture_ || stillBusy_ || BatchOn() || TimeLapseRunning()) return false;
  if (device_.kind != RAVEK_KIND_CAMERA_LIBRARY && device_.kind != RAVEK_KIND_UVC) return false;
  return ravek_fpreviewing(capture_) && ravek_fsource(capture_) && !ravek_fcapturing(capture_);
}

bool CVideoFrame::CanCaptureImage() const {
  if (!capture_ || stillBusy_ || BatchOn() || TimeLapseRunning()) return false;
  const std::int32_t format = CaptureFormat();
  // A RAW capture is saved at once: it needs the camera's raw format.
  if (format == kCaptureRaw && !camera_) return false;
  const bool stillNeeded = StillGrabNeeded();
  if (device_.kind == RAVEK_KIND_UVC && stillNeeded && ravek_fcapturing(capture_)) return false;
  if (device_.kind == RAVEK_KIND_CAMERA_LIBRARY && stillNeeded) return true;
  if (stillNeeded) return ravek_can_grab_still(capture_) != 0;
  return ravek_can_grab(capture_, format) != 0;
}

std::optional<GrabCropInput> CVideoFrame::GrabInputs(bool still, std::int32_t format, bool crop) const {
  if (!capture_) return std::nullopt;
  GrabCropInput in;
  in.still = still;
  in.format = format;
  in.crop = crop;
  in.liveWidth = LiveImageWidth(geometry_);
  in.liveHeight = LiveImageHeight(geometry_);
  if (still) {
    if (!ravek_still_size(capture_, &in.width, &in.height)) return std::nullopt;
  } else {
    in.width = in.liveWidth;
    in.height = in.liveHeight;
  }
  if (in.width <= 0 || in.height <= 0) return std::nullopt;
  if (const view::ImageViewWindow* v = LiveView())
    if (const std::optional<view::FloatRect> roi = v->Roi()) in.viewRoi = std::array<float, 4>{roi->left, roi->top, roi->right, roi->bottom};
  // A still taken at another resolution than the preview is cut to that resolution's
  // default region preset.
  if (still && camera_ && device_.kind == RAVEK_KIND_CAMERA_LIBRARY && format != kCaptureRaw && context_.profile) {
    const std::optional<capture::CameraVideo> video = camera_->Video();
    const std::optional<std::uint32_t> stillIndex = camera_->StillIndex();
    const VondraModel* model = camera_->query_Model();
    if (video && stillIndex && model && video->index != *stillIndex) {
      const capture::RoiPresetList presets = capture::LoadRoiPresets(*context_.profile, *model, *stillIndex, 1, 1);
      if (const capture::RoiPreset* p = capture::FirstDefaultPreset(presets))
        in.stillPreset = std::array<std::int32_t, 4>{p->left, p->top, p->right, p->bottom};
    }
  }
  return in;
}

std::int32_t CVideoFrame::CaptureDpi() const {
  return context_.profile ? context_.profile->GetInt("Settings", "CaptureDPI", 0) : 0;
}

// The grab itself, on any thread: it reads nothing of the window, only the inputs taken
// on the window's thread.
static image::PackedDib GrabFromEngine(RavekCapture* capture, GrabCropInput in, std::int32_t dpi, RavekGrabInfo* info) {
  if (!capture || !GrabCropRect(in)) return {};
  // Room for the picture either way round (a turned still).
  const std::int32_t bits = GrabBitsPerPixel(in.format);
  const std::size_t bytes = std::max(GrabRowBytes(bits, in.width) * static_cast<std::size_t>(in.height),
                                     GrabRowBytes(bits, in.height) * static_cast<std::size_t>(in.width));
  if (bytes > 0xFFFFFFFFu) return {};
  image::PackedDib full = image::PackedDib::Allocate(image::kInfoHeaderSize + bytes);
  if (!full) return {};
  std::optional<GrabRect> rect = GrabCropRect(in);
  if (!ravek_grab(capture, full.data(), info, static_cast<std::uint32_t>(bytes), in.format, in.still ? 1 : 0,
                  rect->left, rect->top, in.width - rect->right, in.height - rect->bottom))
    return {};
  image::BitmapInfoHeader h = full.Header();
  // The engine's picture decides: a size it changed since the geometry was read is cropped
  // as that size.
  if (h.biWidth != in.width || std::abs(h.biHeight) != in.height) {
    in.width = h.biWidth;
    in.height = std::abs(h.biHeight);
    rect = GrabCropRect(in);
    if (!rect) return {};
  }
  // "CaptureDPI" is dots per inch; the header holds pixels per metre.
  h.biXPelsPerMeter = h.biYPelsPerMeter = dpi > 0 ? settings::MulDiv(dpi, 10000, 254) : 0;
  full.SetHeader(h);
  if (in.format == kCaptureRaw || (rect->left <= 0 && rect->top <= 0 && rect->right >= in.width && rect->bottom >= in.height))
    return full;
  return CropGrab(full, *rect);
}

image::PackedDib CVideoFrame::GrabImage(bool still, std::int32_t format, capture::CaptureMetadata* metadata,
                                        bool crop) {
  const std::optional<GrabCropInput> in = GrabInputs(still, format, crop);
  if (!in) return {};
  RavekGrabInfo info{};
  image::PackedDib picture = GrabFromEngine(capture_, *in, CaptureDpi(), &info);
  if (picture && metadata)
    *metadata = CollectStillMetadata(context_, capture_, StillSource{device_.kind, device_.family, device_.name}, info, still);
  return picture;
}

std::vector<std::uint8_t> CVideoFrame::ApplyCaptureOverlays(image::PackedDib& picture, bool still) {
  std::vector<std::uint8_t> blob;
  view::ImageViewWindow* live = LiveView();
  settings::Profile* profile = context_.profile.get();
  if (!live || !picture) return blob;
  const bool astronomy = context_.edition.switches.ascom;
  const measure::LengthUnitTable& units = context_.measure.units;
  const double unitRatio = units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())
                               ? units.units[static_cast<std::size_t>(units.current)].ratio
                               : 0.0;
  if (!still && !astronomy) {
    const std::int32_t mode = profile ? profile->GetInt("Settings", "CaptureWithMeasurement", 1) : 1;
    measure::MeasurementSet& set = live->Measurements();
    const bool deep = image::StorageBitsPerPixel(picture.Header().biBitCount) == 48;
    if (mode != 0) {
      // 1: the objects (the calibration alone without any); 2 and others: the calibration.
      blob = measure::CaptureMeasurementBlob(set, mode == 1, unitRatio, astronomy);
    } else if (!deep && set.CountObjects() > 0) {
      view::ExportChoices choices = view::ReadExportChoices(profile);
      bool go = true;
      if (view::ExportAsksFirst(profile)) {
        const std::optional<view::ExportChoices> asked = view::AskExportChoices(this, profile);
        go = asked.has_value();
        if (asked) choices = *asked;
      }
      if (go) {
        const std::int32_t height = std::abs(picture.Header().biHeight);
        image::PackedDib burnt =
            view::RenderWithOverlays(picture, &set, view::ExportOptionsOf(choices, height), live->GetFont());
        if (burnt) picture = std::move(burnt);
      }
    }
  }
  // The grid, for every capture and both editions, when asked.
  if (profile && profile->GetInt("Settings", "CaptureWithGrid", 0) != 0 &&
      view::CanMergeGridInto(picture.Header().biBitCount)) {
    const view::GridState& grid = live->Grid();
    const std::uint32_t colour = context_.settings.gridColour;
    if (grid.Mode() == view::GridMode::Auto) {
      const image::BitmapInfoHeader h = picture.Header();
      view::BurnGridOffsets(picture,
                            view::AutoGridOffsets({h.biWidth, std::abs(h.biHeight)}, live->Zoom(), live->Resolution(),
                                                  unitRatio, context_.startup.dpiY),
                            colour);
    } else if ((grid.Mode() == view::GridMode::Manual || grid.Mode() == view::GridMode::Divided) &&
               !grid.Lines().empty()) {
      const auto [first, second] = CaptureScalePair(geometry_, still);
      const double scale = astronomy ? 0.0
                                     : settings::CurrentCalibrationScale(context_.noseList.View(),
                                                                         context_.measure.magnifications.View(),
                                                                         first, second);
      view::DrawGridLines(picture, grid.Lines(), scale, colour);
    }
  }
  return blob;
}

double CVideoFrame::GrabResolution(bool still) const {
  if (context_.edition.switches.ascom) return 0.0;
  const auto [first, second] = CaptureScalePair(geometry_, still);
  return settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View(), first,
                                           second);
}

view::ImageViewWindow* CVideoFrame::CaptureImage(bool still) {
  capture::CaptureMetadata metadata{};
  const std::int32_t format = CaptureFormat();
  image::PackedDib picture = GrabImage(still, format, &metadata, true);
  if (!picture) return nullptr;
  if (format == kCaptureRaw) {
    // No window: the picture is saved under a name the user gives, then let go.
    SaveRawCapture(picture, metadata);
    return nullptr;
  }
  std::vector<std::uint8_t> blob = ApplyCaptureOverlays(picture, still);
  const double resolution = GrabResolution(still);
  // A frame grab opens at the live zoom; a still fits the window.
  std::optional<view::ZoomFraction> liveZoom;
  if (!still && LiveView()) liveZoom = LiveView()->Zoom();
  return OpenCaptureWindow(std::move(picture), metadata, blob, resolution, liveZoom);
}

view::ImageViewWindow* CVideoFrame::OpenCaptureWindow(image::PackedDib picture, const capture::CaptureMetadata& metadata,
                                                      const std::vector<std::uint8_t>& blob, double resolution,
                                                      std::optional<view::ZoomFraction> zoom) {
  const bool activateNew = !context_.profile || context_.profile->GetInt("Settings", "FousNew", 1) != 0;
  auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(GetMDIParentFrame());
  if (!parent) return nullptr;
  wxAuiMDIChildFrame* before = parent->GetActiveChild();
  // The main frame's own image window, so that it tracks the new window as the active one.
  view::ImageViewWindow* window =
      context_.view.openImageWindow
          ? dynamic_cast<view::ImageViewWindow*>(context_.view.openImageWindow(std::move(picture), resolution, true))
          : view::OpenImageWindow(parent, context_, std::move(picture), wxString());
  if (!window) return nullptr;
  image::CopyCaptureInfo(window->Info(), &metadata);
  if (!blob.empty()) measure::ReadMeasurementBlob(window->Measurements(), blob);
  if (resolution > 0) {
    window->SetResolution(resolution);
    if (const wxString* name =
            settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View()))
      window->SetCalibrationName(*name);
  }
  // What the set now holds, objects and calibration, is what a save of the capture writes.
  window->MeasurementsCarriedIn();
  if (zoom && zoom->numerator > 0 && zoom->denominator > 0) window->SetZoom(*zoom);
  if (!activateNew && before) before->Activate();
  if (host_.captureOpened) host_.captureOpened(window);
  return window;
}

void CVideoFrame::OnStillReady(LPARAM purpose) {
  // The engine answered with the still it was asked for.
  const bool still = true;
  if (timeLapseStill_)
    SaveTimeLapseStill();
  else if (purpose == kStillQuickSave || purpose == kStillQuickSaveExternal) {
    if (QuickSaveGrab(still) && purpose == kStillQuickSaveExternal && !context_.settings.externalProgram.empty())
      viewfile::StartExternalApplication(context_.settings.externalProgram, lastQuickSave_);
  } else if (purpose == kStillSaveAs)
    CaptureAndSaveAs(still);
  else if (purpose == kStillToWindow)
    CaptureImage(still);
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
  RestartExposureCountdown();
}

// A camera with its own still path grabs a still first; the save follows when it is ready.
void CVideoFrame::SaveFromLive(LPARAM purpose) {
  if (!capture_ || !IsPreviewing() || stillBusy_) return;
  if (NetworkStillFlag() || StillGrabNeeded()) {
    SnapStill(purpose);
    return;
  }
  if (purpose == kStillQuickSave || purpose == kStillQuickSaveExternal) {
    if (QuickSaveGrab(false) && purpose == kStillQuickSaveExternal && !context_.settings.externalProgram.empty())
      viewfile::StartExternalApplication(context_.settings.externalProgram, lastQuickSave_);
  } else {
    CaptureAndSaveAs(false);
  }
}

void CVideoFrame::SaveAsLive() { SaveFromLive(kStillSaveAs); }

bool CVideoFrame::PrepareCapture(image::PackedDib& picture, viewfile::ViewFile& file, bool still,
                                 std::int32_t format) {
  view::ImageViewWindow* live = LiveView();
  // A preview grab without a measurement blob carries the measurements in its pixels
  // (an 8-bit picture only: drawing would cut a 48-bit one down).
  settings::Profile* profile = context_.profile.get();
  const std::int32_t withMeasurement = profile ? profile->GetInt("Settings", "CaptureWithMeasurement", 1) : 1;
  if (!still && withMeasurement == 0 && live && format == kCaptureRgb24) {
    image::PackedDib burnt = RenderViewMeasurements(this, context_, *live, picture);
    if (!burnt) return false;
    picture = std::move(burnt);
  }
  // The grab's resolution is the current calibration for the grab's own size: a still can
  // be larger than the shown preview, so the live view's resolution would be wrong for it.
  const double resolution = GrabResolution(still);
  if (resolution > 0) {
    image::BitmapInfoHeader h = picture.Header();
    h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<std::int32_t>(resolution + 0.5);
    picture.SetHeader(h);
  }
  file.captureFlag = true;
  file.stillGrab = still;
  file.imageModified = true;
  // The file carries the measurements of a preview grab (the calibration alone when they
  // were burnt in), and a still the calibration of its own size.
  if (live && !context_.edition.switches.ascom) {
    if (!still)
      file.blob = measure::SaveMeasurementBlob(live->Measurements(), true, withMeasurement, false);
    if (file.blob.empty()) file.blob = CalibrationBlobOfCapture(still);
    if (!still && withMeasurement == 1)
      file.layerCount = static_cast<std::uint32_t>(live->Measurements().Layers().size());
  }
  return true;
}

bool CVideoFrame::CaptureAndSaveAs(bool still) {
  capture::CaptureMetadata metadata{};
  const std::int32_t format = CaptureFormat();
  image::PackedDib picture = GrabImage(still, format, &metadata, false);
  if (!picture) return false;
  if (format == kCaptureRaw) return SaveRawCapture(picture, metadata);
  viewfile::ViewFile file;
  if (!PrepareCapture(picture, file, still, format)) return false;
  image::ImageInfo info;
  image::CopyCaptureInfo(info, &metadata);
  viewfile::WindowSaveServices services(this, context_);
  return viewfile::SaveViewAs(file, picture, info, viewfile::SaveSettingsOf(context_), services);
}

void CVideoFrame::QuickSave() { SaveFromLive(kStillQuickSave); }

bool CVideoFrame::QuickSaveGrab(bool still) {
  capture::CaptureMetadata metadata{};
  const std::int32_t format = CaptureFormat();
  image::PackedDib picture = GrabImage(still, format, &metadata, false);
  if (!picture) return false;
  if (format == kCaptureRaw) {
    const std::optional<wxString> path = QuickSaveRawCapture(picture, metadata);
    if (path) SetQuickSaveStatus(&*path);
    return path.has_value();
  }
  viewfile::ViewFile file;
  if (!PrepareCapture(picture, file, still, format)) return false;
  image::ImageInfo info;
  image::CopyCaptureInfo(info, &metadata);
  viewfile::WindowSaveServices services(this, context_);
  if (!viewfile::QuickSaveView(file, picture, info, viewfile::SaveSettingsOf(context_), services)) return false;
  SetQuickSaveStatus(&file.path);
  return true;
}

void CVideoFrame::OnFrameReady() {
  ++inUse_;
  // Lowered on every way out: ending a run waits for it.
  struct InUse {
    std::atomic<std::int32_t>& count;
    ~InUse() { --count; }
  } inUse{inUse_};
  ++framesReady_;
  bool triggered = false;
  {
    std::lock_guard lock(triggerMutex_);
    triggered = triggerPlan_.armed;
  }
  if (triggered) {
    SaveTriggeredFrame();
    return;
  }
  // A capture-all run steps on the window's thread; one step waits at a time.
  if (captureAllSteps_ && !frameStepPending_.exchange(true))
    shell::PostShellMessage(FrameHandle(), kMsgTimeLapseFrame, 0, 0);
}

void CVideoFrame::SaveTriggeredFrame() {
  // On the engine's thread, right after the frame arrived: the grab takes this very frame.
  RavekCapture* capture = nullptr;
  GrabCropInput grab;
  std::int32_t dpi = 0;
  std::vector<std::uint8_t> blob;
  {
    std::lock_guard lock(triggerMutex_);
    TriggerCapturePlan& p = triggerPlan_;
    if (!p.armed || !p.saves || (p.limit != 0 && p.taken >= p.limit)) return;
    ++p.taken;
    capture = p.capture;
    grab = p.grab;
    dpi = p.dpi;
    blob = p.blob;
  }
  autocapture::CaptureOutlet* outlet = host_.captureOutlet.get();
  if (!outlet || !outlet->CanQueue(false)) {
    ++triggerDropped_;
    return;
  }
  RavekGrabInfo info{};
  saving::CaptureToSave c;
  c.picture = GrabFromEngine(capture, grab, dpi, &info);
  if (!c.picture) {
    ++triggerDropped_;
    return;
  }
  c.format = grab.format == kCaptureRaw ? saving::CaptureFormat::Raw
                                        : grab.format == kCaptureRgb48 ? saving::CaptureFormat::Rgb48
                                                                       : saving::CaptureFormat::Rgb24;
  {
    std::lock_guard lock(triggerMutex_);
    c.sequence = triggerPlan_.numbered ? triggerPlan_.nextNumber++ : 0;
  }
  c.blob = std::move(blob);
  if (outlet->SaveCapture(std::move(c)))
    ++triggerSaved_;
  else
    ++triggerDropped_;
}

void CVideoFrame::RefreshTriggerCapture(bool withBlob) {
  const capture::TriggerState& trigger = context_.capture.trigger;
  const std::int32_t format = CaptureFormat();
  const bool cameraLibrary = device_.kind == RAVEK_KIND_CAMERA_LIBRARY;
  const bool armed = capture_ && cameraLibrary && capture::CountsLiveFrame(trigger);
  bool saves = armed && capture::SavesTriggeredFrames(trigger, cameraLibrary, context_.settings.seqMode,
                                                      format == kCaptureRaw);
  // A RAW file needs the sensor's mosaic of each triggered frame, and a session whose live
  // frames carry none (the camera library's keeps it with stills only) would drop every
  // one of them unseen: the combination is refused, and the user told once why.
  const bool rawRefused = saves && format == kCaptureRaw && MosaicOnlyWithStills();
  if (rawRefused) saves = false;
  if (rawRefused && !rawTriggerRefused_)
    CallAfter([this] { ui::ShowMessageBox(this, ui::UiText("ids_triggerrawlive"), wxOK | wxICON_EXCLAMATION); });
  rawTriggerRefused_ = rawRefused;
  std::optional<GrabCropInput> grab;
  bool starts = false;
  {
    std::lock_guard lock(triggerMutex_);
    starts = saves && !triggerPlan_.saves;
  }
  // The calibration changes seldom: it is taken when capturing starts and on the status tick.
  std::optional<std::vector<std::uint8_t>> blob;
  if (saves) {
    grab = GrabInputs(false, format, true);
    if (withBlob || starts) blob = CalibrationBlobOfCapture();
  }
  std::lock_guard lock(triggerMutex_);
  TriggerCapturePlan& p = triggerPlan_;
  p.capture = capture_;
  p.armed = armed;
  p.saves = saves && grab.has_value();
  if (!saves) return;
  if (grab) p.grab = *grab;
  p.dpi = CaptureDpi();
  if (blob) p.blob = std::move(*blob);
  // Trigger capturing starts: the counter from "Sequence"/"SeqStart", the count afresh.
  if (starts) {
    p.taken = 0;
    p.limit = trigger.run == capture::TriggerRun::Counted ? trigger.count - std::min(trigger.received, trigger.count) : 0;
    p.numbered = context_.settings.seqEnable;
    p.nextNumber = static_cast<std::uint32_t>(context_.settings.seqStart);
  }
}

bool CVideoFrame::DrawsThroughDirect2D() const {
  return LiveView() && LiveView()->GetDrawPath() == view::DrawPath::GraphicsContext;
}

OverlayFacts CVideoFrame::Overlay() const {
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

LiveSourceFacts CVideoFrame::SourceFacts() const {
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

std::uint64_t CVideoFrame::SourceFlags() const {
  if (camera_)
    if (const VondraModel* model = camera_->query_Model()) return model->flags;
  // A network camera's flags are its record's; the device list has none for it.
  return device_.kind == RAVEK_KIND_NETWORK_CAMERA ? device_.flags | networkFlags_ : device_.flags;
}

void CVideoFrame::SetOverlaySwitch(std::int32_t selector, bool on) {
  if (selector >= 0 && selector < static_cast<std::int32_t>(overlaySwitches_.size()))
    overlaySwitches_[static_cast<std::size_t>(selector)] = on;
  // The focus label needs the engine's luminance and focus total of every drawn frame.
  if (LiveView()) LiveView()->SetLiveMeasures(overlaySwitches_[static_cast<std::size_t>(OverlayKind::Focus)]);
}

// --- overlay rectangles -----------------------------------------------------------------

namespace {
OverlayRect FromCamera(const std::array<std::int32_t, 4>& r) {
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])};
}
std::array<std::int32_t, 4> ToCamera(const OverlayRect& r) {
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
          static_cast<std::int32_t>(r.bottom)};
}
std::uint32_t OverlayTick() { return static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetLo()); }
}  // namespace

OverlayTransform CVideoFrame::SourceTransform() const {
  OverlayTransform t;
  t.width = static_cast<float>(geometry_.roiOn ? geometry_.roiWidth : geometry_.video.width);
  t.height = static_cast<float>(geometry_.roiOn ? geometry_.roiHeight : geometry_.video.height);
  if (!capture_) return t;
  std::int32_t h = 0, v = 0;
  bool read = false;
  if (device_.kind == RAVEK_KIND_UVC && device_.family == kSourceFamilyVreld) {
    read = SUCCEEDED(ravek_get_vreld(capture_, 3, &h)) && SUCCEEDED(ravek_get_vreld(capture_, 4, &v));
  } else if (device_.kind == RAVEK_KIND_UVC && device_.family == kSourceFamilyHis) {
    read = SUCCEEDED(ravek_get_his(capture_, 2, &h)) && SUCCEEDED(ravek_get_his(capture_, 3, &v));
  } else if (device_.kind == RAVEK_KIND_NETWORK_CAMERA && (SourceFlags() & kNetworkFlagHisType) &&
             host_.networkParam) {
    void* camera = ravek_get_interface(capture_, nullptr);
    read = camera && SUCCEEDED(host_.networkParam(camera, 37, &h)) && SUCCEEDED(host_.networkParam(camera, 36, &v));
  }
  if (read) {
    t.hflip = h != 0;
    t.vflip = v != 0;
  }
  return t;
}

void CVideoFrame::LoadFamilyRects() {
  const bool networkHis = device_.kind == RAVEK_KIND_NETWORK_CAMERA && (SourceFlags() & kNetworkFlagHisType);
  const bool family = device_.kind == RAVEK_KIND_UVC &&
                      (device_.family == kSourceFamilyVreld || device_.family == kSourceFamilyHis ||
                       device_.family == kSourceFamilyQuib);
  if (!capture_ || (!networkHis && !family) || geometry_.video.width <= 0 || geometry_.video.height <= 0) return;
  FamilyRectReadings in;
  in.family = family ? device_.family : 0;
  in.networkHis = networkHis;
  in.videoWidth = geometry_.video.width;
  in.videoHeight = geometry_.video.height;
  in.roiOn = geometry_.roiOn;
  in.roiX = geometry_.roiX;
  in.roiY = geometry_.roiY;
  in.roiWidth = geometry_.roiWidth;
  in.roiHeight = geometry_.roiHeight;
  using Getter = HRESULT (*)(RavekCapture*, std::int32_t, std::int32_t*);
  // Four properties as left, top, right, bottom; none when one cannot be read.
  const auto edges = [this](Getter get, std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) -> std::optional<OverlayRect> {
    std::int32_t l = 0, t = 0, r = 0, b = 0;
    if (FAILED(get(capture_, left, &l)) || FAILED(get(capture_, top, &t)) || FAILED(get(capture_, right, &r)) ||
        FAILED(get(capture_, bottom, &b)))
      return std::nullopt;
    return OverlayRect{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
  };
  // Left, top, width and height.
  const auto sized = [](std::optional<OverlayRect> r) {
    if (r) *r = {r->left, r->top, r->left + r->right, r->top + r->bottom};
    return r;
  };
  void* netCamera = networkHis ? ravek_get_interface(capture_, nullptr) : nullptr;
  if (networkHis) {
    std::int32_t v[4] = {};
    bool read = netCamera && host_.networkParam;
    for (std::uint32_t i = 0; read && i < 4; ++i) read = SUCCEEDED(host_.networkParam(netCamera, 32 + i, &v[i]));
    if (read)
      in.whiteBalance = OverlayRect{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[0] + v[2]),
                                    static_cast<float>(v[1] + v[3])};
    std::int32_t cw = 0, ch = 0;
    if (netCamera && host_.networkCaptureSize && SUCCEEDED(host_.networkCaptureSize(netCamera, &cw, &ch))) {
      in.captureWidth = cw;
      in.captureHeight = ch;
    }
  } else if (device_.family == kSourceFamilyVreld) {
    in.whiteBalance = edges(&ravek_get_vreld, 113, 115, 114, 116);
  } else if (device_.family == kSourceFamilyQuib) {
    in.exposure = edges(&ravek_get_quib, 9, 10, 11, 12);
    in.whiteBalance = edges(&ravek_get_quib, 14, 15, 16, 17);
  } else {
    in.whiteBalance = sized(edges(&ravek_get_his, 6, 8, 7, 10));
  }
  const FamilyOverlayRects r = LoadFamilyOverlayRects(in, SourceTransform());
  // Rectangles the camera could not use take the middle, which the camera is told as a
  // moved one is: only when it meets the family's size and bounds.
  const view::OverlayCameraFacts facts = OverlayCamera();
  const auto send = [&](view::OverlaySlot slot, const std::optional<OverlayRect>& camera) {
    if (!camera) return;
    if (const auto plan = view::PlanOverlaySend(slot, {camera->left, camera->top, camera->right, camera->bottom}, facts, true))
      SendOverlayPlan(*plan);
  };
  send(view::OverlaySlot::WhiteBalance, r.sendWhiteBalance);
  send(view::OverlaySlot::Exposure, r.sendExposure);
  overlayRects_[static_cast<std::size_t>(OverlayKind::WhiteBalance)] = r.whiteBalance;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Exposure)] = r.exposure;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Roi)] = r.roi;
}

void CVideoFrame::LoadCameraRects() {
  for (std::size_t k = 0; k < overlayRects_.size(); ++k)
    if (k != static_cast<std::size_t>(OverlayKind::GreyCalibration)) overlayRects_[k].reset();
  if (device_.kind == RAVEK_KIND_UVC || device_.kind == RAVEK_KIND_NETWORK_CAMERA) {
    LoadFamilyRects();
    return;
  }
  if (!camera_ || device_.kind != RAVEK_KIND_CAMERA_LIBRARY) return;
  const std::optional<capture::CameraVideo> video = camera_->Video();
  if (!video) return;
  const capture::CameraAutoRects read = camera_->AutoRects();
  CameraRectReadings in;
  in.colour = read.colour;
  in.hasFocus = read.hasFocus;
  const auto take = [](const std::optional<std::array<std::int32_t, 4>>& r) -> std::optional<OverlayRect> {
    if (!r) return std::nullopt;
    return FromCamera(*r);
  };
  in.whiteBalance = take(read.whiteBalance);
  in.blackBalance = take(read.blackBalance);
  in.exposure = take(read.exposure);
  in.focus = take(read.focus);
  in.videoWidth = video->width;
  in.videoHeight = video->height;
  in.roiOn = video->roiWidth > 0 && video->roiHeight > 0 &&
             (video->roiX != 0 || video->roiY != 0 || static_cast<std::int32_t>(video->roiWidth) != video->width ||
              static_cast<std::int32_t>(video->roiHeight) != video->height);
  in.roiX = video->roiX;
  in.roiY = video->roiY;
  in.roiWidth = video->roiWidth;
  in.roiHeight = video->roiHeight;
  OverlayTransform t{read.hflip, read.vflip, read.rotation,
                     static_cast<float>(in.roiOn ? static_cast<std::int32_t>(in.roiWidth) : in.videoWidth),
                     static_cast<float>(in.roiOn ? static_cast<std::int32_t>(in.roiHeight) : in.videoHeight)};
  const CameraOverlayRects r = LoadCameraOverlayRects(in, t);
  // A rectangle the camera had outside its picture takes the default, which the camera is told.
  const OverlayRect region = in.roiOn ? OverlayRect{static_cast<float>(in.roiX), static_cast<float>(in.roiY),
                                                    static_cast<float>(in.roiX + in.roiWidth),
                                                    static_cast<float>(in.roiY + in.roiHeight)}
                                      : OverlayRect{0, 0, static_cast<float>(in.videoWidth),
                                                    static_cast<float>(in.videoHeight)};
  const std::array<std::int32_t, 4> fallback = ToCamera(DefaultAutoRect(region));
  if (in.colour && r.whiteBalanceReset) camera_->PutAutoRect(capture::AutoRectKind::WhiteBalance, fallback);
  if (r.blackBalanceReset) camera_->PutAutoRect(capture::AutoRectKind::BlackBalance, fallback);
  if (r.exposureReset) camera_->PutAutoRect(capture::AutoRectKind::Exposure, fallback);
  if (in.hasFocus && r.focusReset) camera_->PutAutoRect(capture::AutoRectKind::Focus, fallback);
  if (in.colour) overlayRects_[static_cast<std::size_t>(OverlayKind::WhiteBalance)] = r.whiteBalance;
  overlayRects_[static_cast<std::size_t>(OverlayKind::BlackBalance)] = r.blackBalance;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Exposure)] = r.exposure;
  if (in.hasFocus) overlayRects_[static_cast<std::size_t>(OverlayKind::Focus)] = r.focus;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Roi)] = r.roi;
}

bool CVideoFrame::OverlaySwitchOn(OverlayKind kind) const {
  const auto i = static_cast<std::size_t>(kind);
  return i < overlaySwitches_.size() && overlaySwitches_[i];
}

std::optional<OverlayRect> CVideoFrame::GetOverlayRect(OverlayKind kind) const {
  if (kind == OverlayKind::GreyCalibration) return GreyRectInPicture();
  if (IsPlayback() || kind == OverlayKind::ViewRoi || !OverlaySwitchOn(kind)) return std::nullopt;
  return overlayRects_[static_cast<std::size_t>(kind)];
}

wxString CVideoFrame::FocusLabel() const {
  std::string state;
  std::int32_t s = 0, code = 0;
  if (camera_ && camera_->FocusState(&s, &code) == S_OK && (s == 2 || s == 3))
    if (const char* id = FocusStateTextId(code)) state = ui::UiText(id).utf8_string();
  const view::ImageViewWindow* v = LiveView();
  return wxString::FromUTF8(FormatFocusText(ui::UiText("ids_focus").utf8_string(), state,
                                            v ? v->LiveFocusTotal() : 0, v ? v->LiveLuminance() : 0));
}

std::vector<OverlayDraw> CVideoFrame::OverlayPlan(const view::IntRect& picture, bool graphics) const {
  std::vector<OverlayDraw> plan;
  const view::ImageViewWindow* v = LiveView();
  if (!v) return plan;
  const view::ZoomFraction z = v->Zoom();
  const auto add = [&](OverlayKind kind, const wxString& label) {
    const std::optional<OverlayRect> r = GetOverlayRect(kind);
    if (!r) return;
    ScreenRect s = OverlayScreenRect(kind, *r, z.numerator, z.denominator, geometry_.binning);
    s = {s.left + picture.left, s.top + picture.top, s.right + picture.left, s.bottom + picture.top};
    const OverlayColour c = OverlayColourOf(kind);
    plan.push_back({kind, s, graphics ? c.graphics : c.deviceContext, label.utf8_string()});
  };
  // Only the rectangles the source has are kept: black balance and focus are a camera-library
  // camera's, exposure and white balance also a UVC family's or a network camera's.
  if (device_.kind == RAVEK_KIND_CAMERA_LIBRARY || device_.kind == RAVEK_KIND_UVC ||
      device_.kind == RAVEK_KIND_NETWORK_CAMERA) {
    add(OverlayKind::WhiteBalance, ui::UiText(OverlayLabelId(OverlayKind::WhiteBalance)));
    add(OverlayKind::BlackBalance, ui::UiText(OverlayLabelId(OverlayKind::BlackBalance)));
    add(OverlayKind::Exposure, ui::UiText(OverlayLabelId(OverlayKind::Exposure)));
    if (OverlaySwitchOn(OverlayKind::Focus)) add(OverlayKind::Focus, FocusLabel());
    // The region is drawn only where the session found it supported.
    if (const std::optional<OverlayRect> roi = roiSupported_ ? GetOverlayRect(OverlayKind::Roi) : std::nullopt)
      add(OverlayKind::Roi, wxString::FromUTF8(RoiLabel(ui::UiText("ids_roi").utf8_string(),
                                                        ui::UiText("ids_mul").utf8_string(), *roi, geometry_.rotation,
                                                        geometry_.binning)));
  }
  if (greyOn_) {
    const wxString text = GreyCalibrationLabel();
    if (!text.empty()) add(OverlayKind::GreyCalibration, text);
  }
  return plan;
}

void CVideoFrame::SetFocusZoneGrid(std::int32_t columns, std::int32_t rows) {
  zoneColumns_ = std::max(columns, 0);
  zoneRows_ = std::max(rows, 0);
}

void CVideoFrame::PickFocusZone(std::int32_t index) {
  focusZone_ = index;
  focusZoneTick_ = OverlayTick();
  RepaintView();
  // Drawn for a while only: one repaint after the time is up takes it away.
  if (index >= 0) {
    auto& timer = timers_[kTimerFocusZone];
    if (!timer) timer = std::make_unique<wxTimer>(this, kTimerFocusZone);
    timer->StartOnce(static_cast<int>(kFocusZoneShowMs) + 10);
  }
}

std::optional<view::IntRect> CVideoFrame::FocusZoneClientRect(const view::IntRect& picture) const {
  const view::ImageViewWindow* v = LiveView();
  if (!v || focusZone_ < 0 || OverlayTick() - focusZoneTick_ >= kFocusZoneShowMs) return std::nullopt;
  const std::optional<ScreenRect> r = FocusZoneRect(focusZone_, zoneColumns_, zoneRows_, LiveImageWidth(geometry_),
                                                    LiveImageHeight(geometry_), v->Zoom().numerator,
                                                    v->Zoom().denominator);
  if (!r) return std::nullopt;
  return view::IntRect{r->left + picture.left, r->top + picture.top, r->right + picture.left,
                       r->bottom + picture.top};
}

void CVideoFrame::RepaintView() {
  if (LiveView()) LiveView()->Refresh(false);
}

// --- reticle ----------------------------------------------------------------------------

namespace {
ReticleKind KindOfMode(view::MouseMode mode) {
  switch (mode) {
    case view::MouseMode::ReticleCrosshairs: return ReticleKind::Crosshairs;
    case view::MouseMode::ReticleCircle: return ReticleKind::Circle;
    case view::MouseMode::ReticleCircleHole: return ReticleKind::CircleHole;
    default: return ReticleKind::None;
  }
}
view::MouseMode ModeOfKind(ReticleKind kind) {
  switch (kind) {
    case ReticleKind::Crosshairs: return view::MouseMode::ReticleCrosshairs;
    case ReticleKind::Circle: return view::MouseMode::ReticleCircle;
    case ReticleKind::CircleHole: return view::MouseMode::ReticleCircleHole;
    default: return view::MouseMode::Track;
  }
}
}  // namespace

void CVideoFrame::BindReticle() {
  if (context_.profile)
    reticleColour_ = static_cast<std::uint32_t>(context_.profile->GetInt("Ruler", "clrReticule", kDefaultReticleColour));
  const std::pair<int, ReticleKind> commands[] = {{kCmdReticleCrosshairs, ReticleKind::Crosshairs},
                                                  {kCmdReticleCircle, ReticleKind::Circle},
                                                  {kCmdReticleCircleHole, ReticleKind::CircleHole}};
  for (const auto& [id, kind] : commands) {
    Bind(wxEVT_MENU, [this, kind](wxCommandEvent&) { ReticleCommand(kind); }, id);
    Bind(wxEVT_UPDATE_UI, [this, kind](wxUpdateUIEvent& e) {
      e.Enable(LiveView() && !IsPlayback());  // a live camera view only
      e.Check(LiveView() && KindOfMode(LiveView()->GetMouseMode()) == kind);
    }, id);
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CenterReticle(); }, kCmdReticleCenter);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(LiveView() && !IsPlayback()); }, kCmdReticleCenter);

  view::ImageViewWindow* v = page_->View();
  // In a reticle mode a click or drag places the centre (bound after the view's own
  // handlers, so it runs first).
  const auto place = [this](wxMouseEvent& e) {
    view::ImageViewWindow* view = LiveView();
    const bool dragging = e.GetEventType() == wxEVT_LEFT_DOWN || e.LeftIsDown();
    if (!view || !IsReticleMode(view->GetMouseMode()) || !dragging || !view->HasPicture()) return e.Skip();
    const view::IntRect picture = view->PictureClientRect();
    const view::ZoomFraction z = view->Zoom();
    const std::int32_t x = settings::MulDiv(e.GetX() - picture.left, z.denominator, z.numerator);
    const std::int32_t y = settings::MulDiv(e.GetY() - picture.top, z.denominator, z.numerator);
    if (x >= 0 && y >= 0 && x < LiveImageWidth(geometry_) && y < LiveImageHeight(geometry_)) {
      reticle_.centre = {x, y};
      view->Refresh(false);
    }
    if (e.GetEventType() == wxEVT_LEFT_DOWN) view->SetFocus();
  };
  v->Bind(wxEVT_LEFT_DOWN, place);
  v->Bind(wxEVT_MOTION, place);

  view::ImageViewWindow::LiveOverlayPainter painter;
  painter.deviceContext = [this](wxDC& dc, const view::IntRect& picture) {
    DrawOverlaysDeviceContext(dc, picture);
    const ReticleStrokes strokes = CurrentReticleStrokes(picture);
    if (strokes.lines.empty()) return;
    dc.SetPen(wxPen(ui::ToWxColour(reticleColour_), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const auto& l : strokes.lines) dc.DrawLine(l[0], l[1], l[2], l[3]);
    for (const auto& c : strokes.circles) dc.DrawCircle(c[0], c[1], c[2]);
  };
  painter.graphicsContext = [this](wxGraphicsContext& gc, const view::IntRect& picture) {
    DrawOverlaysGraphics(gc, picture);
    const ReticleStrokes strokes = CurrentReticleStrokes(picture);
    if (strokes.lines.empty()) return;
    gc.SetPen(wxPen(ui::ToWxColour(reticleColour_), 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const auto& l : strokes.lines) gc.StrokeLine(l[0], l[1], l[2], l[3]);
    for (const auto& c : strokes.circles) gc.DrawEllipse(c[0] - c[2], c[1] - c[2], 2.0 * c[2], 2.0 * c[2]);
  };
  v->SetLiveOverlayPainter(std::move(painter));
  v->SetLiveOverlayHooks(OverlayHooks());
  v->Events().roiChanged = host_.roiChanged;
  // Dragged out onto the main window, the live picture is captured by this window; the drag
  // names it by a token only this process's registry knows.
  if (dragToken_ == 0) dragToken_ = context_.view.dragOut.Register([this](bool) { CaptureStill(); });
  v->Events().roiChanged = [this] {
    if (host_.roiChanged) host_.roiChanged();
  };
  // The capture facts travel as with a quick save.
  v->Events().grabFrame = [this](image::ImageInfo* info) {
    capture::CaptureMetadata metadata{};
    image::PackedDib frame = GrabImage(false, kCaptureRgb24, info ? &metadata : nullptr, false);
    if (frame && info) image::CopyCaptureInfo(*info, &metadata);
    return frame;
  };
  v->Events().closeGreyCalibration = [this] { EndGreyCalibration(); };
  v->Events().dragOut = [this, v](bool still) {
    const auto block = view::EncodeDragOutBlock({dragToken_, still});
    wxCustomDataObject data{wxDataFormat(view::kDragOutFormat)};
    data.SetData(block.size(), block.data());
    wxDropSource source(data, v);
    source.DoDragDrop(wxDrag_AllowMove);
  };
}

namespace {
// The view's overlay slots and the live window's rectangle kinds.
constexpr std::pair<view::OverlaySlot, OverlayKind> kSlotKinds[] = {
    {view::OverlaySlot::WhiteBalance, OverlayKind::WhiteBalance},
    {view::OverlaySlot::BlackBalance, OverlayKind::BlackBalance},
    {view::OverlaySlot::Exposure, OverlayKind::Exposure},
    {view::OverlaySlot::Focus, OverlayKind::Focus},
    {view::OverlaySlot::CameraRoi, OverlayKind::Roi},
};
}  // namespace

view::OverlayCameraFacts CVideoFrame::OverlayCamera() const {
  view::OverlayCameraFacts facts = OverlayCameraOf(SourceFacts());
  facts.binning = std::max(geometry_.binning, 1);
  const std::int32_t w = geometry_.roiOn ? geometry_.roiWidth : geometry_.video.width;
  const std::int32_t h = geometry_.roiOn ? geometry_.roiHeight : geometry_.video.height;
  const bool turned = geometry_.rotation == 90 || geometry_.rotation == 270;
  facts.sourceBounds = turned ? view::PixelSize{h, w} : view::PixelSize{w, h};
  facts.videoSize = {geometry_.video.width, geometry_.video.height};
  return facts;
}

view::ImageViewWindow::LiveOverlayHooks CVideoFrame::OverlayHooks() {
  view::ImageViewWindow::LiveOverlayHooks hooks;
  hooks.load = [this](std::array<view::OverlayState, view::kOverlaySlots>& slots, view::OverlayCameraFacts& facts) {
    for (const auto& [slot, kind] : kSlotKinds) {
      const std::optional<OverlayRect> r = GetOverlayRect(kind);
      view::OverlayState& s = slots[static_cast<std::size_t>(slot)];
      s.shown = r.has_value();
      if (r) s.rect = {r->left, r->top, r->right, r->bottom};
    }
    // The grey rectangle is picked up only while it is drawn.
    view::OverlayState& grey = slots[static_cast<std::size_t>(view::OverlaySlot::Grey)];
    grey.shown = greyOn_ && capture_ && !IsPlayback();
    if (grey.shown) {
      const OverlayRect g = GreyRectInPicture();
      grey.rect = {g.left, g.top, g.right, g.bottom};
    }
    facts = OverlayCamera();
  };
  hooks.store = [this](view::OverlaySlot slot, const view::FloatRect& r) {
    if (slot == view::OverlaySlot::Grey) {
      greyRect_ = OverlayRect{r.left, r.top, r.right, r.bottom};
      greyRectWidth_ = LiveImageWidth(geometry_);
      greyRectHeight_ = LiveImageHeight(geometry_);
      return;
    }
    for (const auto& [s, kind] : kSlotKinds)
      if (s == slot) overlayRects_[static_cast<std::size_t>(kind)] = OverlayRect{r.left, r.top, r.right, r.bottom};
  };
  hooks.send = [this](view::OverlaySlot slot, bool final) { SendOverlayRect(slot, final); };
  // A his camera of level 40 or more picks its focus zone where the picture is pressed, when
  // its focus-area mode allows it (2 or 3 with a focus control, from level 80; else 1).
  hooks.pickFocusZone = [this](view::IntPoint p) {
    if (capture_ && device_.kind == RAVEK_KIND_NETWORK_CAMERA) return PickNetworkFocusZone(p);
    if (!capture_ || device_.kind != RAVEK_KIND_UVC || device_.family != kSourceFamilyHis) return false;
    std::int32_t level = 0, mode = -1;
    if (FAILED(ravek_get_his(capture_, 20, &level)) || level < 40) return false;
    const bool control = level >= 80;
    if (FAILED(ravek_get_his(capture_, control ? 54 : 34, &mode)) || mode < 0) return false;
    if (!view::FocusPickAllowed(control, mode)) return false;
    const view::PixelSize picture{LiveImageWidth(geometry_), LiveImageHeight(geometry_)};
    if (p.x < 0 || p.y < 0 || p.x >= picture.width || p.y >= picture.height) return false;
    const std::int32_t zone = view::FocusZoneAt(p, picture, zoneColumns_, zoneRows_);
    if (zone < 0) return false;
    PickFocusZone(zone);
    ravek_put_his(capture_, 35, zone);
    return true;
  };
  return hooks;
}

void CVideoFrame::SendOverlayRect(view::OverlaySlot slot, bool final) {
  if (!capture_) return;
  const view::OverlayCameraFacts facts = OverlayCamera();
  if (facts.camera == view::OverlayCamera::None) return;
  std::optional<OverlayRect> shown;
  for (const auto& [s, kind] : kSlotKinds)
    if (s == slot) shown = overlayRects_[static_cast<std::size_t>(kind)];
  if (!shown) return;
  // Back to the camera's orientation, and into the sensor while its region is on.
  OverlayTransform t = SourceTransform();
  if (camera_) {
    const capture::CameraAutoRects read = camera_->AutoRects();
    t.hflip = read.hflip;
    t.vflip = read.vflip;
    t.rotation = read.rotation;
  }
  OverlayRect r = MapOverlayRect(*shown, true, t);
  if (geometry_.roiOn) {
    r.left += geometry_.roiX;
    r.right += geometry_.roiX;
    r.top += geometry_.roiY;
    r.bottom += geometry_.roiY;
  }
  // A network camera takes the rectangle in its capture size.
  void* network = facts.camera == view::OverlayCamera::Network ? ravek_get_interface(capture_, nullptr) : nullptr;
  std::optional<view::PixelSize> capSize;
  std::int32_t cw = 0, ch = 0;
  if (network && host_.networkCaptureSize && SUCCEEDED(host_.networkCaptureSize(network, &cw, &ch)))
    capSize = view::PixelSize{cw, ch};
  if (const std::optional<view::SendPlan> plan =
          view::PlanOverlaySend(slot, {r.left, r.top, r.right, r.bottom}, facts, final, capSize))
    SendOverlayPlan(*plan);
}

void CVideoFrame::SendOverlayPlan(const view::SendPlan& plan) {
  if (!capture_) return;
  using PutFn = HRESULT (*)(RavekCapture*, std::int32_t, std::int32_t);
  const auto putEach = [&](PutFn put) {
    for (const auto& [id, value] : plan.values) put(capture_, id, value);
  };
  switch (plan.call) {
    case view::SendCall::LibraryWhiteBalance:
    case view::SendCall::LibraryBlackBalance:
    case view::SendCall::LibraryExposure:
    case view::SendCall::LibraryFocus: {
      if (!camera_ || plan.values.size() != 4) return;
      const auto v = [&](std::size_t i) { return plan.values[i].second; };
      // The focus plan holds left, top, width and height; the others left, top, right, bottom.
      const bool sized = plan.call == view::SendCall::LibraryFocus;
      const std::array<std::int32_t, 4> rect{v(0), v(1), sized ? v(0) + v(2) : v(2), sized ? v(1) + v(3) : v(3)};
      const capture::AutoRectKind kind = plan.call == view::SendCall::LibraryBlackBalance ? capture::AutoRectKind::BlackBalance
                                         : plan.call == view::SendCall::LibraryExposure  ? capture::AutoRectKind::Exposure
                                         : sized                                         ? capture::AutoRectKind::Focus
                                                                                         : capture::AutoRectKind::WhiteBalance;
      camera_->PutAutoRect(kind, rect);
      break;
    }
    case view::SendCall::NetworkPara: {
      using PutParaFn = HRESULT (*)(void*, std::uint32_t, std::int32_t);
      auto putPara = host_.networkEntry ? reinterpret_cast<PutParaFn>(host_.networkEntry("put_Para")) : nullptr;
      void* network = ravek_get_interface(capture_, nullptr);
      if (!network || !putPara) return;
      for (const auto& [id, value] : plan.values) putPara(network, static_cast<std::uint32_t>(id), value);
      break;
    }
    case view::SendCall::VreldProp: putEach(&ravek_put_vreld); break;
    case view::SendCall::QuibProp: putEach(&ravek_put_quib); break;
    case view::SendCall::HisProp: putEach(&ravek_put_his); break;
  }
}

namespace {
ScreenRect ToScreen(const view::IntRect& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

void CVideoFrame::DrawOverlaysDeviceContext(wxDC& dc, const view::IntRect& picture) const {
  const std::int32_t half = settings::MulDiv(3, context_.startup.dpiX > 0 ? context_.startup.dpiX : 96, 96);
  dc.SetBackgroundMode(wxTRANSPARENT);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (const OverlayDraw& d : OverlayPlan(picture, false)) {
    const ScreenRect r = ClipToPicture(d.rect, ToScreen(picture));
    if (r.right < r.left || r.bottom < r.top) continue;
    const wxColour colour = ui::ToWxColour(d.colour);
    dc.SetPen(wxPen(colour, 1));
    dc.DrawRectangle(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
    for (const ScreenRect& h : HandleSquares(r, half)) dc.DrawRectangle(h.left, h.top, h.right - h.left, h.bottom - h.top);
    dc.SetTextForeground(colour);
    const wxString label = wxString::FromUTF8(d.label);
    dc.DrawText(label, r.left, r.top - dc.GetTextExtent(label).y);
  }
  if (const std::optional<view::IntRect> zone = FocusZoneClientRect(picture)) {
    dc.SetPen(wxPen(*wxRED, 1));
    dc.DrawRectangle(zone->left, zone->top, zone->Width(), zone->Height());
    dc.SetTextForeground(*wxRED);
    const wxString label = ui::UiText("ids_farea");
    // Above the zone, or inside it at its top on the first row.
    const bool firstRow = zone->top <= picture.top;
    dc.DrawText(label, zone->left, firstRow ? zone->top : zone->top - dc.GetTextExtent(label).y);
  }
}

void CVideoFrame::DrawOverlaysGraphics(wxGraphicsContext& gc, const view::IntRect& picture) const {
  const std::int32_t half = settings::MulDiv(3, context_.startup.dpiX > 0 ? context_.startup.dpiX : 96, 96);
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (const OverlayDraw& d : OverlayPlan(picture, true)) {
    const ScreenRect r = ClipToPicture(d.rect, ToScreen(picture));
    if (r.right < r.left || r.bottom < r.top) continue;
    const wxColour colour = ui::ToWxColour(d.colour);
    gc.SetPen(wxPen(colour, 1));
    gc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
    for (const ScreenRect& h : HandleSquares(r, half)) gc.DrawRectangle(h.left, h.top, h.right - h.left, h.bottom - h.top);
    gc.SetFont(*wxNORMAL_FONT, colour);
    const wxString label = wxString::FromUTF8(d.label);
    double w = 0, h = 0;
    gc.GetTextExtent(label, &w, &h);
    gc.DrawText(label, r.left, r.top - h);
  }
  if (const std::optional<view::IntRect> zone = FocusZoneClientRect(picture)) {
    gc.SetPen(wxPen(*wxRED, 1));
    gc.DrawRectangle(zone->left, zone->top, zone->Width(), zone->Height());
    gc.SetFont(*wxNORMAL_FONT, *wxRED);
    const wxString label = ui::UiText("ids_farea");
    double w = 0, h = 0;
    gc.GetTextExtent(label, &w, &h);
    const bool firstRow = zone->top <= picture.top;
    gc.DrawText(label, zone->left, firstRow ? zone->top : zone->top - h);
  }
}

ReticleStrokes CVideoFrame::CurrentReticleStrokes(const view::IntRect& picture) const {
  const view::ImageViewWindow* v = LiveView();
  if (!v) return {};
  const view::ZoomFraction z = v->Zoom();
  return ReticleStrokesFor(reticle_.kind, reticle_.centre, z.numerator, z.denominator, picture.left, picture.top,
                           picture.right, picture.bottom, context_.startup.dpiX, context_.startup.dpiY);
}

void CVideoFrame::ReticleCommand(ReticleKind kind) {
  view::ImageViewWindow* v = LiveView();
  if (!v || IsPlayback()) return;
  reticle_.mode = KindOfMode(v->GetMouseMode());
  const view::IntRect picture = v->PictureClientRect();
  const wxSize client = v->GetClientSize();
  const view::IntPoint scroll = v->ScrollPosition();
  const ReticleCentre middle = CentreOfWindow(client.x, client.y, scroll.x, scroll.y, picture.left + scroll.x,
                                              picture.top + scroll.y, v->Zoom().numerator, v->Zoom().denominator);
  const bool off = ApplyReticleCommand(reticle_, kind, LiveImageWidth(geometry_), LiveImageHeight(geometry_), middle);
  v->SetMouseMode(off ? view::MouseMode::Track : ModeOfKind(kind));
  v->Refresh(false);
}

void CVideoFrame::CenterReticle() {
  view::ImageViewWindow* v = LiveView();
  if (!v || IsPlayback()) return;
  const view::IntRect picture = v->PictureClientRect();
  const wxSize client = v->GetClientSize();
  const view::IntPoint scroll = v->ScrollPosition();
  reticle_.centre = CentreOfWindow(client.x, client.y, scroll.x, scroll.y, picture.left + scroll.x,
                                   picture.top + scroll.y, v->Zoom().numerator, v->Zoom().denominator);
  v->Refresh(false);
}

// --- playback ---------------------------------------------------------------------------

CPlaybackFrame::CPlaybackFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host)
    : CVideoFrame(parent, context, std::move(host), true) {
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  playPause_ = new wxButton(this, kCmdPlayPause, ui::UiText("ids_pause"), wxDefaultPosition, wxDefaultSize,
                            wxBU_EXACTFIT);
  auto* step = new wxButton(this, kCmdPlaybackStepOne, ">|", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  slower_ = new wxButton(this, kCmdPlaybackSlower, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  speedText_ = new wxStaticText(this, wxID_ANY, "1x");
  faster_ = new wxButton(this, kCmdPlaybackFaster, "+", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  auto* normal = new wxButton(this, kCmdPlaybackNormal, "1:1", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  step->SetToolTip(ui::UiText("ids_pbstep"));
  slower_->SetToolTip(ui::UiText("ids_pbslow"));
  faster_->SetToolTip(ui::UiText("ids_pbfast"));
  normal->SetToolTip(ui::UiText("ids_pb11"));
  playPause_->SetToolTip(ui::UiText("ids_pause"));
  seekBar_ = new wxSlider(this, wxID_ANY, 0, 0, 100);
  bar->Add(playPause_, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(step, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(slower_, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(speedText_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  bar->Add(faster_, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(normal, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(seekBar_, 1, wxEXPAND);
  layout_->Add(bar, 0, wxEXPAND);
  layout_->Show(bar, false);

  playPause_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleFreeze(); });
  // The tool bar's buttons are its commands; a menu or key reaches them the same way.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepFrame(); }, kCmdPlaybackStepOne);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { StepFrame(); }, kCmdPlaybackStepOne);
  for (const auto& type : {wxEVT_BUTTON, wxEVT_MENU}) {
    Bind(type, [this](wxCommandEvent&) { SetSpeed(Speed() - 1); }, kCmdPlaybackSlower);
    Bind(type, [this](wxCommandEvent&) { SetSpeed(Speed() + 1); }, kCmdPlaybackFaster);
    Bind(type, [this](wxCommandEvent&) { SetSpeed(0); }, kCmdPlaybackNormal);
  }
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Speed() >= -3); }, kCmdPlaybackSlower);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Speed() < 4); }, kCmdPlaybackFaster);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { StepFrame(); }, kCmdPlaybackStep);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Capture() && ravek_get_seek(Capture()) != 0); },
       kCmdPlaybackStep);
  for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                           wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                           wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
    seekBar_->Bind(type, &CPlaybackFrame::OnSeekScroll, this);
}

void CPlaybackFrame::OnSessionStarted() {
  layout_->Show(seekBar_->GetContainingSizer(), true);
  UpdateSpeedText();
  FollowPosition();
}

void CPlaybackFrame::OnSeekScroll(wxScrollEvent& event) {
  if (event.GetEventType() == wxEVT_SCROLL_THUMBTRACK) {
    // Only marks the drag: the timer leaves the bar alone until it is released.
    dragging_ = true;
    return;
  }
  dragging_ = false;
  Seek(SeekScroll::Thumb, seekBar_->GetValue());
}

void CPlaybackFrame::Seek(SeekScroll scroll, std::int32_t thumb) {
  const std::int32_t position = SeekBarPosition(scroll, seekBar_->GetValue(), thumb);
  seekBar_->SetValue(position);
  if (!Capture()) return;
  const std::int64_t duration = ravek_get_seek(Capture());
  if (duration != 0) ravek_put_pos(Capture(), SeekPositionToTime(position, duration));
}

void CPlaybackFrame::FollowPosition() {
  if (dragging_ || !Capture()) return;
  const std::int64_t duration = ravek_get_seek(Capture());
  if (duration > 0) seekBar_->SetValue(TimeToSeekPosition(ravek_get_pos(Capture()), duration));
  playPause_->SetLabel(ui::UiText(SessionState() == RAVEK_STATE_RUNNING ? "ids_pause" : "ids_play"));
}

bool CPlaybackFrame::StepFrame() {
  if (!Capture()) return false;
  if (SessionState() == RAVEK_STATE_RUNNING) ravek_put_state(Capture(), RAVEK_STATE_FROZEN);
  const bool stepped = SUCCEEDED(ravek_step(Capture()));
  FollowPosition();
  return stepped;
}

std::int32_t CPlaybackFrame::Speed() const { return Capture() ? ravek_get_speed(Capture()) : 0; }

bool CPlaybackFrame::SetSpeed(std::int32_t speed) {
  if (!Capture() || FAILED(ravek_put_speed(Capture(), std::clamp(speed, -4, 4)))) return false;
  UpdateSpeedText();
  return true;
}

void CPlaybackFrame::UpdateSpeedText() {
  const std::int32_t speed = Speed();
  speedText_->SetLabel(speed >= 0 ? wxString::Format("%dx", 1 << speed) : wxString::Format("1/%dx", 1 << -speed));
  slower_->Enable(speed > -4);
  faster_->Enable(speed < 4);
  Layout();
}

}  // namespace lumavist::frames
