// The camera pane's dialogs through the makers the groups register: registered classes are
// made by their makers, a class without one has no group; the pane's requests reach the
// dialog of the current device type (external exposure, gain and temperature units, the
// nosepiece's Calibrate button, capture formats, device status); the expand and collapse
// commands; and the camera list's tasks open their devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/exposure_group.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/group_messages.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "pane_window_fixture.h"
#include "sim_cameras.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using testing::SimCamera;
using testing::SimCameraLibrary;

// A stand-in of a group's own dialog that records what the pane asks of it.
struct ProbeState {
  std::vector<std::string>* calls = nullptr;  // shared by every probe, in call order
  bool autoExposure = false;
  bool showsGain = true;
  bool portOpen = false, calibrating = false;
  std::int32_t captureFormat = 0;
  bool stillGrab = false;
};

class ProbeDlg final : public CCameraBaseDlg,
                       public ExposureSetter,
                       public GainShower,
                       public TargetTemperatureShower,
                       public NoseCalibration,
                       public CaptureFormatSource {
 public:
  ProbeDlg(const CameraPaneContext& context, DialogClass c, ProbeState& state)
      : CCameraBaseDlg(context), class_(c), state_(state) {}
  wxString GetTemplateName() const override { return DialogTemplateName(class_); }
  wxString LayoutName() const override { return "IDD_TESTPROBE"; }

  bool AutoExposureOn() const override { return state_.autoExposure; }
  void SetAutoExposure(bool on) override {
    state_.autoExposure = on;
    Log(on ? "auto on" : "auto off");
  }
  void ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) override {
    Log("apply " + std::to_string(time) + " " + std::to_string(gain));
  }
  bool ShowsGain() const override { return state_.showsGain; }
  void ShowGain(std::uint16_t gain) override { Log("gain " + std::to_string(gain)); }
  void ShowTargetTemperature() override { Log("target"); }
  bool PortOpen() const override { return state_.portOpen; }
  bool Calibrating() const override { return state_.calibrating; }
  std::int32_t CaptureFormat() const override { return state_.captureFormat; }
  bool IsStillGrabNeeded() const override { return state_.stillGrab; }
  void FillCaptureFormats() override { Log("fill"); }
  void OnDeviceNotice(std::uint32_t bit) override { Log("notice " + std::to_string(bit)); }

 private:
  void Log(const std::string& what) { state_.calls->push_back(std::string(DialogClassName(class_)) + ": " + what); }
  DialogClass class_;
  ProbeState& state_;
};

void LoadProbeTemplate() {
  static bool loaded = false;
  if (loaded) return;
  LoadCameraDialogTemplates();
  wxStringInputStream in(R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_TESTPROBE">
    <size>220,60</size>
    <object class="wxCheckBox" name="1129"><pos>8,6</pos><label>Auto</label></object>
    <object class="wxButton" name="1758"><pos>8,30</pos><label>Calibrate</label></object>
    <object class="wxCheckBox" name="1463"><pos>110,6</pos><label>Region</label></object>
  </object>
</resource>)");
  auto doc = std::make_unique<wxXmlDocument>(in);
  ASSERT_TRUE(doc->IsOk());
  loaded = wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_probe.xrc");
  ASSERT_TRUE(loaded);
}

// A device list of the engine for the camera list.
class FakeDevices final : public settings::DeviceEnumerator {
 public:
  explicit FakeDevices(std::vector<std::pair<std::u16string, std::u16string>> devices) : devices_(std::move(devices)) {
    for (const auto& [id, name] : devices_) entries_.push_back({id.c_str(), name.c_str(), 1, 0, 0});
    entries_.push_back({});
  }
  const settings::RavekDeviceEntry* EnumDevices() override { return entries_.data(); }
  void FreeDevices(const settings::RavekDeviceEntry*) override {}

 private:
  std::vector<std::pair<std::u16string, std::u16string>> devices_;
  std::vector<settings::RavekDeviceEntry> entries_;
};

class CameraPaneDialogsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("camera_pane_dialogs_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  CameraPaneDialogsTest() : PaneWindowTest("camerapane-dialogs") {}
  void SetUp() override {
    PaneWindowTest::SetUp();
    LoadProbeTemplate();
  }

  // Opens the pane with probes for `probed`; `adjust` changes the environment first.
  CameraPaneWindow* OpenPane(std::vector<DialogClass> probed,
                             const std::function<void(CameraPaneEnvironment&)>& adjust = {}) {
    return OpenPaneIn(700, [&](CameraPaneEnvironment& env) {
      env.command = [this](int command) { commands_.push_back(command); };
      env.startStopRecording = [this] { ++recordings_; };
      for (DialogClass c : probed)
        env.dialogs.Register(c, [this, c](const CameraPaneContext& context) {
          probes_[c].calls = &calls_;
          return new ProbeDlg(context, c, probes_[c]);
        });
      if (adjust) adjust(env);
    });
  }
  // A UVC camera of a family: the engine knows no such session, so every probe of it fails.
  void AttachFamily(std::uint32_t family) { pane_->AttachCamera(SessionMark(), nullptr, kKindUvc, family, nullptr); }
  std::vector<std::string> Calls() { return std::exchange(calls_, {}); }

  std::map<DialogClass, ProbeState> probes_;
  std::vector<std::string> calls_;
  std::vector<int> commands_;
  int recordings_ = 0;
};

TEST_F(CameraPaneDialogsTest, RegisteredDialogsComeFromTheirMakersAndTheOthersHaveNoGroup) {
  // Only the preview dialog and the probe are registered here, whatever the program builds.
  std::vector<wxString> faults;
  OpenPane({}, [this, &faults](CameraPaneEnvironment& env) {
    env.dialogs = CameraDialogMakers{};
    env.dialogs.Register(DialogClass::Preview, [](const CameraPaneContext& c) { return new CCameraPreviewDlg(c); });
    env.dialogs.Register(DialogClass::Exposure, [this](const CameraPaneContext& context) {
      probes_[DialogClass::Exposure].calls = &calls_;
      return new ProbeDlg(context, DialogClass::Exposure, probes_[DialogClass::Exposure]);
    });
    env.diagnostic = [&faults](std::uint8_t level, const wxString& text) {
      if (level == 1) faults.push_back(text);
    };
  });
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  // The camera's list names many more groups; the two with a dialog are the ones shown,
  // each usable, and no group is an empty box.
  const auto& ids = pane_->GroupIds();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[1], kGroupCaptureResolution);
  EXPECT_EQ(ids[2], kGroupExposure);
  for (std::size_t i = 1; i < ids.size(); ++i) {
    CCameraBaseDlg* d = pane_->GroupDialog(static_cast<int>(i));
    ASSERT_NE(d, nullptr) << ids[i];
    EXPECT_TRUE(d->IsEnabled()) << ids[i];
  }
  EXPECT_NE(dynamic_cast<CCameraPreviewDlg*>(pane_->GroupDialog(1)), nullptr);
  EXPECT_NE(dynamic_cast<ProbeDlg*>(pane_->GroupDialog(2)), nullptr);
  // Each group left out is named in the program's fault output.
  ASSERT_FALSE(faults.empty());
  EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                          [](const wxString& f) { return f.Contains(DialogTemplateName(DialogClass::Roi)); }));
}

// The program's own makers: every class of dialog a camera's group list can name has its
// dialog, the region group's too, so every pane builds each group it lists.
TEST(CameraDialogMakersOfTheProgram, EveryDialogClassHasItsMaker) {
  const CameraDialogMakers makers = BuiltCameraDialogs();
  for (std::size_t i = 0; i < kDialogClassCount; ++i)
    EXPECT_TRUE(makers.Has(static_cast<DialogClass>(i))) << DialogClassName(static_cast<DialogClass>(i));
}

