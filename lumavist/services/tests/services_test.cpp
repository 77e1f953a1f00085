// The minimal services the shell runs on before their subsystems exist: the parts that
// are already real (file names, folders, rules) and the bounds of what they read.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "services/browsing.h"
#include "services/camera_pane.h"
#include "services/capture.h"
#include "services/capture_engine.h"
#include "services/composition.h"
#include "services/database.h"
#include "services/image_files.h"
#include "services/measurement.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "vondra/vondra.h"

namespace fs = std::filesystem;
using namespace lumavist::services;

namespace {

// The program reads the library's records by layout: its view of them must match the
// library's public header.
static_assert(sizeof(lumavist::services::DeviceEntry) == sizeof(::DeviceEntry));
// The field positions are compared besides the total size, because two records of equal size can
// still order their fields differently. A mismatch stops the build.
static_assert(offsetof(lumavist::services::DeviceEntry, id) == offsetof(::DeviceEntry, id));
static_assert(offsetof(lumavist::services::DeviceEntry, model) == offsetof(::DeviceEntry, model));
static_assert(offsetof(lumavist::services::CameraModelHead, name) == offsetof(::VondraModel, name));
static_assert(offsetof(lumavist::services::CameraModelHead, flags) == offsetof(::VondraModel, flags));
static_assert(lumavist::services::kMaxDeviceEntries == VONDRA_MAX_DEVICES);

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("services-test") {}
};
using testsupport::ScopedEnv;

// Creates the parent folders and replaces an existing file. The temporary stream closes at the end
// of its statement, so the text is on disk when the function returns.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// After "@" the name is UTF-16 in hex, low byte first, four digits to a unit: 4100 is 0x0041, "A",
// and 4200 is "B". The extension is kept as written, and a name without "@" passes unchanged. The
// decoded text is checked, not the hex, so 2f00 is refused as a slash.
TEST(ReportTemplates, TargetNames) {
  struct Case {
    const char* file;
    std::optional<std::string> target;
  } cases[] = {
      {"report.docx", "report.docx"},
      {"@41004200.docx", "AB.docx"},
      {"@41004200.DOCX", "AB.DOCX"},
      {"@e4004f00.xlsx", "\xc3\xa4O.xlsx"},  // "äO"
      {"@3d d8.docx", std::nullopt},           // not a digit
      {"@41004.docx", std::nullopt},           // half a character
      {"@4g00.docx", std::nullopt},
      {"@.docx", std::nullopt},                // empty name
      {"@2f00.docx", std::nullopt},            // "/" would leave the folder
      {"@2e002e002f0061.docx", std::nullopt},  // "../a"
      {"@00d8.docx", std::nullopt},            // unpaired surrogate
      {"@0a00.docx", std::nullopt},            // control character
  };
  for (const Case& c : cases) {
    const auto got = ReportTemplateTargetName(wxString::FromUTF8(c.file));
    if (c.target) {
      ASSERT_TRUE(got) << c.file;
      EXPECT_EQ(got->utf8_string(), *c.target) << c.file;
    } else {
      EXPECT_FALSE(got) << c.file;
    }
  }
}

TEST(ReportTemplates, CopiesMatchingFilesUnderTheirDecodedNames) {
  TempDir dir;
  const fs::path program = dir.path() / "app" / "bin" / "lumavist";
  const fs::path source = ReportTemplateSourceFolder(program);
  // Goes up from app/bin/lumavist to app and down into mso.
  EXPECT_EQ(source, dir.path() / "app" / "mso");
  WriteText(source / "plain.docx", "plain");
  WriteText(source / "UPPER.DOCX", "upper");
  WriteText(source / "@41004200.docx", "hex");
  WriteText(source / ".hidden.docx", "hidden");
  WriteText(source / "@2f00.docx", "escape");
  WriteText(source / "sheet.xlsx", "sheet");
  fs::create_directories(source / "folder.docx");
  const fs::path user = dir.path() / "user";
  WriteText(user / "plain.docx", "old");

  // Of the seven .docx entries three are copied: plain, UPPER and the hex name. The pattern
  // ignores case, while the hidden file, the name that decodes to a slash and the directory are
  // passed over.
  EXPECT_EQ(CopyDefaultReportTemplates("*.docx", source, user), 3u);
  EXPECT_EQ(ReadText(user / "plain.docx"), "plain");  // replaced
  EXPECT_EQ(ReadText(user / "UPPER.DOCX"), "upper");
  EXPECT_EQ(ReadText(user / "AB.docx"), "hex");
  EXPECT_FALSE(fs::exists(user / ".hidden.docx"));
  EXPECT_FALSE(fs::exists(user / "sheet.xlsx"));
  EXPECT_FALSE(fs::exists(user / "folder.docx"));
  // Counting the folder's entries also catches a copy made under a name nobody looked for.
  EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 3);

  EXPECT_EQ(CopyDefaultReportTemplates("*.xlsx", source, user), 1u);
  // A missing source folder counts as nothing to copy, not as an error.
  EXPECT_EQ(CopyDefaultReportTemplates("*.docx", dir.path() / "missing", user), 0u);
}

