// The undo pane on a real display (Xvfb): the list follows the shown history, its check
// box marks the current entry, a click on a check box applies that entry, and the tool
// bar's commands follow their enable rules.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>

#include <cstring>
#include <optional>

#include "testsupport/wx_session.h"
#include "ui/ui_text.h"
#include "undo/undo_pane_window.h"

namespace lumavist::undo {
namespace {

image::PackedDib Marked(std::uint8_t mark, std::uint16_t bits = 24) {
  image::BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = bits;
  image::PackedDib d = image::NewPackedDib(h);
  d.Pixels()[0] = mark;
  return d;
}

class UndoPaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("undo_pane_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "undo", wxDefaultPosition, wxSize(400, 300));
    pane_ = new UndoPaneWindow(frame_, 420, histories_);
    frame_->Show();
    UndoCallbacks cb;
    cb.apply = [this](UndoOwner, const UndoEntry& e) {
      if (!e.snapshot) return ApplyResult::Nothing;
      shown_ = e.snapshot.Pixels()[0];
      return ApplyResult::Applied;
    };
    cb.snapshot = [this](UndoOwner) { return Marked(shown_); };
    cb.openCopy = [this](const image::PackedDib& s) { copies_.push_back(s.Pixels()[0]); };
    histories_.CreateUndoHistory("a.tif", owner_, cb);
    histories_.ShowUndoHistory(owner_);
    const image::PackedDib open = Marked(1);
    histories_.AddUndoEntry(owner_, "Open", &open, UndoEntryType::Image, 0);
  }
  void TearDown() override {
    frame_->Destroy();
    for (int i = 0; i < 10; ++i) wxYield();
  }
  void Edit(std::uint8_t mark, const wxString& name) {
    shown_ = mark;
    const image::PackedDib img = Marked(mark);
    histories_.AddUndoEntry(owner_, name, &img, UndoEntryType::Image, 0);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    wxListCtrl* l = pane_->List();
    for (long i = 0; i < l->GetItemCount(); ++i)
      out.push_back((l->IsItemChecked(i) ? "[x] " : "[ ] ") + l->GetItemText(i, 1).ToStdString() + " " +
                    l->GetItemText(i, 2).ToStdString());
    return out;
  }
  void ClickCheckBox(long index) {
    wxListEvent e(wxEVT_LIST_ITEM_CHECKED, pane_->List()->GetId());
    e.SetEventObject(pane_->List());
    e.m_itemIndex = index;
    pane_->List()->GetEventHandler()->ProcessEvent(e);
  }
  void Select(std::initializer_list<long> lines) {
    wxListCtrl* l = pane_->List();
    for (long i = 0; i < l->GetItemCount(); ++i) l->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    for (long i : lines) l->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }

  UndoHistories histories_;
  wxFrame* frame_ = nullptr;
  UndoPaneWindow* pane_ = nullptr;
  int key_ = 0;
  UndoOwner owner_ = reinterpret_cast<UndoOwner>(&key_);
  std::uint8_t shown_ = 1;
  std::vector<std::uint8_t> copies_;
};

TEST_F(UndoPaneTest, ColumnsLinesAndCheckMarkFollowTheHistory) {
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
  const std::pair<const char*, wxListColumnFormat> titles[] = {
      {"ids_current", wxLIST_FORMAT_CENTRE}, {"ids_index", wxLIST_FORMAT_CENTRE}, {"ids_urimploperation", wxLIST_FORMAT_LEFT}};
  ASSERT_EQ(pane_->List()->GetColumnCount(), 3);
  for (int c = 0; c < 3; ++c) {
    ASSERT_TRUE(pane_->List()->GetColumn(c, column));
    EXPECT_EQ(column.GetText(), ui::UiText(titles[c].first));
    EXPECT_EQ(column.GetAlign(), titles[c].second);
    EXPECT_GE(pane_->List()->GetColumnWidth(c), 24);
  }
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[x] 1 Open"}));
  // Only the open entry: back, forward and remove are off; open-copy opens the image.
  for (std::int32_t id : {kCmdUndoBackward, kCmdUndoForward, kCmdUndoRemove}) EXPECT_FALSE(pane_->CommandEnabled(id)) << id;
  ASSERT_TRUE(pane_->CommandEnabled(kCmdUndoOpenCopy));
  pane_->RunCommand(kCmdUndoOpenCopy);
  EXPECT_EQ(copies_, (std::vector<std::uint8_t>{1}));

  Edit(2, "Invert");
  Edit(3, "Crop");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[ ] 2 Invert", "[x] 3 Crop"}));
  EXPECT_TRUE(pane_->CommandEnabled(kCmdUndoBackward));
  pane_->RunCommand(kCmdUndoBackward);
  EXPECT_EQ(shown_, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[x] 2 Invert", "[ ] 3 Crop"}));
  EXPECT_TRUE(pane_->CommandEnabled(kCmdUndoForward));
  // A click on a line's check box makes it current.
  ClickCheckBox(2);
  EXPECT_EQ(shown_, 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[ ] 2 Invert", "[x] 3 Crop"}));
  // Another history shown, then none: the list follows.
  int other = 0;
  histories_.CreateUndoHistory("b.tif", reinterpret_cast<UndoOwner>(&other), {});
  histories_.ShowUndoHistory(reinterpret_cast<UndoOwner>(&other));
  EXPECT_TRUE(Lines().empty());
  histories_.ShowUndoHistory(owner_);
  EXPECT_EQ(Lines().size(), 3u);
  histories_.ShowUndoHistory(nullptr);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(UndoPaneTest, RemoveTakesTheSelectedLinesButTheFirstAndRenumbers) {
  Edit(2, "A");
  Edit(3, "B");
  Edit(4, "C");
  Select({});
  EXPECT_FALSE(pane_->CommandEnabled(kCmdUndoRemove));
  Select({0, 2});
  ASSERT_TRUE(pane_->CommandEnabled(kCmdUndoRemove));
  pane_->RunCommand(kCmdUndoRemove);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[ ] 2 A", "[x] 3 C"}));
  EXPECT_EQ(shown_, 4);
  // Counting entries: a single selection only, and the list allows no more.
  ASSERT_TRUE(histories_.AddUndoEntry(owner_, "Count", nullptr, UndoEntryType::SegmentationStart, 0));
  EXPECT_TRUE(pane_->List()->HasFlag(wxLC_SINGLE_SEL));
  EXPECT_EQ(Lines().size(), 4u);
  Select({3});
  EXPECT_TRUE(pane_->CommandEnabled(kCmdUndoRemove));
  EXPECT_FALSE(pane_->CommandEnabled(kCmdUndoOpenCopy));  // the current entry is not an image
  histories_.CutAtSegmentationStart(owner_);
  EXPECT_FALSE(pane_->List()->HasFlag(wxLC_SINGLE_SEL));
}

// A right click on a line's check box makes that entry current, as a left click does; a
// right click elsewhere on the line does not.
TEST_F(UndoPaneTest, RightClickOnACheckBoxJumpsToTheEntry) {
  Edit(2, "Invert");
  Edit(3, "Crop");
  for (int i = 0; i < 10; ++i) wxYield();
  wxWindow* lines = pane_->LineArea();
  ASSERT_NE(nullptr, lines);
  const auto click = [lines](wxEventType type, const wxPoint& at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(lines);
    lines->GetEventHandler()->ProcessEvent(e);
  };
  const auto middle = [this](long line) {
    const std::optional<wxRect> cell = pane_->CheckBoxCell(line);
    EXPECT_TRUE(cell.has_value());
    return cell ? wxPoint(cell->x + cell->width / 2, cell->y + cell->height / 2) : wxPoint();
  };
  // On the name: nothing.
  click(wxEVT_RIGHT_DOWN, middle(1) + wxPoint(150, 0));
  EXPECT_EQ(shown_, 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[ ] 2 Invert", "[x] 3 Crop"}));
  // On the second line's box: that entry.
  click(wxEVT_RIGHT_DOWN, middle(1));
  EXPECT_EQ(shown_, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[x] 2 Invert", "[ ] 3 Crop"}));
  // The toolkit's own left click on the same place of the third line agrees: it is the box.
  click(wxEVT_LEFT_DOWN, middle(2));
  click(wxEVT_LEFT_UP, middle(2));
  EXPECT_EQ(shown_, 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[ ] 1 Open", "[ ] 2 Invert", "[x] 3 Crop"}));
}

TEST(UndoPaneDrag, BmpFileHeaderThenTheUnchangedBlock) {
  for (std::uint16_t bits : {8, 24, 42, 48}) {
    const image::PackedDib block = Marked(9, bits);
    const std::vector<std::uint8_t> file = BmpFileOfBlock(block);
    ASSERT_EQ(file.size(), block.size() + 14) << bits;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    std::uint32_t size = 0, offBits = 0;
    std::memcpy(&size, &file[2], 4);
    std::memcpy(&offBits, &file[10], 4);
    EXPECT_EQ(size, block.size() + 14);
    EXPECT_EQ(offBits, 14u + 40u + (bits == 8 ? 1024u : 0u));
    EXPECT_EQ(std::memcmp(file.data() + 14, block.data(), block.size()), 0);
  }
  EXPECT_TRUE(BmpFileOfBlock(image::PackedDib()).empty());
}

}  // namespace
}  // namespace lumavist::undo
