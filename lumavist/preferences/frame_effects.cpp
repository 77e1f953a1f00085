/*
 * Carries changes of the miscellaneous preferences into the windows open under the main frame.
 * Several handlers walk the window tree and repaint it, and the two interpolation handlers pick
 * out the image views on that walk. The style, recent-file and camera-pane handlers work through
 * the application context or a posted event, and do nothing when what they need is absent.
 */
#include "preferences/frame_effects.h"

#include <functional>

#include <wx/toplevel.h>

#include "camerapane/camera_pane.h"
#include "context/app_context.h"
#include "ravek/ravek.h"
#include "settings/recent_files.h"
#include "shell_message.h"
#include "ui/style_apply.h"
#include "view/image_view_window.h"

namespace lumavist::preferences {
namespace {

inline constexpr UINT kMsgCameraGroupsChanged = 1524;

// Visits a window before its children, depth first, and accepts a null root, so callers need not
// test frame_. The visitor must not create or destroy children, since the child list is being
// iterated.
void ForEachWindow(wxWindow* root, const std::function<void(wxWindow*)>& visit) {
  if (!root) return;
  visit(root);
  for (wxWindow* child : root->GetChildren()) ForEachWindow(child, visit);
}

void RedrawAll(wxWindow* root) {
  ForEachWindow(root, [](wxWindow* w) { w->Refresh(false); });
}

}  // namespace

void FrameEffects::RefreshStillViews() {
  ForEachWindow(frame_, [this](wxWindow* w) {
    if (auto* view = dynamic_cast<view::ImageViewWindow*>(w)) {
      view->SetInterpolation(context_.settings.imageInterp);
      view->Refresh(false);
    }
  });
}

void FrameEffects::VideoInterpolationChanged(int mode) {
  ForEachWindow(frame_, [mode](wxWindow* w) {
    auto* view = dynamic_cast<view::ImageViewWindow*>(w);
    // Views without a live capture are passed over here; RefreshStillViews sets theirs.
    if (!view || !view->LiveCapture()) return;
    ravek_put_interp(view->LiveCapture(), mode);
    view->Refresh(false);
  });
}

void FrameEffects::TemperatureUnitChanged() { RedrawAll(frame_); }
void FrameEffects::GainUnitChanged() { RedrawAll(frame_); }
void FrameEffects::CrossHairChanged() { RedrawAll(frame_); }
void FrameEffects::FocusStackSizeChanged() {
  if (context_.compose.liveEdfSizeChanged) context_.compose.liveEdfSizeChanged();
  RedrawAll(frame_);
}

void FrameEffects::ApplyUiStyle(int style) {
  // The style store is built on the profile, so without one no style is applied.
  if (!context_.profile) return;
  ui::ProfileUiStyleStore store(*context_.profile);
  ui::UiStyleHost host;
  host.store = &store;
  host.mainFrame = frame_;
  host.microscopeEdition = !context_.edition.switches.ascom;
  ui::SetUiStyle(style, host);
}

void FrameEffects::RecentFileCountChanged(int count) {
  if (context_.recentFiles && context_.profile)
    settings::SetMaxRecentFiles(*context_.recentFiles, *context_.profile, static_cast<std::uint32_t>(count));
}

void FrameEffects::CameraGroupsChanged() {
  // The camera pane rebuilds its groups for the next camera it lays out.
  if (!frame_) return;
  if (wxWindow* pane = frame_->FindWindow(camerapane::kCameraPaneId)) {
    // Queued, so the pane reacts after this call has returned; wxQueueEvent takes ownership of the
    // event.
    wxQueueEvent(pane, new shell::ShellMessageEvent(kMsgCameraGroupsChanged, 0, 0));
  }
}

}  // namespace lumavist::preferences
