// The objective list editor (Nosepieces...) and what follows an edited list: the camera
// pane's groups, the magnification box and the turret's port; and the calibration of one
// objective on the active live view, from the editor or from the turret group.
#include <utility>

#include <wx/weakref.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_position_buttons.h"
#include "camerapane/nose_brands.h"
#include "camerapane/nose_list_editor.h"
#include "context/app_context.h"
#include "frames/video_frame.h"
#include "lorvan/lorvan.h"
#include "shell/command_ids.h"
#include "mainframe/main_frame.h"
#include "measure/magnification_file.h"
#include "shell_message.h"

namespace lumavist::mainframe {

bool CMainFrame::NoseEditorOpen() const { return noseEditor_ != nullptr; }

void CMainFrame::CloseNoseEditor() {
  camerapane::CNoseDlg* editor = std::exchange(noseEditor_, nullptr);
  if (!editor) return;
  editor->DetachServices();  // nothing calls back into a frame that is going
  delete editor;
}

void CMainFrame::BindNoseCommands() {
  commands_.Add(kCmdNosepieces, [this](int) { OpenNoseEditor(); },
                [this](int) { return CommandState{!setup_.astronomy}; });
}

void CMainFrame::OpenNoseEditor() {
  if (setup_.astronomy || NoseEditorOpen()) return;
  camerapane::NoseEditorServices s;
  s.companyName = context_.names.company;
  s.languageCode = lorvan_current();
  s.decimals = context_.measure.lengthDecimals;
  s.ports = camerapane::ListSerialPorts();
  s.magnificationExists = [this](const wxString& name) {
    return measure::MagnificationExists(context_.measure.magnifications, name);
  };
  s.liveFrame = [this] { return dynamic_cast<frames::CVideoFrame*>(LiveWindow()) != nullptr; };
  s.calibrate = [this](camerapane::CNoseDlg& editor, std::size_t row) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    if (!live || row >= editor.Working().objectives.size()) return;
    // The result goes to the editor's working copy while the editor is still open.
    wxWeakRef<camerapane::CNoseDlg> target(&editor);
    measure::ObjectiveCalibration objective;
    objective.name = editor.Working().objectives[row].name;
    objective.store = [target, row](double pixelsPerMetre, const wxString& unit) {
      if (target) target->StoreCalibration(row, pixelsPerMetre, unit);
    };
    live->CalibrateObjective(std::move(objective));
  };
  s.apply = [this](settings::NoseList edited) { ApplyEditedNoseList(std::move(edited)); };
  s.closed = [this] {
    noseEditor_ = nullptr;
    if (camerapane::CameraPaneWindow* pane = CameraPane()) pane->UpdateNoseCalibrateButton();
  };
  auto* editor = new camerapane::CNoseDlg(this, context_.noseList, std::move(s));
  noseEditor_ = editor;
  editor->CentreOnParent();
  editor->Show();
  if (camerapane::CameraPaneWindow* pane = CameraPane()) pane->UpdateNoseCalibrateButton();
}

void CMainFrame::ApplyEditedNoseList(settings::NoseList edited) {
  const camerapane::NoseListApplied r = camerapane::ApplyNoseList(context_.noseList, std::move(edited));
  if (!r.changed) return;
  camerapane::CameraPaneWindow* pane = CameraPane();
  if (r.usabilityChanged && pane) {
    pane->SetNosepiece(camerapane::NoseListUsable(context_.noseList));
    pane->RebuildGroups();
  }
  if (r.announce) shell::PostShellMessage(MessageHandle(), shell::kMsgMagnificationTable, 1, 0);
  if (pane) camerapane::NoseListChanged(*pane);
}

void CMainFrame::CalibrateCurrentObjective(std::size_t index) {
  auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
  if (!live || index >= context_.noseList.objectives.size()) return;
  measure::ObjectiveCalibration objective;
  objective.name = context_.noseList.objectives[index].name;
  // The application's list keeps the result at once and is written; the unit follows.
  objective.store = [this, index](double pixelsPerMetre, const wxString& unit) {
    if (index >= context_.noseList.objectives.size()) return;
    context_.noseList.objectives[index].resolution = pixelsPerMetre;
    context_.noseList.objectives[index].unit = unit;
    settings::SaveNoseList(context_.noseList, context_.noseList.file);
    OnMagnificationsChanged(0, 1);
  };
  live->CalibrateObjective(std::move(objective));
}

void CMainFrame::NoseDeviceArrival() {
  if (camerapane::CameraPaneWindow* pane = CameraPane(); pane && camerapane::NoseListUsable(context_.noseList))
    camerapane::NoseDeviceArrival(*pane);
}

}  // namespace lumavist::mainframe
