// The mosaic sheet as a user fills it in, on an X server of the suite's own (keys and clicks
// go through the server to the window under the pointer): a page side the drawing cannot make
// is refused with the allowed range, the sheet staying open with the field to mend.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/generic/prntdlgg.h>
#include <wx/notebook.h>
#include <wx/paper.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "compose/mosaic_sheet.h"
#include "compose/stitch_dialogs.h"
#include "picture_blocks.h"
#include "testsupport/private_display.h"
#include "testsupport/user_input.h"
#include "testsupport/wx_pump.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

using image::PackedDib;

class MosaicSheetTyping : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new testsupport::PrivateDisplay;
    if (!display_->Start()) {
      delete display_;
      display_ = nullptr;
      return;
    }
    ASSERT_TRUE(testsupport::StartWx("mosaic_sheet_test"));
    testsupport::FailOnWxAssert();  // a page the toolkit cannot make fails, not waits
  }
  static void TearDownTestSuite() {
    if (display_) testsupport::StopWx();
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!display_) GTEST_SKIP() << "Xvfb could not be started";
  }

  // The event loop a round every 10 ms, until `done` holds (bounded).
  static testsupport::PumpOptions Loop(int rounds) { return {.rounds = rounds, .nap = std::chrono::milliseconds(10)}; }
  static ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
    return testsupport::PumpUntil(done, std::chrono::seconds(10), Loop(1));
  }
  // A click on `control` as a person gives it; then the loop runs until `done` holds.
  static ::testing::AssertionResult ClickOn(wxWindow* control, const std::function<bool()>& done) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(testsupport::ScreenCentre(*control));
    testsupport::Pump(Loop(5));  // the pointer's arrival
    mouse.MouseClick();
    return PumpUntil(done);
  }
  // The field's text replaced by `keys` as a person types them: a click into it, its text
  // selected by the keyboard, then the keys.
  static void TypeInto(wxTextCtrl* edit, const char* keys) {
    ASSERT_TRUE(ClickOn(edit, [&] { return wxWindow::FindFocus() == edit; }));
    wxUIActionSimulator keyboard;
    keyboard.Char('a', wxMOD_CONTROL);
    keyboard.Text(keys);
    ASSERT_TRUE(PumpUntil([&] { return edit->GetValue() == keys; })) << edit->GetValue();
  }

  static testsupport::PrivateDisplay* display_;
};

testsupport::PrivateDisplay* MosaicSheetTyping::display_ = nullptr;

