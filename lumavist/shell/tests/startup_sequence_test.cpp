// The start-up sequence over a fake environment: the order of its steps and effects in
// each edition, the switches that change it, every fatal path with its text and exit
// code, the library defaults, and the command-line files.
#include "app/startup_sequence.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "platform/registry.h"
#include "image/image_files.h"
#include "temp_dir.h"

namespace lumavist::shell {
// Step names in failure messages instead of bytes.
void PrintTo(StartupStep step, std::ostream* os) { *os << StartupStepName(step); }
}  // namespace lumavist::shell

namespace {

using namespace lumavist;
using namespace lumavist::shell;

// Thrown by the environment where the real process would end. Those functions are declared
// noreturn and must not come back to the sequence; Run catches this and returns the code.
struct ProcessEnded {
  int code;
};

// Entry points of a camera library whose defaults a test chooses.
std::uint16_t g_aeTarget = 420;
HRESULT g_aeResult = S_OK;
std::int32_t g_afStep = 7;
// Plain function pointers cannot carry state, so the answers live in globals. The target is
// written even when the result is a failure, so the sequence must look at the result and not trust
// the value alone.
HRESULT FakeGetDefAE(std::uint32_t* exposure, std::uint16_t* target) {
  if (exposure) *exposure = 350000;
  if (target) *target = g_aeTarget;
  return g_aeResult;
}
std::int32_t FakeAfStep() { return g_afStep; }

class NoDevices : public settings::DeviceEnumerator {
 public:
  // Null stands for an empty device list, so there is nothing to free.
  const settings::RavekDeviceEntry* EnumDevices() override { return nullptr; }
  void FreeDevices(const settings::RavekDeviceEntry*) override {}
};

// Only compared with the handle the sequence stored; nothing dereferences it.
const platform::HWND kMainFrame = reinterpret_cast<platform::HWND>(0x4000);

// Answers the sequence's questions from public fields, set before a run, and records its effects
// in trace in the order they happen. Plain queries leave no entry. Assigning a new object resets
// both the answers and the records between cases.
class FakeEnvironment : public StartupEnvironment {
 public:
  // The microscope edition with both camera libraries named. The .dll names are kept as configured
  // in the trace and turned into platform file names only in the bindings.
  FakeEnvironment() {
    edition.oem.app = "Lumavist";
    edition.oem.company = "Varnoth";
    edition.oem.pelnora = "vondra.dll";
    edition.oem.tarnelm = "tarnelm.dll";
    camera.getDefAE = &FakeGetDefAE;
    camera.afStep = &FakeAfStep;
  }

  // Scripted answers.
  std::map<std::string, std::uint32_t> systemDwords;
  EditionSettings edition;
  EditionFault editionFault = EditionFault::None;
  // HeldByOther sends the sequence down the hand-over path; handOver is read only there.
  InstanceLock::State lock = InstanceLock::State::Acquired;
  HandOverResult handOver = HandOverResult::Delivered;
  std::vector<wxString> arguments;
  std::set<wxString> existingFiles;
  bool cameraLoads = true;
  bool networkLoads = true;
  bool frameCreated = true;
  bool openClAvailable = false;
  capture::CameraLibraryEntryPoints camera;
  // The age the splash takes on when its timer is started, so a test can choose what the closing
  // step sees without waiting.
  std::uint32_t splashAgeAtEnd = 500;

  // What happened.
  std::vector<std::string> trace;
  // The steps alone, as values. The trace holds the same steps by name, mixed with their effects.
  std::vector<StartupStep> steps;
  std::vector<wxString> handedOver;
  std::vector<wxString> namedSkipped;
  std::vector<wxString> opened;
  std::vector<wxString> informationBoxes;
  std::vector<wxString> fatalBoxes;
  // Empty while there is no splash, which is different from an age of zero.
  std::optional<std::uint32_t> splashAge;

