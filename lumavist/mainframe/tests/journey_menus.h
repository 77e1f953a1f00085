// The toolkit's menus and file dialogs as a person uses them, for the journey tests: the
// main menu opened and its items clicked where GTK shows them, the dialogs running
// modally tracked (the toolkit's file dialogs are not among wx's top-level windows), and a
// path typed into the file dialog. Run under Xvfb.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "testsupport/user_input.h"

namespace lumavist::mainframe::journey {

// The toolkit's own widgets behind wx's menus. GTK is loaded with wx; its entry points are
// looked up rather than linked.
struct GtkAllocation {
  int x, y, width, height;
};
struct Gtk {
  void* (*widgetWindow)(void*) = nullptr;
  void (*allocation)(void*, GtkAllocation*) = nullptr;
  int (*origin)(void*, int*, int*) = nullptr;
  int (*mapped)(void*) = nullptr;
  void* (*nthTool)(void*, int) = nullptr;  // a tool bar's item by its place
  void* (*grab)() = nullptr;               // the widget holding the pointer and the keys
  bool ok = false;
  static const Gtk& Get() {
    static const Gtk gtk = [] {
      Gtk g;
      g.widgetWindow = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
      g.allocation = reinterpret_cast<void (*)(void*, GtkAllocation*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
      g.origin = reinterpret_cast<int (*)(void*, int*, int*)>(dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
      g.mapped = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
      g.nthTool = reinterpret_cast<void* (*)(void*, int)>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_nth_item"));
      g.grab = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "gtk_grab_get_current"));
      g.ok = g.widgetWindow && g.allocation && g.origin && g.mapped && g.nthTool && g.grab;
      return g;
    }();
    return gtk;
  }
};

// Where a widget is on the screen; empty when it is not shown.
inline wxRect WidgetOnScreen(void* widget) {
  const Gtk& gtk = Gtk::Get();
  if (!gtk.ok || !widget || !gtk.mapped(widget)) return {};
  void* window = gtk.widgetWindow(widget);
  if (!window) return {};
  int x = 0, y = 0;
  gtk.origin(window, &x, &y);
  GtkAllocation a{};
  gtk.allocation(widget, &a);
  return {x + a.x, y + a.y, a.width, a.height};
}

inline bool MenuShown(const wxMenu* menu) { return menu && menu->m_menu && Gtk::Get().mapped(menu->m_menu); }

// Runs the event loop (`pump` once per round) until `done`, at most `limit`.
inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done,
                      std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
  }
  return true;
}

// Opens the main menu of `frame` along `path` (titles as shown, without their keys) and
// clicks the last item, all with the mouse; the caller runs the loop for what it starts.
inline ::testing::AssertionResult ChooseMenu(wxFrame* frame, const std::vector<wxString>& path,
                                             const std::function<void()>& pump) {
  using namespace std::chrono_literals;
  wxMenuBar* bar = frame->GetMenuBar();
  const int title = bar->FindMenu(path.at(0));
  if (title == wxNOT_FOUND) return ::testing::AssertionFailure() << "no menu " << path[0];
  wxMenu* menu = bar->GetMenu(static_cast<std::size_t>(title));
  wxUIActionSimulator input;
  const wxRect at = WidgetOnScreen(menu->m_owner);
  if (at.IsEmpty()) return ::testing::AssertionFailure() << "menu " << path[0] << " not on the screen";
  input.MouseMove(wxPoint(at.x + at.width / 2, at.y + at.height / 2));
  input.MouseClick();
  if (!PumpUntil(pump, [&] { return MenuShown(menu); }, 10s))
    return ::testing::AssertionFailure() << "menu " << path[0] << " did not open";
  for (std::size_t i = 1; i < path.size(); ++i) {
    wxMenuItem* item = nullptr;
    for (wxMenuItem* m : menu->GetMenuItems())
      if (!m->IsSeparator() && m->GetItemLabelText() == path[i]) item = m;
    if (!item) return ::testing::AssertionFailure() << "no item " << path[i] << " under " << path[i - 1];
    wxRect r;
    if (!PumpUntil(pump, [&] { return !(r = WidgetOnScreen(item->GetMenuItem())).IsEmpty(); }, 10s))
      return ::testing::AssertionFailure() << "item " << path[i] << " not on the screen";
    if (!item->IsEnabled()) return ::testing::AssertionFailure() << "item " << path[i] << " is disabled";
    input.MouseMove(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    pump();
    if (i + 1 == path.size()) {
      input.MouseClick();
      break;
    }
    // A submenu opens while the pointer rests on its item; a click there may close it again.
    menu = item->GetSubMenu();
    if (!menu) return ::testing::AssertionFailure() << path[i] << " has no submenu";
    if (!PumpUntil(pump, [&] { return MenuShown(menu); }, 3s)) {
      input.MouseClick();
      if (!PumpUntil(pump, [&] { return MenuShown(menu); }, 10s))
        return ::testing::AssertionFailure() << "submenu " << path[i] << " did not open";
    }
  }
  return ::testing::AssertionSuccess();
}

// The dialogs running modally, innermost last; every modal run passes here, the toolkit's
// file dialogs too.
class ModalDialogs final : public wxModalDialogHook {
 public:
  ModalDialogs() {
    Register();
    Current() = this;
  }
  ~ModalDialogs() override {
    Current() = nullptr;
    Unregister();
  }
  static ModalDialogs*& Current() {
    static ModalDialogs* current = nullptr;
    return current;
  }
  // Ends every modal run with Cancel (a test that got stuck must not hang).
  void CancelAll() {
    const std::vector<wxDialog*> open = open_;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if ((*it)->IsModal()) (*it)->EndModal(wxID_CANCEL);
    open_.clear();
  }
  template <class T>
  T* Innermost() const {
    return open_.empty() ? nullptr : dynamic_cast<T*>(open_.back());
  }

 protected:
  int Enter(wxDialog* dialog) override {
    open_.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { std::erase(open_, dialog); }

 private:
  std::vector<wxDialog*> open_;
};

// The file dialog running modally, or null.
inline wxFileDialog* OpenFileDialog() {
  return ModalDialogs::Current() ? ModalDialogs::Current()->Innermost<wxFileDialog>() : nullptr;
}

// A step of ModalSteps: in the file dialog once it shows, the whole path typed where the
// name goes, and Return.
inline std::function<bool()> TypeFileName(const std::filesystem::path& path) {
  return [path, ticks = 0]() mutable {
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
      // The first Return may only close the field's completion list.
      input.Char(WXK_RETURN);
    }
    return false;
  };
}
// A step: waits until no file dialog shows.
inline std::function<bool()> FileDialogGone() {
  return [] { return OpenFileDialog() == nullptr; };
}

}  // namespace lumavist::mainframe::journey