TEST_F(CameraPaneDialogsTest, ExternalExposureGoesToTheExposureDialogOfTheDeviceType) {
  struct Case {
    const char* name;
    SimCamera camera;
    DialogClass target;
    std::int32_t autoRequest;
    bool autoOn;
    std::vector<std::string> calls;
    bool autoAfter;
  } cases[] = {
      // Auto asked while off: switched on, and nothing else.
      {"library auto on", SimCamera::Colour, DialogClass::Exposure, 1, false, {"CCameraExposureDlg: auto on"}, true},
      {"library auto stays", SimCamera::Colour, DialogClass::Exposure, 1, true, {"CCameraExposureDlg: apply 5000 300"},
       true},
      {"library auto off", SimCamera::Colour, DialogClass::Exposure, 0, true,
       {"CCameraExposureDlg: auto off", "CCameraExposureDlg: apply 5000 300"}, false},
      {"library manual", SimCamera::Colour, DialogClass::Exposure, 0, false, {"CCameraExposureDlg: apply 5000 300"},
       false},
      // The mono camera triggers with gain and without stills: the trigger dialog of type 8.
      {"trigger auto on", SimCamera::Mono, DialogClass::Trigger8, 1, false, {"CCameraTriggerDlg: auto on"}, true},
      {"trigger manual", SimCamera::Mono, DialogClass::Trigger8, 0, false, {"CCameraTriggerDlg: apply 5000 300"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probes_.clear();
    OpenPane({DialogClass::Exposure, DialogClass::Trigger8});
    vondra::ICam* cam = OpenAndAttach(c.camera);
    ASSERT_NE(cam, nullptr);
    probes_[c.target].autoExposure = c.autoOn;
    Calls();
    EXPECT_TRUE(pane_->ApplyExposure(5000, 300, c.autoRequest));
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(probes_[c.target].autoExposure, c.autoAfter);
    ClosePane();
  }
  // A UVC camera without a family has no exposure dialog that takes it; a quib camera's
  // family exposure dialog takes it (and no probe hears of it).
  probes_.clear();
  OpenPane({DialogClass::Exposure});
  AttachFamily(0);
  EXPECT_EQ(pane_->DeviceType(), kDeviceUvcWithoutWb);
  EXPECT_FALSE(pane_->ApplyExposure(5000, 300, 0));
  AttachFamily(access::kFamilyQuib);
  EXPECT_EQ(pane_->DeviceType(), kDeviceQuib);
  EXPECT_TRUE(pane_->ApplyExposure(5000, 300, 0));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CameraPaneDialogsTest, UnitChangesReachTheDialogsThatShowThem) {
  OpenPane({DialogClass::Exposure, DialogClass::Trigger8, DialogClass::Cool});
  vondra::ICam* mono = OpenAndAttach(SimCamera::Mono);
  ASSERT_NE(mono, nullptr);
  std::uint16_t lo = 0, hi = 0, def = 0;
  ASSERT_TRUE(SUCCEEDED(mono->get_ExpoAGainRange(&lo, &hi, &def)));
  const std::uint16_t gain = static_cast<std::uint16_t>(lo + (hi - lo) / 2);
  ASSERT_TRUE(SUCCEEDED(mono->put_ExpoAGain(gain)));
  std::uint16_t read = 0;
  ASSERT_TRUE(SUCCEEDED(mono->get_ExpoAGain(&read)));
  Calls();
  // The trigger dialog of type 8 shows the camera's gain when it shows a gain; the exposure
  // dialog too, as it has its window from the groups shown at start.
  ASSERT_NE(pane_->Dialog(DialogClass::Exposure), nullptr);
  const std::string shown = " gain " + std::to_string(read);
  pane_->RefreshGainUnit();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CCameraTriggerDlg:" + shown, "CCameraExposureDlg:" + shown}));
  probes_[DialogClass::Trigger8].showsGain = false;
  pane_->RefreshGainUnit();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CCameraExposureDlg:" + shown}));
  // The cooled mono camera has the cooling group.
  pane_->RefreshTemperatureUnit();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CCameraCoolDlg: target"}));
  // Without a camera nothing is read.
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  Calls();
  pane_->RefreshGainUnit();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CameraPaneDialogsTest, CalibrateButtonNeedsThePortALiveWindowAndNoRunningCalibration) {
  bool live = false;
  OpenPane({DialogClass::Nose}, [&live](CameraPaneEnvironment& env) {
    env.nosepiece = true;
    env.liveWindowExists = [&live] { return live; };
  });
  ASSERT_EQ(pane_->GroupIds().at(1), kGroupNosepiece);
  CCameraBaseDlg* nose = pane_->Dialog(DialogClass::Nose);
  ASSERT_NE(nose, nullptr);
  wxWindow* button = nose->FindWindow(NoseCalibration::kIdCalibrate);
  ASSERT_NE(button, nullptr);
  struct Case {
    bool port, liveWindow, calibrating, enabled;
  } cases[] = {
      {true, true, false, true},   {false, true, false, false}, {true, false, false, false},
      {true, true, true, false},   {false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.port << c.liveWindow << c.calibrating);
    ProbeState& state = probes_[DialogClass::Nose];
    state.portOpen = c.port;
    state.calibrating = c.calibrating;
    live = c.liveWindow;
    pane_->UpdateNoseCalibrateButton();
    EXPECT_EQ(button->IsEnabled(), c.enabled);
  }
}

// A trigger camera's exposure overlay follows its dialog's auto-exposure box only while the
// camera streams video; in trigger mode it is off whatever the box says.
TEST_F(CameraPaneDialogsTest, TriggerCameraExposureOverlayOnlyOutsideTriggerMode) {
  std::int32_t mode = 0;
  OpenPane({DialogClass::Trigger8}, [&](CameraPaneEnvironment& env) { env.triggerMode = [&] { return mode; }; });
  vondra::ICam* mono = OpenAndAttach(SimCamera::Mono);
  ASSERT_NE(mono, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceTrigger1);
  const int exposure = pane_->SlotIndex(GroupSlot::Exposure);
  ASSERT_GE(exposure, 1);
  ASSERT_FALSE(pane_->Tasks()->IsGroupCollapsed(exposure));
  auto* box = dynamic_cast<wxCheckBox*>(pane_->Dialog(DialogClass::Trigger8)->FindWindow(1129));
  ASSERT_NE(box, nullptr);
  box->SetValue(true);
  struct Case {
    std::int32_t mode;
    bool shown;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{0, true}}) {
    mode = c.mode;
    overlays_.clear();
    pane_->PostAutoExposureState();
    EXPECT_EQ(overlays_, (std::vector<std::pair<bool, std::int32_t>>{{c.shown, kOverlayExposure}})) << c.mode;
    overlays_.clear();
    Attach(mono);
    const bool reported = std::find(overlays_.begin(), overlays_.end(), std::pair<bool, std::int32_t>{true, kOverlayExposure}) != overlays_.end();
    EXPECT_EQ(reported, c.shown) << c.mode;
  }
}

TEST_F(CameraPaneDialogsTest, CaptureFormatsComeFromTheTriggerDialogOfTriggerCameras) {
  OpenPane({DialogClass::Trigger8});
  vondra::ICam* mono = OpenAndAttach(SimCamera::Mono);
  ASSERT_NE(mono, nullptr);
  ProbeState& trigger = probes_[DialogClass::Trigger8];
  trigger.captureFormat = 2;
  trigger.stillGrab = true;
  EXPECT_EQ(pane_->GetCaptureFormat(), 2);
  EXPECT_TRUE(pane_->IsStillGrabNeeded());
  Calls();
  pane_->RefreshCaptureFormats(false);
  EXPECT_TRUE(Calls().empty());
  pane_->RefreshCaptureFormats(true);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CCameraTriggerDlg: fill"}));
  // A UVC camera has no capture-format dialog.
  AttachFamily(0);
  EXPECT_EQ(pane_->GetCaptureFormat(), 0);
  EXPECT_FALSE(pane_->IsStillGrabNeeded());
}

TEST_F(CameraPaneDialogsTest, DeviceStatusBitsReachTheirDialogsAndCommands) {
  OpenPane({DialogClass::WbQuib, DialogClass::Ffc, DialogClass::Histogram});
  AttachFamily(access::kFamilyQuib);
  ASSERT_EQ(pane_->DeviceType(), kDeviceQuib);
  Calls();
  pane_->OnDeviceStatus(0x1 | 0x2 | 0x4);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CCameraWBQuibDlg: notice 1", "CCameraFfcDlg: notice 2",
                                               "CCameraHistogramDlg: notice 4"}));
  pane_->OnDeviceStatus(0x10);
  EXPECT_EQ(commands_, (std::vector<int>{30835}));
  // The camera's button starts one recording until the next attachment releases the latch.
  pane_->OnDeviceStatus(0x400);
  pane_->OnDeviceStatus(0x400);
  EXPECT_EQ(recordings_, 1);
  AttachFamily(access::kFamilyQuib);
  pane_->OnDeviceStatus(0x400);
  EXPECT_EQ(recordings_, 2);
  // The histogram's level range is a quib notice only.
  AttachFamily(access::kFamilyHis);
  Calls();
  pane_->OnDeviceStatus(0x4);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CameraPaneDialogsTest, ExpandAndCollapseAllCommands) {
  OpenPane({});
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  const auto all = [this](bool collapsed) {
    for (int i = 0; i < pane_->Tasks()->GetGroupCount(); ++i)
      if (pane_->Tasks()->IsGroupCollapsed(i) != collapsed) return false;
    return true;
  };
  ASSERT_FALSE(all(false));
  wxCommandEvent expand(wxEVT_MENU, kCmdExpandAllGroups);
  pane_->GetEventHandler()->ProcessEvent(expand);
  EXPECT_TRUE(all(false));
  wxCommandEvent collapse(wxEVT_MENU, kCmdCollapseAllGroups);
  pane_->GetEventHandler()->ProcessEvent(collapse);
  EXPECT_TRUE(all(true));
}

