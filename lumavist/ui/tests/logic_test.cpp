// The rules of the shared controls, without a display: style table and palettes, the
// stored style, tool-bar tips, numbers in edits and fields, check lists, save names and
// list tips.
#include <cfloat>
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "settings/global_objects.h"
#include "settings/profile.h"
#include "test_support.h"
#include "ui/browse_edit.h"
#include "ui/check_combo.h"
#include "ui/list_ctrl_ex.h"
#include "ui/num_edit_model.h"
#include "ui/tool_bar.h"
#include "ui/ui_style.h"

namespace {

using namespace lumavist::ui;

// --- styles ----------------------------------------------------------------------------

TEST(UiStyleTable, NumbersKeywordsAndLabels) {
  struct Row {
    const char* keyword;
    const char* label;
    VisualManagerKind manager;
    Office2007Scheme scheme;
  };
  // The position of a row is the style number, the same number that is stored in the settings, so
  // reordering the table would change the meaning of stored values. If the count grows without a
  // new row here, the extra row has null texts and the comparison fails.
  const Row rows[kUiStyleCount] = {
      {"windows", "Windows (%s)", VisualManagerKind::Windows, Office2007Scheme::None},
      {"windows7", "Windows 7", VisualManagerKind::Windows7, Office2007Scheme::None},
      {"vs2008", "Visual Studio 2008", VisualManagerKind::VS2008, Office2007Scheme::None},
      {"lunablue", "Luna Blue", VisualManagerKind::Office2007, Office2007Scheme::LunaBlue},
      {"obsidianblack", "Obsidian Black", VisualManagerKind::Office2007, Office2007Scheme::ObsidianBlack},
      {"aqua", "Aqua", VisualManagerKind::Office2007, Office2007Scheme::Aqua},
      {"silver", "Silver", VisualManagerKind::Office2007, Office2007Scheme::Silver},
      {"vs2005", "Visual Studio 2005", VisualManagerKind::VS2005, Office2007Scheme::None},
      {"office2003", "Office 2003", VisualManagerKind::Office2003, Office2007Scheme::None},
      {"officexp", "Office XP", VisualManagerKind::OfficeXP, Office2007Scheme::None},
      {"vs97", "Visual Studio 97", VisualManagerKind::Plain, Office2007Scheme::None},
  };
  // Stops the test on a wrong size, as the loop below would otherwise index past a shorter table.
  ASSERT_EQ(UiStyleTable().size(), std::size_t(kUiStyleCount));
  for (int i = 0; i < kUiStyleCount; ++i) {
    const UiStyleEntry& e = UiStyleTable()[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.number, i);
    EXPECT_STREQ(e.keyword, rows[i].keyword);
    EXPECT_STREQ(e.label, rows[i].label);
    EXPECT_EQ(e.manager, rows[i].manager);
    EXPECT_EQ(e.scheme, rows[i].scheme);
  }
  // The table keeps the placeholder "Windows (%s)"; UiStyleLabel fills it in, while labels without
  // a placeholder come back unchanged.
  EXPECT_EQ(UiStyleLabel(0), "Windows (Default)");
  EXPECT_EQ(UiStyleLabel(4), "Obsidian Black");
}

TEST(UiStyle, ClampsToTheTable) {
  // Numbers below 0 go to 0 and those above 10 go to 10. InstallUiStyle returns the clamped
  // number, and UiStyle and the current palette must both report that one rather than the number
  // passed in.
  for (const auto& [in, out] : {std::pair{-1, 0}, {-100, 0}, {0, 0}, {4, 4}, {10, 10}, {11, 10}, {1000, 10}}) {
    EXPECT_EQ(ClampUiStyle(in), out) << in;
    EXPECT_EQ(InstallUiStyle(in, SystemColours{}), out);
    EXPECT_EQ(UiStyle(), out);
    EXPECT_EQ(CurrentStylePalette().style, out);
  }
}

TEST(UiStyle, AccessorsFollowTheSystemOutsideOffice2007) {
  SystemColours sys;
  // Three different channel values, so that red and blue exchanged on the way to wxColour would
  // show as 30, 20, 10.
  sys.windowText = Rgb(10, 20, 30);
  sys.window = Rgb(250, 240, 230);
  // The seven styles whose manager is not Office2007; 3 to 6 are covered by the next test.
  for (int style : {0, 1, 2, 7, 8, 9, 10}) {
    InstallUiStyle(style, sys);
    EXPECT_EQ(StyleTextColor(), wxColour(10, 20, 30)) << style;
    EXPECT_EQ(StyleBackgroundColor(), wxColour(250, 240, 230)) << style;
    EXPECT_EQ(StyleDarkFlag(), 0xFFFFFFFFu) << style;
    EXPECT_FALSE(ObsidianBlack());
  }
}

TEST(UiStyle, Office2007SchemesTakeTheirOwnColours) {
  const SystemColours sys;
  for (int style : {3, 4, 5, 6}) {
    // Works on the returned palette, so no style has to be installed for these checks.
    const StylePalette p = MakeStylePalette(style, sys);
    EXPECT_TRUE(p.office2007());
    EXPECT_TRUE(p.flatBars);
    EXPECT_NE(p.background, sys.window) << style;
    // Task pane and its group area take the style background.
    EXPECT_EQ(p.taskBackground, p.background);
    // The flag is 0 for style 4 alone and has all bits set for every other style.
    EXPECT_EQ(p.darkFlag, style == 4 ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(p.obsidian(), style == 4);
  }
  // The dark constants of obsidian black; the other schemes keep the library's look.
  const StylePalette dark = MakeStylePalette(4, sys);
  // The fixed values are black and greys with three equal bytes, so they read the same whichever
  // end of the packed number holds red.
  EXPECT_EQ(dark.groupCaption, 0u);
  EXPECT_EQ(dark.groupCaptionHighlighted, kObsidianHighlight);
  EXPECT_EQ(dark.activeCaption, 0x101010u);
  EXPECT_EQ(dark.headerHighlighted, 0x101010u);
  EXPECT_EQ(dark.inactiveCaption, dark.background);
  EXPECT_EQ(dark.captionText, dark.text);
  EXPECT_EQ(dark.groupCaptionText, dark.text);
  EXPECT_EQ(dark.toolText, dark.text);
  EXPECT_EQ(dark.progressBar, 0x787878u);
  EXPECT_NE(dark.toolDisabledText, dark.text);  // disabled buttons keep the grey text
  for (int style : {3, 5, 6}) EXPECT_EQ(MakeStylePalette(style, sys).progressBar, kStyleDefaultColour);
}

TEST(UiStyle, VisualStudioAndOffice2003BarsAreFlat) {
  for (int style = 0; style < kUiStyleCount; ++style) {
    // Taken together this is 2 to 8; only 0, 1, 9 and 10 have bars that are not flat.
    const bool flat = style == 2 || (style >= 3 && style <= 6) || style == 7 || style == 8;
    EXPECT_EQ(MakeStylePalette(style, SystemColours{}).flatBars, flat) << style;
  }
}

TEST(UiStyleStore, WritesAndReadsSettingsUiStyle) {
  // Declared first, so it is in place before the profile and the store are made and is destroyed
  // after them.
  ui_test::TempRegistry registry;
  const lumavist::settings::Profile profile(ui_test::kProfileKey);
  ProfileUiStyleStore store(profile);
  EXPECT_EQ(store.ReadUiStyle(), std::nullopt);
  EXPECT_EQ(StartupUiStyle(store, 3, false), 3);  // the edition's default
  EXPECT_EQ(StartupUiStyle(store, 3, true), 4);   // astronomy: obsidian black
  for (int style : {0, 6, 10}) {
    ASSERT_TRUE(store.WriteUiStyle(style));
    // A second store over the same profile reads the value, which shows that it went through the
    // profile and was not just remembered by the object that wrote it.
    EXPECT_EQ(ProfileUiStyleStore(profile).ReadUiStyle(), style);
    // Once a style is stored, neither the default of 3 nor the astronomy flag has a say.
    EXPECT_EQ(StartupUiStyle(store, 3, true), style);
  }
  // Reads past the store and the profile to pin down the place and type of the value: a DWORD
  // named UIStyle under the Settings key. 10 is the last style the loop wrote.
  EXPECT_EQ(platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser,
                                              std::string(ui_test::kProfileKey) + "\\Settings", "UIStyle"),
            10u);
  // A stored number outside the table starts clamped.
  ASSERT_TRUE(store.WriteUiStyle(-7));
  // The 0 shows that the sign survives storage: -7 read back as the unsigned 4294967289 would be
  // clamped to 10 instead.
  EXPECT_EQ(StartupUiStyle(store, 3, false), 0);
}

// --- tool-bar tips ---------------------------------------------------------------------

TEST(UiToolBarTips, FromButtonText) {
  // The text is cut at the tab, then loses its ampersand and each run of three dots, also in the
  // middle, so "A...B...C" becomes "ABC". A text that starts with the tab leaves an empty tip.
  for (const auto& [text, tip] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Save &As...\tCtrl+S", "Save As"},
           {"&Open...", "Open"},
           {"Zoom &In\tCtrl++", "Zoom In"},
           {"Plain", "Plain"},
           {"A...B...C", "ABC"},
           {"\tCtrl+X", ""},
       }) {
    EXPECT_EQ(TipFromButtonText(wxString::FromUTF8(text)), wxString::FromUTF8(tip)) << text;
  }
}

