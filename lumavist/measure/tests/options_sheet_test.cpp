// The measurement options sheet: the start page, what the general page applies and
// refuses, pages applied only when shown, the navigation width and the object page's caption.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/propgrid/propgrid.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include "lorvan/lorvan.h"
#include "measure/column_layout.h"
#include "measure/definition_files.h"
#include "measure/dialogs/appearance_page.h"
#include "measure/dialogs/definition_dialogs.h"
#include "measure/measure_table_bundle.h"
#include "measure/dialogs/options_sheet.h"
#include "measure/label_items.h"
#include "measure/measurement_blob.h"
#include "measure/measurement_set.h"
#include "measure/point.h"
#include "settings_store.h"
#include "ui/color_picker.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace {

using namespace lumavist::measure;

// Drives the measurement options sheet and its definition dialogs against a MeasureState whose
// settings, events and message boxes are recorded by SheetFixture. A test opens the sheet on a
// page, changes controls by their ids, and calls ApplyShownPages or a page's button handler. It
// then compares the state, the settings store, the list rebuilds and the definition files written.
// Modal dialogs block the caller, so their answers are queued before the button is pressed, by
// OnceOpen for a single dialog or by ModalScript for a chain of them.
struct RecordingList : MeasureListPane {
  void OnSetEvent(MeasurementSet*, std::int32_t, const EventPayload&) override {}
  void RedrawObjectRows(CLayer*, std::int32_t, bool) override {}
  void RedrawAllRows() override { ++allRows; }
  void Rebuild() override { ++rebuilds; }
  bool ShowsRelation() const override { return false; }
  int allRows = 0;
  int rebuilds = 0;
};

// Counts repaint requests, so a test can tell one repaint per apply from one per changed setting.
struct CountingView : ViewHandle {
  void Invalidate(bool) override { ++invalidations; }
  int invalidations = 0;
};

// Wires a state to recorders: a settings key opened on the test store, a list that counts its
// redraws, the numbers of the session's events and the texts of message boxes. `store` is declared
// before `state`, so it outlives the key opened on it.
struct SheetFixture : ::testing::Test {
  SheetFixture() {
    state.settingsKey = SettingsKey::Open(measuretest::SettingsStore::kPath);
    state.namePrefixes.SetKey(&*state.settingsKey);
    state.session.measureList = &list;
    state.session.hook = [this](std::int32_t e, ViewHandle*, const EventPayload&) { events.push_back(e); };
  }
  measuretest::SettingsStore store;
  MeasureState state;
  RecordingList list;
  std::vector<std::int32_t> events;
  std::vector<wxString> boxes;
  // Answers each box with OK at once, as a real one would block the test. Tests that need Yes or
  // No put a hook of their own over this one.
  lumavist::ui::ScopedMessageBoxHook hook{[this](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  }};
  // One user column, "Mine", shown in the layout; each definition file written is listed in
  // `written`.
  void OneUserColumn(std::vector<DefinitionFile>& written) {
    // Holds `written` by reference, so the caller's vector must outlive each save made through the
    // state.
    state.saveDefinitionFile = [&written](DefinitionFile f) { written.push_back(f); };
    state.styles.columns = DefaultColumnLayout(96);
    state.definitions.columns = std::vector<UserColumn>{{"c-1", "Mine", true}};
    // The 27 built-in columns fill slots 0 to 26, so the user column lands in slot 27, where the
    // tests look for it.
    AppendShownUserColumns(state.styles.columns, state.definitions.columns, 96);
  }
};

// Read in binary, since a bundle isn't plain text and its bytes are cut and compared by position.
// A file that can't be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives null both when no window has the id and when the control is of another type.
template <typename T>
T* Find(wxWindow* sheet, int id) {
  return dynamic_cast<T*>(sheet->FindWindow(id));
}

}  // namespace

TEST_F(SheetFixture, OpensAtTheAskedPage) {
  for (int page : {0, 1, 2, 3, 4}) {
    MeasureOptionsSheet sheet(nullptr, state, page);
    EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), page);
    EXPECT_EQ(sheet.GetBookCtrl()->GetPageCount(), 5u);
    // Opening a page must not mark its neighbours as shown, since only shown pages are applied.
    for (int other = 0; other < 5; ++other) EXPECT_EQ(sheet.WasShown(other), other == page);
    sheet.Destroy();
  }
}

TEST_F(SheetFixture, GeneralPageAppliesTheRulesOfEachSetting) {
  // The view belongs to a set of the same session, which is how an apply reaches it with a
  // repaint.
  CountingView view;
  MeasurementSet set(state.session, &view, nullptr);
  // Clears whatever building the set raised, so that the exact list compared below holds only
  // events of the apply.
  events.clear();
  MeasureOptionsSheet sheet(nullptr, state, kPageGeneral);
  auto* colour = Find<lumavist::ui::CColorButton>(&sheet, kGeneralColour);
  ASSERT_TRUE(colour);
  EXPECT_TRUE(colour->IsAutomatic()) << "the default label colour shows as automatic";

  // A font size of 2 is refused with the range box; the sheet stays.
  Find<wxTextCtrl>(&sheet, kGeneralFontSize)->ChangeValue("2");
  EXPECT_FALSE(sheet.ApplyShownPages());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Find("4"), wxNOT_FOUND);
  EXPECT_NE(boxes[0].Find("144"), wxNOT_FOUND);
  EXPECT_EQ(state.styles.labelFontSize, 11) << "nothing applied";
  // Now the size is at its upper limit, 144, and fine; the spacing of 11 is one above its limit of
  // 10 and alone causes the refusal.
  Find<wxTextCtrl>(&sheet, kGeneralSpacing)->ChangeValue("11");
  Find<wxTextCtrl>(&sheet, kGeneralFontSize)->ChangeValue("144");
  EXPECT_FALSE(sheet.ApplyShownPages());
  EXPECT_EQ(boxes.size(), 2u);

  // In range: decimals announce 20 and redraw the list; the font size is taken; the flags
  // are taken; "HideMoving" is in the key at once; the views repaint.
  Find<wxTextCtrl>(&sheet, kGeneralSpacing)->ChangeValue("10");
  Find<wxChoice>(&sheet, kGeneralDecimals)->SetSelection(3);
  Find<wxCheckBox>(&sheet, kGeneralHideMoving)->SetValue(true);
  Find<wxCheckBox>(&sheet, kGeneralAutoName)->SetValue(false);
  Find<wxCheckBox>(&sheet, kGeneralSpace)->SetValue(true);
  ASSERT_TRUE(sheet.ApplyShownPages());
  EXPECT_EQ(state.lengthDecimals, 3);
  // Compared as a whole list: of all the settings changed at once, only the decimals may raise an
  // event.
  EXPECT_EQ(events, (std::vector<std::int32_t>{kEventDecimals}));
  EXPECT_EQ(list.allRows, 1);
  EXPECT_EQ(state.styles.labelFontSize, 144);
  EXPECT_EQ(state.styles.groups[kStylePoly].randomConnection, 10);
  EXPECT_FALSE(state.styles.autoName);
  EXPECT_TRUE(state.styles.drawSizeSpace);
  EXPECT_EQ(store.Get("HideMoving"), platform::RegValue::Dword(1));
  EXPECT_FALSE(store.Get("Decimal")) << "the rest waits for the exit";
  // A single repaint for the whole page, however many settings changed.
  EXPECT_EQ(view.invalidations, 1);
  // A colour left automatic must stay the default and not turn into a chosen colour.
  EXPECT_EQ(state.session.labelColor, kDefaultLabelColor);
  sheet.Destroy();
}