TEST_F(CameraPaneDialogsTest, CameraListTasksOpenTheirDevices) {
  OpenPane({});
  using Kind = CameraListRow::Kind;
  const std::vector<CameraListRow> empty = {
      {Kind::Separator, {}, 0}, {Kind::Text, lorvan_string("ids_nodevice"), 0}, {Kind::Separator, {}, 0}};
  EXPECT_EQ(pane_->DeviceList()->Rows(), empty);

  FakeDevices engine({{u"cam-a", u"First"}, {u"cam-b", u"Second"}});
  settings::CameraList cameras;
  cameras.Refresh(engine, {});
  pane_->ShowDevices(cameras, "none");
  CameraTaskList* list = pane_->DeviceList();
  const std::vector<CameraListRow> rows = {{Kind::Separator, {}, 0}, {Kind::Task, "First", 31201},
                                           {Kind::Separator, {}, 0}, {Kind::Task, "Second", 31202},
                                           {Kind::Separator, {}, 0}};
  EXPECT_EQ(list->Rows(), rows);
  frame_->Layout();
  Pump();
  // A click on the second device's task opens it; one on a separator does nothing.
  const auto click = [list](int row) {
    const wxRect r = list->RowRect(row);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    up.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(up);
  };
  click(3);
  click(2);
  EXPECT_EQ(commands_, (std::vector<int>{31202}));
  // Every row is tall enough to be seen and the list shows all of them.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) EXPECT_GT(list->RowRect(i).height, 0);
  EXPECT_GE(list->GetSize().y, list->RowRect(4).GetBottom());
}

