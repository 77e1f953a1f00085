// The unit pages: adding and deleting units on the page's copy, what Apply announces, and
// the add dialog's OK button and refusals.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "measure/dialogs/unit_pages.h"
#include "measure/unit_file.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace {

using namespace lumavist::measure;

// The three units land in slots 10, 11 and 12 in the order added. The tests below name them by
// these numbers.
LengthUnitTable TableWithUserUnits() {
  LengthUnitTable t = DefaultLengthUnits();
  FillBuiltinUnitTexts(t, {});
  AddUserUnit(t, "span", "sp", 4.5);
  AddUserUnit(t, "cubit", "cb", 2.2);
  AddUserUnit(t, "reed", "rd", 0.37);
  return t;
}

// Deleting moves the later units down one slot, so the current index must follow its unit. With
// reed (12) current, deleting span (10) moves reed to 11, and the index becomes 11 too.
TEST(UnitPageSteps, DeleteKeepsTheSameUnitCurrent) {
  const struct {
    std::int32_t current, deleted, wantCurrent;
    const char* wantName;  // of the current unit afterwards
  } cases[] = {
      {12, 10, 11, "reed"},   // deleted before the current one
      {11, 11, 0, ""},        // the current one: the pixel
      {10, 12, 10, "span"},   // after it
      {4, 11, 4, ""},         // a built-in is current
  };
  for (const auto& c : cases) {
    LengthUnitTable t = TableWithUserUnits();
    t.current = c.current;
    ASSERT_TRUE(DeleteUserUnit(t, c.deleted));
    EXPECT_EQ(UnitCount(t), 12);
    EXPECT_EQ(t.current, c.wantCurrent) << c.deleted;
    // An empty expected name means that a built-in is current afterwards, and only its index is
    // checked.
    if (*c.wantName) {
      EXPECT_EQ(t.units[static_cast<std::size_t>(t.current)].name, c.wantName);
    }
    EXPECT_FALSE(t.units[23].defined);
  }
  LengthUnitTable t = TableWithUserUnits();
  EXPECT_FALSE(DeleteUserUnit(t, 3)) << "built-ins stay";
  // Slot 13 is the first one past the units in use.
  EXPECT_FALSE(DeleteUserUnit(t, 13));
}

TEST(UnitPageSteps, AddStopsAtTwentyFourUnits) {
  LengthUnitTable t = TableWithUserUnits();
  // Eleven additions take the table from 13 units to the full 24; the next must be refused and
  // leave the count as it is.
  for (int i = 13; i < 24; ++i) EXPECT_TRUE(AddUserUnit(t, wxString::Format("u%d", i), "s", 1.0));
  EXPECT_FALSE(AddUserUnit(t, "one too many", "x", 1.0));
  EXPECT_EQ(UnitCount(t), 24);
  EXPECT_EQ(t.units[10].abbreviation, "sp");
  EXPECT_EQ(t.units[10].storedAbbreviation, "sp");
  EXPECT_EQ(t.units[10].kind, 0);
}

// Stands in for both panes at once and writes their calls into one list, so the order of calls
// across the two panes can be compared as well.
struct Recorder : MeasureListPane, PropertyGridPane {
  std::vector<std::string> calls;
  void OnSetEvent(MeasurementSet*, std::int32_t, const EventPayload&) override {}
  void RedrawObjectRows(CLayer*, std::int32_t, bool) override {}
  void RedrawAllRows() override { calls.push_back("rows"); }
  void Rebuild() override { calls.push_back("rebuild"); }
  bool ShowsRelation() const override { return false; }
  bool IsVisible() const override { return true; }
  void RefreshUnits() override { calls.push_back("units"); }
  void UpdateGeometry(std::int32_t) override {}
  void RefreshAppearance() override {}
  void UpdateMeasurements() override {}
  void ForgetShown() override { calls.push_back("forget"); }
};