TEST(UiToolBarTips, MapFirstRegistrationWinsAndKeysWithoutTextAddNothing) {
  lumavist::settings::ToolTipKeyMap map;
  // 101 has a key without a text and is left out of the map. The row with the null key ends the
  // reading, so 103 is not reached although its key is valid.
  const ToolTipKey first[] = {{100, "ids_zoom"}, {101, "ids_no_such_key"}, {102, "ids_frame"}, {0, nullptr},
                              {103, "ids_zoom"}};
  RegisterToolTips(first, map);
  // 100 is registered already, so it has to keep "Zoom" and not change to "Frame".
  const ToolTipKey second[] = {{100, "ids_frame"}, {0, nullptr}};
  RegisterToolTips(second, map);
  // A null table is allowed and leaves the map as it was.
  RegisterToolTips(nullptr, map);
  // Must hold before the pointer is dereferenced in the next check.
  ASSERT_NE(map.Find(100), nullptr);
  EXPECT_EQ(*map.Find(100), "Zoom");
  EXPECT_EQ(map.Find(101), nullptr);
  EXPECT_EQ(*map.Find(102), "Frame");
  EXPECT_EQ(map.Find(103), nullptr);  // after the end row

  // The map's text first, then the button text (not for menu bars), else none.
  EXPECT_EQ(ToolBarButtonTip(100, "Whatever", false, map), wxString("Zoom"));
  EXPECT_EQ(ToolBarButtonTip(101, "Save &As...\tCtrl+S", false, map), wxString("Save As"));
  // The same button as above, but as part of a menu bar: with no text in the map it gets no tip at
  // all.
  EXPECT_EQ(ToolBarButtonTip(101, "Save &As...", true, map), std::nullopt);
  EXPECT_EQ(ToolBarButtonTip(101, "", false, map), std::nullopt);
  // Id 0 has no entry in the map, yet the button text still serves.
  EXPECT_EQ(ToolBarButtonTip(0, "&New", false, map), wxString("New"));
}

