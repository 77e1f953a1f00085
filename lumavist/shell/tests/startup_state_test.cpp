// The rules start-up computes its state with: switches, budgets, separators, the
// command-line filter, the window-layout check and the per-user file list.
#include "startup_state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "image/image_files.h"
#include "temp_dir.h"
#include "testsupport/scoped_env.h"

namespace {

using namespace lumavist::shell;
namespace fs = std::filesystem;

using testsupport::ScopedEnv;

// Each write replaces the value before it, so the order of the steps is part of the test. The
// level runs from 0 to 2: Dword 7 is capped at 2 and Dword 1 passes through unchanged.
TEST(StartupRules, DiagnosticLevelFromTheSystemSwitchOnlyAsDword) {
  shell_test::TempDir hklm;
  ScopedEnv env("VONDRA_HKLM_DIR", hklm.path().string());
  using platform::RegistryStore;
  using platform::RegRoot;
  using platform::RegValue;
  EXPECT_EQ(DiagnosticLevelFrom(ReadSystemSwitch("AppLogLevel")), 0);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::LocalMachine, "SYSTEM", "AppLogLevel", RegValue::Dword(7)), 0u);
  EXPECT_EQ(DiagnosticLevelFrom(ReadSystemSwitch("AppLogLevel")), 2);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::LocalMachine, "SYSTEM", "AppLogLevel", RegValue::Dword(1)), 0u);
  EXPECT_EQ(DiagnosticLevelFrom(ReadSystemSwitch("AppLogLevel")), 1);
  // The text takes the place of the Dword 1 from the step before. A result of 0 therefore shows
  // that the value's type is checked and that the old level 1 does not linger.
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::LocalMachine, "SYSTEM", "AppLogLevel", RegValue::String("2")), 0u);
  EXPECT_EQ(DiagnosticLevelFrom(ReadSystemSwitch("AppLogLevel")), 0);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::LocalMachine, "SYSTEM", "Magic", RegValue::Qword(kServiceValue)), 0u);
  EXPECT_FALSE(ReadSystemSwitch("Magic"));
  // The largest unsigned value must still give the top level. Turned into a signed number before
  // the cap, it would be -1 and compare as smaller than 2.
  EXPECT_EQ(DiagnosticLevelFrom(0xFFFFFFFFu), 2);
  EXPECT_EQ(DiagnosticLevelFrom(0u), 0);
}

TEST(StartupRules, DisplayCopyBudgetByPhysicalMemory) {
  // The rows sit on both sides of each step: 2047 still gets 0x20000000 while 2048 gets
  // 0x40000000, and the same holds at 8192 and 16384. Zero gets the smallest budget, and a huge
  // size gets no more than 0x100000000, which needs more than 32 bits.
  const std::pair<std::uint64_t, std::uint64_t> table[] = {
      {0, 0x20000000ull},       {2047, 0x20000000ull},    {2048, 0x40000000ull},   {8191, 0x40000000ull},
      {8192, 0x80000000ull},    {12288, 0x80000000ull},   {16383, 0x80000000ull},  {16384, 0x100000000ull},
      {1u << 30, 0x100000000ull},
  };
  for (auto [mib, budget] : table) EXPECT_EQ(DisplayCopyBudgetFor(mib), budget) << mib;
}

TEST(StartupRules, DecimalSeparatorFromTheFormattedNumber) {
  EXPECT_EQ(DecimalSeparatorFrom("1.2"), '.');
  EXPECT_EQ(DecimalSeparatorFrom("1,2"), ',');
  // The literal is split before the 2 because a hex escape swallows every hex digit after it. The
  // bytes D9 AB are UTF-8 for U+066B, so a separator outside ASCII must come through whole.
  EXPECT_EQ(DecimalSeparatorFrom(wxString::FromUTF8("1\xd9\xab" "2")), wxUniChar(0x066B));
  EXPECT_EQ(DecimalSeparatorFrom("12"), '.');
  // A comma alone is not enough: the text must be 1 and 2 around the separator, and anything else
  // falls back to the point.
  EXPECT_EQ(DecimalSeparatorFrom("1,3"), '.');
  EXPECT_EQ(DecimalSeparatorFrom(""), '.');
}

