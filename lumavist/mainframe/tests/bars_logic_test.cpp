// The main tool bar's rules without a display: zoom entry and display, the unit and
// magnification lists, the image-type and target selections, the drop rules, and the
// icon-theme lookup with its recolouring.
#include <gtest/gtest.h>

#include "mainframe/mdi_client.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "mainframe/file_drop.h"
#include "mainframe/icon_theme.h"
#include "mainframe/main_toolbar.h"
#include "mainframe/menu_resource.h"
#include "mainframe/toolbar_combos.h"
#include "mainframe/windows_dialog.h"
#include "measure/unit_file.h"
#include "testsupport/temp_dir.h"

namespace lumavist::mainframe {
namespace {

const FitTexts kFits = {"Fit Width", "Fit Height", "Fit Window"};

TEST(ZoomBox, TextsAcceptedAndRefused) {
  struct Case {
    const char* text;
    std::optional<ZoomRequest> want;
  };
  const Case cases[] = {
      {"150 %", ZoomRequest{0, 150}},   {"150%", ZoomRequest{0, 150}},   {" \t75", ZoomRequest{0, 75}},
      {"12.5%  ", ZoomRequest{0, 12.5}}, {"150", ZoomRequest{0, 150}},    {"150\t%\t", ZoomRequest{0, 150}},
      {"Fit Width", ZoomRequest{-1, 0}}, {"Fit Height", ZoomRequest{-2, 0}}, {"Fit Window", ZoomRequest{-3, 0}},
      {"  Fit Window", ZoomRequest{-3, 0}},
      {"150a", std::nullopt},            {"%", std::nullopt},             {"0", std::nullopt},
      {"0%", std::nullopt},              {"", std::nullopt},              {" \t ", std::nullopt},
      {"-5", std::nullopt},              {"1e3", std::nullopt},           {"150%%", std::nullopt},
      {"150 % x", std::nullopt},         {"0x20", std::nullopt},          {".", std::nullopt},
      {"Fit", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, ParseZoomText(c.text, kFits)) << "'" << c.text << "'";
}

TEST(ZoomBox, PercentToThousandthsRoundsAndHolds) {
  EXPECT_EQ(1500, ZoomThousandths(150));
  EXPECT_EQ(333, ZoomThousandths(33.33));
  EXPECT_EQ(125, ZoomThousandths(12.5));
  EXPECT_EQ(1, ZoomThousandths(0.05));
  EXPECT_EQ(0, ZoomThousandths(0.04));
  // A huge entry stays inside the views' 32-bit numerator.
  EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), ZoomThousandths(1e12));
}

TEST(ZoomBox, PercentShown) {
  EXPECT_EQ("33.3%", ZoomPercentText(1, 3));
  EXPECT_EQ("150%", ZoomPercentText(3, 2));
  EXPECT_EQ("100%", ZoomPercentText(1, 1));
  EXPECT_EQ("12.5%", ZoomPercentText(1, 8));
  EXPECT_EQ("66.7%", ZoomPercentText(2, 3));
  EXPECT_EQ("", ZoomPercentText(5, 0));  // no zoom to show, no division by zero
  const wxString huge = ZoomPercentText(std::numeric_limits<std::uint64_t>::max(), 1);
  EXPECT_TRUE(huge.EndsWith("%"));
  EXPECT_GT(huge.length(), 20u);
}

TEST(ZoomBox, ItemsInOrder) {
  const std::vector<wxString> want = {"10%",  "20%",  "25%",  "33%",  "50%",       "67%",        "75%",       "100%",
                                      "150%", "200%", "300%", "400%", "Fit Width", "Fit Height", "Fit Window"};
  EXPECT_EQ(want, ZoomItems(kFits));
}

TEST(ToolBarCombos, PerEdition) {
  EXPECT_EQ((std::vector<std::int32_t>{30232, 31075, 30980}), ToolBarCombos(false));
  EXPECT_EQ((std::vector<std::int32_t>{31456, 31022, 30980}), ToolBarCombos(true));
  // Each combo stands where a button of the edition's bar was.
  for (bool astronomy : {false, true}) {
    const auto layout = MainToolBarLayout(astronomy);
    for (std::int32_t combo : ToolBarCombos(astronomy))
      EXPECT_NE(layout.end(), std::find(layout.begin(), layout.end(), combo)) << combo;
  }
}

// The menu buttons and the commands of their menus: each group offers the kind commands of
// its own kinds, the custom objects a placeholder filled on opening, Go To Folder its two
// folders.
TEST(ToolBarMenus, ButtonsAndTheirItems) {
  const auto commands = [](int resource) {
    std::vector<std::int32_t> out;
    for (const MenuNode& n : ToolBarDropDownMenu(resource)) out.push_back(n.command);
    return out;
  };
  const struct {
    std::int32_t button;
    bool astronomy;
    std::vector<std::int32_t> items;
  } cases[] = {
      {30927, false, {30928, 30930, 30931}},        {30933, false, {31589, 31590}},
      {30947, false, {31434, 31433}},               {30944, false, {30924, 30934, 31669}},
      {30849, false, {30851, 30850}},               {31620, false, {32000}},
      {30856, false, {31621, 31626, 31622}},        {30854, false, {31624, 31623}},
      {31661, false, {31642, 30925, 30936, 31660}}, {30857, false, {31191, 31192}},
      {1261, false, {31442, 31443}},                {31457, true, {30502, 30501}},
  };
  for (const auto& c : cases) {
    const std::optional<int> menu = MenuOfToolButton(c.button, c.astronomy);
    ASSERT_TRUE(menu.has_value()) << c.button;
    EXPECT_EQ(c.items, commands(*menu)) << c.button;
    EXPECT_FALSE(MenuOfToolButton(c.button, !c.astronomy).has_value()) << c.button;
    // Every menu button sits on its edition's bar.
    const std::vector<std::int32_t> layout = MainToolBarLayout(c.astronomy);
    EXPECT_NE(std::find(layout.begin(), layout.end(), c.button), layout.end()) << c.button;
  }
  EXPECT_EQ(11u, MainToolBarMenuButtons(false).size());
  EXPECT_EQ(1u, MainToolBarMenuButtons(true).size());
  EXPECT_TRUE(ToolBarDropDownMenu(999).empty());
  EXPECT_FALSE(MenuOfToolButton(30864, false).has_value());  // Select is a plain button
}

// The bars' right-click menu per edition and bar: pane toggles, then customise, then (main
// tool bar only) reset; another bar gets the toggles alone.
TEST(ToolBarMenus, BarsContextMenu) {
  const auto commands = [](const std::vector<MenuNode>& items) {
    std::vector<std::int32_t> out;
    for (const MenuNode& n : items) out.push_back(n.kind == MenuNode::Kind::Separator ? 0 : n.command);
    return out;
  };
  const std::vector<std::int32_t> astronomyPanes = {30235, 30987, 30988, 31451};
  const std::vector<std::int32_t> microscopePanes = {30235, 30987, 30988, 31451, 31671, 30860, 30859, 30989};
  for (bool astronomy : {false, true}) {
    const std::vector<std::int32_t>& panes = astronomy ? astronomyPanes : microscopePanes;
    std::vector<std::int32_t> main = panes;
    main.insert(main.end(), {0, 31174, 0, 30203});
    EXPECT_EQ(main, commands(BarsContextMenu(astronomy, true, "Reset"))) << astronomy;
    EXPECT_EQ(panes, commands(BarsContextMenu(astronomy, false, "Reset"))) << astronomy;
    EXPECT_EQ("Reset", BarsContextMenu(astronomy, true, "Reset").back().text);
  }
}

// "Add or Remove Buttons": a shown button goes, a missing one comes back at its default
// place after the nearest earlier default button still shown.
TEST(ToolBarMenus, AddOrRemoveButtons) {
  const std::vector<std::uint32_t> defaults = {1, 2, 0, 3, 4, 0, 5};
  const struct {
    std::vector<std::uint32_t> order;
    std::uint32_t id;
    std::vector<std::uint32_t> want;
  } cases[] = {
      {{1, 2, 0, 3, 4, 0, 5}, 3, {1, 2, 0, 4, 0, 5}},  // removed
      {{1, 2, 0, 4, 0, 5}, 3, {1, 2, 3, 0, 4, 0, 5}},  // back after 2, its nearest earlier button
      {{2, 0, 3}, 1, {1, 2, 0, 3}},                   // no earlier button: first
      {{5, 1}, 4, {5, 1, 4}},                         // after 1 wherever the user put it
      {{1, 2}, 9, {1, 2}},                            // not a button of the bar
      {{1, 2}, 0, {1, 2}},                            // separators are not toggled
      {{}, 5, {5}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, ToggleToolButton(c.order, defaults, c.id)) << c.id;
}

TEST(ToolBarMenus, GoToFolderOpensAFolderAtOnceWhileCapturing) {
  EXPECT_EQ(30502, GoToFolderCommand(true, false));
  EXPECT_EQ(30502, GoToFolderCommand(true, true));
  EXPECT_EQ(30501, GoToFolderCommand(false, true));
  EXPECT_EQ(0, GoToFolderCommand(false, false));
}

// The Windows dialog keeps its own texts in English; elsewhere every non-empty translation
// replaces its control's text and an empty one leaves it.
TEST(WindowsDialogTexts, OnlyOutsideEnglishAndOnlyWhenNotEmpty) {
  const auto german = [](std::string_view key) -> wxString {
    if (key == "ids_wmdtitle") return "Fenster";
    if (key == "ids_wmdactivate") return "&Aktivieren";
    if (key == "ids_ok") return "OK";
    return wxString();  // no text: the control keeps its own
  };
  EXPECT_TRUE(TranslateWindowsDialog("en", german).controls.empty());
  EXPECT_TRUE(TranslateWindowsDialog("en", german).title.empty());
  const WindowsDialogTranslation de = TranslateWindowsDialog("de", german);
  EXPECT_EQ("Fenster", de.title);
  const std::vector<std::pair<int, wxString>> want = {{kWmdActivate, "&Aktivieren"}, {wxID_OK, "OK"}};
  EXPECT_EQ(want, de.controls);
  EXPECT_TRUE(TranslateWindowsDialog("ja", [](std::string_view) { return wxString(); }).title.empty());
  // The table: the label, the four buttons shown and the four arrangements, in order.
  std::vector<int> ids;
  for (const WindowsDialogText& t : WindowsDialogTextKeys()) ids.push_back(t.id);
  EXPECT_EQ((std::vector<int>{0xFFFF, 16920, wxID_OK, 16921, 16922, 16926, 16924, 16928, 16925}), ids);
}

TEST(UnitBox, NamesWithAbbreviationsUntilTheFirstUndefined) {
  measure::LengthUnitTable units = measure::DefaultLengthUnits();
  // The built-in names come from the translation at start-up.
  measure::FillBuiltinUnitTexts(units, [](std::string_view key) { return "text of " + wxString(std::string(key)); });
  ASSERT_FALSE(units.units[1].name.empty());
  const std::vector<wxString> items = UnitItems(units);
  ASSERT_GE(items.size(), 10u);
  EXPECT_EQ(units.units[0].name, items[0]);
  EXPECT_EQ(units.units[1].name + " (" + units.units[1].abbreviation + ")", items[1]);
  // A unit whose name is its abbreviation shows once; the scan stops at a gap.
  units.units[2].name = units.units[2].abbreviation = "mm";
  units.units[4].defined = false;
  const std::vector<wxString> cut = UnitItems(units);
  ASSERT_EQ(4u, cut.size());
  EXPECT_EQ("mm", cut[2]);
}

class MagnificationBox : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.entries[0] = {"5x", 5000};
    table_.entries[1] = {"10x", 10000};
    table_.entries[2] = {"20x", 20000};
    table_.entries[4] = {"not reached", 1};  // after the first empty name
  }
  void UseNosepiece() {
    noses_.port = "ttyUSB0";
    noses_.vendor = "Orvel";
    noses_.objectives = {{40000, "4x Plan"}, {100000, "10x Plan"}};
  }
  settings::NoseList noses_;
  measure::MagnificationTable table_;
};

