// The docking panes as data: the table per edition, the default state, the toggle rules
// and the layout's form in the profile.
#include "mainframe/dock_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumavist::mainframe {
namespace {

std::vector<int> AllIds(const std::vector<PaneSpec>& specs) {
  std::vector<int> ids;
  for (const auto& s : specs) ids.push_back(s.id);
  return ids;
}

DockState Defaults(bool astronomy, std::vector<int> missing = {}) {
  const auto specs = FramePanes(astronomy);
  std::vector<int> existing;
  for (int id : AllIds(specs))
    if (std::find(missing.begin(), missing.end(), id) == missing.end()) existing.push_back(id);
  return DockState::Defaults(specs, existing);
}

TEST(PaneTable, PerEdition) {
  const auto micro = FramePanes(false);
  EXPECT_EQ((std::vector<int>{407, 421, 420, 541, 520, 535, 489, 505}), AllIds(micro));
  EXPECT_EQ((std::vector<int>{407, 421, 420, 505}), AllIds(FramePanes(true)));

  struct Row {
    int id;
    const char* key;
    DockSide side;
    bool autoHide;
  };
  const Row rows[] = {{407, "ids_camera", DockSide::Left, false},       {421, "ids_folders", DockSide::Left, false},
                      {420, "ids_undoredo", DockSide::Left, false},     {541, "ids_sheet", DockSide::Bottom, true},
                      {520, "ids_layer", DockSide::Left, false},        {535, "ids_measurement", DockSide::Left, false},
                      {489, "ids_objcount", DockSide::Bottom, true},    {505, "ids_histogram", DockSide::Bottom, true}};
  for (const Row& r : rows) {
    const PaneSpec* spec = FindPaneSpec(micro, r.id);
    ASSERT_NE(nullptr, spec) << r.id;
    EXPECT_STREQ(r.key, spec->captionKey);
    EXPECT_EQ(r.side, spec->side) << r.id;
    EXPECT_EQ(r.autoHide, spec->autoHideByDefault) << r.id;
  }
  EXPECT_EQ((std::vector<int>{421, 407}), FindPaneSpec(micro, 420)->tabOf);
  EXPECT_EQ("Segmentation && Count", PaneCaption(*FindPaneSpec(micro, 489), "Segmentation & Count"));
  EXPECT_EQ("A & B", PaneCaption(*FindPaneSpec(micro, 505), "A & B"));
}

TEST(PaneTable, ToggleCommands) {
  const std::pair<std::int32_t, int> expected[] = {{30235, 407}, {30987, 421}, {30988, 420}, {31451, 505}, {31453, 505},
                                                   {31671, 489}, {30860, 541}, {30859, 520}, {30989, 535}};
  for (const auto& [command, pane] : expected) EXPECT_EQ(std::optional<int>(pane), PaneOfToggle(command));
  EXPECT_FALSE(PaneOfToggle(30234));
}

TEST(DockDefaults, FirstStartMicroscope) {
  const DockState s = Defaults(false);
  ASSERT_EQ(1u, s.Groups().size());
  const auto& group = s.Groups().front();
  EXPECT_EQ(407, group.leader);
  EXPECT_EQ((std::vector<int>{407, 421, 420, 520, 535}), group.pages);
  EXPECT_EQ(407, group.active);  // the camera pane is activated last
  EXPECT_TRUE(group.visible);
  for (int id : {541, 489, 505}) {
    EXPECT_TRUE(s.Find(id)->autoHide) << id;
    EXPECT_FALSE(s.Find(id)->slidOut) << id;
    EXPECT_TRUE(s.IsShown(id)) << id;  // its button is on the edge strip
  }
  for (int id : {407, 421, 420, 520, 535}) EXPECT_TRUE(s.IsShown(id)) << id;
}

TEST(DockDefaults, AstronomyHasNoCountOrMeasurementPanes) {
  DockState s = Defaults(true);
  EXPECT_EQ((std::vector<int>{407, 421, 420}), s.Groups().front().pages);
  for (std::int32_t command : {31671, 30860, 30859, 30989}) {
    const int pane = *PaneOfToggle(command);
    const DockState before = s;
    s.Toggle(pane);
    EXPECT_EQ(before, s) << command;
    EXPECT_FALSE(s.IsShown(pane)) << command;
  }
}

TEST(DockDefaults, FailedWindowsAreLeftOut) {
  // Without the folders window the undo/redo pane joins the camera pane.
  DockState s = Defaults(true, {421});
  EXPECT_EQ((std::vector<int>{407, 420}), s.Groups().front().pages);
  EXPECT_FALSE(s.IsShown(421));
  s.Toggle(421);
  EXPECT_FALSE(s.IsShown(421));
  // Without the camera window nothing forms a group around it.
  DockState noCamera = Defaults(true, {407});
  ASSERT_EQ(1u, noCamera.Groups().size());
  EXPECT_EQ(421, noCamera.Groups().front().leader);
  EXPECT_EQ(420, noCamera.Groups().front().active);
}

TEST(DockToggles, TabsOfAGroup) {
  DockState s = Defaults(true);
  s.Toggle(407);  // hide the active tab: the next shown one becomes active
  EXPECT_FALSE(s.IsShown(407));
  EXPECT_EQ(421, s.Groups().front().active);
  s.Toggle(421);
  s.Toggle(420);
  EXPECT_FALSE(s.Groups().front().visible);  // the last tab took the group with it
  s.Toggle(420);                              // shown without activation, yet it is the only one
  EXPECT_TRUE(s.IsShown(420));
  EXPECT_EQ(420, s.Groups().front().active);
  s.Toggle(407);
  EXPECT_EQ(420, s.Groups().front().active);  // showing does not activate
  s.Show(407, true);
  EXPECT_EQ(407, s.Groups().front().active);
}

TEST(DockToggles, ClosedGroupComesBackWithItsTabs) {
  DockState s = Defaults(true);
  s.Toggle(421);
  s.HideGroup(407);
  EXPECT_FALSE(s.IsShown(407));
  EXPECT_FALSE(s.IsShown(420));
  s.Toggle(420);
  EXPECT_TRUE(s.IsShown(407));
  EXPECT_TRUE(s.IsShown(420));
  EXPECT_FALSE(s.IsShown(421));  // it was hidden on its own before
}

TEST(DockToggles, AutoHiddenPanes) {
  DockState s = Defaults(false);
  s.SlideOut(505, true);
  EXPECT_TRUE(s.Find(505)->slidOut);
  s.Toggle(505);  // shown (on the strip) -> hidden altogether
  EXPECT_FALSE(s.IsShown(505));
  EXPECT_FALSE(s.Find(505)->slidOut);
  s.SlideOut(505, true);  // a hidden pane does not slide out
  EXPECT_FALSE(s.Find(505)->slidOut);
  s.Toggle(505);
  EXPECT_TRUE(s.IsShown(505));
  EXPECT_TRUE(s.Find(505)->autoHide);
  EXPECT_FALSE(s.Find(505)->slidOut);
  s.SetAutoHide(505, false);
  EXPECT_FALSE(s.Find(505)->autoHide);
  EXPECT_TRUE(s.IsShown(505));
  s.SetAutoHide(420, true);  // tabs have no auto-hide of their own
  EXPECT_FALSE(s.Find(420)->autoHide);
}

TEST(DockLayoutText, RoundTrip) {
  DockState s = Defaults(false);
  s.Toggle(421);
  s.SetPageOrder(407, {535, 407, 420, 520});
  s.SetActive(520);
  s.SetAutoHide(505, false);
  s.Toggle(489);
  const std::string text = s.ToText();

  DockState restored = Defaults(false);
  ASSERT_TRUE(restored.FromText(text));
  EXPECT_EQ(s, restored);
  EXPECT_EQ((std::vector<int>{535, 407, 421, 420, 520}), restored.Groups().front().pages);  // hidden tab kept its place
  EXPECT_FALSE(restored.IsShown(421));
  EXPECT_FALSE(restored.IsShown(489));
  EXPECT_FALSE(restored.Find(505)->autoHide);
}

TEST(DockLayoutText, BadTextsChangeNothing) {
  const DockState defaults = Defaults(false);
  for (const char* text : {"", "{}", "[1,2]", "not json", R"({"format":"other","version":1})",
                           R"({"format":"lumavist-docking","version":2})", R"({"format":"lumavist-docking"})"}) {
    DockState s = defaults;
    EXPECT_FALSE(s.FromText(text)) << text;
    EXPECT_EQ(defaults, s) << text;
  }
}

TEST(DockLayoutText, ForeignValuesAreSkipped) {
  DockState s = Defaults(true);
  // Panes of the other edition, wrong types, a page order with strangers and repeats, and
  // an active tab that is hidden.
  ASSERT_TRUE(s.FromText(R"({"format":"lumavist-docking","version":1,
      "panes":[{"id":489,"visible":false},{"id":407,"visible":"no"},{"id":421,"visible":false},
               {"id":420,"autoHide":true}],
      "groups":[{"leader":407,"visible":true,"active":421,"pages":[420,999,420,407]},
                {"leader":541,"visible":false}]})"));
  EXPECT_TRUE(s.IsShown(407));
  EXPECT_FALSE(s.IsShown(421));
  EXPECT_FALSE(s.Find(420)->autoHide);
  EXPECT_EQ((std::vector<int>{420, 407, 421}), s.Groups().front().pages);
  EXPECT_EQ(407, s.Groups().front().active);  // a hidden tab cannot be active: the default stays
  EXPECT_EQ(nullptr, s.Find(489));
}

}  // namespace
}  // namespace lumavist::mainframe
