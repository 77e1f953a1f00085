// Column presets and the list's header menu: names as typed, presets made from the layout,
// checked against the user columns of now and applied; hiding a column with its width
// kept; the management dialog's working copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include "lorvan/lorvan.h"
#include "measure/panes/column_preset_dialog.h"
#include "measure/panes/column_presets.h"
#include "measure/panes/measure_panes.h"
#include "measure_fixtures.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace measuretest {
namespace {

// Pins down two rules on names: CleanPresetName trims white space at both ends and cuts to a limit
// counted in UTF-16 units, and PresetNameTaken compares cleaned names exactly. In the last case
// 254 x plus an emoji of two units make 256. A cut at 255 would split the emoji's surrogate pair,
// so the whole emoji goes and 254 x remain. Renaming has a higher limit, 259 against 255.
TEST(ColumnPresetNames, TrimmedCutAndCompared) {
  struct Case {
    std::string typed;
    std::size_t units;
    std::string name;
  } cases[] = {
      {"  Wide  ", kPresetNameUnits, "Wide"},
      {"\tA b\r\n", kPresetNameUnits, "A b"},
      {"   ", kPresetNameUnits, ""},
      {std::string(300, 'x'), kPresetNameUnits, std::string(255, 'x')},
      {std::string(300, 'x'), kPresetRenameUnits, std::string(259, 'x')},
      {std::string(254, 'x') + "\xF0\x9F\x98\x80", kPresetNameUnits, std::string(254, 'x')},  // no half pair
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPresetName(c.typed, c.units), c.name) << c.typed.size();
  const std::vector<ColumnPreset> presets{{"Wide", {}}, {"Narrow", {}}};
  // Cleaning comes before the lookup: " Wide " matches "Wide" only once its spaces are gone.
  EXPECT_TRUE(PresetNameTaken(presets, CleanPresetName(" Wide ", kPresetNameUnits)));
  EXPECT_FALSE(PresetNameTaken(presets, "wide")) << "case counts";
  // The third argument is the index of a preset to leave out, so renaming a preset to the name it
  // already has is no clash; the names of the others still count.
  EXPECT_FALSE(PresetNameTaken(presets, "Wide", 0)) << "its own name";
  EXPECT_TRUE(PresetNameTaken(presets, "Narrow", 0));
}

// Makes a present user column list whose columns are all not shown, titled "User " plus the id.
// Passing std::nullopt instead stands for having no list at all.
UserColumnList Users(std::initializer_list<const char*> ids) {
  std::vector<UserColumn> users;
  for (const char* id : ids) users.push_back({id, std::string("User ") + id, false});
  return users;
}

// Follows one preset through the full path: taken from a layout, normalised against a user list
// that has gained u2, then applied to an empty layout. The default layout fills slots 0 to 26, so
// u1 in slot 27 makes 28 columns, and the newer u2 makes 29.
TEST(ColumnPresets, MadeFromTheLayoutAndAppliedBack) {
  ColumnLayout layout = DefaultColumnLayout(96);
  layout.id[27] = ColumnId{0, "u1"};
  layout.visible[27] = 1;
  layout.width[27] = 96;
  // One width below the minimum and one above the maximum: the preset holds 16 for 10 and 512 for
  // 9000.
  layout.width[3] = 10;
  layout.width[4] = 9000;
  const ColumnPreset preset = PresetFromLayout(layout, "P", 96);
  ASSERT_EQ(preset.columns.size(), 28u) << "every used slot, hidden ones too";
  EXPECT_EQ(preset.columns[3].width, 16);
  EXPECT_EQ(preset.columns[4].width, 512);
  EXPECT_EQ(preset.columns[26].visible, 0);
  // A user column is stored as the marker kPresetUserColumn plus its id string, not as a position
  // in the user list, so the preset still finds it after the list changes.
  EXPECT_EQ(preset.columns[27], (ColumnPresetColumn{kPresetUserColumn, 96, 1, "u1"}));

  ColumnPreset copy = preset;
  ASSERT_TRUE(NormalizeColumnPreset(copy, Users({"u1", "u2"}), 96));
  ASSERT_EQ(copy.columns.size(), 29u);
  EXPECT_EQ(copy.columns[28], (ColumnPresetColumn{kPresetUserColumn, 96, 0, "u2"})) << "a newer column, hidden";
  ColumnLayout applied;
  // Titles are not part of the preset. They are filled in here, built-in ones through the callback
  // by key and user ones from the list's names.
  ApplyColumnPreset(copy, applied, Users({"u1", "u2"}), [](std::string_view key) { return "<" + std::string(key) + ">"; });
  EXPECT_EQ(applied.id[27], (ColumnId{0, "u1"}));
  EXPECT_EQ(applied.title[27], "User u1");
  EXPECT_EQ(applied.title[5], "<ids_sheet5>");
  EXPECT_EQ(applied.width[4], 512);
  EXPECT_EQ(applied.visible[28], 0);
  EXPECT_EQ(applied.id[29], ColumnId{}) << "the rest is empty";
}

TEST(ColumnPresets, NormalisationDropsWhatIsGoneAndRefusesWhatCannotBeShown) {
  using C = ColumnPresetColumn;
  struct Case {
    const char* what;
    std::vector<C> columns;
    bool accepted;
    // In the first case 27 and 127 are dropped, and the 128 at the end is u1, which the preset
    // lacked and normalising appended. Refused cases leave this empty because it is not compared
    // for them.
    std::vector<std::int32_t> kept;  // ids after normalising (user columns as 128)
  } cases[] = {
      {"ids 27 to 127 name nothing", {{0, 96, 1, ""}, {1, 96, 1, ""}, {27, 96, 1, ""}, {127, 96, 1, ""}, {5, 96, 1, ""}},
       true, {0, 1, 5, 128}},
      {"a deleted user column", {{0, 96, 1, ""}, {1, 96, 1, ""}, {128, 96, 1, "gone"}, {128, 96, 1, "u1"}}, true, {0, 1, 128}},
      {"a repeated built-in column", {{0, 96, 1, ""}, {1, 96, 1, ""}, {5, 96, 1, ""}, {5, 96, 0, ""}}, false, {}},
      {"a repeated user column", {{0, 96, 1, ""}, {1, 96, 1, ""}, {128, 96, 1, "u1"}, {128, 9, 1, "u1"}}, false, {}},
      {"not starting with the number", {{1, 96, 1, ""}, {0, 96, 1, ""}}, false, {}},
      {"the number alone", {{0, 96, 1, ""}}, false, {}},
  };
  for (const Case& c : cases) {
    ColumnPreset p{"p", c.columns};
    EXPECT_EQ(NormalizeColumnPreset(p, Users({"u1"}), 96), c.accepted) << c.what;
    if (!c.accepted) continue;
    std::vector<std::int32_t> ids;
    for (const C& col : p.columns) ids.push_back(col.column);
    EXPECT_EQ(ids, c.kept) << c.what;
  }
  // Without user columns every user column goes.
  ColumnPreset p{"p", {{0, 96, 1, ""}, {1, 96, 1, ""}, {128, 96, 1, "u1"}}};
  ASSERT_TRUE(NormalizeColumnPreset(p, std::nullopt, 96));
  EXPECT_EQ(p.columns.size(), 2u);
}

// A real MeasureList in a frame, working on the layout and definitions held here. The source's
// callbacks hand out references and pointers into this object, so what a header command changes
// can be read straight from columns and defs.
struct HeaderFixture : SetFixture {
  HeaderFixture() : SetFixture(1, 0) {
    frame = new wxFrame(nullptr, wxID_ANY, "header", wxDefaultPosition, wxSize(800, 600));
    columns = DefaultColumnLayout(96);
    // Raw title keys serve as titles, so no translation is involved. Unused slots have built-in id
    // 0 and so get the key of column 0.
    for (std::size_t s = 0; s < kColumnSlots; ++s) columns.title[s] = std::string(BuiltinColumnTitleKey(columns.id[s].builtin));
    MeasureListSource source;
    source.columns = [this]() -> const ColumnLayout& { return columns; };
    source.editColumns = [this] { return &columns; };
    source.definitions = [this] { return &defs; };
    source.savePresets = [this] { ++saves; };
    list = new MeasureList(frame, session, source);
    // Records each message box text and answers OK at once; a real modal box would stop the test
    // run.
    hook = std::make_unique<lumavist::ui::ScopedMessageBoxHook>([this](const lumavist::ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return wxOK;
    });
  }
  ~HeaderFixture() {
    hook.reset();
    frame->Destroy();
  }
  wxFrame* frame = nullptr;
  MeasureList* list = nullptr;
  ColumnLayout columns;
  MeasureDefinitions defs;
  // Counts the calls to savePresets, which shows whether a command asked for the presets to be
  // stored.
  int saves = 0;
  std::vector<wxString> boxes;
  std::unique_ptr<lumavist::ui::ScopedMessageBoxHook> hook;
};

TEST(MeasureListHeader, MenuHideAndWidthsKept) {
  HeaderFixture f;
  // A popup menu attached to no menu bar belongs to its caller, hence the unique_ptr.
  std::unique_ptr<wxMenu> empty(f.list->BuildHeaderMenu(-1));
  EXPECT_FALSE(empty->IsEnabled(kCmdHideColumn)) << "no column under the click";
  wxMenuItem* none = empty->FindItem(kCmdFirstPreset);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetItemLabelText(), lumavist::ui::UiText("ids_none"));
  EXPECT_FALSE(none->IsEnabled());

