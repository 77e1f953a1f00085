// The layer list's rows and the layer commands: which row stands for what, the name rules,
// what each command may do with a given row, and the Show/Hide flags.
#include <gtest/gtest.h>

#include "measure/layers/layer_commands.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

// A set of three layers: 0 "Cells", 1 "Nuclei", which is current, and 2 without a name. Rows are
// counted one higher than layers because row 0 is the background, so the current layer is in row
// 2.
class LayerCommandsTest : public ::testing::Test, public SetFixture {
 protected:
  LayerCommandsTest() : SetFixture(0, 0) {
    // Two keys get readable texts and any other key comes back as itself, so a test can compare
    // against the key.
    session.translate = [](std::string_view key) -> std::u16string {
      if (key == "ids_layerbackground") return u"Background";
      if (key == "ids_noname") return u"Unnamed";
      return std::u16string(key.begin(), key.end());
    };
    for (int i = 0; i < 3; ++i) set->AddLayer(nullptr);
    session.SetCurrentSet(set.get());
    set->SetCurrentLayer(1);
    RenameQuietly(0, u"Cells");
    RenameQuietly(1, u"Nuclei");
    // The set-up's own events and changes are dropped here, because later tests compare the whole
    // event list and count changes from zero.
    Forget();
    changes = 0;
  }
  // Writes the name field directly, past RenameLayerTo and its question about clashing names, so a
  // test can set up any name. The copy is not bounded: the name must fit in kLayerNameUnits.
  void RenameQuietly(std::int32_t index, const std::u16string& name) {
    // Zero-filled, so the units after a shorter name are zero and nothing of the previous name
    // remains.
    std::array<char16_t, kLayerNameUnits> field{};
    std::copy(name.begin(), name.end(), field.begin());
    set->Layers()[static_cast<std::size_t>(index)]->SetNameField(field);
  }
};

TEST_F(LayerCommandsTest, RowZeroIsTheBackgroundAndRowMinusOneIsTheLayer) {
  // Three layers and the background make four rows; without a set there are none, not even the
  // background.
  EXPECT_EQ(LayerRowCount(set.get()), 4);
  EXPECT_EQ(LayerRowCount(nullptr), 0);
  set->Layers()[2]->visible = false;
  struct Row {
    std::int32_t row;
    bool visible;
    bool current;
    std::u16string text;
  };
  // Row 3 shows layer 2, hidden just above and nameless, so it reads "Unnamed". Row 2 is the
  // checked one because layer 1 is current.
  const Row rows[] = {{0, true, false, u"Background"}, {1, true, false, u"Cells"}, {2, true, true, u"Nuclei"},
                      {3, false, false, u"Unnamed"}};
  for (const Row& r : rows) {
    const LayerRow d = DescribeLayerRow(*set, r.row);
    EXPECT_EQ(d.visible, r.visible) << r.row;
    EXPECT_EQ(d.current, r.current) << r.row;
    EXPECT_EQ(d.text, r.text) << r.row;
  }
  // Choosing row 0 leaves no current layer; then row 0 is the checked one.
  EXPECT_TRUE(ClickLayerCell(*set, 0, 1));
  EXPECT_EQ(set->CurrentLayer(), nullptr);
  EXPECT_TRUE(DescribeLayerRow(*set, 0).current);
  // A set without layers has just the background, checked twice.
  SetFixture bare(0, 0);
  EXPECT_EQ(LayerRowCount(bare.set.get()), 1);
  const LayerRow only = DescribeLayerRow(*bare.set, 0);
  EXPECT_TRUE(only.visible);
  EXPECT_TRUE(only.current);
}

TEST_F(LayerCommandsTest, NamesThatClashAskFirst) {
  struct Case {
    const char* what;
    std::int32_t index;
    std::u16string name;
    bool answer;
    bool asked;
    std::u16string after;
  };
  // A layer's own name is no clash, so the first case asks nothing. An empty name asks nothing
  // either. After a No the old name stays.
  const Case cases[] = {
      {"own name", 0, u"Cells", true, false, u"Cells"},
      {"another layer's name, no", 0, u"Nuclei", false, true, u"Cells"},
      {"another layer's name, yes", 0, u"Nuclei", true, true, u"Nuclei"},
      {"the background text", 0, u"Background", false, true, u"Cells"},
      {"empty is allowed", 0, u"", true, false, u""},
      {"a new name", 2, u"Debris", true, false, u"Debris"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both names are put back before each case, so that a rename that went through does not turn a
    // later case into a clash.
    RenameQuietly(0, u"Cells");
    RenameQuietly(2, u"");
    prompt.asked.clear();
    prompt.answer = c.answer;
    RenameLayerTo(*set, c.index, c.name);
    EXPECT_EQ(!prompt.asked.empty(), c.asked);
    if (c.asked) {
      EXPECT_EQ(prompt.asked[0], "ids_layersamename");
    }
    EXPECT_EQ(set->Layers()[static_cast<std::size_t>(c.index)]->Name(), c.after);
  }
  // With three layers the valid indices are 0 to 2; one past the end and a negative index are
  // refused.
  EXPECT_FALSE(RenameLayerTo(*set, 3, u"x"));
  EXPECT_FALSE(RenameLayerTo(*set, -1, u"x"));

  // A new layer named like the background asks, and No adds nothing.
  prompt.asked.clear();
  prompt.answer = false;
  EXPECT_EQ(AddNamedLayer(*set, u"Background"), nullptr);
  EXPECT_EQ(set->Layers().size(), 3u);
  prompt.answer = true;
  // The 80 characters typed here come back as kTypedLayerNameLength, and the new layer becomes the
  // current one.
  CLayer* added = AddNamedLayer(*set, std::u16string(80, u'x'));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Name().size(), kTypedLayerNameLength);
  EXPECT_EQ(set->CurrentLayer(), added);
  EXPECT_GT(changes, 0);
}