TEST_F(MagnificationBox, ListAndSelectionWithoutNosepiece) {
  const MagnificationItems list = BuildMagnificationItems(noses_, table_, "NA");
  EXPECT_EQ((std::vector<wxString>{"5x", "10x", "20x", "NA"}), list.items);
  EXPECT_EQ(0, list.objectives);
  EXPECT_EQ(3, list.named);
  table_.current = 1;
  EXPECT_EQ(1, SelectCurrentMagnification(noses_, table_, list));
  table_.entries[1].resolution = 0;  // the calibration is missing: the NA item
  EXPECT_EQ(3, SelectCurrentMagnification(noses_, table_, list));
  table_.current = -1;
  EXPECT_EQ(3, SelectCurrentMagnification(noses_, table_, list));
}

TEST_F(MagnificationBox, ListAndSelectionWithNosepiece) {
  UseNosepiece();
  const MagnificationItems list = BuildMagnificationItems(noses_, table_, "NA");
  EXPECT_EQ((std::vector<wxString>{"4x Plan", "10x Plan", "5x", "10x", "20x", "NA"}), list.items);
  noses_.current = 1;
  EXPECT_EQ(1, SelectCurrentMagnification(noses_, table_, list));
  noses_.current = 7;  // not a valid objective: the magnification entry after the objectives
  table_.current = 2;
  EXPECT_EQ(4, SelectCurrentMagnification(noses_, table_, list));
  table_.entries[2].resolution = 0;
  EXPECT_EQ(5, SelectCurrentMagnification(noses_, table_, list));
}

