// The miscellaneous options: every option round-trips through the profile; the exchange
// order, validation, immediate writes and effects.
#include "preferences/misc_options.h"

#include <variant>

#include <gtest/gtest.h>

#include "pref_test_support.h"
#include "settings/startup_settings.h"

namespace lumavist::preferences {
namespace {

using preferences_test::ProfileStore;

// Only Astro sets the astronomy flag of the page under test.
enum class Ed { Micro, Astro };

// What the page's effects were asked to do.
struct RecordingEffects final : MiscEffects {
  // Effects without an argument are counted; the others keep each value in call order, so a test
  // can check both how often they ran and with what.
  int stillRefreshes = 0, tempChanges = 0, gainChanges = 0, crossHairs = 0, groupChanges = 0, edfRefreshes = 0;
  std::vector<int> styles, recentCounts, cursorStyles, videoModes;
  void VideoInterpolationChanged(int mode) override { videoModes.push_back(mode); }
  void RefreshStillViews() override { ++stillRefreshes; }
  void TemperatureUnitChanged() override { ++tempChanges; }
  void GainUnitChanged() override { ++gainChanges; }
  void CrossHairChanged() override { ++crossHairs; }
  void CursorStyleChanged(int style) override { cursorStyles.push_back(style); }
  void ApplyUiStyle(int style) override { styles.push_back(style); }
  void RecentFileCountChanged(int count) override { recentCounts.push_back(count); }
  void CameraGroupsChanged() override { ++groupChanges; }
  void FocusStackSizeChanged() override { ++edfRefreshes; }
};

// The program's state as start-up reads it from the profile, and a page over it.
struct Page {
  // The settings are read into app before env and the options are set up, because env takes
  // recentFileCount from app. env keeps pointers to the profile, app and fx, and its cursor
  // callback captures this, so the profile must outlive the Page and the Page must not be copied
  // or moved.
  Page(const settings::Profile& profile, Ed ed, std::vector<OpenClDevice> devices = {}, bool openclInUse = false)
      : astronomy(ed == Ed::Astro) {
    settings::StartupContext ctx;
    ctx.astronomy = astronomy;
    settings::ReadSettingsBlock1(profile, ctx, app);
    settings::ReadSettingsBlock3(profile, ctx, app);
    env.profile = &profile;
    env.app = &app;
    env.astronomy = astronomy;
    env.languages = {{"de", "Deutsch", "German"}, {"ja", "Nihongo", ""}};
    // With no devices passed, env.openclDevices keeps its initial state instead of getting an
    // empty list; the OpenClDevices test uses this for its case without a device list.
    if (!devices.empty()) env.openclDevices = devices;
    env.openclInUse = openclInUse;
    env.recentFileCount = app.maxRecentFiles;
    // A null pointer only asks for the style; otherwise the style is set and the earlier one
    // returned. With cursor 0, passing a pointer to 2 returns 0 and leaves 2.
    env.exchangeCursorStyle = [this](const int* s) {
      const int before = cursor;
      if (s) cursor = *s;
      return before;
    };
    env.effects = &fx;
    options.emplace(env);
    options->Tree();
  }
  TreeState Load() const { return options->Load(); }
  bool astronomy;
  settings::ShellSettings app;
  MiscEnvironment env;
  RecordingEffects fx;
  int cursor = 0;
  // Declared last, so it is destroyed before app, env and fx, which it was built over.
  std::optional<MiscOptions> options;
};

// Carries no data because the round trip writes the same text, "seven", wherever it meets this
// tag.
struct WrongType {};
using Stored = std::variant<std::monostate, std::int32_t, WrongType>;  // missing, a number, a text

// expected is what the profile must give back after Apply. def is the read fallback for an option
// written only on a change, which may leave nothing stored.
struct RoundTripRow {
  Opt id;
  Ed edition;
  const char* section;
  const char* name;
  Stored stored;
  std::int32_t expected;
  std::int32_t def;
};

// Every option with its default (nothing stored), its range ends and a text where a
// number belongs (which reads as missing, so the default comes back).
std::vector<RoundTripRow> RoundTripTable() {
  // lo and hi are the ends of the accepted range; each is stored in turn and must come back
  // unchanged.
  struct Option {
    Opt id;
    Ed edition;
    const char* section;
    const char* name;
    std::int32_t def, lo, hi;
  };
  // An option whose default depends on the edition is listed once for each: GainShow starts at 0
  // for Micro and 1 for Astro, UiStyle at 0 and 4.
  const Option options[] = {
      {Opt::SplashWnd, Ed::Micro, "Settings", "SplashWnd", 1, 0, 1},
      {Opt::ScreenSaver, Ed::Micro, "Settings", "ScreenSaver", 1, 0, 1},
      {Opt::FullScreenToolbar, Ed::Micro, "Settings", "FullScreenToolbar", 1, 0, 1},
      {Opt::FullScreenFitWindow, Ed::Micro, "Settings", "FullScreenFitWindow", 0, 0, 1},
      {Opt::TriggerSeqNew, Ed::Micro, "Settings", "TriggerSeqNew", 0, 0, 1},
      {Opt::FousNew, Ed::Astro, "Settings", "FousNew", 1, 0, 1},
      {Opt::RgbGain, Ed::Micro, "Settings", "RGBGain", 0, 0, 1},
      {Opt::Centigrade, Ed::Micro, "Settings", "Centigrade", 1, 0, 1},
      {Opt::GainShow, Ed::Micro, "Settings", "GainShow", 0, 0, 2},
      {Opt::GainShow, Ed::Astro, "Settings", "GainShow", 1, 0, 2},
      {Opt::AutoMeasurePane, Ed::Micro, "Settings", "AutoMeasurePane", 1, 0, 1},
      {Opt::AutoFoldersPane, Ed::Micro, "Settings", "AutoFoldersPane", 1, 0, 1},
      {Opt::DblclickFolders, Ed::Astro, "Settings", "DblclickFolders", 1, 0, 1},
      {Opt::StartupCameraPane, Ed::Micro, "Settings", "StartupCameraPane", 1, 0, 1},
      {Opt::VideoInterp, Ed::Micro, "Settings", "videoInterp", -1, -1, 4},
      {Opt::ImageInterp, Ed::Astro, "Settings", "imageInterp", -1, -1, 4},
      {Opt::FrontEnd, Ed::Micro, "Settings", "FrontEnd", 4, 2, 1024},
      {Opt::BackEnd, Ed::Astro, "Settings", "BackEnd", 3, 2, 1024},
      {Opt::StitchAutoCrop, Ed::Micro, "Stitch", "AutoCrop", 1, 0, 1},
      {Opt::StitchDisableAutoExpo, Ed::Micro, "Stitch", "DisableAutoExpo", 1, 0, 1},
      {Opt::StitchRes, Ed::Astro, "Stitch", "Res", 1, 0, 1},
      {Opt::StitchPrecision, Ed::Micro, "Stitch", "Precision", 2, 0, 4},
      {Opt::StitchThreshold, Ed::Micro, "Stitch", "Threshold", 2, 0, 4},
      {Opt::StitchBackground, Ed::Micro, "Stitch", "Background", 0, 0, 2},
      {Opt::StitchScrollMode, Ed::Micro, "Stitch", "ScrollMode", 1, 0, 1},
      {Opt::EdfDisableAutoExpo, Ed::Micro, "EDF", "DisableAutoExpo", 1, 0, 1},
      {Opt::EdfRes, Ed::Micro, "EDF", "Res", 1, 0, 1},
      {Opt::EdfMethod, Ed::Micro, "EDF", "Method", 0, 0, 2},
      {Opt::EdfSize, Ed::Micro, "EDF", "Size", 3, 0, 6},
      {Opt::ExportShowDlg, Ed::Micro, "ExportOptions", "ShowDlg", 1, 0, 1},
      {Opt::CtrlZoom, Ed::Micro, "Settings", "CtrlZoom", 1, 0, 1},
      {Opt::RemindSaveNotSft, Ed::Micro, "Settings", "RemindSaveNotSft", 1, 0, 1},
      {Opt::AutoBmp, Ed::Micro, "Auto", "BMP", 0, 0, 1},
      {Opt::CsvUtf8, Ed::Micro, "Settings", "CSVUTF8", 0, 0, 1},
      {Opt::TimestampTxt, Ed::Astro, "Timestamp", "Txt", 0, 0, 1},
      {Opt::CameraButton, Ed::Micro, "CameraSidebar", "button", 0, 0, 2},
      {Opt::CrossHair, Ed::Micro, "imgMouse", "hv", -1, -1, 5},
      {Opt::UiStyle, Ed::Micro, "Settings", "UIStyle", 0, 0, 10},
      {Opt::UiStyle, Ed::Astro, "Settings", "UIStyle", 4, 0, 10},
      {Opt::RecentFiles, Ed::Micro, "Settings", "MaxRecentFiles", 4, 0, 8},
      {Opt::ClearRecentFiles, Ed::Micro, "Settings", "ClearRecentFiles", 0, 0, 1},
      {Opt::SaveCurrentDirectory, Ed::Astro, "Settings", "SaveCurrentDirectory", 1, 0, 1},
  };
  std::vector<RoundTripRow> rows;
  // Each option gives four rows. FrontEnd, with default 4 and range 2 to 1024, expects 4 when
  // nothing is stored, 2 for 2, 1024 for 1024, and 4 again for a text.
  for (const Option& o : options) {
    rows.push_back({o.id, o.edition, o.section, o.name, std::monostate{}, o.def, o.def});
    rows.push_back({o.id, o.edition, o.section, o.name, o.lo, o.lo, o.def});
    rows.push_back({o.id, o.edition, o.section, o.name, o.hi, o.hi, o.def});
    rows.push_back({o.id, o.edition, o.section, o.name, WrongType{}, o.def, o.def});
  }
  // The grey statistics share one mask: bit 0 the sum, bit 1 the standard deviation.
  for (const Opt id : {Opt::GreySum, Opt::GreyStdDev}) {
    // These rows are built apart from the table because expected holds the whole mask, not the
    // state of one box: a ticked standard deviation is 2 here, and the test turns it into 1 before
    // comparing it with the page.
    const std::int32_t bit = id == Opt::GreySum ? 1 : 2;
    rows.push_back({id, Ed::Micro, "Settings", "GreyCalibration", std::monostate{}, 0, 0});
    rows.push_back({id, Ed::Micro, "Settings", "GreyCalibration", 0, 0, 0});
    rows.push_back({id, Ed::Micro, "Settings", "GreyCalibration", bit, bit, 0});
    rows.push_back({id, Ed::Micro, "Settings", "GreyCalibration", WrongType{}, 0, 0});
  }
  // Stored values outside a radio group are shown clamped and saved so.
  rows.push_back({Opt::EdfMethod, Ed::Micro, "EDF", "Method", 7, 2, 0});
  // The result is 6, the nearest end, and not the default 3: a number out of range is treated
  // differently from a missing one.
  rows.push_back({Opt::EdfSize, Ed::Micro, "EDF", "Size", 9, 6, 3});
  rows.push_back({Opt::CameraButton, Ed::Micro, "CameraSidebar", "button", 3, 2, 0});
  return rows;
}

// Stores each row's value, builds a page over it, applies the page without edits and then checks
// both the page's value and the profile's. The value must be stored before the Page is built,
// since its constructor reads the settings. A new ProfileStore for each row keeps one row's values
// out of the next.
TEST(MiscOptionsRoundTrip, EveryOptionThroughTheProfile) {
  for (const RoundTripRow& row : RoundTripTable()) {
    SCOPED_TRACE(testing::Message() << row.section << "/" << row.name << " edition "
                                    << (row.edition == Ed::Astro ? "astronomy" : "microscope") << " stored "
                                    << (std::holds_alternative<std::int32_t>(row.stored)
                                            ? std::to_string(std::get<std::int32_t>(row.stored))
                                            : std::holds_alternative<WrongType>(row.stored) ? "text" : "nothing"));
    ProfileStore store;
    if (const auto* v = std::get_if<std::int32_t>(&row.stored)) {
      // A lower end of -1, as for videoInterp, is written as the bit pattern 0xFFFFFFFF and must
      // still read back equal to -1.
      store.profile.WriteInt(row.section, row.name, static_cast<std::uint32_t>(*v));
    } else if (std::holds_alternative<WrongType>(row.stored)) {
      store.profile.WriteString(row.section, row.name, "seven");
    }
    Page page(store.profile, row.edition);
    // splashExists is set after the Page has built its options, so they are built again from the
    // changed env, with the same Tree() call the constructor makes.
    if (row.id == Opt::SplashWnd) {
      page.env.splashExists = true;
      page.options.emplace(page.env);
      page.options->Tree();
    }
    // A negative node means that this edition's tree lacks the option, so the row stops here
    // before Apply and Value are tried.
    ASSERT_GE(page.options->NodeOf(row.id), 0) << "the option is in the tree";
    ASSERT_FALSE(page.options->Apply(page.Load()));
    const bool grey = row.id == Opt::GreySum || row.id == Opt::GreyStdDev;
    // Takes the option's own bit out of the mask: for the standard deviation 2 >> 1 is 1, for the
    // sum 1 & 1 is 1. Other options are compared as they are.
    const std::int32_t shown = row.id == Opt::GreyStdDev ? row.expected >> 1 : grey ? row.expected & 1 : row.expected;
    EXPECT_EQ(page.options->Value(row.id), shown);
    // What the program reads back: the value itself, written by the round trip unless the
    // option is written only when it changes.
    const bool alwaysWritten = RowOf(row.id).written != Written::ExchangeWhenChanged;
    // This number lies outside the ranges in the table, so an option that was not written can't
    // pass by way of the fallback. An option written only on a change falls back to its default
    // instead, as a missing value is right for it.
    constexpr std::int32_t kNotStored = 0x5A5A;
    EXPECT_EQ(store.profile.GetInt(row.section, row.name, alwaysWritten ? kNotStored : row.def), row.expected);
  }
}

// Starts from what the page loads and replaces only the listed nodes, so every other option goes
// into the pass with its current value. An edit holds the number first and the text second. Nodes
// are used as indexes unchecked, so the option must exist in the page: a -1 would become a huge
// index.
TreeState Edited(const MiscOptions& m, std::initializer_list<std::pair<int, NodeState>> edits) {
  TreeState s = m.Load();
  for (const auto& [node, state] : edits) s[static_cast<std::size_t>(node)] = state;
  return s;
}

// The text options: nothing stored, a value, and a number where a text belongs.
TEST(MiscOptionsRoundTrip, TextOptionsThroughTheProfile) {
  // text and wrongType are never set together; with neither, nothing is stored under the name.
  struct Row {
    const char* name;
    std::optional<wxString> text;
    bool wrongType;
    const char* expected;
  };
  const Row rows[] = {{"LanguageName", std::nullopt, false, "auto"}, {"LanguageName", wxString("ja"), false, "ja"},
                      {"LanguageName", std::nullopt, true, "auto"},  {"External", std::nullopt, false, ""},
                      {"External", wxString("/opt/x/y z"), false, "/opt/x/y z"}, {"External", std::nullopt, true, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProfileStore store;
    if (row.text) store.profile.WriteString("Settings", row.name, *row.text);
    // The 5 must count as missing, so the default is expected and not the text "5".
    if (row.wrongType) store.profile.WriteInt("Settings", row.name, 5);
    Page page(store.profile, Ed::Micro);
    ASSERT_FALSE(page.options->Apply(page.Load()));
    // No row expects "not stored", so the rows that began empty also prove that Apply wrote the
    // default.
    EXPECT_EQ(store.profile.GetString("Settings", row.name, "not stored"), row.expected);
  }
}

// Each case edits one number field and also ticks the timestamp option, which comes later in the
// pass. The tick reaches the profile only when the number was accepted, so it shows whether the
// pass went on or stopped.
TEST(MiscOptionsExchange, NumericBoundsRefuseAndStopThePass) {
  struct Case {
    Opt id;
    const char* text;
    bool accepted;
    std::int32_t saved;
  };
  // An empty text is refused where the range starts at 2 but gives 0 for RecentFiles, whose range
  // includes 0. "8x" is accepted as 8, so trailing letters are ignored.
  const Case cases[] = {{Opt::FrontEnd, "", false, 0},       {Opt::FrontEnd, "1", false, 0},
                        {Opt::FrontEnd, "2", true, 2},       {Opt::FrontEnd, "1024", true, 1024},
                        {Opt::FrontEnd, "1025", false, 0},   {Opt::BackEnd, "abc", false, 0},
                        {Opt::RecentFiles, "", true, 0},     {Opt::RecentFiles, "9", false, 0},
                        {Opt::RecentFiles, "8x", true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProfileStore store;
    Page page(store.profile, Ed::Micro);
    const int node = page.options->NodeOf(c.id);
    const int timestamp = page.options->NodeOf(Opt::TimestampTxt);
    const auto fault = page.options->Save(Edited(*page.options, {{node, {0, c.text}}, {timestamp, {1, ""}}}));
    EXPECT_EQ(!fault, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(page.options->Value(c.id), c.saved);
      EXPECT_EQ(store.profile.GetInt("Timestamp", "Txt", 0), 1);
    } else {
      const wxString expected = c.id == Opt::RecentFiles ? "between 0 and 8" : "between 2 and 1024";
      EXPECT_TRUE(fault->message.Contains(expected)) << fault->message;
      EXPECT_EQ(fault->node, node);
      // No later setting of that pass is written.
      EXPECT_EQ(store.profile.GetInt("Timestamp", "Txt", 0x77), 0x77);
    }
  }
}

// Save without a following Apply stands for leaving the page and then cancelling. The edits fall
// into three groups: written to the profile at once, put to use in app but not written, and held
// back until Apply.
TEST(MiscOptionsExchange, LeavingThenCancelKeepsOnlyTheImmediateSettings) {
  ProfileStore store;
  Page page(store.profile, Ed::Micro);
  MiscOptions& m = *page.options;
  const auto fault = m.Save(Edited(m, {{m.NodeOf(Opt::ImageInterp), {3, ""}},
                                       {m.NodeOf(Opt::StitchPrecision), {4, ""}},
                                       {m.NodeOf(Opt::ScreenSaver), {0, ""}},
                                       {m.NodeOf(Opt::SaveCurrentDirectory), {0, ""}},
                                       {m.NodeOf(Opt::AutoFoldersPane), {0, ""}},
                                       {m.NodeOf(Special::External), {0, "/usr/bin/gimp"}}}));
  ASSERT_FALSE(fault);
  // Radio 3 is stored as 2, because this range starts at -1 and radio 0 stands for that. Stitch
  // precision starts at 0, so its radio 4 is stored as 4.
  EXPECT_EQ(store.profile.GetInt("Settings", "imageInterp", 9), 2);
  EXPECT_EQ(store.profile.GetInt("Stitch", "Precision", 9), 4);
  EXPECT_EQ(page.app.imageInterp, 2);
  EXPECT_EQ(page.fx.stillRefreshes, 1);
  // Apply-only values are not written; the pane flag and program path are in use.
  EXPECT_EQ(store.profile.GetInt("Settings", "ScreenSaver", 9), 9);
  EXPECT_EQ(store.profile.GetInt("Settings", "SaveCurrentDirectory", 9), 9);
  EXPECT_EQ(store.profile.GetInt("Settings", "AutoFoldersPane", 9), 9);
  EXPECT_EQ(store.profile.GetString("Settings", "External", "none"), "none");
  EXPECT_EQ(page.app.autoFoldersPane, 0);
  EXPECT_EQ(page.app.externalProgram, "/usr/bin/gimp");
}

TEST(MiscOptionsExchange, ApplyWritesThePageValuesAndEmptiesTheRememberedFolder) {
  ProfileStore store;
  // Something must be stored here first, or emptying it could not be seen.
  store.profile.WriteBinary("titleext", "bdir", {1, 2, 3});
  Page page(store.profile, Ed::Micro);
  MiscOptions& m = *page.options;
  ASSERT_FALSE(m.Apply(Edited(m, {{m.NodeOf(Opt::SaveCurrentDirectory), {0, ""}},
                                  {m.NodeOf(Special::Language), {1, ""}}})));
  EXPECT_EQ(store.profile.GetInt("Settings", "SaveCurrentDirectory", 9), 0);
  // A missing value would give the one-byte substitute and size 1, so size 0 proves that the value
  // is still there but empty.
  EXPECT_EQ(store.profile.GetBinary("titleext", "bdir").value_or(std::vector<std::uint8_t>{9}).size(), 0U);
  // Radio 0 is the default entry, so radio 1 is the first language in the Page's list, and its
  // code is stored, not its display name.
  EXPECT_EQ(store.profile.GetString("Settings", "LanguageName"), "de");
  // Apply announces the focus stack size although no such option was edited.
  EXPECT_EQ(page.fx.edfRefreshes, 1);
}

// "xx" is not among the Page's languages, so radio 0 is shown. Applying the page unedited then
// replaces the unknown code with "auto" in the profile.
TEST(MiscOptionsExchange, LanguageUnknownShowsDefaultAndSavesAuto) {
  ProfileStore store;
  store.profile.WriteString("Settings", "LanguageName", "xx");
  Page page(store.profile, Ed::Micro);
  MiscOptions& m = *page.options;
  EXPECT_EQ(m.Load()[static_cast<std::size_t>(m.NodeOf(Special::Language))].value, 0);
  ASSERT_FALSE(m.Apply(m.Load()));
  EXPECT_EQ(store.profile.GetString("Settings", "LanguageName"), "auto");
  // The English name is added in brackets when the language has one; "ja" was given an empty one,
  // so its radio shows the native name alone.
  EXPECT_EQ(m.Tree()[static_cast<std::size_t>(m.NodeOf(Special::Language))].radios[1], "Deutsch (German)");
  EXPECT_EQ(m.Tree()[static_cast<std::size_t>(m.NodeOf(Special::Language))].radios[2], "Nihongo");
}

TEST(MiscOptionsExchange, OpenClDevices) {
  const std::vector<OpenClDevice> devices = {{"GPU A", "a"}, {"GPU B", "b"}};
  {
    ProfileStore store;
    // The stored device is not in the list while OpenCL is in use, so the page shows the first
    // device. Radio 1 is that device, as radio 0 comes before the devices.
    store.profile.WriteString("Settings", "OpenclDev", "gone");
    Page page(store.profile, Ed::Micro, devices, true);
    MiscOptions& m = *page.options;
    const int node = m.NodeOf(Special::OpenCl);
    EXPECT_EQ(m.Load()[static_cast<std::size_t>(node)].value, 1) << "the first device";
    // Radio 2 is the second device. What gets stored is its second field, "b", and not the label
    // "GPU B".
    ASSERT_FALSE(m.Save(Edited(m, {{node, {2, ""}}})));
    EXPECT_EQ(store.profile.GetInt("Settings", "Opencl", 9), 1);
    EXPECT_EQ(store.profile.GetString("Settings", "OpenclDev"), "b");
  }
  {
    ProfileStore store;
    Page page(store.profile, Ed::Micro);
    MiscOptions& m = *page.options;
    const TreeNode& n = m.Tree()[static_cast<std::size_t>(m.NodeOf(Special::OpenCl))];
    EXPECT_TRUE(n.disabled);
    // The node keeps two radios even when there is no device list, though it is disabled.
    ASSERT_EQ(n.radios.size(), 2U);
    ASSERT_FALSE(m.Save(m.Load()));
    EXPECT_EQ(store.profile.GetInt("Settings", "Opencl", 9), 9) << "nothing written without a device list";
  }
}

TEST(MiscOptionsExchange, WrittenOnlyWhenChanged) {
  ProfileStore store;
  store.profile.WriteInt("Settings", "GreyCalibration", 4);  // a bit the page does not show stays
  Page page(store.profile, Ed::Micro);
  MiscOptions& m = *page.options;
  // The page has already taken the 4 into memory. With the stored value deleted, any write by Save
  // would show up in place of the fallback 9.
  store.profile.DeleteValue("Settings", "GreyCalibration");
  // The first pass has no edits and sets the baseline: no mask is written and no effect runs. The
  // second pass below must then account for each effect counted.
  ASSERT_FALSE(m.Save(m.Load()));
  EXPECT_EQ(store.profile.GetInt("Settings", "GreyCalibration", 9), 9);
  EXPECT_EQ(page.fx.stillRefreshes, 0);
  EXPECT_TRUE(page.fx.styles.empty()) << "the current style is not applied again";
  EXPECT_EQ(page.fx.tempChanges, 0);
  ASSERT_FALSE(m.Save(Edited(m, {{m.NodeOf(Opt::GreyStdDev), {1, ""}}, {m.NodeOf(Opt::UiStyle), {4, ""}},
                                 {m.NodeOf(Opt::Centigrade), {1, ""}}})));
  // The standard deviation's bit joins the hidden one: 4 | 2 is 6. Writing only the shown bits
  // would give 2 and lose the 4.
  EXPECT_EQ(store.profile.GetInt("Settings", "GreyCalibration", 9), 6);
  EXPECT_EQ(page.fx.stillRefreshes, 1);
  EXPECT_EQ(page.fx.styles, std::vector<int>{4});
  EXPECT_EQ(store.profile.GetInt("Settings", "Centigrade", 9), 0) << "the second radio is Fahrenheit";
  EXPECT_EQ(page.fx.tempChanges, 1);
}

// Writing and announcing are separate here: a pass without edits still stores the groups, checked
// on 27 and 35, but groupChanges stays 0 until a group's state differs.
TEST(MiscOptionsExchange, CameraGroupsAllWrittenAndAnnouncedOnlyWhenChanged) {
  ProfileStore store;
  Page page(store.profile, Ed::Micro);
  MiscOptions& m = *page.options;
  ASSERT_FALSE(m.Save(m.Load()));
  EXPECT_EQ(page.fx.groupChanges, 0);
  EXPECT_EQ(store.profile.GetInt("CameraSidebar", "27", 9), 1);
  EXPECT_EQ(store.profile.GetInt("CameraSidebar", "35", 9), 1);
  // Clearing group 7 stores 0 under its own number and gives a single announcement.
  ASSERT_FALSE(m.Save(Edited(m, {{m.NodeOfCameraGroup(7), {0, ""}}})));
  EXPECT_EQ(page.fx.groupChanges, 1);
  EXPECT_EQ(store.profile.GetInt("CameraSidebar", "7", 9), 0);
}

TEST(MiscOptionsExchange, CrossHairAndCursorStyle) {
  ProfileStore store;
  Page page(store.profile, Ed::Micro);
  MiscOptions& m = *page.options;
  EXPECT_EQ(m.Load()[static_cast<std::size_t>(m.NodeOf(Opt::CrossHair))].value, 0) << "-1 is \"none\"";
  // Cross hair radio 6 is stored as 5, since radio 0 stands for -1. The cursor style goes through
  // env's exchange callback into page.cursor, with no such shift.
  ASSERT_FALSE(m.Save(Edited(m, {{m.NodeOf(Opt::CrossHair), {6, ""}}, {m.NodeOf(Opt::CursorStyle), {2, ""}}})));
  EXPECT_EQ(store.profile.GetInt("imgMouse", "hv", 9), 5);
  EXPECT_EQ(page.app.crossHair, 5);
  EXPECT_EQ(page.cursor, 2);
  EXPECT_EQ(page.fx.cursorStyles, std::vector<int>{2});
  // Only a lower bound is checked, so the test does not fix how often the cross hair effect runs
  // in one pass.
  EXPECT_GE(page.fx.crossHairs, 1);
}

// Both pages read the same empty store, so differences between the trees come from the edition
// alone. A negative node means that the option or group is absent from that tree.
TEST(MiscOptionsTree, EditionsDiffer) {
  ProfileStore store;
  Page astro(store.profile, Ed::Astro);
  Page micro(store.profile, Ed::Micro);
  auto texts = [](const MiscOptions& m) {
    std::vector<wxString> out;
    // Tree() is not const, while the helper takes a const reference, hence the cast.
    for (const TreeNode& n : const_cast<MiscOptions&>(m).Tree()) out.push_back(n.text);
    return out;
  };
  auto has = [&](const MiscOptions& m, const char* text) {
    const auto all = texts(m);
    // Comparing only the start lets a test name an item without the rest of its text.
    return std::any_of(all.begin(), all.end(), [&](const wxString& t) { return t.StartsWith(text); });
  };
  // These options must exist for Micro and be absent for Astro; FousNew, checked below, must be
  // present for Astro.
  for (const Opt id : {Opt::RgbGain, Opt::EdfMethod, Opt::ExportShowDlg, Opt::RemindSaveNotSft, Opt::CrossHair,
                       Opt::AutoMeasurePane, Opt::CameraButton}) {
    EXPECT_LT(astro.options->NodeOf(id), 0);
    EXPECT_GE(micro.options->NodeOf(id), 0);
  }
  EXPECT_LT(astro.options->NodeOf(Special::External), 0);
  EXPECT_LT(astro.options->NodeOfCameraGroup(23), 0) << "no black balance";
  EXPECT_GE(astro.options->NodeOfCameraGroup(16), 0) << "live stack";
  EXPECT_LT(micro.options->NodeOfCameraGroup(16), 0);
  EXPECT_GE(astro.options->NodeOf(Opt::FousNew), 0);
  EXPECT_TRUE(has(*micro.options, "Capture & Resolution"));
  EXPECT_TRUE(has(*micro.options, "Overclock")) << "accelerator marks dropped";
  EXPECT_FALSE(has(*micro.options, "Objective")) << "no objective list";
  EXPECT_TRUE(has(*micro.options, "Front end (range:[2, 1024], Default:4)"));
}

TEST(MiscOptionsText, AcceleratorsAndNumericText) {
  // A doubled & is an escaped ampersand and leaves one; a single & is dropped, even at the end of
  // the text with no letter after it.
  EXPECT_EQ(StripAccelerators("A&&B &Cd&"), "A&B Cd");
  // The arguments after the text's name are the lower bound, the upper bound and the default, in
  // that order.
  EXPECT_EQ(NumericItemText("ids_bend", 2, 1024, 3), "Back end (range:[2, 1024], Default:3)");
}

}  // namespace
}  // namespace lumavist::preferences