TEST_F(SheetFixture, LabelColourAloneRaisesNoEvent) {
  // Starts from the current settings, so that only the fields set below differ and any effect can
  // be put down to them.
  GeneralSettings page = CurrentGeneralSettings(state);
  page.labelColour = 0x00FF00;
  ApplyGeneralSettings(state, page);
  EXPECT_EQ(state.session.labelColor, 0x00FF00u);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(list.allRows, 0);
  // Out-of-range values are clamped and written back.
  page.labelFontSize = 1;
  page.spacing = 99;
  page.decimals = 2;
  // The page is passed by reference and corrected in place: 1 becomes the lowest size, 4, and 99
  // the widest spacing, 10. The dialog refuses such values with a box, while this direct call
  // clamps them without one.
  ApplyGeneralSettings(state, page);
  EXPECT_EQ(page.labelFontSize, 4u);
  EXPECT_EQ(page.spacing, 10u);
  // Loading or the astronomy edition: decimals change silently.
  page.decimals = 5;
  // In this edition the new decimals are stored, but no event tells the list about them.
  state.session.astronomyEdition = true;
  ApplyGeneralSettings(state, page);
  EXPECT_EQ(state.lengthDecimals, 5);
  EXPECT_TRUE(events.empty());
}

// The label font is made when first asked for, at the size of the setting, and anew once the
// options change that size.
TEST_F(SheetFixture, LabelFontFollowsItsSizeSetting) {
  state.screen.dpiY = 96;
  state.styles.labelFontSize = 12;
  // Only drops the old font. Making it waits for the first LabelFont call, which is why IsOk is
  // false on the next line.
  RebuildLabelFonts(state);
  EXPECT_FALSE(state.labelFont.IsOk()) << "made before it was asked for";
  ASSERT_TRUE(LabelFont(state).IsOk());
  // Points are 1/72 inch, so 12 * 96 / 72 = 16 pixels, and 24 points below give 32. The margins
  // allow for a font system that rounds the size.
  EXPECT_NEAR(LabelFont(state).GetPixelSize().y, 16, 1);  // 12 points at 96 dpi
  GeneralSettings page = CurrentGeneralSettings(state);
  page.labelFontSize = 24;
  ApplyGeneralSettings(state, page);
  EXPECT_NEAR(LabelFont(state).GetPixelSize().y, 32, 2);
}

TEST_F(SheetFixture, OnlyShownPagesApply) {
  state.styles.hideMoving = false;
  // Written as 0 beforehand, so that a value stored by mistake differs from what is there.
  store.Set("HideMoving", platform::RegValue::Dword(0));
  {
    MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
    // The controls of a page exist before it is shown, so they can be changed here; the apply must
    // go by WasShown and not by what the controls hold.
    Find<wxCheckBox>(&sheet, kGeneralHideMoving)->SetValue(true);
    Find<wxChoice>(&sheet, kGeneralDecimals)->SetSelection(6);
    ASSERT_TRUE(sheet.ApplyShownPages());
    sheet.Destroy();
  }
  EXPECT_FALSE(state.styles.hideMoving);
  EXPECT_EQ(state.lengthDecimals, 2);
  EXPECT_EQ(store.Get("HideMoving"), platform::RegValue::Dword(0));
  EXPECT_TRUE(events.empty());

  // Visiting the general page later makes it apply: the book reports the page picked with
  // its own event (a click in the page list is tried in the main frame's tests).
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  // SetSelection sends the page change events, unlike ChangeSelection, and the sheet learns from
  // them that the page was shown.
  sheet.GetBookCtrl()->SetSelection(kPageGeneral);
  EXPECT_TRUE(sheet.WasShown(kPageGeneral));
  Find<wxChoice>(&sheet, kGeneralDecimals)->SetSelection(6);
  ASSERT_TRUE(sheet.ApplyShownPages());
  EXPECT_EQ(state.lengthDecimals, 6);
  sheet.Destroy();
}

TEST(OptionsSheetRules, NavigationWidthAndObjectCaption) {
  // The widest caption is held between 64 and 256 and gets a margin of 8, all scaled with the dpi,
  // plus 20 that isn't scaled. At 192 dpi the upper limit is 512, so 500 stays as it is and 600 is
  // cut.
  EXPECT_EQ(NavigationWidth({10, 20}, 96), 64 + 8 + 20);
  EXPECT_EQ(NavigationWidth({100, 180}, 96), 180 + 8 + 20);
  EXPECT_EQ(NavigationWidth({300}, 96), 256 + 8 + 20);
  EXPECT_EQ(NavigationWidth({300, 500}, 192), 500 + 16 + 20);
  EXPECT_EQ(NavigationWidth({600}, 192), 512 + 16 + 20);
  // The short caption is used only when the full one is longer than the longer of the two unit
  // captions: "Length Units" has 12 characters against 11 and gives way, while "Length Unit" with
  // 11 stays even though "Angle" is shorter.
  EXPECT_EQ(ObjectPageCaption("Object Defaults", "Object", "Length Unit", "Angle Unit"), "Object");
  EXPECT_EQ(ObjectPageCaption("Defaults", "Object", "Length Unit", "Angle Unit"), "Defaults");
  EXPECT_EQ(ObjectPageCaption("Length Units", "Object", "Length Unit", "Angle Unit"), "Object");
  EXPECT_EQ(ObjectPageCaption("Length Unit", "Object", "Length Unit", "Angle"), "Length Unit") << "not longer";
}

TEST_F(SheetFixture, ObjectPageRefusesEmptyAndLongPrefixes) {
  MeasureOptionsSheet sheet(nullptr, state, kPageObjectDefaults);
  auto* page = dynamic_cast<AppearancePage*>(sheet.GetBookCtrl()->GetPage(kPageObjectDefaults));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Grid()->GetId(), kAppearanceGridControl);
  wxPGProperty* prefix = page->ItemProperty(0, 3);  // the point's name prefix
  wxPGProperty* width = page->ItemProperty(1, 2);   // the line's pen width, an earlier section
  ASSERT_TRUE(prefix && width);
  EXPECT_EQ(prefix->GetValueAsString(), "Pt");
  // Goes through the grid as a user's edit would, with its change event, which is what marks the
  // page as modified. SetValue on the property, used for the prefixes below, only stores the
  // value.
  page->Grid()->ChangePropertyValue(width, 4L);
  EXPECT_TRUE(page->IsModified());
  prefix->SetValue(wxString(""));
  EXPECT_FALSE(sheet.ApplyShownPages());
  // Nine characters, one more than allowed; the empty prefix above is refused too, which makes the
  // two boxes.
  prefix->SetValue(wxString("ninechars"));
  EXPECT_FALSE(sheet.ApplyShownPages());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "The name is too long: at most 8 characters.");
  EXPECT_EQ(page->Grid()->GetSelection(), prefix) << "the refused item is selected";
  prefix->SetValue(wxString("Punkt"));
  ASSERT_TRUE(sheet.ApplyShownPages());
  EXPECT_EQ(state.namePrefixes.GetNamePrefix(1), "Punkt");
  // Name prefixes go to the settings key as soon as they are applied.
  EXPECT_EQ(store.Get("NamePrefix1"), platform::RegValue::String("Punkt"));
  // The width edited before the two refusals is still in the grid and is stored by the apply that
  // succeeds.
  EXPECT_EQ(state.styles.groups[kStyleLine].pen.width, 4);
  sheet.Destroy();
}