  void EnterStep(StartupStep step) override {
    steps.push_back(step);
    trace.push_back(std::string("step ") + StartupStepName(step));
  }
  std::uint32_t CurrentThreadId() override { return 77; }
  // A missing value gives nullopt and not zero. The difference matters: TriggerRetry stored as 0
  // switches the retry off, while its absence leaves it on.
  std::optional<std::uint32_t> SystemDword(const char* name) override {
    const auto it = systemDwords.find(name);
    return it == systemDwords.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
  }
  void SetDiagnosticLevel(std::uint8_t level) override { Record("diagnostic level " + std::to_string(level)); }
  void SetUserLocale() override { Record("user locale"); }
  // The sequence takes the decimal separator from this text, here a comma.
  wxString FormatOnePointTwo() override { return "1,2"; }
  std::uint64_t PhysicalMemoryMiB() override { return 12288; }
  // The two directions differ, so a size scaled with the wrong one shows. At 144 DPI 3 becomes 4.5
  // and rounds to 5; at 120 DPI 20 becomes 25.
  std::pair<std::int32_t, std::int32_t> ScreenDpi() override { return {144, 120}; }
  std::vector<wxString> Arguments() override { return arguments; }
  bool FileExists(const wxString& path) override { return existingFiles.count(path) != 0; }
  std::filesystem::path ExecutablePath() override { return "/opt/lumavist/bin/lumavist"; }
  // Returns the key itself, so the expected messages contain keys such as ids_filenofound and
  // depend on no language.
  wxString Text(const char* key) override { return key; }
  void ShowFatalError(const wxString& text) override {
    Record("fatal box");
    fatalBoxes.push_back(text);
  }
  // Kept out of the trace, unlike a fatal box, so tests check these texts but not their place
  // among the steps.
  void ShowInformation(const wxString& text) override { informationBoxes.push_back(text); }
  // Recorded before the throw, which makes it the last entry of a run that ended here.
  [[noreturn]] void EndProcess(int code) override {
    Record("end " + std::to_string(code));
    throw ProcessEnded{code};
  }
  // Fault and settings come back together, and the settings are filled even when there is a fault,
  // so the sequence has to test the fault first.
  EditionResult ReadEditionFile() override {
    Record("read edition");
    EditionResult r;
    r.fault = editionFault;
    r.settings = edition;
    return r;
  }
  // A separate way out from EndProcess: it leaves the fault's message in the trace, not an "end"
  // entry.
  [[noreturn]] void EndWithEditionFault(EditionFault fault) override {
    Record(std::string("edition fault: ") + EditionFaultMessage(fault));
    throw ProcessEnded{kEditionFaultExitCode};
  }
  AppNames InitNamesAndTranslation(const EditionSettings& e) override {
    Record("names");
    // Uses the real name rules, so the profile paths checked below follow from the edition as they
    // do in the program.
    return ResolveAppNames(e);
  }
  wxString CurrentLanguage() override { return "en"; }
  InstanceLock::State AcquireInstanceLock() override {
    Record("instance lock");
    return lock;
  }
  HandOverResult HandOverToFirstInstance(const std::vector<wxString>& paths,
                                         const std::vector<wxString>& skipped) override {
    Record("hand over");
    handedOver = paths;
    namedSkipped = skipped;
    return handOver;
  }
  void ServeHandOver() override { Record("serve hand-over"); }
  void ShowSplash() override {
    Record("splash");
    splashAge = 0;
  }
  void StartSplashTimer() override {
    Record("splash timer");
    // Replaces the age even if no splash was shown; the run without a splash relies on the
    // sequence not calling this.
    splashAge = splashAgeAtEnd;
  }
  std::optional<std::uint32_t> SplashAgeMs() override { return splashAge; }
  void DestroySplash() override {
    Record("splash gone");
    splashAge.reset();
  }
  CameraLibraryBinding BindCameraLibrary(const wxString& name) override {
    Record("camera library " + name.utf8_string());
    CameraLibraryBinding b;
    b.loaded = cameraLoads;
    b.fileName = platform::LibraryFileName(name.utf8_string());
    // Without a loaded library the entry points stay at their defaults.
    if (cameraLoads) b.entries = camera;
    return b;
  }
  NetworkLibraryBinding BindNetworkLibrary(const wxString& name) override {
    Record("network library " + name.utf8_string());
    NetworkLibraryBinding b;
    b.loaded = networkLoads;
    b.fileName = platform::LibraryFileName(name.utf8_string());
    return b;
  }
  void StartMarkerStore(const AppNames&) override { Record("marker store"); }
  void StartUpdater(const AppNames&, bool checkNow) override {
    Record(checkNow ? "updater with check" : "updater");
  }
  void StartFocusStackingEngine() override { Record("focus stacking"); }
  void StartImageProcessingLibrary() override { Record("processing library"); }
  bool OpenClAvailable() override { return openClAvailable; }
  void SetOpenClDevice(const wxString& device) override { Record("opencl device " + device.utf8_string()); }
  void SetOpenCl(bool on) override { Record(on ? "opencl on" : "opencl off"); }
  // Reports failure, yet the Direct2D case still expects the stop to follow.
  bool StartDirect2D() override {
    Record("direct2d start");
    return false;
  }
  void StopDirect2D() override { Record("direct2d stop"); }
  void StartImageFileOptions(const AppNames&) override { Record("image file options"); }
  const settings::ImageFormatLibrary& ImageFormats() override { return formats_; }
  settings::DeviceEnumerator& Devices() override { return devices_; }
  void RegisterClipboardFormat() override { Record("clipboard format"); }
  void SetUiStyle(int style) override { Record("ui style " + std::to_string(style)); }
  void LoadCursors() override { Record("cursors"); }
  bool CreateMainFrame(bool astronomy) override {
    Record(astronomy ? "main frame (astronomy)" : "main frame");
    return frameCreated;
  }
  platform::HWND MainFrameHandle() override { return kMainFrame; }
  // All three numbers are written in decimal, so a wParam of 0xFFFFFFFF appears as 4294967295.
  void PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) override {
    Record("post " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
  }
  void RegisterDeviceNotifications() override { Record("device notifications"); }
  void OpenPath(const wxString& path) override {
    Record("open " + path.utf8_string());
    opened.push_back(path);
  }

 private:
  void Record(std::string what) { trace.push_back(std::move(what)); }
  NoDevices devices_;
  image::ToolkitImageFormats formats_;
};

// Gives each test its own registry and data folders through three environment variables, so a run
// neither reads nor changes the user's settings. Tests adjust env_, call Run and then inspect env_
// and context_.
class StartupSequence : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VONDRA_HKCU_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      // Only variables that were set are remembered; TearDown removes the others, so an unset
      // variable does not come back as an empty one.
      if (const char* old = std::getenv(name)) saved_[name] = old;
      setenv(name, (dir_.path() / name).c_str(), 1);
    }
  }
  void TearDown() override {
    for (const char* name : {"VONDRA_HKCU_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      if (saved_.count(name)) setenv(name, saved_[name].c_str(), 1);
      else unsetenv(name);
    }
  }
  // Runs the sequence; the exit code when it ended the process.
  std::optional<int> Run() {
    // A new context for each run, so no state carries over from an earlier one. It stays in the
    // member afterwards, also when the run ended early, for the test to examine.
    context_ = std::make_unique<AppContext>();
    try {
      // A sequence that returns must return true; a false result fails the test even though no
      // exit code is reported.
      EXPECT_TRUE(RunStartupSequence(env_, *context_));
    } catch (const ProcessEnded& e) {
      return e.code;
    }
    return std::nullopt;
  }
  // The key of the microscope edition with the default names. Other names or the astronomy edition
  // store elsewhere. The store is looked up through the environment variables, so set those first.
  settings::Profile Profile() const { return settings::Profile("Software\\Varnoth\\Lumavist\\Lumavist"); }

  shell_test::TempDir dir_;
  std::map<std::string, std::string> saved_;
  FakeEnvironment env_;
  std::unique_ptr<AppContext> context_;
};

