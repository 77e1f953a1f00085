// The trigger group on the camera library's simulated camera that takes triggers, beside a
// real live window: the radios switch the camera between free-running video and software
// triggers, and Single, Loop and Multiple make exactly the frames they ask for, which the
// live window hands back to the group to end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/trigger_dialog.h"
#include "lorvan/lorvan.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;
using capture::TriggerMode;
using capture::TriggerRun;

class TriggerGroupLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("trigger_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  TriggerGroupLive() : LivePaneTest("camerapane-trigger") {}
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.trigger.state = &context_.capture.trigger;
    env.trigger.statusText = [this] {
      if (frame_) frame_->UpdateStatusText();
    };
    env.trigger.exposureProgress = [this](std::uint32_t tenths, std::int32_t mode) {
      countdowns_.push_back({tenths, mode});
      if (frame_) frame_->StartExposureProgress(tenths, static_cast<frames::CountdownMode>(mode));
    };
    env.liveWindowExists = [this] { return frame_ != nullptr; };
    env.trigger.startTriggerRecording = [this] { return frame_ && frame_->StartTriggerRecording(); };
    env.trigger.stopTriggerRecording = [this] {
      if (frame_) frame_->StopTriggerRecording();
    };
    env.trigger.openTriggerSheet = [this] { ++sheetsOpened_; };
    env.trigger.sequence = &sequence_;
    PostToTheLiveWindow(env);
  }
  void ExtendHost(frames::LiveFrameHost& host) override {
    host.triggerFrame = [this](bool arrived) { return pane_->OnTriggerFrame(arrived); };
    // The engine's recording state reaches the pane as the program's main frame hands it on.
    host.recordingState = [this](bool on) { pane_->BroadcastStateMask(on, kStateRecording); };
    host.paneState = [this](bool set, std::uint32_t bits) { pane_->BroadcastStateMask(set, bits); };
  }

  // The simulated trigger camera in a live window, and its trigger group.
  CCameraTriggerDlg* OpenTriggerCamera() {
    RavekDeviceEntry* list = ravek_enum_device();
    std::optional<frames::LiveDevice> device;
    for (const RavekDeviceEntry* e = list; e && e->id; ++e)
      if (e->kind == RAVEK_KIND_CAMERA_LIBRARY && e->model &&
          (static_cast<const VondraModel*>(e->model)->flags & VONDRA_FLAG_TRIGGER_SOFTWARE))
        device = frames::LiveDevice{wxString::FromUTF8(platform::Utf16ToUtf8(e->id)),
                                    wxString::FromUTF8(platform::Utf16ToUtf8(e->name)), RAVEK_KIND_CAMERA_LIBRARY, 0, 0};
    ravek_free_dsvi(list);
    EXPECT_TRUE(device);
    if (!device) return nullptr;
    Open(*device);
    EXPECT_TRUE(IsTriggerDevice(pane_->DeviceType())) << pane_->DeviceType();
    DialogClass c = pane_->DeviceType() == kDeviceTrigger2       ? DialogClass::Trigger13
                    : pane_->DeviceType() == kDeviceTriggerNoGain ? DialogClass::Trigger15
                                                                  : DialogClass::Trigger8;
    return dynamic_cast<CCameraTriggerDlg*>(pane_->Dialog(c));
  }
  vondra::ICam* Camera() const { return static_cast<vondra::ICam*>(ravek_get_interface(frame_->Capture(), nullptr)); }
  // A click as the control makes it; `pump`: the events it leads to are handled before it
  // returns (a run's frames may then have ended it already).
  void Click(wxWindow* dialog, int id, bool pump = true) {
    wxWindow* w = dialog->FindWindow(id);
    ASSERT_NE(w, nullptr) << id;
    ASSERT_TRUE(w->IsEnabled()) << id;
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
      radio->SetValue(true);
      wxCommandEvent e(wxEVT_RADIOBUTTON, id);
      e.SetEventObject(radio);
      e.SetInt(1);
      radio->ProcessWindowEvent(e);
    } else {
      wxCommandEvent e(wxEVT_BUTTON, id);
      e.SetEventObject(w);
      w->ProcessWindowEvent(e);
    }
    if (pump) Pump();
  }
  // Frames stop coming: no new one for a second (those taken before may still be queued).
  bool FramesSettle() {
    std::uint64_t last = frame_->FramesAnnounced();
    auto since = std::chrono::steady_clock::now();
    return PumpFor([&] {
      const std::uint64_t now = frame_->FramesAnnounced();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since > 1s;
    }, 30s);
  }
  std::pair<std::int32_t, std::int32_t> EngineTrigger() const {
    std::int32_t mode = -1, state = -1;
    ravek_get_trigger(frame_->Capture(), &mode, &state);
    return {mode, state};
  }
  capture::TriggerState& State() { return context_.capture.trigger; }

  testsupport::ScopedEnv triggerCamera_{"VONDRA_SIMULATE", "usb-trigger/fps=20"};
  std::vector<std::pair<std::uint32_t, std::int32_t>> countdowns_;
  int sheetsOpened_ = 0;
  capture::LiveTriggerSequence sequence_;
};

