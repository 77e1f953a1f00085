// The layer pane and the layer dialogs in real windows: rows follow the current set, the
// tool bar runs the commands for the selected row, and the dialogs report their choices.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/app.h>
#include <wx/imaglist.h>
#include <wx/uiaction.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "measure/layers/layer_pane.h"
#include "measure_fixtures.h"
#include "testsupport/wx_pump.h"

namespace measuretest {
namespace {

class LayerPaneTest : public ::testing::Test, public SetFixture {
 protected:
  LayerPaneTest() : SetFixture(0, 0) {
    session.translate = [](std::string_view key) -> std::u16string {
      if (key == "ids_layerbackground") return u"Background";
      if (key == "ids_noname") return u"Unnamed";
      return std::u16string(key.begin(), key.end());
    };
    set->AddLayer(nullptr);
    set->AddLayer(nullptr);
    set->SetCurrentLayer(0);
    session.SetCurrentSet(set.get());
    frame = new wxFrame(nullptr, wxID_ANY, "layers", wxDefaultPosition, wxSize(400, 300));
    pane = new LayerPane(frame, session);
    frame->Show();
    Forget();
  }
  // The pane's list unhooks itself from the session when it goes: that must happen now,
  // while the session lives, not at the next idle time after the fixture has gone.
  ~LayerPaneTest() override {
    frame->Destroy();
    wxTheApp->ProcessIdle();
  }
  void Select(long row) { pane->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }

  wxFrame* frame = nullptr;
  LayerPane* pane = nullptr;
};

TEST_F(LayerPaneTest, RowsFollowTheSet) {
  LayerList* list = pane->List();
  EXPECT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(0, 2), "Background");
  EXPECT_EQ(list->GetItemText(1, 2), "Unnamed");
  set->AddLayer(u"Third");
  EXPECT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetItemText(3, 2), "Third");
  set->SetCurrentLayer(0);
  prompt.answer = true;
  ASSERT_TRUE(set->RemoveLayer(2, true));
  EXPECT_EQ(list->GetItemCount(), 3);
  // A cleared set is no longer current: no rows until a set is.
  set->Clear();
  EXPECT_EQ(list->GetItemCount(), 0);
  session.SetCurrentSet(set.get());
  list->Populate();
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->GetItemText(0, 2), "Background");
  EXPECT_EQ(session.layerList, list);
}

TEST_F(LayerPaneTest, ToolBarCommandsUseTheSelectedRow) {
  Select(0);
  EXPECT_EQ(pane->List()->SelectedRow(), 0);
  pane->RunCommand(kCmdLayerCurrent);
  EXPECT_EQ(set->CurrentLayer(), nullptr);
  Select(2);
  pane->RunCommand(kCmdLayerCurrent);
  EXPECT_EQ(set->CurrentIndex(), 1);
  // Show/Hide is not offered for the current layer, Remove neither.
  pane->RunCommand(kCmdLayerShow);
  EXPECT_TRUE(set->Layers()[1]->visible);
  Select(1);
  pane->RunCommand(kCmdLayerShow);
  EXPECT_FALSE(set->Layers()[0]->visible);
  prompt.answer = true;
  pane->RunCommand(kCmdLayerRemove);
  EXPECT_EQ(set->Layers().size(), 1u);
}

TEST_F(LayerPaneTest, ContextMenuCommandsUseTheRowUnderTheClick) {
  LayerList* list = pane->List();
  list->RunMenuCommand(kMenuLayerCurrent, 0);
  EXPECT_EQ(set->CurrentLayer(), nullptr);
  list->RunMenuCommand(kMenuLayerShow, 2);
  EXPECT_FALSE(set->Layers()[1]->visible);
  list->RunMenuCommand(kMenuLayerRemove, 5);  // no such row: nothing
  EXPECT_EQ(set->Layers().size(), 2u);
}

TEST_F(LayerPaneTest, NarrowPaneKeepsTheNameColumn) {
  frame->SetClientSize(400, 300);
  pane->SetSize(400, 300);
  pane->AdjustLayout();
  const int wide = pane->List()->GetColumnWidth(2);
  EXPECT_GT(wide, pane->FromDIP(64));
  pane->SetSize(pane->List()->GetColumnWidth(0) + pane->List()->GetColumnWidth(1) + pane->FromDIP(20), 300);
  pane->AdjustLayout();
  EXPECT_EQ(pane->List()->GetColumnWidth(2), wide);
}

