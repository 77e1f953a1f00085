// The trigger options sheet on the simulated trigger camera with four I/O lines: the I/O page
// reads each line from the camera, writes what the user set and reads it back in a new
// sheet; the output page stores what becomes of triggered pictures and how saved ones are
// named; no control of either page covers another.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "autocapture/naming_panel.h"
#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "triggersheet/io_control_page.h"
#include "triggersheet/output_page.h"
#include "triggersheet/sequence_page.h"
#include "triggersheet/trigger_sheet.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace lumavist::triggersheet {
namespace {

class TriggerSheetTest : public testsupport::WxSuite {
 protected:

  void SetUp() override {
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    ASSERT_TRUE(context_.profile->WriteString("Auto", "Path", wxString::FromUTF8((dir_.path() / "auto").string())));
    camera_ = Vondra_Open(nullptr);
    ASSERT_NE(camera_, nullptr);
    model_ = Vondra_query_Model(camera_);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    if (camera_) Vondra_Close(camera_);
  }
  static void Pump() { testsupport::Pump(); }
  std::unique_ptr<CTriggerSheet> Sheet(std::int32_t captureFormat = 0, bool withSequence = false) {
    TriggerSheetSetup s;
    if (withSequence) {
      s.sequence = &sequence_;
      s.modelName = "VD1300C-TIO";
      s.showSequenceCount = [this](std::uint32_t n) { counts_.push_back(n); };
      s.editors.exposure = [this](std::uint32_t, std::uint32_t, std::uint32_t) { return nextValue_; };
      s.editors.gain = s.editors.exposure;
      s.editors.delay = [this] { return nextValue_; };
    }
    s.context = &context_;
    s.camera = camera_;
    s.ioLineCount = model_->ioCtrol;
    s.captureFormat = captureFormat;
    s.outputChanged = [this] { ++outputChanges_; };
    auto sheet = std::make_unique<CTriggerSheet>(nullptr, s);
    sheet->Show();
    Pump();
    return sheet;
  }
  static void Choose(wxWindow* page, int id, int index) {
    auto* c = dynamic_cast<wxChoice*>(page->FindWindow(id));
    ASSERT_NE(c, nullptr) << id;
    ASSERT_TRUE(c->IsEnabled()) << id;
    c->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(index);
    c->ProcessWindowEvent(e);
  }
  static int Selection(wxWindow* page, int id) { return dynamic_cast<wxChoice*>(page->FindWindow(id))->GetSelection(); }
  static wxString Text(wxWindow* page, int id) { return dynamic_cast<wxTextCtrl*>(page->FindWindow(id))->GetValue(); }
  static void Type(wxWindow* page, int id, const wxString& text) {
    auto* f = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
    ASSERT_NE(f, nullptr) << id;
    f->SetValue(text);
  }
  static bool Enabled(wxWindow* page, int id) { return page->FindWindow(id)->IsEnabled(); }
  int Io(unsigned line, unsigned type) const {
    int v = -1;
    EXPECT_GE(camera_->IoControl(line, type, 0, &v), 0) << line << " " << type;
    return v;
  }
  // No shown control covers a shown sibling, and every one lies inside its parent.
  static void ExpectNoOverlap(wxWindow* parent) {
    const wxWindowList& children = parent->GetChildren();
    for (wxWindow* a : children) {
      if (!a->IsShown()) continue;
      const wxRect r = a->GetRect();
      EXPECT_LE(r.GetRight(), parent->GetClientSize().x) << a->GetId() << " \"" << a->GetLabel() << '"';
      EXPECT_LE(r.GetBottom(), parent->GetClientSize().y) << a->GetId() << " \"" << a->GetLabel() << '"';
      for (wxWindow* b : children)
        if (a < b && b->IsShown()) {
          EXPECT_FALSE(r.Intersects(b->GetRect()))
              << a->GetId() << " \"" << a->GetLabel() << "\" and " << b->GetId() << " \"" << b->GetLabel() << '"';
        }
      if (dynamic_cast<autocapture::NamingPanel*>(a)) ExpectNoOverlap(a);
    }
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (dir_.path() / "hkcu").string()};
  // Read by the library once a process, at the first enumeration.
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb-trigger-io"};
  AppContext context_;
  HVondra camera_ = nullptr;
  const VondraModel* model_ = nullptr;
  int outputChanges_ = 0;
  capture::LiveTriggerSequence sequence_;
  std::vector<std::uint32_t> counts_;
  std::optional<std::uint32_t> nextValue_;
};

// Each line shows its direction and the settings the camera holds; what is set on a line is
// written to the camera (the strobe and the counter on line 0) and a new sheet, opened on the
// page applied last, reads it back.
TEST_F(TriggerSheetTest, TheIoPageWritesTheLinesAndANewSheetReadsThemBack) {
  ASSERT_EQ(model_->ioCtrol, 4u);
  auto sheet = Sheet();
  ASSERT_EQ(sheet->PageCount(), 2u);
  EXPECT_EQ(sheet->CurrentPage(), 0);
  CIoControlPage* io = sheet->IoPage();
  ASSERT_NE(io, nullptr);
  auto* lines = dynamic_cast<wxChoice*>(io->FindWindow(CIoControlPage::kIdLine));
  ASSERT_EQ(lines->GetCount(), 4u);
  EXPECT_EQ(lines->GetString(3), lorvan_string("ids_ioctrlg1"));
  sheet->GoToPage(1);

  struct LineView {
    int line;
    bool gpioEnabled;
    int gpio;
    bool input;
    const char* format;
  } views[] = {{0, false, 0, true, "ids_ioctrloc"},
               {1, false, 1, false, "ids_ioctrloc"},
               {2, true, 0, true, "ids_ioctrltt"},
               {3, true, 0, true, "ids_ioctrltt"}};
  for (const LineView& v : views) {
    SCOPED_TRACE(::testing::Message() << "line " << v.line);
    Choose(io, CIoControlPage::kIdLine, v.line);
    EXPECT_EQ(Enabled(io, CIoControlPage::kIdGpioMode), v.gpioEnabled);
    EXPECT_EQ(Selection(io, CIoControlPage::kIdGpioMode), v.gpio);
    EXPECT_EQ(Text(io, CIoControlPage::kIdFormat), lorvan_string(v.format));
    for (int id : {CIoControlPage::kIdActivation, CIoControlPage::kIdDebounce, CIoControlPage::kIdTriggerDelay})
      EXPECT_EQ(Enabled(io, id), v.input) << id;
    for (int id : {CIoControlPage::kIdInverter, CIoControlPage::kIdOutputMode})
      EXPECT_EQ(Enabled(io, id), !v.input) << id;
  }

  // GPIO1 as a strobe output; the counter and the pulse sources.
  Choose(io, CIoControlPage::kIdLine, 3);
  Choose(io, CIoControlPage::kIdGpioMode, 1);
  EXPECT_TRUE(Enabled(io, CIoControlPage::kIdOutputMode));
  EXPECT_FALSE(Enabled(io, CIoControlPage::kIdDebounce));
  Choose(io, CIoControlPage::kIdOutputMode, 3);  // user output: the user value only
  EXPECT_TRUE(Enabled(io, CIoControlPage::kIdUserValue));
  EXPECT_FALSE(Enabled(io, CIoControlPage::kIdStrobeDuration));
  Choose(io, CIoControlPage::kIdOutputMode, 2);  // strobe
  EXPECT_FALSE(Enabled(io, CIoControlPage::kIdUserValue));
  EXPECT_TRUE(Enabled(io, CIoControlPage::kIdStrobeDuration));
  Choose(io, CIoControlPage::kIdInverter, 1);
  Type(io, CIoControlPage::kIdStrobeDuration, "3000");
  Type(io, CIoControlPage::kIdStrobeDelayTime, "2000");
  Choose(io, CIoControlPage::kIdStrobeDelayMode, 0);
  Type(io, CIoControlPage::kIdCounterValue, "200");
  Choose(io, CIoControlPage::kIdPwmSource, 2);
  Choose(io, CIoControlPage::kIdCounterSource, 1);
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(Io(3, 3), 1);
  EXPECT_EQ(Io(3, 7), 1);
  EXPECT_EQ(Io(3, 31), 2);
  EXPECT_EQ(Io(0, 37), 3000);
  EXPECT_EQ(Io(0, 35), 2000);
  EXPECT_EQ(Io(0, 33), 0);
  EXPECT_EQ(Io(0, 21), 200);
  EXPECT_EQ(Io(0, 29), 2);
  EXPECT_EQ(Io(0, 19), 1);
  EXPECT_EQ(context_.profile->GetInt("IoControl", "Page", -1), 1);
  // The counter reset leaves the page as it is.
  wxCommandEvent reset(wxEVT_BUTTON, CIoControlPage::kIdCounterReset);
  io->FindWindow(CIoControlPage::kIdCounterReset)->ProcessWindowEvent(reset);
  sheet.reset();

  sheet = Sheet();
  EXPECT_EQ(sheet->CurrentPage(), 1);
  io = sheet->IoPage();
  EXPECT_EQ(Text(io, CIoControlPage::kIdCounterValue), "200");
  EXPECT_EQ(Selection(io, CIoControlPage::kIdPwmSource), 2);
  EXPECT_EQ(Selection(io, CIoControlPage::kIdCounterSource), 1);
  Choose(io, CIoControlPage::kIdLine, 3);
  EXPECT_EQ(Selection(io, CIoControlPage::kIdGpioMode), 1);
  EXPECT_EQ(Selection(io, CIoControlPage::kIdOutputMode), 2);
  EXPECT_EQ(Selection(io, CIoControlPage::kIdInverter), 1);
  EXPECT_EQ(Text(io, CIoControlPage::kIdStrobeDuration), "3000");
  EXPECT_EQ(Selection(io, CIoControlPage::kIdStrobeDelayMode), 0);

  // A faulty field: its message, the sheet stays; the writes before it are made, none after.
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
    boxes.push_back(q);
    return wxOK;
  });
  Choose(io, CIoControlPage::kIdLine, 0);
  Choose(io, CIoControlPage::kIdActivation, 3);
  Type(io, CIoControlPage::kIdDebounce, "12x");
  EXPECT_FALSE(sheet->ApplyPages());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, lorvan_string("ids_inputv"));
  EXPECT_EQ(Io(0, 9), 3);
  EXPECT_EQ(sheet->CurrentPage(), 1);
  Type(io, CIoControlPage::kIdDebounce, "");
  Type(io, CIoControlPage::kIdCounterValue, "0");
  EXPECT_FALSE(sheet->ApplyPages());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, lorvan_string("ids_outofrange"));
  EXPECT_EQ(Io(0, 21), 200);
  Type(io, CIoControlPage::kIdCounterValue, "");  // empty: nothing written for it
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(Io(0, 21), 200);
}

