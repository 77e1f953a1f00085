// Color Composite of a view: the open images of an image view's size become the channels
// of the colour composite dialog; a live view's frames are captured channel by channel.
// Either reports to the main window with message 1146.
#include <algorithm>
#include <optional>
#include <type_traits>

#include "compose/colour_composite_dialog.h"
#include "context/app_context.h"
#include "shell_message.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

#include <wx/weakref.h>

namespace lumavist::view {

bool ImageViewWindow::CompositeWindowOpen(const AppContext& context) {
  const auto& dialogs = context.compose.compositeDialogs;
  return dialogs.Window(compose::CompositeKind::ColourComposite) != nullptr ||
         dialogs.Window(compose::CompositeKind::Dyeing) != nullptr;
}

bool ImageViewWindow::CompositeCommandEnabled() const {
  if (CompositeWindowOpen(context_)) return false;
  if (IsLiveKind()) return capture_ && ravek_fsource(capture_);
  return HasImage() && !compositeLock_ && compose::IsCompositeSourceImage(&image_);
}

compose::CompositeSetup ImageViewWindow::CompositeSetupFor(const AppContext& context, wxWindow* owner) {
  compose::CompositeSetup setup;
  setup.profile = context.profile.get();
  setup.dyeTableUser = context.compose.dyeTableUser;
  setup.dyeTableDefault = context.compose.dyeTableDefault;
  // The main window may go first (its close destroys the dialog): then nobody is told.
  setup.notify = [target = wxWeakRef<wxWindow>(owner)](compose::CompositeNotice& notice, int code) {
    if (!target || target->IsBeingDeleted()) return;
    shell::SendOwnedMessage(target.get(), shell::kMsgCompositeResult, 0,
                            std::make_unique<shell::ValuePayload<compose::CompositeNotice*>>(&notice), code);
  };
  return setup;
}

compose::CDialogColorComposite* ImageViewWindow::LiveComposite() const {
  auto* dialog = dynamic_cast<compose::CDialogColorComposite*>(
      context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  return dialog && dialog->IsLive() && capture_ && dialog->LiveCapture() == capture_ ? dialog : nullptr;
}

void ImageViewWindow::CloseLiveComposite() {
  // Its hook must go while the capture still exists.
  if (compose::CDialogColorComposite* dialog = LiveComposite()) dialog->Destroy();
}

bool ImageViewWindow::RunLiveCompositeCommand() {
  // The composite tints the live picture itself: a dye of this view ends first.
  StopLiveDye();
  compose::LiveCompositeSetup live;
  live.capture = capture_;
  live.width = liveSize_.width;
  live.height = liveSize_.height;
  // Exposure is read and replayed on cameras of the camera library; other cameras keep
  // theirs (their channels carry no exposure settings).
  if (auto* camera = static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr))) {
    live.exposureSettings = true;
    live.readExposure = [camera](compose::CameraExposure& e) { return ReadCameraExposure(*camera, e); };
    live.writeExposure = [camera](const compose::CameraExposure& e) { SetCameraExposure(*camera, e); };
  }
  wxWindow* owner = wxGetTopLevelParent(this);
  compose::CDialogColorComposite* dialog =
      compose::CDialogColorComposite::CreateLive(owner, CompositeSetupFor(context_, owner), std::move(live));
  if (!dialog) return false;
  context_.compose.compositeDialogs.Register(compose::CompositeKind::ColourComposite, dialog);
  dialog->CentreOnParent();
  dialog->Show();
  return true;
}

bool ReadCameraExposure(vondra::ICam& camera, compose::CameraExposure& exposure) {
  int on = 0;
  if (FAILED(camera.get_AutoExpoEnable(&on))) return false;
  exposure.autoExposure = on != 0;
  if (exposure.autoExposure) return true;  // time and gain stay as they were
  std::uint32_t time = 0;
  std::uint16_t gain = 0;
  if (FAILED(camera.get_ExpoTime(&time)) || FAILED(camera.get_ExpoAGain(&gain))) return false;
  exposure.time = time;
  exposure.gain = gain;
  return true;
}

void SetCameraExposure(vondra::ICam& camera, const compose::CameraExposure& exposure) {
  camera.put_AutoExpoEnable(exposure.autoExposure ? 1 : 0);
  if (exposure.autoExposure) return;
  std::uint32_t tMin = 0, tMax = 0, tDef = 0;
  std::uint16_t gMin = 0, gMax = 0, gDef = 0;
  std::uint32_t time = exposure.time;
  std::uint32_t gain = exposure.gain;
  if (SUCCEEDED(camera.get_ExpTimeRange(&tMin, &tMax, &tDef)) && tMin <= tMax) time = std::clamp(time, tMin, tMax);
  if (SUCCEEDED(camera.get_ExpoAGainRange(&gMin, &gMax, &gDef)) && gMin <= gMax)
    gain = std::clamp<std::uint32_t>(gain, gMin, gMax);
  camera.put_ExpoTime(time);
  camera.put_ExpoAGain(static_cast<std::uint16_t>(std::min<std::uint32_t>(gain, 0xFFFF)));
}

bool ImageViewWindow::RunCompositeCommand() {
  if (!CompositeCommandEnabled()) return false;
  if (IsLiveKind()) return RunLiveCompositeCommand();
  // The open images of this one's size, in opening order.
  const image::BitmapInfoHeader mine = image_.Header();
  std::vector<ImageViewWindow*> views;
  for (ScopeView* v : context_.view.views.All())
    if (auto* window = dynamic_cast<ImageViewWindow*>(v); window && !window->IsLiveKind() && window->HasImage() &&
                                                          window->image_.Header().biWidth == mine.biWidth &&
                                                          window->image_.Header().biHeight == mine.biHeight)
      views.push_back(window);
  return OpenImageComposite(context_, wxGetTopLevelParent(this), views);
}

bool ImageViewWindow::OpenImageComposite(AppContext& context, wxWindow* owner,
                                         const std::vector<ImageViewWindow*>& views) {
  if (CompositeWindowOpen(context)) return false;
  std::vector<compose::CompositeSource> sources;
  std::vector<ImageViewWindow*> taken;
  std::optional<image::BitmapInfoHeader> first;
  for (ImageViewWindow* window : views) {
    if (!window || window->IsLiveKind() || !window->HasImage() || !compose::IsCompositeSourceImage(&window->image_))
      continue;
    const image::BitmapInfoHeader h = window->image_.Header();
    if (!first) first = h;
    else if (h.biWidth != first->biWidth || h.biHeight != first->biHeight) continue;
    sources.push_back({window->File().path, &window->image_, window->Resolution()});
    taken.push_back(window);
  }
  if (sources.empty()) return false;
  compose::CDialogColorComposite* dialog =
      compose::CDialogColorComposite::CreateWithImages(owner, CompositeSetupFor(context, owner), sources);
  if (!dialog) return false;
  // The windows whose images became channels refuse to close until the dialog does; its
  // closing notice lets them all go.
  for (const compose::CompositeChannel& channel : dialog->Composite().channels)
    for (ImageViewWindow* v : taken)
      if (channel.image == &v->image_) v->SetCompositeLock(true);
  context.compose.compositeDialogs.Register(compose::CompositeKind::ColourComposite, dialog);
  dialog->CentreOnParent();
  dialog->Show();
  return true;
}

}  // namespace lumavist::view
