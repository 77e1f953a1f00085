// A person at the main frame, for the user-journey tests: the menus opened and their items
// clicked through the X server where the toolkit shows them, modal dialogs (the toolkit's
// file choosers among them) answered step by step while they run, and the pictures opened
// and saved through File > Open Image and File > Save As. Run under Xvfb.
#pragma once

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
#include <wx/aui/auibar.h>
#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>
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
#include "mainframe/docking_host.h"
#include "modal_dialogs.h"
#include "modal_steps.h"
#include "saving/save_dialogs.h"
#include "toolkit_widgets.h"
#include "testsupport/hang_watch.h"
#include "testsupport/user_input.h"
#include "testsupport/wx_pump.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe::journeys {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    // The file dialogs' places and recent files are the test's own.
    for (const char* sub : {"home", "data", "config", "cache"}) fs::create_directories(folder_.path() / sub);
    setenv("HOME", (folder_.path() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_.path() / "cache").c_str(), 1);
    // A wait that never ends is reported by name long before the test runner's limit.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    watch_ = std::make_unique<testsupport::HangWatch>(
        std::string(test->test_suite_name()) + "." + test->name(), 45s);
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    MainFrameFixture::TearDown();
    watch_.reset();
  }

  // Runs the event loop as Flush does until `done` (at once when it holds already), at most
  // `limit`; false when it never came. The watch names a wait by where it was called from (the
  // builtins, not std::source_location, which clang 14 cannot give with this standard library).
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const testsupport::HangWatch::Wait wait(
        std::string("the wait at ") + fs::path(file).filename().string() + ":" + std::to_string(line),
        limit * testsupport::kDeadlineFactor);
    return done() || static_cast<bool>(testsupport::PumpUntil(done, limit, FrameLoop()));
  }

  // Opens the main menu along `path` (titles as shown, without their keys) and clicks the
  // last item, all with the mouse; the caller runs the loop for what the item starts.
  ::testing::AssertionResult ChooseMenu(const std::vector<wxString>& path) {
    std::string shown = "the menu";
    for (std::size_t i = 0; i < path.size(); ++i) shown += (i ? " > " : " ") + path[i].utf8_string();
    const testsupport::HangWatch::Wait wait(shown, 90s);
    return mainframe::ChooseMenu(frame_, path, Pumping());
  }
  // PumpUntil as the shared steps take it.
  static PumpUntilFn Pumping() {
    return [](const std::function<bool()>& done, std::chrono::milliseconds limit) { return PumpUntil(done, limit); };
  }

  frames::CImageFrame* Active() const { return dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild()); }

  // The content of type T of the frame's pane `id`, slid out with its button on the frame's
  // side strip unless it shows already; null (and a failure) when it does not come.
  template <class T>
  T* SlideOutPane(int id) {
    const auto shown = [&]() -> T* {
      T* t = Within<T>(frame_->Docking().PaneWindow(id));
      return t && t->IsShownOnScreen() ? t : nullptr;
    };
    if (!shown()) {
      wxAuiToolBar* strip = frame_->Docking().Strip();
      if (!strip || !strip->FindTool(id)) {
        ADD_FAILURE() << "the pane " << id << " has no strip button";
        return nullptr;
      }
      const wxRect r = strip->GetToolRect(id);
      ClickAt(strip->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    }
    T* t = nullptr;
    if (!PumpUntil([&] { return (t = shown()) != nullptr; })) ADD_FAILURE() << "the pane " << id << " did not show";
    return t;
  }
  // True once the tool `tool` of `bar` is on the screen; the pane `id` that holds the bar is
  // first grown upwards by a drag of its top edge when it is too low for all its tools, as a
  // person makes room.
  bool ToolOnScreen(wxToolBar* bar, int tool, int id) {
    const auto shown = [&] {
      return !WidgetOnScreen(Gtk::Get().nthTool(bar->GTKGetToolbar(), bar->GetToolPos(tool))).IsEmpty();
    };
    if (shown()) return true;
    wxAuiDockArt* art = wxAuiManager::GetManager(frame_)->GetArtProvider();
    const wxRect holder = frame_->Docking().PaneWindow(id)->GetScreenRect();
    const int sashY = holder.y - art->GetMetric(wxAUI_DOCKART_CAPTION_SIZE) -
                      art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE) - art->GetMetric(wxAUI_DOCKART_SASH_SIZE) / 2 - 1;
    wxUIActionSimulator input;
    input.MouseMove(wxPoint(holder.x + holder.width / 2, sashY));
    Flush();
    input.MouseDown();
    Flush();
    for (int step = 1; step <= 6; ++step) {
      input.MouseMove(wxPoint(holder.x + holder.width / 2, sashY - 50 * step));
      Flush();
    }
    input.MouseUp();
    return PumpUntil(shown);
  }
  view::ImageViewWindow* ActiveView() const { return Active() ? Active()->ImageView() : nullptr; }

  // Runs `steps` while whatever `start` opens runs modally; fails the test when a step stuck.
  void WithDialog(const std::function<void()>& start, std::vector<std::function<bool()>> steps, const char* what,
                  std::chrono::milliseconds limit = 60s) {
    const testsupport::HangWatch::Wait wait(std::string("the dialog of ") + what, limit);
    ModalSteps run(std::move(steps));
    // A stuck step ends the modal runs ModalSteps does not see (the toolkit's file dialogs).
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      testsupport::HangWatch::Note(run.Done() ? std::string("its steps done")
                                              : "step " + std::to_string(run.Step() + 1) + " of " +
                                                    std::to_string(run.Steps()));
      // The step that met it waits inside its loop: ModalSteps cannot count that wait.
      if (const std::string said = AnswerFileDialogMessageBox(); !said.empty())
        ADD_FAILURE() << what << ": the file dialog said: " << said;
      if (run.stuckAt) modal_.EndInnermost();
    });
    guard.Start(200);
    // A dialog closed before may have left the keyboard nowhere.
    EXPECT_TRUE(testsupport::KeyboardFollowsPointer()) << "the X library was not found";
    start();
    EXPECT_TRUE(PumpUntil([&] { return run.Done(); }, limit)) << what << ": the steps did not finish";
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
    WithDialog([&] { EXPECT_TRUE(ChooseMenu({"File", "Save As..."})); }, SaveAsSteps(stem, type, written), "Save As");
    // The type's extension follows the name.
    const fs::path typed = written;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(typed.parent_path(), ec))
      if (entry.path().stem() == typed.stem()) written = entry.path();
    EXPECT_TRUE(PumpUntil([&] { return !written.empty() && fs::exists(written); })) << typed << " was not written";
    Flush();
    return written;
  }
  // The steps of the Save As dialog SaveAsThroughTheMenu runs; `written` gets the path chosen
  // (without the type's extension) when Save is clicked.
  static std::vector<std::function<bool()>> SaveAsSteps(const std::string& stem, const wxString& type,
                                                        fs::path& written) {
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
      steps.push_back(WheelToEntry([] { return ModalDialogs::Current()->Innermost<saving::SaveAsDialog>()->TypeList(); },
                                   [type](const wxString& entry) { return entry.Lower().Contains(type.Lower()); },
                                   type));
    }
    steps.push_back([&written] {
      auto* d = ModalDialogs::Current()->Innermost<saving::SaveAsDialog>();
      written = fs::path(d->FolderPicker()->GetPath().utf8_string()) / d->NameField()->GetValue().utf8_string();
      Click(d->FindWindow(wxID_OK));
      return true;
    });
    steps.push_back([] { return ModalDialogs::Current()->Innermost<saving::SaveAsDialog>() == nullptr; });
    return steps;
  }

  ModalDialogs modal_;
  std::unique_ptr<testsupport::HangWatch> watch_;
};

}  // namespace lumavist::mainframe::journeys
