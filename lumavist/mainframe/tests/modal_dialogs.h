// The dialogs running modally as a person meets them, for window tests: every modal run
// tracked (the toolkit's file dialogs are not among wx's top-level windows), the ones no
// step waits for answered, and a path typed into the toolkit's file dialog. Run under Xvfb.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "testsupport/user_input.h"

namespace lumavist::mainframe {

// The dialogs running modally, innermost last: every modal run that began while it lives
// passes the toolkit's hook (the toolkit's file dialogs too, which are not among the
// top-level windows wx lists).
class ModalDialogs final : public wxModalDialogHook {
 public:
  ModalDialogs() {
    Register();
    Live().push_back(this);
  }
  ~ModalDialogs() override {
    std::erase(Live(), this);
    Unregister();
  }
  ModalDialogs(const ModalDialogs&) = delete;
  ModalDialogs& operator=(const ModalDialogs&) = delete;
  // The oldest one alive, which has seen the most runs begin; null when none lives.
  static ModalDialogs* Current() { return Live().empty() ? nullptr : Live().front(); }
  // Ends the innermost modal run with Cancel, unless it is ending already; false when none
  // runs. Called again once that loop has returned, it ends the next one out. Only the
  // innermost: the toolkit ends the innermost loop whichever dialog is ended, so ending an
  // outer one while an inner loop runs would leave the outer one's loop running, its dialog
  // hidden, for ever.
  bool EndInnermost() {
    if (open_.empty()) return false;
    if (open_.back()->IsModal()) open_.back()->EndModal(wxID_CANCEL);
    return true;
  }
  template <class T>
  T* Innermost() const {
    return open_.empty() ? nullptr : dynamic_cast<T*>(open_.back());
  }
  // Ends the modal run of the innermost dialog when `expected` does not accept it, and says
  // which (called again, the next one out). Only the innermost, as in EndInnermost.
  std::vector<wxString> AnswerUnexpected(const std::function<bool(wxDialog*)>& expected) {
    std::vector<wxString> texts;
    if (!open_.empty()) {
      wxDialog* d = open_.back();
      if (expected(d)) return texts;
      wxString text = d->GetTitle();
      if (auto* box = dynamic_cast<wxMessageDialog*>(d)) {
        text << ": " << box->GetMessage();
        // The toolkit's message box runs its own loop: it is answered as closed.
        using Respond = void (*)(void*, int);
        if (const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response")))
          respond(d->m_widget, -4 /* GTK_RESPONSE_DELETE_EVENT */);
      } else if (d->IsModal()) {
        d->EndModal(wxID_CANCEL);
      }
      texts.push_back(text);
    }
    return texts;
  }

 protected:
  int Enter(wxDialog* dialog) override {
    open_.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { std::erase(open_, dialog); }

 private:
  static std::vector<ModalDialogs*>& Live() {
    static std::vector<ModalDialogs*> live;
    return live;
  }
  std::vector<wxDialog*> open_;
};

// The innermost dialog running modally when it is a T and shows on the screen, or null.
template <class T>
T* Modal() {
  T* d = ModalDialogs::Current() ? ModalDialogs::Current()->Innermost<T>() : nullptr;
  return d && d->IsShownOnScreen() ? d : nullptr;
}

// The file dialog running modally, or null.
inline wxFileDialog* OpenFileDialog() {
  return ModalDialogs::Current() ? ModalDialogs::Current()->Innermost<wxFileDialog>() : nullptr;
}

// A message box the toolkit's file dialog runs on its own loop (a typed name it cannot use),
// which no wx hook sees and no step answers: closed, and its text given; empty when none
// holds the keys.
inline std::string AnswerFileDialogMessageBox() {
  using Fn0 = void* (*)();
  using Type = unsigned long (*)();
  static const auto current = reinterpret_cast<Fn0>(dlsym(RTLD_DEFAULT, "gtk_grab_get_current"));
  static const auto isA = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  static const auto boxType = reinterpret_cast<Type>(dlsym(RTLD_DEFAULT, "gtk_message_dialog_get_type"));
  static const auto chooserType = reinterpret_cast<Type>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_dialog_get_type"));
  static const auto parentOf = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
  static const auto get = reinterpret_cast<void (*)(void*, const char*, ...)>(dlsym(RTLD_DEFAULT, "g_object_get"));
  static const auto release = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_free"));
  static const auto respond = reinterpret_cast<void (*)(void*, int)>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  if (!current || !isA || !boxType || !chooserType || !parentOf || !get || !release || !respond) return {};
  void* box = current();
  if (!box || !isA(box, boxType())) return {};
  void* parent = parentOf(box);
  if (!parent || !isA(parent, chooserType())) return {};
  char* text = nullptr;
  get(box, "text", &text, nullptr);
  std::string said = text ? text : "(no text)";
  release(text);
  respond(box, -4 /* GTK_RESPONSE_DELETE_EVENT */);
  return said;
}

// True while a pop-up of the toolkit's own (the file name's completion list) holds the
// keys over `dialog`.
inline bool ToolkitPopupOver(const wxDialog& dialog) {
  using Current = void* (*)();
  static const auto current = reinterpret_cast<Current>(dlsym(RTLD_DEFAULT, "gtk_grab_get_current"));
  void* grab = current ? current() : nullptr;
  return grab && grab != static_cast<void*>(dialog.m_widget);
}

// A step of ModalSteps: in the file dialog once it shows, the whole path typed where the
// name goes, and Return.
inline std::function<bool()> TypeFileName(const std::filesystem::path& path) {
  return [path, ticks = 0, lastReturn = 0, closedList = false]() mutable {
    wxFileDialog* dialog = OpenFileDialog();
    if (ticks > 0 && !dialog) return true;  // accepted
    if (!dialog || !dialog->IsShownOnScreen()) return false;
    wxUIActionSimulator input;
    if (ticks++ == 0) {
      input.MouseMove(testsupport::ScreenCentre(*dialog));
      // Ctrl+L: the location field, empty or with the proposed name selected.
      input.Char('L', wxMOD_CONTROL);
      wxMilliSleep(100);
      input.Char('A', wxMOD_CONTROL);
      input.Text(path.string().c_str());
    } else if (ticks % 12 == 0) {
      // A Return pressed while the field's completion list is up only closes the list; one
      // pressed after that accepts the path, and the dialog checks the file before it goes.
      // Another Return then (on a busy machine) would reach the window under the dialog
      // once it has gone: the button that opened it, which opens it again. So Return again
      // only after one that closed the list, or one lost a long while ago.
      if (lastReturn == 0 || closedList || ticks - lastReturn >= 240) {
        closedList = ToolkitPopupOver(*dialog);
        lastReturn = ticks;
        input.Char(WXK_RETURN);
      }
    }
    return false;
  };
}
// A step: waits until no file dialog shows.
inline std::function<bool()> FileDialogGone() {
  return [] { return OpenFileDialog() == nullptr; };
}

}  // namespace lumavist::mainframe