TEST_F(LayerPaneTest, ChoiceDialogsReportTheLayerIndex) {
  set->SetCurrentLayer(1);
  LayerChoiceDialog current(frame, *set, LayerChoiceDialog::Purpose::Current);
  EXPECT_EQ(current.Choice()->GetCount(), 3u);
  EXPECT_EQ(current.Choice()->GetString(0), "Background");
  EXPECT_EQ(current.Index(), 1);
  current.Choice()->SetSelection(0);
  EXPECT_EQ(current.Index(), -1);
  LayerChoiceDialog remove(frame, *set, LayerChoiceDialog::Purpose::Remove);
  EXPECT_EQ(remove.Choice()->GetCount(), 2u);
  EXPECT_EQ(remove.Index(), 0);
}

TEST_F(LayerPaneTest, ManageDialogNeverTogglesTheCurrentLayerAndOkAppliesTheRest) {
  set->SetCurrentLayer(0);
  set->Layers()[1]->visible = false;
  LayerManageDialog dialog(frame, *set);
  EXPECT_EQ(dialog.List()->GetItemCount(), 2);
  EXPECT_EQ(dialog.List()->GetItemText(0, 0), "1");
  dialog.Toggle(0);
  dialog.Toggle(1);
  EXPECT_EQ(dialog.Flags(), (std::vector<bool>{true, true}));
  dialog.Apply();
  EXPECT_TRUE(set->Layers()[1]->visible);
}

TEST_F(LayerPaneTest, NameDialogModes) {
  set->Layers()[0]->SetNameField({u'A', u'b'});
  LayerNameDialog rename(frame, set->Layers()[0].get(), true);
  EXPECT_EQ(rename.Edit()->GetValue(), "Ab");
  LayerNameDialog fresh(frame, nullptr, true, "ignored");
  EXPECT_EQ(fresh.Edit()->GetValue(), "");
  LayerNameDialog plain(frame, nullptr, false, "Group 1");
  EXPECT_EQ(plain.GetTitle(), "Name");
  EXPECT_EQ(plain.Edit()->GetValue(), "Group 1");
  plain.Edit()->SetValue(wxString(kTypedLayerNameLength, 'x'));
  EXPECT_EQ(plain.Name().length(), kTypedLayerNameLength);
}

// At the program's start no set is current and the list has no rows; its check boxes come
// with the first rows (drawing them loads the toolkit's picture loaders), and a click on one
// through the X server toggles the layer it shows.
TEST(LayerPaneAtStart, CheckBoxesComeWithTheFirstRowsAndTakeClicks) {
  SetFixture fixture(0, 0);
  fixture.set->AddLayer(nullptr);
  fixture.set->AddLayer(nullptr);
  fixture.set->SetCurrentLayer(0);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "layers", wxPoint(0, 0), wxSize(400, 300));
  auto* pane = new LayerPane(frame, fixture.session);
  frame->Show();
  LayerList* list = pane->List();
  EXPECT_EQ(list->GetItemCount(), 0);
  fixture.session.SetCurrentSet(fixture.set.get());
  list->Populate();
  ASSERT_EQ(list->GetItemCount(), 3);
  wxImageList* boxes = list->GetImageList(wxIMAGE_LIST_SMALL);
  ASSERT_NE(boxes, nullptr);
  EXPECT_EQ(boxes->GetImageCount(), 2);
  const testsupport::PumpOptions loop{.nap = std::chrono::milliseconds(10)};
  testsupport::Pump(loop);
  // The rows are drawn in the list's lowest child (below its header).
  wxWindow* rows = list;
  for (wxWindow* child : list->GetChildren())
    if (rows == list || child->GetPosition().y > rows->GetPosition().y) rows = child;
  const wxRect box = list->CheckBoxRect(2, 0);
  ASSERT_FALSE(box.IsEmpty());
  ASSERT_TRUE(fixture.set->Layers()[1]->visible);
  wxUIActionSimulator input;
  input.MouseMove(rows->ClientToScreen(box.GetPosition() + box.GetSize() / 2));
  testsupport::Pump(loop);
  input.MouseClick();
  testsupport::PumpFor(std::chrono::seconds(5), loop, [&] { return !fixture.set->Layers()[1]->visible; });
  EXPECT_FALSE(fixture.set->Layers()[1]->visible) << "the click on the check box did not hide the layer";
  frame->Destroy();
  wxTheApp->ProcessIdle();
}

}  // namespace
}  // namespace measuretest
