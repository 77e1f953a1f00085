/*
 * Pins the rules that turn facts about a view into the state of its commands. The rule tests fill
 * a plain facts struct, hand it to a function and compare the enabled or checked flags, with no
 * window needed. Many facts are built by copying an earlier set and changing a field or two, so a
 * change to one set reaches those copied from it. Other tests cover the command ids, the rectangle
 * a copy takes and the entries of the object type menu.
 */
#include "view/view_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <set>

namespace lumavist::view {
namespace {

TEST(KindCommandTable, IdsAndKindsAreUniqueAndPinned) {
  std::set<std::int32_t> ids, kinds;
  for (const KindCommand& k : KindCommands()) {
    EXPECT_TRUE(ids.insert(k.id).second) << k.id;
    EXPECT_TRUE(kinds.insert(k.kind).second) << k.kind;
  }
  EXPECT_EQ(KindCommands().size(), 43u);
  // Kinds 1..43 each have one command; 44 (object to object) and 45 (scale bar) have none.
  EXPECT_EQ(*kinds.begin(), 1);
  // Together with 43 unique kinds and a smallest of 1, a largest of 43 proves that no number in
  // between is missing.
  EXPECT_EQ(*kinds.rbegin(), 43);
  EXPECT_EQ(KindOfCommand(30864), 1);
  EXPECT_EQ(KindOfCommand(30852), 2);
  EXPECT_EQ(KindOfCommand(31019), 20);  // Line, Horizontal
  EXPECT_EQ(KindOfCommand(31020), 19);  // Line, Vertical
  EXPECT_EQ(KindOfCommand(31515), 28);
  EXPECT_EQ(KindOfCommand(31474), 26);
  EXPECT_FALSE(KindOfCommand(31439));  // the scale bar is its own command
}

// One KindFacts is changed step by step, so the checks depend on the assignments above them and
// cannot be reordered freely.
TEST(KindCommandTable, RulesOfKindsAndGroups) {
  KindFacts f;
  EXPECT_EQ(KindCommandState(2, f), (CommandState{false, false}));  // no content
  f.content = true;
  f.imageBoundsEmpty = false;
  EXPECT_EQ(KindCommandState(1, f), (CommandState{false, false}));  // Object Select needs a layer
  f.hasLayers = true;
  f.imageBoundsEmpty = true;
  EXPECT_EQ(KindCommandState(1, f), (CommandState{true, false}));   // whatever the bounds
  EXPECT_EQ(KindCommandState(2, f), (CommandState{false, false}));
  f.imageBoundsEmpty = false;
  // Kind 14 belongs to group 30927 and not to 30849, which is why only the first group's button is
  // checked below.
  f.currentKind = 14;
  f.mode = MouseMode::Track;
  EXPECT_EQ(KindCommandState(14, f), (CommandState{true, false}));  // checked only in Measure
  const KindGroup* circle = FindKindGroup(30927);
  // An assertion rather than an expectation, since circle is dereferenced right after it.
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(GroupButtonState(*circle, f), (CommandState{true, true}));  // the group stays checked in Track
  f.mode = MouseMode::Measure;
  EXPECT_EQ(KindCommandState(14, f), (CommandState{true, true}));
  EXPECT_EQ(GroupButtonState(*FindKindGroup(30849), f), (CommandState{true, false}));
  f.content = false;
  EXPECT_EQ(GroupButtonState(*circle, f), (CommandState{false, false}));
  // Every group's kinds are kinds of the table.
  for (const KindGroup& g : KindGroups())
    for (std::int32_t kind : g.kinds) {
      bool found = false;
      for (const KindCommand& k : KindCommands()) found |= k.kind == kind;
      EXPECT_TRUE(found) << g.id << " " << kind;
    }
  EXPECT_EQ(FindKindGroup(1261)->kinds.size(), 2u);
}

TEST(EditCommandRules, LayerAndPictureModes) {
  struct Case {
    const char* name;
    EditFacts f;
    bool cut, copy, paste, del;
  };
  EditFacts picture;
  picture.hasImage = true;
  EditFacts layer = picture;
  // With a current layer the commands work on its objects instead of the picture: copy is refused
  // until something is selected, and a selection also enables cut and delete.
  layer.hasLayers = layer.hasCurrentLayer = true;
  EditFacts selected = layer;
  selected.selectedCount = 2;
  EditFacts clip = picture;
  clip.clipboardHasObjects = true;
  // Layers without a current one give paste no target, though copy still takes the picture. With
  // no layers at all, as in clip, paste is allowed.
  EditFacts clipLayersNoCurrent = clip;
  clipLayersNoCurrent.hasLayers = true;
  // Starts from two selected objects, yet cut and delete stay off because astronomy overrides the
  // layer.
  EditFacts astro = selected;
  astro.astronomy = true;
  // hasImage stays unset here: in live view copy follows canGrab instead.
  EditFacts live;
  live.liveView = true;
  EditFacts liveGrab = live;
  liveGrab.canGrab = true;
  EditFacts ser1 = picture;
  ser1.serView = ser1.serOpen = true;
  ser1.serFrames = 1;
  // Delete needs an open SER with at least two frames; ser1 and serClosed each miss one of these
  // conditions.
  EditFacts ser2 = ser1;
  ser2.serFrames = 2;
  EditFacts serClosed = ser2;
  serClosed.serOpen = false;
  const Case cases[] = {
      {"picture", picture, false, true, false, false},
      {"layer without selection", layer, false, false, false, false},
      {"layer with selection", selected, true, true, false, true},
      {"objects on the clipboard, no layers", clip, false, true, true, false},
      {"objects on the clipboard, layers but none current", clipLayersNoCurrent, false, true, false, false},
      {"astronomy is always picture mode", astro, false, true, false, false},
      {"live without a grab", live, false, false, false, false},
      {"live with a grab", liveGrab, false, true, false, false},
      {"SER of one frame", ser1, false, true, false, false},
      {"SER of two frames", ser2, false, true, false, true},
      {"SER closed", serClosed, false, true, false, false},
  };
  for (const Case& c : cases) {
    const EditStates s = EditCommandStates(c.f);
    EXPECT_EQ(s.cut.enabled, c.cut) << c.name;
    EXPECT_EQ(s.copy.enabled, c.copy) << c.name;
    EXPECT_EQ(s.paste.enabled, c.paste) << c.name;
    EXPECT_EQ(s.del.enabled, c.del) << c.name;
  }
}

TEST(EditCommandRules, CopyRectangle) {
  const FloatRect roi{10.4f, 20.6f, 30.5f, 40.4f};
  // The edges are rounded before the size is taken: 30.5 becomes 31 and 40.4 becomes 40, so the
  // width is 31 - 10 = 21 and the height 40 - 21 = 19.
  const IntRect r = CopyRectangle(roi, {100, 80}, false);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 21);
  EXPECT_EQ(r.Width(), 21);
  EXPECT_EQ(r.Height(), 19);
  EXPECT_EQ(CopyRectangle(roi, {100, 80}, true), (IntRect{0, 0, 100, 80}));  // live ignores the ROI
  EXPECT_EQ(CopyRectangle(std::nullopt, {100, 80}, false), (IntRect{0, 0, 100, 80}));
}

}  // namespace
}  // namespace lumavist::view

