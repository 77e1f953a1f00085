// The main frame's private messages: the shell messages, the owned messages with their
// payloads, and the results of the save jobs.
#include "mainframe/live_edf.h"
#include "mainframe/live_stitch.h"
#include "mainframe/main_frame.h"
#include "mainframe/frame_payloads.h"

#include "processing/histogram_pane.h"

#include <wx/msgdlg.h>

#include "context/app_context.h"
#include "mainframe/failure_boxes.h"
#include "frames/close_group.h"
#include "frames/ser_stepping.h"
#include "frames/video_frame.h"
#include "image/clipboard_image.h"
#include "ui/message_box.h"
#include "update/vnupdate.h"
#include "mainframe/status_bar.h"
#include "database/database.h"
#include "frames/view_report.h"
#include "shell_message.h"
#include "opening/open_path.h"
#include "opening/open_preview.h"
#include "ui/ui_text.h"
#include "platform/utf16.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

namespace {

// Message 1930 from a SER window: wParam the frame index, lParam the frame count.
constexpr UINT kMsgSerPosition = 1930;

}  // namespace

bool CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (LayoutOfMessage(message)) {
    // The activations of a creation are not layout changes, nor those of the frame's end.
    if (creatingChild_ || destroying_) return true;
    const StatusLayoutAction action = statusState_.OnLayoutMessage(message, wParam);
    if (action.build) BuildStatusLayout();
    if (action.repaint && statusBar_) statusBar_->Refresh();
    if (action.recalc) manager_.Update();
    return true;
  }
  switch (message) {
    case kMsgLiveEdfResult:
    case kMsgLiveEdfError:
    case kMsgLiveEdfInsetSize:
      OnLiveEdfMessage(message, wParam);
      return true;
    case kMsgLiveStitchUpdate:
    case kMsgLiveStitchError:
      OnLiveStitchMessage(message, wParam);
      return true;
    case capture::kMsgAviClosed: {
      auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
      if (wParam == capture::kAviWriteFailed) {
        if (live)
          live->AviWriteFailed();
        else
          ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_aviwritefail"), wxString()), wxOK | wxICON_EXCLAMATION);
        return true;
      }
      // The writer closed the time-lapse's file: the run of the live window ends (again).
      if (live) live->EndAutoCapture();
      return true;
    }
    case shell::kMsgChildClosed: {
      if (destroying_) return true;
      // With a child still active its view refreshes the histogram pane on activation.
      const StatusLayoutAction action = statusState_.OnChildClosed(GetActiveChild() != nullptr);
      if (action.build) BuildStatusLayout();
      if (action.repaint && statusBar_) statusBar_->Refresh();
      return true;
    }
    case kMsgRefreshCommandUI:
      UpdateWindowUI(wxUPDATE_UI_RECURSE);
      return true;
    case shell::kMsgRebuildCameraList:
      RebuildCameraList(lParam == 0);
      return true;
    case shell::kMsgDeviceChange:
      reenumeration_->OnDeviceChange(static_cast<std::uint32_t>(wParam));
      if (wParam == kDeviceArrival) NoseDeviceArrival();
      return true;
    case shell::kMsgDeviceListChanged: {
      // From the engine with a device-change code: the re-enumeration timers run, and
      // their ticks come back here with their own ids.
      if (wParam == kDeviceNodesChanged || wParam == kDeviceArrival || wParam == kDeviceRemoveComplete) {
        reenumeration_->OnDeviceChange(static_cast<std::uint32_t>(wParam));
        // An arrival may be the nosepiece's serial adapter: its port is opened again.
        if (wParam == kDeviceArrival) NoseDeviceArrival();
        return true;
      }
      const bool changed = context_.capture.devices && context_.cameras.Refresh(*context_.capture.devices, {});
      shell::PostShellMessage(MessageHandle(), shell::kMsgRebuildCameraList, 0, changed ? 1 : 0);
      return true;
    }
    case kMsgSerPosition:
      if (statusBar_ && statusBar_->HasPane(kPaneFramePosition))
        statusBar_->SetPaneText(kPaneFramePosition,
                                frames::SerPositionText(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam)));
      return true;
    case shell::kMsgOverlaySwitch:
      OnOverlaySwitch(wParam, lParam);
      return true;
    case shell::kMsgRunUpdate:
      update::vnupdate_execute();
      return true;
    case shell::kMsgShowPane:
      ShowPane(wParam);
      return true;
    case shell::kMsgJobResult:  // without a text
      OnJobResult(static_cast<std::int32_t>(wParam), wxString());
      return true;
    case shell::kMsgCloseOtherChildren:
      CloseOtherChildren(wParam);
      return true;
    case shell::kMsgMagnificationTable:
      OnMagnificationsChanged(wParam, lParam);
      return true;
    case shell::kMsgConnectDatabase:
      database::ConnectDatabase();
      ConnectImageDatabase();
      return true;
    case kMsgStatusPaneMenu: {
      int x = 0, y = 0;
      UnpackPanePoint(lParam, x, y);
      OnStatusPaneMenu(static_cast<int>(wParam), x, y);
      return true;
    }
    default:
      return false;
  }
}