// The page to open on: the stored one within 0..1 and the pages there are.
TEST_F(TriggerSheetTest, StartPage) {
  struct Case {
    std::int32_t stored;
    std::size_t pages;
    int want;
  } cases[] = {{0, 2, 0}, {1, 2, 1}, {3, 2, 1}, {-2, 2, 0}, {1, 1, 0}, {3, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(TriggerSheetStartPage(c.stored, c.pages), c.want) << c.stored << " " << c.pages;
}

// Mode 0 stores the output mode and the counter but leaves the folder and naming; saving to
// disk stores them too; RAW shows only saving and stores the naming whatever the mode.
TEST_F(TriggerSheetTest, TheOutputPageStoresTheModeAndTheNaming) {
  context_.settings.seqMode = 2;
  context_.settings.triggerSeqNew = false;
  auto sheet = Sheet();
  COutputPage* out = sheet->Output();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->FindWindow(COutputPage::kIdNewWindow)->IsShown());
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(out->FindWindow(COutputPage::kIdSaveToDisk))->GetValue());
  autocapture::NamingPanel* naming = out->Naming();
  EXPECT_TRUE(naming->Prefix()->IsEnabled());
  naming->NameFormat()->SetSelection(autocapture::kCounterNameFormat);
  wxCommandEvent format(wxEVT_CHOICE, naming->NameFormat()->GetId());
  format.SetEventObject(naming->NameFormat());
  naming->NameFormat()->ProcessWindowEvent(format);
  Pump();
  EXPECT_TRUE(naming->SequenceBox()->IsEnabled());
  naming->SequenceBox()->SetValue(true);
  naming->StartEdit()->SetValue(40);
  naming->Prefix()->SetValue("trig");
  const wxString folder = wxString::FromUTF8((dir_.path() / "shots").string());
  naming->FolderEdit()->SetValue(folder);

  // Mode 0: the naming controls are off and are not stored.
  out->SetMode(0);
  EXPECT_FALSE(naming->Prefix()->IsEnabled());
  EXPECT_FALSE(naming->SequenceBox()->IsEnabled());
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(outputChanges_, 1);
  EXPECT_EQ(context_.settings.seqMode, 0);
  EXPECT_EQ(context_.profile->GetInt("Auto", "seqmode", -1), 0);
  EXPECT_EQ(context_.profile->GetInt("Sequence", "SeqStart", -1), 40);
  EXPECT_EQ(context_.profile->GetInt("Sequence", "SeqEnable", -1), 1);
  EXPECT_EQ(context_.settings.seqStart, 40);
  EXPECT_NE(context_.settings.naming.prefix, "trig");
  EXPECT_EQ(context_.profile->GetString("Auto", "Path", ""), wxString::FromUTF8((dir_.path() / "auto").string()));
  EXPECT_EQ(context_.profile->GetInt("IoControl", "Page", -1), 0);

  out->SetMode(2);
  EXPECT_TRUE(naming->Prefix()->IsEnabled());
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(context_.settings.seqMode, 2);
  EXPECT_EQ(context_.settings.naming.prefix, "trig");
  EXPECT_EQ(context_.settings.naming.fileNameFormat, autocapture::kCounterNameFormat);
  EXPECT_EQ(context_.profile->GetString("Auto", "Path", ""), folder);
  sheet.reset();

  // RAW: only saving, the radios off; the stored mode stays while the naming is stored.
  context_.settings.seqMode = 0;
  sheet = Sheet(1);
  out = sheet->Output();
  for (int id : {COutputPage::kIdVideoWindow, COutputPage::kIdNewWindow, COutputPage::kIdSaveToDisk})
    EXPECT_FALSE(out->FindWindow(id)->IsEnabled()) << id;
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(out->FindWindow(COutputPage::kIdSaveToDisk))->GetValue());
  out->Naming()->Prefix()->SetValue("raw");
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(context_.settings.naming.prefix, "raw");
  EXPECT_EQ(context_.settings.seqMode, 0);
}

