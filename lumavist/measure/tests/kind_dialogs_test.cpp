// The scale-bar length and pixel dialogs and the text dialog as windows: what they offer,
// what they accept and refuse, and the values they hand back.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "measure/dialogs/kind_dialogs.h"
#include "measure/measurement.h"
#include "measure/scalebar.h"
#include "measure/unit_file.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "ui/ui_text.h"

namespace {

using namespace lumavist::measure;

// Each test gets a live parent frame and a MeasureState with the default units. The dialogs are
// built on the stack and driven by setting their controls and calling OnOk() directly, so no modal
// loop runs.
class KindDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FailOnWxAssert();
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    state_.units = DefaultLengthUnits();
    FillBuiltinUnitTexts(state_.units, {});
    state_.lengthDecimals = 2;
    // The session holds a callback rather than a number: it reads lengthDecimals at the moment of
    // the call, and it captures the fixture, so it must not be called after the fixture has gone.
    state_.session.decimals = [this] { return state_.lengthDecimals; };
  }
  void TearDown() override {
    frame_->Destroy();
    // In wxWidgets Destroy() merely queues a top-level window for deletion, and the deletion
    // happens during idle processing. Without these passes the frame would outlive its test.
    for (int i = 0; i < 5; ++i) wxTheApp->ProcessIdle();
  }
  static void Click(wxWindow* d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d->FindWindow(id));
    d->FindWindow(id)->GetEventHandler()->ProcessEvent(e);
  }
  // The result of FindWindow is used unchecked, so the id must belong to a control the dialog
  // really has.
  static bool Enabled(wxWindow* d, int id) { return d->FindWindow(id)->IsEnabled(); }
  // Gives null both when no child has the id and when the child is of another class, so an
  // ASSERT_NE on the result checks presence and type together.
  template <class T>
  static T* Find(wxWindow* d, int id) {
    return dynamic_cast<T*>(d->FindWindow(id));
  }

  wxFrame* frame_ = nullptr;
  MeasureState state_;
};

TEST_F(KindDialogTest, LengthDialogOffersTheUnitsAndPreselectsOne) {
  ScalebarLengthDialog d(frame_, state_.session, 0.0125);
  auto* list = Find<wxChoice>(&d, kScalebarUnitList);
  auto* edit = Find<wxTextCtrl>(&d, kScalebarLengthEdit);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(list->GetCount(), 9u) << "the nine built-in units after the pixel";
  // Slots() maps list rows to unit indices. The pixel, unit 0, has no row, so row 0 stands for
  // unit 1 and row n for unit n + 1.
  EXPECT_EQ(d.Slots().front(), 1);
  const LengthUnit& metre = state_.units.units[1];
  EXPECT_EQ(list->GetString(0), metre.name + " (" + UnitSymbol(metre) + ")");
  // The pixel unit is current: the first unit in which 0.0125 m reaches 1, centimetres.
  EXPECT_EQ(list->GetSelection(), 1);
  // 0.0125 m is 1.25 cm, which fits the two decimals set in the fixture.
  EXPECT_EQ(edit->GetValue(), "1.25");
  EXPECT_TRUE(Enabled(&d, wxID_OK));

  // The current unit when it is not the pixel.
  state_.units.current = 3;
  ScalebarLengthDialog mm(frame_, state_.session, 0.0125);
  // Unit 3 sits in row 2 because the pixel is left out of the list.
  EXPECT_EQ(Find<wxChoice>(&mm, kScalebarUnitList)->GetSelection(), 2);
  // 0.0125 m is 12.5 mm; the text carries no trailing zero although lengthDecimals is 2.
  EXPECT_EQ(Find<wxTextCtrl>(&mm, kScalebarLengthEdit)->GetValue(), "12.5");

  // A new bar on the pixel unit: no unit chosen and OK off until both are given.
  state_.units.current = 0;
  ScalebarLengthDialog fresh(frame_, state_.session, 0);
  auto* freshList = Find<wxChoice>(&fresh, kScalebarUnitList);
  auto* freshEdit = Find<wxTextCtrl>(&fresh, kScalebarLengthEdit);
  EXPECT_EQ(freshList->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(Enabled(&fresh, wxID_OK));
  freshEdit->SetValue("   ");
  freshList->SetSelection(3);
  // wxChoice::SetSelection sends no event, so the choice event is built and handed to the dialog
  // by hand. wxTextCtrl::SetValue does send a text event, which is why the edits need no such
  // help.
  wxCommandEvent choice(wxEVT_CHOICE, kScalebarUnitList);
  choice.SetEventObject(freshList);
  fresh.GetEventHandler()->ProcessEvent(choice);
  EXPECT_FALSE(Enabled(&fresh, wxID_OK)) << "blanks only";
  freshEdit->SetValue(" 5 ");
  EXPECT_TRUE(Enabled(&fresh, wxID_OK));
}

TEST_F(KindDialogTest, LengthDialogAcceptsWholeNumbersInTheChosenUnit) {
  std::vector<wxString> boxes;
  // The hook answers in place of a real message box, which would wait for a user, and keeps the
  // text for the checks below.
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    EXPECT_TRUE(r.style & wxICON_EXCLAMATION);
    return wxOK;
  });
  ScalebarLengthDialog d(frame_, state_.session, 0.0125);
  auto* edit = Find<wxTextCtrl>(&d, kScalebarLengthEdit);
  // A trailing letter, zero, a negative number, no text at all, and a positive number below the
  // smallest normal double (about 2.2e-308) are all refused with the same message.
  for (const char* bad : {"5x", "0", "-3", "", "1e-320"}) {
    // Cleared for each text, so the count of one below belongs to this text alone.
    boxes.clear();
    edit->SetValue(bad);
    d.OnOk();
    ASSERT_EQ(boxes.size(), 1u) << bad;
    EXPECT_EQ(boxes[0], lumavist::ui::UiText("ids_inputv"));
    EXPECT_EQ(d.Metres(), 0.0125) << "unchanged: " << bad;
  }
  boxes.clear();
  // The blanks around the number are ignored. Centimetres are preselected for 0.0125 m, so 5
  // becomes 5 x 0.01 = 0.05 m.
  edit->SetValue(" 5 ");
  d.OnOk();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_DOUBLE_EQ(d.Metres(), 0.05) << "5 cm";
}