// The grid shows the stores; Defaults changes only the grid until Apply.
TEST_F(SheetFixture, ObjectPageDefaultsReachTheStoresOnlyOnApply) {
  // Three values away from their defaults, so that a Defaults that does nothing can't pass.
  state.styles.groups[kStyleEllipse].pen.color = 0x00FF00;
  state.styles.groups[kStyleEllipse].labelMix = 1 << 3;
  state.styles.scaleBar.rotate = 2;
  MeasureOptionsSheet sheet(nullptr, state, kPageObjectDefaults);
  auto* page = dynamic_cast<AppearancePage*>(sheet.GetBookCtrl()->GetPage(kPageObjectDefaults));
  ASSERT_TRUE(page);
  wxPGProperty* colour = page->ItemProperty(17, 2);  // ellipse pen colour
  wxPGProperty* rotate = page->ItemProperty(22, 8);  // scale bar rotation
  ASSERT_TRUE(colour && rotate);
  EXPECT_EQ(rotate->GetChoiceSelection(), 2);
  // Fills the grid with the defaults and leaves the stores alone until the apply, so closing the
  // sheet would still keep the old values.
  page->OnDefaults();
  EXPECT_EQ(rotate->GetChoiceSelection(), 0);
  EXPECT_EQ(state.styles.scaleBar.rotate, 2) << "nothing stored before Apply";
  ASSERT_TRUE(sheet.ApplyShownPages());
  EXPECT_EQ(state.styles.scaleBar.rotate, 0);
  EXPECT_EQ(state.styles.groups[kStyleEllipse].pen.color, 0x0042FFu);
  EXPECT_EQ(state.styles.groups[kStyleEllipse].labelMix, 1u << 9);
  page->Grid()->ChangePropertyValue(rotate, 3);
  page->RebuildGrid();
  // Looked up again and not read through `rotate`, which was fetched before the rebuild. The value
  // is 0 because that is what the store holds since the apply.
  EXPECT_EQ(page->ItemProperty(22, 8)->GetChoiceSelection(), 0) << "a rebuild drops edits not applied";
  sheet.Destroy();
}

// Every column title and label caption has an English text, so no page shows a bare key.
TEST(OptionsSheetRules, ColumnAndLabelCaptionsHaveEnglishTexts) {
  for (std::int32_t c = 0; c < kBuiltinColumnCount; ++c) {
    // The key is a view and need not end in a zero, so the wxString to compare is built from
    // pointer and length. A lookup that gives back the key itself counts as a text that is
    // missing.
    const auto key = BuiltinColumnTitleKey(c);
    EXPECT_NE(lorvan_string(key), wxString(key.data(), key.size())) << key;
  }
  for (std::int32_t i = 0; i < kLabelItemCount; ++i) {
    const auto key = LabelItemCaptionKey(i);
    EXPECT_NE(lorvan_string(key), wxString(key.data(), key.size())) << key;
  }
  EXPECT_EQ(lorvan_string(BuiltinColumnTitleKey(2)), "Center");
  EXPECT_EQ(lorvan_string(BuiltinColumnTitleKey(7)), "Start Point");
  EXPECT_EQ(lorvan_string(BuiltinColumnTitleKey(9)), "Distance");
}

namespace {
// The measurement-list page of a sheet opened on it.
MeasureListPage* ListPage(MeasureOptionsSheet& sheet) {
  return dynamic_cast<MeasureListPage*>(sheet.GetBookCtrl()->GetPage(kPageMeasureList));
}
}  // namespace

TEST_F(SheetFixture, ListPageMovesColumnsButNeverTheFirstTwo) {
  state.styles.columns = DefaultColumnLayout(96);
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  auto* list = dynamic_cast<wxCheckListBox*>(page->FindWindow(kListColumns));
  ASSERT_EQ(list->GetCount(), 27u);
  // Position: can it go up, can it go down.
  const struct {
    int position;
    bool up, down;
  } cases[] = {{0, false, false}, {1, false, false}, {2, false, true}, {3, true, true}, {26, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    list->SetSelection(c.position);
    // Selecting in code sends no event, so the buttons are brought up to date by hand.
    page->UpdateButtons();
    EXPECT_EQ(page->FindWindow(kListUp)->IsEnabled(), c.up);
    EXPECT_EQ(page->FindWindow(kListDown)->IsEnabled(), c.down);
  }
  // Column 3 (visible) goes up past column 2; a check made on the list travels with it.
  list->Check(3, false);
  list->SetSelection(3);
  page->MoveUp();
  EXPECT_EQ(page->Copy().id[2].builtin, 3);
  EXPECT_EQ(page->Copy().id[3].builtin, 2);
  EXPECT_EQ(page->Copy().visible[2], 0);
  EXPECT_EQ(page->Copy().visible[3], 1);
  EXPECT_EQ(list->GetSelection(), 2) << "the moved column stays selected";
  EXPECT_FALSE(list->IsChecked(2));
  page->MoveUp();  // position 2 cannot go up
  EXPECT_EQ(page->Copy().id[2].builtin, 3);
  // The selection followed the column to position 2, so this moves the same column back to
  // position 3.
  page->MoveDown();
  EXPECT_EQ(page->Copy().id[3].builtin, 3);
  // The definition buttons are offered.
  for (int id : {kListExport, kListImport, kListCustomObject, kListCustomColumn, kListCustomRow, kListCustomCalculation})
    EXPECT_TRUE(page->FindWindow(id)->IsEnabled()) << id;
  sheet.Destroy();
}

TEST_F(SheetFixture, ListPageDefaultsAndApply) {
  state.definitions.columns = std::vector<UserColumn>{{"u1", "Mine", false}, {"u2", "Yours", false}};
  ColumnLayout start = DefaultColumnLayout(96);
  // A width, an order and a visibility that differ from the defaults: Defaults must put back the
  // last two and keep the first.
  start.width[5] = 33;
  std::swap(start.id[4], start.id[5]);
  start.visible[20] = 1;
  state.styles.columns = start;
  {
    // Applying without a change rebuilds nothing and stores nothing.
    MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
    ASSERT_TRUE(sheet.ApplyShownPages());
    EXPECT_EQ(list.rebuilds, 0);
    EXPECT_EQ(state.styles.columns, start);
    sheet.Destroy();
  }
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  page->Defaults();
  const ColumnLayout& copy = page->Copy();
  // The built-in columns come back in their own order with the first 13 visible, followed by the
  // user columns in slots 27 and 28, now all shown.
  for (int c = 0; c < 27; ++c) {
    EXPECT_EQ(copy.id[static_cast<std::size_t>(c)].builtin, c);
    EXPECT_EQ(copy.visible[static_cast<std::size_t>(c)], c < 13 ? 1 : 0) << c;
  }
  EXPECT_EQ(copy.id[27].user, "u1");
  EXPECT_EQ(copy.id[28].user, "u2");
  EXPECT_EQ(copy.visible[28], 1);
  EXPECT_EQ(copy.width[5], 33) << "widths stay";
  // The shown flag lives in the definitions and is set by Defaults itself, before anything is
  // applied.
  EXPECT_TRUE((*state.definitions.columns)[1].shown);
  EXPECT_EQ(dynamic_cast<wxCheckListBox*>(page->FindWindow(kListColumns))->GetCount(), 29u);

  // Only the sample deviation row: one statistic row, stored at once.
  dynamic_cast<wxCheckBox*>(page->FindWindow(kListSample))->SetValue(true);
  ASSERT_TRUE(sheet.ApplyShownPages());
  EXPECT_TRUE(state.styles.statistics[5]);
  EXPECT_EQ(store.Get("StaSample"), platform::RegValue::Dword(1));
  ASSERT_TRUE(state.definitions.rowTypes.has_value());
  ASSERT_EQ(state.definitions.rowTypes->size(), 1u);
  EXPECT_EQ((*state.definitions.rowTypes)[0].guid, "d310811c-a204-46aa-bfa1-ad206415bd74");
  EXPECT_EQ(state.styles.columns.id[27].user, "u1");
  // Columns and statistic rows changed together and still cost the list a single rebuild.
  EXPECT_EQ(list.rebuilds, 1);
  sheet.Destroy();
}

// The definition dialogs and the bundle buttons of the list page.

std::string English(std::string_view key) { return lumavist::ui::UiText(key).utf8_string(); }

KindNames EnglishKinds() {
  return KindNames([](std::string_view key) {
    // Kept in a local so that both iterators come from one string. Bytes are widened one by one,
    // which gives the right text for ASCII names only.
    const std::string t = English(key);
    return std::u16string(t.begin(), t.end());
  });
}

TEST_F(SheetFixture, NamePromptsTrimAndRefuseTakenNames) {
  // Starts with one existing name; names are trimmed before they are compared and stored. A name
  // is refused when it is in the list, is a built-in column's title or is blank, each time with
  // exactly one box.
  NameListDialog dialog(nullptr, "Column", {"Width"});
  EXPECT_TRUE(dialog.Add("  Depth\t"));
  const struct {
    std::string name;
    const char* key;
  } refused[] = {{"Width", "ids_errsamename"},
                 {English(BuiltinColumnTitleKey(3)), "ids_errsamename"},
                 {"   ", "ids_errnullname"}};
  for (const auto& r : refused) {
    boxes.clear();
    EXPECT_FALSE(dialog.Add(r.name)) << r.name;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], lumavist::ui::UiText(r.key));
  }
  EXPECT_TRUE(dialog.Add("width")) << "case counts";
  dialog.List()->SetSelection(0);
  EXPECT_FALSE(dialog.RenameSelected("Depth"));
  EXPECT_TRUE(dialog.RenameSelected("Breadth"));
  dialog.List()->SetSelection(1);
  dialog.DeleteSelected();
  EXPECT_EQ(dialog.Names(), (std::vector<std::string>{"Breadth", "width"}));
  // An origin is the index in the list the dialog was opened with, or -1 for a name added since.
  // It lets the caller keep a renamed column's identity, which the name alone could not tell.
  EXPECT_EQ(dialog.Origins(), (std::vector<int>{0, -1})) << "the renamed record keeps its place of origin";
  EXPECT_EQ(dialog.List()->GetCount(), 2u);
  dialog.Destroy();
}