// --- numeric edit ----------------------------------------------------------------------

TEST(UiNumEditModel, ClassifiesTexts) {
  NumEditModel m;
  m.SetRange(0, 10);
  struct Case {
    const char* text;
    NumClass cls;
  };
  // Both bounds belong to the range, and the whole text must be a plain decimal number: blanks,
  // hexadecimal, "nan" and a decimal comma are refused. "1e-999" underflows to 0 and is in range,
  // while "1e999" is a well-formed number that is too large, so it counts as out of range. A lone
  // sign has a class of its own because a number may start with it.
  for (const Case& c : {Case{"5", NumClass::InRange}, {"+5", NumClass::InRange}, {"0", NumClass::InRange},
                        {"10", NumClass::InRange}, {"9.5", NumClass::InRange}, {".5", NumClass::InRange},
                        {"5.", NumClass::InRange}, {"1e1", NumClass::InRange}, {"1e-999", NumClass::InRange},
                        {"12", NumClass::OutOfRange}, {"-0.001", NumClass::OutOfRange},
                        {"1e999", NumClass::OutOfRange}, {"10.0001", NumClass::OutOfRange},
                        {"", NumClass::NotANumber}, {"1.5a", NumClass::NotANumber}, {"abc", NumClass::NotANumber},
                        {" 5", NumClass::NotANumber}, {"5 ", NumClass::NotANumber}, {"1e", NumClass::NotANumber},
                        {"nan", NumClass::NotANumber}, {"inf", NumClass::NotANumber},
                        {"0x10", NumClass::NotANumber}, {"1,5", NumClass::NotANumber}, {".", NumClass::NotANumber},
                        {"+-1", NumClass::NotANumber}, {"-", NumClass::Sign}, {"+", NumClass::Sign}}) {
    EXPECT_EQ(m.Classify(c.text), c.cls) << '"' << c.text << '"';
  }
  EXPECT_STREQ(NumEditModel::Message(NumClass::OutOfRange), "Given value is out of range.\n");
  EXPECT_STREQ(NumEditModel::Message(NumClass::NotANumber), "Characters must be a number.\n");
  // Null means there is nothing to report, so callers have to check before they show the message.
  EXPECT_EQ(NumEditModel::Message(NumClass::InRange), nullptr);
  EXPECT_EQ(NumEditModel::Message(NumClass::Sign), nullptr);
}