  ASSERT_EQ(f.list->Columns().size(), 13u);
  // Changes the width in the control only, as a user's drag would; the layout learns of it when
  // the hide command runs.
  f.list->SetColumnWidth(2, 140);
  std::unique_ptr<wxMenu> menu(f.list->BuildHeaderMenu(3));
  EXPECT_TRUE(menu->IsEnabled(kCmdHideColumn));
  // The command carries no column. It acts on column 3, given to BuildHeaderMenu just before, so
  // the menu has to be built first.
  f.list->RunHeaderCommand(kCmdHideColumn);
  EXPECT_EQ(f.list->Columns().size(), 12u);
  EXPECT_EQ(f.columns.visible[3], 0);
  EXPECT_EQ(f.columns.width[2], 140) << "the widths went back into the layout first";
  // List positions and layout slots differ once something is hidden: with slot 3 gone, position 3
  // shows slot 4.
  EXPECT_EQ(f.list->Columns()[3].slot, 4);
  // The name and number columns can go as well; the last one leaves no columns.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(f.list->HideColumn(0));
  EXPECT_TRUE(f.list->Columns().empty());
  EXPECT_FALSE(f.list->HideColumn(0));
}

// The header menu's texts come from the catalog's menu table; preset names are the user's
// and stay as typed even when the catalog knows the same text.
TEST(MeasureListHeader, MenuTextsTranslatedPresetNamesKept) {
  testsupport::TempDir dir("measure-lang");
  const std::filesystem::path& folder = dir.path();
  std::ofstream(folder / "de.json") << R"({
    "language": {"code": "de", "name": "Deutsch"},
    "menus": {"&Hide": "&Ausblenden", "&Select...": "A&uswahl...", "Prese&t": "&Vorlage",
              "&Save...": "&Speichern...", "&Management...": "&Verwalten...", "Wide": "Breit"},
    "dialogs": {"IDD_COLPRESETMAN": {"caption": "Vorlagen", "1340": "&Umbenennen..."}}
  })";
  // The language is set before the list, menu and dialog are built, as their texts are what is
  // checked.
  ASSERT_TRUE(lorvan_init(wxString::FromUTF8(folder.string()), "de"));
  HeaderFixture f;
  f.defs.columnPresets = std::vector<ColumnPreset>{{"Wide", {}}};
  std::unique_ptr<wxMenu> menu(f.list->BuildHeaderMenu(0));
  // GetItemLabel keeps the & mnemonics, which the translations carry too. FindItem also searches
  // submenus, so preset entries are found from the top menu.
  const auto label = [&](int id) { return menu->FindItem(id) ? menu->FindItem(id)->GetItemLabel() : wxString("?"); };
  EXPECT_EQ(label(kCmdHideColumn), "&Ausblenden");
  EXPECT_EQ(label(kCmdSelectColumns), "A&uswahl...");
  EXPECT_EQ(label(kCmdSavePreset), "&Speichern...");
  EXPECT_EQ(label(kCmdPresetManagement), "&Verwalten...");
  EXPECT_EQ(label(kCmdFirstPreset), "Wide");
  const wxMenuItemList& items = menu->GetMenuItems();
  // Only the top level is counted; the Preset submenu comes last and holds the preset entries.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.back()->GetItemLabel(), "&Vorlage");
  {
    ColumnPresetDialog dialog(f.frame, {{"Wide", {}}});
    EXPECT_EQ(dialog.GetTitle(), "Vorlagen");
    auto* rename = dynamic_cast<wxButton*>(dialog.FindWindow(kPresetRenameId));
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->GetLabel(), "&Umbenennen...");
  }
  // The language outlasts this fixture, so English is set again for the tests that follow.
  lorvan_init(wxString::FromUTF8(folder.string()), "en");
}