TEST_F(SheetFixture, NewObjectTypeNeedsTwoKindsAndAFreeName) {
  KindNames names = EnglishKinds();
  // An existing type supplies one of the two taken names tried below; the other is the name of a
  // built-in kind.
  state.definitions.objectTypes = std::vector<ObjectType>{{"t-1", {}, "Pair", {2, 2}, true}};
  AddObjectTypeDialog dialog(nullptr, state.definitions, names);
  dialog.NameField()->SetValue("  Cross ");
  dialog.AddKind(5);
  EXPECT_FALSE(dialog.OkButton()->IsEnabled()) << "one kind is not enough";
  // The same kind twice is allowed, as it is the number of members that counts.
  dialog.AddKind(5);
  EXPECT_TRUE(dialog.OkButton()->IsEnabled());
  for (const wxString& taken : {wxString("Pair"), KindText(names, 5)}) {
    boxes.clear();
    dialog.NameField()->SetValue(taken);
    EXPECT_FALSE(dialog.Accept()) << taken;
    EXPECT_EQ(boxes, std::vector<wxString>{lumavist::ui::UiText("ids_errsamename")});
  }
  dialog.NameField()->SetValue("  Cross ");
  ASSERT_TRUE(dialog.Accept());
  const ObjectType t = dialog.Result();
  EXPECT_EQ(t.name, "Cross");
  EXPECT_EQ(t.kinds, (std::vector<std::int32_t>{5, 5}));
  // The new type gets an identity of its own in the 36-character text form of a GUID.
  EXPECT_EQ(t.guid.size(), 36u);
  dialog.Destroy();
}

TEST_F(SheetFixture, LuaMeasureDialogTypesColumnsAndChecksTheScript) {
  KindNames names = EnglishKinds();
  state.definitions.columns = std::vector<UserColumn>{{"c-1", "Mine", true}};
  std::vector<UserMeasure> working;
  LuaMeasureDialog dialog(nullptr, state.definitions, working, names, nullptr);
  // Columns 3, 4, 5, 6, 9, ...: position 1 is the area column, 3 the angle column, the last the user column.
  const struct {
    int position, type;
  } types[] = {{1, 3}, {3, 2}, {0, 1}, {static_cast<int>(dialog.Columns()->GetCount()) - 1, 0}};
  for (const auto& t : types) {
    dialog.SelectColumn(t.position);
    EXPECT_EQ(dialog.Types()->GetSelection(), t.type) << t.position;
  }
  // The multiplication lacks its right side, which Lua notices only at "end" on the third line;
  // the message must carry that line so the user can find the place.
  dialog.SetCode("function main(o)\n  return o[1].length *\nend\n");
  boxes.clear();
  EXPECT_FALSE(dialog.Accept());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Find("script:3:"), wxNOT_FOUND) << boxes[0];
  dialog.SetCode("function main(o) return o[1].length * 2 end");
  ASSERT_TRUE(dialog.Accept());
  EXPECT_EQ(dialog.Draft().column, 0);
  // A user column is named by its identity, and the built-in column number is then 0.
  EXPECT_EQ(dialog.Draft().columnType, "c-1");
  EXPECT_EQ(dialog.Draft().drawKind, 5) << "the line is preselected";
  // Accept only checks and fills the draft; adding the measurement is left to the caller. The
  // dialog looks at `working`, so the same draft is now refused as a duplicate.
  working.push_back(MeasureFromDraft(dialog.Draft(), "m-1"));
  boxes.clear();
  EXPECT_FALSE(dialog.Accept());
  EXPECT_EQ(boxes, std::vector<wxString>{lumavist::ui::UiText("ids_sameluaerr")});
  dialog.Destroy();
}

TEST_F(SheetFixture, LuaManagerAsksBeforeDeleting) {
  KindNames names = EnglishKinds();
  UserMeasure m;
  m.guid = "m-1";
  m.column = 3;
  m.drawKind = 5;
  m.valueType = 1;
  m.code = "function main(o) return 1 end";
  state.definitions.measures = {m};
  LuaManagerDialog dialog(nullptr, state, names);
  ASSERT_EQ(dialog.List()->GetItemCount(), 1);
  EXPECT_EQ(dialog.List()->GetItemText(0, 2), lumavist::ui::UiText("ids_sheet5"));
  dialog.List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Running a measurement needs selected objects in an image, and here there is neither, so the
  // answer is an explanation.
  EXPECT_NE(dialog.TestSelected().Find("Select the objects"), wxNOT_FOUND) << "no image: says what is missing";
  int answer = wxNO;
  // Reads `answer` by reference, so the same hook says No first and Yes after the change below.
  lumavist::ui::ScopedMessageBoxHook ask([&](const lumavist::ui::MessageBoxRequest&) { return answer; });
  EXPECT_FALSE(dialog.DeleteSelected());
  EXPECT_EQ(dialog.Working().size(), 1u);
  answer = wxYES;
  EXPECT_TRUE(dialog.DeleteSelected());
  EXPECT_TRUE(dialog.Working().empty());
  EXPECT_EQ(dialog.List()->GetItemCount(), 0);
  dialog.Destroy();
}