TEST_F(CameraPaneDialogsTest, NetworkCamerasAreDescribedByTheNetworkLibrary) {
  std::uint32_t flags = 0;
  bool answers = true;
  std::vector<void*> asked;
  OpenPane({}, [&](CameraPaneEnvironment& env) {
    env.getNetworkDevice = [&](void* camera, TarnelmDeviceInfo& out) {
      asked.push_back(camera);
      if (!answers) return false;
      out = {};
      out.flags = flags;
      return true;
    };
  });
  int handle = 0;
  struct Case {
    std::uint32_t flags;
    std::int32_t deviceType;
    DialogClass whiteBalance;
  } cases[] = {
      {0x10 | 0x40, kDeviceNetCheckGain, DialogClass::NetCheckGainWb},
      {0x10, kDeviceNetCheck, DialogClass::NetCheckWb},
      {0x40, kDeviceNetGain, DialogClass::NetOnceGainWb},
      {0, kDeviceNet, DialogClass::NetOnceWb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    flags = c.flags;
    pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr);
    EXPECT_EQ(asked.back(), &handle);
    EXPECT_EQ(pane_->DeviceType(), c.deviceType);
    EXPECT_EQ(pane_->Context().kind, kKindNetwork);
    EXPECT_EQ(pane_->Context().camera, &handle);
    EXPECT_EQ(pane_->Context().netInfo.flags, c.flags);
    const int wb = pane_->SlotIndex(GroupSlot::WhiteBalance);
    ASSERT_GT(wb, 0);
    EXPECT_EQ(pane_->GroupDialog(wb), pane_->Dialog(c.whiteBalance));
  }
  // Without a record the camera keeps the last camera's groups.
  answers = false;
  pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr);
  EXPECT_EQ(pane_->DeviceType(), kDeviceNet);
  EXPECT_EQ(pane_->Context().netInfo.flags, 0u);
}

