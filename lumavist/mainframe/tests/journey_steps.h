// A person at the main frame, for the user-journey tests: the menus opened and their items
// clicked through the X server where the toolkit shows them, modal dialogs (the toolkit's
// file choosers among them) answered step by step while they run, and the pictures opened
// and saved through File > Open Image and File > Save As. Run under Xvfb.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filepicker.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "frames/child_frame.h"
#include "main_frame_fixture.h"
#include "modal_steps.h"
#include "saving/save_dialogs.h"
#include "testsupport/user_input.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe::journeys {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The toolkit's own widgets behind wx's menus, for clicking them where they are shown. GTK
// is loaded with wx; its entry points are looked up rather than linked.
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

// The top-level window of type T shown, or null.
template <class T>
T* Shown() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* t = dynamic_cast<T*>(w); t && t->IsShown()) return t;
  return nullptr;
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

// A left click in the middle of a window, as the mouse gives it.
inline void Click(const wxWindow* w) {
  if (!w) return;
  wxUIActionSimulator input;
  input.MouseMove(testsupport::ScreenCentre(*w));
  input.MouseClick();
}

// Radio buttons and check boxes take the click on their indicator, at the left end.
inline void ClickIndicator(const wxWindow* w) {
  if (!w) return;
  const wxRect r = w->GetScreenRect();
  wxUIActionSimulator input;
  input.MouseMove(wxPoint(r.x + std::min(8, r.width / 2), r.y + r.height / 2));
  input.MouseClick();
}

// The first window of type T at or under `root`, depth first.
template <class T>
T* Within(wxWindow* root) {
  if (!root) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (wxWindow* child : root->GetChildren())
    if (T* t = Within<T>(child)) return t;
  return nullptr;
}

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

// Steps of ModalSteps: the choice `find` gives opened with a click, `entry` picked in its
// list with the keys (Home, Down to it, Return), and waited for. The list holds the pointer
// and the keys while it is open (a modal dialog under it holds them otherwise).
inline std::vector<std::function<bool()>> PickFromChoice(std::function<wxChoice*()> find, wxString entry) {
  auto settled = std::make_shared<SettledOnScreen>();
  auto under = std::make_shared<void*>(nullptr);
  return {[=] {
            wxChoice* choice = find();
            if (!choice || !choice->IsEnabled() || !(*settled)(choice)) return false;
            *under = Gtk::Get().grab();
            Click(choice);
            return true;
          },
          [=] { return Gtk::Get().grab() != *under; },
          [=] {
            int index = find()->FindString(entry, true);
            if (index == wxNOT_FOUND) {
              ADD_FAILURE() << "no entry " << entry;
              index = 0;
            }
            wxUIActionSimulator input;
            input.Char(WXK_HOME);
            for (int i = 0; i < index; ++i) input.Char(WXK_DOWN);
            input.Char(WXK_RETURN);
            return true;
          },
          [=, ticks = 0]() mutable {
            if (Gtk::Get().grab() != *under) return false;
            if (find()->GetStringSelection() == entry) return true;
            if (++ticks < 40) return false;
            ADD_FAILURE() << "picked " << find()->GetStringSelection() << " for " << entry;
            return true;
          }};
}

// The main frame under a person's hands: menus, modal steps, File > Open Image and File >
// Save As. The derived fixture opens the frame in its SetUp.
class JourneyFixture : public MainFrameFixture {
 protected:
  using MainFrameFixture::MainFrameFixture;
  void SetUp() override {
    MainFrameFixture::SetUp();
    ASSERT_TRUE(Gtk::Get().ok) << "the toolkit's widget calls were not found";
    ModalDialogs::Current() = &modal_;
    // The file dialogs' places and recent files are the test's own.
    for (const char* sub : {"home", "data", "config", "cache"}) fs::create_directories(folder_.path() / sub);
    setenv("HOME", (folder_.path() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_.path() / "cache").c_str(), 1);
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    MainFrameFixture::TearDown();
    ModalDialogs::Current() = nullptr;
  }

