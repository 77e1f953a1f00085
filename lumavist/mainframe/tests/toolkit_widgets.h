// The toolkit's own widgets behind wx's menus and tool bars, for window tests that click
// them where they are shown, as a person does: the main menu opened along a path, a pop-up
// menu's items, a tool bar's tools. GTK is loaded with wx; its entry points are looked up
// rather than linked. Run under Xvfb.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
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

// A click on a tool of a toolbar where it is shown; false when it is not on the screen.
inline bool ClickTool(wxToolBar* bar, int id) {
  const int pos = bar ? bar->GetToolPos(id) : wxNOT_FOUND;
  if (pos == wxNOT_FOUND) return false;
  const wxRect r = WidgetOnScreen(Gtk::Get().nthTool(bar->GTKGetToolbar(), pos));
  if (r.IsEmpty()) return false;
  wxUIActionSimulator input;
  input.MouseMove(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  input.MouseClick();
  return true;
}

// True while a pop-up menu holds the pointer and the keys.
inline bool PopupMenuUp() { return Gtk::Get().grab() != nullptr; }

// The texts of the items of the pop-up menu that holds the pointer, top to bottom, as the
// toolkit shows them (mnemonics marked with '_'); empty when no menu is up.
inline std::vector<std::string> PopupMenuTexts() {
  struct List {
    void* data;
    List* next;
    List* prev;
  };
  using TypeFn = unsigned long (*)();
  static const auto menuType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_menu_get_type"));
  static const auto itemType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_menu_item_get_type"));
  static const auto isA = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  static const auto children = reinterpret_cast<List* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
  static const auto text = reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_menu_item_get_label"));
  static const auto freeList = reinterpret_cast<void (*)(List*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
  std::vector<std::string> texts;
  void* menu = Gtk::Get().grab();
  if (!menuType || !itemType || !isA || !children || !text || !freeList || !menu || !isA(menu, menuType())) return texts;
  List* items = children(menu);
  for (List* i = items; i; i = i->next)
    if (isA(i->data, itemType()))
      if (const char* t = text(i->data); t && *t) texts.emplace_back(t);
  freeList(items);
  return texts;
}

// Runs the event loop until the condition holds, at most the time given; false when it never did.
using PumpUntilFn = std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)>;

namespace detail {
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
    // A move within the item again, and once a click, when the pointer's arrival was not
    // seen (a click at once may close the submenu again; a second one may toggle it shut). On a
    // loaded machine the submenu's opening delay can run late: the moves go on a while, and
    // the Right key, which opens the submenu of the item under the pointer, is tried too (a
    // submenu whose window was not yet shown when it asked for the pointer closes again).
    for (int attempt = 0; attempt < 6 && !pumpUntil([&] { return MenuShown(menu); }, 3s); ++attempt) {
      input.MouseMove(wxPoint(r.x + r.width / 2 + 4 * (attempt % 3 + 1), r.y + r.height / 2));
      if (attempt == 2) input.MouseClick();
      if (attempt >= 3) {
        pumpUntil([] { return false; }, 50ms);
        input.Char(WXK_RIGHT);
      }
    }
  }
  return ::testing::AssertionSuccess();
}
}  // namespace detail

// Clicks the items of `menu`, shown or about to show, along `path` (labels as shown, without
// their keys) with the mouse, each submenu opened on the way by resting the pointer on its item.
// A menu left open after a failure is closed with Escape: it would hold the pointer and the
// keys for the rest of the run.
inline ::testing::AssertionResult ClickMenuItems(wxMenu* menu, const std::vector<wxString>& path,
                                                 const PumpUntilFn& pumpUntil) {
  ::testing::AssertionResult result = detail::ClickMenuItems(menu, path, pumpUntil);
  if (!result) {
    wxUIActionSimulator input;
    for (int i = 0; i < 3; ++i) input.Char(WXK_ESCAPE);
  }
  return result;
}

// Opens the main menu of `frame` along `path` (titles as shown, without their keys) and
// clicks the last item, all with the mouse; the caller runs the loop for what it starts.
inline ::testing::AssertionResult ChooseMenu(wxFrame* frame, const std::vector<wxString>& path,
                                             const PumpUntilFn& pumpUntil) {
  wxMenuBar* bar = frame->GetMenuBar();
  const int title = bar->FindMenu(path.at(0));
  if (title == wxNOT_FOUND) return ::testing::AssertionFailure() << "no menu " << path[0];
  wxMenu* menu = bar->GetMenu(static_cast<std::size_t>(title));
  const wxRect at = WidgetOnScreen(menu->m_owner);
  if (at.IsEmpty()) return ::testing::AssertionFailure() << "menu " << path[0] << " not on the screen";
  wxUIActionSimulator input;
  input.MouseMove(wxPoint(at.x + at.width / 2, at.y + at.height / 2));
  input.MouseClick();
  return ClickMenuItems(menu, std::vector<wxString>(path.begin() + 1, path.end()), pumpUntil);
}

}  // namespace lumavist::mainframe