TEST_F(SheetFixture, BundleButtonsExportAskBeforeReplacingAndRefuseDamagedFiles) {
  // The process id in the name keeps test runs at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bundle_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<DefinitionFile> written;
  OneUserColumn(written);
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);

  const std::string bundle = (dir / "set.jmt").string();
  ASSERT_TRUE(page->ExportBundle(bundle));
  const std::string bytes = FileBytes(bundle);
  auto table = ReadMeasureTable(bytes);
  ASSERT_TRUE(table);
  ASSERT_TRUE(table->defs.columns);
  EXPECT_EQ((*table->defs.columns)[0].displayName, "Mine");
  // In the stored order a user column is marked by a bit of its own, apart from the built-in
  // numbers.
  EXPECT_EQ(table->order[27], static_cast<std::int32_t>(kUserColumnBit));
  // The folder doesn't exist, so the file can't be made: the export reports false and shows a box.
  EXPECT_FALSE(page->ExportBundle((dir / "missing" / "x.jmt").string()));
  EXPECT_NE(boxes.back().Find("could not be written"), wxNOT_FOUND);

  // A damaged file: a message, nothing changed.
  const std::string damaged = (dir / "bad.jmt").string();
  // The stream is a temporary, closed at the end of the statement, so the half file is on disk
  // before it is imported.
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  // Replaces the exported column with another one; otherwise an import that went through by
  // mistake would leave the same definitions and stay unnoticed.
  state.definitions.columns = std::vector<UserColumn>{{"c-2", "Other", true}};
  boxes.clear();
  EXPECT_FALSE(page->ImportBundle(damaged));
  EXPECT_NE(boxes.at(0).Find(lumavist::ui::UiText("ids_jmtunchanged")), wxNOT_FOUND);
  EXPECT_EQ((*state.definitions.columns)[0].displayName, "Other");
  EXPECT_TRUE(written.empty());

  // A bundle that would replace "Other": asked first; No changes nothing, Yes replaces.
  int answer = wxNO;
  std::vector<wxString> questions;
  lumavist::ui::ScopedMessageBoxHook ask([&](const lumavist::ui::MessageBoxRequest& r) {
    questions.push_back(r.text);
    return answer;
  });
  EXPECT_FALSE(page->ImportBundle(bundle));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].Find("Other"), wxNOT_FOUND);
  EXPECT_EQ((*state.definitions.columns)[0].displayName, "Other");
  answer = wxYES;
  EXPECT_TRUE(page->ImportBundle(bundle));
  EXPECT_EQ((*state.definitions.columns)[0].displayName, "Mine");
  EXPECT_EQ(state.styles.columns.id[27].user, "c-1");
  EXPECT_EQ(page->Copy().id[27].user, "c-1");
  // Yes writes all definition files, not only the one for columns, while the damaged file and the
  // answer No left `written` empty.
  EXPECT_EQ(written.size(), 6u) << "every definition file is written";
  sheet.Destroy();
  std::filesystem::remove_all(dir);
}

// A bundle whose layout has a 129th entry is not a bundle this program writes: importing it
// says so and changes nothing; the same file with its 128 entries imports.
TEST_F(SheetFixture, ImportRefusesALayoutOfMoreThan128Entries) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bundle129_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<DefinitionFile> written;
  OneUserColumn(written);
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  const std::string exported = (dir / "set.jmt").string();
  ASSERT_TRUE(page->ExportBundle(exported));
  const std::string bytes = FileBytes(exported);
  // The next lines cut the file at byte 16, and a shorter file would make substr throw.
  ASSERT_GT(bytes.size(), 16u);
  // Makes a variant of the export: the first 16 bytes are kept, the JSON after them is parsed, the
  // named array is filled up with zeros to the wanted length, and the result goes to a file of its
  // own.
  const auto withEntries = [&](const char* member, std::size_t entries) {
    nlohmann::json j = nlohmann::json::parse(bytes.substr(16));
    nlohmann::json& a = j[member];
    while (a.size() < entries) a.push_back(0);
    const std::string path = (dir / (std::string(member) + std::to_string(entries) + ".jmt")).string();
    std::ofstream(path, std::ios::binary) << bytes.substr(0, 16) + j.dump();
    return path;
  };
  state.definitions.columns = std::vector<UserColumn>{{"c-2", "Other", true}};
  const ColumnLayout layoutBefore = state.styles.columns;
  // Records each box and says Yes, so an import that got as far as asking would go through and be
  // noticed. The one box expected below is the refusal, which shows that the check comes before
  // the question.
  lumavist::ui::ScopedMessageBoxHook yes([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxYES;
  });
  for (const char* member : {"order", "width", "visible"}) {
    SCOPED_TRACE(member);
    boxes.clear();
    EXPECT_FALSE(page->ImportBundle(withEntries(member, 129)));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Find(lumavist::ui::UiText("ids_jmtunchanged")), wxNOT_FOUND);
    EXPECT_EQ((*state.definitions.columns)[0].displayName, "Other");
    EXPECT_EQ(state.styles.columns, layoutBefore);
    EXPECT_TRUE(written.empty());
  }
  // The padded zeros up to the limit are accepted, so it is the length and not the padding that
  // was refused above.
  EXPECT_TRUE(page->ImportBundle(withEntries("order", 128)));
  EXPECT_EQ((*state.definitions.columns)[0].displayName, "Mine");
  EXPECT_FALSE(written.empty());
  sheet.Destroy();
  std::filesystem::remove_all(dir);
}

namespace {
// Once the modal loop of a `D` runs: `act` on it, then OK as if pressed (after the dialog's
// own checks, which `act` runs through its calls).
template <class D, class Act>
void OnceOpen(Act act) {
  // Must be called before the dialog is opened, as opening it blocks the caller; the queued call
  // then runs inside the dialog's own event loop.
  wxTheApp->CallAfter([act] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<D*>(w); d && d->IsModal()) {
        act(*d);
        // Ends the loop directly without pressing the OK button, so checks tied to that button
        // don't run.
        d->EndModal(wxID_OK);
        return;
      }
  });
}

// The captions of the appearance grid's top-level groups, as shown.
std::vector<wxString> GridSections(const AppearancePage& page) {
  std::vector<wxString> captions;
  for (std::size_t s = 0; s < page.Model().size(); ++s)
    if (wxPGProperty* p = page.Grid()->GetPropertyByName(wxString::Format("s%zu", s))) captions.push_back(p->GetLabel());
  return captions;
}

// The option texts of the label item of the section holding kind record `kindName`.
std::vector<wxString> LabelOptionTexts(const AppearancePage& page, const std::string& kindName) {
  std::vector<wxString> texts;
  for (std::size_t s = 0; s < page.Model().size(); ++s) {
    if (page.Model()[s].kindName != kindName) continue;
    for (std::size_t i = 0; i < page.Model()[s].items.size(); ++i) {
      // Only the label item is wanted, since other items of the section may have choices too.
      if (page.Model()[s].items[i].kind != AppearanceItemKind::Label) continue;
      if (wxPGProperty* p = page.ItemProperty(s, i))
        for (unsigned o = 0; o < p->GetChoices().GetCount(); ++o) texts.push_back(p->GetChoices().GetLabel(o));
    }
  }
  return texts;
}
}  // namespace