TEST_F(StartupSequence, MicroscopeEditionRunsEveryStepInOrder) {
  // No exit code means that the sequence ran to its end.
  ASSERT_FALSE(Run());
  // The whole trace is compared, so a step or effect that is added, dropped or moved fails here.
  // An effect stands after the step that causes it, which also fixes its owner.
  const std::vector<std::string> expected = {
      "step user-interface thread", "step diagnostic level", "diagnostic level 0", "step locale", "user locale",
      "step edition", "read edition", "names", "step service switches", "step single instance", "instance lock",
      "step decimal separator", "step screen dpi", "step display copy budget", "step splash", "splash",
      "step marker store", "marker store", "step camera library", "camera library vondra.dll",
      "step network-camera library", "network library tarnelm.dll", "step first settings", "clipboard format",
      "step updater", "updater", "step focus stacking", "focus stacking", "step image-processing library",
      "processing library", "step window layout", "step ui style", "ui style 0", "step dpi scaling",
      "step second settings", "step metadata and grids", "step cursors", "cursors", "step image-file options",
      "image file options", "step measurement", "step processing hooks", "step processing key", "step recent files",
      "step edition data", "step counting list", "step main frame", "main frame", "serve hand-over",
      "step splash timer", "splash timer", "step camera list", "post 1426 0 1", "step panes", "post 1927 407 0",
      "post 1927 4294967295 0", "step device notifications", "device notifications", "step last settings",
      "step report templates", "step splash end", "step command-line files", "step complete"};
  EXPECT_EQ(env_.trace, expected);

  EXPECT_EQ(context_->startup.uiThreadId, 77u);
  EXPECT_FALSE(context_->edition.switches.ascom);
  EXPECT_TRUE(context_->startup.singleInstanceHeld);
  EXPECT_TRUE(context_->startup.triggerRetryEnabled);
  EXPECT_FALSE(context_->startup.serviceMode);
  // Taken from the text "1,2" that the environment formats.
  EXPECT_EQ(context_->startup.decimalSeparator, ',');
  EXPECT_EQ(context_->startup.displayCopyBudget, 0x80000000ull);  // 12 GiB of memory
  EXPECT_EQ(context_->startup.dpiX, 144);
  EXPECT_EQ(context_->startup.pointMarkerHalfSize, 5);  // 3 at 144 DPI, rounded half away from zero
  EXPECT_EQ(context_->view.metrics.rulerThickness, 25);  // 20 at 120 DPI
  EXPECT_EQ(context_->startup.defaultAeTarget, 420);
  EXPECT_EQ(context_->startup.afStep, 7);
  EXPECT_FALSE(context_->startup.mainFrameInCreation);
  // The mosaic posts to the main frame, so its target can be filled in only once the frame exists.
  EXPECT_EQ(context_->compose.mosaicTarget.window, kMainFrame);
  EXPECT_EQ(context_->compose.mosaicTarget.message, 1141u);
  // The measurement hook passes unit and decimal changes to the main frame, and shows the
  // measurement pane after new objects and selections while "AutoMeasurePane" is on.
  ASSERT_TRUE(static_cast<bool>(context_->measure.session.hook));
  // Marks the end of the start-up trace, so that only what the hook adds is compared.
  std::size_t before = env_.trace.size();
  // Seven events give five posts, so two of them pass without one. Events 17 and 18 travel on as
  // the wParam of message 1230.
  for (std::int32_t event : {10, 14, 15, 17, 18, 19, 20}) context_->measure.session.hook(event, nullptr, {});
  EXPECT_EQ(std::vector<std::string>(env_.trace.begin() + static_cast<std::ptrdiff_t>(before), env_.trace.end()),
            (std::vector<std::string>{"post 1927 535 0", "post 1927 535 0", "post 1230 17 0", "post 1230 18 0",
                                      "post 1231 0 0"}));
  // Changed after the hook was installed and still obeyed, so the hook reads the setting at each
  // event and keeps no copy.
  context_->settings.autoMeasurePane = 0;
  before = env_.trace.size();
  for (std::int32_t event : {10, 15}) context_->measure.session.hook(event, nullptr, {});
  EXPECT_EQ(env_.trace.size(), before);
  EXPECT_FALSE(context_->measure.unitFile.empty());
  EXPECT_FALSE(context_->measure.magnificationFile.empty());
  EXPECT_FALSE(context_->measure.session.astronomyEdition);
  ASSERT_TRUE(static_cast<bool>(context_->measure.session.translate));
  // A text that is not found comes back as its own key.
  EXPECT_EQ(context_->measure.session.Translate("no such key"), u"no such key");
  // The measurement settings key was made and read; the style defaults follow the screen.
  EXPECT_TRUE(context_->measure.settingsKey.has_value());
  EXPECT_TRUE(platform::RegistryStore::KeyExists(platform::RegRoot::CurrentUser,
                                                 "SOFTWARE\\Varnoth\\Lumavist\\layerdll"));
  EXPECT_EQ(context_->measure.styles.columns.width[0], 144);  // 96 at 144 dpi
  EXPECT_TRUE(context_->measure.definitions.labelDefaults.has_value());
  EXPECT_TRUE(context_->view.countingList.has_value());
  EXPECT_TRUE(platform::RegistryStore::KeyExists(platform::RegRoot::CurrentUser, "Software\\Varnoth\\Lumavist\\pddll"));
  // The layout check wrote the current version and language.
  EXPECT_EQ(Profile().GetUInt("Ui", "UiVersion", 0), 24u);
  EXPECT_EQ(Profile().GetString("Ui", "UiLangName"), "en");
  ASSERT_TRUE(context_->recentFiles);
  EXPECT_EQ(context_->recentFiles->GetMaxCount(), 4);
}

