// The position buttons of the filter-wheel and nosepiece groups against real devices: the
// camera library's simulated filter wheel, opened by the group as a device of its own, and a
// nosepiece turret played by the test over a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

// The group finds the wheel among the library's devices.
#define SIM_CAMERAS_SIMULATE "usb,usb-filterwheel"

#include "pty_turret.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_position_buttons.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "pane_window_fixture.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/tests/box_recorder.h"

namespace lumavist::camerapane {
namespace {

using testing::SimCamera;
using testing::SimCameraLibrary;
using Bytes = std::vector<std::uint8_t>;

class PositionButtonsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("position_buttons_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  PositionButtonsTest() : PaneWindowTest("camerapane-positions") {}
  void OpenPane(bool nosepiece) {
    OpenPaneIn(700, [&](CameraPaneEnvironment& env) {
      env.nosepiece = nosepiece;
      env.accessories.openDevice = [this](const std::u16string& id) {
        ++wheelOpens_;
        return SimCameraLibrary::Get().OpenId(id);
      };
      env.accessories.closeDevice = [this](vondra::ICam* wheel) {
        ++wheelCloses_;
        SimCameraLibrary::Get().Close(wheel);
      };
      env.accessories.noseList = &noses_;
      env.accessories.objectiveChanged = [this] { ++objectiveChanges_; };
      env.command = [this](int c) { commands_.push_back(c); };
      env.liveWindowExists = [this] { return liveWindow_; };
      env.accessories.editorOpen = [this] { return editorOpen_; };
      env.accessories.calibrateObjective = [this](std::size_t i) { calibrations_.push_back(i); };
    });
  }
  // Attaches the simulated colour camera; the pane then shows the wheel's group.
  CCameraFwDlg* AttachCameraWithWheel() {
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const unsigned n = SimCameraLibrary::Get().Enum()(entries);
    const VondraModel* model = nullptr;
    for (unsigned i = 0; i < n; ++i)
      if (entries[i].model && !(entries[i].model->flags & VONDRA_FLAG_NO_IMAGE)) model = entries[i].model;
    camera_ = Camera(SimCamera::Colour);
    if (!camera_ || !model) return nullptr;
    pane_->AttachCamera(SessionMark(), camera_, kKindLibrary, 0, model);
    return dynamic_cast<CCameraFwDlg*>(pane_->Dialog(DialogClass::Fw));
  }
  static void Click(wxWindow* dlg, int id) {
    wxWindow* w = dlg->FindWindow(id);
    ASSERT_NE(w, nullptr);
    wxEventType type = wxEVT_BUTTON;
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
      box->SetValue(!box->GetValue());
      type = wxEVT_CHECKBOX;
    }
    wxCommandEvent e(type, id);
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
  }
  static wxString Status(wxWindow* dlg) { return dlg->FindWindow(CCameraFwDlg::kIdStatus)->GetLabel(); }
  static wxString StatusOf(const char* key) { return lorvan_string("ids_st") + ": " + lorvan_string(key); }
  static bool Enabled(wxWindow* dlg, int id) { return dlg->FindWindow(id)->IsEnabled(); }

