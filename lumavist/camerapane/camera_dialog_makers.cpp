#include "camerapane/camera_dialogs.h"
#include "camerapane/group_messages.h"
#include "camerapane/camera_flip_dialogs.h"
#include "camerapane/camera_misc_dialogs.h"
#include "camerapane/camera_misc_uvc_dialogs.h"
#include "camerapane/camera_position_buttons.h"
#include "camerapane/camera_pseudo_dialog.h"
#include "camerapane/camera_sensor_dialogs.h"

namespace lumavist::camerapane {

CCameraBaseDlg* CameraDialogMakers::Make(DialogClass c, const CameraPaneContext& context) const {
  if (const CameraDialogMaker& make = makers_[static_cast<std::size_t>(c)])
    if (CCameraBaseDlg* d = make(context)) return d;
  return new CCameraGroupShellDlg(context, c);
}

// Each group's dialog registers here once it is built; until then its group shows the
// disabled stand-in.
CameraDialogMakers BuiltCameraDialogs() {
  CameraDialogMakers makers;
  makers.Register(DialogClass::Preview, [](const CameraPaneContext& c) { return new CCameraPreviewDlg(c); });
  RegisterFormatDialogs(makers);
  RegisterCoolingDialogs(makers);
  RegisterCorrectionDialogs(makers);
  RegisterHistogramDialog(makers);
  RegisterFlipDialogs(makers);
  RegisterSensorDialogs(makers);
  RegisterPseudoDialog(makers);
  RegisterMiscDialogs(makers);
  RegisterMiscUvcDialogs(makers);
  RegisterPositionDialogs(makers);
  return makers;
}

}  // namespace lumavist::camerapane