TEST_F(LayerCommandsTest, ToolAndMenuCommandsFollowTheRow) {
  // Current layer is 1 (row 2).
  struct Case {
    int command;
    std::int32_t row;
    bool enabled;
  };
  // Row -1 means no row is selected, which New and Clear do not need. Row 4 lies past the last
  // row, 3. The background cannot be removed or renamed, and the current layer in row 2 can be
  // renamed but neither removed nor hidden.
  const Case tools[] = {
      {kCmdLayerNew, -1, true},          {kCmdLayerRemove, 1, true},        {kCmdLayerRemove, 2, false},
      {kCmdLayerRemove, 0, false},       {kCmdLayerRemove, 4, false},       {kCmdLayerCurrent, 0, true},
      {kCmdLayerCurrent, -1, false},     {kCmdLayerShow, 3, true},          {kCmdLayerShow, 2, false},
      {kCmdLayerRename, 0, false},       {kCmdLayerRename, 2, true},        {kCmdLayerClear, -1, true},
      {kCmdLayerClearObjects, -1, false},
  };
  for (const Case& c : tools) EXPECT_EQ(LayerToolEnabled(c.command, set.get(), c.row), c.enabled) << c.command << " " << c.row;
  EXPECT_FALSE(LayerToolEnabled(kCmdLayerNew, nullptr, -1));
  // The object goes into layer 0 while layer 1 is current, so the command has to look beyond the
  // current layer to be enabled.
  set->Layers()[0]->AddObject(MakeObject(0, 1));
  EXPECT_TRUE(LayerToolEnabled(kCmdLayerClearObjects, set.get(), -1));

  const Case menu[] = {
      {kMenuLayerNew, -1, true},      {kMenuLayerRemove, 1, true},  {kMenuLayerRemove, 2, false},
      {kMenuLayerCurrent, 0, true},   {kMenuLayerCurrent, 4, false}, {kMenuLayerShow, 0, false},
      {kMenuLayerShow, 3, true},      {kMenuLayerRename, 1, true},  {kMenuLayerRename, -1, false},
  };
  for (const Case& c : menu) EXPECT_EQ(LayerMenuEnabled(c.command, set.get(), c.row), c.enabled) << c.command << " " << c.row;
}

TEST_F(LayerCommandsTest, ClicksAndDelete) {
  // Column 0 toggles visibility and column 1 makes the row current. The result is false when the
  // click changed nothing.
  EXPECT_TRUE(ClickLayerCell(*set, 1, 0));
  EXPECT_FALSE(set->Layers()[0]->visible);
  EXPECT_FALSE(ClickLayerCell(*set, 2, 0));  // the current layer's visibility stays
  EXPECT_FALSE(ClickLayerCell(*set, 0, 0));
  EXPECT_TRUE(ClickLayerCell(*set, 3, 1));
  EXPECT_EQ(set->CurrentIndex(), 2);

  // Shift+Delete asks nothing; Delete asks.
  prompt.answer = false;
  EXPECT_FALSE(DeleteLayerRow(*set, 1, false));
  EXPECT_EQ(prompt.asked, std::vector<std::string>{"ids_removelayer"});
  // The last argument skips the question: the layer goes although the prompt would answer No, and
  // the list of questions stays at one.
  EXPECT_TRUE(DeleteLayerRow(*set, 1, true));
  EXPECT_EQ(set->Layers().size(), 2u);
  EXPECT_EQ(prompt.asked.size(), 1u);
  // The background row is not deletable even when no question is asked.
  EXPECT_FALSE(DeleteLayerRow(*set, 0, true));
}

TEST_F(LayerCommandsTest, ShowHideFlagsSkipTheCurrentLayerAndOkAppliesEveryOther) {
  std::vector<bool> flags = LayerVisibilityFlags(*set);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true}));
  // Works on the copied flags and by layer index, not by row: 1 is the current layer and 3 is past
  // the end, so both are refused. The set itself does not change before ApplyLayerVisibility.
  EXPECT_FALSE(ToggleWorkingFlag(*set, flags, 1));
  EXPECT_TRUE(ToggleWorkingFlag(*set, flags, 2));
  EXPECT_FALSE(ToggleWorkingFlag(*set, flags, 3));
  set->Layers()[0]->visible = false;  // changed meanwhile: OK sets it from the flags
  ApplyLayerVisibility(*set, flags);
  EXPECT_TRUE(set->Layers()[0]->visible);
  EXPECT_TRUE(set->Layers()[1]->visible);
  EXPECT_FALSE(set->Layers()[2]->visible);
  // One event each for layers 0 and 2 and none for the current layer; writing the visible field
  // directly above raised none either.
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{kEventLayerVisibility, kEventLayerVisibility}));
}

TEST_F(LayerCommandsTest, DialogChoices) {
  // Position p in this list stands for layer p - 1, as the background comes first. The list for
  // removal leaves the background out, so there the position is the layer index itself.
  EXPECT_EQ(CurrentLayerChoices(*set), (std::vector<std::u16string>{u"Background", u"Cells", u"Nuclei", u"Unnamed"}));
  EXPECT_EQ(RemoveLayerChoices(*set), (std::vector<std::u16string>{u"Cells", u"Nuclei", u"Unnamed"}));
}

}  // namespace
}  // namespace measuretest