TEST_F(CameraPaneDialogsTest, FamilyCameraOverlaysFollowTheirDialogsAtAttachment) {
  OpenPane({DialogClass::WbQuib, DialogClass::ExposureFamily});
  AttachFamily(access::kFamilyQuib);
  ASSERT_EQ(pane_->DeviceType(), kDeviceQuib);
  const auto check = [](CCameraBaseDlg* d, int id) {
    auto* box = d ? dynamic_cast<wxCheckBox*>(d->FindWindow(id)) : nullptr;
    ASSERT_NE(box, nullptr);
    box->SetValue(true);
  };
  check(pane_->Dialog(DialogClass::WbQuib), 1463);
  check(pane_->Dialog(DialogClass::ExposureFamily), 1129);
  for (GroupSlot s : {GroupSlot::WhiteBalance, GroupSlot::Exposure, GroupSlot::Roi})
    pane_->Tasks()->CollapseGroup(pane_->SlotIndex(s), false);
  overlays_.clear();
  AttachFamily(access::kFamilyQuib);
  const std::vector<std::pair<bool, std::int32_t>> expected = {
      {true, kOverlayWhiteBalance}, {true, kOverlayExposure}, {true, kOverlayRoi}};
  EXPECT_EQ(overlays_, expected);
  // The region mode off: no white-balance overlay; the exposure state is still reported.
  dynamic_cast<wxCheckBox*>(pane_->Dialog(DialogClass::WbQuib)->FindWindow(1463))->SetValue(false);
  overlays_.clear();
  AttachFamily(access::kFamilyQuib);
  const std::vector<std::pair<bool, std::int32_t>> without = {{true, kOverlayExposure}, {true, kOverlayRoi}};
  EXPECT_EQ(overlays_, without);
}

}  // namespace
}  // namespace lumavist::camerapane

