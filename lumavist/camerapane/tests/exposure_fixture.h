// A camera pane in a frame for the exposure and anti-flicker groups, with the simulated
// cameras of the camera library and of the network library, message boxes and modal
// dialogs taken by the test.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "camerapane/camera_pane_window.h"
#include "pane_window_fixture.h"
#include "sim_cameras.h"
#include "tarnelm/tarnelm.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::camerapane::testing {

// The network library as the program takes it: loaded by file, functions by name.
class SimNetworkLibrary {
 public:
  static SimNetworkLibrary& Get() {
    static SimNetworkLibrary library;
    return library;
  }
  bool Ok() const { return open && stop && getPara && putPara && getDevice; }
  void* (*open)(const char16_t*) = nullptr;
  HRESULT (*stop)(void*) = nullptr;
  HRESULT (*getPara)(void*, std::uint32_t, std::int32_t*) = nullptr;
  HRESULT (*putPara)(void*, std::uint32_t, std::int32_t) = nullptr;
  void* (*getDevice)(void*, void*) = nullptr;

 private:
  SimNetworkLibrary() {
    lib_ = dlopen(TARNELM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    const auto sym = [this](const char* name) { return dlsym(lib_, (std::string("Tarnelm_") + name).c_str()); };
    open = reinterpret_cast<decltype(open)>(sym("Open"));
    stop = reinterpret_cast<decltype(stop)>(sym("Stop"));
    getPara = reinterpret_cast<decltype(getPara)>(sym("get_Para"));
    putPara = reinterpret_cast<decltype(putPara)>(sym("put_Para"));
    getDevice = reinterpret_cast<decltype(getDevice)>(sym("get_Device"));
  }
  void* lib_ = nullptr;
};

// Starts wx before the first test and ends it after the last; toolkit complaints go to the
// test's output, never to a box nobody closes.
class WxProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartWx("exposure_groups_test"));
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  void TearDown() override { testsupport::StopWx(); }
};

class ExposurePaneTest : public PaneWindowTest {
 protected:
  // wx runs once for the whole program (WxProgramEnvironment): the layouts the groups load
  // stay loaded.
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::WxStarted()); }

  ExposurePaneTest() : PaneWindowTest("camerapane-exposure") {}
  void SetUp() override {
    PaneWindowTest::SetUp();
    ASSERT_TRUE(SimNetworkLibrary::Get().Ok());
    boxHook_ = std::make_unique<ui::ScopedMessageBoxHook>([this](const ui::MessageBoxRequest& r) {
      boxes_.push_back(r.text);
      boxStyles_.push_back(r.style);
      return wxOK;
    });
  }
  void TearDown() override {
    PaneWindowTest::TearDown();
    for (void* n : networkCameras_) SimNetworkLibrary::Get().stop(n);
    boxHook_.reset();
  }

  CameraPaneWindow* OpenPane(const std::function<void(CameraPaneEnvironment&)>& adjust = {}) {
    return OpenPaneIn(900, [&](CameraPaneEnvironment& env) {
      env.getNetworkParam = SimNetworkLibrary::Get().getPara;
      env.exposure.putNetworkParam = SimNetworkLibrary::Get().putPara;
      env.exposure.startExposureProgress = [this](std::uint32_t tenths) { progress_.push_back(tenths); };
      env.exposure.runModal = [this](wxDialog& d) {
        ++modalRuns_;
        if (!modal_) return static_cast<int>(wxID_CANCEL);
        d.Show();
        Pump();
        return modal_(d);
      };
      if (adjust) adjust(env);
    });
  }
  // A simulated network camera; `adjust` changes the record before the pane gets it.
  void* AttachNetwork(const std::function<void(TarnelmDeviceInfo&)>& adjust = {}) {
    void* cam = SimNetworkLibrary::Get().open(u"sim:exposure");
    if (!cam) return nullptr;
    networkCameras_.push_back(cam);
    TarnelmDeviceInfo info{};
    SimNetworkLibrary::Get().getDevice(&info, cam);
    if (adjust) adjust(info);
    pane_->AttachCamera(SessionMark(), cam, kKindNetwork, 0, nullptr, &info);
    return cam;
  }
  static std::int32_t Param(void* cam, std::uint32_t id) {
    std::int32_t v = -12345;
    SimNetworkLibrary::Get().getPara(cam, id, &v);
    return v;
  }
  // Types `text` into an edit of `dialog` and presses OK; true when the dialog accepted.
  static bool TypeAndOk(wxDialog& dialog, int editId, const wxString& text) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(editId))) edit->ChangeValue(text);
    dialog.SetReturnCode(0);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog.FindWindow(wxID_OK));
    dialog.ProcessWindowEvent(ok);
    return dialog.GetReturnCode() == wxID_OK;
  }
  // The window that has the keyboard focus, once it is `expected` (or the limit passed).
  static wxWindow* FocusOnceItIs(wxWindow* expected) {
    PumpUntil([expected] { return wxWindow::FindFocus() == expected; });
    return wxWindow::FindFocus();
  }
  // With the focus elsewhere, types `text` into `field` and presses OK: the entry must be
  // refused with one more box, an information box saying `box`, the dialog staying open and
  // the focus on `focusField` (the typed field when -1).
  void ExpectRefused(wxDialog& dialog, int field, const wxString& text, const wxString& box, int focusField = -1) {
    const std::size_t before = boxes_.size();
    dialog.FindWindow(wxID_CANCEL)->SetFocus();
    EXPECT_FALSE(TypeAndOk(dialog, field, text)) << text;
    ASSERT_EQ(boxes_.size(), before + 1) << text;
    EXPECT_EQ(boxes_.back(), box) << text;
    EXPECT_TRUE(boxStyles_.back() & wxICON_INFORMATION) << text;
    EXPECT_TRUE(dialog.IsShown()) << text;
    wxWindow* expected = dialog.FindWindow(focusField < 0 ? field : focusField);
    EXPECT_EQ(FocusOnceItIs(expected), expected) << text;
  }

  std::unique_ptr<ui::ScopedMessageBoxHook> boxHook_;
  std::vector<wxString> boxes_;
  std::vector<long> boxStyles_;
  std::vector<void*> networkCameras_;
  std::vector<std::uint32_t> progress_;
  std::function<int(wxDialog&)> modal_;
  int modalRuns_ = 0;
};

}  // namespace lumavist::camerapane::testing
