// Message boxes of the shared controls, with a seam so tests see what would be shown.
#pragma once

#include <functional>

#include <wx/string.h>

class wxWindow;

namespace lumavist::ui {

// What a box shows: its text, caption and wx style (wxICON_ERROR for the stop icon,
// wxICON_INFORMATION, wxICON_EXCLAMATION).
struct MessageBoxRequest {
  wxString text;
  wxString caption;
  long style = 0;
  wxWindow* parent = nullptr;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a modal box (wxMessageBox) unless a hook is installed; returns its answer.
int ShowMessageBox(wxWindow* parent, const wxString& text, long style, const wxString& caption = wxString());

// Routes every ShowMessageBox of this thread's user interface to `handler` while it lives.
class ScopedMessageBoxHook {
 public:
  explicit ScopedMessageBoxHook(MessageBoxHandler handler);
  ~ScopedMessageBoxHook();
  ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
  ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

 private:
  MessageBoxHandler previous_;
};

}  // namespace lumavist::ui
