// The colour-mode, bit-depth, cooling, correction and live-histogram groups on the camera
// library's simulated cameras: what each shows, what a click writes to the camera, the
// messages of bad input, the files of the corrections, and a flat field captured on the
// colour camera's vignetted field that makes the corrected picture flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/correction_rules.h"
#include "camerapane/group_messages.h"
#include "camerapane/histogram_graph.h"
#include "lorvan/lorvan.h"
// The colour camera shows an evenly lit, vignetted field.
#define SIM_CAMERAS_SIMULATE "usb/scene=field,usb-mono,usb-isp"
#include "pane_window_fixture.h"
#include "settings/profile.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using testing::ControlOf;
using testing::SimCamera;
using testing::TextOf;

// Every test gets its own pane and its own empty messages_, because the test framework builds a
// new fixture object per test. The hook answers wxOK in place of the real message box, so no test
// waits for a user, and the recorded texts double as proof that nothing was reported.
class SettingsGroupsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("camera_settings_groups_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  // The lambda keeps only this and touches messages_ when a box is shown. Since messages_ is
  // declared after boxes_ and so is constructed later, no box may be shown before this constructor
  // has finished.
  SettingsGroupsTest()
      : PaneWindowTest("camerapane-settings"),
        boxes_([this](const ui::MessageBoxRequest& r) {
          messages_.push_back(r.text);
          return wxOK;
        }) {}
  void SetUp() override {
    PaneWindowTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // pane would be opened on a half-built fixture.
    if (HasFatalFailure()) return;
    OpenPaneIn(900, nullptr);
  }
  // The pane lets go of the camera before any camera is stopped, and the base fixture goes last.
  // Cameras that were not started, or that a test has already stopped, are stopped here as well,
  // so stop() has to accept that.
  void TearDown() override {
    Detach();
    for (vondra::ICam* c : cameras_) c->stop();
    PaneWindowTest::TearDown();
  }
  using PaneWindowTest::Attach;
  // The simulated camera of that kind attached (null when the library lacks it).
  vondra::ICam* Attach(SimCamera which) {
    vondra::ICam* cam = OpenAndAttach(which);
    // Lets the work queued by the attach run, so that a test sees the groups in their settled
    // state.
    Pump();
    return cam;
  }
  // Deliberately empty: the tests poll for pictures with pull_image_wait and hand camera events to
  // the dialogs themselves, which keeps the order of events under their control.
  static void Started(unsigned, void*) {}
  static bool Start(vondra::ICam* cam) {
    return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Started, nullptr, nullptr, nullptr, 0) >= 0;
  }
  // The group of a dialog class, its index; -1 when the pane shows none.
  int GroupOf(DialogClass c) const {
    // A null dialog matches no group and falls through to -1, which the cooling test uses to show
    // that a model has no heater group.
    CCameraBaseDlg* d = pane_->Dialog(c);
    // Index 0 is passed over; the groups compared here start at 1.
    for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i)
      if (d && pane_->GroupDialog(static_cast<int>(i)) == d) return static_cast<int>(i);
    return -1;
  }
  // CollapseGroup takes the opposite sense, hence the negation. Folding the task group is not
  // enough: UpdateGroupStates makes the pane act on the new state, which is what starts or ends
  // the live histogram. A missing group fails here but returns from this helper only, so the
  // calling test runs on.
  void Expand(DialogClass c, bool expand) {
    const int index = GroupOf(c);
    ASSERT_GE(index, 0);
    pane_->Tasks()->CollapseGroup(index, !expand);
    pane_->UpdateGroupStates();
    Pump();
  }
  // Sends the command event straight to the control's handler. ProcessEvent runs synchronously, so
  // a test may ask the camera for the result on the next line without pumping.
  static void Click(CCameraBaseDlg* d, int id) {
    wxWindow* w = d->FindWindow(id);
    ASSERT_NE(w, nullptr) << id;
    wxEventType type = wxEVT_BUTTON;
    if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
      // Setting a radio button from code sends no event in wxWidgets, so the state is set first
      // and the event then follows, as it would after a real click.
      r->SetValue(true);
      type = wxEVT_RADIOBUTTON;
    } else if (dynamic_cast<wxCheckBox*>(w)) {
      type = wxEVT_CHECKBOX;
    }
    wxCommandEvent e(type, id);
    e.SetEventObject(w);
    if (auto* c = dynamic_cast<wxCheckBox*>(w)) e.SetInt(c->GetValue() ? 1 : 0);
    e.SetInt(1);
    w->GetEventHandler()->ProcessEvent(e);
  }
  // Puts the same value into the box and into the event, so a handler sees the wanted state
  // whichever of the two it reads.
  static void SetCheck(CCameraBaseDlg* d, int id, bool on) {
    auto* box = ControlOf<wxCheckBox>(d, id);
    ASSERT_NE(box, nullptr);
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(box);
    e.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(e);
  }
  static void Enter(CCameraBaseDlg* d, int id, const wxString& text) {
    auto* edit = ControlOf<wxTextCtrl>(d, id);
    ASSERT_NE(edit, nullptr);
    // Unlike ChangeValue, SetValue also sends a text-changed event, so handlers of typing run
    // before the Enter event commits the text.
    edit->SetValue(text);
    wxCommandEvent e(wxEVT_TEXT_ENTER, id);
    e.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(e);
  }
  // The caller must pass wxEVT_COMBOBOX for a combo box, since the default suits a wxChoice only.
  // Selecting from code sends no event, so the event is sent by hand afterwards.
  static void Choose(CCameraBaseDlg* d, int id, int entry, wxEventType type = wxEVT_CHOICE) {
    wxWindow* w = d->FindWindow(id);
    ASSERT_NE(w, nullptr);
    if (auto* c = dynamic_cast<wxChoice*>(w)) c->SetSelection(entry);
    // On ports where wxComboBox derives from wxChoice both casts succeed, and this second call
    // just selects the same entry again.
    if (auto* c = dynamic_cast<wxComboBox*>(w)) c->SetSelection(entry);
    wxCommandEvent e(type, id);
    e.SetEventObject(w);
    e.SetInt(entry);
    w->GetEventHandler()->ProcessEvent(e);
  }

  ui::ScopedMessageBoxHook boxes_;
  std::vector<wxString> messages_;
};