TEST_F(TriggerGroupLive, TheRadiosSwitchTheCameraAndTheFaces) {
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->TriggerFaceShown());
  EXPECT_TRUE(g->FindWindow(CCameraTriggerDlg::kIdAuto)->IsShown());
  // The source list of a model without I/O lines: software, then external.
  auto* source = dynamic_cast<wxChoice*>(g->FindWindow(CCameraTriggerDlg::kIdSource));
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->GetCount(), 2u);
  EXPECT_EQ(source->GetString(0), lorvan_string("ids_sw"));
  EXPECT_EQ(source->GetSelection(), 0);

  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  EXPECT_EQ(State().mode, TriggerMode::Software);
  EXPECT_EQ(State().run, TriggerRun::Idle);
  EXPECT_TRUE(g->TriggerFaceShown());
  EXPECT_FALSE(g->FindWindow(CCameraTriggerDlg::kIdAuto)->IsShown());
  EXPECT_EQ(EngineTrigger(), std::make_pair(1, 0));
  int option = -1;
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_TRIGGER, &option), 0);
  EXPECT_EQ(option, 1);
  // The trigger face's exposure shows what the sensor uses; the run buttons are usable.
  std::uint32_t real = 0;
  ASSERT_GE(Camera()->get_RealExpoTime(&real), 0);
  EXPECT_EQ(g->ReadExposureFields(), real);
  for (int id : {CCameraTriggerDlg::kIdSingle, CCameraTriggerDlg::kIdLoop, CCameraTriggerDlg::kIdMultiple})
    EXPECT_TRUE(g->FindWindow(id)->IsEnabled()) << id;
  // Without triggers the camera makes no frames.
  ASSERT_TRUE(FramesSettle());
  const std::uint64_t still = frame_->FramesAnnounced();
  PumpFor([] { return false; }, 500ms);
  EXPECT_EQ(frame_->FramesAnnounced(), still);

  // External source: mode 2, the software runs are off.
  source->SetSelection(1);
  wxCommandEvent choose(wxEVT_CHOICE, CCameraTriggerDlg::kIdSource);
  choose.SetEventObject(source);
  source->ProcessWindowEvent(choose);
  Pump();
  EXPECT_EQ(State().mode, TriggerMode::External);
  EXPECT_EQ(EngineTrigger().first, 2);
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_TRIGGER, &option), 0);
  EXPECT_EQ(option, 2);
  EXPECT_FALSE(g->FindWindow(CCameraTriggerDlg::kIdSingle)->IsEnabled());
  EXPECT_EQ(profile_->GetInt("CameraTrigger", "Source", -1), 1);

  // Video mode: free-running frames again, the video face back.
  Click(g, CCameraTriggerDlg::kIdVideoMode);
  EXPECT_EQ(State().mode, TriggerMode::Video);
  EXPECT_FALSE(g->TriggerFaceShown());
  EXPECT_EQ(EngineTrigger(), std::make_pair(0, 0));
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_TRIGGER, &option), 0);
  EXPECT_EQ(option, 0);
  const std::uint64_t before = frame_->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= before + 5; }, 30s));
  source->SetSelection(0);
  profile_->WriteInt("CameraTrigger", "Source", 0);
}