  // Runs the event loop until `done`, at most `limit`; false when it never came.
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Flush();
    }
    return true;
  }

  // Opens the main menu along `path` (titles as shown, without their keys) and clicks the
  // last item, all with the mouse; the caller runs the loop for what the item starts.
  ::testing::AssertionResult ChooseMenu(const std::vector<wxString>& path) {
    wxMenuBar* bar = frame_->GetMenuBar();
    const int title = bar->FindMenu(path.at(0));
    if (title == wxNOT_FOUND) return ::testing::AssertionFailure() << "no menu " << path[0];
    wxMenu* menu = bar->GetMenu(static_cast<std::size_t>(title));
    wxUIActionSimulator input;
    const wxRect at = WidgetOnScreen(menu->m_owner);
    if (at.IsEmpty()) return ::testing::AssertionFailure() << "menu " << path[0] << " not on the screen";
    input.MouseMove(wxPoint(at.x + at.width / 2, at.y + at.height / 2));
    input.MouseClick();
    if (!PumpUntil([&] { return MenuShown(menu); }, 10s))
      return ::testing::AssertionFailure() << "menu " << path[0] << " did not open";
    for (std::size_t i = 1; i < path.size(); ++i) {
      wxMenuItem* item = nullptr;
      for (wxMenuItem* m : menu->GetMenuItems())
        if (!m->IsSeparator() && m->GetItemLabelText() == path[i]) item = m;
      if (!item) return ::testing::AssertionFailure() << "no item " << path[i] << " under " << path[i - 1];
      wxRect r;
      if (!PumpUntil([&] { return !(r = WidgetOnScreen(item->GetMenuItem())).IsEmpty(); }, 10s))
        return ::testing::AssertionFailure() << "item " << path[i] << " not on the screen";
      if (!item->IsEnabled()) return ::testing::AssertionFailure() << "item " << path[i] << " is disabled";
      input.MouseMove(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
      Flush();
      if (i + 1 == path.size()) {
        input.MouseClick();
        break;
      }
      // A submenu opens while the pointer rests on its item; a click there may close it again.
      menu = item->GetSubMenu();
      if (!menu) return ::testing::AssertionFailure() << path[i] << " has no submenu";
      if (!PumpUntil([&] { return MenuShown(menu); }, 3s)) {
        input.MouseClick();
        if (!PumpUntil([&] { return MenuShown(menu); }, 10s))
          return ::testing::AssertionFailure() << "submenu " << path[i] << " did not open";
      }
    }
    return ::testing::AssertionSuccess();
  }

  // A step of ModalSteps: in the file dialog once it shows, the whole path typed where the
  // name goes, and Return.
  static std::function<bool()> TypeFileName(const fs::path& path) {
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
  static std::function<bool()> FileDialogGone() {
    return [] { return OpenFileDialog() == nullptr; };
  }

  frames::CImageFrame* Active() const { return dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild()); }
  view::ImageViewWindow* ActiveView() const { return Active() ? Active()->ImageView() : nullptr; }

  // Runs `steps` while whatever `start` opens runs modally; fails the test when a step stuck.
  void WithDialog(const std::function<void()>& start, std::vector<std::function<bool()>> steps,
                  const char* what) {
    ModalSteps run(std::move(steps));
    // A stuck step ends the modal runs ModalSteps does not see (the toolkit's file dialogs).
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (run.stuckAt) modal_.CancelAll();
    });
    guard.Start(200);
    start();
    EXPECT_TRUE(PumpUntil([&] { return run.Done(); }, 30s)) << what << ": the steps did not finish";
    EXPECT_EQ(run.stuckAt, 0u) << what << ": stuck at step " << run.stuckAt;
    Flush();
  }

  // File > Open Image..., the file's path typed into the dialog.
  view::ImageViewWindow* OpenThroughTheMenu(const fs::path& file) {
    WithDialog([&] { EXPECT_TRUE(ChooseMenu({"File", "Open Image..."})); }, {TypeFileName(file), FileDialogGone()},
               "Open Image");
    EXPECT_TRUE(PumpUntil([&] {
      return Active() && Active()->GetTitle().Contains(wxString::FromUTF8(file.filename().string()));
    })) << "the opened picture's window did not come";
    return ActiveView();
  }
  // File > Save As...: in the program's Save As dialog a name typed over the proposed one
  // (the proposed one kept when `stem` is empty) and Save clicked, the folder and the type
  // left as offered. The file written, or empty.
  // `type`: a text of the wanted entry of the type list, picked from its pop-up with the keys.
  fs::path SaveAsThroughTheMenu(const std::string& stem = {}, const wxString& type = {}) {
    fs::path written;
    std::vector<std::function<bool()>> steps = {[] {
      auto* d = ModalDialogs::Current()->Innermost<saving::SaveAsDialog>();
      if (!d || !d->IsShownOnScreen()) return false;
      testsupport::MovePointerTo(testsupport::ScreenCentre(*d->NameField()));
      return true;
    }};
    if (!stem.empty()) {
      steps.push_back([ticks = 0]() mutable {
        auto* d = ModalDialogs::Current()->Innermost<saving::SaveAsDialog>();
        if (d->NameField()->HasFocus()) return true;
        // The pointer rests on the field a moment before the click; a click while the dialog
        // was still being placed may miss it.
        if (++ticks % 8 == 4) {
          testsupport::MovePointerTo(testsupport::ScreenCentre(*d->NameField()));
        } else if (ticks % 8 == 0) {
          wxUIActionSimulator input;
          input.MouseClick();
        }
        return false;
      });
      steps.push_back([stem] {
        wxUIActionSimulator input;
        input.Char('A', wxMOD_CONTROL);
        input.Text(stem.c_str());
        return true;
      });
      steps.push_back([stem] {
        return ModalDialogs::Current()->Innermost<saving::SaveAsDialog>()->NameField()->GetValue() ==
               wxString::FromUTF8(stem);
      });
    }
    if (!type.empty()) {
      // The type list steps one entry per notch of the mouse wheel over it.
      steps.push_back([type, ticks = 0]() mutable {
        wxChoice* list = ModalDialogs::Current()->Innermost<saving::SaveAsDialog>()->TypeList();
        int target = wxNOT_FOUND;
        for (unsigned i = 0; i < list->GetCount() && target == wxNOT_FOUND; ++i)
          if (list->GetString(i).Lower().Contains(type.Lower())) target = static_cast<int>(i);
        if (target == wxNOT_FOUND) {
          ADD_FAILURE() << "no type " << type;
          return true;
        }
        if (list->GetSelection() == target) return true;
        if (++ticks % 4 == 1) testsupport::MovePointerTo(testsupport::ScreenCentre(*list));
        else if (ticks % 4 == 3) testsupport::TurnWheel(list->GetSelection() > target);
        return false;
      });
    }
    steps.push_back([&written] {
      auto* d = ModalDialogs::Current()->Innermost<saving::SaveAsDialog>();
      written = fs::path(d->FolderPicker()->GetPath().utf8_string()) / d->NameField()->GetValue().utf8_string();
      Click(d->FindWindow(wxID_OK));
      return true;
    });
    steps.push_back([] { return ModalDialogs::Current()->Innermost<saving::SaveAsDialog>() == nullptr; });
    WithDialog([&] { EXPECT_TRUE(ChooseMenu({"File", "Save As..."})); }, std::move(steps), "Save As");
    // The type's extension follows the name.
    const fs::path typed = written;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(typed.parent_path(), ec))
      if (entry.path().stem() == typed.stem()) written = entry.path();
    EXPECT_TRUE(PumpUntil([&] { return !written.empty() && fs::exists(written); })) << typed << " was not written";
    Flush();
    return written;
  }

  ModalDialogs modal_;
};

}  // namespace lumavist::mainframe::journeys