TEST_F(SettingsGroupsTest, ColourModeAndBitDepthWriteTheCameraAndAnnounceTheChange) {
  vondra::ICam* cam = Attach(SimCamera::Isp);
  ASSERT_NE(cam, nullptr);
  CCameraBaseDlg* mode = pane_->Dialog(DialogClass::Mode);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetTemplateName(), "IDD_CAMERAMODE");
  EXPECT_TRUE(ControlOf<wxRadioButton>(mode, 1016)->GetValue());
  Click(mode, 1018);
  // The variable holds the opposite of the expected answer before each of the two reads, 0 before
  // 1 and 1 before 0, so a getter that succeeds without writing would be noticed.
  int mono = 0;
  ASSERT_GE(cam->get_Chrome(&mono), 0);
  EXPECT_EQ(mono, 1);
  Click(mode, 1016);
  ASSERT_GE(cam->get_Chrome(&mono), 0);
  EXPECT_EQ(mono, 0);

  // RAW8 and RAW12: the bit-depth group, its high choice labelled by the model.
  CCameraBaseDlg* depth = pane_->Dialog(DialogClass::BitDepth);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(TextOf(depth, 1442), "8 Bits");
  EXPECT_EQ(TextOf(depth, 1443), "12 Bits");
  Click(depth, 1443);
  // The option holds the choice, not the number of bits: "12 Bits" gives 1 and "8 Bits" gives 0.
  // Starting at -1 keeps an unwritten result apart from both.
  int bits = -1;
  ASSERT_GE(cam->get_Option(VONDRA_OPTION_BITDEPTH, &bits), 0);
  EXPECT_EQ(bits, 1);
  Click(depth, 1442);
  ASSERT_GE(cam->get_Option(VONDRA_OPTION_BITDEPTH, &bits), 0);
  EXPECT_EQ(bits, 0);
  // Makes the dialog read the camera again, so the selected button shows what the camera reports
  // and not merely what was clicked last.
  depth->RefreshFromCamera();
  EXPECT_TRUE(ControlOf<wxRadioButton>(depth, 1442)->GetValue());
}