TEST(SequenceTexts, DelayCells) {
  struct Case {
    std::uint32_t ms;
    const char* text;
  } cases[] = {{0, ""}, {250, "250ms"}, {999, "999ms"}, {1000, "1s"}, {2000, "2s"}, {2250, "2s250ms"}};
  for (const Case& c : cases) EXPECT_EQ(DelayText(c.ms), c.text) << c.ms;
}

// The sequence page shows the session's steps, takes new ones from its cell editors, refuses
// a typed sequence without steps and a first step without exposure, and on Apply keeps the
// steps for the session and under the model's name in the profile and tells the trigger group.
TEST_F(TriggerSheetTest, TheSequencePageEditsAndKeepsTheSteps) {
  sequence_.current.steps = {{7000, 5, 500}, {20000, 0, 0}};
  auto sheet = Sheet(0, true);
  ASSERT_EQ(sheet->PageCount(), 3u);
  CSequencePage* page = sheet->SequencePage();
  ASSERT_NE(page, nullptr);
  sheet->GoToPage(1);
  EXPECT_EQ(sequence_.current.steps[0], (capture::SequenceStep{0, 0, 500}));  // step 0: the camera's values
  EXPECT_EQ(Text(page, CSequencePage::kIdNumber), "2");
  ASSERT_EQ(page->Rows(), 2u);
  EXPECT_EQ(page->CellText(0, CSequencePage::kColumnExposure), lorvan_string("ids_current"));
  EXPECT_EQ(page->CellText(0, page->DelayColumn()), "500ms");
  EXPECT_EQ(page->CellText(1, CSequencePage::kColumnIndex), "2");
  EXPECT_FALSE(page->CellText(1, CSequencePage::kColumnExposure).empty());
  EXPECT_EQ(dynamic_cast<wxChoice*>(page->FindWindow(CSequencePage::kIdType))->GetCount(), 2u);  // no sequencer

  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
    boxes.push_back(q);
    return wxOK;
  });
  // Software with no steps: refused.
  Choose(page, CSequencePage::kIdType, 1);
  Type(page, CSequencePage::kIdNumber, "0");
  page->OnNumberEntered(true);
  EXPECT_EQ(page->Rows(), 0u);
  EXPECT_FALSE(sheet->ApplyPages());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, lorvan_string("ids_inputv"));
  EXPECT_EQ(sequence_.mode, capture::kSequenceNone);

  // Three rows: row 2 waits 2.25 s and takes row 1's exposure; row 1 needs one.
  Type(page, CSequencePage::kIdNumber, "3");
  page->OnNumberEntered(true);
  ASSERT_EQ(page->Rows(), 3u);
  nextValue_ = 2250;
  page->EditCell(2, page->DelayColumn());
  EXPECT_EQ(page->CellText(2, page->DelayColumn()), "2s250ms");
  EXPECT_FALSE(sheet->ApplyPages());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, lorvan_string("ids_exptimeempty"));
  nextValue_ = 30000;
  page->EditCell(1, CSequencePage::kColumnExposure);
  std::uint32_t gain = 0;
  if (page->HasGain()) {
    std::uint16_t lo = 0, hi = 0, def = 0;
    ASSERT_GE(camera_->get_ExpoAGainRange(&lo, &hi, &def), 0);
    nextValue_ = gain = hi;
    page->EditCell(1, 2);
  }
  nextValue_.reset();  // cancelled: nothing changes
  page->EditCell(1, CSequencePage::kColumnExposure);
  EXPECT_TRUE(sheet->ApplyPages()) << (boxes.size() > 2 ? boxes.back().text : wxString());
  EXPECT_EQ(boxes.size(), 2u);
  // Emptied to no rows before: row 0 lost its delay with the others.
  const std::vector<capture::SequenceStep> want = {{0, 0, 0}, {30000, gain, 0}, {0, 0, 2250}};
  EXPECT_EQ(sequence_.mode, capture::kSequenceProgram);
  EXPECT_EQ(sequence_.current.steps, want);
  EXPECT_EQ(counts_, std::vector<std::uint32_t>{3});
  const auto blob = context_.profile->GetBinary("Sequencer", "VD1300C-TIO");
  ASSERT_TRUE(blob);
  const std::vector<capture::TriggerSequence> stored = capture::ReadSequenceBlob(*blob);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].steps, want);
  const auto library = context_.profile->GetBinary("Sequencer", "save");
  ASSERT_TRUE(library);
  EXPECT_EQ(library->size(), 36u);  // the library, empty

  // Disabled with no steps: accepted, the model's value emptied.
  Choose(page, CSequencePage::kIdType, 0);
  Type(page, CSequencePage::kIdNumber, "0");
  page->OnNumberEntered(true);
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(sequence_.mode, capture::kSequenceNone);
  EXPECT_TRUE(sequence_.current.steps.empty());
  EXPECT_TRUE(context_.profile->GetBinary("Sequencer", "VD1300C-TIO").value_or(std::vector<std::uint8_t>{1}).empty());
}

// Every page as the toolkit lays it out: no shown control covers another.
TEST_F(TriggerSheetTest, NoControlOfAnyPageCoversAnother) {
  context_.settings.triggerSeqNew = true;
  sequence_.current.steps = {{0, 0, 0}, {20000, 0, 1500}};
  auto sheet = Sheet(0, true);
  for (int page = 0; page < static_cast<int>(sheet->PageCount()); ++page) {
    SCOPED_TRACE(::testing::Message() << "page " << page);
    sheet->GoToPage(page);
    Pump();
    wxWindow* w = page == 0   ? static_cast<wxWindow*>(sheet->Output())
                  : page == 1 ? static_cast<wxWindow*>(sheet->SequencePage())
                              : sheet->IoPage();
    EXPECT_TRUE(w->IsShownOnScreen());
    ExpectNoOverlap(w);
    if (const char* shots = std::getenv("TRIGGER_SHEET_SHOT_WAIT_MS")) wxMilliSleep(std::atoi(shots));
  }
}

}  // namespace
}  // namespace lumavist::triggersheet