TEST(UiNumEditModel, DecimalsOnlyRise) {
  NumEditModel m;
  // TextFor remembers the largest number of decimals it has needed: 2.5 needs one, so 3.0 is shown
  // as "3.0"; 0.125 raises it to three, and from then on 7 is shown as "7.000".
  EXPECT_EQ(m.TextFor(2.5f), "2.5");
  EXPECT_EQ(m.TextFor(3.0f), "3.0");
  EXPECT_EQ(m.TextFor(0.125f), "0.125");
  EXPECT_EQ(m.decimals(), 3);
  EXPECT_EQ(m.TextFor(7.0f), "7.000");
  EXPECT_EQ(m.MakeFormat(1.0f), "%.3f");
  // "%G" of a tiny value has an exponent; everything after the point counts.
  NumEditModel tiny;
  // The value prints as "1.5E-07"; the five characters "5E-07" after the point give five decimals.
  EXPECT_EQ(tiny.MakeFormat(1.5e-7f), "%.5f");
  // Outside the range nothing changes.
  m.SetRange(0, 10);
  EXPECT_EQ(m.TextFor(12.0f), std::nullopt);
  EXPECT_EQ(m.TextFor(-0.5f), std::nullopt);
  EXPECT_EQ(m.decimals(), 3);
}

TEST(UiNumEditModel, ValueOfAnInvalidTextIsTheMinimum) {
  NumEditModel m;
  // Without SetRange the lower bound is -FLT_MAX, and a lone sign falls back on it just as letters
  // do.
  EXPECT_EQ(m.ValueOf("abc"), -FLT_MAX);
  EXPECT_EQ(m.ValueOf("-"), -FLT_MAX);
  EXPECT_EQ(m.ValueOf("2.25"), 2.25f);
  m.SetRange(1, 5);
  // "7" is a number but lies outside 1 to 5. The result is the lower bound, not the nearer bound
  // 5.
  EXPECT_EQ(m.ValueOf("7"), 1.0f);
}

TEST(UiNumEditModel, SpinStepHeldToTheRange) {
  NumEditModel m;
  m.SetRange(0, 10);
  m.set_step(0.1f);
  // Raises the decimals to two, which is why the upper bound is shown as "10.00" below.
  ASSERT_EQ(m.TextFor(9.95f), "9.95");
  // 9.95 + 0.1 would be 10.05 and is held at 10; in the same way 0.05 - 0.1 is held at 0. Held
  // values are the bounds themselves and can be compared exactly, whereas 5 + 3 * 0.1 needs the
  // tolerant comparison.
  const float up = m.Stepped(9.95f, 1);
  EXPECT_EQ(up, 10.0f);
  EXPECT_EQ(m.TextFor(up), "10.00");
  EXPECT_EQ(m.Stepped(0.05f, -1), 0.0f);
  EXPECT_FLOAT_EQ(m.Stepped(5.0f, 3), 5.3f);
}

TEST(UiNumEditModel, FormatsIgnoreTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // The second name is tried only if the first is not installed. A failed call leaves the locale
  // unchanged, so the skip needs no restoring.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  NumEditModel m;
  EXPECT_EQ(m.TextFor(2.5f), "2.5");
  EXPECT_EQ(m.Classify("2.5"), NumClass::InRange);
  // The comma is refused even where the locale itself writes numbers that way.
  EXPECT_EQ(m.Classify("2,5"), NumClass::NotANumber);
  // The locale belongs to the whole process. The checks above are EXPECTs, so a failing one still
  // lets the test get here and put it back.
  std::setlocale(LC_ALL, saved.c_str());
}

