// The application's own commands: the extra programs the edition file names, Batch Save
// and the window-layout reset for the next start.
#include "camerapane/camera_pane_window.h"
#include "context/app_context.h"
#include "mainframe/command_ids.h"
#include "mainframe/extra_programs.h"
#include "mainframe/main_frame.h"
#include "opening/open_url.h"
#include "shell_message.h"
#include "preferences/frame_effects.h"
#include "preferences/preferences_sheet.h"
#include "settings/profile.h"
#include "startup_state.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

void CMainFrame::BindApplicationCommands() {
  // The menu lists at most ten extra programs.
  commands_.Add(kCmdFirstExtraProgram, kCmdFirstExtraProgram + kExtraProgramCommandCount - 1, [this](int id) {
    const auto index = static_cast<std::size_t>(id - kCmdFirstExtraProgram);
    if (const auto file = ExtraProgramPath(setup_.edition.extras, index, setup_.executable)) OpenExtraProgram(*file);
  });
  // Every modified image at once; the result is seen in the windows' titles.
  commands_.Add(kCmdBatchSave, [this](int) { BatchSaveAll(); }, [this](int) {
    CommandState state;
    state.enabled = CanBatchSaveAll();
    return state;
  });
  // A network stream in a new live window; an address of blanks opens nothing.
  commands_.Add(kCmdOpenUrl, [this](int) {
    opening::OpenUrlDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK || dialog.Address().empty()) return;
    shell::PostOwnedMessage(MessageHandle(), shell::kMsgOpenVideoSource, 0,
                            std::make_unique<shell::ValuePayload<wxString>>(dialog.Address()), 1);
  });
  // The layout is reset by the next start-up, which finds the mark.
  commands_.Add(kCmdResetWindowLayout, [this](int) {
    if (context_.profile &&
        ui::ShowMessageBox(this, ui::UiText("ids_resetlayout"), wxOK | wxCANCEL | wxICON_INFORMATION,
                           context_.names.application) == wxOK)
      context_.profile->WriteInt("Ui", "ResetLayout", shell::kResetLayoutMark);
  });
  // The preferences sheet, on its first page or on the grids page.
  const auto showPreferences = [this](preferences::SheetCaller caller) {
    if (!context_.profile) return;
    preferences::FrameEffects effects(context_, this);
    preferences::PreferencesSetup setup;
    setup.context = &context_;
    setup.executable = setup_.executable;
    setup.startPage = preferences::StartPage(caller, setup_.astronomy);
    // The camera pane's capture format for the attached camera's kind (0 without a group).
    const camerapane::CameraPaneWindow* pane = CameraPane();
    setup.captureFormat = pane ? pane->GetCaptureFormat() : 0;
    setup.effects = &effects;
    preferences::ShowPreferencesSheet(this, std::move(setup));
  };
  commands_.Add(preferences::kCmdPreferences,
                [showPreferences](int) { showPreferences(preferences::SheetCaller::PreferencesCommand); });
  commands_.Add(preferences::kCmdSettings,
                [showPreferences](int) { showPreferences(preferences::SheetCaller::SettingsCommand); });
  commands_.Add(preferences::kCmdCameraPaneSettings,
                [showPreferences](int) { showPreferences(preferences::SheetCaller::CameraPaneSettings); });
}

}  // namespace lumavist::mainframe