  vondra::ICam* camera_ = nullptr;
  settings::NoseList noses_;
  int wheelOpens_ = 0, wheelCloses_ = 0, objectiveChanges_ = 0;
  std::vector<int> commands_;
  bool liveWindow_ = false, editorOpen_ = false;
  std::vector<std::size_t> calibrations_;
};

// ---- filter wheel ------------------------------------------------------------------------------

TEST_F(PositionButtonsTest, SimulatedWheelMovesToThePressedSlotAndTheMarkFollowsItsReport) {
  ASSERT_TRUE(SimCameraLibrary::Get().Ok());
  profile_->WriteInt("Fw", "Slot", 5);
  profile_->WriteString("Fw", "Name1", "Red");
  OpenPane(false);
  CCameraFwDlg* fw = AttachCameraWithWheel();
  ASSERT_NE(fw, nullptr);
  ASSERT_NE(fw->Wheel(), nullptr);
  EXPECT_NE(fw->Wheel(), camera_);  // opened apart from the camera
  EXPECT_EQ(wheelOpens_, 1);
  // The simulated wheel does not know its slot count: it is told the stored one.
  int slots = 0;
  ASSERT_GE(fw->Wheel()->get_Option(kOptionFilterWheelSlots, &slots), 0);
  EXPECT_EQ(slots, 5);
  EXPECT_EQ(fw->SlotCount(), 5);
  EXPECT_EQ(fw->FindWindow(1101)->GetLabel(), "Red");
  EXPECT_EQ(fw->FindWindow(1131)->GetLabel(), "3");
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) {
    EXPECT_EQ(Enabled(fw, kPositionButtonIds[i]), i < 5) << i;
    EXPECT_EQ(fw->FindWindow(kPositionButtonIds[i])->IsShown(), i < 5) << i;
  }
  // "Unidirectional" follows "Fw"/"Dir", 1 by default.
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(fw->FindWindow(1059))->GetValue());

  // The opening reset brings the wheel to slot 0; the poll marks it.
  ASSERT_TRUE(PumpUntil([&] {
    fw->UpdateWheelStatus();
    return Status(fw) == StatusOf("ids_idle");
  }));
  EXPECT_TRUE(fw->Row().Marked(0));

  ui::BoxRecorder boxes;
  Click(fw, 1131);  // slot 2, unidirectional: 0x102 reaches the wheel, which moves to slot 2
  fw->UpdateWheelStatus();
  EXPECT_EQ(Status(fw), StatusOf("ids_motion"));
  EXPECT_TRUE(fw->Row().Marked(0));  // the mark waits for the wheel's report
  ASSERT_TRUE(PumpUntil([&] {
    fw->UpdateWheelStatus();
    return Status(fw) == StatusOf("ids_idle");
  }));
  int position = -1;
  ASSERT_GE(fw->Wheel()->get_Option(kOptionFilterWheelPosition, &position), 0);
  EXPECT_EQ(position, 2);
  EXPECT_TRUE(fw->Row().Marked(2));
  EXPECT_FALSE(fw->Row().Marked(0));
  // Pressing the slot it stands at: a success that is not 0, nothing shown.
  Click(fw, 1131);
  EXPECT_TRUE(boxes.texts.empty());
  // Calibrate resets the wheel to slot 0.
  Click(fw, CCameraFwDlg::kIdReset);
  ASSERT_TRUE(PumpUntil([&] {
    fw->UpdateWheelStatus();
    return fw->Row().Marked(0);
  }));
  EXPECT_EQ(Status(fw), StatusOf("ids_idle"));

  // Detaching the camera closes the wheel and disables the buttons.
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  EXPECT_EQ(fw->Wheel(), nullptr);
  EXPECT_EQ(wheelCloses_, 1);
  EXPECT_FALSE(Enabled(fw, 1092));
  EXPECT_FALSE(Enabled(fw, CCameraFwDlg::kIdDefine));
  EXPECT_EQ(Status(fw), StatusOf("ids_ioctrlnc"));
}

