// The Magnification dialog's working-table steps and the dialog as a window: buttons by
// selection, delete, reorder, export and import, and the edit dialog's refusals.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "measure/dialogs/calibrate_dialog.h"
#include "measure/dialogs/magnification_dialog.h"
#include "measure/magnification_file.h"
#include "measure/unit_file.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace {

using namespace lumavist::measure;
using lumavist::settings::MagnificationEntry;

// Fills the first n slots without a gap: Table(3) gives 1X at 100000, 2X at 200000 and 3X at
// 300000, all in "um". The index is not checked, so n must not exceed the 1024 slots of a table.
MagnificationTable Table(int n) {
  MagnificationTable t;
  for (int k = 0; k < n; ++k) t.entries[static_cast<std::size_t>(k)] = {wxString::Format("%dX", k + 1), 1e5 * (k + 1), "um"};
  return t;
}

// Stops at MagnificationCount, so anything behind the run of used entries stays out. Comparing the
// whole vector therefore checks both the order and the length of the run.
std::vector<wxString> Names(const MagnificationTable& t) {
  std::vector<wxString> out;
  for (std::int32_t k = 0; k < MagnificationCount(t); ++k) out.push_back(t.entries[static_cast<std::size_t>(k)].name);
  return out;
}

TEST(MagnificationSteps, DeleteKeepsTheRunUnbroken) {
  MagnificationTable t = Table(4);
  // Deleting slot 1 of four moves 3X and 4X down one place and empties slot 3, while the vector
  // keeps its 1024 slots.
  EXPECT_TRUE(DeleteMagnification(t, 1));
  EXPECT_EQ(Names(t), (std::vector<wxString>{"1X", "3X", "4X"}));
  EXPECT_EQ(t.entries.size(), 1024u);
  EXPECT_TRUE(t.entries[3].name.empty());
  EXPECT_TRUE(DeleteMagnification(t, 2));  // the last used entry is just emptied
  EXPECT_EQ(Names(t), (std::vector<wxString>{"1X", "3X"}));
  EXPECT_TRUE(t.entries[2].unit.empty());
  // Two entries are left, so index 2 is the first unused slot. Only 0 to count - 1 may be deleted,
  // and anything outside is refused with false.
  EXPECT_FALSE(DeleteMagnification(t, 2));
  EXPECT_FALSE(DeleteMagnification(t, -1));

  t = Table(3);
  EXPECT_TRUE(SwapWithNextMagnification(t, 1));
  EXPECT_EQ(Names(t), (std::vector<wxString>{"1X", "3X", "2X"}));
  // Slot 2 is the last of three used entries, so there is no used neighbour to swap with.
  EXPECT_FALSE(SwapWithNextMagnification(t, 2));

  // An index past the end falls back to the last used slot (900 with 12 entries gives 11) and a
  // negative one becomes -1. With no entries there is nothing to clamp against, and the value
  // stays as it was, even 900 or -5.
  const struct {
    int used;
    std::int32_t current, want;
  } clamps[] = {{12, 900, 11}, {12, -5, -1}, {12, 4, 4}, {0, 900, 900}, {0, -5, -5}};
  for (const auto& c : clamps) {
    t = Table(c.used);
    t.current = c.current;
    ClampCurrentMagnification(t);
    EXPECT_EQ(t.current, c.want) << c.used << " " << c.current;
  }
}

class MagnificationDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FailOnWxAssert();
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    state_.units = DefaultLengthUnits();
    FillBuiltinUnitTexts(state_.units, {});
    state_.magnifications = Table(3);
  }
  void TearDown() override {
    // Destroying a frame only queues its deletion until idle time. The idle rounds below let that
    // happen inside this test rather than in a later one.
    frame_->Destroy();
    for (int i = 0; i < 5; ++i) wxTheApp->ProcessIdle();
  }
  // Delivers the button event straight to the control's handler, so the click is finished when
  // this returns and no event loop is needed. It doesn't look at whether the button is enabled,
  // which is why the tests check that separately. The id must exist in the window, since the
  // result of FindWindow is used unchecked.
  static void Click(wxWindow* d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d->FindWindow(id));
    d->FindWindow(id)->GetEventHandler()->ProcessEvent(e);
  }
  static bool Enabled(wxWindow* d, int id) { return d->FindWindow(id)->IsEnabled(); }

  testsupport::TempDir dir_{"magnification-dialog"};
  wxFrame* frame_ = nullptr;
  MeasureState state_;
};

TEST_F(MagnificationDialogTest, ButtonsFollowTheSelectionAndEditsStayOnTheCopy) {
  std::vector<wxString> asked;
  // Answers yes to every question, so the confirmation before a delete goes through without a
  // window, and keeps the text for the check further down.
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    asked.push_back(r.text);
    return wxYES;
  });
  MagnificationDialog d(frame_, state_);
  auto* list = dynamic_cast<wxListCtrl*>(d.FindWindow(kMagList));
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(1, 1), "200000.00");
  EXPECT_TRUE(Enabled(&d, kMagClearAll));
  EXPECT_TRUE(Enabled(&d, kMagExport));
  // These four act on one entry, so they stay disabled until a row is selected; clearing and
  // exporting need only a table that isn't empty.
  for (int id : {kMagDelete, kMagEdit, kMagUp, kMagDown}) EXPECT_FALSE(Enabled(&d, id)) << id;
  // The first row has nothing above it and the last nothing below it, so one of the two move
  // buttons is disabled at each end.
  d.SelectRow(0);
  EXPECT_FALSE(Enabled(&d, kMagUp));
  EXPECT_TRUE(Enabled(&d, kMagDown));
  d.SelectRow(2);
  EXPECT_TRUE(Enabled(&d, kMagUp));
  EXPECT_FALSE(Enabled(&d, kMagDown));
  // Row 2 is selected, so this swaps slots 1 and 2. The selection must follow the entry to row 1,
  // because the delete below acts on the selected row: it removes 2X, or 3X if the selection were
  // left behind.
  Click(&d, kMagUp);
  EXPECT_EQ(Names(d.Working()), (std::vector<wxString>{"1X", "3X", "2X"}));
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1) << "the moved entry stays selected";
  Click(&d, kMagDelete);
  EXPECT_EQ(Names(d.Working()), (std::vector<wxString>{"1X", "2X"}));
  EXPECT_EQ(asked.back(), lumavist::ui::UiText("ids_deleteitem"));
  EXPECT_EQ(Names(state_.magnifications), (std::vector<wxString>{"1X", "2X", "3X"})) << "the table waits for OK";
  Click(&d, kMagClearAll);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_FALSE(Enabled(&d, kMagClearAll));
  EXPECT_FALSE(Enabled(&d, kMagExport));
}