// Describes an edit before a key arrives: equal positions are a caret, different ones a selection
// that the input replaces.
EditText Edit(const char32_t* text, long from, long to) { return EditText{text, from, to}; }

TEST(UiNumEditTyping, CharactersSpacesAndRefusals) {
  NumEditModel m;
  m.SetRange(0, 10);
  // Brings the model to one decimal, the starting point for the steps below. They share the model,
  // so their order matters.
  ASSERT_TRUE(m.TextFor(2.5f));

  // A space never reaches the edit.
  EXPECT_EQ(TypeIntoNumEdit(m, Edit(U"2.5", 3, 3), U' ').action, TypingOutcome::Drop);
  // Control keys keep the edit's own handling.
  EXPECT_EQ(TypeIntoNumEdit(m, Edit(U"2.5", 3, 3), U'\r').action, TypingOutcome::Pass);
  EXPECT_EQ(TypeIntoNumEdit(m, Edit(U"2.5", 3, 3), U'\t').action, TypingOutcome::Pass);

  // A digit is kept and the decimals follow what was typed.
  TypingOutcome o = TypeIntoNumEdit(m, Edit(U"2.5", 3, 3), U'5');
  // With the caret behind "2.5" the new text is "2.55": the caret moves from 3 to 4 and the
  // decimals go from one to two.
  EXPECT_EQ(o.action, TypingOutcome::Accept);
  EXPECT_EQ(o.result.text, U"2.55");
  EXPECT_EQ(o.result.from, 4);
  EXPECT_EQ(m.decimals(), 2);

  // A letter restores the previous value, all selected.
  o = TypeIntoNumEdit(m, Edit(U"2.5", 1, 1), U'x');
  // The value comes from the text before the key, 2.5, and is written with the two decimals
  // reached above. "2.50" has four characters, so the selection 0 to 4 covers it whole.
  EXPECT_EQ(o.action, TypingOutcome::Refuse);
  EXPECT_EQ(o.cls, NumClass::NotANumber);
  EXPECT_EQ(o.result.text, U"2.50");
  EXPECT_EQ(o.result.from, 0);
  EXPECT_EQ(o.result.to, 4);
  EXPECT_EQ(o.message, nullptr);  // not verbose

  // Out of range, verbose: the message of class 1.
  m.set_verbose(true);
  o = TypeIntoNumEdit(m, Edit(U"5", 1, 1), U'5');
  EXPECT_EQ(o.action, TypingOutcome::Refuse);
  EXPECT_STREQ(o.message, "Given value is out of range.\n");
  // 55 exceeds 10, so the 5 from before the key returns, again with two decimals.
  EXPECT_EQ(o.result.text, U"5.00");

  // Typing over a selection; a lone sign starts a number.
  o = TypeIntoNumEdit(m, Edit(U"2.5", 0, 3), U'7');
  EXPECT_EQ(o.action, TypingOutcome::Accept);
  EXPECT_EQ(o.result.text, U"7");
  o = TypeIntoNumEdit(m, Edit(U"2.5", 0, 3), U'+');
  EXPECT_EQ(o.action, TypingOutcome::Accept);
  // No message although verbose is on, since the sign is accepted as a beginning.
  EXPECT_EQ(o.cls, NumClass::Sign);
  EXPECT_EQ(o.message, nullptr);

  // Backspace that empties the edit is refused: an empty text is not a number.
  o = TypeIntoNumEdit(m, Edit(U"5", 1, 1), U'\b');
  EXPECT_EQ(o.action, TypingOutcome::Refuse);
  EXPECT_STREQ(o.message, "Characters must be a number.\n");
  EXPECT_EQ(o.result.text, U"5.00");
  o = TypeIntoNumEdit(m, Edit(U"2.5", 3, 3), U'\b');
  EXPECT_EQ(o.action, TypingOutcome::Accept);
  // Unlike an empty text, "2." is still a number, as "5." is for Classify, so this deletion goes
  // through.
  EXPECT_EQ(o.result.text, U"2.");

  // Pasting follows the same rule.
  EXPECT_EQ(PasteIntoNumEdit(m, Edit(U"2.5", 0, 3), U"7.25").action, TypingOutcome::Accept);
  EXPECT_EQ(PasteIntoNumEdit(m, Edit(U"2.5", 0, 3), U"seven").action, TypingOutcome::Refuse);
}