TEST_F(SettingsGroupsTest, CoolingTargetInEitherUnitWithItsMessagesAndPower) {
  vondra::ICam* cam = Attach(SimCamera::Mono);
  ASSERT_NE(cam, nullptr);
  CCameraBaseDlg* cool = pane_->Dialog(DialogClass::Cool);
  ASSERT_NE(cool, nullptr);
  ASSERT_GE(GroupOf(DialogClass::Cool), 0);
  EXPECT_LT(GroupOf(DialogClass::Heat), 0) << "no heater on this model";
  // A cooler that switches, and a fan.
  EXPECT_TRUE(cool->FindWindow(1215)->IsEnabled());
  EXPECT_TRUE(cool->FindWindow(1140)->IsEnabled());
  auto* fan = ControlOf<wxSlider>(cool, 1409);
  ASSERT_TRUE(fan && fan->IsEnabled());
  EXPECT_EQ(fan->GetMax(), cam->get_FanMaxSpeed());
  int tec = 0;
  ASSERT_GE(cam->get_Tec(&tec), 0);
  EXPECT_EQ(ControlOf<wxRadioButton>(cool, 1215)->GetValue(), tec != 0);

  // The range packs two signed 16-bit limits in tenths of a degree Celsius, the lower one in the
  // low half. For example 0x0190FE0C holds 0xFE0C = -500 and 0x0190 = 400, that is -50.0 to 40.0
  // degrees.
  int packed = 0;
  const bool hasRange = cam->get_Option(VONDRA_OPTION_TECTARGET_RANGE, &packed) >= 0;
  // The narrowing to 16 bits brings back the sign that the mask removed: 0xFE0C is 65036 as an int
  // but -500 as an int16. A camera without the option is held to -500 and 400.
  const auto lo = static_cast<std::int16_t>(hasRange ? (packed & 0xFFFF) : -500);
  const auto hi = static_cast<std::int16_t>(hasRange ? ((static_cast<std::uint32_t>(packed) >> 16) & 0xFFFF) : 400);

  // Celsius: blanks around the number are trimmed.
  if (!tec) Click(cool, 1215);
  Enter(cool, 1039, " -5.5 ");
  int target = 0;
  ASSERT_GE(cam->get_TecTarget(&target), 0);
  // The camera takes tenths of a degree, so -5.5 arrives as -55. The later checks compare with
  // this same value to show that refused entries changed nothing.
  EXPECT_EQ(target, -55);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(cool->FindWindow(1092)->IsEnabled()) << "Apply is disabled after applying";

  // Characters after the number: the entry message, nothing reaches the camera.
  Enter(cool, 1039, "12abc");
  // The count is asserted before the element is read, since indexing an empty vector would be
  // undefined.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], lorvan_string("ids_inputv"));
  ASSERT_GE(cam->get_TecTarget(&target), 0);
  EXPECT_EQ(target, -55);

  // Fahrenheit: the label names the unit, the target is shown converted, and a target
  // below the range reports both limits in Fahrenheit.
  profile_->WriteInt("Settings", "Centigrade", 0);
  pane_->RefreshTemperatureUnit();
  EXPECT_EQ(TextOf(cool, 1182), "Target Temperature(" + lorvan_string("ids_ufahrenheit") + "):");
  EXPECT_EQ(ControlOf<wxTextCtrl>(cool, 1039)->GetValue(), "22.1");  // -5.5 C
  // With limits of -500 and 400 this gives -58.0 and 104.0, the numbers the message has to
  // contain.
  const double loF = lo / 10.0 * 1.8 + 32, hiF = hi / 10.0 * 1.8 + 32;
  // A step of 0.2 degrees Fahrenheit is about 0.11 Celsius, just over one camera unit. From a
  // limit of -500 the entry converts to about -501.1, so it is still out of range once reduced to
  // whole tenths.
  const double below = loF - 0.2;
  Enter(cool, 1039, wxString::Format("%.1f", below));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], wxString::Format(lorvan_string("ids_tecoutofrange"), loF, hiF));
  ASSERT_GE(cam->get_TecTarget(&target), 0);
  EXPECT_EQ(target, -55) << "an out-of-range target is not sent";
  // The limit itself belongs to the range: -58.0 Fahrenheit turns back into exactly -500 and is
  // sent without a message.
  Enter(cool, 1039, wxString::Format("%.1f", loF));
  ASSERT_GE(cam->get_TecTarget(&target), 0);
  EXPECT_EQ(target, lo);
  profile_->WriteInt("Settings", "Centigrade", 1);
  pane_->RefreshTemperatureUnit();

  // Off: the edit is disabled and the power reads 0%.
  Click(cool, 1140);
  ASSERT_GE(cam->get_Tec(&tec), 0);
  EXPECT_EQ(tec, 0);
  EXPECT_FALSE(cool->FindWindow(1039)->IsEnabled());
  EXPECT_EQ(TextOf(cool, 1184), "0%");
  Click(cool, 1215);
  ASSERT_GE(cam->get_Tec(&tec), 0);
  EXPECT_EQ(tec, 1);
  EXPECT_TRUE(cool->FindWindow(1039)->IsEnabled());

  // The power is polled only while the group is open.
  wxTimer tick;
  Expand(DialogClass::Cool, false);
  // The marker text can only disappear if something writes the label, so finding it unchanged
  // after the tick shows that the collapsed group did not write a new power reading.
  cool->FindWindow(1184)->SetLabel("stale");
  wxTimerEvent collapsedTick(tick);
  cool->GetEventHandler()->ProcessEvent(collapsedTick);
  EXPECT_EQ(TextOf(cool, 1184), "stale");
  Expand(DialogClass::Cool, true);
  wxTimerEvent openTick(tick);
  cool->GetEventHandler()->ProcessEvent(openTick);
  EXPECT_NE(TextOf(cool, 1184), "stale");
  EXPECT_TRUE(TextOf(cool, 1184).EndsWith("%"));
}

