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
#include "testsupport/wx_session.h"
#include "triggersheet/io_control_page.h"
#include "triggersheet/output_page.h"
#include "triggersheet/trigger_sheet.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace lumavist::triggersheet {
namespace {

class TriggerSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("trigger_sheet_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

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
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }
  std::unique_ptr<CTriggerSheet> Sheet(std::int32_t captureFormat = 0) {
    TriggerSheetSetup s;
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
        if (a < b && b->IsShown())
          EXPECT_FALSE(r.Intersects(b->GetRect()))
              << a->GetId() << " \"" << a->GetLabel() << "\" and " << b->GetId() << " \"" << b->GetLabel() << '"';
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

// Both pages as the toolkit lays them out: no shown control covers another.
TEST_F(TriggerSheetTest, NoControlOfEitherPageCoversAnother) {
  context_.settings.triggerSeqNew = true;
  auto sheet = Sheet();
  for (int page = 0; page < static_cast<int>(sheet->PageCount()); ++page) {
    SCOPED_TRACE(::testing::Message() << "page " << page);
    sheet->GoToPage(page);
    Pump();
    wxWindow* w = page == 0 ? static_cast<wxWindow*>(sheet->Output()) : sheet->IoPage();
    EXPECT_TRUE(w->IsShownOnScreen());
    ExpectNoOverlap(w);
    if (const char* shots = std::getenv("TRIGGER_SHEET_SHOT_WAIT_MS")) wxMilliSleep(std::atoi(shots));
  }
}

}  // namespace
}  // namespace lumavist::triggersheet
