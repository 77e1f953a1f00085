// A camera pane docked in a plain frame beside the camera library's simulated cameras: the
// steps the pane's window tests share (open and close the pane, pump the toolkit, open and
// attach cameras), and helpers that drive a dialog's controls as the toolkit does.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "camerapane/camera_pane_window.h"
#include "dialog_controls.h"
#include "settings/profile.h"
#include "sim_cameras.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"

namespace lumavist::camerapane::testing {

// ---- the toolkit's queues -----------------------------------------------------------------------

// Three rounds, each with an idle pass more: the pane lays its groups out at idle time.
inline const testsupport::PumpOptions kPaneLoop{.rounds = 3, .idle = true};

inline void PumpWx() { testsupport::Pump(kPaneLoop); }

// Pumps until `done` holds (at most a generous limit, never a fixed wait); the result is
// `done`'s.
inline bool PumpWxUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return static_cast<bool>(testsupport::PumpUntil(done, limit, kPaneLoop));
}

// ---- the pane in a frame -------------------------------------------------------------------------

class PaneWindowTest : public ::testing::Test {
 protected:
  explicit PaneWindowTest(const char* folder) : dir_(folder), hkcu_("VONDRA_HKCU_DIR", dir_.path().string()) {}

  void SetUp() override {
    ASSERT_TRUE(SimCameraLibrary::Get().Ok());
    profile_ = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  }
  void TearDown() override {
    ClosePane();
    for (vondra::ICam* c : cameras_) SimCameraLibrary::Get().Close(c);
    cameras_.clear();
  }

  // The frame the pane goes into (made `height` pixels tall when there is none yet); tests
  // of single groups make their dialogs in it without a pane.
  wxFrame* Frame(int height) {
    if (!frame_) frame_ = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(300, height));
    return frame_;
  }
  // The pane filling the frame (`height` pixels tall unless it was made before). Its
  // environment has the profile, the simulated camera library's device list and the overlay
  // log; `adjust` adds the rest.
  CameraPaneWindow* OpenPaneIn(int height, const std::function<void(CameraPaneEnvironment&)>& adjust) {
    pane_ = new CameraPaneWindow(Frame(height), 407);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pane_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    CameraPaneEnvironment env;
    env.profile = profile_.get();
    env.enumDevices = SimCameraLibrary::Get().Enum();
    env.overlay = [this](bool show, std::int32_t kind) { overlays_.push_back({show, kind}); };
    if (adjust) adjust(env);
    pane_->Configure(std::move(env));
    frame_->Show();
    frame_->Layout();
    Pump();
    return pane_;
  }
  void ClosePane() {
    if (!frame_) return;
    frame_->Destroy();
    frame_ = nullptr;
    pane_ = nullptr;
    Pump();
  }
  static void Pump() { PumpWx(); }
  static bool PumpUntil(const std::function<bool()>& done) { return PumpWxUntil(done); }
  // Detaches the camera the pane shows, as closing its live window does.
  void Detach() {
    if (pane_) pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  }

  // A simulated camera of that kind, closed when the test ends.
  vondra::ICam* Camera(SimCamera which) {
    vondra::ICam* c = SimCameraLibrary::Get().Open(which);
    if (c) cameras_.push_back(c);
    return c;
  }
  // The simulated camera of that model name, closed when the test ends.
  vondra::ICam* CameraNamed(const std::u16string& name) {
    vondra::ICam* c = SimCameraLibrary::Get().OpenNamed(name);
    if (c) cameras_.push_back(c);
    return c;
  }
  // A camera-library camera takes no engine call: the handle only marks a live session.
  void Attach(vondra::ICam* cam) { pane_->AttachCamera(SessionMark(), cam, kKindLibrary, 0, cam->query_Model()); }
  // A simulated camera of that kind attached to the pane (null, and nothing attached, when
  // the library lacks it).
  vondra::ICam* OpenAndAttach(SimCamera which) {
    vondra::ICam* cam = Camera(which);
    if (cam) Attach(cam);
    return cam;
  }
  static RavekCapture* SessionMark() {
    static int mark = 0;
    return reinterpret_cast<RavekCapture*>(&mark);
  }
  // The ids of the groups after the camera list, and the index of one of them (-1: none).
  std::vector<int> ShownGroups() const { return {pane_->GroupIds().begin() + 1, pane_->GroupIds().end()}; }
  int IndexOfGroup(int id) const {
    const auto& ids = pane_->GroupIds();
    for (std::size_t i = 1; i < ids.size(); ++i)
      if (ids[i] == id) return static_cast<int>(i);
    return -1;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_;
  std::unique_ptr<settings::Profile> profile_;
  wxFrame* frame_ = nullptr;
  CameraPaneWindow* pane_ = nullptr;
  std::vector<vondra::ICam*> cameras_;
  std::vector<std::pair<bool, std::int32_t>> overlays_;
};

}  // namespace lumavist::camerapane::testing
