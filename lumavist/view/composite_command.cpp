// Color Composite of an image view: the open images of its size become the channels of the
// colour composite dialog, which reports to the main window with message 1146.
#include <type_traits>

#include "compose/colour_composite_dialog.h"
#include "context/app_context.h"
#include "shell_message.h"
#include "view/image_view_window.h"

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
  if (CompositeOpen(context_) || IsLiveKind()) return false;
  return HasImage() && !compositeLock_ && compose::IsCompositeSourceImage(&image_);
}

bool ImageViewWindow::RunCompositeCommand() {
  if (!CompositeCommandEnabled()) return false;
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
  compose::CDialogColorComposite* dialog = compose::CDialogColorComposite::CreateWithImages(owner, setup, sources);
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