TEST_F(MagnificationBox, ChoiceOfAnItem) {
  // Without a nosepiece the index is the entry; the NA item and unnamed entries make none.
  EXPECT_EQ(2, ChooseMagnification(2, noses_, table_).magnification);
  EXPECT_EQ(-1, ChooseMagnification(3, noses_, table_).magnification);
  EXPECT_EQ(-1, ChooseMagnification(5000, noses_, table_).magnification);
  EXPECT_EQ(-1, ChooseMagnification(-1, noses_, table_).magnification);
  UseNosepiece();
  const MagnificationChoice objective = ChooseMagnification(1, noses_, table_);
  ASSERT_TRUE(objective.objective.has_value());
  EXPECT_EQ(1, *objective.objective);
  const MagnificationChoice entry = ChooseMagnification(3, noses_, table_);
  EXPECT_FALSE(entry.objective.has_value());
  EXPECT_EQ(1, entry.magnification);
}

TEST_F(MagnificationBox, UnitOfTheCurrentEntry) {
  measure::LengthUnitTable units = measure::DefaultLengthUnits();
  units.units[3].abbreviation = "mm";
  units.units[4].abbreviation = "um";
  table_.entries[1].unit = "um";
  table_.entries[2].unit = "furlong";
  EXPECT_EQ(std::nullopt, MagnificationUnit(noses_, table_, units));  // no current entry
  table_.current = 1;
  EXPECT_EQ(std::optional<std::int32_t>(4), MagnificationUnit(noses_, table_, units));
  units.units[7].abbreviation = "um";  // the last matching unit wins
  EXPECT_EQ(std::optional<std::int32_t>(7), MagnificationUnit(noses_, table_, units));
  units.units[7].defined = false;
  EXPECT_EQ(std::optional<std::int32_t>(4), MagnificationUnit(noses_, table_, units));
  table_.current = 2;  // a unit text no unit has
  EXPECT_EQ(std::nullopt, MagnificationUnit(noses_, table_, units));
  table_.current = 0;  // no unit text: no empty abbreviation matches
  units.units[5].abbreviation.clear();
  EXPECT_EQ(std::nullopt, MagnificationUnit(noses_, table_, units));
  table_.current = 1;
  units.units[0].abbreviation = "um";  // the pixel is never taken
  units.units[4].defined = false;
  EXPECT_EQ(std::nullopt, MagnificationUnit(noses_, table_, units));
  units.units[4].defined = true;
  UseNosepiece();
  noses_.current = 0;  // an objective is current: objectives carry no unit text
  EXPECT_EQ(std::nullopt, MagnificationUnit(noses_, table_, units));
  noses_.current = 9;
  EXPECT_EQ(std::optional<std::int32_t>(4), MagnificationUnit(noses_, table_, units));
}