// Single makes one frame, Multiple its count, Loop frames until it is pressed again; each
// run ends with its button's caption back and the engine told.
TEST_F(TriggerGroupLive, EachRunMakesExactlyItsFrames) {
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  auto* single = dynamic_cast<wxButton*>(g->FindWindow(CCameraTriggerDlg::kIdSingle));
  auto* multiple = dynamic_cast<wxButton*>(g->FindWindow(CCameraTriggerDlg::kIdMultiple));
  ASSERT_TRUE(single && multiple);
  const wxString singleCaption = single->GetLabel(), multipleCaption = multiple->GetLabel();
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  ASSERT_EQ(State().mode, TriggerMode::Software);
  ASSERT_TRUE(FramesSettle());

  struct Run {
    int button;
    const char* count;
    std::uint64_t frames;
  } runs[] = {{CCameraTriggerDlg::kIdSingle, nullptr, 1}, {CCameraTriggerDlg::kIdMultiple, "5", 5},
              {CCameraTriggerDlg::kIdSingle, nullptr, 1}};
  for (const Run& r : runs) {
    SCOPED_TRACE(::testing::Message() << "button " << r.button);
    if (r.count) dynamic_cast<wxTextCtrl*>(g->FindWindow(CCameraTriggerDlg::kIdCount))->SetValue(r.count);
    const std::uint64_t before = frame_->FramesAnnounced();
    countdowns_.clear();
    Click(g, r.button, false);
    EXPECT_NE(State().run, TriggerRun::Idle);
    EXPECT_EQ(g->FindWindow(r.button)->GetLabel(), lorvan_string("ids_stop"));
    EXPECT_EQ(EngineTrigger().second, r.button == CCameraTriggerDlg::kIdSingle ? 1 : 4);
    // The countdown starts with the run: restarted for each frame of a single trigger, one
    // countdown for a count the camera takes at once.
    ASSERT_FALSE(countdowns_.empty());
    EXPECT_EQ(countdowns_.back().second, r.button == CCameraTriggerDlg::kIdSingle ? 2 : 1);
    ASSERT_TRUE(PumpFor([&] { return State().run == TriggerRun::Idle; }, 30s));
    ASSERT_TRUE(FramesSettle());
    EXPECT_EQ(frame_->FramesAnnounced() - before, r.frames);
    if (r.count) {
      EXPECT_EQ(State().received, r.frames);
    }
    EXPECT_EQ(single->GetLabel(), singleCaption);
    EXPECT_EQ(multiple->GetLabel(), multipleCaption);
    EXPECT_EQ(EngineTrigger(), std::make_pair(1, 0));
    EXPECT_TRUE(single->IsEnabled());
  }
  EXPECT_EQ(profile_->GetInt("CameraTrigger", "SeqNum", 0), 5);

  // Loop: frames until stopped, and none after.
  const std::uint64_t before = frame_->FramesAnnounced();
  Click(g, CCameraTriggerDlg::kIdLoop, false);
  EXPECT_EQ(State().run, TriggerRun::Loop);
  EXPECT_FALSE(single->IsEnabled());
  EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= before + 6; }, 30s));
  EXPECT_EQ(State().run, TriggerRun::Loop);
  Click(g, CCameraTriggerDlg::kIdLoop);
  EXPECT_EQ(State().run, TriggerRun::Idle);
  ASSERT_TRUE(FramesSettle());
  const std::uint64_t stopped = frame_->FramesAnnounced();
  PumpFor([] { return false; }, 500ms);
  EXPECT_EQ(frame_->FramesAnnounced(), stopped);
  Click(g, CCameraTriggerDlg::kIdVideoMode);
}

