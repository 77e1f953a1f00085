// The main frame's measurement commands: the options sheet at its pages, and the
// magnification table, whose change is posted back to the frame. The microscope edition
// only; the astronomy edition shows them disabled.
#include "context/app_context.h"
#include "shell/command_ids.h"
#include "mainframe/main_frame.h"
#include "measure/dialogs/magnification_dialog.h"
#include "measure/dialogs/options_sheet.h"
#include "shell_message.h"
#include "view/grid_preset_dialog.h"
#include "view/scope_ruler.h"

namespace lumavist::mainframe {

void CMainFrame::BindMeasurementCommands() {
  const auto microscopeOnly = [this](int) { return CommandState{!setup_.astronomy}; };
  const struct {
    int command;
    int page;
  } sheetCommands[] = {{kCmdMeasurementOptions, measure::kPageGeneral},
                       {kCmdUnitCustomize, measure::kPageLengthUnits},
                       {kCmdAngleUnit, measure::kPageAngleUnit}};
  for (const auto& c : sheetCommands) {
    const int page = c.page;
    commands_.Add(c.command, [this, page](int) {
      if (!setup_.astronomy) measure::ShowMeasurementOptions(this, context_.measure, page);
    }, microscopeOnly);
  }
  // Grid presets serve both editions.
  commands_.Add(view::kCmdGridPresetManager,
                [this](int) { view::RunGridPresetManager(this, context_.view.gridPresets); });
  commands_.Add(kCmdMagnification, [this](int) {
    if (setup_.astronomy) return;
    measure::RunMagnificationDialog(this, context_.measure, [this] {
      shell::PostShellMessage(MessageHandle(), shell::kMsgMagnificationTable, 1, 0);
    });
  }, microscopeOnly);
}

}  // namespace lumavist::mainframe
