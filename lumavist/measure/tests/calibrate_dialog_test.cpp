// The calibration dialog as a window under Xvfb: the measured line and the known length
// give pixels per metre; refusals show in the result field; OK stores a named entry in
// the table and writes the file; objective mode calibrates the objective.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "measure/dialogs/calibrate_dialog.h"
#include "measure/dialogs/calibration_picture.h"
#include "measure/magnification_file.h"
#include "measure/unit_file.h"
#include "settings/profile.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace {

using namespace lumavist::measure;

// A view without a window: it answers the dialog from public fields and records each call, so a
// test sets an answer before opening the dialog and reads the effects afterwards.
class FakeView : public CalibrationView {
 public:
  bool takes = true;
  std::vector<double> applied;
  int refreshes = 0;
  bool closed = false;
  bool TakesResolution() const override { return takes; }
  void ApplyResolution(double f) override { applied.push_back(f); }
  void RefreshCalibrationLine() override { ++refreshes; }
  void CalibrateDialogClosed() override { closed = true; }
  std::uint32_t EndPointStyle() const override { return style; }
  void SetEndPointStyle(std::uint32_t s) override { style = s; }
  // 0 after the normal style is chosen and 1 after the H style; the end point test reads it back
  // beside the profile value.
  std::uint32_t style = 0;
};

class CalibrateDialogTest : public ::testing::Test {
 protected:

  // Builds the state before a dialog opens: the default units first, then their texts, because the
  // text filler works on a table that already has its units. Two keys get a name and the rest an
  // empty string, which is enough for the units the tests select.
  void SetUp() override {
    testsupport::FailOnWxAssert();
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    state_.units = DefaultLengthUnits();
    FillBuiltinUnitTexts(state_.units, [](std::string_view key) -> wxString {
      return key == "ids_um" ? "micrometre" : key == "ids_mm" ? "millimetre" : "";
    });
    // The table is written inside the temporary directory, so pressing OK leaves nothing outside
    // the test.
    state_.magnificationFile = dir_ / "test.magn";
  }
  // Destroying a top-level wxFrame only schedules the deletion, which idle processing carries out.
  // The frame and a dialog it still owns are therefore gone before state_ and view_, which the
  // dialog works on, are destroyed as members.
  void TearDown() override {
    frame_->Destroy();
    Flush();
  }
  // Runs a fixed number of idle passes in place of a running event loop. wxWidgets deletes windows
  // scheduled for destruction during idle processing, so closing effects are checked after this
  // call.
  static void Flush() {
    for (int i = 0; i < 5; ++i) wxTheApp->ProcessIdle();
  }
  template <class T>
  T* Control(wxWindow* w, int id) {
    // Yields null when the id is not found or when the control is of another type, so T has to
    // match the real control.
    return dynamic_cast<T*>(w->FindWindow(id));
  }
  // SetValue sends a text event, unlike ChangeValue, so the dialog reacts as it does to typing.
  void Type(CalibrateDialog* d, int id, const wxString& text) { Control<wxTextCtrl>(d, id)->SetValue(text); }
  // Sends the button event straight to the control and returns once the handlers have run. It does
  // not look at the enabled state, so the tests check IsEnabled separately.
  void Click(CalibrateDialog* d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d->FindWindow(id));
    d->FindWindow(id)->GetEventHandler()->ProcessEvent(e);
  }

  testsupport::TempDir dir_{"calibrate-dialog"};
  wxFrame* frame_ = nullptr;
  MeasureState state_;
  FakeView view_;
};