// The trigger face's fields: seconds and milliseconds with a fraction, microseconds whole;
// a field that is not a number refuses the run with a message and the focus on it; a count
// outside 1..65534 refuses it too and keeps the stored count.
TEST_F(TriggerGroupLive, FieldsAndCountAreCheckedBeforeARun) {
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  auto field = [&](int id) { return dynamic_cast<wxTextCtrl*>(g->FindWindow(id)); };
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
    boxes.push_back(q);
    return wxOK;
  });
  field(CCameraTriggerDlg::kIdSeconds)->ChangeValue("0.0025");
  field(CCameraTriggerDlg::kIdMilliseconds)->ChangeValue("");
  field(CCameraTriggerDlg::kIdMicroseconds)->ChangeValue("7");
  EXPECT_EQ(g->ReadExposureFields(), 2507u);
  EXPECT_TRUE(boxes.empty());
  field(CCameraTriggerDlg::kIdSeconds)->ChangeValue("2x");
  EXPECT_EQ(g->ReadExposureFields(), 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, lorvan_string("ids_exptimeinvalid"));
  // A refused field starts nothing.
  Click(g, CCameraTriggerDlg::kIdSingle);
  EXPECT_EQ(State().run, TriggerRun::Idle);
  field(CCameraTriggerDlg::kIdSeconds)->ChangeValue("0");
  field(CCameraTriggerDlg::kIdMilliseconds)->ChangeValue("10");
  field(CCameraTriggerDlg::kIdMicroseconds)->ChangeValue("0");
  boxes.clear();
  profile_->WriteInt("CameraTrigger", "SeqNum", 4);
  field(CCameraTriggerDlg::kIdCount)->ChangeValue("70000");
  Click(g, CCameraTriggerDlg::kIdMultiple);
  EXPECT_EQ(State().run, TriggerRun::Idle);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.Find("65534"), wxNOT_FOUND) << boxes[0].text;
  EXPECT_EQ(profile_->GetInt("CameraTrigger", "SeqNum", 0), 4);
  // A valid run applies the typed exposure to the trigger mode.
  field(CCameraTriggerDlg::kIdCount)->ChangeValue("2");
  Click(g, CCameraTriggerDlg::kIdMultiple);
  EXPECT_EQ(g->TriggerExposure(), 10000u);
  ASSERT_TRUE(PumpFor([&] { return State().run == TriggerRun::Idle; }, 30s));
  EXPECT_EQ(State().received, 2u);
  Click(g, CCameraTriggerDlg::kIdVideoMode);
}

// The three variants: the gain controls only where there is gain, the snap list only in
// the variant of two lists; the trigger face in the video face's place with the group ending
// below it; without a camera everything is off. A narrower group shares the lost width
// among the exposure fields and divides the bottom row into three.
TEST_F(TriggerGroupLive, EachVariantHasItsControlsAndOneFaceInPlace) {
  const CameraPaneContext none;
  struct Variant {
    bool single, gain;
  } variants[] = {{true, true}, {false, true}, {true, false}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(::testing::Message() << "single " << v.single << " gain " << v.gain);
    auto* d = new CCameraTriggerDlg(none, v.single, v.gain);
    ASSERT_TRUE(d->CreateInPane(parent_));
    for (int id : {CCameraTriggerDlg::kIdGain, CCameraTriggerDlg::kIdGainButton, CCameraTriggerDlg::kIdGainField,
                   CCameraTriggerDlg::kIdGainFieldLabel, CCameraTriggerDlg::kIdGainLabel})
      EXPECT_EQ(d->FindWindow(id) != nullptr, v.gain) << id;
    EXPECT_EQ(d->FindWindow(CCameraTriggerDlg::kIdStillResolution) != nullptr, !v.single);
    EXPECT_EQ(d->AnchorRectOf(CCameraTriggerDlg::kIdStillResolution).has_value(), !v.single);
    const wxWindow* source = d->FindWindow(CCameraTriggerDlg::kIdSourceLabel);
    const wxWindow* autoBox = d->FindWindow(CCameraTriggerDlg::kIdAuto);
    EXPECT_EQ(source->GetPosition().y, autoBox->GetPosition().y);
    const wxRect multiple = d->FindWindow(CCameraTriggerDlg::kIdMultiple)->GetRect();
    const wxRect defaults = d->FindWindow(CCameraTriggerDlg::kIdDefaults)->GetRect();
    const int lowest = std::max(multiple.GetBottom(), defaults.GetBottom());
    EXPECT_GT(d->GetClientSize().y, lowest);
    EXPECT_LT(d->GetClientSize().y, lowest + 40);
    EXPECT_FALSE(d->TriggerFaceShown());
    EXPECT_TRUE(autoBox->IsShown());
    for (int id : {CCameraTriggerDlg::kIdSnap, CCameraTriggerDlg::kIdRecord, CCameraTriggerDlg::kIdVideoMode,
                   CCameraTriggerDlg::kIdTriggerMode, CCameraTriggerDlg::kIdAuto, CCameraTriggerDlg::kIdSingle})
      EXPECT_FALSE(d->FindWindow(id)->IsEnabled()) << id;

    const int seconds = d->AnchorRectOf(CCameraTriggerDlg::kIdSeconds)->Width();
    const int micro = d->AnchorRectOf(CCameraTriggerDlg::kIdMicroseconds)->left;
    d->SetClientSize(d->InitialRect().Width() - 60, d->GetClientSize().y);
    d->Relayout();
    const int part = v.gain ? 60 / 4 : 60 / 3;
    EXPECT_EQ(d->FindWindow(CCameraTriggerDlg::kIdSeconds)->GetSize().x, seconds - part);
    EXPECT_EQ(d->FindWindow(CCameraTriggerDlg::kIdMicroseconds)->GetPosition().x, micro - 2 * part);
    const wxRect m = d->FindWindow(CCameraTriggerDlg::kIdMultiple)->GetRect();
    const wxRect o = d->FindWindow(CCameraTriggerDlg::kIdTriggerOptions)->GetRect();
    EXPECT_EQ(m.width, o.width);
    EXPECT_LE(o.GetRight(), d->GetClientSize().x);
    EXPECT_LT(m.GetRight(), d->FindWindow(CCameraTriggerDlg::kIdCount)->GetPosition().x);
    d->Destroy();
    Pump();
  }
}