namespace lumavist::view {
namespace {

TEST(LayerCommandRules, Table) {
  LayerFacts none;
  LayerFacts one;
  one.layerCount = 1;
  LayerFacts current = one;
  // Index 0 is a real layer. The default left in the set above must therefore differ from 0 and
  // count as no current layer, since rename is refused there.
  current.currentIndex = 0;
  LayerFacts two = current;
  two.selectedCount = 2;
  two.objectCount = 2;
  LayerFacts grouped = two;
  // Grouping turns the two commands round: combine is refused although two objects are selected,
  // and uncombine becomes available.
  grouped.selectedGrouped = true;
  grouped.canUncombine = true;
  struct Case {
    std::int32_t id;
    const LayerFacts* f;
    bool enabled;
  };
  const Case cases[] = {
      {kCmdLayerMenuNew, &none, true},       {kCmdImportMsm, &none, true},
      {kCmdLayerMenuRemove, &none, false},   {kCmdLayerMenuRemove, &one, true},
      {kCmdLayerMenuCurrent, &one, true},    {kCmdLayerMenuShowHide, &one, true},
      {kCmdLayerMenuRename, &one, false},    {kCmdLayerMenuRename, &current, true},
      {kCmdCombine, &current, false},        {kCmdCombine, &two, true},
      {kCmdCombine, &grouped, false},        {kCmdUncombine, &two, false},
      {kCmdUncombine, &grouped, true},       {kCmdExportMsm, &current, false},
      {kCmdExportMsm, &two, true},           {31620, &two, false},
  };
  // The last row's id is refused even with a current layer and two selected objects.
  for (const Case& c : cases) EXPECT_EQ(LayerCommandEnabled(c.id, *c.f), c.enabled) << c.id;
  EXPECT_STREQ(kMsmFilter, "Measurement Files|*.msm");
}


// The Custom popup: one entry per user object type from 32000, "&" doubled, enabled only
// with a current layer, the active type checked in Measure; one disabled entry without types.
TEST(ObjectTypeMenu, EntriesFromTheUserTypes) {
  const std::vector<std::string> names = {"Cells & Nuclei", "Gap"};
  // A separate string from the one in names, so the active type has to be found by comparing text,
  // not addresses.
  const std::string gap = "Gap";
  struct Case {
    const char* name;
    bool currentLayer, mark;
    const std::string* active;
    std::vector<ObjectTypeItem> items;
  };
  const std::vector<Case> cases = {
      {"with a layer, marked", true, true, &gap,
       {{32000, "Cells && Nuclei", true, false}, {32001, "Gap", true, true}}},
      {"not in Measure", true, false, &gap, {{32000, "Cells && Nuclei", true, false}, {32001, "Gap", true, false}}},
      {"no current layer", false, true, &gap, {{32000, "Cells && Nuclei", false, false}, {32001, "Gap", false, false}}},
      {"no active type", true, true, nullptr, {{32000, "Cells && Nuclei", true, false}, {32001, "Gap", true, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectTypeItems(names, c.currentLayer, c.mark, c.active), c.items) << c.name;
  EXPECT_EQ(ObjectTypeItems({}, true, true, nullptr), (std::vector<ObjectTypeItem>{{32000, "", false, false}}));
  // Only thirty commands exist.
  const std::vector<std::string> many(35, "t");
  // 35 names are cut to 30 entries, so the last id is 32000 + 29 = 32029.
  const auto items = ObjectTypeItems(many, true, false, nullptr);
  ASSERT_EQ(items.size(), 30u);
  EXPECT_EQ(items.back().id, kCmdLastObjectType);
  EXPECT_EQ(kCmdLastObjectType, 32029);
}

}  // namespace
}  // namespace lumavist::view
