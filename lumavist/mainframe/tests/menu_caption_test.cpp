// Menus, command ids, caption, help document and extra-program texts.
#include <gtest/gtest.h>

#include <set>

#include <wx/defs.h>

#include "mainframe/caption.h"
#include "shell/command_ids.h"
#include "mainframe/menu_resource.h"

namespace lumavist::mainframe {
namespace {

// Appends the id of each Item node in depth-first order, looking into the children of every node
// whatever its kind. `out` is never cleared, so one vector can gather the ids of several menus.
void CollectCommands(const std::vector<MenuNode>& nodes, std::vector<std::int32_t>& out) {
  for (const MenuNode& n : nodes) {
    if (n.kind == MenuNode::Kind::Item) out.push_back(n.command);
    CollectCommands(n.children, out);
  }
}

TEST(CommandIds, StandardCommandsMapToWxIds) {
  // Each row is checked in both directions, so the two mappings must be inverses here. The first
  // and last recent-file ids keep their offset: 57631 is 57616 + 15 and maps to wxID_FILE1 + 15.
  // Ids such as 30235 and 171 pass through unchanged.
  const std::pair<std::int32_t, int> table[] = {
      {57601, wxID_OPEN},   {57603, wxID_SAVE},         {57604, wxID_SAVEAS},      {57634, wxID_COPY},
      {57637, wxID_PASTE},  {57643, wxID_UNDO},         {57644, wxID_REDO},        {57664, wxID_ABOUT},
      {57665, wxID_EXIT},   {57667, wxID_HELP_CONTENTS}, {57616, wxID_FILE1},      {57631, wxID_FILE1 + 15},
      {57668, wxID_HELP},   {30235, 30235},             {171, 171},
  };
  for (const auto& [command, wx] : table) {
    EXPECT_EQ(wx, ToWxId(command)) << command;
    EXPECT_EQ(command, FromWxId(wx)) << command;
  }
  // 0 is the answer for a command without a wx id; 0xE000 is 57344.
  EXPECT_EQ(0, ToWxId(0xE000));  // no wx menu can carry it
  EXPECT_EQ(0, ToWxId(59392));
}

TEST(MainMenu, EveryItemFitsAWxMenu) {
  for (bool astronomy : {false, true}) {
    std::vector<std::int32_t> commands;
    CollectCommands(MainMenuResource(astronomy), commands);
    for (int context : {kMenuFileCommands, kMenuZoomSteps, kMenuUnitsAndGrids})
      CollectCommands(ContextMenuResource(context), commands);
    // With no commands collected, the loop below would check nothing and still pass.
    ASSERT_FALSE(commands.empty());
    for (std::int32_t c : commands) {
      const int id = ToWxId(c);
      // The lower bound catches the 0 that ToWxId gives for an unmapped command, the upper one an
      // id beyond the signed 16-bit range wx menus accept. A failure prints the command, not the
      // converted id.
      EXPECT_GT(id, 0) << c;
      EXPECT_LE(id, 32767) << c;
    }
  }
}

TEST(MainMenu, EditionContents) {
  const MenuResource micro = MainMenuResource(false);
  const MenuResource astro = MainMenuResource(true);
  EXPECT_EQ("&Setup", micro[4].text);  // the extra programs' menu, fifth from the left
  EXPECT_EQ("&Setup", astro[4].text);
  EXPECT_EQ("&Help", micro.back().text);
  ASSERT_NE(nullptr, FindCommand(micro, kCmdHelpContents));
  // Searching only the children of the third menu from the right ties the command to that menu; a
  // search of all of `micro` would accept it anywhere.
  ASSERT_NE(nullptr, FindCommand(micro[micro.size() - 3].children, kCmdNosepieces));
  for (std::int32_t c : {31671, 30860, 30859, 30989, kCmdNosepieces, kCmdCurrentReport, kCmdFirstReportTemplate}) {
    EXPECT_NE(nullptr, FindCommand(micro, c)) << c;
    EXPECT_EQ(nullptr, FindCommand(astro, c)) << c;
  }
  // One command id carries a different label in each edition.
  EXPECT_EQ("&Auto Capture", FindCommand(astro, 30844)->text);
  EXPECT_EQ("Start &Time-lapse (Auto Capture)...", FindCommand(micro, 30844)->text);
}

TEST(MainMenu, ImageMenuCarriesThePixelCommands) {
  const MenuResource micro = MainMenuResource(false);
  const MenuResource astro = MainMenuResource(true);
  for (const MenuResource* menu : {&micro, &astro}) {
    // The searches below start from this node's children, so a command that sits in another menu
    // does not count.
    const MenuNode& image = (*menu)[3];
    EXPECT_EQ("&Image", image.text);
    for (std::int32_t c : {30883, 30895, 30900, 30901, 30896, 30897, 30898, 30902, 30885, 30886, 30893, 30894, 31021,
                           31444, 31401, 31449, 30903})
      EXPECT_NE(nullptr, FindCommand(image.children, c)) << c;
    EXPECT_EQ("&Crop\tCtrl+Shift+C", FindCommand(image.children, 30902)->text);
  }
  // BM3D and White Balance are the microscope edition's only.
  for (std::int32_t c : {31524, 31577}) {
    EXPECT_NE(nullptr, FindCommand(micro, c)) << c;
    EXPECT_EQ(nullptr, FindCommand(astro, c)) << c;
  }
}

TEST(MainMenuEdits, NoHelpFile) {
  MenuResource menu = MainMenuResource(false);
  const std::size_t count = menu.size();
  // With the first flag false, the whole Help menu gives way to a plain About item in the same
  // last place, which is why the top-level count stays the same.
  ApplyMainMenuEdits(menu, {false, false, {}, false});
  ASSERT_EQ(count, menu.size());
  EXPECT_EQ(nullptr, FindCommand(menu, kCmdHelpContents));
  EXPECT_EQ(MenuNode::Kind::Item, menu.back().kind);
  EXPECT_EQ("&About", menu.back().text);  // "&About..." without its dots
  EXPECT_EQ(kCmdAppAbout, menu.back().command);
  EXPECT_EQ("&Nosepieces...", FindCommand(menu, kCmdNosepieces)->text);
}

TEST(MainMenuEdits, ExtraProgramsAndNosepieces) {
  MenuResource none = MainMenuResource(false);
  // Counted before the edit, because ApplyMainMenuEdits changes the menu in place.
  const std::size_t setupItems = none[4].children.size();
  ApplyMainMenuEdits(none, {true, false, {}, false});
  EXPECT_EQ(setupItems, none[4].children.size());  // no separator for an empty list

  MenuResource menu = MainMenuResource(false);
  ApplyMainMenuEdits(menu, {true, false, {{"Tool A"}, {"Tool B"}}, true});
  const auto& setup = menu[4].children;
  // The three additions are one separator and the two programs, which take ids upwards from 30700
  // in list order.
  ASSERT_EQ(setupItems + 3, setup.size());
  EXPECT_EQ(MenuNode::Kind::Separator, setup[setupItems].kind);
  EXPECT_EQ(30700, setup[setupItems + 1].command);
  EXPECT_EQ("Tool A", setup[setupItems + 1].text);
  EXPECT_EQ(30701, setup[setupItems + 2].command);
  EXPECT_EQ(nullptr, FindCommand(menu, kCmdNosepieces));

  // Only the ten commands the application handles.
  MenuResource many = MainMenuResource(false);
  // Of twelve programs ten are added, with ids 30700 to 30709; the extra 1 in the expected size is
  // the separator.
  std::vector<ExtraProgramItem> twelve(12, ExtraProgramItem{"x"});
  ApplyMainMenuEdits(many, {true, false, twelve, false});
  EXPECT_EQ(setupItems + 1 + 10, many[4].children.size());
  EXPECT_EQ(30709, many[4].children.back().command);

  // The astronomy edition ignores both.
  MenuResource astro = MainMenuResource(true);
  const MenuResource before = astro;
  ApplyMainMenuEdits(astro, {true, true, {{"Tool A"}}, true});
  EXPECT_EQ(before[4].children.size(), astro[4].children.size());
}

TEST(MainMenuEdits, AboutText) {
  EXPECT_EQ("&About Lumavist", AboutEntryText("&About Lumavist..."));
  // The accelerator after the tab goes as well as the dot before it.
  EXPECT_EQ("Info", AboutEntryText("Info.\tF1"));
  // Without its dots the text still has 300 characters, so the cut to 255 is what this checks.
  EXPECT_EQ(255u, AboutEntryText(wxString('a', 300) + "...").length());
}

TEST(MainMenu, TranslationKeepsAccelerators) {
  MenuResource menu = MainMenuResource(false);
  // The translator is given the label without its tab and accelerator. Were "\tCtrl+O" part of
  // `t`, the comparison would fail and the text would stay English.
  TranslateMenu(menu, [](const wxString& t) { return t == "&Open Image..." ? wxString::FromUTF8("&Bild öffnen...") : t; });
  EXPECT_EQ(wxString::FromUTF8("&Bild öffnen...\tCtrl+O"), FindCommand(menu, kCmdFileOpen)->text);
}

shell::EditionSettings Edition() { return {}; }

TEST(Caption, Rules) {
  // The settings build up on this one object from step to step, so the order of the expectations
  // matters.
  auto e = Edition();
  EXPECT_EQ(wxString("Lumavist"), *MainWindowCaption(e, "Varnoth", "Lumavist", "en"));
  e.oem.showcompanyonmainwindow = true;
  EXPECT_EQ(wxString("Varnoth Lumavist"), *MainWindowCaption(e, "Varnoth", "Lumavist", "en"));
  // An empty company name leaves no leading space.
  EXPECT_EQ(wxString("Lumavist"), *MainWindowCaption(e, "", "Lumavist", "en"));
  e.oem.appdisplay = "Scope Pro";
  // A display name alone changes nothing until its own flag is set.
  EXPECT_EQ(wxString("Varnoth Lumavist"), *MainWindowCaption(e, "Varnoth", "Lumavist", "en"));
  e.oem.showappdisplayonmainwindow = true;
  // The display name replaces the company prefix too, although that flag is still on.
  EXPECT_EQ(wxString("Scope Pro"), *MainWindowCaption(e, "Varnoth", "Lumavist", "en"));
  e.titles["de"] = "Mikroskop";
  // A title for the current language wins over both flags.
  EXPECT_EQ(wxString("Mikroskop"), *MainWindowCaption(e, "Varnoth", "Lumavist", "de"));
  EXPECT_EQ(wxString("Scope Pro"), *MainWindowCaption(e, "Varnoth", "Lumavist", "fr"));  // no fallback language

  auto bare = Edition();
  // With no title and no application name there is no caption at all, while the name pane falls
  // back to a fixed text.
  EXPECT_FALSE(MainWindowCaption(bare, "Varnoth", "", "en"));
  EXPECT_EQ("Lumavist", NamePaneText(bare, "Varnoth", ""));
  bare.titles["en"] = "Title";
  EXPECT_EQ("App", NamePaneText(bare, "Varnoth", "App"));  // never the per-language title
  bare.oem.showcompanyonmainwindow = true;
  EXPECT_EQ("Varnoth App", NamePaneText(bare, "Varnoth", "App"));
}

TEST(HelpDocument, Lookup) {
  const std::filesystem::path exe = "/opt/lumavist/bin/lumavist";
  std::set<std::string> files;
  // Stands in for the disk and holds `files` by reference, so each later insert is seen by the
  // next lookup. Paths must match as exact strings.
  const auto exists = [&](const std::filesystem::path& p) { return files.count(p.string()) != 0; };
  EXPECT_FALSE(FindHelpDocument(exe, "de", exists));
  files.insert("/opt/lumavist/help/en.pdf");
  // The help folder is found beside the executable's own folder, and a language without a document
  // gets the English one.
  EXPECT_EQ("/opt/lumavist/help/en.pdf", FindHelpDocument(exe, "de", exists)->string());
  files.insert("/opt/lumavist/help/de.pdf");
  EXPECT_EQ("/opt/lumavist/help/de.pdf", FindHelpDocument(exe, "de", exists)->string());
  EXPECT_EQ("/opt/lumavist/help/en.pdf", FindHelpDocument(exe, "en", exists)->string());
  // This is the very string that joining "../x" to the help folder would give, so the English
  // result shows that such a language name is refused even when the file exists.
  files.insert("/opt/lumavist/help/../x.pdf");
  EXPECT_EQ("/opt/lumavist/help/en.pdf", FindHelpDocument(exe, "../x", exists)->string());
  // An empty executable path finds nothing, though en.pdf is still in the set.
  EXPECT_FALSE(FindHelpDocument({}, "en", exists));
}

TEST(ExtraPrograms, Titles) {
  shell::ExtraProgram p;
  p.x86 = "tools/old.exe";
  p.x64 = "tools/viewer64.exe";
  // Without titles the name is the file name of the x64 program, less folder and extension; an
  // English title comes before that, and one in the asked language before both.
  EXPECT_EQ("viewer64", ExtraProgramTitle(p, "de"));
  p.titles["en"] = "Viewer";
  EXPECT_EQ("Viewer", ExtraProgramTitle(p, "de"));
  p.titles["de"] = "Betrachter";
  EXPECT_EQ("Betrachter", ExtraProgramTitle(p, "de"));
}

}  // namespace
}  // namespace lumavist::mainframe

#include "mainframe/main_frame.h"

namespace lumavist::mainframe {
namespace {

TEST(NonPermittedCommands, Ranges) {
  // Both ends of each range belong to it; the next test takes the neighbours just outside, such as
  // 30649 and 30682 around 30650 to 30681.
  for (std::int32_t c : {30650, 30681, 30210, 30229, 32000, 32029}) EXPECT_TRUE(IsNonPermittedCommand(c)) << c;
  for (std::int32_t c : {30649, 30682, 30209, 30230, 31999, 32030, 30235}) EXPECT_FALSE(IsNonPermittedCommand(c)) << c;
}

}  // namespace
}  // namespace lumavist::mainframe