// Each variant in each face as the toolkit draws it: no shown control covers another (a
// toolkit list is taller than the template's row), every label and check box is as wide as
// its text, sliders get the height they need to be drawn, and no control reaches below the group.
TEST_F(TriggerGroupLive, NeitherFaceOfAnyVariantOverlapsAndEveryTextFits) {
  const CameraPaneContext none;
  struct Variant {
    bool single, gain;
  } variants[] = {{true, true}, {false, true}, {true, false}};
  for (const Variant& v : variants) {
    auto* d = new CCameraTriggerDlg(none, v.single, v.gain);
    ASSERT_TRUE(d->CreateInPane(parent_));
    d->Show();
    for (const bool trigger : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "single " << v.single << " gain " << v.gain << " trigger face " << trigger);
      for (const bool face : {!trigger, trigger})
        for (int id : d->FaceControls(face))
          if (wxWindow* w = d->FindWindow(id)) w->Show(face == trigger);
      Pump();
      EXPECT_EQ(d->TriggerFaceShown(), trigger);
      for (wxWindow* child : d->GetChildren()) {
        if (!child->IsShown()) continue;
        EXPECT_LE(child->GetRect().GetBottom(), d->GetClientSize().y) << child->GetId();
        if (auto* slider = dynamic_cast<wxSlider*>(child)) {
          EXPECT_GE(slider->GetSize().y, slider->GetBestSize().y) << slider->GetId();
        }
        if (dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxRadioButton*>(child) ||
            dynamic_cast<wxStaticText*>(child)) {
          EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << child->GetId() << " \"" << child->GetLabel() << '"';
        }
        for (wxWindow* other : d->GetChildren())
          if (other->IsShown() && child->GetId() < other->GetId()) {
            EXPECT_FALSE(child->GetRect().Intersects(other->GetRect()))
                << child->GetId() << " \"" << child->GetLabel() << "\" " << child->GetRect().y << "+"
                << child->GetRect().height << " and " << other->GetId() << " \"" << other->GetLabel() << "\" "
                << other->GetRect().y << "+" << other->GetRect().height;
          }
      }
    }
    d->Destroy();
    Pump();
  }
}