TEST(AstronomyBoxes, ImageTypeAndTargetSelection) {
  const std::vector<wxString> types = {"Light Frame", "Bias Frame", "Dark Frame", "Flat Frame", "Tricolor"};
  EXPECT_EQ(2, ImageTypeSelection("Dark Frame", types));
  EXPECT_EQ(0, ImageTypeSelection("Dunkelbild", types));  // written in another language
  EXPECT_EQ(0, ImageTypeSelection("NA", types));
  const std::vector<wxString> targets = {"Moon", "Sun", "M31", "NA"};
  EXPECT_EQ(2, TargetSelection("M31", targets));
  EXPECT_EQ(3, TargetSelection("NA", targets));
  EXPECT_EQ(3, TargetSelection("Vega", targets));
  EXPECT_EQ(-1, TargetSelection("Moon", {}));
}

DropContext Drop(bool astronomy, bool live = false) {
  DropContext c;
  c.astronomy = astronomy;
  c.liveFrame = live;
  c.knownImage = [](const wxString& path) {
    const wxString lower = path.Lower();
    return lower.EndsWith(".png") || lower.EndsWith(".tif") || lower.EndsWith(".jpg");
  };
  c.isDirectory = [](const wxString& path) { return path.EndsWith("/") || path.Contains("folder"); };
  return c;
}