TEST_F(StartupSequence, AstronomyEditionSkipsTheMicroscopeSteps) {
  env_.edition.switches.ascom = true;
  // With no configured name the edition falls back to its built-in one, "Lumavist Astro", which
  // also moves its registry keys.
  env_.edition.oem.app = "";
  ASSERT_FALSE(Run());
  using S = StartupStep;
  // Compared with the microscope edition, the single-instance, measurement and report-template
  // steps are gone and the astronomy defaults are added after the service switches. The other
  // steps keep their order.
  EXPECT_EQ(env_.steps, (std::vector<StartupStep>{
                          S::UiThread, S::DiagnosticLevel, S::Locale, S::Edition, S::ServiceSwitches,
                          S::AstronomyDefaults, S::DecimalSeparator, S::ScreenDpi, S::DisplayCopyBudget, S::Splash,
                          S::MarkerStore, S::CameraLibrary, S::NetworkLibrary, S::FirstSettings, S::Updater,
                          S::FocusStacking, S::ProcessingLibrary, S::WindowLayout, S::UiStyle, S::DpiScaling,
                          S::SecondSettings, S::MetadataAndGrids, S::Cursors, S::ImageFileOptions, S::ProcessingHooks,
                          S::ProcessingKey, S::RecentFiles, S::EditionData, S::CountingList, S::MainFrame,
                          S::SplashTimer, S::CameraList, S::Panes, S::DeviceNotifications, S::LastSettings,
                          S::SplashEnd, S::CommandLineFiles, S::Complete}));
  const auto& t = env_.trace;
  // This edition takes no lock, so several instances may run and none of them serves hand-overs.
  EXPECT_EQ(std::count(t.begin(), t.end(), "instance lock"), 0);
  // The default style is 4 here and 0 in the microscope edition.
  EXPECT_EQ(std::count(t.begin(), t.end(), "ui style 4"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "main frame (astronomy)"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "serve hand-over"), 0);
  EXPECT_TRUE(context_->edition.switches.ascom);
  // All four must be off: the test fails if any one of them is on.
  EXPECT_FALSE(context_->startup.gigeSupport || context_->startup.uvcSupport || context_->startup.networkSupport || context_->startup.rtpOverRtspSupport);
  EXPECT_EQ(context_->settings.currentTarget, "NA");
  EXPECT_EQ(context_->startup.targets, DefaultAstronomyTargets());
  EXPECT_EQ(context_->startup.targets.front(), "Sun");
  EXPECT_EQ(context_->startup.targets.size(), 10u);
  EXPECT_EQ(context_->names.application, "Lumavist Astro");
  // Nothing of measurement is read or written in this edition.
  EXPECT_TRUE(context_->measure.unitFile.empty());
  EXPECT_TRUE(context_->measure.magnificationFile.empty());
  EXPECT_FALSE(static_cast<bool>(context_->measure.session.hook));
  EXPECT_TRUE(context_->measure.session.astronomyEdition);
  EXPECT_FALSE(context_->measure.settingsKey.has_value());
  EXPECT_FALSE(platform::RegistryStore::KeyExists(platform::RegRoot::CurrentUser,
                                                  "SOFTWARE\\Varnoth\\Lumavist Astro\\layerdll"));
  EXPECT_FALSE(context_->measure.definitions.labelDefaults.has_value());
  EXPECT_EQ(context_->measure.styles.columns.width[0], 96) << "the built-in layout, untouched";
}