// A missing value or one above 15 falls back to the default 5; 0xFFFFFFFF must not slip through as
// -1. In astronomy mode the stored 3 also gives way to 5, while 0, 8, 13 and 15 stay.
TEST(CameraPane, DeviceTypeRule) {
  struct Case {
    std::optional<std::uint32_t> stored;
    bool astronomy;
    std::int32_t expected;
  } cases[] = {
      {std::nullopt, false, 5}, {0u, false, 0}, {15u, false, 15}, {16u, false, 5}, {0xFFFFFFFFu, false, 5},
      {3u, false, 3},           {3u, true, 5},  {8u, true, 8},    {13u, true, 13}, {15u, true, 15},
      {0u, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceTypeFromProfile(c.stored, 5, c.astronomy), c.expected)
        << (c.stored ? static_cast<long long>(*c.stored) : -1) << " astronomy " << c.astronomy;
  }
}

TEST(CameraPane, GroupsShownByProfileWithEditionDefaults) {
  TempDir dir;
  // Points the profile store at the temporary folder, so the writes below stay out of the user's
  // own settings.
  ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const int hidden[] = {4, 7};
  EXPECT_TRUE(IsCameraGroupShown(profile, 1, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 4, hidden));
  // Group numbers 0 and 45 are refused although the hidden list does not name them.
  EXPECT_FALSE(IsCameraGroupShown(profile, 0, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 45, hidden));
  // A stored value beats the default both ways: group 4 is hidden by default and appears, group 2
  // is shown by default and goes.
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "4", 1));
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "2", 0));
  EXPECT_TRUE(IsCameraGroupShown(profile, 4, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 2, hidden));
}

TEST(CameraPane, DeviceListShowsNoDeviceText) {
  lumavist::settings::CameraList empty;
  const auto items = DeviceListItems(empty, "No device");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].command, 0);
  EXPECT_EQ(items[0].label, "No device");
}

TEST(Composition, EdfSizePercent) {
  const std::pair<int, int> table[] = {{0, 40}, {1, 35}, {2, 30}, {3, 25}, {4, 20},
                                       {5, 15}, {6, 10}, {7, 25}, {-1, 25}};
  for (auto [size, percent] : table) EXPECT_EQ(EdfSizePercent(size), percent) << size;
}

// A library that claims more entries than the caller's array holds, with fields that
// are not terminated.
std::uint32_t g_reported = 0;
// A plain function without captures, as the device class takes a function pointer; the count to
// report therefore comes from g_reported. It fills the whole array, whatever count it returns.
std::uint32_t FakeEnum(lumavist::services::DeviceEntry* entries) {
  // Static, because the entries keep a pointer to it after the call.
  const CameraModelHead static model{u"Model", 0x400};
  for (int i = 0; i < kMaxDeviceEntries; ++i) {
    std::fill(std::begin(entries[i].displayName), std::end(entries[i].displayName), u'N');
    std::fill(std::begin(entries[i].id), std::end(entries[i].id), u'I');
    entries[i].model = &model;
  }
  // Marks the first character, so a copy that starts at the wrong place is noticed.
  entries[0].displayName[0] = u'F';
  return g_reported;
}

TEST(CaptureEngine, DeviceListIsBoundedByTheArray) {
  CameraLibraryDevices devices(&FakeEnum);
  g_reported = 0;
  // No devices gives a null pointer, not an empty list.
  EXPECT_EQ(devices.EnumDevices(), nullptr);

  g_reported = 100000;
  const auto* list = devices.EnumDevices();
  ASSERT_NE(list, nullptr);
  int n = 0;
  while (list[n].id) ++n;
  // The end of the list is an entry with a null id. The claimed 100000 has to be cut to the array
  // size before anything is read.
  EXPECT_EQ(n, kMaxDeviceEntries);
  // The source field has 64 characters and no terminator, so the copy must stop at the field's end
  // and add its own: one F and 63 N.
  EXPECT_EQ(std::u16string(list[0].name), u'F' + std::u16string(63, u'N'));
  EXPECT_EQ(std::u16string(list[5].id).size(), 64u);
  EXPECT_EQ(list[0].kind, kCameraKindLibrary);
  EXPECT_EQ(list[0].flags, 0x400u);

  lumavist::settings::CameraList cameras;
  EXPECT_TRUE(cameras.Refresh(devices, {}));
  EXPECT_EQ(cameras.size(), static_cast<std::size_t>(kMaxDeviceEntries));
  // The list stays valid until it is given back here, after the last use of its strings.
  devices.FreeDevices(list);

  CameraLibraryDevices unbound(nullptr);
  EXPECT_EQ(unbound.EnumDevices(), nullptr);
}

