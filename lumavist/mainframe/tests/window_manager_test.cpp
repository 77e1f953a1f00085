// The main frame under a real window manager: each test starts its own virtual X server
// with openbox on it, so the placement and full-screen round trips are the ones a user
// meets, and reading the screen back is not disturbed by other tests' windows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "shell/command_ids.h"
#include "mainframe/docking_host.h"
#include "mainframe/keyboard_shortcuts.h"
#include "mainframe/main_frame.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/private_display.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "testsupport/wx_pump.h"
#include "test_frame.h"
#include "ui/desktop_theme.h"

namespace lumavist::mainframe {
namespace {

// A virtual X server of its own with openbox managing it; DISPLAY points there while it lives.
class PrivateDesktop {
 public:
  bool Start() {
    if (!display_.Start()) return false;
    wm_ = testsupport::SpawnProgram({"openbox", "--sm-disable"});
    if (!wm_) return false;
    // The manager is ready once it announces itself on the root window.
    return testsupport::WaitUntil(
        [] { return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0; },
        std::chrono::milliseconds(10000));
  }
  ~PrivateDesktop() { testsupport::StopProgram(wm_); }

 private:
  testsupport::PrivateDisplay display_;
  pid_t wm_ = 0;
};

// The shown toolkit widgets of a window that were given less room than they need, each as
// "type WxH < minimum WxH". GTK is loaded with wx; its entry points are looked up rather
// than linked.
std::vector<std::string> SqueezedWidgets(void* top) {
  using Callback = void (*)(void*, void*);
  const auto sym = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
  const auto mapped = reinterpret_cast<int (*)(void*)>(sym("gtk_widget_get_mapped"));
  const auto width = reinterpret_cast<int (*)(void*)>(sym("gtk_widget_get_allocated_width"));
  const auto height = reinterpret_cast<int (*)(void*)>(sym("gtk_widget_get_allocated_height"));
  const auto preferred = reinterpret_cast<void (*)(void*, void*, void*)>(sym("gtk_widget_get_preferred_size"));
  const auto containerType = reinterpret_cast<unsigned long (*)()>(sym("gtk_container_get_type"));
  const auto isA = reinterpret_cast<int (*)(void*, unsigned long)>(sym("g_type_check_instance_is_a"));
  const auto forall = reinterpret_cast<void (*)(void*, Callback, void*)>(sym("gtk_container_forall"));
  const auto typeName = reinterpret_cast<const char* (*)(void*)>(sym("g_type_name_from_instance"));
  std::vector<std::string> squeezed;
  if (!mapped || !width || !height || !preferred || !containerType || !isA || !forall || !typeName) {
    squeezed.push_back("GTK entry points not found");
    return squeezed;
  }
  std::function<void(void*)> visit = [&](void* widget) {
    if (!mapped(widget)) return;
    struct { int width, height; } minimum{};
    preferred(widget, &minimum, nullptr);
    // The parts of a squeezed widget are squeezed with it: only the widget is named.
    if (width(widget) < minimum.width || height(widget) < minimum.height) {
      squeezed.push_back(std::string(typeName(widget)) + " " + std::to_string(width(widget)) + "x" +
                         std::to_string(height(widget)) + " < " + std::to_string(minimum.width) + "x" +
                         std::to_string(minimum.height));
      return;
    }
    if (isA(widget, containerType()))
      forall(widget, [](void* child, void* data) { (*static_cast<std::function<void(void*)>*>(data))(child); }, &visit);
  };
  visit(top);
  return squeezed;
}

class UnderWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new PrivateDesktop;
    if (!desktop_->Start()) {
      delete desktop_;
      desktop_ = nullptr;
      return;
    }
    ASSERT_TRUE(testsupport::StartWx("window_manager_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() {
    if (desktop_) testsupport::StopWx();
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    if (!desktop_) GTEST_SKIP() << "Xvfb or openbox is not installed";
    setenv("VONDRA_HKCU_DIR", (folder_.path() / "hkcu").c_str(), 1);
    setenv("VONDRA_HKLM_DIR", (folder_.path() / "hklm").c_str(), 1);
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\WmTest\\WmTest");
  }
  void TearDown() override {
    if (frame_) {
      frame_->Destroy();
      frame_ = nullptr;
      Flush();
    }
  }
  // Makes the frame and shows it as the program's start does.
  CMainFrame* Start(const char* placement) {
    if (placement) context_.profile->WriteString(kLayoutSection, "Placement", placement);
    frame_ = CreateMainFrame(TestFrameSetup(context_, folder_.path()));
    if (!frame_) return nullptr;
    frame_->ShowRestored();
    Settle();
    return frame_;
  }
  static void Flush() { testsupport::Pump(FrameLoop()); }
  // The window manager answers asynchronously: run the loop until the frame holds still.
  void Settle() {
    wxRect last;
    int still = 0;
    for (int i = 0; i < 200 && still < 5; ++i) {
      Flush();
      const wxRect now = frame_->GetScreenRect();
      still = now == last ? still + 1 : 0;
      last = now;
    }
  }
  static void Key(const char* key) {
    ASSERT_EQ(0, std::system((std::string("xdotool key ") + key).c_str()));
  }
  void Command(int command) {
    wxCommandEvent event(wxEVT_MENU, command);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    Settle();
  }

  static PrivateDesktop* desktop_;
  testsupport::TempDir folder_{"frame-wm"};
  AppContext context_;
  CMainFrame* frame_ = nullptr;
};
PrivateDesktop* UnderWindowManager::desktop_ = nullptr;

TEST_F(UnderWindowManager, StoredPlacementIsRestored) {
  ASSERT_NE(nullptr, Start("200 150 800 500 0"));
  EXPECT_FALSE(frame_->IsMaximized());
  EXPECT_EQ(wxSize(800, 500), frame_->GetSize());
  EXPECT_EQ(wxPoint(200, 150), frame_->GetPosition());
}

TEST_F(UnderWindowManager, MaximisedStartUnmaximisesToItsPlacement) {
  ASSERT_NE(nullptr, Start("150 120 900 600 1"));
  EXPECT_TRUE(frame_->IsMaximized());
  EXPECT_GT(frame_->GetSize().GetHeight(), 900);
  frame_->Maximize(false);
  Settle();
  EXPECT_FALSE(frame_->IsMaximized());
  EXPECT_EQ(wxSize(900, 600), frame_->GetSize());
  EXPECT_EQ(wxPoint(150, 120), frame_->GetPosition());
}

TEST_F(UnderWindowManager, FirstStartIsMaximisedAndUnmaximisesToAWindow) {
  ASSERT_NE(nullptr, Start(nullptr));
  EXPECT_TRUE(frame_->IsMaximized());
  frame_->Maximize(false);
  Settle();
  EXPECT_FALSE(frame_->IsMaximized());
  EXPECT_GE(frame_->GetSize().GetWidth(), 600);
  EXPECT_GE(frame_->GetSize().GetHeight(), 400);
}

TEST_F(UnderWindowManager, FullScreenLeavesToTheExactWindow) {
  for (const char* placement : {"100 90 1000 700 0", "100 90 1000 700 1"}) {
    SCOPED_TRACE(placement);
    ASSERT_NE(nullptr, Start(placement));
    const wxRect before = frame_->GetScreenRect();
    const bool maximized = frame_->IsMaximized();
    const wxString layout = frame_->DockManager().SavePerspective();
    Key("F11");
    Settle();
    ASSERT_TRUE(frame_->InFullScreen());
    EXPECT_EQ(wxSize(1280, 1024), frame_->GetSize());
    EXPECT_FALSE(frame_->GetMenuBar()->IsShown());
    ASSERT_NE(nullptr, frame_->FullScreenBar());
    EXPECT_TRUE(frame_->FullScreenBar()->IsShown());
    Key("Escape");
    Settle();
    EXPECT_FALSE(frame_->InFullScreen());
    EXPECT_EQ(maximized, frame_->IsMaximized());
    // Maximised, the manager may put the border a pixel off the screen's edge or not.
    if (maximized) EXPECT_EQ(before.GetSize(), frame_->GetScreenRect().GetSize());
    else EXPECT_EQ(before, frame_->GetScreenRect());
    EXPECT_EQ(layout, frame_->DockManager().SavePerspective());
    EXPECT_TRUE(frame_->GetMenuBar()->IsShown());
    // F11 also leaves.
    Key("F11");
    Settle();
    EXPECT_TRUE(frame_->InFullScreen());
    Key("F11");
    Settle();
    EXPECT_FALSE(frame_->InFullScreen());
    // Maximised, the manager may put the border a pixel off the screen's edge or not.
    if (maximized) EXPECT_EQ(before.GetSize(), frame_->GetScreenRect().GetSize());
    else EXPECT_EQ(before, frame_->GetScreenRect());
    frame_->Destroy();
    frame_ = nullptr;
    Flush();
  }
}

// Every control of the main frame has at least the room the toolkit needs to draw it, at the
// first start and at a stored placement smaller than the screen. The layout that settles is
// checked, not the toolkit's messages: under a window manager wx's first show of any frame
// with a menu bar lays the window out once at 2 pixels wide (the size it realizes it at while
// it waits for the border sizes), and GTK reports that pass as a critical about the menu bar.
TEST_F(UnderWindowManager, StartGivesEveryShownControlItsRoom) {
  for (const char* placement : {static_cast<const char*>(nullptr), "100 90 900 600 0"}) {
    SCOPED_TRACE(placement ? placement : "first start");
    ASSERT_NE(nullptr, Start(placement));
    for (const std::string& widget : SqueezedWidgets(frame_->GetHandle())) ADD_FAILURE() << widget;
    frame_->Destroy();
    frame_ = nullptr;
    Flush();
  }
}

// The dark style reaches what the toolkit draws: the menu bar turns dark.
TEST_F(UnderWindowManager, DarkStyleDarkensTheMenuBar) {
  ASSERT_NE(nullptr, Start("50 50 900 600 0"));
  wxMenuBar* bar = frame_->GetMenuBar();
  ASSERT_TRUE(bar->IsShown());
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const std::string shot = (folder_.path() / "screen.png").string();
  const auto luminance = [this, &shot] {
    // The screen as the X server has it, just above the client area and right of the
    // last title: the menu bar's own background.
    if (std::system(("import -window root " + shot).c_str()) != 0) return -1.0;
    const wxImage screen(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG);
    const wxPoint client = frame_->ClientToScreen(wxPoint(0, 0));
    const int x = client.x + frame_->GetClientSize().GetWidth() - 20, y = client.y - 6;
    if (!screen.IsOk() || !wxRect(screen.GetSize()).Contains(x, y)) return -1.0;
    return wxColour(screen.GetRed(x, y), screen.GetGreen(x, y), screen.GetBlue(x, y)).GetLuminance();
  };
  ASSERT_GT(luminance(), 0.6);
  ASSERT_TRUE(ui::PreferDarkDesktopTheme(true));
  frame_->Refresh();
  Settle();
  bool dark = false;
  testsupport::WaitUntil([&] {
    Flush();
    const double l = luminance();
    return (dark = l >= 0 && l < 0.35);
  }, std::chrono::milliseconds(5000));
  EXPECT_TRUE(dark) << luminance();
  ASSERT_TRUE(ui::PreferDarkDesktopTheme(false));
  frame_->Refresh();
  bool light = false;
  testsupport::WaitUntil([&] {
    Flush();
    return (light = luminance() > 0.6);
  }, std::chrono::milliseconds(5000));
  EXPECT_TRUE(light) << luminance();
}


// A shortcut the user gave a command is still there after a restart and starts it.
TEST_F(UnderWindowManager, AssignedShortcutSurvivesARestartAndActs) {
  const auto key = ShortcutKey::Parse("Ctrl+Shift+K");
  ASSERT_TRUE(key.has_value());
  ASSERT_NE(nullptr, Start("100 90 1000 700 0"));
  ASSERT_FALSE(frame_->Shortcuts().CommandOf(*key).has_value());
  ShortcutTable table = frame_->Shortcuts();
  table.Assign(kCmdFullScreen, *key);
  frame_->SetShortcuts(table);
  frame_->Destroy();
  frame_ = nullptr;
  Flush();

  ASSERT_NE(nullptr, Start("100 90 1000 700 0"));
  EXPECT_EQ(kCmdFullScreen, frame_->Shortcuts().CommandOf(*key));
  EXPECT_NE(frame_->DefaultShortcuts(), frame_->Shortcuts());
  ASSERT_FALSE(frame_->InFullScreen());
  Key("ctrl+shift+k");
  bool entered = false;
  testsupport::WaitUntil([&] {
    Flush();
    return (entered = frame_->InFullScreen());
  }, std::chrono::milliseconds(5000));
  EXPECT_TRUE(entered);
  Key("Escape");
  Settle();
  EXPECT_FALSE(frame_->InFullScreen());
}

}  // namespace
}  // namespace lumavist::mainframe