TEST(StartupRules, CommandLineFilterByEdition) {
  const lumavist::image::ToolkitImageFormats formats;
  struct Case {
    const char* argument;
    bool microscope;
    bool astronomy;
  } cases[] = {
      {"/d/a.png", true, true},   {"/d/a.JPG", true, true},    {"/d/a.tft", true, false},
      {"/d/a.TFT", true, false},  {"/d/a.ser", false, true},   {"/d/a.fit", false, true},
      {"/d/a.FITS", false, true}, {"/d/a.txt", false, false},  {"/d/noext", false, false},
      {"", false, false},         {"/d/a.tft.txt", false, false},
      // Videos (a recording of the program) open in the playback window in both editions.
      {"/d/run.avi", true, true}, {"/d/run.MP4", true, true},  {"/d/a.mkv", true, true},
      {"/d/a.avi.txt", false, false},
  };
  // The second argument picks the edition, false for the microscope column and true for the
  // astronomy one. The rows also fix that case is ignored and that the last extension decides, so
  // a.tft.txt is refused in both.
  for (const Case& c : cases) {
    EXPECT_EQ(AcceptsFile(c.argument, false, formats), c.microscope) << c.argument;
    EXPECT_EQ(AcceptsFile(c.argument, true, formats), c.astronomy) << c.argument;
  }
  EXPECT_FALSE(IsVideoFile("rtsp://10.0.0.1/live.mp4")) << "a stream is no file";
  EXPECT_TRUE(IsUrl("https://host/a.png"));
  EXPECT_TRUE(IsUrl("rtsp://10.0.0.1/stream"));
  // The part before "://" must look like a scheme. Here it starts with a slash, and in the next
  // two cases it is empty or starts with a digit.
  EXPECT_FALSE(IsUrl("/home/a://b.png"));
  EXPECT_FALSE(IsUrl("://x"));
  EXPECT_FALSE(IsUrl("1http://x"));
}

class LayoutCheck : public testing::Test {
 protected:
  void SetUp() override { env_.emplace("VONDRA_HKCU_DIR", store_.path().string()); }
  // Asks the store for the key itself rather than reading a value through the profile, where a
  // default could hide a missing key.
  bool WorkspaceKey(const char* sub) const {
    return platform::RegistryStore::KeyExists(platform::RegRoot::CurrentUser,
                                              profile_.SectionKey(wxString("Workspace\\") + sub));
  }
  // Writing one value under each name makes the key exist. The first three are what a current
  // layout loses, and DockingManager is the one it keeps.
  void FillWorkspace() const {
    for (const char* sub : {"MFCToolBarParameters", "MFCToolBar-1", "CommandManager", "DockingManager"}) {
      profile_.WriteInt(wxString("Workspace\\") + sub, "x", 1);
    }
  }

  // Members are destroyed in reverse order, so env_ goes before the folder it points to. profile_
  // is built before SetUp sets the variable, so nothing may be read or written through it earlier.
  shell_test::TempDir store_;
  std::optional<ScopedEnv> env_;
  lumavist::settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
};

// Version 24 and a matching language make the layout current. ResetLayout is not written here, so
// a missing mark must count as no reset.
TEST_F(LayoutCheck, CurrentLayoutLosesOnlyToolBarCustomisation) {
  profile_.WriteInt("Ui", "UiVersion", 24);
  profile_.WriteString("Ui", "UiLangName", "en");
  FillWorkspace();
  EXPECT_TRUE(CheckWindowLayout(profile_, "en"));
  EXPECT_FALSE(WorkspaceKey("MFCToolBarParameters"));
  EXPECT_FALSE(WorkspaceKey("MFCToolBar-1"));
  EXPECT_FALSE(WorkspaceKey("CommandManager"));
  EXPECT_TRUE(WorkspaceKey("DockingManager"));
}

