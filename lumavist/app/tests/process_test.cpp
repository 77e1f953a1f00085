// The program as a user runs it, on a virtual display: it starts with the simulated
// camera library, shows its window and ends cleanly when asked to close; a second
// instance hands its files to the first and ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/registry.h"
#include "testsupport/private_display.h"
#include "testsupport/program_output.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("lumavist-process") {}
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 2x2 24-bit BMP.
void WriteBmp(const fs::path& p) {
  const unsigned char bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                               40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                               0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

// One run of the program: its own environment, its stderr in a file.
class Program {
 public:
  Program(const std::map<std::string, std::string>& env, const std::vector<std::string>& args, const fs::path& cwd,
          const fs::path& log, const char* name = "lumavist", std::optional<rlim_t> fileSizeLimit = std::nullopt)
      : log_(log) {
    pid_ = fork();
    if (pid_ == 0) {
      if (fileSizeLimit) {
        const rlimit limit{*fileSizeLimit, *fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
      }
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      if (chdir(cwd.c_str()) != 0) _exit(120);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      std::string program(PROGRAM_BIN_DIR);
      program += "/";  // appended: GCC 12 at -O1 warns falsely of bounds on a concatenation
      program += name;
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(121);
    }
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Log() const { return ReadText(log_); }
  // Waits up to `limit` for `text` in the program's stderr; false when it ended or timed out.
  bool WaitForLog(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      if (Exited()) return Log().find(text) != std::string::npos;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The exit status once the process ended within `limit`.
  std::optional<int> Wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Exited() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return status_;
  }
  void Signal(int signal) { kill(pid_, signal); }
  pid_t Pid() const { return pid_; }
  bool Running() { return !Exited(); }

 private:
  bool Exited() {
    if (status_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  pid_t pid_ = -1;
  fs::path log_;
  std::optional<int> status_;
};

// The session ends (SIGTERM, as at a log-out): the program ends within `limit` as if the
// user had closed it, with status 0.
::testing::AssertionResult EndsWithTheSession(Program& program, std::chrono::seconds limit = 30s) {
  program.Signal(SIGTERM);
  const std::optional<int> status = program.Wait(limit);
  if (!status) return ::testing::AssertionFailure() << "the program did not end\n" << program.Log();
  if (WIFSIGNALED(*status))
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(*status) << "\n" << program.Log();
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(*status) << "\n" << program.Log();
  return ::testing::AssertionSuccess();
}

// The number of visible windows named `name` (a pattern of xdotool's search).
int VisibleWindowsNamed(const std::string& name) {
  const testsupport::ProgramOutput found = testsupport::RunForOutput({"xdotool", "search", "--onlyvisible", "--name", name});
  return static_cast<int>(std::count(found.text.begin(), found.text.end(), '\n'));
}

// Presses Return, as a user closes message boxes, until the program's main window (which,
// like each box, bears the program's name) stands alone; the windows of that name left.
int CloseBoxes(Program& program) {
  for (int i = 0; i < 60 && VisibleWindowsNamed("^Lumavist$") > 1; ++i) {
    testsupport::RunStatus({"xdotool", "key", "Return"});
    program.WaitForLog("never logged", 1s);
  }
  return VisibleWindowsNamed("^Lumavist$");
}

// Presses Return, as a user closes a message box, until `text` shows in the program's log;
// false when the program ended or the text never came.
bool PressReturnUntilLogged(Program& program, const std::string& text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (program.WaitForLog(text, 1s)) return true;
    if (!program.Running()) return false;
    testsupport::RunStatus({"xdotool", "key", "Return"});
  }
  return false;
}

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
    // Keys and clicks go through the X server: a display of this test's own, so no other
    // test program's window takes them.
    display_.Start();
    const fs::path root = dir_.path();
    for (const char* sub : {"home", "runtime", "data", "cache", "config", "hkcu", "hklm"}) {
      fs::create_directories(root / sub);
    }
    chmod((root / "runtime").c_str(), 0700);
    env_ = {{"HOME", (root / "home").string()},       {"XDG_RUNTIME_DIR", (root / "runtime").string()},
            {"XDG_DATA_HOME", (root / "data").string()}, {"XDG_CACHE_HOME", (root / "cache").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()}, {"VONDRA_HKCU_DIR", (root / "hkcu").string()},
            {"VONDRA_HKLM_DIR", (root / "hklm").string()}, {"VONDRA_SIMULATE", "usb"}};
    // Every event on the diagnostics output, which is what the tests read.
    setenv("VONDRA_HKLM_DIR", (root / "hklm").c_str(), 1);
    ASSERT_EQ(platform::RegistryStore::SetValue(platform::RegRoot::LocalMachine, "SYSTEM", "AppLogLevel",
                                                platform::RegValue::Dword(2)),
              0u);
    unsetenv("VONDRA_HKLM_DIR");
  }

  testsupport::PrivateDisplay display_;
  TempDir dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(ProgramRun, StartsWithTheSimulatedCameraAndClosesCleanly) {
  Program first(env_, {}, dir_.path(), dir_.path() / "first.log");
  ASSERT_TRUE(first.WaitForLog("#:start-up complete", 60s)) << first.Log();
  const std::string log = first.Log();
  EXPECT_NE(log.find("#:camera library: "), std::string::npos);
  EXPECT_NE(log.find("libvondra.so"), std::string::npos);
  EXPECT_NE(log.find("#:network-camera library: "), std::string::npos);
  // The steps ran in order (the diagnostics start once the level is read).
  std::size_t at = 0;
  for (const char* step : {"locale", "edition", "single instance", "camera library", "network-camera library",
                           "ui style", "main frame", "camera list", "device notifications", "command-line files",
                           "complete"}) {
    const std::size_t next = log.find(std::string("#:start-up: ") + step + "\n", at);
    ASSERT_NE(next, std::string::npos) << step << "\n" << log;
    at = next;
  }
  // A session ending closes the window; the program ends as if the user had closed it.
  ASSERT_TRUE(EndsWithTheSession(first));
  EXPECT_NE(first.Log().find("#:exit"), std::string::npos);
  // The hand-over socket went with it.
  EXPECT_FALSE(fs::exists(dir_.path() / "runtime" / "{514CAF40-BC61-4056-A7FD-D9B6252DC724}.sock"));
}

// Libraries that only a later task needs are not loaded at start: OpenCV's video library (the
// registration of focus stacking) with the network and protocol-buffer libraries it brings,
// the toolkit's SVG reader (drawing the Layers pane's check boxes loads it), CFITSIO with the
// second curl it brings (the first FITS file loads its module), libxlsxwriter (the first new
// spreadsheet loads its module) and OpenCV's stitching with the calibration, feature and
// nearest-neighbour libraries it brings (the first panorama loads its module), LuaJIT (the
// first measurement script run or checked loads its module), the ODBC driver manager with
// the loader library it brings (the first connection or driver list loads its module) and
// libcurl with the TLS, Kerberos and LDAP libraries it brings (the first fetch from a web
// address or update check loads its module). Nor the GL driver: the toolkit's start, which
// loaded it to choose GL visuals, goes without (the 3D surface plot loads it when shown).
TEST_F(ProgramRun, LibrariesOfLaterTasksAreNotLoadedAtStart) {
  Program program(env_, {}, dir_.path(), dir_.path() / "program.log");
  ASSERT_TRUE(program.WaitForLog("#:start-up complete", 60s)) << program.Log();
  const std::string maps = ReadText("/proc/" + std::to_string(program.Pid()) + "/maps");
  ASSERT_NE(maps.find("libopencv_core"), std::string::npos) << "the maps were not read";
  for (const char* library : {"libopencv_video.", "libopencv_dnn.", "libprotobuf.", "liblumavist_ecc.so", "librsvg",
                              "libcfitsio.", "libcurl-gnutls.", "liblumavist_fits.so", "libxlsxwriter.",
                              "liblumavist_xlsx.so", "libopencv_stitching.", "libopencv_features2d.",
                              "libopencv_calib3d.", "libopencv_flann.", "liblumavist_stitch.so", "libluajit-",
                              "liblumavist_lua.so", "libodbc.", "libltdl.", "liblumavist_odbc.so", "libcurl.so",
                              "libldap-", "libssh2.", "librtmp.", "liblumavist_curl.so", "libGLX_mesa."})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start";
}

// The run command's --astronomy starts the program under its second name, which reads the
// astronomy edition file beside it.
TEST_F(ProgramRun, TheAstronomyNameStartsTheAstronomyEdition) {
  for (const char* name : {"lumavist", "lumavist-astro"}) {
    Program run(env_, {}, dir_.path(), dir_.path() / (std::string(name) + ".log"), name);
    ASSERT_TRUE(run.WaitForLog("#:start-up complete", 60s)) << name << "\n" << run.Log();
    const bool astronomy = run.Log().find("#:start-up: astronomy defaults\n") != std::string::npos;
    EXPECT_EQ(astronomy, std::string(name) == "lumavist-astro") << name << "\n" << run.Log();
    EXPECT_TRUE(EndsWithTheSession(run));
  }
}

// Under a file-size limit smaller than its settings, the program runs and ends as usual: the
// write fails (and the settings saved before stay whole) instead of the signal ending it.
TEST_F(ProgramRun, AFileSizeLimitFailsWritesWithoutEndingTheProgram) {
  const fs::path settings = dir_.path() / "hkcu" / "hkcu.json";
  {
    Program first(env_, {}, dir_.path(), dir_.path() / "first.log");
    ASSERT_TRUE(first.WaitForLog("#:start-up complete", 60s)) << first.Log();
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.Wait(30s)) << first.Log();
  }
  const std::string saved = ReadText(settings);
  ASSERT_GT(saved.size(), 8192u) << "the settings must be larger than the limit below";
  Program limited(env_, {}, dir_.path(), dir_.path() / "limited.log", "lumavist", rlim_t{8192});
  ASSERT_TRUE(limited.WaitForLog("#:start-up complete", 60s)) << limited.Log();
  ASSERT_TRUE(EndsWithTheSession(limited));
  EXPECT_EQ(ReadText(settings), saved) << "the settings file was cut";
  for (const auto& e : fs::directory_iterator(dir_.path() / "hkcu"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
}

TEST_F(ProgramRun, ASecondInstanceHandsItsFilesToTheFirst) {
  const fs::path pictures = dir_.path() / "pictures";
  fs::create_directories(pictures);
  WriteBmp(pictures / "one.bmp");
  WriteBmp(pictures / "two.bmp");
  std::ofstream(pictures / "notes.xyz") << "text";

  Program first(env_, {}, dir_.path(), dir_.path() / "first.log");
  ASSERT_TRUE(first.WaitForLog("#:start-up complete", 60s)) << first.Log();

  // Relative paths are the second instance's own: they arrive made absolute.
  Program second(env_, {"one.bmp", "notes.xyz", (pictures / "two.bmp").string()}, pictures,
                 dir_.path() / "second.log");
  const auto secondStatus = second.Wait(60s);
  ASSERT_TRUE(secondStatus) << second.Log();
  EXPECT_TRUE(WIFEXITED(*secondStatus));
  EXPECT_EQ(WEXITSTATUS(*secondStatus), 2) << "notes.xyz was not handed over";
  EXPECT_NE(second.Log().find("#:handed 2 file(s) to the running instance"), std::string::npos) << second.Log();
  // The second instance never got as far as the libraries or a window.
  EXPECT_EQ(second.Log().find("#:start-up: camera library"), std::string::npos);

  const std::string one = "#:hand-over: " + (pictures / "one.bmp").string();
  const std::string two = "#:hand-over: " + (pictures / "two.bmp").string();
  ASSERT_TRUE(first.WaitForLog(two, 30s)) << first.Log();
  const std::string log = first.Log();
  EXPECT_LT(log.find(one), log.find(two));
  EXPECT_EQ(log.find("#:hand-over: " + (pictures / "notes.xyz").string()), std::string::npos);
  EXPECT_EQ(log.find("#:open: " + (pictures / "notes.xyz").string()), std::string::npos);
  EXPECT_NE(log.find("#:open: " + (pictures / "two.bmp").string()), std::string::npos);

  EXPECT_TRUE(EndsWithTheSession(first));
}

// Kinds a second start does not hand over in this edition (astronomy series and FITS,
// measurements, camera presets) are named, not dropped: on the second start's error output,
// with an exit status that says not everything went over, and in the running instance
// without a box (nothing waits for keys); the pictures beside them still open.
TEST_F(ProgramRun, ASecondStartNamesTheFilesItDoesNotHandOver) {
  const fs::path pictures = dir_.path() / "pictures";
  fs::create_directories(pictures);
  WriteBmp(pictures / "one.bmp");
  const std::vector<std::string> skipped = {"night.ser", "m31.fits", "cells.msm", "scope.pgt", "scope.hpst"};
  for (const std::string& name : skipped) std::ofstream(pictures / name) << "data";

  Program first(env_, {}, dir_.path(), dir_.path() / "first.log");
  ASSERT_TRUE(first.WaitForLog("#:start-up complete", 60s)) << first.Log();

  std::vector<std::string> args = skipped;
  args.insert(args.begin() + 2, "one.bmp");
  Program second(env_, args, pictures, dir_.path() / "second.log");
  const auto secondStatus = second.Wait(60s);
  ASSERT_TRUE(secondStatus) << "the second start waited\n" << second.Log();
  ASSERT_TRUE(WIFEXITED(*secondStatus)) << second.Log();
  EXPECT_EQ(WEXITSTATUS(*secondStatus), 2) << second.Log();
  EXPECT_NE(second.Log().find("#:handed 1 file(s) to the running instance"), std::string::npos) << second.Log();
  for (const std::string& name : skipped)
    EXPECT_NE(second.Log().find("lumavist: Files of this kind are not opened from the command line. Open them from "
                                "the program's menus: " + (pictures / name).string()),
              std::string::npos)
        << name << "\n" << second.Log();

  ASSERT_TRUE(first.WaitForLog("#:open: " + (pictures / "one.bmp").string(), 60s)) << first.Log();
  for (const std::string& name : skipped)
    EXPECT_TRUE(first.WaitForLog("#:not handed over: " + (pictures / name).string(), 30s)) << name << "\n" << first.Log();
  EXPECT_EQ(first.Log().find("#:open: " + (pictures / "night.ser").string()), std::string::npos);
  EXPECT_EQ(VisibleWindowsNamed("^Lumavist$"), 1) << "the main window alone: no box";

  EXPECT_TRUE(EndsWithTheSession(first));
}

// A session that ends while boxes raised by hand-overs stand (a folder and a pipe named like
// pictures, each naming itself in a box over the main window): the program ends as if the
// user had closed it, with its settings file whole. It once crashed: the main window closed
// from inside a box's loop, under the box's caller.
TEST_F(ProgramRun, ASessionThatEndsWhileHandOverBoxesStandEndsTheProgramCleanly) {
  if (!testsupport::OnPath("xdotool")) GTEST_SKIP() << "needs xdotool";
  const fs::path pictures = dir_.path() / "pictures";
  fs::create_directories(pictures / "shots.png");
  fs::create_directories(pictures / "more.jpg");
  ASSERT_EQ(mkfifo((pictures / "pipe.tft").c_str(), 0600), 0);
  const fs::path settings = dir_.path() / "hkcu" / "hkcu.json";

  Program first(env_, {}, dir_.path(), dir_.path() / "first.log");
  ASSERT_TRUE(first.WaitForLog("#:start-up complete", 60s)) << first.Log();
  Program second(env_, {"shots.png", "more.jpg", "pipe.tft"}, pictures, dir_.path() / "second.log");
  ASSERT_TRUE(second.Wait(60s)) << second.Log();
  ASSERT_TRUE(first.WaitForLog("#:open: " + (pictures / "shots.png").string(), 60s)) << first.Log();
  // The first box stands over the main window.
  for (int i = 0; i < 60 && first.Running() && VisibleWindowsNamed("^Lumavist$") < 2; ++i) first.WaitForLog("never logged", 1s);
  ASSERT_GE(VisibleWindowsNamed("^Lumavist$"), 2) << "no box came up\n" << first.Log();

  ASSERT_TRUE(EndsWithTheSession(first, 60s));
  EXPECT_NE(first.Log().find("#:exit"), std::string::npos) << first.Log();
  // The settings were written whole at the exit.
  const std::string saved = ReadText(settings);
  EXPECT_FALSE(nlohmann::json::parse(saved, nullptr, false).is_discarded()) << "the settings file was cut:\n" << saved;
}

// A user's restart with the same camera: a fresh home, the camera clicked in the Camera
// pane, the program closed, started again and the camera clicked again. The pane shows the
// "Capture & Resolution" group both times (its layout was once missing on the second start,
// when nothing had loaded it before the pane laid out its groups).
TEST_F(ProgramRun, TheCaptureGroupIsThereAfterARestartWithTheSameCamera) {
  if (!testsupport::OnPath("xdotool")) GTEST_SKIP() << "needs xdotool";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const fs::path log = dir_.path() / ("run" + std::to_string(run) + ".log");
    Program program(env_, {}, dir_.path(), log);
    ASSERT_TRUE(program.WaitForLog("#:start-up complete", 60s)) << program.Log();
    // The main window's place on the screen, then a click on the camera's name in the pane's
    // camera list (its place in the window's default layout).
    const testsupport::ProgramOutput where = testsupport::RunForOutput(
        {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Lumavist$", "getwindowgeometry", "--shell"});
    ASSERT_EQ(where.status, 0) << where.text;
    int x = -1, y = -1;
    {
      std::istringstream in(where.text);
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
      }
    }
    ASSERT_GE(x, 0) << where.text;
    ASSERT_GE(y, 0) << where.text;
    // The panes are laid out again once the tool bars have their final sizes; a click that
    // came before that found no camera there and is given again.
    const std::vector<std::string> click = {"xdotool", "mousemove", std::to_string(x + 72), std::to_string(y + 161),
                                            "click", "1"};
    bool attached = false;
    for (int attempt = 0; attempt < 12 && !attached; ++attempt) {
      ASSERT_EQ(0, testsupport::RunStatus(click));
      attached = program.WaitForLog("#:camera pane: attached; groups: ", 5s);
    }
    ASSERT_TRUE(attached) << program.Log();
    const std::string text = program.Log();
    const std::size_t at = text.find("#:camera pane: attached; groups: ");
    const std::string groups = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(groups.find("| Capture & Resolution |"), std::string::npos) << groups;
    EXPECT_NE(groups.find("| Exposure & Gain"), std::string::npos) << groups;
    EXPECT_EQ(text.find("is missing"), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTheSession(program));
  }
}

// A folder and a pipe named like pictures, given on the command line and handed over by a
// second start: the program says it cannot open them and goes on (a folder used to end it
// with an unhandled exception, losing the running instance's work; a pipe froze it).
TEST_F(ProgramRun, FoldersAndPipesNamedLikePicturesLeaveTheProgramRunning) {
  if (!testsupport::OnPath("xdotool")) GTEST_SKIP() << "needs xdotool";
  const fs::path pictures = dir_.path() / "pictures";
  fs::create_directories(pictures / "shots.png");
  fs::create_directories(pictures / "more.jpg");
  ASSERT_EQ(mkfifo((pictures / "pipe.tft").c_str(), 0600), 0);
  WriteBmp(pictures / "two.bmp");

  Program first(env_, {"shots.png"}, pictures, dir_.path() / "first.log");
  ASSERT_TRUE(first.WaitForLog("#:open: " + (pictures / "shots.png").string(), 60s)) << first.Log();
  // The box naming the folder stands until it is closed; then the start goes on.
  ASSERT_TRUE(PressReturnUntilLogged(first, "#:start-up complete", 60s)) << first.Log();

  // A folder handed over by a second start: a box, and the running program stays.
  Program second(env_, {"more.jpg"}, pictures, dir_.path() / "second.log");
  const auto secondStatus = second.Wait(60s);
  ASSERT_TRUE(secondStatus) << second.Log();
  EXPECT_NE(second.Log().find("#:handed 1 file(s) to the running instance"), std::string::npos) << second.Log();
  ASSERT_TRUE(first.WaitForLog("#:open: " + (pictures / "more.jpg").string(), 60s)) << first.Log();
  for (int i = 0; i < 60 && first.Running() && VisibleWindowsNamed("^Lumavist$") < 2; ++i) first.WaitForLog("never logged", 1s);
  ASSERT_TRUE(first.Running()) << "the folder ended the program\n" << first.Log();

  // A pipe and a picture: a box for the pipe, then the picture opens.
  Program third(env_, {"pipe.tft", "two.bmp"}, pictures, dir_.path() / "third.log");
  ASSERT_TRUE(third.Wait(60s)) << third.Log();
  ASSERT_TRUE(first.WaitForLog("#:open: " + (pictures / "pipe.tft").string(), 60s)) << first.Log();
  ASSERT_TRUE(PressReturnUntilLogged(first, "#:open: " + (pictures / "two.bmp").string(), 60s))
      << "the pipe held the program\n" << first.Log();
  EXPECT_TRUE(first.Running());

  // The boxes still standing are closed; then the session ends and the program with it.
  EXPECT_EQ(CloseBoxes(first), 1) << "the main window alone";
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(EndsWithTheSession(first));
}

// A file whose name is not UTF-8 (a Latin-1 "caf\xE9", as older systems write it), given on
// the command line and by a second start: the program cannot take such a name to its
// readers, and says so in a box naming the file; the other files still open.
TEST_F(ProgramRun, ANameThatIsNotUtf8IsNamedNotDropped) {
  if (!testsupport::OnPath("xdotool")) GTEST_SKIP() << "needs xdotool";
  const fs::path pictures = dir_.path() / "pictures";
  fs::create_directories(pictures);
  const std::string latin1 = "caf\xE9";
  WriteBmp(pictures / (latin1 + ".bmp"));
  WriteBmp(pictures / (latin1 + "2.bmp"));
  WriteBmp(pictures / "plain.bmp");
  // What the log shows of the name: its bytes read as Latin-1, in UTF-8.
  const std::string shown = "#:name not in the character set: caf\xC3\xA9";

  Program first(env_, {latin1 + ".bmp", "plain.bmp"}, pictures, dir_.path() / "first.log");
  ASSERT_TRUE(first.WaitForLog(shown + ".bmp", 60s)) << "the name did nothing\n" << first.Log();
  // The box stands until it is closed; then the other file opens and the start ends.
  ASSERT_TRUE(PressReturnUntilLogged(first, "#:start-up complete", 60s)) << first.Log();
  EXPECT_NE(first.Log().find("#:open: " + (pictures / "plain.bmp").string()), std::string::npos) << first.Log();

  // A second start hands the name over; the running program names it in a box.
  Program second(env_, {latin1 + "2.bmp"}, pictures, dir_.path() / "second.log");
  ASSERT_TRUE(second.Wait(60s)) << second.Log();
  EXPECT_NE(second.Log().find("#:handed 0 file(s) to the running instance"), std::string::npos) << second.Log();
  ASSERT_TRUE(first.WaitForLog(shown + "2.bmp", 60s)) << "the handed-over name did nothing\n" << first.Log();
  for (int i = 0; i < 60 && first.Running() && VisibleWindowsNamed("^Lumavist$") < 2; ++i) first.WaitForLog("never logged", 1s);
  EXPECT_EQ(VisibleWindowsNamed("^Lumavist$"), 2) << "the main window and the box";
  EXPECT_EQ(CloseBoxes(first), 1) << "the main window alone";
  EXPECT_TRUE(first.Running());

  first.Signal(SIGTERM);
  ASSERT_TRUE(first.Wait(30s)) << first.Log();
}

}  // namespace