// Follows one calibration from line to file: 300 across and 400 down give a line of 500 pixels,
// and 500 / 100 um x 1e6 um per metre gives 5e6 pixels per metre.
TEST_F(CalibrateDialogTest, LineAndLengthGivePixelsPerMetre) {
  auto* d = OpenCalibrateDialog(frame_, state_, nullptr, view_);
  auto* unit = Control<wxChoice>(d, kCalUnit);
  ASSERT_EQ(unit->GetCount(), 9u) << "pixel is not offered";
  EXPECT_EQ(unit->GetStringSelection(), "micrometre (um)") << "default: micrometre";
  EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled());
  d->SetMeasuredLine(10, 20, 310, 420);  // 500 pixels
  EXPECT_EQ(Control<wxTextCtrl>(d, kCalPixels)->GetValue(), "500.000");
  Type(d, kCalLength, "100");
  EXPECT_EQ(Control<wxTextCtrl>(d, kCalResult)->GetValue(), "5000000.00");
  EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled()) << "no magnification name yet";
  EXPECT_TRUE(d->FindWindow(kCalApply)->IsEnabled());
  // The name is typed without its suffix; the stored entry below reads "10X".
  Control<wxComboBox>(d, kCalName)->SetValue("10");
  EXPECT_TRUE(d->FindWindow(wxID_OK)->IsEnabled());
  EXPECT_EQ(d->FormatCalibrationText(),
            wxString::Format("500.000 %s, 100.000 um", lumavist::ui::UiText("ids_calibratedlgpixels")));
  // A lower bound only, so the test does not depend on how many redraws one edit causes.
  EXPECT_GT(view_.refreshes, 2);

  Click(d, kCalApply);
  ASSERT_EQ(view_.applied.size(), 1u);
  EXPECT_DOUBLE_EQ(view_.applied[0], 5e6);

  Click(d, wxID_OK);  // closes the dialog
  Flush();
  EXPECT_TRUE(view_.closed);
  EXPECT_EQ(state_.magnifications.entries[0], (lumavist::settings::MagnificationEntry{"10X", 5e6, "um"}));
  EXPECT_EQ(state_.magnifications.current, 0);
  MagnificationTable onDisk;
  // Reading the file into a fresh table shows that OK wrote it and did not merely change the table
  // in memory.
  EXPECT_TRUE(ReadMagnificationTable(onDisk, state_.magnificationFile));
  EXPECT_EQ(onDisk.entries[0].name, "10X");
}

// The name is filled in first, so a disabled OK button can only come from the length or the line.
// 500 / 0 counts as too big, a negative length as too small, and unreadable text leaves the result
// field blank.
TEST_F(CalibrateDialogTest, RefusalsShowInTheResultFieldAndDisableTheButtons) {
  auto* d = OpenCalibrateDialog(frame_, state_, nullptr, view_);
  Control<wxComboBox>(d, kCalName)->SetValue("40X");
  const struct {
    double pixels;
    const char* length;
    const char* shown;
  } cases[] = {{500, "0", "ids_calibratedlgtoobig"},
               {500, "-5", "ids_calibratedlgtoosmall"},
               {0, "100", "ids_calibratedlgtoobig"},
               {500, "abc", ""},
               {500, "", ""}};
  for (const auto& c : cases) {
    d->SetMeasuredLine(0, 0, c.pixels, 0);
    Type(d, kCalLength, c.length);
    // An empty expected key stands for an empty field, not for a text to look up.
    EXPECT_EQ(Control<wxTextCtrl>(d, kCalResult)->GetValue(), *c.shown ? lumavist::ui::UiText(c.shown) : wxString())
        << c.length;
    EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled()) << c.length;
    EXPECT_FALSE(d->FindWindow(kCalApply)->IsEnabled()) << c.length;
  }
  // Destroying the dialog without OK still has to tell the view that it closed.
  d->Destroy();
  Flush();
  EXPECT_TRUE(view_.closed);
  EXPECT_TRUE(view_.applied.empty());
}