TEST_F(LayoutCheck, OutdatedLayoutIsDroppedWhole) {
  // The first three rows each break one condition: an older version, another language, the reset
  // mark. The last has neither a version nor a language.
  struct Case {
    std::uint32_t version;
    const char* storedLanguage;
    std::uint32_t reset;
  } cases[] = {{23, "en", 0}, {24, "de", 0}, {24, "en", kResetLayoutMark}, {0, "", 0}};
  for (const Case& c : cases) {
    profile_.WriteInt("Ui", "UiVersion", c.version);
    profile_.WriteString("Ui", "UiLangName", c.storedLanguage);
    profile_.WriteInt("Ui", "ResetLayout", c.reset);
    // The check of the round before has removed these keys, so they are filled again. Otherwise
    // the DockingManager test below would pass without proving anything.
    FillWorkspace();
    EXPECT_FALSE(CheckWindowLayout(profile_, "en")) << c.version << c.storedLanguage << c.reset;
    EXPECT_FALSE(WorkspaceKey("DockingManager"));
    EXPECT_EQ(profile_.GetUInt("Ui", "UiVersion", 0), 24u);
    EXPECT_EQ(profile_.GetString("Ui", "UiLangName"), "en");
    // The default 99 tells a missing value from a stored 0. The mark must be cleared, or each
    // later start would drop the layout again.
    EXPECT_EQ(profile_.GetUInt("Ui", "ResetLayout", 99), c.reset == kResetLayoutMark ? 0u : c.reset);
  }
  // Written back, the next start finds the layout current.
  EXPECT_TRUE(CheckWindowLayout(profile_, "en"));
}

TEST(StartupRules, ListAppDataFilesNamesPlainMatchingFiles) {
  shell_test::TempDir dir;
  const fs::path folder = dir.path() / "Varnoth" / "Lumavist";
  std::vector<wxString> names;
  ASSERT_TRUE(ListAppDataFiles(names, folder, "*.docx"));  // created
  EXPECT_TRUE(names.empty());
  // B.DOCX shows that the pattern ignores case. The hidden file and the folder dir.docx made below
  // fit the pattern too, yet must be left out.
  for (const char* file : {"a.docx", "B.DOCX", ".hidden.docx", "c.xlsx"}) std::ofstream(folder / file) << "x";
  fs::create_directories(folder / "dir.docx");
  ASSERT_TRUE(ListAppDataFiles(names, folder, "*.docx"));
  // Folder listings come in no fixed order. Sorting by character code puts "B" (0x42) before "a"
  // (0x61).
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "B.DOCX");
  EXPECT_EQ(names[1], "a.docx");
  EXPECT_FALSE(ListAppDataFiles(names, "", "*.docx"));
}

}  // namespace

#include <condition_variable>
#include <mutex>

#include "platform/device_nodes.h"

namespace {

TEST(DeviceNotifications, VideoNodesComingAndGoing) {
  using platform::DeviceChange;
  using DeviceWatcher = platform::DeviceNodeWatcher;
  shell_test::TempDir dev;
  // The callback captures these by reference, so they are declared before the watcher and outlive
  // it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<DeviceChange, std::string>> seen;
  DeviceWatcher watcher;
  // One missing folder does not make Start fail as long as another can be watched; the last line
  // of the test covers the case where none can.
  ASSERT_TRUE(watcher.Start({{dev.path(), "video"}, {dev.path() / "missing", ""}},
                            [&](DeviceChange change, const std::filesystem::path& node) {
                              std::lock_guard lock(mutex);
                              seen.emplace_back(change, node.filename().string());
                              changed.notify_all();
                            }));
  // Made first on purpose: if the "video" prefix did not filter it out, it would be the first
  // entry in seen and spoil the comparison.
  std::ofstream(dev.path() / "tty5") << "";
  std::ofstream(dev.path() / "video2") << "";
  std::filesystem::remove(dev.path() / "video2");
  {
    std::unique_lock lock(mutex);
    // A guard against a hang only: the kernel reports at once.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= 2; }));
  }
  // seen is read below without the lock, so the watcher has to be stopped first.
  watcher.Stop();
  EXPECT_EQ(seen, (std::vector<std::pair<DeviceChange, std::string>>{{DeviceChange::Arrival, "video2"},
                                                                     {DeviceChange::Removal, "video2"}}));
  EXPECT_FALSE(watcher.Start({{dev.path() / "missing", ""}}, [](DeviceChange, const std::filesystem::path&) {}));
}

}  // namespace