TEST_F(KindDialogTest, PixelDialogTakesTenToTenThousand) {
  std::vector<wxString> boxes;
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  // Both limits are inclusive: 10 and 10000 pass, while their outer neighbours 9 and 10001 do not.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"9", false}, {"10001", false}, {"", false}, {"10", true}, {"10000", true}, {"250", true}};
  for (const auto& c : cases) {
    // A fresh dialog for each case, so that a value or return code accepted earlier cannot make a
    // later case pass.
    ScalebarPixelsDialog d(frame_, 100);
    auto* edit = Find<wxTextCtrl>(&d, kScalebarLengthEdit);
    EXPECT_EQ(edit->GetValue(), "100");
    boxes.clear();
    edit->SetValue(c.text);
    d.OnOk();
    if (c.ok) {
      EXPECT_TRUE(boxes.empty()) << c.text;
      EXPECT_EQ(d.Pixels(), std::stoi(c.text));
      EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.text;
      EXPECT_EQ(boxes[0], lumavist::ui::RangeMessageText(lumavist::ui::RangeMessage::MinMax, 10, 10000));
      // A refused text leaves the number the dialog was opened with.
      EXPECT_EQ(d.Pixels(), 100);
    }
  }
  // The arrows step the edit's number within the range.
  ScalebarPixelsDialog d(frame_, 10000);
  auto* spin = Find<wxSpinButton>(&d, kScalebarPixelSpin);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->GetMin(), 10);
  EXPECT_EQ(spin->GetMax(), 10000);
  // The event is made by hand and carries its own position; the edit must end up showing that
  // 9999.
  wxSpinEvent e(wxEVT_SPIN, kScalebarPixelSpin);
  e.SetPosition(9999);
  e.SetEventObject(spin);
  spin->GetEventHandler()->ProcessEvent(e);
  EXPECT_EQ(Find<wxTextCtrl>(&d, kScalebarLengthEdit)->GetValue(), "9999");
}

TEST_F(KindDialogTest, TextDialogRoundTripKeepsLineBreaks) {
  TextDialog d(frame_, u"first\r\nsecond");
  auto* edit = Find<wxTextCtrl>(&d, kTextEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsMultiLine());
  // The stored text separates lines with CR LF and the edit with LF alone, so the dialog converts
  // on the way in and again in Text().
  EXPECT_EQ(edit->GetValue(), "first\nsecond");
  EXPECT_EQ(edit->GetInsertionPoint(), edit->GetLastPosition()) << "the caret after the last character";
  edit->AppendText(wxString::FromUTF8("\nthird \u00e9"));
  d.OnOk();
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_EQ(d.Text(), u"first\r\nsecond\r\nthird \u00e9");
  // A CR is added only before a bare LF; the pair already present after "a" is not doubled.
  EXPECT_EQ(TextWithCrLf(u"a\r\nb\nc"), u"a\r\nb\r\nc");
  EXPECT_EQ(TextWithoutCr(u"a\r\nb"), u"a\nb");
}

TEST_F(KindDialogTest, InstalledQuestionsKeepThoseAlreadySet) {
  bool own = false;
  // Set before InstallKindDialogs, which must fill only the callbacks still empty. The answer 42
  // does not depend on the argument, so it can be recognised when it comes back through askPixels.
  state_.session.scaleBar.editPixels = [&own](std::int32_t) -> std::optional<std::int32_t> {
    own = true;
    return 42;
  };
  InstallKindDialogs(state_.session);
  // Calling an empty std::function throws, so the test stops here if askPixels was not installed.
  ASSERT_TRUE(state_.session.scaleBar.askPixels);
  EXPECT_EQ(state_.session.scaleBar.askPixels(), 42);
  EXPECT_TRUE(own) << "the command asks through the edit question";
  EXPECT_TRUE(state_.session.scaleBar.editLength);
  EXPECT_TRUE(state_.session.askText);
}

}  // namespace
