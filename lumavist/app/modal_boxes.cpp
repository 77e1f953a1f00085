#include "app/modal_boxes.h"

#include <glib-object.h>

#include <algorithm>
#include <utility>

#include <wx/app.h>
#include <wx/dialog.h>

namespace lumavist::app {
namespace {

// GTK's answer for a box closed by its window's close button; message boxes read it as Cancel.
constexpr gint kResponseDeleteEvent = -4;

// A native dialog run by the toolkit's own loop (message boxes) ends on a response.
void EndNativeDialog(wxDialog* dialog) {
  auto* handle = reinterpret_cast<GTypeInstance*>(dialog->GetHandle());
  const GType dialogType = g_type_from_name("GtkDialog");
  if (!handle || dialogType == 0 || !g_type_check_instance_is_a(handle, dialogType)) return;
  g_signal_emit_by_name(handle, "response", kResponseDeleteEvent);
}

}  // namespace

int ModalBoxes::Enter(wxDialog* dialog) {
  if (cancelling_) return wxID_CANCEL;
  open_.push_back(dialog);
  return wxID_NONE;
}

void ModalBoxes::Exit(wxDialog* dialog) {
  const auto it = std::find(open_.rbegin(), open_.rend(), dialog);
  if (it != open_.rend()) open_.erase(std::next(it).base());
  // Queued, not called: this box's caller still runs above us on the stack.
  if (open_.empty() && then_) wxTheApp->CallAfter(std::exchange(then_, nullptr));
}

void ModalBoxes::CancelAllThen(std::function<void()> then) {
  cancelling_ = true;
  if (open_.empty()) {
    wxTheApp->CallAfter(std::move(then));
    return;
  }
  then_ = std::move(then);
  // Each box leaves its loop once control comes back to it, the innermost first.
  for (wxDialog* dialog : open_) {
    if (dialog->IsModal())
      dialog->EndModal(wxID_CANCEL);
    else
      EndNativeDialog(dialog);
  }
}

}  // namespace lumavist::app