void CMainFrame::OnShellMessage(shell::ShellMessageEvent& event) {
  if (event.HasPayload()) {
    if (!HandleOwnedMessage(event)) event.Skip();  // the record goes with the event
    return;
  }
  if (!HandleMessage(event.Message(), event.WParam(), event.LParam())) event.Skip();
}

bool CMainFrame::HandleOwnedMessage(shell::ShellMessageEvent& event) {
  switch (event.Message()) {
    case shell::kMsgOpenFile:
      if (auto path = event.TakePayload<PathPayload>()) OpenDocument(path->value);
      return true;
    case shell::kMsgCreateLiveWindow: {
      auto record = event.TakePayload<CameraRecordPayload>();
      if (!record || record->value.id.empty() || record->value.name.empty()) return true;
      // The new window owns the record from here and opens the device at once: the camera's
      // first exposure runs while the window is laid out and painted.
      const CameraListEntry& entry = record->value;
      if (frames::CChildFrame* child = CreateChildFrame(frames::FrameKind::Live, true))
        shell::SendOwnedMessage(child, shell::kMsgCameraRecord, 0,
                                 std::make_unique<frames::LiveDevicePayload>(
                                     frames::LiveDevice{entry.id, entry.name, entry.kind, entry.subKind, entry.flags}));
      return true;
    }
    case shell::kMsgOpenVideoSource: {
      auto path = event.TakePayload<PathPayload>();
      if (!path) return true;
      if (LiveFrame()) {
        SayLiveSourceTaken(path->value);  // one live or playback source at a time
        return true;
      }
      const bool stream = event.LParam() != 0;
      if (frames::CChildFrame* child = CreateChildFrame(stream ? frames::FrameKind::Live : frames::FrameKind::Playback,
                                                         true))
        shell::SendOwnedMessage(child, shell::kMsgVideoPath, 0, std::move(path), event.LParam());
      return true;
    }
    case shell::kMsgCompositeResult:
      if (auto record = event.TakePayload<shell::ValuePayload<CompositeResult*>>(); record && record->value)
        OnCompositeResult(*record->value, event.LParam());
      return true;
    case shell::kMsgLiveCaptureFailure:
      if (auto failure = event.TakePayload<FailurePayload>()) OnLiveCaptureFailure(failure->value);
      return true;
    case shell::kMsgJobResult: {
      auto text = event.TakePayload<PathPayload>();
      OnJobResult(static_cast<std::int32_t>(event.WParam()), text ? text->value : wxString());
      return true;
    }
    case shell::kMsgMosaicNotice: {
      // The window's view owns the image from here; without a window it is freed.
      auto image = event.TakePayload<shell::ValuePayload<image::PackedDib>>();
      if (image && image->value) OpenImageWindow(std::move(image->value), wxString(), false, 0, true);
      return true;
    }
    case shell::kMsgOpenImageBuffer: {
      // A packed result (focus stacking) keeps its bytes; a wxImage is made 24-bit.
      // The resolution is the sources' calibration: the new view takes it as its own.
      if (auto packed = event.TakePayload<PackedImagePayload>()) {
        const double resolution = packed->value.resolution;
        if (!packed->value.image) return true;
        auto* opened = dynamic_cast<view::ImageViewWindow*>(
            OpenImageWindow(std::move(packed->value.image), wxString(), false, resolution, true));
        if (opened && resolution > 0) opened->SetResolution(resolution);
        return true;
      }
      auto buffer = event.TakePayload<ImagePayload>();
      if (!buffer || !buffer->value.image.IsOk()) return true;
      OpenImageWindow(image::ImageTo24(buffer->value.image), wxString(), buffer->value.temporary,
                      buffer->value.resolution, true);
      return true;
    }
    default:
      return false;
  }
}

void CMainFrame::SayLiveSourceTaken(const wxString& path) {
  auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
  // The same video asked for again: its window comes to the front.
  if (live && live->IsPlayback() && !path.empty() &&
      opening::LocalFiles::ComparisonKey(frames::LiveFilePath(live->Device())) == opening::LocalFiles::ComparisonKey(path)) {
    live->Activate();
    return;
  }
  auto* window = dynamic_cast<wxTopLevelWindow*>(LiveWindow());
  const wxString title = window ? window->GetTitle() : wxString();
  ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_livesourcetaken"), title) + "\n" + path,
                     wxOK | wxICON_INFORMATION, context_.names.application);
}

void CMainFrame::OnJobResult(std::int32_t result, const wxString& detail) {
  UpdateWindowUI(wxUPDATE_UI_RECURSE);
  const auto box = JobFailureBox(result, detail, [](std::string_view key) { return ui::UiText(key); });
  if (!box) return;
  const long icon = box->kind == BoxKind::Warning       ? wxICON_EXCLAMATION
                    : box->kind == BoxKind::Information ? wxICON_INFORMATION
                                                        : 0;
  ui::ShowMessageBox(this, box->text, wxOK | icon, context_.names.application);
}

}  // namespace lumavist::mainframe