// The metadata fields come from the vocabulary of the edition and the stored values.
TEST_F(StartupSequence, MetadataModelIsBuiltAndLoadedForTheEdition) {
  // Both editions must produce the same fields from the same stored text. Each has its own profile
  // key, so the values written for one are not read by the other.
  for (const bool astronomy : {false, true}) {
    env_.edition.switches.ascom = astronomy;
    env_.edition.oem.app = astronomy ? "" : "Lumavist";
    const settings::Profile profile(astronomy ? "Software\\Varnoth\\Lumavist Astro\\Lumavist Astro"
                                              : "Software\\Varnoth\\Lumavist\\Lumavist");
    // Written before the run, since the sequence loads it. A semicolon ends an entry, so one
    // inside a value is stored as $2: "(c) Lab$2 2026" is read as "(c) Lab; 2026". The part en=0
    // switches a field off.
    ASSERT_TRUE(profile.WriteBinary("Metadata", "save",
                                    capture::ToUtf16Bytes("copyright=val=(c) Lab$2 2026;observer=en=0;")));
    // The second value holds the user's own keywords: FOCUS, switched on, of type int.
    ASSERT_TRUE(profile.WriteBinary("Metadata", "save2", capture::ToUtf16Bytes("FOCUS=1=int=1200;")));
    ASSERT_FALSE(Run());
    const capture::MetadataModel& m = context_->capture.metadata;
    EXPECT_EQ(m.Astronomy(), astronomy);
    EXPECT_EQ(m.Fields().size(), capture::kVocabularySize);
    EXPECT_EQ(m.FindField("copyright").value, "(c) Lab; 2026");
    EXPECT_FALSE(m.FindField("observer").enabled);
    // Not named in the stored text, so it keeps its automatic value.
    EXPECT_TRUE(m.FindField("model").IsAutomatic());
    ASSERT_EQ(m.Keywords().size(), 1u) << astronomy;
    EXPECT_EQ(m.Keywords()[0].keyword, "FOCUS");
    EXPECT_STREQ(m.Keywords()[0].type, "int");
  }
}

