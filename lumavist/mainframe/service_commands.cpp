// The hidden service commands of the main frame: developer settings, the raw vendor
// request and the A/D offset. Each runs only while the space bar is held down with its
// accelerator; the two camera commands only over a live camera of the camera library.
// Also the Auto Correction dialog, which needs no such key.
#include <wx/utils.h>

#include "context/app_context.h"
#include "shell/command_ids.h"
#include "mainframe/main_frame.h"
#include "processing/auto_clipping_dialog.h"
#include "pixoran/pixoran.h"
#include "processing/image_commands.h"
#include "ravek/ravek.h"
#include "service/developer_settings.h"
#include "service/service_dialogs.h"
#include "service/service_requests.h"
#include "shell_message.h"

namespace lumavist::mainframe {

bool CMainFrame::SpaceBarDown() const {
  // The keyboard state is reliable on X11; other desktops may not report it.
  return setup_.spaceBarDown ? setup_.spaceBarDown() : wxGetKeyState(WXK_SPACE);
}

int CMainFrame::LiveCameraKind() const {
  const LiveState live = LiveFrame();
  return live ? static_cast<int>(live->kind) : 0;
}

capture::CameraObject* CMainFrame::LiveLibraryCamera() const {
  // Asked on the user-interface thread, which is the one that changes the live window.
  if (LiveCameraKind() != 1) return nullptr;
  capture::LiveFrameWork* live = context_.capture.liveFrame.Get();
  return live ? live->Camera() : nullptr;
}

void CMainFrame::BindServiceCommands() {
  const auto gated = [this](int command, void (CMainFrame::*run)()) {
    commands_.Add(command, [this, run](int id) {
      if (service::DeveloperCommandRuns(id, SpaceBarDown(), LiveCameraKind())) (this->*run)();
    });
  };
  gated(service::kCmdDeveloperSettings, &CMainFrame::RunDeveloperSettings);
  gated(service::kCmdVendorRequest, &CMainFrame::ShowVendorRequest);
  gated(service::kCmdAdOffset, &CMainFrame::RunAdOffset);
  // The clipping fractions of Auto Level and Auto Contrast; no image changes here.
  commands_.Add(kCmdAutoCorrection, [this](int) {
    processing::CAutoClippingDlg dialog(this,
                                        processing::ProcessingKey(context_.names.company, context_.names.application));
    dialog.ShowModal();
  });
}

void CMainFrame::RunDeveloperSettings() {
  service::DeveloperSwitches switches;
  if (const auto get = context_.startup.camera.getPrivateFlag) switches.getPrivateFlag = get;
  if (const auto put = context_.startup.camera.putPrivateFlag) switches.putPrivateFlag = put;
  switches.networkPriFlag = setup_.networkPriFlag;
  switches.getProcessingIpp = [] { return quex_get_ipp() != 0; };
  switches.setProcessingIpp = [](bool on) { quex_set_ipp(on ? 1 : 0); };
  switches.engineFactoryMode = [](bool on) { ravek_factorymode(on ? 1 : 0); };
  switches.getEngineFrameRate = [] { return ravek_get_framerate(); };
  // A value the engine refuses (0, or above its range) keeps the one it had.
  switches.setEngineFrameRate = [](std::uint32_t percent) { ravek_set_framerate(percent); };
  const bool before = factoryModeDisabled_;
  service::DeveloperSettingsDialog dialog(this, service::CurrentDeveloperChoice(before, switches));
  if (dialog.ShowModal() != wxID_OK) return;
  const service::DeveloperChoice choice = dialog.Choice();
  factoryModeDisabled_ = choice.factoryModeDisabled;
  service::ApplyDeveloperChoice(choice, switches);
  if (factoryModeDisabled_ == before || !context_.capture.devices) return;
  if (context_.cameras.Refresh(*context_.capture.devices, {}))
    shell::PostShellMessage(MessageHandle(), shell::kMsgRebuildCameraList, 0, 1);
}

void CMainFrame::ShowVendorRequest() {
  if (!vendorRequest_) {
    vendorRequest_ = new service::VendorRequestDialog(this, [this] { return LiveLibraryCamera(); });
    vendorRequest_->CentreOnParent();
  }
  vendorRequest_->Show();
  if (vendorRequest_->IsIconized()) vendorRequest_->Iconize(false);
  vendorRequest_->Raise();
}

void CMainFrame::RunAdOffset() {
  service::AdOffsetDialog dialog(this, context_.profile.get(), [this] { return LiveLibraryCamera(); });
  dialog.ShowModal();
}

}  // namespace lumavist::mainframe