// The three definition buttons run their dialogs; after OK the definitions are in place,
// their files written, the column list follows and the appearance page shows the new
// object type and measurement while the sheet stays open.
TEST_F(SheetFixture, DefinitionButtonsPutEditsInPlaceAndTheAppearancePageFollows) {
  std::vector<DefinitionFile> written;
  state.saveDefinitionFile = [&](DefinitionFile f) { written.push_back(f); };
  state.styles.columns = DefaultColumnLayout(96);
  EnsureLabelDefaultRecords(state.definitions);
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  auto* appearance = dynamic_cast<AppearancePage*>(sheet.GetBookCtrl()->GetPage(kPageObjectDefaults));
  ASSERT_TRUE(page && appearance);
  // Counted before any edit, so that the test needs no fixed number of built-in sections.
  const std::size_t sectionsBefore = GridSections(*appearance).size();

  OnceOpen<NameListDialog>([](NameListDialog& d) { EXPECT_TRUE(d.Add(" Depth ")); });
  page->OnCustomColumn();
  ASSERT_TRUE(state.definitions.columns);
  ASSERT_EQ(state.definitions.columns->size(), 1u);
  const UserColumn depth = (*state.definitions.columns)[0];
  EXPECT_EQ(depth.displayName, "Depth");
  // The first free slot after the 27 built-in columns, and the layout names the column by its
  // identity, not by its display name.
  EXPECT_EQ(page->Copy().id[27].user, depth.identity);
  EXPECT_EQ(page->Copy().visible[27], 1);
  auto* columnList = dynamic_cast<wxCheckListBox*>(page->FindWindow(kListColumns));
  ASSERT_EQ(columnList->GetCount(), 28u);
  EXPECT_EQ(columnList->GetString(27), "Depth");
  // Adding a column writes the column file and no other.
  EXPECT_EQ(written, std::vector<DefinitionFile>{DefinitionFile::ColumnTypes});

  OnceOpen<ObjectTypesDialog>([](ObjectTypesDialog& d) { d.Append(ObjectType{"t-1", {}, "Cross", {5, 5}, true}); });
  page->OnCustomObject();
  ASSERT_TRUE(state.definitions.objectTypes);
  std::vector<wxString> sections = GridSections(*appearance);
  ASSERT_EQ(sections.size(), sectionsBefore + 1);
  EXPECT_EQ(sections.back(), "Cross");

  OnceOpen<LuaManagerDialog>([&depth](LuaManagerDialog& d) {
    UserMeasure m;
    m.guid = "m-1";
    // Filed under the user column, so its label option is expected to carry that column's name,
    // "Depth".
    m.columnType = depth.identity;
    m.drawKind = 5;
    m.code = "function main(o) return 2 end";
    d.Append(m);
  });
  page->OnCustomCalculation();
  ASSERT_EQ(state.definitions.measures.size(), 1u);
  const std::vector<wxString> lineOptions = LabelOptionTexts(*appearance, "line");
  EXPECT_NE(std::find(lineOptions.begin(), lineOptions.end(), "Depth"), lineOptions.end())
      << "the line's label contents offer the new measurement";

  // Cancel changes nothing and writes nothing.
  written.clear();
  wxTheApp->CallAfter([] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<NameListDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
  });
  // The row button opens a name list dialog as well, which the queued call cancels.
  page->OnCustomRow();
  EXPECT_TRUE(written.empty());
  sheet.Destroy();
}

namespace {

// Answers the modal dialogs of a run step by step, as a person would: each step waits until
// a dialog of its type is the innermost modal one, then acts on it after the timer's
// handler has returned (an action may open the next dialog). A step that finds no dialog
// for five seconds cancels the innermost one and counts as missed.
class ModalScript {
 public:
  ModalScript() {
    // A timer keeps ticking inside the nested loops of modal dialogs, so the script goes on while
    // the test's own call is blocked in a button press.
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    timer_.Start(10);
  }
  ~ModalScript() { timer_.Stop(); }
  template <class D>
  ModalScript& Then(std::function<void(D&)> act) {
    // Wraps the typed action so that the queue can hold steps for different dialogs; false means
    // that the dialog is of another type and nothing was done.
    steps_.push_back([act](wxDialog* d) {
      auto* typed = dynamic_cast<D*>(d);
      if (!typed) return false;
      act(*typed);
      return true;
    });
    return *this;
  }
  // A missed step stays in the queue, so Done is false after a timeout as well.
  bool Done() const { return steps_.empty() && !pending_; }
  int missed = 0;

 private:
  static wxDialog* Innermost() {
    wxDialog* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) found = d;
    return found;
  }
  void Tick() {
    // While a step is queued but not yet run, a tick must not queue it a second time.
    if (pending_ || steps_.empty()) return;
    wxDialog* d = Innermost();
    // Counts ticks of 10 ms since the last step that succeeded, so 500 of them are the five
    // seconds. Cancelling the dialog lets the blocked call return and the test fail instead of
    // hanging.
    if (++waited_ > 500) {
      ++missed;
      waited_ = 0;
      if (d) d->EndModal(wxID_CANCEL);
      return;
    }
    if (!d) return;
    pending_ = true;
    wxTheApp->CallAfter([this, d] {
      // Cleared before the step runs, not after: the action may open another dialog and return
      // only when that one closes, and the ticks in between have to start the next step.
      pending_ = false;
      if (Innermost() != d || steps_.empty()) return;  // gone or covered meanwhile
      // Taken off first: the action may open the dialog the next step answers.
      auto step = std::move(steps_.front());
      steps_.pop_front();
      if (step(d))
        waited_ = 0;
      else
        steps_.push_front(std::move(step));
    });
  }
  std::deque<std::function<bool(wxDialog*)>> steps_;
  bool pending_ = false;
  int waited_ = 0;
  wxTimer timer_;
};

// Sends the click to the button itself, from where it travels up to the dialog's handlers. The
// button must be enabled, so a step a person could not take fails the test.
void Press(wxWindow* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  ASSERT_TRUE(button->IsEnabled()) << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// Types `name` into the name prompt and presses OK.
std::function<void(wxTextEntryDialog&)> TypeName(const wxString& name) {
  return [name](wxTextEntryDialog& d) {
    d.SetValue(name);
    Press(&d, wxID_OK);
  };
}

// Selects the row and also sends the event, so that the dialog's handler runs whether or not the
// control reports a selection made in code.
void SelectRow(wxListCtrl* list, long row) {
  list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, list->GetId());
  selected.SetIndex(row);
  selected.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(selected);
}

// A list box sends no event for a selection made in code, so it is sent here; without it the
// dialog would not learn of the row.
void SelectName(wxListBox* list, int row) {
  list->SetSelection(row);
  wxCommandEvent selected(wxEVT_LISTBOX, list->GetId());
  selected.SetInt(row);
  selected.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(selected);
}

}  // namespace