TEST_F(PositionButtonsTest, SlotDialogChangesTheCountAndKeepsNamesBeyondIt) {
  ASSERT_TRUE(SimCameraLibrary::Get().Ok());
  profile_->WriteInt("Fw", "Slot", 6);  // not 5, 7 or 8: seven buttons
  profile_->WriteString("Fw", "Name6", "Ha");
  OpenPane(false);
  CCameraFwDlg* fw = AttachCameraWithWheel();
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(fw->SlotCount(), 7);
  EXPECT_EQ(fw->FindWindow(1095)->GetLabel(), "Ha");
  {
    ScopedFwDefineHook hook([](CFwDlg& d) -> std::optional<std::int32_t> {
      EXPECT_EQ(d.Count()->GetSelection(), 1);
      EXPECT_EQ(d.List()->GetItemCount(), 7);
      EXPECT_EQ(d.List()->GetItemText(6, 1), "Ha");
      d.Count()->SetSelection(0);  // 5 slots
      d.OnSlotCountChange();
      EXPECT_EQ(d.List()->GetItemCount(), 5);
      d.List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      d.RenameSelected("Lum");
      d.Accept();
      return d.Slots();
    });
    Click(fw, CCameraFwDlg::kIdDefine);
  }
  EXPECT_EQ(fw->SlotCount(), 5);
  EXPECT_EQ(profile_->GetInt("Fw", "Slot", 0), 5);
  EXPECT_EQ(profile_->GetString("Fw", "Name0"), "Lum");
  EXPECT_EQ(profile_->GetString("Fw", "Name6"), "Ha");  // beyond the count: kept
  EXPECT_EQ(fw->FindWindow(1092)->GetLabel(), "Lum");
  EXPECT_FALSE(fw->FindWindow(1095)->IsShown());
  EXPECT_EQ(fw->FindWindow(1095)->GetLabel(), "Ha");  // hidden buttons keep their captions
  int slots = 0;
  ASSERT_GE(fw->Wheel()->get_Option(kOptionFilterWheelSlots, &slots), 0);
  EXPECT_EQ(slots, 5);  // the open wheel is told the new count
}

TEST(PositionButtonRow, GeometryOfTheRow) {
  // Five buttons in a 180-pixel dialog whose first button sits 3 pixels in: 32 wide each.
  const int starts[] = {3, 38, 73, 108, 143};
  for (int k = 0; k < 5; ++k) {
    const RowSlot s = PositionButtonSlot(180, 3, 5, k);
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.x, starts[k]) << k;
  }
  EXPECT_EQ(PositionOfButton(1092), 0u);
  EXPECT_EQ(PositionOfButton(1636), 8u);
  EXPECT_EQ(PositionOfButton(1131), 2u);
  EXPECT_FALSE(PositionOfButton(1059).has_value());
}

// The row binds the nine buttons of the template by their ids, in position order; a second
// binding (another data exchange on the group) keeps the buttons already bound and their
// marks, even where the window now holds other controls of those ids.
TEST_F(PositionButtonsTest, ASecondBindingKeepsTheBoundButtonsAndTheirMarks) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "row");
  wxPanel* first = new wxPanel(frame);
  wxPanel* second = new wxPanel(frame);
  std::array<wxButton*, kPositionButtonCount> bound{};
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) {
    bound[i] = new wxButton(first, kPositionButtonIds[i], wxString::Format("%zu", i + 1), wxPoint(4 + 30 * int(i), 4));
    new wxButton(second, kPositionButtonIds[i], "other");
  }
  MarkButtonRow row;
  row.Bind(first);
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) EXPECT_EQ(row.Button(i), bound[i]) << i;
  row.Mark(3);
  row.Bind(second);
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) {
    EXPECT_EQ(row.Button(i), bound[i]) << i;
    EXPECT_EQ(row.Marked(i), i == 3) << i;
  }
  frame->Destroy();
}

// ---- nosepiece ---------------------------------------------------------------------------------

using testing::PtyTurret;

Bytes Move(std::uint8_t position, std::uint8_t checksum) {
  return {0x5A, 0xA5, 0x06, 0x83, 0x10, 0x03, 0x01, 0x00, position, checksum};
}