TEST_F(SettingsGroupsTest, CorrectionCountsAreClampedAndStoredPerKind) {
  vondra::ICam* cam = Attach(SimCamera::Mono);
  ASSERT_NE(cam, nullptr);
  // The three dialogs share the ids of the count edit and of the export button, but the capture
  // button of the flat field is 1570 where the others use 1092. Ids are therefore looked up within
  // one dialog.
  struct Kind {
    DialogClass dialog;
    int capture;
    const char* section;
  };
  for (const Kind& k : {Kind{DialogClass::Dfc, 1092, "CameraDfc"}, Kind{DialogClass::Ffc, 1570, "CameraFfc"},
                        Kind{DialogClass::Fpnc, 1092, "CameraFpnc"}}) {
    SCOPED_TRACE(k.section);
    CCameraBaseDlg* d = pane_->Dialog(k.dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ControlOf<wxTextCtrl>(d, 1039)->GetValue(), "5") << "the default count";
    // No data yet: nothing to switch on or export.
    EXPECT_FALSE(d->FindWindow(1131)->IsEnabled());
    // One number serves for two checks: the click must both store it in the profile and write it
    // back into the edit, so "0" and an empty text turn into a visible 1.
    struct Entry {
      const char* text;
      std::int32_t stored;
    };
    // (The edit takes two digits; longer texts are the rules' test.)
    for (const Entry& e : {Entry{"0", 1}, Entry{"", 1}, Entry{"99", 99}, Entry{"12", 12}}) {
      // ChangeValue sends no text event, so the click on the capture button is the step that
      // reads, clamps and stores the count.
      ControlOf<wxTextCtrl>(d, 1039)->ChangeValue(e.text);
      Click(d, k.capture);
      EXPECT_EQ(profile_->GetInt(k.section, "Num", -1), e.stored) << '"' << e.text << '"';
      EXPECT_EQ(ControlOf<wxTextCtrl>(d, 1039)->GetValue(), wxString::Format("%d", e.stored));
    }
    // A reset of the settings shows 5 again without storing it.
    d->OnSettingsReloaded(1);
    EXPECT_EQ(ControlOf<wxTextCtrl>(d, 1039)->GetValue(), "5");
    // The 12 comes from the last entry of the table above; another order of entries would need
    // another number here.
    EXPECT_EQ(profile_->GetInt(k.section, "Num", -1), 12);
  }
  // A second pane reads the stored count.
  EXPECT_EQ(ClampStoredCorrectionCount(profile_->GetInt("CameraFfc", "Num", 5)), 12);
}

