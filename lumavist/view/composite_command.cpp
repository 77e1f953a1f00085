// Color Composite of a view: the open images of an image view's size become the channels
// of the colour composite dialog; a live view's frames are captured channel by channel.
// Either reports to the main window with message 1146.
#include <algorithm>
#include <type_traits>

#include "compose/colour_composite_dialog.h"
#include "context/app_context.h"
#include "shell_message.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

#include <wx/weakref.h>

namespace lumavist::view {
namespace {

bool CompositeOpen(const AppContext& context) {
  const auto& dialogs = context.compose.compositeDialogs;
  return dialogs.Window(compose::CompositeKind::ColourComposite) != nullptr ||
         dialogs.Window(compose::CompositeKind::Dyeing) != nullptr;
}

}  // namespace

bool ImageViewWindow::CompositeCommandEnabled() const {
  if (CompositeOpen(context_)) return false;
  if (IsLiveKind()) return capture_ && ravek_fsource(capture_);
  return HasImage() && !compositeLock_ && compose::IsCompositeSourceImage(&image_);
}

compose::CompositeSetup ImageViewWindow::CompositeSetupFor(wxWindow* owner) const {
  compose::CompositeSetup setup;
  setup.profile = context_.profile.get();
  setup.dyeTableUser = context_.compose.dyeTableUser;
  setup.dyeTableDefault = context_.compose.dyeTableDefault;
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
      compose::CDialogColorComposite::CreateLive(owner, CompositeSetupFor(owner), std::move(live));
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
  const image::BitmapInfoHeader mine = image_.Header();
  std::vector<compose::CompositeSource> sources;
  std::vector<ImageViewWindow*> views;
  for (ScopeView* v : context_.view.views.All()) {
    auto* window = dynamic_cast<ImageViewWindow*>(v);
    if (!window || window->IsLiveKind() || !window->HasImage()) continue;
    const image::BitmapInfoHeader h = window->image_.Header();
    if (h.biWidth != mine.biWidth || h.biHeight != mine.biHeight || !compose::IsCompositeSourceImage(&window->image_))
      continue;
    sources.push_back({window->File().path, &window->image_, window->Resolution()});
    views.push_back(window);
  }
  wxWindow* owner = wxGetTopLevelParent(this);
  compose::CDialogColorComposite* dialog =
      compose::CDialogColorComposite::CreateWithImages(owner, CompositeSetupFor(owner), sources);
  if (!dialog) return false;
  // The windows whose images became channels refuse to close until the dialog does.
  for (const compose::CompositeChannel& channel : dialog->Composite().channels)
    for (ImageViewWindow* v : views)
      if (channel.image == &v->image_) v->SetCompositeLock(true);
  context_.compose.compositeDialogs.Register(compose::CompositeKind::ColourComposite, dialog);
  dialog->CentreOnParent();
  dialog->Show();
  return true;
}

}  // namespace lumavist::view