// Two refusals and then a success in one open dialog. The comparison ignores case, so "oil 100x"
// clashes with the stored "Oil 100X".
TEST_F(CalibrateDialogTest, NamesAlreadyInTheTableAreRefused) {
  state_.magnifications.entries[0] = {"Oil 100X", 1e7, "um"};
  std::vector<wxString> boxes;
  // The hook answers message boxes in place of the user, so no modal window blocks the test, and
  // it keeps each text for comparison.
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  int tableChanged = 0;
  // The empty optional leaves objective mode off, and the first callback counts table changes.
  auto* d = OpenCalibrateDialog(frame_, state_, nullptr, view_, std::nullopt, {[&] { ++tableChanged; }, {}});
  d->SetMeasuredLine(0, 0, 300, 0);
  Type(d, kCalLength, "3");
  Control<wxComboBox>(d, kCalName)->SetValue("oil 100x");
  Click(d, wxID_OK);
  ASSERT_EQ(boxes.size(), 1u);
  wxString exists = lumavist::ui::UiText("ids_calibratedlgmagnificationexists");
  exists.Replace("%s", "oil 100x");
  EXPECT_EQ(boxes[0], exists);
  // Thirty-two characters are refused with a different text from the one for a duplicate.
  Control<wxComboBox>(d, kCalName)->SetValue(wxString('m', 32));
  Click(d, wxID_OK);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], lumavist::ui::UiText("ids_calibratedlgmagnification"));
  EXPECT_FALSE(view_.closed);
  EXPECT_EQ(MagnificationCount(state_.magnifications), 1);
  // The accepted name lands in the next slot as "20X", with 300 / 3 x 1e6 = 1e8 pixels per metre;
  // the change callback has run once, not for the refusals.
  Control<wxComboBox>(d, kCalName)->SetValue("20x");
  Click(d, wxID_OK);
  Flush();
  EXPECT_EQ(tableChanged, 1);
  EXPECT_EQ(state_.magnifications.entries[1].name, "20X");
  EXPECT_DOUBLE_EQ(state_.magnifications.entries[1].resolution, 1e8);
  EXPECT_EQ(state_.magnifications.current, 1);
}

// The result goes to the callback and not into the magnification table: 200 pixels over 0.5 mm are
// 400 per millimetre, times 1000 gives 4e5 per metre. The unit offered is the one current in the
// state.
TEST_F(CalibrateDialogTest, ObjectiveModeCalibratesTheObjectiveOnly) {
  view_.takes = false;
  double stored = 0;
  wxString storedUnit;
  state_.units.current = 3;  // millimetre is current
  auto* d = OpenCalibrateDialog(frame_, state_, nullptr, view_,
                                ObjectiveCalibration{"Plan 4X", [&](double f, const wxString& u) {
                                  stored = f;
                                  storedUnit = u;
                                }});
  auto* name = Control<wxComboBox>(d, kCalName);
  EXPECT_EQ(name->GetValue(), "Plan 4X");
  EXPECT_FALSE(name->IsEnabled());
  EXPECT_FALSE(d->FindWindow(kCalApply)->IsShown());
  EXPECT_EQ(Control<wxChoice>(d, kCalUnit)->GetStringSelection(), "millimetre (mm)");
  d->SetMeasuredLine(0, 0, 0, 200);
  Type(d, kCalLength, "0.5");
  Click(d, wxID_OK);
  Flush();
  EXPECT_DOUBLE_EQ(stored, 4e5);
  EXPECT_EQ(storedUnit, "mm");
  EXPECT_EQ(MagnificationCount(state_.magnifications), 0);
  EXPECT_TRUE(view_.applied.empty());
  EXPECT_TRUE(view_.closed);
}

}  // namespace