TEST(MeasureListHeader, PresetsSavedAppliedAndManaged) {
  HeaderFixture f;
  // This preset without columns serves twice: its name clashes with the first answer, and applying
  // it is refused later.
  f.defs.columnPresets = std::vector<ColumnPreset>{{"Wide", {}}};
  std::vector<wxString> answers{" Wide ", "Short"};
  f.list->askPresetName = [&](const wxString& typed) -> std::optional<wxString> {
    if (answers.empty()) return std::nullopt;
    // The first call comes before any box. By the second, " Wide " has been refused as taken, and
    // the prompt must offer it again untrimmed.
    EXPECT_TRUE(f.boxes.empty() || typed == " Wide ") << "asked again with what was typed";
    wxString next = answers.front();
    answers.erase(answers.begin());
    return next;
  };
  f.columns.visible[5] = 0;
  ASSERT_TRUE(f.list->SavePreset());
  EXPECT_EQ(f.boxes, std::vector<wxString>{lumavist::ui::UiText("ids_errsamename")});
  ASSERT_EQ(f.defs.columnPresets->size(), 2u);
  EXPECT_EQ((*f.defs.columnPresets)[1].name, "Short");
  EXPECT_EQ((*f.defs.columnPresets)[1].columns[5].visible, 0);
  // Two prompts but one save: the refused name stored nothing.
  EXPECT_EQ(f.saves, 1);

  // The first preset has no columns: refused, nothing changes.
  const ColumnLayout before = f.columns;
  f.list->RunHeaderCommand(kCmdFirstPreset);
  EXPECT_EQ(f.boxes.back(), lumavist::ui::UiText("ids_inputv"));
  EXPECT_EQ(f.columns, before);
  // The saved one applies: column 5 shown again after showing everything.
  f.columns.visible.fill(1);
  // The layout was changed behind the list's back, so the list must be rebuilt to match before the
  // command runs.
  f.list->Rebuild();
  f.list->RunHeaderCommand(kCmdFirstPreset + 1);
  EXPECT_EQ(f.columns.visible[5], 0);
  // 13 columns are visible by default and the preset was saved with column 5 hidden, which leaves
  // 12.
  EXPECT_EQ(f.list->Columns().size(), 12u);
  std::unique_ptr<wxMenu> menu(f.list->BuildHeaderMenu(0));
  ASSERT_TRUE(menu->FindItem(kCmdFirstPreset + 1));
  EXPECT_EQ(menu->FindItem(kCmdFirstPreset + 1)->GetItemLabelText(), "Short");

  // Management: cancelled changes nothing; everything removed removes the list.
  f.list->managePresets = [](std::vector<ColumnPreset>) { return std::optional<std::vector<ColumnPreset>>(); };
  f.list->ManagePresets();
  EXPECT_EQ(f.defs.columnPresets->size(), 2u);
  EXPECT_EQ(f.saves, 1);
  // std::in_place gives a present but empty vector, meaning confirmed with no presets left, unlike
  // the absent value above, which means cancelled.
  f.list->managePresets = [](std::vector<ColumnPreset>) { return std::optional<std::vector<ColumnPreset>>(std::in_place); };
  f.list->ManagePresets();
  EXPECT_FALSE(f.defs.columnPresets);
  EXPECT_EQ(f.saves, 2);
}