TEST_F(PositionButtonsTest, NosepieceTalksToTheTurretOverItsSerialPort) {
  PtyTurret turret;
  ASSERT_FALSE(turret.Name().empty());
  noses_.port = wxString::FromUTF8(turret.Name());
  noses_.vendor = "generic";  // a brand whose turrets speak the serial protocol
  noses_.electric = true;
  for (const char* n : {"4x", "10x", "20x", "40x"}) noses_.objectives.push_back({0, n});
  OpenPane(true);
  auto* nose = dynamic_cast<CCameraNoseDlg*>(pane_->Dialog(DialogClass::Nose));
  ASSERT_NE(nose, nullptr);
  EXPECT_EQ(nose->FindWindow(1063)->GetLabel(), "40x");
  EXPECT_FALSE(nose->FindWindow(1097)->IsShown());  // four objectives, four buttons
  // Timer 1 opens the port and the position query goes out.
  ASSERT_TRUE(PumpUntil([&] { return nose->PortOpen(); }));
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), (Bytes{0x5A, 0xA5, 0x06, 0x84, 0x10, 0x03, 0x01, 0x00, 0x00, 0x9E}));
  EXPECT_TRUE(Enabled(nose, 1063));
  EXPECT_FALSE(Enabled(nose, 1097));

  Click(nose, 1063);
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), Move(0x04, 0xA1));
  Click(nose, 1092);
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), Move(0x01, 0x9E));
  nose->MoveToPosition(8);
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), Move(0x09, 0xA6));
  // A manual turret is not commanded: the next frame is the one sent after it was motorised again.
  noses_.electric = false;
  Click(nose, 1131);
  noses_.electric = true;
  Click(nose, 1101);
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), Move(0x02, 0x9F));
  // Another vendor: nothing goes out either.
  noses_.vendor = "other";
  Click(nose, 1131);
  noses_.vendor = "generic";  // a brand whose turrets speak the serial protocol
  Click(nose, 1092);
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), Move(0x01, 0x9E));
  EXPECT_EQ(noses_.current, -1);  // a move changes nothing until the turret reports

  // Reports: noise before one, and one split over two reads.
  turret.Write({0x00, 0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B, 0x02});
  ASSERT_TRUE(PumpUntil([&] { return noses_.current == 1; }));
  EXPECT_TRUE(nose->Row().Marked(1));
  EXPECT_EQ(objectiveChanges_, 1);
  turret.Write({0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B});
  turret.Write({0x04});
  ASSERT_TRUE(PumpUntil([&] { return noses_.current == 3; }));
  EXPECT_TRUE(nose->Row().Marked(3));
  EXPECT_FALSE(nose->Row().Marked(1));
  EXPECT_EQ(objectiveChanges_, 2);
  // The same objective again, then one beyond the list: neither changes anything; a manual
  // turret's reports still count.
  noses_.electric = false;
  turret.Write({0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B, 0x04, 0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B, 0x07,
                0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B, 0x01});
  ASSERT_TRUE(PumpUntil([&] { return noses_.current == 0; }));
  EXPECT_EQ(objectiveChanges_, 3);
  EXPECT_TRUE(nose->Row().Marked(0));

  // The turret goes away: a warning, the port closed, the buttons disabled.
  ui::BoxRecorder boxes;
  turret.Unplug();
  ASSERT_TRUE(PumpUntil([&] { return !nose->PortOpen() && !boxes.texts.empty(); }));
  EXPECT_TRUE(boxes.texts[0].StartsWith(lorvan_string("ids_noseerr")));
  EXPECT_FALSE(Enabled(nose, 1092));
  // Options... asks the main frame for the objective list editor.
  Click(nose, CCameraNoseDlg::kIdOptions);
  EXPECT_EQ(commands_, std::vector<int>{CCameraNoseDlg::kOpenEditorCommand});
}

TEST_F(PositionButtonsTest, NosepiecePortThatCannotBeOpenedIsReportedUnlessSilent) {
  noses_.port = "/nonexistent/ttyNOSE";
  noses_.vendor = "generic";  // a brand whose turrets speak the serial protocol
  noses_.objectives.push_back({0, "10x"});
  ui::BoxRecorder boxes;  // the group's own first try (timer 1) may already have shown its box
  OpenPane(true);
  auto* nose = dynamic_cast<CCameraNoseDlg*>(pane_->Dialog(DialogClass::Nose));
  ASSERT_NE(nose, nullptr);
  boxes.texts.clear();
  nose->OpenPort(true);
  EXPECT_TRUE(boxes.texts.empty());
  nose->OpenPort(false);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].Contains("/nonexistent/ttyNOSE"));
  EXPECT_TRUE(boxes.texts[0].StartsWith(lorvan_string("ids_noseerr")));
  EXPECT_FALSE(nose->PortOpen());
  EXPECT_FALSE(Enabled(nose, 1092));
}