TEST(UiNumSpin, PositionNeverReachesAnEnd) {
  struct Case {
    int position, delta, after;
  };
  // A step that would reach or pass 0 or 1000 is taken from 50 instead: 999 + 1 gives 51, 1 - 1
  // gives 49 and 4 - 5 gives 45.
  for (const Case& c : {Case{50, 1, 51}, {50, -1, 49}, {2, -1, 1}, {1, -1, 49}, {0, -1, 49}, {998, 1, 999},
                        {999, 1, 51}, {500, 5, 505}, {4, -5, 45}}) {
    EXPECT_EQ(SpinPositionAfter(c.position, c.delta), c.after) << c.position << " " << c.delta;
  }
  // A long run of clicks either way stays inside 0..1000.
  for (int d : {1, -1, 7, -7}) {
    int p = kSpinMiddle;
    // Enough clicks to start over several times: going up by 1 from 50, the 950th click is the
    // first to do so.
    for (int i = 0; i < 5000; ++i) {
      p = SpinPositionAfter(p, d);
      ASSERT_GT(p, kSpinLow);
      ASSERT_LT(p, kSpinHigh);
    }
  }
}

// --- integer fields --------------------------------------------------------------------

TEST(UiIntegerFields, UnsignedFieldsAndTheirMessages) {
  struct Case {
    const char* text;
    bool ok;
    const char* key;
  };
  // Blanks around the number are ignored and both bounds are valid. A sign makes the text invalid,
  // even in "+5". 4294967296 is one more than 32 bits can hold and is reported as not an integer,
  // not as out of range.
  for (const Case& c : {Case{"2", true, ""}, {"10000", true, ""}, {" 42 ", true, ""}, {"1", false, "ids_outofrange"},
                        {"10001", false, "ids_outofrange"}, {"", false, "ids_integerinvalid"},
                        {"-1", false, "ids_integerinvalid"}, {"+5", false, "ids_integerinvalid"},
                        {"12a", false, "ids_integerinvalid"}, {"4294967296", false, "ids_integerinvalid"},
                        {"1.5", false, "ids_integerinvalid"}}) {
    const FieldCheck f = CheckUnsignedField(c.text, 2, 10000);
    EXPECT_EQ(f.ok, c.ok) << c.text;
    EXPECT_EQ(f.key, c.key) << c.text;
  }
  EXPECT_EQ(CheckUnsignedField("42", 2, 10000).value, 42u);
  EXPECT_EQ(CheckUnsignedField("x", 0, 1).message, "Please enter an integer.");
  EXPECT_EQ(CheckUnsignedField("1", 2, 10000).message, "The value is out of range.");
  // The same failing text with the other message style: one message that names both bounds.
  const FieldCheck minmax = CheckUnsignedField("1", 2, 10000, RangeMessage::MinMax);
  EXPECT_EQ(minmax.key, "ids_intminmax");
  EXPECT_EQ(minmax.message, "Please enter an integer between 2 and 10000.");
}

TEST(UiIntegerFields, LeadingIntegerOfTheOptionsTree) {
  EXPECT_EQ(LeadingInteger("12abc"), 12);
  EXPECT_EQ(LeadingInteger("abc"), 0);
  EXPECT_EQ(LeadingInteger("  -5"), -5);
  // Too many digits give 2 to the power of 40 instead of overflowing; this is above every 32-bit
  // bound, so a range check still refuses it.
  EXPECT_EQ(LeadingInteger("99999999999999999999"), std::int64_t{1} << 40);
  EXPECT_TRUE(CheckLeadingIntegerField("1024", 2, 1024).ok);
  const FieldCheck none = CheckLeadingIntegerField("many", 2, 1024);
  EXPECT_FALSE(none.ok);  // no digits read as 0, below the lower bound
  EXPECT_EQ(none.message, "Please enter an integer between 2 and 1024.");
  EXPECT_FALSE(CheckLeadingIntegerField("-3", 0, 8).ok);
  // Text after the digits is ignored here, whereas CheckUnsignedField refuses "12a".
  EXPECT_EQ(CheckLeadingIntegerField("8 files", 0, 8).value, 8u);
}

// --- check combo, save names, list tips --------------------------------------------------

