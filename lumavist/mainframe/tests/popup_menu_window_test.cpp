// A window's pop-up menu walked with the mouse down a submenu to its item, through the X
// server, as the window tests do it: when nothing is in the way, when another program holds
// the keyboard as the menu is asked for (the toolkit gives the menu up), and when the menu is
// shown without holding the pointer. Each time the item's command must reach the window.
// Run under Xvfb.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "modal_steps.h"
#include "popup_choose.h"
#include "testsupport/hang_watch.h"
#include "testsupport/wx_session.h"
#include "testsupport/x_grab.h"
#include "toolkit_widgets.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const testsupport::HangWatch::Wait wait("a wait of the pop-up menu test", limit);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxMilliSleep(5);
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    else wxYield();
  }
  return true;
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

enum class InTheWay { Nothing, KeyboardHeldElsewhere, MenuShownWithoutGrab };

class PopupMenuWindow : public ::testing::TestWithParam<InTheWay> {
 protected:
  static constexpr int kByName = 7001, kByWidth = 7002, kRefresh = 7003;

  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("popup_menu_window_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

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
    PumpUntil([] { return false; }, 50ms);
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
  int opened = 0;
  const auto onOpen = [&](wxMenuEvent& e) {
    e.Skip();
    if (e.GetMenu() && e.GetMenu()->GetParent()) return;
    if (++opened == 1 && GetParam() == InTheWay::MenuShownWithoutGrab) {
      wxMenu* menu = e.GetMenu();
      wxTheApp->CallAfter([menu] { DropToolkitGrab(menu); });
    }
  };
  panel_->Bind(wxEVT_MENU_OPEN, onOpen);
  std::unique_ptr<testsupport::XKeyboardGrab> elsewhere;
  if (GetParam() == InTheWay::KeyboardHeldElsewhere) {
    elsewhere = std::make_unique<testsupport::XKeyboardGrab>();
    ASSERT_TRUE(elsewhere->Held()) << "the other program could not take the keyboard";
  }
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
  // The first menu fared as the case says: shown, or given up by the toolkit.
  const bool firstFailed = GetParam() != InTheWay::Nothing;
  EXPECT_EQ(asked_, firstFailed ? 2 : 1);
  EXPECT_EQ(opened, firstFailed && GetParam() == InTheWay::MenuShownWithoutGrab ? 2 : 1);
  EXPECT_FALSE(PopupMenuUp()) << "a menu was left up";
}

INSTANTIATE_TEST_SUITE_P(InTheWay, PopupMenuWindow,
                         ::testing::Values(InTheWay::Nothing, InTheWay::KeyboardHeldElsewhere,
                                           InTheWay::MenuShownWithoutGrab),
                         [](const ::testing::TestParamInfo<InTheWay>& i) {
                           switch (i.param) {
                             case InTheWay::Nothing: return std::string("NothingInTheWay");
                             case InTheWay::KeyboardHeldElsewhere: return std::string("KeyboardHeldElsewhere");
                             case InTheWay::MenuShownWithoutGrab: return std::string("MenuShownWithoutGrab");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace lumavist::mainframe