TEST_F(StartupSequence, SwitchesThatChangeTheSteps) {
  // One change to the default start and what it does to the trace. Entries in present must occur
  // exactly once and those in absent not at all; their order is not checked here.
  struct Case {
    const char* what;
    // Receives the environment and the stored settings, both fresh, and runs before the sequence
    // reads either.
    std::function<void(FakeEnvironment&, const settings::Profile&)> setUp;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"service mode lets several instances run",
       [](FakeEnvironment& e, const settings::Profile&) { e.systemDwords["Magic"] = kServiceValue; },
       {},
       {"instance lock", "serve hand-over"}},
      {"the company that lets several instances run",
       [](FakeEnvironment& e, const settings::Profile&) { e.edition.oem.company = "Melquoid"; },
       {},
       {"instance lock"}},
      {"a company name differing in case keeps the rule",
       [](FakeEnvironment& e, const settings::Profile&) { e.edition.oem.company = "melquoid"; },
       {"instance lock"},
       {}},
      {"no safe place for the lock: runs alone",
       [](FakeEnvironment& e, const settings::Profile&) { e.lock = InstanceLock::State::Unavailable; },
       {"instance lock"},
       {"serve hand-over"}},
      {"Direct2D switch", [](FakeEnvironment& e, const settings::Profile&) { e.systemDwords["TPDX"] = kServiceValue; },
       {"step direct2d", "direct2d start", "direct2d stop"},
       {}},
      {"OpenCL with a stored device",
       [](FakeEnvironment& e, const settings::Profile& p) {
         // Three conditions together: OpenCL is available, a device name is stored and the stored
         // switch is on.
         e.openClAvailable = true;
         p.WriteString("Settings", "OpenclDev", "gpu0");
         p.WriteInt("Settings", "Opencl", 1);
       },
       {"step opencl", "opencl device gpu0", "opencl on"},
       {}},
      {"database connects automatically",
       [](FakeEnvironment&, const settings::Profile& p) { p.WriteInt("Db", "AutoConnect", 1); },
       {"step database", "post 1170 0 0"},
       {}},
      {"camera pane not shown at start",
       [](FakeEnvironment&, const settings::Profile& p) { p.WriteInt("Settings", "StartupCameraPane", 0); },
       {"post 1927 4294967295 0"},
       {"post 1927 407 0"}},
      {"no splash", [](FakeEnvironment&, const settings::Profile& p) { p.WriteInt("Settings", "SplashWnd", 0); },
       {},
       {"splash", "splash timer"}},
      {"the edition switched the update check on",
       [](FakeEnvironment& e, const settings::Profile&) { e.edition.switches.vnupdate = true; },
       {"updater with check"},
       {"updater"}},
      {"stored UI style", [](FakeEnvironment&, const settings::Profile& p) { p.WriteInt("Settings", "UIStyle", 7); },
       {"ui style 7"},
       {"ui style 0"}},
      {"a splash older than 1,999 ms goes at the end",
       [](FakeEnvironment& e, const settings::Profile&) { e.splashAgeAtEnd = 2000; },
       {"splash gone"},
       {}},
      {"a splash of 1,999 ms stays for its timer",
       [](FakeEnvironment& e, const settings::Profile&) { e.splashAgeAtEnd = 1999; },
       {},
       {"splash gone"}},
  };
  // Keeps each temporary folder until the test ends; the environment variables point into the
  // latest one.
  std::vector<std::unique_ptr<shell_test::TempDir>> stores;
  // A run writes to its store, the layout version for one, and cases store settings too. A new
  // store per case keeps one case from changing the next. TearDown still restores the variables as
  // they were before the test.
  const auto freshStore = [&] {
    stores.push_back(std::make_unique<shell_test::TempDir>());
    for (const char* name : {"VONDRA_HKCU_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      setenv(name, (stores.back()->path() / name).c_str(), 1);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    env_ = FakeEnvironment{};
    // The profile must be opened after freshStore, or the case would write into the store of the
    // case before.
    c.setUp(env_, Profile());
    ASSERT_FALSE(Run());
    // Whole entries are compared, so "updater" does not match "updater with check", nor "splash"
    // the entry "step splash".
    for (const auto& p : c.present) EXPECT_EQ(std::count(env_.trace.begin(), env_.trace.end(), p), 1) << p;
    for (const auto& a : c.absent) EXPECT_EQ(std::count(env_.trace.begin(), env_.trace.end(), a), 0) << a;
  }
  // Service mode also clears the trigger retry.
  freshStore();
  env_ = FakeEnvironment{};
  env_.systemDwords["Magic"] = kServiceValue;
  ASSERT_FALSE(Run());
  EXPECT_TRUE(context_->startup.serviceMode);
  EXPECT_FALSE(context_->startup.triggerRetryEnabled);
  env_ = FakeEnvironment{};
  // Stored as zero: the retry goes off without service mode being on.
  env_.systemDwords["TriggerRetry"] = 0;
  ASSERT_FALSE(Run());
  EXPECT_FALSE(context_->startup.serviceMode);
  EXPECT_FALSE(context_->startup.triggerRetryEnabled);
  env_ = FakeEnvironment{};
  // Service mode needs the exact value; one more leaves it off and the retry on.
  env_.systemDwords["Magic"] = kServiceValue + 1;
  env_.systemDwords["AppLogLevel"] = 7;
  ASSERT_FALSE(Run());
  EXPECT_FALSE(context_->startup.serviceMode);
  EXPECT_TRUE(context_->startup.triggerRetryEnabled);
  // The stored 7 is not taken as it stands but comes out as 2.
  EXPECT_EQ(context_->startup.diagnosticLevel, 2);
}

TEST_F(StartupSequence, FatalPathsEndTheProcessWithTheirTexts) {
  struct Case {
    const char* what;
    std::function<void(FakeEnvironment&)> setUp;
    // Expected texts of the fatal boxes. An empty list means that the process ends without showing
    // one.
    std::vector<wxString> boxes;
    std::string lastEffect;  // the trace's last entry before "end 0"
  } cases[] = {
      {"edition file missing", [](FakeEnvironment& e) { e.editionFault = EditionFault::Missing; }, {},
       "read edition"},
      {"camera library missing", [](FakeEnvironment& e) { e.cameraLoads = false; },
       {"libvondra.so is missing."}, "fatal box"},
      {"network library missing", [](FakeEnvironment& e) { e.networkLoads = false; },
       {"libtarnelm.so is missing."}, "fatal box"},
      {"configured camera library missing",
       [](FakeEnvironment& e) {
         // The file name in the message follows the edition's configured library, so acme.dll is
         // reported as libacme.so.
         e.edition.oem.pelnora = "acme.dll";
         e.cameraLoads = false;
       },
       {"libacme.so is missing."}, "fatal box"},
      {"main frame cannot be made", [](FakeEnvironment& e) { e.frameCreated = false; }, {}, "main frame"},
      {"another instance takes the files", [](FakeEnvironment& e) { e.lock = InstanceLock::State::HeldByOther; }, {},
       "hand over"},
      {"another instance without a window",
       [](FakeEnvironment& e) {
         e.lock = InstanceLock::State::HeldByOther;
         // Nobody answered the hand-over, yet this instance still ends with 0 and does not start
         // up in the other's place.
         e.handOver = HandOverResult::NoFirstInstance;
       },
       {}, "hand over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env_ = FakeEnvironment{};
    c.setUp(env_);
    const auto code = Run();
    ASSERT_TRUE(code);
    // Holds for the edition fault too, so its exit code must also be 0.
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(env_.fatalBoxes, c.boxes);
    ASSERT_GE(env_.trace.size(), 2u);
    // An edition fault ends through its own function, so the trace closes with its message. The
    // other cases close with "end 0", and the entry before that tells how far the start got.
    if (c.lastEffect == "read edition") {
      EXPECT_EQ(env_.trace.back(), "edition fault: The exml file is missing.");
    } else {
      EXPECT_EQ(env_.trace.back(), "end 0");
      EXPECT_EQ(env_.trace[env_.trace.size() - 2], c.lastEffect);
    }
    // A run that ended early must not have reached the final step.
    EXPECT_EQ(std::count(env_.trace.begin(), env_.trace.end(), "step complete"), 0);
  }
}

TEST_F(StartupSequence, ASecondInstanceHandsOverOnlyAcceptedFiles) {
  env_.lock = InstanceLock::State::HeldByOther;
  // One argument of each sort. The kind is judged without regard to case, so two.TFT passes, and
  // an address passes by its ending. No existing files are set up, so this path does not depend on
  // them. The empty argument is dropped without being named.
  env_.arguments = {"/img/one.png", "/img/notes.txt", "", "/img/two.TFT", "/img/three.ser", "https://h/x.jpg"};
  EXPECT_EQ(Run(), kExitNotAllHandedOver) << "the status says not everything was handed over";
  EXPECT_EQ(env_.handedOver, (std::vector<wxString>{"/img/one.png", "/img/two.TFT", "https://h/x.jpg"}));
  EXPECT_EQ(env_.namedSkipped, (std::vector<wxString>{"/img/notes.txt", "/img/three.ser"}));
  EXPECT_TRUE(env_.informationBoxes.empty()) << "no box waits for keys in a start that ends";
  // Everything handed over: the usual status.
  env_.arguments = {"/img/one.png"};
  // Runs again on the same environment. The two path lists are overwritten by the new hand-over,
  // while the trace grows, so the two counts below cover both runs.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(env_.namedSkipped.empty());
  EXPECT_EQ(std::count(env_.trace.begin(), env_.trace.end(), "splash"), 0);
  EXPECT_EQ(std::count(env_.trace.begin(), env_.trace.end(), "camera library vondra.dll"), 0);
}

TEST_F(StartupSequence, LibraryDefaultsFallBack) {
  // The first four fields are what the library answers and whether it has the entry points; the
  // last two are what start-up must keep. A failed call gives 500 and a step of 0 gives 5. S_FALSE
  // counts as success, and a target of 0 or a step of -2 is kept as it is.
  struct Case {
    std::uint16_t target;
    HRESULT result;
    std::int32_t step;
    bool bound;
    std::uint16_t expectedTarget;
    std::int32_t expectedStep;
  } cases[] = {
      {420, S_OK, 7, true, 420, 7},   {420, E_FAIL, 0, true, 500, 5}, {420, S_FALSE, -2, true, 420, -2},
      {0, S_OK, 5, true, 0, 5},       {420, S_OK, 7, false, 500, 5},
  };
  for (const Case& c : cases) {
    env_ = FakeEnvironment{};
    g_aeTarget = c.target;
    g_aeResult = c.result;
    g_afStep = c.step;
    // The library still loads but offers no functions, so both fallbacks apply.
    if (!c.bound) env_.camera = {};
    ASSERT_FALSE(Run());
    EXPECT_EQ(context_->startup.defaultAeTarget, c.expectedTarget);
    EXPECT_EQ(context_->startup.afStep, c.expectedStep);
  }
  // The globals outlive this test, and others expect 420 and 7.
  g_aeTarget = 420;
  g_aeResult = S_OK;
  g_afStep = 7;
}

TEST_F(StartupSequence, CommandLineFilesReachTheOpenHook) {
  // The empty argument is passed over silently. notes.txt is not among the existing files but is
  // reported for its kind, so the kind is tested before existence. The address is opened although
  // it is not listed either, since only local paths are looked up.
  env_.arguments = {"",          "/img/a.png", "/img/missing.png", "/img/notes.txt", "/img/b.tft",
                    "/img/c.fits", "https://h/remote.png"};
  env_.existingFiles = {"/img/a.png", "/img/b.tft", "/img/c.fits"};
  ASSERT_FALSE(Run());
  EXPECT_EQ(env_.opened, (std::vector<wxString>{"/img/a.png", "/img/b.tft", "https://h/remote.png"}));
  EXPECT_EQ(env_.informationBoxes, (std::vector<wxString>{"ids_filenofound\n/img/missing.png",
                                                         "ids_cmdlinekind\n/img/notes.txt",
                                                         "ids_cmdlinekind\n/img/c.fits"}))
      << "a kind the edition does not open from its command line is named";
  // The context keeps the same list: the paths opened, without those refused.
  EXPECT_EQ(context_->startup.commandLineOpened, env_.opened);
  // The files are opened once the main frame and its panes are up.
  const auto& t = env_.trace;
  EXPECT_LT(std::find(t.begin(), t.end(), "main frame") - t.begin(),
            std::find(t.begin(), t.end(), "open /img/a.png") - t.begin());

  env_ = FakeEnvironment{};
  env_.edition.switches.ascom = true;
  // The kinds are nearly reversed in the astronomy edition: .fits and .SER are opened and .tft is
  // named as refused.
  env_.arguments = {"/img/b.tft", "/img/c.fits", "/img/d.SER"};
  env_.existingFiles = {"/img/b.tft", "/img/c.fits", "/img/d.SER"};
  ASSERT_FALSE(Run());
  EXPECT_EQ(env_.opened, (std::vector<wxString>{"/img/c.fits", "/img/d.SER"}));
  EXPECT_EQ(env_.informationBoxes, std::vector<wxString>{"ids_cmdlinekind\n/img/b.tft"});
}

TEST_F(StartupSequence, ReportTemplatesAreCopiedOnlyWhenTheUserHasNone) {
  // The program lives in <dir>/app/bin; its templates in <dir>/app/mso.
  struct ProgramEnvironment : FakeEnvironment {
    std::filesystem::path program;
    std::filesystem::path ExecutablePath() override { return program; }
  };
  ProgramEnvironment env;
  env.program = dir_.path() / "app" / "bin" / "lumavist";
  shell_test::WriteFile(dir_.path() / "app" / "mso" / "report.docx", {'d'});
  shell_test::WriteFile(dir_.path() / "app" / "mso" / "table.xlsx", {'x'});
  // The user's folder lies below the data folder set in SetUp, under the company name and then the
  // application name.
  const auto user = dir_.path() / "XDG_DATA_HOME" / "Varnoth" / "Lumavist";
  context_ = std::make_unique<AppContext>();
  ASSERT_TRUE(RunStartupSequence(env, *context_));
  EXPECT_TRUE(std::filesystem::exists(user / "report.docx"));
  EXPECT_TRUE(std::filesystem::exists(user / "table.xlsx"));

  // A user who deleted one keeps the other and gets nothing back.
  std::filesystem::remove(user / "report.docx");
  // A second start with a clean environment but the same data folder, as when the user opens the
  // program again.
  ProgramEnvironment again;
  again.program = env.program;
  context_ = std::make_unique<AppContext>();
  ASSERT_TRUE(RunStartupSequence(again, *context_));
  // The remaining table.xlsx is enough to stop the copying: the rule looks at whether the user has
  // any template, not at each file.
  EXPECT_FALSE(std::filesystem::exists(user / "report.docx"));
}

}  // namespace