TEST(Capture, QueueStopDropsJobsAndJoinsWorkers) {
  struct Job : SaveJob {
    // Holds a reference to the shared counter, which is atomic because a worker thread could run
    // the job.
    explicit Job(std::atomic<int>& runs) : runs_(runs) {}
    void Run() override { ++runs_; }
    std::atomic<int>& runs_;
  };
  // Declared before the queue, so it outlives any job the queue still owns.
  std::atomic<int> runs{0};
  SaveQueue saves;
  AviQueue avi;
  EXPECT_TRUE(saves.Push(std::make_unique<Job>(runs)));
  EXPECT_TRUE(saves.Push(std::make_unique<Job>(runs)));
  // The sum of both queues: two saves and no video job.
  EXPECT_EQ(PendingSaveCounts(saves, avi), 2u);
  // The worker loops until Running turns false, so Stop has to clear that flag before it waits for
  // any thread, or the two would wait for each other.
  saves.AddWorker(std::thread([&] {
    // Waits until the queue stops; the jobs queued before are dropped, not run.
    while (saves.Running()) std::this_thread::yield();
    EXPECT_FALSE(saves.WaitPop());
  }));
  saves.Stop();
  EXPECT_EQ(saves.Count(), 0u);
  EXPECT_EQ(runs.load(), 0);
  // A stopped queue refuses new jobs.
  EXPECT_FALSE(saves.Push(std::make_unique<Job>(runs)));
}

TEST(Folders, BrowserCacheAndSettingsFilesLiveInTheUserFolders) {
  TempDir dir;
  // The three variables move settings, data and cache under the temporary folder, so the exact
  // paths can be compared and the real user folders stay untouched.
  ScopedEnv hkcu("VONDRA_HKCU_DIR", (dir.path() / "reg").string());
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  ScopedEnv cache("XDG_CACHE_HOME", (dir.path() / "cache").string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  ASSERT_TRUE(profile.WriteInt("browse", "sortby", 3));
  ASSERT_TRUE(profile.WriteInt("browse", "bLargemode", 0));

  const BrowserSettings b = BrowserInit(profile, "Varnoth");
  EXPECT_EQ(b.sortBy, 3);
  // No sort mode was written, so this is the default.
  EXPECT_EQ(b.sortMode, 0);
  EXPECT_FALSE(b.largeMode);
  EXPECT_EQ(b.cacheFolder, dir.path() / "cache" / "Varnoth" / "cache");
  struct stat st {};
  ASSERT_EQ(stat(b.cacheFolder.c_str(), &st), 0);
  // The cache folder is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The company name becomes a folder name; one that would climb out of the cache folder gives an
  // empty path.
  EXPECT_TRUE(BrowserInit(profile, "../x").cacheFolder.empty());

  // The program file need not exist: only its stem, lumavist, goes into the name.
  EXPECT_EQ(SettingsFilePath("Varnoth", "Lumavist", "/opt/x/bin/lumavist", ".grid"),
            dir.path() / "data" / "Varnoth" / "Lumavist" / "lumavist.grid");
  // Asking for the path has created the folder, though not the file.
  EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "Varnoth" / "Lumavist"));
  EXPECT_TRUE(SettingsFilePath("Var/noth", "Lumavist", "/opt/x/bin/lumavist", ".grid").empty());
}

TEST(Measurement, MagnificationTableIsNeverWrittenEmpty) {
  TempDir dir;
  const fs::path file = dir.path() / "user.magn";
  WriteText(file, "user data");
  MagnificationTable table;
  EXPECT_EQ(table.entries.size(), 1024u);
  EXPECT_EQ(table.current, -1);
  EXPECT_FALSE(ReadMagnificationTable(table, file));
  EXPECT_FALSE(WriteMagnificationTable(table, file));
  // The write left the file's text as it was, and the false result tells the caller so.
  EXPECT_EQ(ReadText(file), "user data");

  const LengthUnitTable units = DefaultLengthUnits();
  // Slots 0 to 9 hold the fixed units; slot 10 is the first left undefined.
  EXPECT_TRUE(units.units[9].defined);
  EXPECT_FALSE(units.units[10].defined);
  EXPECT_DOUBLE_EQ(units.units[3].ratio, 1000.0);
  EXPECT_NEAR(units.units[7].ratio, 39.37007874, 1e-8);
}

TEST(ImageFiles, FormatsByExtensionWithoutRegardToCase) {
  const ToolkitImageFormats& formats = AppImageFormats();
  EXPECT_EQ(formats.FormatForPath("/a/b.PNG"), 3u);
  EXPECT_EQ(formats.FormatForPath("/a/b.jpeg"), 2u);
  EXPECT_EQ(formats.FormatForPath("/a/b.tft"), 0u);
  // A dot in a folder name is not an extension.
  EXPECT_EQ(formats.FormatForPath("/a.png/b"), 0u);
  ASSERT_TRUE(formats.GetFormatInfo(1));
  EXPECT_EQ(formats.GetFormatInfo(1)->extension, "tif");
  EXPECT_FALSE(formats.GetFormatInfo(9));
}

}  // namespace