TEST_F(SettingsGroupsTest, FlatFieldCapturedOnTheVignettedFieldMakesThePictureFlat) {
  vondra::ICam* cam = Attach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  int w = 0, h = 0;
  ASSERT_GE(cam->get_Size(&w, &h), 0);
  ASSERT_TRUE(Start(cam));
  // Rows of a 24-bit picture are padded to a multiple of four bytes. A width of 1282 needs 3846
  // bytes and gets 3848, while 1280 needs 3840 and gets no padding.
  const std::size_t pitch = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> image(pitch * h);
  // A fresh picture (the ones already waiting are passed over).
  const auto pull = [&] {
    // Only successful pulls count, and the third one is kept, so pictures taken before the latest
    // change of a setting have been overwritten by then.
    int pulled = 0;
    EXPECT_TRUE(PumpUntil([&] {
      if (cam->pull_image_wait(0, image.data(), 24, 0, nullptr) == S_OK) ++pulled;
      return pulled >= 3;
    }));
    // Returned by value: image is reused by each later pull, so the picture from before the
    // correction has to be a copy of its own.
    return image;
  };
  // Green of (x, y).
  const auto at = [&](const std::vector<std::uint8_t>& img, int x, int y) {
    // Green is the middle byte of a pixel in both RGB and BGR order, so the byte order does not
    // matter. For (2, 2) this is offset pitch * 2 + 7.
    return static_cast<int>(img[pitch * y + static_cast<std::size_t>(x) * 3 + 1]);
  };
  std::vector<std::uint8_t> before = pull();
  const int centre = at(before, w / 2, h / 2), corner = at(before, 2, 2);
  // Without this contrast the flatness check at the end would pass on an uncorrected picture and
  // prove nothing.
  ASSERT_GT(centre - corner, 10) << "the field is vignetted (" << centre << " vs " << corner << ")";

  CCameraBaseDlg* ffc = pane_->Dialog(DialogClass::Ffc);
  ASSERT_NE(ffc, nullptr);
  ControlOf<wxTextCtrl>(ffc, 1039)->ChangeValue("8");
  Click(ffc, 1570);
  // The camera's flat-field events reach the dialog through the live window's routing.
  bool sawProgress = false;
  // The wait ends when the low byte of the option is 2, which means a field is present but off,
  // and the upper half is 0. The progress label is sampled on each round and the flag stays set,
  // because the text is gone again once the capture ends.
  ASSERT_TRUE(PumpUntil([&] {
    // Pictures keep being taken during the wait; their content is of no interest, so the result of
    // the call is ignored.
    cam->pull_image_wait(0, image.data(), 24, 0, nullptr);
    RouteGroupCameraEvent(*pane_, VONDRA_EVENT_FFC);
    sawProgress = sawProgress || TextOf(ffc, 1141).EndsWith(" / 8");
    int word = 0;
    return cam->get_Option(VONDRA_OPTION_FFC, &word) >= 0 && (word & 0xFF) == 2 && (word >> 16) == 0;
  }));
  // The word may have become final after the last event was routed in the loop, so one more event
  // lets the dialog catch up before its controls are checked.
  RouteGroupCameraEvent(*pane_, VONDRA_EVENT_FFC);
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(TextOf(ffc, 1141), "");
  EXPECT_TRUE(ffc->FindWindow(1494)->IsEnabled()) << "data present";
  EXPECT_FALSE(ControlOf<wxCheckBox>(ffc, 1494)->GetValue());
  SetCheck(ffc, 1494, true);
  int word = 0;
  ASSERT_GE(cam->get_Option(VONDRA_OPTION_FFC, &word), 0);
  // Ticking the box changes the low byte from 2, present but off, to 1, present and on.
  EXPECT_EQ(word & 0xFF, 1);

  // Flat: every point within 2 levels of the centre, where the corners lost far more before.
  const std::vector<std::uint8_t> after = pull();
  const int c = at(after, w / 2, h / 2);
  // A black picture would be perfectly flat too, so the centre has to carry some light.
  ASSERT_GT(c, 0);
  // Three points near corners, one near the top right and one well inside the picture cover
  // falloff in different directions. The before value in the message tells how much each point had
  // to be raised.
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{w - 3, 5}, std::pair{9, h - 3}, std::pair{w - 3, h - 3},
                             std::pair{w / 3, h / 4}})
    EXPECT_NEAR(at(after, x, y), c, 2) << x << "," << y << " (before: " << at(before, x, y) << ")";

  // The file goes out, and a camera of another size refuses it by name.
  const std::string path = (dir_.path() / "flat.ffc").string();
  {
    // The hook takes the place of the file dialog for this block only, so a later click cannot
    // reuse its answer by accident.
    ScopedCorrectionFileHook files([&](const CorrectionFileRequest& r) -> std::optional<wxString> {
      EXPECT_TRUE(r.save);
      EXPECT_EQ(r.extension, ".ffc");
      EXPECT_TRUE(r.wildcard.StartsWith("FFC Files|*.ffc|"));
      return wxString::FromUTF8(path);
    });
    Click(ffc, 1131);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(messages_.empty());
  // The colour camera is stopped before the next one is attached, and the dialog is then asked for
  // again so that it is the one serving the new camera.
  cam->stop();
  ASSERT_NE(Attach(SimCamera::Isp), nullptr);
  ffc = pane_->Dialog(DialogClass::Ffc);
  ASSERT_NE(ffc, nullptr);
  {
    ScopedCorrectionFileHook files([&](const CorrectionFileRequest& r) -> std::optional<wxString> {
      EXPECT_FALSE(r.save);
      return wxString::FromUTF8(path);
    });
    Click(ffc, 1101);
  }
  // Exactly one message in the whole test: the export was silent and the import was refused
  // because the file does not fit this camera.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], lorvan_string("ids_dfcimportmis"));
  // Cancelling the dialog does nothing.
  {
    // An empty optional stands for a cancelled dialog; the message count must stay at 1.
    ScopedCorrectionFileHook files([](const CorrectionFileRequest&) { return std::optional<wxString>(); });
    Click(ffc, 1101);
  }
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(SettingsGroupsTest, HistogramArrivesWhileOpenAndLevelsFollowTheEdits) {
  vondra::ICam* cam = Attach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(Start(cam));
  CCameraBaseDlg* dlg = pane_->Dialog(DialogClass::Histogram);
  ASSERT_NE(dlg, nullptr);
  auto* graph = ControlOf<HistogramGraph>(dlg, 1060);
  ASSERT_NE(graph, nullptr);
  // The sum over the luminance bins serves as the detector for a histogram: it is 0 while the
  // graph is empty and positive once data has arrived.
  const auto total = [&] {
    double sum = 0;
    for (float v : graph->Data().luminance) sum += v;
    return sum;
  };
  // Collapsed: no histogram is produced.
  dlg->OnPeriodicUpdate();
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(total(), 0.0);
  Expand(DialogClass::Histogram, true);
  ASSERT_TRUE(PumpUntil([&] {
    // Room for a 24-bit picture of 1280 x 1024, which is 3932160 bytes. The pixels are thrown
    // away; pulling keeps the pictures flowing while the histogram is awaited.
    std::vector<std::uint8_t> sink(1280 * 3 * 1024);
    cam->pull_image_wait(0, sink.data(), 24, 0, nullptr);
    return total() > 0;
  }));
  Expand(DialogClass::Histogram, false);
  // A histogram the camera was already handing over when the group closed still arrives.
  for (int i = 0; i < 10; ++i) {
    std::vector<std::uint8_t> sink(1280 * 3 * 1024);
    cam->pull_image_wait(0, sink.data(), 24, 0, nullptr);
    Pump();
  }
  // The clear has to come after the rounds that let a late histogram in. Clearing first would let
  // that late one fill the graph again and fail the check below.
  graph->ClearHistogram();
  for (int i = 0; i < 20; ++i) {
    std::vector<std::uint8_t> sink(1280 * 3 * 1024);
    cam->pull_image_wait(0, sink.data(), 24, 0, nullptr);
    Pump();
  }
  EXPECT_EQ(total(), 0.0) << "collapsing stops the histogram";

  // Colour: four channel entries, all three colours at first.
  auto* channels = ControlOf<wxChoice>(dlg, 1106);
  ASSERT_EQ(channels->GetCount(), 4u);
  EXPECT_EQ(channels->GetSelection(), 3);
  // With all colours selected the edits show the widest range: the smallest low, 10 of 10, 20 and
  // 30, and the largest high, 250 of 250, 240 and 230.
  const std::uint16_t low[4] = {10, 20, 30, 0}, high[4] = {250, 240, 230, 255};
  ASSERT_GE(cam->put_LevelRange(low, high), 0);
  dlg->OnSettingsReloaded(0);
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1039)->GetValue(), "10");
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1041)->GetValue(), "250");
  // The typed low of 255 lies above the shown high of 250, so the two trade places and 250 to 255
  // is written to all three colours.
  Enter(dlg, 1039, "255");
  std::uint16_t l[4] = {}, hgh[4] = {};
  ASSERT_GE(cam->get_LevelRange(l, hgh), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(l[c], 250) << c;
    EXPECT_EQ(hgh[c], 255) << c;
  }
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1039)->GetValue(), "250");
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1041)->GetValue(), "255");

  // "Disabled" sends the full range and keeps the edits; "manual" applies them again.
  Choose(dlg, 1053, 0, wxEVT_COMBOBOX);
  ASSERT_GE(cam->get_LevelRange(l, hgh), 0);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(hgh[0], 255);
  // The camera now has 0 to 255 while the edit still says 250; the edits are what "manual" sends
  // back a few lines below.
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1039)->GetValue(), "250");
  EXPECT_FALSE(dlg->FindWindow(1039)->IsEnabled());
  EXPECT_FALSE(graph->MarkersEnabled());
  Choose(dlg, 1053, 1, wxEVT_COMBOBOX);
  ASSERT_GE(cam->get_LevelRange(l, hgh), 0);
  EXPECT_EQ(l[1], 250);
  EXPECT_TRUE(graph->MarkersEnabled());

  // One channel: typing a high below its low swaps them.
  Choose(dlg, 1106, 1);
  EXPECT_EQ(graph->Channel(), kChannelGreen);
  // Green stands at 250 to 255 here. A high of 0 would lie below its low of 250, so the pair
  // becomes 0 to 250.
  Enter(dlg, 1041, "0");
  ASSERT_GE(cam->get_LevelRange(l, hgh), 0);
  EXPECT_EQ(l[1], 0);
  EXPECT_EQ(hgh[1], 250);
  EXPECT_EQ(l[0], 250) << "other channels keep theirs";

  // Dragging the high marker of the green channel to the middle.
  graph->DragMarker(graph->XOf(250), graph->XOf(128));
  ASSERT_GE(cam->get_LevelRange(l, hgh), 0);
  EXPECT_EQ(hgh[1], 128);
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1041)->GetValue(), "128");

  // The scale is remembered.
  Choose(dlg, 1072, 1);
  EXPECT_EQ(profile_->GetInt("CameraHistogram", "Type", -1), 1);
  EXPECT_FALSE(graph->Linear());
}