TEST(UiCheckListModel, ItemDataIsTheCheckState) {
  CheckListModel m;
  m.Add("a");
  m.Add("b", 5);
  m.Add("c");
  EXPECT_FALSE(m.IsChecked(0));
  EXPECT_TRUE(m.IsChecked(1));  // any non-zero data is checked
  // Unchecking writes 0, so the original 5 is lost, and checking an item writes 1.
  EXPECT_TRUE(m.SetCheck(1, !m.IsChecked(1)));
  EXPECT_EQ(m.Data(1), 0u);
  EXPECT_TRUE(m.SetCheck(2, true));
  EXPECT_EQ(m.Data(2), 1u);
  // Three items have the indexes 0 to 2. Setting any other changes nothing and returns false, and
  // reading the data of one gives 0.
  EXPECT_FALSE(m.SetCheck(3, true));
  EXPECT_FALSE(m.SetCheck(-1, true));
  EXPECT_EQ(m.Data(7), 0u);
}

TEST(UiCheckListModel, ItemUnderAPoint) {
  // The arguments are the first visible item, the height of the point, the item height and the
  // item count. 47 / 16 is 2, the last of three items.
  EXPECT_EQ(CheckListModel::ItemAt(0, 0, 16, 3), 0);
  EXPECT_EQ(CheckListModel::ItemAt(0, 47, 16, 3), 2);
  EXPECT_EQ(CheckListModel::ItemAt(0, 48, 16, 3), std::nullopt);  // empty space below the last item
  // Two items are scrolled away and 16 / 16 is 1, so the point is on item 3.
  EXPECT_EQ(CheckListModel::ItemAt(2, 16, 16, 4), 3);             // scrolled list
  EXPECT_EQ(CheckListModel::ItemAt(0, -1, 16, 3), std::nullopt);
  // An item height of 0 gives no item instead of a division by zero.
  EXPECT_EQ(CheckListModel::ItemAt(0, 5, 0, 3), std::nullopt);
}

TEST(UiSaveName, RefusedCharactersAndEmptyNames) {
  struct Case {
    const char* text;
    bool refused;
    const char* initial;
  };
  // Question mark, asterisk, quote, angle brackets and bar are refused wherever they stand, while
  // colons and both separators pass, as paths need them. A name that is empty or blank before its
  // extension, such as "/img/  .avi", is not refused but gives an empty initial path.
  for (const Case& c : {Case{"C:\\img\\a?b.avi", true, ""}, {"C:\\img\\out.avi", false, "C:\\img\\out.avi"},
                        {"/img/out.avi", false, "/img/out.avi"}, {".avi", false, ""}, {"/img/  .avi", false, ""},
                        {"", false, ""}, {"/img/a<b", true, ""}, {"x/a*b.avi", true, ""}, {"a|b", true, ""},
                        {"d:\"q\".avi", true, ""}, {"/dir:x/file.avi", false, "/dir:x/file.avi"},
                        {"/img/name", false, "/img/name"}}) {
    const SaveNameCheck s = CheckSaveName(wxString::FromUTF8(c.text));
    EXPECT_EQ(s.refused, c.refused) << c.text;
    // For a refused name the initial path is not part of the rule, so it is left unchecked.
    if (!c.refused) {
      EXPECT_EQ(s.initialPath, wxString::FromUTF8(c.initial)) << c.text;
    }
  }
}

TEST(UiBrowseImage, ScaledFrom144Dpi) {
  EXPECT_EQ(BrowseImageSize(96, 96), std::nullopt);
  EXPECT_EQ(BrowseImageSize(120, 120), std::nullopt);
  // The image is 24 pixels at 144 dpi and each axis scales by itself: 192 / 144 * 24 is 32. At 120
  // dpi and below there is no size to apply.
  EXPECT_EQ(BrowseImageSize(144, 144), wxSize(24, 24));
  EXPECT_EQ(BrowseImageSize(192, 144), wxSize(32, 24));
}

TEST(UiListTip, WideFromEightyCharacters) {
  // An empty text means no tip at all, which is how a tip source leaves an item without one.
  EXPECT_EQ(MakeListTip(wxString()), std::nullopt);
  const auto short79 = MakeListTip(wxString('a', 79));
  // Has to hold before the tip is dereferenced. 79 and 80 characters are the two sides of the
  // limit.
  ASSERT_TRUE(short79);
  EXPECT_FALSE(short79->wide);
  const auto wide80 = MakeListTip(wxString('a', 80));
  ASSERT_TRUE(wide80);
  EXPECT_TRUE(wide80->wide);
  // The tip buffer holds 1,024 characters with its terminator.
  EXPECT_EQ(MakeListTip(wxString('b', 5000))->text.length(), 1023u);
}

}  // namespace