// The turret's serial adapter arrives after the first try failed: the port opens again
// without a box. Calibrate follows the port, the live window and the editor, and calibrates
// the current objective; a changed list reopens the port with the new buttons.
TEST_F(PositionButtonsTest, NosepieceReopensOnArrivalCalibratesAndFollowsANewList) {
  noses_.port = "/nonexistent/ttyNOSE";
  noses_.vendor = "generic";
  for (const char* n : {"4x", "10x", "20x"}) noses_.objectives.push_back({0, n});
  liveWindow_ = true;
  ui::BoxRecorder boxes;
  OpenPane(true);
  auto* nose = dynamic_cast<CCameraNoseDlg*>(pane_->Dialog(DialogClass::Nose));
  ASSERT_NE(nose, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return nose->Ready(); }));
  EXPECT_FALSE(nose->PortOpen());
  EXPECT_FALSE(Enabled(nose, NoseCalibration::kIdCalibrate));
  boxes.texts.clear();

  PtyTurret turret;
  // The port goes before the turret does (also after a failed assertion), so no
  // lost-turret box comes after the test.
  struct ClosePortFirst {
    CCameraNoseDlg* nose;
    ~ClosePortFirst() { nose->ClosePort(); }
  } closeFirst{nose};
  noses_.port = wxString::FromUTF8(turret.Name());
  NoseDeviceArrival(*pane_);
  ASSERT_TRUE(nose->PortOpen());
  EXPECT_TRUE(boxes.texts.empty()) << "a device arrival opens the port silently";
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }),
            (Bytes{0x5A, 0xA5, 0x06, 0x84, 0x10, 0x03, 0x01, 0x00, 0x00, 0x9E}));
  NoseDeviceArrival(*pane_);  // already open: nothing
  EXPECT_TRUE(nose->PortOpen());

  // Calibrate: port open and a live window; not while the editor is open.
  EXPECT_TRUE(Enabled(nose, NoseCalibration::kIdCalibrate));
  editorOpen_ = true;
  pane_->UpdateNoseCalibrateButton();
  EXPECT_FALSE(Enabled(nose, NoseCalibration::kIdCalibrate));
  editorOpen_ = false;
  pane_->UpdateNoseCalibrateButton();
  EXPECT_TRUE(Enabled(nose, NoseCalibration::kIdCalibrate));
  // Without a current objective nothing is calibrated; with one, that objective.
  noses_.current = -1;
  Click(nose, NoseCalibration::kIdCalibrate);
  EXPECT_TRUE(calibrations_.empty());
  noses_.current = 2;
  Click(nose, NoseCalibration::kIdCalibrate);
  EXPECT_EQ(calibrations_, std::vector<std::size_t>{2});
  liveWindow_ = false;
  Click(nose, NoseCalibration::kIdCalibrate);
  EXPECT_EQ(calibrations_.size(), 1u) << "no live window, no calibration";

  // A new list: two objectives with new names; the port is opened again and queried.
  noses_.objectives = {{0, "5x"}, {0, "50x"}};
  NoseListChanged(*pane_);
  ASSERT_TRUE(nose->PortOpen());
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }),
            (Bytes{0x5A, 0xA5, 0x06, 0x84, 0x10, 0x03, 0x01, 0x00, 0x00, 0x9E}));
  EXPECT_EQ(nose->FindWindow(1101)->GetLabel(), "50x");
  EXPECT_TRUE(Enabled(nose, 1101));
  EXPECT_FALSE(Enabled(nose, 1131));
  // A brand without a protocol: the port opens but nothing is sent.
  noses_.vendor = "no-such-brand";
  NoseListChanged(*pane_);
  EXPECT_TRUE(nose->PortOpen());
  Click(nose, 1092);
  noses_.vendor = "generic";
  Click(nose, 1101);
  EXPECT_EQ(turret.Read(10, std::chrono::seconds(20), [] { wxTheApp->ProcessPendingEvents(); }), Move(0x02, 0x9F));
}

}  // namespace
}  // namespace lumavist::camerapane