TEST_F(MagnificationDialogTest, ExportAndImportThroughTheFileFormat) {
  const wxString file = (dir_ / "export.magn").string();
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest&) { return wxYES; });
  // A value other than 0, so that the 0 found in the exported file can't simply be the table's own
  // index.
  state_.magnifications.current = 2;
  {
    // The callback stands in for the file chooser and hands back the path. The block ends the
    // dialog before the file is read.
    MagnificationDialog d(frame_, state_, [&](wxWindow*, bool) { return file; });
    Click(&d, kMagExport);
  }
  MagnificationTable exported;
  ASSERT_TRUE(ReadMagnificationTable(exported, file.utf8_string()));
  EXPECT_EQ(exported.current, 0) << "exports carry index 0";
  EXPECT_EQ(Names(exported), Names(state_.magnifications));

  MagnificationTable other = Table(5);
  // Five entries and a new first name tell the imported table apart from the three entries the
  // dialog starts with.
  other.entries[0].name = "imported";
  ASSERT_TRUE(WriteMagnificationTable(other, file.utf8_string()));
  MagnificationDialog d(frame_, state_, [&](wxWindow*, bool) { return file; });
  Click(&d, kMagImport);
  EXPECT_EQ(Names(d.Working()).size(), 5u);
  EXPECT_EQ(d.Working().entries[0].name, "imported");
  EXPECT_EQ(d.Working().current, 2) << "the index read is dropped";

  const wxString broken = (dir_ / "broken.magn").string();
  testsupport::WriteFile(broken.utf8_string(), "not a table");
  // This dialog starts with the three entries of state_, so a count of 0 afterwards shows that the
  // failed import cleared them instead of leaving them in place.
  MagnificationDialog d2(frame_, state_, [&](wxWindow*, bool) { return broken; });
  Click(&d2, kMagImport);
  EXPECT_EQ(MagnificationCount(d2.Working()), 0) << "a file that does not load leaves the table empty";
}

TEST_F(MagnificationDialogTest, EditDialogRefusalsInOrder) {
  std::vector<wxString> boxes;
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  MagnificationTable t = Table(3);
  // Differs from the "um" of the other entries, so the choice must have been preset from entry 1
  // itself.
  t.entries[1].unit = "mm";
  MagnificationEditDialog d(frame_, state_, t, 1);
  auto* name = dynamic_cast<wxComboBox*>(d.FindWindow(kCalName));
  auto* res = dynamic_cast<wxTextCtrl*>(d.FindWindow(kCalResult));
  auto* unit = dynamic_cast<wxChoice*>(d.FindWindow(kCalUnit));
  EXPECT_EQ(name->GetValue(), "2X");
  // The choice shows the symbol in the last pair of parentheses, so only the text between them is
  // compared.
  EXPECT_EQ(unit->GetStringSelection().AfterLast('(').BeforeLast(')'), "mm");
  // Each case spoils one field and keeps the others valid, so the box can be traced to that field.
  // "3x" clashes with the entry 3X although the case differs, and a missing unit (-1) is refused
  // without a box. The last two numbers parse, but lie above and below what a normal 32-bit float
  // can hold.
  const struct {
    const char* name;
    int unit;
    const char* resolution;
    const char* box;  // "" no box
  } cases[] = {
      {"", 2, "5", "ids_calibratedlgmagnification"},
      {"3x", 2, "5", "ids_calibratedlgmagnificationexists"},
      {"7X", -1, "5", ""},
      {"7X", 2, "five", "ids_inputv"},
      {"7X", 2, "1e39", "ids_outofrange"},
      {"7X", 2, "1e-39", "ids_outofrange"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    name->SetValue(c.name);
    unit->SetSelection(c.unit);
    res->SetValue(c.resolution);
    Click(&d, wxID_OK);
    if (*c.box) {
      ASSERT_EQ(boxes.size(), 1u) << c.name << c.resolution;
      // The shown text may have a value filled in for a placeholder, so only the part before the
      // first '%' is compared; a text without one is compared whole.
      EXPECT_TRUE(boxes[0].StartsWith(lumavist::ui::UiText(c.box).BeforeFirst('%'))) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(t.entries[1].name, "2X");
  }
  // The check for an existing name has to leave out the entry being edited, or saving it under its
  // own name would be refused. The typed "2x" is stored as "2X".
  name->SetValue("2x");  // its own name again, typed differently
  unit->SetSelection(3);
  res->SetValue("123.5");
  Click(&d, wxID_OK);
  EXPECT_EQ(t.entries[1], (MagnificationEntry{"2X", 123.5, "um"}));
}

}  // namespace
