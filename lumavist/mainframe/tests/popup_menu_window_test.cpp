// A window's pop-up menu walked with the mouse down a submenu to its item, through the X
// server, as the window tests do it: when nothing is in the way, when another program holds
// the keyboard as the menu is asked for (the toolkit gives the menu up), when the menu is
// shown without holding the pointer and keys, and when it is shown but selects nothing under
// the pointer (with its grab, or without it and so deaf to Escape too). Each time the item's
// command must reach the window. Run under Xvfb.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "modal_steps.h"
#include "popup_choose.h"
#include "testsupport/hang_watch.h"
#include "testsupport/wx_pump.h"
#include "testsupport/x_grab.h"
#include "toolkit_widgets.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

// A round of the loop each 5 ms.
testsupport::PumpOptions Loop() { return {.rounds = 1, .nap = 5ms}; }

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const testsupport::HangWatch::Wait wait("a wait of the pop-up menu test", limit * testsupport::kDeadlineFactor);
  return done() || static_cast<bool>(testsupport::PumpUntil(done, limit, Loop()));
}

// The toolkit's grab of the pointer and keys let go while its menu stays shown.
void DropToolkitGrab(wxMenu* menu) {
  static const auto grabRemove = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_grab_remove"));
  static const auto display = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static const auto seat = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_display_get_default_seat"));
  static const auto ungrab = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_seat_ungrab"));
  ASSERT_TRUE(grabRemove && display && seat && ungrab);
  grabRemove(menu->m_menu);
  ungrab(seat(display()));
}

// Runs `job` at once in the menu's loop, ahead of the timers that run the steps.
void RunBeforeAnyStep(std::function<void()> job) {
  using Idle = unsigned (*)(int, int (*)(void*), void*, void (*)(void*));
  static const auto idleAdd = reinterpret_cast<Idle>(dlsym(RTLD_DEFAULT, "g_idle_add_full"));
  ASSERT_NE(idleAdd, nullptr);
  constexpr int kHighPriority = -100;
  idleAdd(
      kHighPriority,
      [](void* j) {
        auto* f = static_cast<std::function<void()>*>(j);
        (*f)();
        delete f;
        return 0;
      },
      new std::function<void()>(std::move(job)), nullptr);
}

// The first menu shown made deaf to the pointer: it selects no item.
void MakeDeaf(wxMenu* menu) {
  static const auto sensitive = reinterpret_cast<void (*)(void*, int)>(dlsym(RTLD_DEFAULT, "gtk_widget_set_sensitive"));
  ASSERT_NE(sensitive, nullptr);
  sensitive(menu->m_menu, 0);
}

enum class InTheWay { Nothing, KeyboardHeldElsewhere, MenuShownWithoutGrab, MenuSelectsNothing, MenuHearsNothing };
struct Case {
  InTheWay inTheWay;
  const char* name;
  int menusAsked;   // by the window, each right click
  int menusShown;
};

class PopupMenuWindow : public testsupport::StrictWxSuite, public ::testing::WithParamInterface<Case> {
 protected:
  static constexpr int kByName = 7001, kByWidth = 7002, kRefresh = 7003;

  void SetUp() override {
    watch_ = std::make_unique<testsupport::HangWatch>(
        std::string("PopupMenuWindow.") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), 30s);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Pop-up", wxPoint(0, 0), wxSize(400, 300));
    panel_ = new wxPanel(frame_);
    // As the program's windows do it: the menu made on the release of the right button.
    panel_->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
      ++asked_;
      wxMenu menu;
      auto* sort = new wxMenu;
      sort->AppendCheckItem(kByName, "Sort by &Name");
      sort->AppendCheckItem(kByWidth, "Sort by &Width");
      menu.AppendSubMenu(sort, "S&ort");
      menu.AppendSeparator();
      menu.Append(kRefresh, "&Refresh");
      panel_->PopupMenu(&menu, e.GetPosition());
    });
    panel_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen_.push_back(e.GetId()); });
    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return panel_->IsShownOnScreen(); }, 10s)) << "the window did not come";
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    testsupport::PumpFor(50ms, Loop());
    watch_.reset();
  }
  void RightClick() { ClickAt(panel_->ClientToScreen(wxPoint(150, 100)), wxMOUSE_BTN_RIGHT); }

  std::unique_ptr<testsupport::HangWatch> watch_;
  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
  int asked_ = 0;              // pop-up menus the window asked for
  std::vector<int> chosen_;    // commands that reached the window
};

TEST_P(PopupMenuWindow, TheItemDownASubmenuIsChosen) {
  const InTheWay inTheWay = GetParam().inTheWay;
  int opened = 0;
  std::unique_ptr<testsupport::XKeyboardGrab> elsewhere;
  if (inTheWay == InTheWay::KeyboardHeldElsewhere) {
    elsewhere = std::make_unique<testsupport::XKeyboardGrab>();
    ASSERT_TRUE(elsewhere->Held()) << "the other program could not take the keyboard";
  }
  const auto onOpen = [&](wxMenuEvent& e) {
    e.Skip();
    wxMenu* menu = e.GetMenu();
    if (!menu || menu->GetParent() || ++opened > 1) return;
    if (inTheWay == InTheWay::MenuSelectsNothing || inTheWay == InTheWay::MenuHearsNothing) MakeDeaf(menu);
    if (inTheWay == InTheWay::MenuShownWithoutGrab || inTheWay == InTheWay::MenuHearsNothing) {
      // At once after the toolkit took its grab, before any step looks; then another program
      // takes the keyboard the menu let go of, so the menu hears no Escape either.
      const bool hearsNothing = inTheWay == InTheWay::MenuHearsNothing;
      RunBeforeAnyStep([menu, hearsNothing, &elsewhere] {
        DropToolkitGrab(menu);
        if (hearsNothing) elsewhere = std::make_unique<testsupport::XKeyboardGrab>();
      });
    }
  };
  panel_->Bind(wxEVT_MENU_OPEN, onOpen);
  int opens = 0;
  EXPECT_TRUE(PopupChoose(
      panel_,
      [&] {
        // The other program lets the keyboard go once the first menu was given up.
        if (++opens == 2 && elsewhere) elsewhere->Release();
        RightClick();
      },
      {"Sort", "Sort by Width"}, PumpUntil));
  panel_->Unbind(wxEVT_MENU_OPEN, onOpen);
  EXPECT_EQ(chosen_, std::vector<int>{kByWidth});
  EXPECT_EQ(asked_, GetParam().menusAsked);
  EXPECT_EQ(opened, GetParam().menusShown);
  EXPECT_FALSE(PopupMenuUp()) << "a menu was left up";
}

// A menu shown without the toolkit's grab still answers the pointer: it is used, not opened again.
INSTANTIATE_TEST_SUITE_P(InTheWay, PopupMenuWindow,
                         ::testing::Values(Case{InTheWay::Nothing, "NothingInTheWay", 1, 1},
                                           Case{InTheWay::KeyboardHeldElsewhere, "KeyboardHeldElsewhere", 2, 1},
                                           Case{InTheWay::MenuShownWithoutGrab, "MenuShownWithoutGrab", 1, 1},
                                           Case{InTheWay::MenuSelectsNothing, "MenuSelectsNothing", 2, 2},
                                           Case{InTheWay::MenuHearsNothing, "MenuHearsNothing", 2, 2}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace lumavist::mainframe
