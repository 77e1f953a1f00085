#include "ui/message_box.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace lumavist::ui {
namespace {

MessageBoxHandler& Hook() {
  static MessageBoxHandler hook;
  return hook;
}

}  // namespace

int ShowMessageBox(wxWindow* parent, const wxString& text, long style, const wxString& caption) {
  const MessageBoxRequest request{text, caption.empty() && wxTheApp ? wxTheApp->GetAppDisplayName() : caption, style, parent};
  if (Hook()) return Hook()(request);
  // OK beside Yes and No fails wx's check, which shows the user an assertion box first.
  return wxMessageBox(request.text, request.caption, style & wxYES ? style : style | wxOK, parent);
}

ScopedMessageBoxHook::ScopedMessageBoxHook(MessageBoxHandler handler) : previous_(std::move(Hook())) {
  Hook() = std::move(handler);
}

ScopedMessageBoxHook::~ScopedMessageBoxHook() { Hook() = std::move(previous_); }

}  // namespace lumavist::ui