namespace lumavist::camerapane {
namespace {

TEST_F(CameraPaneDialogsTest, NetworkCameraFlipsAndResolutionsReachTheLiveWindow) {
  std::vector<std::tuple<std::uint32_t, std::intptr_t, std::intptr_t>> posted;
  bool liveWindow = true;
  OpenPane({}, [&](CameraPaneEnvironment& env) {
    env.getNetworkDevice = [](void*, TarnelmDeviceInfo& out) {
      out = {};
      return true;
    };
    env.postToLiveWindow = [&](std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
      if (!liveWindow) return false;
      posted.emplace_back(message, wParam, lParam);
      return true;
    };
  });
  int handle = 0;
  pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr);
  ASSERT_EQ(pane_->Context().kind, kKindNetwork);
  ASSERT_NE(dynamic_cast<CCameraPreviewDlg*>(pane_->Dialog(DialogClass::Preview)), nullptr);
  using Post = std::tuple<std::uint32_t, std::intptr_t, std::intptr_t>;
  struct Case {
    std::int64_t id, value;
    std::vector<Post> expected;
  } cases[] = {
      {36, 1, {{1154, 2, 0}}},  // vertical
      {37, 0, {{1154, 1, 0}}},  // horizontal, also when switched off
      {39, 2, {{1153, 2, 0}}},  // a resolution the dialog does not show yet
      {39, 2, {}},              // the one it shows
      {39, 0, {{1153, 0, 0}}},
      {38, 1, {}},              // colour or grey: the live window is not told
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " = " << c.value);
    posted.clear();
    pane_->OnCameraParamChanged(c.id, c.value);
    EXPECT_EQ(posted, c.expected);
  }
  // A parameter the camera marks unsupported is dropped.
  TarnelmDeviceInfo info{};
  info.parameters[36].unsupported = 1;
  pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr, &info);
  posted.clear();
  pane_->OnCameraParamChanged(36, 1);
  pane_->OnCameraParamChanged(37, 1);
  EXPECT_EQ(posted, (std::vector<Post>{{1154, 1, 0}}));
  // A new attachment shows no resolution yet: the camera's next one is passed on.
  posted.clear();
  pane_->OnCameraParamChanged(39, 0);
  EXPECT_EQ(posted, (std::vector<Post>{{1153, 0, 0}}));
  // A camera-library camera's flips are its own dialogs' business.
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  posted.clear();
  for (std::int64_t id : {36, 37, 39}) pane_->OnCameraParamChanged(id, 1);
  EXPECT_TRUE(posted.empty());
}

// Every group's dialog loads its set of layouts as it is made: the set is read once, whatever
// number of dialogs ask for it, and read again once the resources lost it (the toolkit's
// shutdown takes them with it, and a later start of the toolkit needs them anew).
TEST_F(CameraPaneDialogsTest, EachSetOfLayoutsIsLoadedOnceAndAgainAfterItWent) {
  struct Set {
    const char* resource;
    const char* layout;
    std::function<void()> load;
  };
  const std::vector<Set> sets = {
      {"camerapane_test_once.xrc", "IDD_TESTONCE",
       [] {
         LoadGroupTemplates("camerapane_test_once.xrc",
                            R"(<object class="wxPanel" name="IDD_TESTONCE"><size>20,20</size></object>)");
       }},
      {"camerapane_settings_dialogs.xrc", "IDD_CAMERAMODE", [] { LoadSettingsDialogTemplates(); }},
      {"camerapane_exposure_groups.xrc", "IDD_CAMERAEXPOSURE_125", [] { LoadExposureGroupTemplates(); }},
      {"camerapane_exposure_values.xrc", "IDD_EXPOSURETIME_135", [] { LoadExposureValueDialogTemplates(); }},
  };
  wxXmlResource& resources = *wxXmlResource::Get();
  for (const Set& set : sets) {
    set.load();
    set.load();
    ASSERT_NE(resources.GetResourceNode(set.layout), nullptr) << set.resource;
    // One copy: with it unloaded the layout is gone.
    EXPECT_TRUE(resources.Unload(set.resource)) << set.resource;
    EXPECT_EQ(resources.GetResourceNode(set.layout), nullptr) << set.resource << " was loaded twice";
    set.load();
    EXPECT_NE(resources.GetResourceNode(set.layout), nullptr) << set.resource << " not loaded again";
  }
}

}  // namespace
}  // namespace lumavist::camerapane