TEST(UnitPageSteps, ApplyAnnouncesOnlyChanges) {
  MeasureState state;
  state.units = TableWithUserUnits();
  Recorder panes;
  state.session.measureList = &panes;
  state.session.propertyGrid = &panes;
  std::vector<std::int32_t> events;
  // Keeps only the event number; the view and the payload play no part in these tests.
  state.session.hook = [&](std::int32_t e, ViewHandle*, const EventPayload&) { events.push_back(e); };

  EXPECT_FALSE(ApplyUnitTable(state, state.units)) << "no change, no event";
  EXPECT_FALSE(ApplyAngleUnit(state, state.angleUnit));
  EXPECT_TRUE(events.empty());

  // Changes are made on a copy, as Apply compares the given table with the one in the state to
  // tell whether anything changed.
  LengthUnitTable copy = state.units;
  copy.current = 11;
  EXPECT_TRUE(ApplyUnitTable(state, copy));
  EXPECT_EQ(state.units.current, 11);
  EXPECT_EQ(state.session.CurrentUnit(), 11);
  // Slot 11 is cubit. The session must report its ratio at once, not only its index.
  EXPECT_DOUBLE_EQ(state.session.CurrentUnitRatio(), 2.2);
  EXPECT_TRUE(ApplyAngleUnit(state, 0));
  // Only 0 to 2 are angle units. A refused value returns false and adds neither an event nor a
  // refresh, which the two lists below confirm.
  EXPECT_FALSE(ApplyAngleUnit(state, 3));
  // The length-unit change sends 17 and the angle change 19. Each refreshes the measurement rows
  // first and the property grid's units after them.
  EXPECT_EQ(events, (std::vector<std::int32_t>{17, 19}));
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"rows", "units", "rows", "units"}));

  // Nothing is announced in the astronomy edition, but the table still changes.
  state.session.astronomyEdition = true;
  copy.current = 12;
  EXPECT_TRUE(ApplyUnitTable(state, copy));
  EXPECT_EQ(events.size(), 2u);
}

TEST(UnitPageSteps, ShowAllAngleRebuildsTheGridAndAnnounces) {
  MeasureState state;
  Recorder panes;
  state.session.propertyGrid = &panes;
  std::vector<std::int32_t> events;
  state.session.hook = [&](std::int32_t e, ViewHandle*, const EventPayload&) { events.push_back(e); };
  EXPECT_FALSE(ApplyShowAllAngle(state, false)) << "unchanged";
  EXPECT_TRUE(ApplyShowAllAngle(state, true));
  // The setting is held in two places, the styles and the session, and Apply must change both
  // together.
  EXPECT_TRUE(state.styles.showAllAngle) << "kept for the settings written at exit";
  EXPECT_TRUE(state.session.showAllAngle) << "the angle rows read the session";
  // The grid has to forget what it shows before the rebuild, so the order of these two calls is
  // part of the check.
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"forget", "rebuild"}));
  EXPECT_EQ(events, std::vector<std::int32_t>{kEventShowAllAngle});
  state.session.astronomyEdition = true;
  EXPECT_TRUE(ApplyShowAllAngle(state, false));
  EXPECT_FALSE(state.session.showAllAngle);
  EXPECT_EQ(events.size(), 1u) << "nothing announced in the astronomy edition";
}

class UnitPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    state_.units = TableWithUserUnits();
    state_.units.current = 11;
  }
  void TearDown() override {
    // A top-level window is not deleted by Destroy itself but during idle processing. The loop
    // runs that here, so that no frame is left over for the next test.
    frame_->Destroy();
    for (int i = 0; i < 5; ++i) wxTheApp->ProcessIdle();
  }
  wxFrame* frame_ = nullptr;
  MeasureState state_;
};

TEST_F(UnitPageTest, AnglePageOffersShowAllAngleAndAppliesIt) {
  // Both copies of the setting are switched on, so the page opens on a consistent state.
  state_.styles.showAllAngle = true;
  state_.session.showAllAngle = true;
  // The frame is the parent and owns the page, so the test does not delete it.
  auto* page = new AngleUnitPage(frame_, state_);
  auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(kAngleShowAll));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsEnabled());
  EXPECT_TRUE(box->GetValue()) << "the page opens on the setting";
  box->SetValue(false);
  EXPECT_TRUE(page->Apply());
  EXPECT_FALSE(state_.styles.showAllAngle);
  EXPECT_FALSE(state_.session.showAllAngle);
  EXPECT_FALSE(page->Apply()) << "nothing left to apply";
}

