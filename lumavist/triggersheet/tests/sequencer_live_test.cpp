// A hardware trigger sequence end to end: the simulated trigger camera with I/O lines in a
// live window with its trigger group; the trigger sheet's sequence page programs the
// camera's sequencer, and one Multiple run of the group gives frames whose brightness
// follows the steps' exposures, step after step and round again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/trigger_dialog.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "testsupport/wx_session.h"
#include "triggersheet/sequence_page.h"
#include "triggersheet/trigger_sheet.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::triggersheet {
namespace {

using namespace std::chrono_literals;
using camerapane::CCameraTriggerDlg;
using capture::TriggerMode;
using capture::TriggerRun;

// The mean green level of each frame the engine shows (the centre half of the picture).
struct FrameLevels {
  std::mutex m;
  std::vector<double> levels;
  static void Hook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height, std::int32_t bits) {
    if (bits != 8 || width < 4 || height < 4) return;
    std::uint64_t sum = 0, n = 0;
    for (std::int32_t y = height / 4; y < height * 3 / 4; ++y)
      for (std::int32_t x = width / 4; x < width * 3 / 4; ++x, ++n) sum += rows[(std::size_t(y) * width + x) * 3 + 1];
    auto* self = static_cast<FrameLevels*>(context);
    std::lock_guard lock(self->m);
    self->levels.push_back(static_cast<double>(sum) / static_cast<double>(n));
  }
  std::vector<double> Take() {
    std::lock_guard lock(m);
    return std::exchange(levels, {});
  }
};

class SequencerLive : public camerapane::testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("sequencer_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  SequencerLive() : LivePaneTest("triggersheet-sequencer") {}
  void ConfigurePane(camerapane::CameraPaneEnvironment& env) override {
    env.trigger.state = &context_.capture.trigger;
    env.trigger.sequence = &context_.capture.triggerSequence;
    env.trigger.statusText = [this] {
      if (frame_) frame_->UpdateStatusText();
    };
    env.liveWindowExists = [this] { return frame_ != nullptr; };
    PostToTheLiveWindow(env);
  }
  void ExtendHost(frames::LiveFrameHost& host) override {
    host.triggerFrame = [this](bool arrived) { return pane_->OnTriggerFrame(arrived); };
    host.paneState = [this](bool set, std::uint32_t bits) { pane_->BroadcastStateMask(set, bits); };
  }
  void TearDown() override {
    if (frame_ && frame_->Capture()) ravek_frame_pre(frame_->Capture(), 0, nullptr, nullptr);
    LivePaneTest::TearDown();
  }

  CCameraTriggerDlg* OpenCamera() {
    frames::LiveDevice device;
    if (!LastLibraryCamera(device)) return nullptr;
    Open(device);
    if (!camerapane::IsTriggerDevice(pane_->DeviceType())) return nullptr;
    for (auto c : {camerapane::DialogClass::Trigger8, camerapane::DialogClass::Trigger13,
                   camerapane::DialogClass::Trigger15})
      if (auto* g = dynamic_cast<CCameraTriggerDlg*>(pane_->Dialog(c))) return g;
    return nullptr;
  }
  vondra::ICam* Camera() const { return static_cast<vondra::ICam*>(ravek_get_interface(frame_->Capture(), nullptr)); }
  void Click(wxWindow* dialog, int id) {
    wxWindow* w = dialog->FindWindow(id);
    ASSERT_NE(w, nullptr) << id;
    ASSERT_TRUE(w->IsEnabled()) << id;
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
      radio->SetValue(true);
      wxCommandEvent e(wxEVT_RADIOBUTTON, id);
      e.SetEventObject(radio);
      radio->ProcessWindowEvent(e);
    } else if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
      box->SetValue(!box->GetValue());
      wxCommandEvent e(wxEVT_CHECKBOX, id);
      e.SetEventObject(box);
      e.SetInt(box->GetValue());
      box->ProcessWindowEvent(e);
    } else {
      wxCommandEvent e(wxEVT_BUTTON, id);
      e.SetEventObject(w);
      w->ProcessWindowEvent(e);
    }
    Pump();
  }
  // No new frame for a second.
  bool FramesSettle() {
    std::uint64_t last = frame_->FramesAnnounced();
    auto since = std::chrono::steady_clock::now();
    return PumpFor([&] {
      if (frame_->FramesAnnounced() != last) {
        last = frame_->FramesAnnounced();
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since > 1s;
    }, 30s);
  }
  // Exposure fields of the trigger face, in milliseconds; then a run of `button` that makes
  // `frames` frames.
  void Run(CCameraTriggerDlg* g, int button, std::uint32_t ms, std::uint64_t frames) {
    dynamic_cast<wxTextCtrl*>(g->FindWindow(CCameraTriggerDlg::kIdSeconds))->ChangeValue("0");
    dynamic_cast<wxTextCtrl*>(g->FindWindow(CCameraTriggerDlg::kIdMilliseconds))->ChangeValue(wxString::Format("%u", ms));
    dynamic_cast<wxTextCtrl*>(g->FindWindow(CCameraTriggerDlg::kIdMicroseconds))->ChangeValue("0");
    const std::uint64_t before = frame_->FramesAnnounced();
    Click(g, button);
    ASSERT_TRUE(PumpFor([&] { return context_.capture.trigger.run == TriggerRun::Idle; }, 60s));
    ASSERT_TRUE(FramesSettle());
    ASSERT_EQ(frame_->FramesAnnounced() - before, frames);
  }

  testsupport::ScopedEnv sequencerCamera_{"VONDRA_SIMULATE", "usb-trigger-io/fps=20"};
};