// Video mode: the capture formats the 8-bit camera offers (a stored RGB48 falls back to
// RGB24), a resolution chosen in the list reaches the live picture, and auto exposure is
// suspended while a stitch runs and comes back after it.
TEST_F(TriggerGroupLive, FormatsResolutionsAndAutoExposureInVideoMode) {
  profile_->WriteInt("CameraTrigger", "eCapture", 2);
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  auto* formats = dynamic_cast<wxChoice*>(g->FindWindow(CCameraTriggerDlg::kIdFormat));
  ASSERT_NE(formats, nullptr);
  ASSERT_EQ(formats->GetCount(), 2u);
  EXPECT_EQ(formats->GetString(0), "RGB24");
  EXPECT_EQ(formats->GetString(1), "RAW");
  EXPECT_EQ(formats->GetSelection(), 0);
  EXPECT_EQ(g->CaptureFormat(), 0);
  formats->SetSelection(1);
  wxCommandEvent pick(wxEVT_CHOICE, CCameraTriggerDlg::kIdFormat);
  pick.SetEventObject(formats);
  formats->ProcessWindowEvent(pick);
  EXPECT_EQ(g->CaptureFormat(), 1);
  EXPECT_EQ(pane_->GetCaptureFormat(), 1);
  EXPECT_EQ(profile_->GetInt("CameraTrigger", "eCapture", -1), 1);

  auto* sizes = dynamic_cast<wxChoice*>(g->FindWindow(CCameraTriggerDlg::kIdResolution));
  ASSERT_NE(sizes, nullptr);
  ASSERT_GE(sizes->GetCount(), 2u);
  EXPECT_TRUE(sizes->IsEnabled());
  int w = 0, h = 0;
  ASSERT_GE(Camera()->get_Resolution(1, &w, &h), 0);
  sizes->SetSelection(1);
  wxCommandEvent size(wxEVT_CHOICE, CCameraTriggerDlg::kIdResolution);
  size.SetEventObject(sizes);
  sizes->ProcessWindowEvent(size);
  EXPECT_TRUE(PumpFor([&] {
    std::int32_t vw = 0, vh = 0;
    return ravek_video_size(frame_->Capture(), &vw, &vh) && vw == w && vh == h;
  }, 30s));

  auto* autoBox = dynamic_cast<wxCheckBox*>(g->FindWindow(CCameraTriggerDlg::kIdAuto));
  ASSERT_NE(autoBox, nullptr);
  ASSERT_TRUE(autoBox->GetValue());
  pane_->BroadcastStateMask(true, kStateLiveStitch);
  EXPECT_FALSE(autoBox->GetValue());
  int on = 1;
  ASSERT_GE(Camera()->get_AutoExpoEnable(&on), 0);
  EXPECT_EQ(on, 0);
  pane_->BroadcastStateMask(false, kStateLiveStitch);
  EXPECT_TRUE(autoBox->GetValue());
  ASSERT_GE(Camera()->get_AutoExpoEnable(&on), 0);
  EXPECT_EQ(on, 1);
  profile_->WriteInt("CameraTrigger", "eCapture", 0);
}

