// Live stitching as the Stitch command runs it over a live window: a new image window shows
// the canvas growing while the stage moves; the command again (or the live window going)
// stops it and leaves the finished picture there; closing the window drops it.
#include <algorithm>

#include "camerapane/camera_pane_window.h"
#include "camerapane/pane_context.h"
#include "context/app_context.h"
#include "frames/child_frame.h"
#include "frames/video_frame.h"
#include "mainframe/live_stitch.h"
#include "mainframe/main_frame.h"
#include "mainframe/status_bar.h"
#include "mainframe/status_layout.h"
#include "pixoran/livestitch.h"
#include "ravek/ravek.h"
#include "settings/mul_div.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/zoom.h"
#include "vondra/options.h"

namespace lumavist::mainframe {

namespace {

// The child frame that holds a view.
frames::CChildFrame* FrameOf(wxWindow* view) {
  for (wxWindow* w = view; w; w = w->GetParent())
    if (auto* child = dynamic_cast<frames::CChildFrame*>(w)) return child;
  return nullptr;
}

}  // namespace

bool CMainFrame::LiveStitchRunning() const { return liveStitch_ && liveStitch_->Running(); }

view::ImageViewWindow* CMainFrame::LiveStitchView() const {
  return LiveStitchRunning() ? liveStitch_->ResultView() : nullptr;
}

void CMainFrame::StartLiveStitch() {
  if (LiveStitchRunning() || LiveEdfRunning()) return;
  auto* live = dynamic_cast<frames::CVideoFrame*>(GetActiveChild());
  view::ImageViewWindow* liveView = live ? live->LiveView() : nullptr;
  if (!liveView || !liveView->LiveCapture()) return;
  const view::PixelSize frame = liveView->LivePictureSize();
  if (frame.width < 2 || frame.height < 2) return;
  const settings::Profile* profile = context_.profile.get();
  const auto value = [profile](const char* key, int fallback, int low, int high) {
    return std::clamp(profile ? profile->GetInt("Stitch", key, fallback) : fallback, low, high);
  };
  LiveStitchOptions options;
  options.background = value("Background", 0, 0, 2);
  options.precision = value("Precision", 2, 0, 4);
  options.threshold = value("Threshold", 2, 0, 4);
  options.aggressive = (profile ? profile->GetInt("Stitch", "ScrollMode", 1) : 1) != 0;
  const frames::LiveDevice& device = live->Device();
  options.globalShutter = device.kind == RAVEK_KIND_CAMERA_LIBRARY && (device.flags & VONDRA_FLAG_GLOBAL_SHUTTER) != 0 &&
                          (device.flags & 0x4) == 0;
  const double resolution = !profile || profile->GetInt("Stitch", "Res", 1) != 0 ? liveView->Resolution() : 0;
  // The window opens on a one-pixel picture; the session gives it the canvas's size, whose
  // pixels stay in the stitcher (a 20-megapixel camera's first canvas alone is 320 megapixels).
  image::BitmapInfoHeader header;
  header.biWidth = 1;
  header.biHeight = 1;
  header.biBitCount = 24;
  image::PackedDib first = image::NewPackedDib(header);
  if (!first) return;
  const wxString title = wxString::Format("%s%u", ui::UiText("ids_stitch"), ++liveStitchWindows_);
  auto* result = dynamic_cast<view::ImageViewWindow*>(OpenImageWindow(std::move(first), title, false, resolution, true));
  if (!result) return;
  if (!liveStitch_)
    liveStitch_ = std::make_unique<LiveStitchSession>(
        [handle = MessageHandle()](UINT message, WPARAM wParam) { shell::PostShellMessage(handle, message, wParam, 0); });
  if (!liveStitch_->Start(*liveView, *result, options)) {
    // Nothing was stitched into it: the empty window goes again, and the user hears why.
    if (frames::CChildFrame* child = FrameOf(result)) child->Destroy();
    ui::ShowMessageBox(this, ui::UiText("ids_stitchstartfail"), wxOK | wxICON_EXCLAMATION, context_.names.application);
    return;
  }
  // Twice the live picture fits the window at first.
  const wxSize area = result->GetClientSize();
  result->SetZoom(view::FitZoomForImage(area.x, area.y, 2 * frame.width, 2 * frame.height, false));
  context_.compose.liveDetach = [this](const void* who) {
    if (!LiveStitchRunning()) return;
    const LiveStitchSession::Detached detached = liveStitch_->Detach(who);
    if (detached != LiveStitchSession::Detached::Unrelated) StopLiveStitch(detached == LiveStitchSession::Detached::KeepResult);
  };
  if (frames::CChildFrame* child = FrameOf(result)) {
    // The canvas lives in the stitcher, not in the window: closing the window while it runs
    // ends the stitching first, so the save question is about the finished picture.
    child->Bind(wxEVT_CLOSE_WINDOW, [this, child](wxCloseEvent& event) {
      if (event.CanVeto() && LiveStitchRunning() && FrameOf(liveStitch_->ResultView()) == child) StopLiveStitch(true);
      event.Skip();
    });
    child->SetStatusKind(frames::FrameKind::Stitch);
    if (GetActiveChild() == child) shell::PostShellMessage(MessageHandle(), kMsgStitchStatusLayout, 1, 0);
  }
  CallAfter([this] {
    if (LiveStitchRunning()) liveStitch_->FollowNow();
  });
  if (camerapane::CameraPaneWindow* pane = CameraPane()) pane->BroadcastStateMask(true, camerapane::kStateLiveStitch);
}

void CMainFrame::StopLiveStitch(bool keepResult) {
  if (!LiveStitchRunning()) return;
  view::ImageViewWindow* view = liveStitch_->ResultView();
  frames::CChildFrame* child = view ? FrameOf(view) : nullptr;
  const settings::Profile* profile = context_.profile.get();
  const bool autoCrop = !profile || profile->GetInt("Stitch", "AutoCrop", 1) != 0;
  const std::int32_t dpi = profile ? profile->GetInt("Settings", "CaptureDPI", 0) : 0;
  liveStitch_->Stop(keepResult, autoCrop, dpi);
  context_.compose.liveDetach = nullptr;
  if (destroying_) return;
  SetStatusStateIcon(0);
  if (child && !child->IsBeingDeleted()) {
    child->SetStatusKind(frames::FrameKind::Image);
    if (GetActiveChild() == child) shell::PostShellMessage(MessageHandle(), kMsgImageStatusLayout, 1, 0);
  }
  if (camerapane::CameraPaneWindow* pane = CameraPane())
    if (pane->Context().stateMask & camerapane::kStateLiveStitch)
      pane->BroadcastStateMask(false, camerapane::kStateLiveStitch);
}

void CMainFrame::ShowLiveStitchStatus() {
  if (!LiveStitchRunning() || !statusBar_ || statusState_.Layout() != StatusLayout::Stitch) return;
  view::ImageViewWindow* view = liveStitch_->ResultView();
  if (!view || ActiveImageView() != view) return;
  SetStatusStateIcon(liveStitch_->State());
  const view::PixelSize canvas = liveStitch_->CanvasSize();
  if (statusBar_->HasPane(kPaneImageSize))
    statusBar_->SetPaneText(kPaneImageSize,
                            wxString::Format("%d %s %d", canvas.width, ui::UiText("ids_mul"), canvas.height));
  if (statusBar_->HasPane(kPaneZoom))
    statusBar_->SetPaneText(kPaneZoom, wxString::Format("%s: %d%%", ui::UiText("ids_zoom"),
                                                        settings::MulDiv(view->Zoom().numerator, 100, view->Zoom().denominator)));
}

void CMainFrame::OnLiveStitchMessage(UINT message, WPARAM wParam) {
  if (!LiveStitchRunning()) return;
  if (message == kMsgLiveStitchUpdate) {
    // The window went or no memory was left for its copy: the stitching ends there.
    if (!liveStitch_->ShowUpdate()) {
      StopLiveStitch(true);
      return;
    }
    ShowLiveStitchStatus();
    return;
  }
  // A canvas that reached its limits says which, in numbers, before the stitcher goes.
  const PixoranStitchCounts counts = liveStitch_->Counts();
  StopLiveStitch(true);
  wxString text;
  if (wParam == static_cast<WPARAM>(kStitchStatusTooLarge) && counts.tooLarge) {
    const auto mb = [](std::uint64_t bytes) { return static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20); };
    text = wxString::Format(ui::UiText("ids_stitchtoolarge"), mb(counts.canvasBytes), mb(counts.canvasLimit),
                            mb(counts.pictureBytes), mb(counts.pictureLimit));
  } else {
    const bool memory = wParam == static_cast<WPARAM>(kStitchStatusOutOfMemory) ||
                        wParam == static_cast<WPARAM>(kStitchStatusTooLarge);
    text = ui::UiText(memory ? "ids_memory" : "ids_errgeneric");
  }
  ui::ShowMessageBox(this, text, wxOK | wxICON_EXCLAMATION, context_.names.application);
}

}  // namespace lumavist::mainframe