TEST_F(CalibrateDialogTest, EndPointStyleMenuStoresTheChoice) {
  lumavist::settings::Profile profile("Software\\Varnoth\\CalibrateTest\\CalibrateTest");
  // Writes a known start value, so an earlier run cannot decide the first check.
  profile.WriteInt("Settings", "EndPoint", 0);
  auto* d = OpenCalibrateDialog(frame_, state_, &profile, view_);
  ASSERT_NE(d->FindWindow(kCalEndPoint), nullptr);
  // Builds the menu anew for each check, so the marks reflect the style at that moment.
  const auto checks = [&] {
    const std::unique_ptr<wxMenu> menu = d->EndPointMenu();
    EXPECT_EQ(menu->GetMenuItemCount(), 2u);
    return std::pair{menu->IsChecked(kCmdEndPointNormal), menu->IsChecked(kCmdEndPointHStyle)};
  };
  EXPECT_EQ(checks(), std::pair(true, false));
  const int refreshes = view_.refreshes;
  d->ChooseEndPointStyle(kCmdEndPointHStyle);
  EXPECT_EQ(view_.style, 1u);
  // The fallback 7 is neither style, so reading 1 proves that the value was stored.
  EXPECT_EQ(profile.GetUInt("Settings", "EndPoint", 7), 1u);
  EXPECT_GT(view_.refreshes, refreshes);
  EXPECT_EQ(checks(), std::pair(false, true));
  d->ChooseEndPointStyle(kCmdEndPointNormal);
  EXPECT_EQ(view_.style, 0u);
  EXPECT_EQ(profile.GetUInt("Settings", "EndPoint", 7), 0u);
  d->ChooseEndPointStyle(12345);  // not a style command: nothing changes
  EXPECT_EQ(profile.GetUInt("Settings", "EndPoint", 7), 0u);
  d->Destroy();
  Flush();
}

// The illustration: the picture follows the language, its shapes render, and its captions
// are the translated texts drawn where the picture places them.
TEST_F(CalibrateDialogTest, IllustrationFollowsTheLanguage) {
  EXPECT_EQ(CalibrationPictureId("hans"), kCalibrationPictureHans);
  EXPECT_EQ(CalibrationPictureId("en"), kCalibrationPicture);
  EXPECT_EQ(CalibrationPictureId("hant"), kCalibrationPicture);
  EXPECT_TRUE(CalibrationPictureSvg(5).empty());

  for (int id : {kCalibrationPicture, kCalibrationPictureHans}) {
    SCOPED_TRACE(id);
    const auto captions = CalibrationPictureCaptions(id);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].key, "ids_calibratepicdraw");
    EXPECT_EQ(captions[1].key, "ids_calibratepicknown");

    const wxColour face(200, 200, 200);
    // The same picture is rendered without and with caption text; the first is the baseline that
    // ties dark pixels to the captions.
    const wxBitmap none = RenderCalibrationPicture(id, 240, 150, face, [](std::string_view) { return wxString(); });
    const wxBitmap with = RenderCalibrationPicture(id, 240, 150, face, [](std::string_view) { return wxString("WWWW"); });
    ASSERT_TRUE(none.IsOk());
    wxImage a = none.ConvertToImage(), b = with.ConvertToImage();
    // The calibration line is red in the middle of its span.
    EXPECT_GT(a.GetRed(120, 50), 180);
    EXPECT_LT(a.GetGreen(120, 50), 90);
    // A caption darkens pixels near its anchor only when it has text.
    const auto dark = [](const wxImage& img, const PictureCaption& c) {
      int n = 0;
      // Scans ten rows ending at the caption's y. A pixel counts when all three channels are below
      // 100, which leaves out the grey face of 200 and the red line.
      for (int y = static_cast<int>(c.y) - 9; y <= static_cast<int>(c.y); ++y)
        for (int x = 4; x < 236; ++x)
          if (img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100 && img.GetBlue(x, y) < 100) ++n;
      return n;
    };
    for (const PictureCaption& c : captions) {
      EXPECT_EQ(dark(a, c), 0) << c.key;
      EXPECT_GT(dark(b, c), 10) << c.key;
    }
  }
  // The two layouts differ: centred captions against captions at the ends.
  EXPECT_EQ(CalibrationPictureCaptions(kCalibrationPicture)[0].anchor, PictureCaption::Anchor::Middle);
  EXPECT_EQ(CalibrationPictureCaptions(kCalibrationPictureHans)[1].anchor, PictureCaption::Anchor::End);

  auto* d = OpenCalibrateDialog(frame_, state_, nullptr, view_);
  auto* picture = dynamic_cast<wxStaticBitmap*>(d->FindWindow(kCalPicture));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->GetBitmap().IsOk());
  EXPECT_GE(picture->GetSize().x, 240);
  d->Destroy();
  Flush();
}
