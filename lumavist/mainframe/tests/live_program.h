// The program as the user starts it with the camera library's simulated colour camera, for
// the user-journey tests with a camera: started as far as the Camera pane's list, closed
// through the main window with the program's exit steps, and started again on the same
// settings with nothing kept in memory. Run under Xvfb.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "camera_pane_user.h"
#include "closing/app_exit.h"
#include "lorvan/lorvan.h"
#include "measure/measurement.h"
#include "measure/settings_key.h"
#include "settings/user_folders.h"
#include "shell/program_files.h"
#include "testsupport/made_anew.h"
#include "testsupport/scoped_env.h"
#include "ui/message_box.h"

namespace lumavist::mainframe {

class LiveProgramTest : public CameraPaneUserTest {
 protected:
  using CameraPaneUserTest::CameraPaneUserTest;

  static void SetUpTestSuite() {
    EngineFrameTest::SetUpTestSuite();
    ASSERT_TRUE(lorvan_init(LORVAN_FOLDER, "en"));
  }
  void SetUp() override { UseTestCameraLibrary(); }
  void TearDown() override { CloseProgram(); }

  // The program's start as far as the camera list: the engine on the user's settings, the
  // measurement settings, the dye tables beside the program and the user's, the main frame
  // with its panes, the Camera pane showing the cameras the engine lists.
  void StartProgram() {
    SetUpEngine("Software\\Varnoth\\Lumavist\\Settings");
    running_ = true;
    measure::MeasureStartup ms;
    ms.screen.dpiX = ms.screen.dpiY = 96;
    ms.lookup = [](std::string_view key) {
      const wxString& text = lorvan_string(key);
      return text == wxString::FromUTF8(key.data(), key.size()) ? wxString() : text;
    };
    ms.settingsKeyPath = measure::MeasureSettingsKeyPath("Varnoth", "Lumavist");
    measure::LoadMeasurementSettings(context_.measure, ms);
    const std::filesystem::path executable = folder_.path() / "bin" / "lumavist";
    context_.compose.dyeTableUser = settings::SettingsFilePath("Varnoth", "Lumavist", executable, ".dye");
    shell::GetProgramFilePath(context_.compose.dyeTableDefault, ".dye", executable);
    panes_.histories = &context_.undo;
    panes_.processing = &context_.processing;
    panes_.measurement = &context_.measure.session;
    panes_.measureState = &context_.measure;
    panes_.tips = &context_.shared.toolTips;
    panes_.profile = context_.profile.get();
    MakeFrame(&panes_, wxSize(1240, 960));
    ShowCameraList();
  }
  // The user closes the main window; the program's exit steps follow (the profile and the
  // measurement settings written, the engine stopped).
  void CloseProgram() {
    if (!running_) return;
    running_ = false;
    if (frame_) {
      context_.closing.promptSaveAnswer = view::SaveAnswer::No;
      // A picture a failed step left unsaved asks whether to keep it; nobody would answer.
      ui::ScopedMessageBoxHook discard([](const ui::MessageBoxRequest&) { return wxNO; });
      frame_->Close(true);
      frame_ = nullptr;
      Pump();
    }
    closing::AppExitSteps steps(context_, {});
    closing::RunAppExit(context_, steps);
  }
  // Closed and started again: nothing kept in memory, the same settings folder.
  void Restart() {
    CloseProgram();
    testsupport::MakeAnew(panes_, context_);  // the profile comes with the engine's set-up
    StartProgram();
  }

  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=20"};
  // The user's files (the dye table among them) in the test's folder: a journey must neither
  // find what another one, or the program run by hand, left there nor leave its own.
  testsupport::ScopedEnv userData_{"XDG_DATA_HOME", (folder_.path() / "data").string()};
  testsupport::ScopedEnv userCache_{"XDG_CACHE_HOME", (folder_.path() / "cache").string()};
  bool running_ = false;
};

}  // namespace lumavist::mainframe