TEST_F(SettingsGroupsTest, HistogramOnceRunsEveryTimeItIsChosen) {
  vondra::ICam* cam = Attach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(Start(cam));
  CCameraBaseDlg* dlg = pane_->Dialog(DialogClass::Histogram);
  ASSERT_NE(dlg, nullptr);
  Expand(DialogClass::Histogram, true);
  for (int i = 0; i < 5; ++i) {
    std::vector<std::uint8_t> sink(1280 * 3 * 1024);
    cam->pull_image_wait(0, sink.data(), 24, 0, nullptr);
    Pump();
  }
  // A combo box whose current entry is picked again may report only that its list closed. Sending
  // the selection and then the close-up event covers the path that a repeated choice depends on.
  const auto once = [&] {
    Choose(dlg, 1053, 2, wxEVT_COMBOBOX);
    wxCommandEvent closed(wxEVT_COMBOBOX_CLOSEUP, 1053);
    closed.SetEventObject(dlg->FindWindow(1053));
    dlg->FindWindow(1053)->GetEventHandler()->ProcessEvent(closed);
  };
  // The range 1 to 2 is kept as a recognisable value set by hand: if the second "once" did
  // nothing, the camera would still hold it and the comparison with the first result would fail.
  const std::uint16_t manualLow[4] = {1, 1, 1, 0}, manualHigh[4] = {2, 2, 2, 255};
  std::uint16_t firstLow[4] = {}, firstHigh[4] = {}, l[4] = {}, h[4] = {};
  ASSERT_GE(cam->put_LevelRange(manualLow, manualHigh), 0);
  once();
  ASSERT_GE(cam->get_LevelRange(firstLow, firstHigh), 0);
  EXPECT_NE(firstHigh[0], 2) << "the automatic range replaced the one set by hand";
  // The edit shows one number for three colours, the largest of their highs, so the expected text
  // is built the same way.
  const unsigned shownHigh = std::max({firstHigh[0], firstHigh[1], firstHigh[2]});  // all three colours
  EXPECT_EQ(ControlOf<wxTextCtrl>(dlg, 1041)->GetValue(), wxString::Format("%u", shownHigh));
  // Set by hand again, then "once" chosen a second time while it is still selected.
  ASSERT_GE(cam->put_LevelRange(manualLow, manualHigh), 0);
  once();
  ASSERT_GE(cam->get_LevelRange(l, h), 0);
  // The simulated scene does not change between the two runs, so the automatic range must come out
  // the same for each colour.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(l[c], firstLow[c]) << c;
    EXPECT_EQ(h[c], firstHigh[c]) << c;
  }
  EXPECT_TRUE(dlg->FindWindow(1039)->IsEnabled());
}

TEST_F(SettingsGroupsTest, MonoHistogramListsOnlyGrey) {
  vondra::ICam* cam = Attach(SimCamera::Mono);
  ASSERT_NE(cam, nullptr);
  CCameraBaseDlg* dlg = pane_->Dialog(DialogClass::Histogram);
  ASSERT_NE(dlg, nullptr);
  auto* channels = ControlOf<wxChoice>(dlg, 1106);
  ASSERT_EQ(channels->GetCount(), 1u);
  EXPECT_EQ(channels->GetString(0), lorvan_string("ids_gray"));
  // The only list entry has index 0 but stands for the grey channel, so the list index must be
  // translated before it reaches the graph.
  Choose(dlg, 1106, 0);
  auto* graph = ControlOf<HistogramGraph>(dlg, 1060);
  EXPECT_EQ(graph->Channel(), kChannelGrey);
  EXPECT_TRUE(graph->Mono());
  // Without a camera every control is disabled.
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  Pump();
  EXPECT_FALSE(dlg->FindWindow(1039)->IsEnabled());
  EXPECT_FALSE(graph->MarkersEnabled());
}

}  // namespace
}  // namespace lumavist::camerapane
