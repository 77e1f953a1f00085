// A camera pane beside real live windows of the capture engine (its simulated cameras and
// the camera library), for the pane tests that need frames flowing. A test class derives
// from it, starts the toolkit in its own SetUpTestSuite and adds what its tests need
// through the two hooks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/aui/tabmdi.h>

#include "camerapane/camera_pane.h"
#include "camerapane/camera_pane_window.h"
#include "context/app_context.h"
#include "engine_fixture.h"
#include "frames/video_frame.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "shell/shell_message.h"
#include "shell/tests/engine_loop.h"
#include "sim/sim_uvc.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::camerapane::testing {

// A region of the live picture, in fractions of the picture's size (top-down).
struct Region {
  double left, top, right, bottom;
};

class LivePaneTest : public ravek::testing::EngineTest {
 protected:
  explicit LivePaneTest(const char* folder) : dir_(folder), hkcu_("VONDRA_HKCU_DIR", dir_.path().string()) {}

  // What a test adds to the pane's environment and to the live window's host.
  virtual void ConfigurePane(CameraPaneEnvironment&) {}
  virtual void ExtendHost(frames::LiveFrameHost&) {}
  // The family flags an attached camera gets.
  virtual std::uint32_t AttachFlags(RavekCapture*, std::int32_t family) { return FamilyFlagsFromEngine(family); }

  void SetUp() override {
    const std::string path = RAVEK_TEST_CAMERA_LIBRARY;
    cameraLibrary_ = std::u16string(path.begin(), path.end());
    EngineTest::SetUp();
    profile_ = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "live", wxDefaultPosition, wxSize(900, 700));
    pane_ = new CameraPaneWindow(parent_, 407);
    CameraPaneEnvironment env;
    env.profile = profile_.get();
    ConfigurePane(env);
    pane_->Configure(std::move(env));
    parent_->Show();
  }
  void TearDown() override {
    CloseFrame();
    ravek::sim::DetachAll();
    parent_->Destroy();
    Pump();
    EngineTest::TearDown();
  }
  void Pump() { testsupport::Pump(shell::EngineLoop(queue_)); }
  bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return static_cast<bool>(testsupport::PumpUntil(done, limit, shell::EngineLoop(queue_)));
  }
  frames::LiveFrameHost Host() {
    frames::LiveFrameHost host;
    host.cameraAttached = [this](RavekCapture* capture, void* camera, std::int32_t kind, std::int32_t family,
                                 const void* model) {
      pane_->AttachCamera(capture, camera, kind, AttachFlags(capture, family), static_cast<const VondraModel*>(model));
    };
    ExtendHost(host);
    return host;
  }
  // The pane's messages for the live window posted to it, as the main frame does.
  void PostToTheLiveWindow(CameraPaneEnvironment& env) {
    env.postToLiveWindow = [this](std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
      if (!frame_) return false;
      shell::PostShellMessage(frame_->FrameHandle(), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
      return true;
    };
  }
  // The device's disappearance counted, its status bits handed to the pane.
  void ForwardDeviceStatus(frames::LiveFrameHost& host) {
    host.deviceGone = [this](const wxString&) { ++gone_; };
    host.deviceStatus = [this](std::uint32_t bits) { pane_->OnDeviceStatus(bits); };
  }
  // The last camera-library camera the engine lists; false when there is none.
  static bool LastLibraryCamera(frames::LiveDevice& device) {
    RavekDeviceEntry* list = ravek_enum_device();
    const RavekDeviceEntry* camera = nullptr;
    for (const RavekDeviceEntry* e = list; e && e->id; ++e)
      if (e->kind == RAVEK_KIND_CAMERA_LIBRARY) camera = e;
    if (camera)
      device = {wxString::FromUTF8(platform::Utf16ToUtf8(camera->id)),
                wxString::FromUTF8(platform::Utf16ToUtf8(camera->name)), RAVEK_KIND_CAMERA_LIBRARY, 0, 0};
    ravek_free_dsvi(list);
    return camera != nullptr;
  }
  // A live window on `device` once two frames have arrived.
  frames::CVideoFrame* Open(const frames::LiveDevice& device) {
    frame_ = new frames::CVideoFrame(parent_, context_, Host());
    Pump();
    frame_->OpenDevice(device);
    Pump();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 2; }, std::chrono::seconds(60)));
    return frame_;
  }
  void CloseFrame() {
    if (!frame_) return;
    frame_->Destroy();
    frame_ = nullptr;
    Pump();
  }
  // Frames to wait after a change before the live picture shows it: the camera's transfer queue
  // and the engine's pool hold several frames made before the change, and on a loaded machine
  // they are all still on their way.
  static constexpr std::uint64_t kFramesToSettle = 10;
  // Red, green and blue means of `r` of the live picture, once the frames made before now are past.
  std::array<double, 3> Means(const Region& r) {
    const std::uint64_t seen = frame_->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= seen + kFramesToSettle; }));
    const image::PackedDib dib = frame_->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    std::array<double, 3> sum{0, 0, 0};
    if (!dib) {
      ADD_FAILURE() << "no picture";
      return sum;
    }
    const auto h = dib.Header();
    const int w = h.biWidth, height = std::abs(h.biHeight);
    const int x0 = static_cast<int>(r.left * w), x1 = static_cast<int>(r.right * w);
    const int y0 = static_cast<int>(r.top * height), y1 = static_cast<int>(r.bottom * height);
    double n = 0;
    for (int y = y0; y < y1; ++y) {
      // Rows are stored bottom-up.
      const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(height - 1 - y);
      for (int x = x0; x < x1; ++x) {
        sum[0] += row[3 * x + 2], sum[1] += row[3 * x + 1], sum[2] += row[3 * x];
        ++n;
      }
    }
    for (double& s : sum) s /= n;
    return sum;
  }
  std::vector<int> Groups() const { return {pane_->GroupIds().begin() + 1, pane_->GroupIds().end()}; }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_;
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=20"};
  std::unique_ptr<settings::Profile> profile_;
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  CameraPaneWindow* pane_ = nullptr;
  frames::CVideoFrame* frame_ = nullptr;
  int gone_ = 0;
};

}  // namespace lumavist::camerapane::testing
