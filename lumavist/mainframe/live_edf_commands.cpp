// Live focus stacking as the ED&F command runs it over a live window: a new image window
// takes the composite of the preview frames while the focus turns; the command again (or
// the live window or the result window going) stops it and leaves the last composite.
#include <algorithm>

#include "camerapane/camera_pane_window.h"
#include "camerapane/pane_context.h"
#include "context/app_context.h"
#include "frames/child_frame.h"
#include "frames/still_grab.h"
#include "frames/video_frame.h"
#include "mainframe/live_edf.h"
#include "mainframe/main_frame.h"
#include "mainframe/status_layout.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

bool CMainFrame::LiveEdfRunning() const { return liveEdf_ && liveEdf_->Running(); }

void CMainFrame::StartLiveEdf() {
  if (LiveEdfRunning()) return;
  auto* live = dynamic_cast<frames::CVideoFrame*>(GetActiveChild());
  view::ImageViewWindow* liveView = live ? live->LiveView() : nullptr;
  if (!liveView || !liveView->LiveCapture()) return;
  // The window opens on the live picture of the moment (black, of the live picture's size,
  // when none can be had).
  image::PackedDib first = live->GrabImage(false, frames::kCaptureRgb24, nullptr, false);
  if (!first || first.Header().biBitCount != 24) {
    image::BitmapInfoHeader header;
    header.biWidth = live->Geometry().video.width;
    header.biHeight = live->Geometry().video.height;
    header.biBitCount = 24;
    first = image::NewPackedDib(header);
    if (!first) return;
  }
  const settings::Profile* profile = context_.profile.get();
  const double resolution = !profile || profile->GetInt("EDF", "Res", 1) != 0 ? liveView->Resolution() : 0;
  const int method = profile ? std::clamp(profile->GetInt("EDF", "Method", 0), 0, 2) : 0;
  const wxString title = wxString::Format("%s%u", ui::UiText("ids_edf"), ++liveEdfWindows_);
  auto* result = dynamic_cast<view::ImageViewWindow*>(OpenImageWindow(std::move(first), title, false, resolution, true));
  if (!result) return;
  if (!liveEdf_)
    liveEdf_ = std::make_unique<LiveEdfSession>(
        [handle = MessageHandle()](UINT message, WPARAM wParam) { shell::PostShellMessage(handle, message, wParam, 0); });
  LiveEdfInsetSettings inset;
  if (profile) {
    inset.corner = profile->GetInt("EDF", "Pos", compose::kInsetBottomLeft);
    inset.size = profile->GetInt("EDF", "Size", compose::kInsetSizeDefault);
  }
  if (!liveEdf_->Start(*liveView, *result, method, inset)) return;
  // While it stacks the window has the focus-stacking status panes: asked for after the
  // layout its opening queued.
  shell::PostShellMessage(MessageHandle(), kMsgLiveEdfResult, kLiveEdfStatusPanes, 0);
  context_.compose.liveDetach = [this](const void* who) {
    if (!LiveEdfRunning()) return;
    liveEdf_->Detach(who);
    if (!liveEdf_->Running()) StopLiveEdf();
  };
  // The preferences stored a new inset size: the window reads it again.
  context_.compose.liveEdfSizeChanged = [handle = MessageHandle()] {
    shell::PostShellMessage(handle, kMsgLiveEdfInsetSize, 0, 0);
  };
  if (camerapane::CameraPaneWindow* pane = CameraPane())
    pane->BroadcastStateMask(true, camerapane::kStateLiveFocusStack);
}

void CMainFrame::StopLiveEdf() {
  // A run the session ended itself (its window or camera went) is wound up here as well.
  const bool wasRunning = LiveEdfRunning() || context_.compose.liveDetach;
  if (liveEdf_) liveEdf_->Stop();
  // An image window from now on, with the image status panes.
  if (frames::CChildFrame* child = liveEdf_ && wasRunning && !destroying_ ? frames::ChildFrameOf(liveEdf_->LastResultView()) : nullptr) {
    if (GetActiveChild() == child) {
      shell::SendOwnedMessage(this, kMsgImageStatusLayout, 1, nullptr);
      if (auto* view = dynamic_cast<view::ImageViewWindow*>(child->Scope())) view->PushStatus();
    }
  }
  context_.compose.liveDetach = nullptr;
  context_.compose.liveEdfSizeChanged = nullptr;
  // The corner the inset was dragged to is where the next window opens it.
  if (wasRunning && context_.profile)
    context_.profile->WriteInt("EDF", "Pos", static_cast<std::uint32_t>(liveEdf_->InsetCorner()));
  if (camerapane::CameraPaneWindow* pane = destroying_ ? nullptr : CameraPane())
    if (pane->Context().stateMask & camerapane::kStateLiveFocusStack)
      pane->BroadcastStateMask(false, camerapane::kStateLiveFocusStack);
}

void CMainFrame::OnLiveEdfMessage(UINT message, WPARAM wParam) {
  if (!LiveEdfRunning()) return;
  if (message == kMsgLiveEdfResult && wParam == kLiveEdfStatusPanes) {
    view::ImageViewWindow* result = liveEdf_->ResultView();
    if (result && GetActiveChild() == frames::ChildFrameOf(result)) {
      shell::SendOwnedMessage(this, kMsgEdfStatusLayout, 1, nullptr);
      result->PushStatus();
    }
    return;
  }
  if (message == kMsgLiveEdfResult && wParam == kLiveEdfLiveFrame) {
    liveEdf_->ShowLiveFrame();
    return;
  }
  if (message == kMsgLiveEdfResult) {
    // The result window was closed or its picture changed: the stacking ends there.
    if (!liveEdf_->ShowComposite()) StopLiveEdf();
    return;
  }
  if (message == kMsgLiveEdfInsetSize) {
    if (context_.profile) liveEdf_->SetInsetSize(context_.profile->GetInt("EDF", "Size", compose::kInsetSizeDefault));
    return;
  }
  StopLiveEdf();
  const char* text = wParam == compose::kLiveEdfOutOfMemory ? "ids_memory"
                     : wParam == compose::kLiveEdfFrameDepth ? "ids_edfdepth"
                                                             : "ids_errgeneric";
  ui::ShowMessageBox(this, ui::UiText(text), wxOK | wxICON_EXCLAMATION, context_.names.application);
}

}  // namespace lumavist::mainframe