// Record in trigger mode records the triggered frames, one trigger at a time, into the next
// record file: with a frame limit the file holds exactly the limit's frames and the run ends
// with it (no trigger after); without one the second Record ends both. A recording the engine
// cannot start leaves the run idle and triggers nothing; Record is off while another run goes
// and with external triggers alone.
TEST_F(TriggerGroupLive, RecordInTriggerModeRecordsExactlyTheTriggeredFrames) {
  const std::filesystem::path folder = dir_.path() / "rec";
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  ASSERT_TRUE(context_.profile->WriteString("Record", "Path", wxString::FromUTF8(folder.string())));
  context_.edition.switches.ascom = true;
  context_.settings.recordRenameDlg = false;
  context_.settings.record.title = "T";
  context_.settings.record.format = 6;  // counter names
  context_.settings.record.subdir = 0;
  context_.settings.record.ext = 0;  // SER
  context_.settings.record.limitFrameOn = true;
  context_.settings.record.limitFrame = 4;
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  auto* record = dynamic_cast<wxButton*>(g->FindWindow(CCameraTriggerDlg::kIdRecord));
  ASSERT_NE(record, nullptr);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  ASSERT_EQ(State().mode, TriggerMode::Software);
  ASSERT_TRUE(FramesSettle());
  EXPECT_TRUE(record->IsEnabled());
  const auto recording = [&] { return ravek_fcapturing(frame_->Capture()) != 0; };
  // The frame count of a SER file's header (offset 38), after its 14-byte file id.
  const auto serFrames = [](const std::filesystem::path& path) -> std::int64_t {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 178 || std::memcmp(bytes.data(), "LUCAM-RECORDER", 14) != 0) return -1;
    std::int32_t n = 0;
    std::memcpy(&n, bytes.data() + 38, 4);
    return n;
  };
  const auto files = [&] {
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
      for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  // With the limit: four frames, one file, the run over when the engine ends the file.
  Click(g, CCameraTriggerDlg::kIdRecord, false);
  EXPECT_EQ(State().run, TriggerRun::CaptureOnTrigger);
  EXPECT_TRUE(recording());
  EXPECT_EQ(EngineTrigger(), std::make_pair(1, 3));
  for (int id : {CCameraTriggerDlg::kIdSingle, CCameraTriggerDlg::kIdLoop, CCameraTriggerDlg::kIdMultiple,
                 CCameraTriggerDlg::kIdTriggerOptions})
    EXPECT_FALSE(g->FindWindow(id)->IsEnabled()) << id;
  EXPECT_TRUE(record->IsEnabled());
  ASSERT_TRUE(PumpFor([&] { return !recording() && State().run == TriggerRun::Idle; }, 30s));
  ASSERT_TRUE(FramesSettle());
  const std::uint64_t ended = frame_->FramesAnnounced();
  PumpFor([] { return false; }, 500ms);
  EXPECT_EQ(frame_->FramesAnnounced(), ended) << "the camera is triggered on after the recording ended";
  EXPECT_EQ(files(), std::vector<std::string>{"T-0001.ser"});
  EXPECT_EQ(serFrames(folder / "T-0001.ser"), 4);
  EXPECT_EQ(EngineTrigger(), std::make_pair(1, 0));
  EXPECT_EQ(record->GetLabel(), lorvan_string("ids_record"));

  // Without a limit: frames until Record is pressed again; the file keeps every frame recorded.
  context_.settings.record.limitFrameOn = false;
  Click(g, CCameraTriggerDlg::kIdRecord, false);
  ASSERT_EQ(State().run, TriggerRun::CaptureOnTrigger);
  EXPECT_EQ(record->GetLabel(), lorvan_string("ids_stoprecord"));
  ASSERT_TRUE(PumpFor([&] { return ravek_get_framecount(frame_->Capture()) >= 3; }, 30s));
  Click(g, CCameraTriggerDlg::kIdRecord);
  EXPECT_EQ(State().run, TriggerRun::Idle);
  EXPECT_FALSE(recording());
  const std::int32_t written = ravek_get_framecount(frame_->Capture());
  EXPECT_GE(written, 3);
  EXPECT_EQ(files(), (std::vector<std::string>{"T-0001.ser", "T-0002.ser"}));
  EXPECT_EQ(serFrames(folder / "T-0002.ser"), written);
  ASSERT_TRUE(FramesSettle());
  const std::uint64_t stopped = frame_->FramesAnnounced();
  PumpFor([] { return false; }, 500ms);
  EXPECT_EQ(frame_->FramesAnnounced(), stopped);
  EXPECT_TRUE(g->FindWindow(CCameraTriggerDlg::kIdSingle)->IsEnabled());

  // A record folder that is a file: nothing records (no file in the working folder either),
  // the run stays idle, no frame comes.
  const std::filesystem::path blocked = dir_.path() / "blocked";
  std::ofstream(blocked) << "x";
  ASSERT_TRUE(context_.profile->WriteString("Record", "Path", wxString::FromUTF8(blocked.string())));
  Click(g, CCameraTriggerDlg::kIdRecord);
  EXPECT_EQ(State().run, TriggerRun::Idle);
  EXPECT_FALSE(recording());
  EXPECT_FALSE(std::filesystem::exists("T-0003.ser"));
  PumpFor([] { return false; }, 500ms);
  EXPECT_EQ(frame_->FramesAnnounced(), stopped);
  EXPECT_TRUE(record->IsEnabled());

  // Another run owns the triggers: Record waits for it.
  Click(g, CCameraTriggerDlg::kIdLoop, false);
  EXPECT_FALSE(record->IsEnabled());
  Click(g, CCameraTriggerDlg::kIdLoop);
  EXPECT_TRUE(record->IsEnabled());
  // External triggers alone: nothing to record on command.
  auto* source = dynamic_cast<wxChoice*>(g->FindWindow(CCameraTriggerDlg::kIdSource));
  source->SetSelection(1);
  wxCommandEvent choose(wxEVT_CHOICE, CCameraTriggerDlg::kIdSource);
  choose.SetEventObject(source);
  source->ProcessWindowEvent(choose);
  Pump();
  ASSERT_EQ(State().mode, TriggerMode::External);
  EXPECT_FALSE(record->IsEnabled());
  source->SetSelection(0);
  source->ProcessWindowEvent(choose);
  profile_->WriteInt("CameraTrigger", "Source", 0);
  Click(g, CCameraTriggerDlg::kIdVideoMode);
  EXPECT_TRUE(record->IsEnabled());
}

// Options... of the trigger face opens the trigger sheet in trigger mode while no software
// run goes (the sheet changes what a run works with).
TEST_F(TriggerGroupLive, OptionsOpenTheSheetOnlyBetweenRuns) {
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  wxWindow* options = g->FindWindow(CCameraTriggerDlg::kIdTriggerOptions);
  ASSERT_NE(options, nullptr);
  EXPECT_FALSE(options->IsEnabled());
  g->OnTriggerOptions();
  EXPECT_EQ(sheetsOpened_, 0);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  EXPECT_TRUE(options->IsEnabled());
  Click(g, CCameraTriggerDlg::kIdTriggerOptions);
  EXPECT_EQ(sheetsOpened_, 1);
  Click(g, CCameraTriggerDlg::kIdLoop, false);
  EXPECT_FALSE(options->IsEnabled());
  g->OnTriggerOptions();
  EXPECT_EQ(sheetsOpened_, 1);
  Click(g, CCameraTriggerDlg::kIdLoop);
  EXPECT_TRUE(options->IsEnabled());
  Click(g, CCameraTriggerDlg::kIdVideoMode);
  EXPECT_FALSE(options->IsEnabled());
}