// Width and height of 0, 100000 or one past the largest side are refused by Apply with the
// range, nothing drawn and the focus on the field; the largest side itself is drawn. A
// printer's page too large is refused with its size.
TEST_F(MosaicSheetTyping, PageSidesOutOfRangeAreRefusedWithTheRange) {
  std::vector<std::string> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text.utf8_string());
    return wxOK;
  });
  const PackedDib red = compose_test::Block(cv::Mat(100, 200, CV_8UC3, cv::Scalar(0, 0, 255)));
  MosaicParams params;
  MosaicText text;
  std::vector<PackedDib> pages;
  MosaicSheet sheet(nullptr, {{"red", &red, 0}}, params, text, [&](PackedDib page) { pages.push_back(std::move(page)); });
  sheet.Move(40, 40);
  sheet.Show();
  sheet.Picks()->AddAll();
  ASSERT_TRUE(sheet.Changed());
  auto* book = dynamic_cast<wxNotebook*>(sheet.Edit(kIdMosaicWidth)->GetParent()->GetParent());
  ASSERT_NE(book, nullptr);
  book->SetSelection(1);  // "Parameters"
  ASSERT_TRUE(PumpUntil([&] { return sheet.Edit(kIdMosaicWidth)->IsShownOnScreen(); }));
  auto* defaultSize = dynamic_cast<wxRadioButton*>(sheet.FindWindow(kIdMosaicDefaultSize));
  ASSERT_TRUE(ClickOn(defaultSize, [&] { return sheet.Edit(kIdMosaicWidth)->IsEnabled(); })) << "typed in now";
  wxWindow* apply = sheet.FindWindow(wxID_APPLY);
  // Apply pressed: a box or a page comes.
  const auto pressApply = [&] {
    const std::size_t before = pages.size();
    ClickOn(apply, [&] { return !boxes.empty() || pages.size() > before; });
  };
  const std::string range = wxString::Format(ui::UiText("ids_intminmax"), 1u, 20000u).utf8_string();
  EXPECT_EQ(range, "Please enter an integer between 1 and 20000.");

  struct Case {
    int field;
    const char* value;
  };
  for (const Case& c : {Case{kIdMosaicWidth, "0"}, Case{kIdMosaicWidth, "100000"}, Case{kIdMosaicWidth, "20001"},
                        Case{kIdMosaicHeight, "0"}, Case{kIdMosaicHeight, "100000"}}) {
    SCOPED_TRACE(std::string(c.field == kIdMosaicWidth ? "width " : "height ") + c.value);
    TypeInto(sheet.Edit(kIdMosaicWidth), "400");
    TypeInto(sheet.Edit(kIdMosaicHeight), "300");
    TypeInto(sheet.Edit(c.field), c.value);
    boxes.clear();
    pressApply();
    EXPECT_EQ(boxes, std::vector<std::string>{range});
    EXPECT_TRUE(pages.empty()) << "nothing drawn";
    EXPECT_TRUE(sheet.IsShown());
    EXPECT_TRUE(sheet.Changed()) << "Apply stays to try again";
    EXPECT_EQ(wxWindow::FindFocus(), sheet.Edit(c.field)) << "the field to mend";
  }

  // The sides at the ends of the range are drawn.
  TypeInto(sheet.Edit(kIdMosaicWidth), "20000");
  TypeInto(sheet.Edit(kIdMosaicHeight), "40");
  boxes.clear();
  pressApply();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Header().biWidth, 20000);
  EXPECT_EQ(pages[0].Header().biHeight, 40);
  TypeInto(sheet.Edit(kIdMosaicWidth), "1");
  TypeInto(sheet.Edit(kIdMosaicHeight), "20000");
  pressApply();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].Header().biWidth, 1);
  EXPECT_EQ(pages[1].Header().biHeight, 20000);

  // The printer's page of a whole A0 sheet (at the print quality's 600 or 1200 dots per inch)
  // is too high: Apply says so with its size.
  auto* printerSize = dynamic_cast<wxRadioButton*>(sheet.FindWindow(kIdMosaicPrinterSize));
  ASSERT_TRUE(ClickOn(printerSize, [&] { return !sheet.Edit(kIdMosaicWidth)->IsEnabled(); }));
  // The page set-up dialog, once its modal run has begun: A0, OK.
  struct Answer final : wxTimer {
    void Notify() override {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxGenericPageSetupDialog*>(w); d && d->IsShown() && d->IsModal()) {
          Stop();
          d->m_paperTypeChoice->SetSelection(
              d->m_paperTypeChoice->FindString(wxThePrintPaperDatabase->ConvertIdToName(wxPAPER_A0)));
          wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);  // its OK takes the choice over
          d->GetEventHandler()->ProcessEvent(ok);
          return;
        }
    }
  } answer;
  answer.Start(20);
  ASSERT_TRUE(ClickOn(sheet.FindWindow(kIdMosaicChangePaper), [&] { return params.height > 2000; }));
  auto* quarter = dynamic_cast<wxCheckBox*>(sheet.FindWindow(kIdMosaicQuarter));
  ASSERT_TRUE(ClickOn(quarter, [&] { return !quarter->GetValue(); }));
  ASSERT_GT(params.height, 20000);
  const std::string tooLarge =
      wxString::Format("The page of %d x %d pixels cannot be drawn: a side may have 1 to 20000 pixels. Choose a "
                       "smaller paper or use a quarter of it.",
                       params.width, params.height)
          .utf8_string();
  boxes.clear();
  pressApply();
  EXPECT_EQ(boxes, std::vector<std::string>{tooLarge});
  EXPECT_EQ(pages.size(), 2u) << "nothing more drawn";
  EXPECT_TRUE(sheet.IsShown());
  EXPECT_TRUE(sheet.Changed());
  sheet.Hide();
}

}  // namespace
}  // namespace lumavist::compose
