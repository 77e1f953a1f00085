// The toolkit's own widgets behind wx's menus and the dialogs running modally, for window
// tests that click menu items where they are shown and answer dialogs as a person does.
// GTK is loaded with wx; its entry points are looked up rather than linked.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

namespace lumavist::mainframe {

struct GtkAllocation {
  int x, y, width, height;
};
struct Gtk {
  void* (*widgetWindow)(void*) = nullptr;
  void (*allocation)(void*, GtkAllocation*) = nullptr;
  int (*origin)(void*, int*, int*) = nullptr;
  int (*mapped)(void*) = nullptr;
  void* (*nthTool)(void*, int) = nullptr;
  void* (*grab)() = nullptr;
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

// Runs the event loop until the condition holds, at most the time given; false when it never did.
using PumpUntilFn = std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)>;

// Clicks the items of `menu`, shown or about to show, along `path` (labels as shown, without
// their keys) with the mouse, each submenu opened on the way by resting the pointer on its item.
inline ::testing::AssertionResult ClickMenuItems(wxMenu* menu, const std::vector<wxString>& path,
                                                 const PumpUntilFn& pumpUntil) {
  using namespace std::chrono_literals;
  wxUIActionSimulator input;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!pumpUntil([&] { return MenuShown(menu); }, 10s))
      return ::testing::AssertionFailure() << "the menu of " << path[i] << " did not open";
    wxMenuItem* item = nullptr;
    for (wxMenuItem* m : menu->GetMenuItems())
      if (!m->IsSeparator() && m->GetItemLabelText() == path[i]) item = m;
    if (!item) return ::testing::AssertionFailure() << "no item " << path[i];
    wxRect r;
    if (!pumpUntil([&] { return !(r = WidgetOnScreen(item->GetMenuItem())).IsEmpty(); }, 10s))
      return ::testing::AssertionFailure() << "item " << path[i] << " not on the screen";
    if (!item->IsEnabled()) return ::testing::AssertionFailure() << "item " << path[i] << " is disabled";
    input.MouseMove(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    pumpUntil([] { return false; }, 50ms);
    if (i + 1 == path.size()) {
      input.MouseClick();
      break;
    }
    menu = item->GetSubMenu();
    if (!menu) return ::testing::AssertionFailure() << path[i] << " has no submenu";
    // A move within the item again, and at last a click, when the pointer's arrival was not
    // seen (a click at once may close the submenu again).
    for (int attempt = 0; attempt < 3 && !pumpUntil([&] { return MenuShown(menu); }, 2s); ++attempt) {
      input.MouseMove(wxPoint(r.x + r.width / 2 + 4 * (attempt + 1), r.y + r.height / 2));
      if (attempt == 2) input.MouseClick();
    }
  }
  return ::testing::AssertionSuccess();
}

// The dialogs running modally, innermost last. The toolkit's file dialogs are not among the
// top-level windows wx lists; every modal run passes here.
class ModalDialogs final : public wxModalDialogHook {
 public:
  ModalDialogs() { Register(); }
  ~ModalDialogs() override { Unregister(); }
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
  // Ends the modal run of every dialog that `expected` does not accept, and says which.
  std::vector<wxString> AnswerUnexpected(const std::function<bool(wxDialog*)>& expected) {
    std::vector<wxString> texts;
    const std::vector<wxDialog*> open = open_;
    for (wxDialog* d : open) {
      if (expected(d)) continue;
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
  std::vector<wxDialog*> open_;
};

}  // namespace lumavist::mainframe