// A sequence stepped by the program: Multiple with a count of 6 over three steps (delays 0,
// 2 s, 0) applies steps 0, 1, 2, 0, 1, 2 in turn, each with its own exposure, and counts the
// 2-second delay down before each step 1; step 0 runs with the fields' exposure.
TEST_F(TriggerGroupLive, AProgramSteppedSequenceAppliesItsStepsInTurn) {
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  ASSERT_TRUE(FramesSettle());
  sequence_.mode = capture::kSequenceProgram;
  sequence_.current.steps = {{0, 0, 0}, {200000, 0, 2000}, {300000, 0, 0}};
  g->ShowSequenceCount(3);
  auto* count = dynamic_cast<wxTextCtrl*>(g->FindWindow(CCameraTriggerDlg::kIdCount));
  EXPECT_EQ(count->GetValue(), "3");
  EXPECT_EQ(g->FindWindow(CCameraTriggerDlg::kIdMultiple)->GetLabel(), lorvan_string("ids_squ"));
  count->SetValue("6");
  auto field = [&](int id) { return dynamic_cast<wxTextCtrl*>(g->FindWindow(id)); };
  field(CCameraTriggerDlg::kIdSeconds)->ChangeValue("0");
  field(CCameraTriggerDlg::kIdMilliseconds)->ChangeValue("100");
  field(CCameraTriggerDlg::kIdMicroseconds)->ChangeValue("0");
  const std::uint64_t before = frame_->FramesAnnounced();
  countdowns_.clear();
  Click(g, CCameraTriggerDlg::kIdMultiple, false);
  EXPECT_EQ(State().run, TriggerRun::Counted);
  ASSERT_TRUE(PumpFor([&] { return State().run == TriggerRun::Idle; }, 60s));
  ASSERT_TRUE(FramesSettle());
  EXPECT_EQ(frame_->FramesAnnounced() - before, 6u);
  EXPECT_EQ(State().received, 6u);
  EXPECT_EQ(sequence_.current.steps[0].exposure, 100000u);
  // The countdowns of the steps (mode 2, tenths of the step's exposure) and of the delays (mode 3).
  std::vector<std::pair<std::uint32_t, std::int32_t>> steps;
  for (const auto& c : countdowns_)
    if (c.second == 2 || c.second == 3) steps.push_back(c);
  const std::vector<std::pair<std::uint32_t, std::int32_t>> want = {{1, 2}, {20, 3}, {2, 2}, {3, 2},
                                                                    {1, 2}, {20, 3}, {2, 2}, {3, 2}};
  EXPECT_EQ(steps, want);
  // The last step's exposure is the camera's trigger exposure now.
  std::uint32_t t = 0;
  ASSERT_GE(Camera()->get_ExpoTime(&t), 0);
  EXPECT_EQ(t, 300000u);
  sequence_.mode = capture::kSequenceNone;
  g->ShowSequenceCount(3);
  EXPECT_NE(g->FindWindow(CCameraTriggerDlg::kIdMultiple)->GetLabel(), lorvan_string("ids_squ"));
  Click(g, CCameraTriggerDlg::kIdVideoMode);
}

// Closing the live window ends trigger mode: the state goes back to video for the next camera.
TEST_F(TriggerGroupLive, ClosingTheLiveWindowLeavesTriggerMode) {
  CCameraTriggerDlg* g = OpenTriggerCamera();
  ASSERT_NE(g, nullptr);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  ASSERT_EQ(State().mode, TriggerMode::Software);
  CloseFrame();
  EXPECT_TRUE(PumpFor([&] { return State().mode == TriggerMode::Video && State().run == TriggerRun::Idle; }, 10s));
  EXPECT_FALSE(g->FindWindow(CCameraTriggerDlg::kIdTriggerMode)->IsEnabled());
}

}  // namespace
}  // namespace lumavist::camerapane