TEST(FileDrop, ActionPerPath) {
  struct Case {
    const char* path;
    bool astronomy;
    DropAction want;
  };
  const Case cases[] = {
      {"/d/a.png", false, DropAction::OpenImage},  {"/d/a.PNG", true, DropAction::OpenImage},
      {"/d/a.tft", false, DropAction::OpenImage},  {"/d/a.tft", true, DropAction::Ignore},
      {"/d/a.ser", true, DropAction::OpenImage},   {"/d/a.ser", false, DropAction::Ignore},
      {"/d/a.fits", true, DropAction::OpenImage},  {"/d/a.fits", false, DropAction::Ignore},
      {"/d/a.FIT", true, DropAction::OpenImage},   {"/d/a.avi", false, DropAction::OpenVideo},
      {"/d/a.h265", true, DropAction::OpenVideo},  {"/d/a.rmvb", false, DropAction::OpenVideo},
      {"/d/notes.txt", false, DropAction::Ignore}, {"/d/noextension", false, DropAction::Ignore},
      {"/d/folder.png", false, DropAction::Ignore},  // a folder, whatever its name
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, ActionForPath(c.path, Drop(c.astronomy))) << c.path;
  // The microscope edition takes .fits when the image-file library knows it.
  DropContext knowsFits = Drop(false);
  knowsFits.knownImage = [](const wxString& path) { return path.EndsWith(".fits"); };
  EXPECT_EQ(DropAction::OpenImage, ActionForPath("/d/a.fits", knowsFits));
}

TEST(FileDrop, DragAcceptance) {
  EXPECT_TRUE(AcceptsDrag({"/d/notes.txt", "/d/a.png"}, Drop(false)));
  EXPECT_FALSE(AcceptsDrag({"/d/notes.txt", "/d/folder"}, Drop(false)));
  EXPECT_FALSE(AcceptsDrag({}, Drop(false)));
  // A video counts only while no live window is open.
  EXPECT_TRUE(AcceptsDrag({"/d/a.avi"}, Drop(false, false)));
  EXPECT_FALSE(AcceptsDrag({"/d/a.avi"}, Drop(false, true)));
  DropContext blocked = Drop(false);
  blocked.dropBlocked = true;
  EXPECT_FALSE(AcceptsDrag({"/d/a.png"}, blocked));
}

TEST(FileDrop, PlanKeepsOrderAndSkipsTheRest) {
  const auto posts = PlanDrop({"/d/readme.txt", "/d/b.png", "/d/c.doc"}, Drop(false));
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ("/d/b.png", posts[0].path);
  EXPECT_EQ(DropAction::OpenImage, posts[0].action);
  const auto several = PlanDrop({"/d/a.tif", "/d/b.avi", "/d/folder", "/d/c.jpg"}, Drop(false, true));
  ASSERT_EQ(3u, several.size());
  EXPECT_EQ("/d/a.tif", several[0].path);
  EXPECT_EQ(DropAction::OpenVideo, several[1].action);  // the open-video message drops it
  EXPECT_EQ("/d/c.jpg", several[2].path);
  EXPECT_TRUE(PlanDrop({"/d/folder", "/d/x.txt"}, Drop(false)).empty());
  DropContext blocked = Drop(false);
  blocked.dropBlocked = true;
  EXPECT_TRUE(PlanDrop({"/d/a.png"}, blocked).empty());
}