// Custom Column and Custom Caculation used through their buttons and prompts only: add,
// rename, delete, edit and cancel; the definitions, the column layout and the files follow,
// and Cancel anywhere changes nothing.
TEST_F(SheetFixture, ColumnAndCalculationDialogsThroughTheirButtons) {
  std::vector<DefinitionFile> written;
  state.saveDefinitionFile = [&](DefinitionFile f) { written.push_back(f); };
  state.styles.columns = DefaultColumnLayout(96);
  int deleteAnswer = wxYES;
  lumavist::ui::ScopedMessageBoxHook answers([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    // Only questions with Yes and No get the changeable answer; plain messages are closed with OK.
    return (r.style & wxYES_NO) ? deleteAnswer : wxOK;
  });
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  ASSERT_NE(page, nullptr);
  // The page's button runs its dialogs modally; the script answers them meanwhile.
  const auto run = [&](int button, ModalScript& script) {
    Press(page, button);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.missed, 0);
  };

  // Two columns added, the first renamed, the second deleted.
  {
    ModalScript script;
    // The button ids mean different things by dialog: in the name list 1092 adds and 1101 deletes,
    // in the calculation manager it is the other way round. A refused name brings the prompt up
    // again, hence two prompts in a row where a taken name is tried.
    script.Then<NameListDialog>([](NameListDialog& d) { Press(&d, 1092); })
        .Then<wxTextEntryDialog>(TypeName(" Depth "))
        .Then<NameListDialog>([](NameListDialog& d) { Press(&d, 1092); })
        .Then<wxTextEntryDialog>(TypeName(lumavist::ui::UiText("ids_height")))  // a built-in title: asked again
        .Then<wxTextEntryDialog>(TypeName("Rim"))
        .Then<NameListDialog>([](NameListDialog& d) {
          SelectName(d.List(), 0);
          Press(&d, wxID_EDIT);
        })
        .Then<wxTextEntryDialog>(TypeName("Rim"))  // taken by the other entry
        .Then<wxTextEntryDialog>(TypeName("Breadth"))
        .Then<NameListDialog>([](NameListDialog& d) {
          SelectName(d.List(), 1);
          Press(&d, 1101);
          EXPECT_EQ(d.Names(), std::vector<std::string>{"Breadth"});
          Press(&d, wxID_OK);
        });
    run(kListCustomColumn, script);
  }
  ASSERT_TRUE(state.definitions.columns);
  ASSERT_EQ(state.definitions.columns->size(), 1u);
  const UserColumn breadth = (*state.definitions.columns)[0];
  EXPECT_EQ(breadth.displayName, "Breadth");
  EXPECT_EQ(page->Copy().id[27].user, breadth.identity);
  EXPECT_EQ(state.styles.columns.id[27].user, breadth.identity);
  // "Rim" was deleted before OK, so no slot was ever given to it.
  EXPECT_TRUE(state.styles.columns.id[28] == ColumnId{});
  // One refusal for the built-in title and one for "Rim", which was still in the list at the time
  // of the rename.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), lumavist::ui::UiText("ids_errsamename")), 2);

  // Cancel after an addition: nothing changes, nothing is written.
  written.clear();
  {
    ModalScript script;
    script.Then<NameListDialog>([](NameListDialog& d) { Press(&d, 1092); })
        .Then<wxTextEntryDialog>(TypeName("Gone"))
        .Then<NameListDialog>([](NameListDialog& d) { Press(&d, wxID_CANCEL); });
    run(kListCustomColumn, script);
  }
  EXPECT_EQ(state.definitions.columns->size(), 1u);
  EXPECT_TRUE(written.empty());

  // A calculation added for the user column, edited, a refused script, then deleted.
  {
    ModalScript script;
    script.Then<LuaManagerDialog>([](LuaManagerDialog& d) { Press(&d, 1101); })
        .Then<LuaMeasureDialog>([](LuaMeasureDialog& d) {
          // User columns come after the built-in ones, so the last entry is "Breadth".
          d.SelectColumn(static_cast<int>(d.Columns()->GetCount()) - 1);
          d.SetCode("function main(o) return 3 end");
          Press(&d, wxID_OK);
        })
        .Then<LuaManagerDialog>([](LuaManagerDialog& d) {
          // A failed ASSERT leaves only this step; the manager then stays open until the script's
          // timeout cancels it.
          ASSERT_EQ(d.List()->GetItemCount(), 1);
          EXPECT_EQ(d.List()->GetItemText(0, 0), "Breadth");
          SelectRow(d.List(), 0);
          Press(&d, wxID_EDIT);
        })
        .Then<LuaMeasureDialog>([](LuaMeasureDialog& d) {
          d.SetCode("function main(o) return 4 end");
          Press(&d, wxID_OK);
        })
        .Then<LuaManagerDialog>([](LuaManagerDialog& d) { Press(&d, 1101); })
        .Then<LuaMeasureDialog>([](LuaMeasureDialog& d) {
          d.SelectColumn(0);
          d.SetCode("function main(o) return end end");
          Press(&d, wxID_OK);  // refused with the script's error; the dialog stays
          // Needed because the refusal keeps the dialog open; the manager below must still hold
          // the one earlier calculation.
          Press(&d, wxID_CANCEL);
        })
        .Then<LuaManagerDialog>([](LuaManagerDialog& d) {
          EXPECT_EQ(d.Working().size(), 1u);
          Press(&d, wxID_OK);
        });
    run(kListCustomCalculation, script);
  }
  ASSERT_EQ(state.definitions.measures.size(), 1u);
  EXPECT_EQ(state.definitions.measures[0].code, "function main(o) return 4 end");
  EXPECT_EQ(state.definitions.measures[0].columnType, breadth.identity);
  // The box shows the script engine's own message, which quotes the word it stumbled over.
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const wxString& b) { return b.Contains("'end'"); }));

  // Delete asked: No keeps it, Yes deletes; Cancel of the manager then keeps it all the same.
  {
    ModalScript script;
    script.Then<LuaManagerDialog>([&deleteAnswer](LuaManagerDialog& d) {
      SelectRow(d.List(), 0);
      deleteAnswer = wxNO;
      // Called directly to see its result; the button below takes the same path with the answer
      // Yes.
      EXPECT_FALSE(d.DeleteSelected());
      deleteAnswer = wxYES;
      Press(&d, 1092);
      EXPECT_EQ(d.List()->GetItemCount(), 0);
      Press(&d, wxID_CANCEL);
    });
    run(kListCustomCalculation, script);
  }
  // The manager works on a copy, so the deletion was dropped with Cancel; the next block does the
  // same with OK and it stays.
  EXPECT_EQ(state.definitions.measures.size(), 1u);
  {
    ModalScript script;
    script.Then<LuaManagerDialog>([](LuaManagerDialog& d) {
      SelectRow(d.List(), 0);
      Press(&d, 1092);
      Press(&d, wxID_OK);
    });
    run(kListCustomCalculation, script);
  }
  EXPECT_TRUE(state.definitions.measures.empty());

  // The column deleted: its slot leaves the layout.
  {
    ModalScript script;
    script.Then<NameListDialog>([](NameListDialog& d) {
      SelectName(d.List(), 0);
      Press(&d, 1101);
      Press(&d, wxID_OK);
    });
    run(kListCustomColumn, script);
  }
  // Both no list at all and an empty list are accepted as having no user columns.
  EXPECT_FALSE(state.definitions.columns.has_value() && !state.definitions.columns->empty());
  EXPECT_TRUE(page->Copy().id[27] == ColumnId{});
  EXPECT_TRUE(state.styles.columns.id[27] == ColumnId{});
  sheet.Destroy();
}