// Renames and removes through the selected row and reads the result from Presets(). The inner
// block ends the dialog while its parent frame and the message box hook still exist.
TEST(ColumnPresetDialog, RenameAndRemoveOnTheWorkingCopy) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "presets");
  std::vector<wxString> boxes;
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  {
    ColumnPresetDialog dialog(frame, {{"A", {}}, {"B", {}}, {"C", {}}});
    ASSERT_EQ(dialog.List()->GetItemCount(), 3);
    EXPECT_EQ(dialog.List()->GetItemText(2, 0), "3");
    EXPECT_FALSE(dialog.FindWindow(kPresetRenameId)->IsEnabled()) << "nothing selected";
    dialog.List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(dialog.FindWindow(kPresetRenameId)->IsEnabled());
    // Answers for renaming "B": "C" belongs to another row and brings up the box, then " B " is
    // trimmed to the row's own name and accepted.
    std::vector<wxString> answers{"C", " B ", };
    dialog.askName = [&](const wxString&) -> std::optional<wxString> {
      wxString a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    dialog.RenameSelected();
    EXPECT_EQ(boxes, std::vector<wxString>{lumavist::ui::UiText("ids_errsamename")}) << "C is taken, its own name is not";
    EXPECT_EQ(dialog.Presets()[1].name, "B");
    // Relies on row 1 still being selected after the rename. Removing it moves "C" from index 2 to
    // 1, and its number, index plus one, becomes 2.
    dialog.RemoveSelected();
    ASSERT_EQ(dialog.Presets().size(), 2u);
    EXPECT_EQ(dialog.Presets()[1].name, "C");
    EXPECT_EQ(dialog.List()->GetItemText(1, 0), "2") << "numbers follow";
  }
  frame->Destroy();
}

}  // namespace
}  // namespace measuretest