TEST_F(SequencerLive, AProgrammedHardwareSequenceGivesFramesThatFollowTheStepsExposures) {
  // No message may stop the run; none may wait for an answer either.
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
    boxes.push_back(q.text);
    return wxOK;
  });
  struct NoModal final : wxModalDialogHook {
    std::vector<wxString> titles;
    int Enter(wxDialog* d) override {
      titles.push_back(d->GetTitle());
      return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
  } modal;
  modal.Register();
  CCameraTriggerDlg* g = OpenCamera();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(context_.capture.trigger.capabilities.sequencer) << "the live session finds the camera's sequencer";
  // Auto exposure off, as for any measured series; then software triggers.
  auto* autoBox = dynamic_cast<wxCheckBox*>(g->FindWindow(CCameraTriggerDlg::kIdAuto));
  ASSERT_NE(autoBox, nullptr);
  if (autoBox->GetValue()) Click(g, CCameraTriggerDlg::kIdAuto);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  // With I/O lines the software source is the last of the list.
  auto* source = dynamic_cast<wxChoice*>(g->FindWindow(CCameraTriggerDlg::kIdSource));
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->GetCount(), 6u);
  source->SetSelection(5);
  wxCommandEvent choose(wxEVT_CHOICE, CCameraTriggerDlg::kIdSource);
  choose.SetEventObject(source);
  source->ProcessWindowEvent(choose);
  Pump();
  ASSERT_EQ(context_.capture.trigger.mode, TriggerMode::Software);
  ASSERT_TRUE(FramesSettle());
  FrameLevels levels;
  ASSERT_EQ(ravek_frame_pre(frame_->Capture(), 1, &FrameLevels::Hook, &levels), S_OK);

  // What a single trigger gives at each of the three exposures.
  const std::uint32_t ms[] = {10, 20, 40};
  std::vector<double> single;
  for (const std::uint32_t t : ms) {
    levels.Take();
    Run(g, CCameraTriggerDlg::kIdSingle, t, 1);
    const std::vector<double> got = levels.Take();
    ASSERT_EQ(got.size(), 1u) << t;
    single.push_back(got[0]);
  }
  EXPECT_GT(single[1], single[0] * 1.5);
  EXPECT_GT(single[2], single[1] * 1.3);

  // The sheet's sequence page: the camera's sequencer, three steps (step 0 the camera's own
  // exposure, steps 1 and 2 twice and four times as long).
  TriggerSheetSetup setup;
  setup.context = &context_;
  setup.camera = Camera();
  setup.ioLineCount = pane_->Context().model.ioCtrol;
  setup.sequence = &context_.capture.triggerSequence;
  setup.sequencerSupported = context_.capture.trigger.capabilities.sequencer;
  setup.modelName = "VD1300C-TIO";
  setup.showSequenceCount = [g](std::uint32_t n) { g->ShowSequenceCount(n); };
  std::uint32_t next = 0;
  setup.editors.exposure = [&](std::uint32_t lo, std::uint32_t hi, std::uint32_t) -> std::optional<std::uint32_t> {
    EXPECT_LE(lo, next);
    EXPECT_GE(hi, next);
    return next;
  };
  // Gains stay the camera's own.
  setup.editors.gain = [](std::uint32_t, std::uint32_t, std::uint32_t current) -> std::optional<std::uint32_t> {
    return current;
  };
  context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
  auto sheet = std::make_unique<CTriggerSheet>(parent_, setup);
  sheet->Show();
  Pump();
  CSequencePage* page = sheet->SequencePage();
  ASSERT_NE(page, nullptr);
  sheet->GoToPage(1);
  auto* type = dynamic_cast<wxChoice*>(page->FindWindow(CSequencePage::kIdType));
  ASSERT_EQ(type->GetCount(), 3u);
  type->SetSelection(capture::kSequenceHardware);
  dynamic_cast<wxTextCtrl*>(page->FindWindow(CSequencePage::kIdNumber))->SetValue("3");
  page->OnNumberEntered(true);
  for (long row : {1L, 2L}) {
    next = ms[row] * 1000;
    page->EditCell(row, CSequencePage::kColumnExposure);
    if (page->HasGain()) page->EditCell(row, 2);
  }
  ASSERT_TRUE(sheet->ApplyPages()) << (boxes.empty() ? wxString() : boxes.back());
  // For a look at the page: the sheet stays up, its dialogs usable, for this long.
  if (const char* wait = std::getenv("SEQUENCER_SHOT_WAIT_MS")) {
    modal.Unregister();
    PumpFor([] { return false; }, std::chrono::milliseconds(std::atoi(wait)));
    modal.Register();
  }
  sheet.reset();
  Pump();
  EXPECT_EQ(context_.capture.triggerSequence.mode, capture::kSequenceHardware);
  int on = -1, count = -1, step2 = -1;
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_SEQUENCER_ONOFF, &on), 0);
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_SEQUENCER_NUMBER, &count), 0);
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_SEQUENCER_EXPOTIME + 2, &step2), 0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(step2, 40000);
  // The group's count follows the steps; Multiple (the sequence's run) of six frames with the
  // fields' 10 ms as step 0.
  auto* countField = dynamic_cast<wxTextCtrl*>(g->FindWindow(CCameraTriggerDlg::kIdCount));
  EXPECT_EQ(countField->GetValue(), "3");
  countField->SetValue("6");
  levels.Take();
  Run(g, CCameraTriggerDlg::kIdMultiple, ms[0], 6);
  const std::vector<double> run = levels.Take();
  ASSERT_EQ(run.size(), 6u);
  for (std::size_t k = 0; k < run.size(); ++k)
    EXPECT_NEAR(run[k], single[k % 3], 1.0) << "frame " << k << " should look like step " << k % 3;

  // The sequence disabled: the same run gives six frames at the fields' exposure.
  context_.capture.triggerSequence.mode = capture::kSequenceNone;
  Click(g, CCameraTriggerDlg::kIdVideoMode);
  Click(g, CCameraTriggerDlg::kIdTriggerMode);
  ASSERT_TRUE(FramesSettle());
  ASSERT_GE(Camera()->get_Option(VONDRA_OPTION_SEQUENCER_ONOFF, &on), 0);
  EXPECT_EQ(on, 0);
  countField->SetValue("3");
  levels.Take();
  Run(g, CCameraTriggerDlg::kIdMultiple, ms[0], 3);
  for (const double v : levels.Take()) EXPECT_NEAR(v, single[0], 1.0);
  ASSERT_EQ(ravek_frame_pre(frame_->Capture(), 0, nullptr, nullptr), S_OK);
  Click(g, CCameraTriggerDlg::kIdVideoMode);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(modal.titles.empty()) << modal.titles.front();
  modal.Unregister();
}

}  // namespace
}  // namespace lumavist::triggersheet