// A user column renamed and nothing else: the new name is the column's, the page's list and
// the layout show it, and the column file written reads back with it, under the same
// identity (its measurements stay filed under it).
TEST_F(SheetFixture, AColumnRenamedAloneTakesItsNewNameEverywhere) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("colrename_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  DefinitionFiles files([&dir](std::string_view extension) { return dir / ("measure" + std::string(extension)); },
                              nullptr, [](std::string_view key) { return std::string(key); });
  // Writes real files instead of recording names, since this test reads the result back from disk.
  state.saveDefinitionFile = [&](DefinitionFile f) { EXPECT_TRUE(files.Write(f, state.definitions)); };
  state.styles.columns = DefaultColumnLayout(96);
  state.definitions.columns = std::vector<UserColumn>{{"c-1", "Depth", true}, {"c-2", "Rim", true}};
  AppendShownUserColumns(state.styles.columns, state.definitions.columns, 96);
  // Puts the old name on disk first, so that a rename which isn't written is caught when the file
  // is read.
  ASSERT_TRUE(files.Write(DefinitionFile::ColumnTypes, state.definitions));
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  ASSERT_NE(page, nullptr);
  {
    ModalScript script;
    script
        .Then<NameListDialog>([](NameListDialog& d) {
          SelectName(d.List(), 0);
          Press(&d, wxID_EDIT);
        })
        .Then<wxTextEntryDialog>(TypeName("Breadth"))
        .Then<NameListDialog>([](NameListDialog& d) {
          EXPECT_EQ(d.Names(), (std::vector<std::string>{"Breadth", "Rim"}));
          Press(&d, wxID_OK);
        });
    Press(page, kListCustomColumn);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.missed, 0);
  }
  ASSERT_TRUE(state.definitions.columns);
  ASSERT_EQ(state.definitions.columns->size(), 2u);
  EXPECT_EQ((*state.definitions.columns)[0].identity, "c-1");
  EXPECT_EQ((*state.definitions.columns)[0].displayName, "Breadth");
  // The layouts name the column anew, and so does the page's list.
  for (const ColumnLayout* layout : {&state.styles.columns, &page->Copy()}) {
    // Found by identity, because the name is what changed; the title is then read at the same
    // index, as ids and titles run in parallel.
    const auto slot = std::find_if(layout->id.begin(), layout->id.end(), [](const ColumnId& id) { return id.user == "c-1"; });
    ASSERT_NE(slot, layout->id.end());
    EXPECT_EQ(layout->title[static_cast<std::size_t>(slot - layout->id.begin())], "Breadth");
  }
  // A std::function because it calls itself to search the page's children at any depth.
  std::function<wxCheckListBox*(wxWindow*)> findList = [&](wxWindow* w) -> wxCheckListBox* {
    if (auto* c = dynamic_cast<wxCheckListBox*>(w)) return c;
    for (wxWindow* child : w->GetChildren())
      if (wxCheckListBox* c = findList(child)) return c;
    return nullptr;
  };
  wxCheckListBox* list = findList(page);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->FindString("Breadth"), wxNOT_FOUND);
  EXPECT_EQ(list->FindString("Depth"), wxNOT_FOUND);
  // The file on disk, read as the next start reads it.
  MeasureDefinitions read;
  files.ReadColumnTypesFile(read);
  ASSERT_TRUE(read.columns);
  ASSERT_EQ(read.columns->size(), 2u);
  EXPECT_EQ((*read.columns)[0].identity, "c-1");
  EXPECT_EQ((*read.columns)[0].displayName, "Breadth");
  EXPECT_EQ((*read.columns)[1].displayName, "Rim");
  sheet.Destroy();
  std::filesystem::remove_all(dir);
}

// Custom Object, through its buttons: "Disc" deleted and "Pair" renamed to "Disc" in one
// session. The deleted type's group goes (its member stays); the renamed type keeps its own
// group under the new name, in the view's set and in the measurements written and read back.
TEST_F(SheetFixture, ATypeRenamedToTheNameOfADeletedTypeKeepsOnlyItsOwnGroups) {
  RegisterPointKind(state.session);
  state.definitions.objectTypes =
      std::vector<ObjectType>{{"t-1", {}, "Disc", {2}, true}, {"t-2", {}, "Pair", {2, 2}, true}};
  CountingView view;
  MeasurementSet set(state.session, &view, nullptr);
  set.AddLayer(u"marks");
  std::vector<Mobj*> points;
  for (const IPoint at : {IPoint{5, 5}, IPoint{20, 8}, IPoint{30, 12}}) {
    auto p = std::make_unique<Point>(at, 3);
    points.push_back(p.get());
    set.AddObject(std::move(p));
  }
  // One group for each type: "Disc" with the first point and "Pair" with the other two. The
  // different sizes later tell which group carries the name "Disc".
  for (const auto& [type, members] : {std::pair{"Disc", std::vector<Mobj*>{points[0]}},
                                      std::pair{"Pair", std::vector<Mobj*>{points[1], points[2]}}}) {
    auto g = std::make_unique<ObjectGroup>();
    g->type = type;
    g->members = members;
    g->labelled = 1;
    set.CurrentLayer()->AddGroup(std::move(g));
  }
  MeasureOptionsSheet sheet(nullptr, state, kPageMeasureList);
  MeasureListPage* page = ListPage(sheet);
  ASSERT_NE(page, nullptr);
  {
    ModalScript script;
    script
        .Then<ObjectTypesDialog>([](ObjectTypesDialog& d) {
          // Row 0 is "Disc"; once it is deleted "Pair" moves up to row 0 and is renamed to the
          // name that has just become free.
          SelectRow(d.List(), 0);
          Press(&d, 1101);
          SelectRow(d.List(), 0);
          Press(&d, wxID_EDIT);
        })
        .Then<wxTextEntryDialog>(TypeName("Disc"))
        .Then<ObjectTypesDialog>([](ObjectTypesDialog& d) {
          ASSERT_EQ(d.Working().size(), 1u);
          // The remaining record keeps its identity, which shows that the surviving type is the
          // renamed one and not the deleted one.
          EXPECT_EQ(d.Working()[0].guid, "t-2");
          Press(&d, wxID_OK);
        });
    Press(page, kListCustomObject);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.missed, 0);
  }
  sheet.Destroy();
  ASSERT_TRUE(state.definitions.objectTypes);
  ASSERT_EQ(state.definitions.objectTypes->size(), 1u);
  EXPECT_EQ((*state.definitions.objectTypes)[0].name, "Disc");

  const auto groupsOf = [](const MeasurementSet& s) {
    std::vector<std::pair<std::string, std::size_t>> groups;
    for (const auto& g : s.Layers()[0]->Groups()) groups.emplace_back(g->type.value_or(""), g->members.size());
    return groups;
  };
  // Matching groups by name alone would leave the old one-member group beside this one, since both
  // would then be called "Disc".
  const std::vector<std::pair<std::string, std::size_t>> expected{{"Disc", 2}};
  EXPECT_EQ(groupsOf(set), expected) << "the deleted type's group went over to the renamed type";
  // Deleting a type removes its group but not the point in it, so all three points remain.
  EXPECT_EQ(set.CountObjects(), 3);
  MeasurementSet again(state.session, nullptr, nullptr);
  // Reads the set into an empty one, to show that the written measurements carry the new name and
  // don't bring back the deleted group.
  ASSERT_TRUE(ReadMeasurementBlob(again, MeasurementBlob(set, true)));
  EXPECT_EQ(groupsOf(again), expected);
}