TEST_F(UnitPageTest, PageEditsItsCopyUntilApply) {
  std::vector<wxString> boxes;
  // Catches message boxes and answers them with OK; otherwise a refusal would open a modal box and
  // stop the test.
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  UnitPage page(frame_, state_);
  // In this list, column 1 holds the mark of the current unit and column 4 the ratio.
  auto* list = dynamic_cast<wxListCtrl*>(page.FindWindow(kUnitList));
  ASSERT_EQ(list->GetItemCount(), 13);
  EXPECT_EQ(list->GetItemText(0, 4), lumavist::ui::UiText("ids_na")) << "the pixel has no ratio";
  EXPECT_EQ(list->GetItemText(3, 4), "1000");
  EXPECT_FALSE(list->GetItemText(11, 1).empty()) << "the current unit carries the mark";
  EXPECT_FALSE(page.FindWindow(kUnitDelete)->IsEnabled());
  page.SelectRow(4);
  EXPECT_FALSE(page.FindWindow(kUnitDelete)->IsEnabled()) << "built-in";
  page.SelectRow(10);
  EXPECT_TRUE(page.FindWindow(kUnitDelete)->IsEnabled());
  // Removes span from slot 10. Cubit, current in slot 11, moves to slot 10 and takes the current
  // index with it.
  page.DeleteSelected();
  EXPECT_EQ(list->GetItemCount(), 12);
  EXPECT_EQ(page.Copy().current, 10) << "cubit stays current under its new slot";
  EXPECT_EQ(UnitCount(state_.units), 13) << "the program's table waits for Apply";
  page.MakeCurrent(3);
  EXPECT_TRUE(list->GetItemText(10, 1).empty());
  EXPECT_FALSE(list->GetItemText(3, 1).empty());
  // Twelve units remain after the deletion, so twelve more fill the table exactly and no box may
  // appear yet.
  for (int i = 0; i < 12; ++i) page.AddUnit(wxString::Format("extra%d", i), "x", 1.0);
  EXPECT_EQ(list->GetItemCount(), 24);
  ASSERT_EQ(boxes.size(), 0u);
  page.AddUnit("too many", "tm", 1.0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], lumavist::ui::UiText("ids_toomanyunit"));
  EXPECT_TRUE(page.Apply());
  EXPECT_EQ(UnitCount(state_.units), 24);
  EXPECT_EQ(state_.units.current, 3);
  // After the first Apply the copy and the program's table agree, so nothing is left to report.
  EXPECT_FALSE(page.Apply());
}

TEST_F(UnitPageTest, AddDialogEnablesOkByTheRulesAndTestsNamesOnOk) {
  std::vector<wxString> boxes;
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  AddUnitDialog d(frame_, state_.units);
  // Sets a field through SetValue, which sends a text event as typing would, so the dialog can
  // update its OK button.
  auto set = [&](int id, const char* text) { dynamic_cast<wxTextCtrl*>(d.FindWindow(id))->SetValue(text); };
  EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
  set(kUnitName, "Span");
  set(kUnitSymbol, "zz");
  EXPECT_TRUE(d.FindWindow(wxID_OK)->IsEnabled()) << "uniqueness is tested only on OK";
  // "Span" clashes with the existing "span", so names are compared without regard to case. The
  // argument true lets the dialog show its refusal in a box.
  EXPECT_FALSE(d.Validate(true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], lumavist::ui::UiText("ids_sameunit"));
  // The name field takes 64 characters; the longest name kept is one fewer, and the box says so.
  set(kUnitName, std::string(64, 'n').c_str());
  // A name of 64 characters would leave no room for the terminator in the file's 64-unit field.
  EXPECT_FALSE(d.Validate(true));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "The name is too long: at most 63 characters.");
  set(kUnitName, std::string(63, 'n').c_str());
  EXPECT_TRUE(d.FindWindow(wxID_OK)->IsEnabled());
  set(kUnitName, "Span");
  set(kUnitRatio, "1e36");
  // The dialog refuses 1e36 itself, although a unit file may contain exactly that ratio.
  EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
  set(kUnitName, "  furlong ");
  set(kUnitRatio, "0.00497");
  EXPECT_TRUE(d.Validate(true));
  // Spaces around the name are removed before it is handed out.
  EXPECT_EQ(d.Name(), "furlong");
  EXPECT_DOUBLE_EQ(d.Ratio(), 0.00497);
}

}  // namespace
