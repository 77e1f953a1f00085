/*
 * Builds the table that maps each dialog class to a function creating its group, and creates
 * groups from that table on request. BuiltCameraDialogs fills it once, partly through the Register
 * functions of the group files and partly with lambdas given here. Registering creates no window:
 * a dialog is constructed only when Make runs its entry with the context of the camera at hand.
 * The table is returned by value, so the caller keeps it for as long as groups may be made.
 */
#include "camerapane/camera_dialogs.h"
#include "camerapane/camera_codec_dialog.h"
#include "camerapane/group_messages.h"
#include "camerapane/camera_flip_dialogs.h"
#include "camerapane/camera_misc_dialogs.h"
#include "camerapane/camera_misc_uvc_dialogs.h"
#include "camerapane/camera_position_buttons.h"
#include "camerapane/camera_pseudo_dialog.h"
#include "camerapane/camera_sensor_dialogs.h"
#include "camerapane/colour_balance_groups.h"
#include "camerapane/anti_flicker.h"
#include "camerapane/exposure_group.h"
#include "camerapane/exposure_uvc_groups.h"
#include "camerapane/focus_groups.h"
#include "camerapane/live_stack_dialog.h"
#include "camerapane/trigger_dialog.h"
#include "camerapane/wb_family_groups.h"
#include "camerapane/wb_net_gain_groups.h"
#include "camerapane/parameter_groups.h"
#include "camerapane/roi_dialogs.h"

namespace lumavist::camerapane {

// The class value is used directly as the index, so it must lie inside the table. A class with no
// registered maker gives a null pointer, which the caller has to test before using the result.
// Otherwise each call returns a newly allocated dialog, not a shared one.
CCameraBaseDlg* CameraDialogMakers::Make(DialogClass c, const CameraPaneContext& context) const {
  const CameraDialogMaker& make = makers_[static_cast<std::size_t>(c)];
  return make ? make(context) : nullptr;
}

CameraDialogMakers BuiltCameraDialogs(const LiveRoiHost& roi, const settings::Profile* profile) {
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
  RegisterCodecDialog(makers);
  RegisterTriggerDialogs(makers);
  RegisterFamilyWbDialogs(makers);
  RegisterNetGainWbDialogs(makers);
  RegisterParameterDialogs(makers);
  RegisterColourBalanceDialogs(makers);
  RegisterFocusDialogs(makers);
  RegisterLiveStackDialog(makers);
  makers.Register(DialogClass::Exposure, [](const CameraPaneContext& c) { return new CCameraExposureDlg(c); });
  makers.Register(DialogClass::ExposureNet, [](const CameraPaneContext& c) { return new CCameraExposureTarnelmDlg(c); });
  makers.Register(DialogClass::ExposureUvc, [](const CameraPaneContext& c) { return new CCameraExposureUvcDlg(c); });
  makers.Register(DialogClass::ExposureFamily,
                  [](const CameraPaneContext& c) { return new CCameraExposureVreldHisQuibDlg(c); });
  makers.Register(DialogClass::Ls, [](const CameraPaneContext& c) { return new CCameraLsDlg(c); });
  makers.Register(DialogClass::LsUvc, [](const CameraPaneContext& c) { return new CCameraLsUvcDlg(c); });
  // This maker carries state, unlike the other lambdas here. The host is captured by value, so the
  // reference passed in need not outlive this call, but the profile is captured as a bare pointer
  // and must stay valid while a region group can still be made or used.
  makers.Register(DialogClass::Roi,
                  [roi, profile](const CameraPaneContext& c) { return new CCameraRoiDlg(c, roi, profile); });
  return makers;
}

}  // namespace lumavist::camerapane