class IconThemeLookup : public ::testing::Test {
 protected:
  IconThemeLookup() : dir_("icon-theme-test") {}
  void Write(const std::filesystem::path& relative, const std::string& text) {
    const auto path = dir_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  testsupport::TempDir dir_;
};

TEST_F(IconThemeLookup, AdwaitaFirstThenBreezeThenNothing) {
  const std::vector<std::filesystem::path> roots = {dir_.path() / "first", dir_.path() / "second"};
  EXPECT_FALSE(FindThemeIcon("document-open", roots).has_value());
  EXPECT_FALSE(ThemeIconSvg(57601, roots, "#ffffff").has_value());
  Write("second/breeze/actions/16/document-open.svg", "<svg fill=\"#232629\"/>");
  EXPECT_EQ(roots[1] / "breeze/actions/16/document-open.svg", FindThemeIcon("document-open", roots));
  Write("second/Adwaita/scalable/actions/document-open-symbolic.svg", "<svg><g fill=\"#2e3436\"/></svg>");
  EXPECT_EQ(roots[1] / "Adwaita/scalable/actions/document-open-symbolic.svg", FindThemeIcon("document-open", roots));
  Write("second/Adwaita/scalable/devices/camera-photo-symbolic.svg", "<svg fill='#2e3436'/>");
  EXPECT_EQ(roots[1] / "Adwaita/scalable/devices/camera-photo-symbolic.svg", FindThemeIcon("camera-photo", roots));
  EXPECT_EQ("<svg><g fill=\"#dcdcdc\"/></svg>", ThemeIconSvg(57601, roots, "#dcdcdc"));
  // A file that is no picture is not taken.
  Write("first/Adwaita/scalable/actions/document-save-symbolic.svg", "not a picture");
  EXPECT_FALSE(ThemeIconSvg(57603, roots, "#dcdcdc").has_value());
  // Drawn shapes have no theme name.
  EXPECT_EQ("", ThemeIconName(30927));
  EXPECT_EQ("document-open", ThemeIconName(57601));
}

TEST(IconTheme, RecolourReplacesEveryThemeGrey) {
  EXPECT_EQ("<a fill='#fff'/><b stroke='#fff'/><c fill='#fff'/><d fill='#123456'/>",
            RecolourSymbolic("<a fill='#2e3436'/><b stroke='#2e3434'/><c fill='#232629'/><d fill='#123456'/>", "#fff"));
  EXPECT_EQ("#2e3436#2e3436", RecolourSymbolic("#2e3436#2e3436", "#2e3436"));
}

TEST(IconTheme, RootsFollowTheDataDirectories) {
  const char* saved = std::getenv("XDG_DATA_DIRS");
  const std::string keep = saved ? saved : "";
  setenv("XDG_DATA_DIRS", "/opt/a::/opt/b", 1);
  EXPECT_EQ((std::vector<std::filesystem::path>{"/opt/a/icons", "/opt/b/icons"}), ThemeIconRoots());
  unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ((std::vector<std::filesystem::path>{"/usr/local/share/icons", "/usr/share/icons"}), ThemeIconRoots());
  if (saved) setenv("XDG_DATA_DIRS", keep.c_str(), 1);
}

}  // namespace

// A group's automatic tab colours against the dark style: all grey and light gives the
// defaults back, any colour and dark gives the four greys, the rest stays.
TEST(TabGroupColors, DecisionTable) {
  const std::vector<ui::Colorref> greys(kDarkTabColors.begin(), kDarkTabColors.end());
  const std::vector<ui::Colorref> defaults(kDefaultTabColors.begin(), kDefaultTabColors.end());
  const struct {
    std::vector<ui::Colorref> colors;
    bool dark;
    TabColorChange change;
  } cases[] = {
      {greys, false, TabColorChange::Defaults},
      {greys, true, TabColorChange::Keep},
      {defaults, true, TabColorChange::Dark},
      {defaults, false, TabColorChange::Keep},
      {{0x000000, 0xFFFFFF}, false, TabColorChange::Defaults},  // black and white are grey too
      {{0x303030, 0x303031}, true, TabColorChange::Dark},       // one byte apart is a colour
      {{0x303030, 0x313030}, false, TabColorChange::Keep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.colors) + (c.dark ? " dark" : " light"));
    EXPECT_EQ(c.change, DecideTabGroupColors(c.colors, c.dark));
  }
  EXPECT_EQ((std::vector<ui::Colorref>{0x303030, 0x505050, 0x404040, 0x606060}), greys);
  for (ui::Colorref c : defaults) EXPECT_FALSE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF));
}

}  // namespace lumavist::mainframe
