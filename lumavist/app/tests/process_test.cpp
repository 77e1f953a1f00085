// The program as a user runs it, on a virtual display: it starts with the simulated
// camera library, shows its window and ends cleanly when asked to close; a second
// instance hands its files to the first and ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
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

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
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
  first.Signal(SIGTERM);
  const auto status = first.Wait(30s);
  ASSERT_TRUE(status) << first.Log();
  EXPECT_TRUE(WIFEXITED(*status)) << first.Log();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(first.Log().find("#:exit"), std::string::npos);
  // The hand-over socket went with it.
  EXPECT_FALSE(fs::exists(dir_.path() / "runtime" / "{514CAF40-BC61-4056-A7FD-D9B6252DC724}.sock"));
}

// The run command's --astronomy starts the program under its second name, which reads the
// astronomy edition file beside it.
TEST_F(ProgramRun, TheAstronomyNameStartsTheAstronomyEdition) {
  for (const char* name : {"lumavist", "lumavist-astro"}) {
    Program run(env_, {}, dir_.path(), dir_.path() / (std::string(name) + ".log"), name);
    ASSERT_TRUE(run.WaitForLog("#:start-up complete", 60s)) << name << "\n" << run.Log();
    const bool astronomy = run.Log().find("#:start-up: astronomy defaults\n") != std::string::npos;
    EXPECT_EQ(astronomy, std::string(name) == "lumavist-astro") << name << "\n" << run.Log();
    run.Signal(SIGTERM);
    const auto status = run.Wait(30s);
    ASSERT_TRUE(status) << run.Log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.Log();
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
  limited.Signal(SIGTERM);
  const auto status = limited.Wait(30s);
  ASSERT_TRUE(status) << limited.Log();
  ASSERT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << limited.Log();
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
  EXPECT_EQ(WEXITSTATUS(*secondStatus), 0);
  EXPECT_NE(second.Log().find("#:handed 2 file(s) to the running instance"), std::string::npos) << second.Log();
  // The second instance never got as far as the libraries or a window.
  EXPECT_EQ(second.Log().find("#:start-up: camera library"), std::string::npos);

  const std::string one = "#:hand-over: " + (pictures / "one.bmp").string();
  const std::string two = "#:hand-over: " + (pictures / "two.bmp").string();
  ASSERT_TRUE(first.WaitForLog(two, 30s)) << first.Log();
  const std::string log = first.Log();
  EXPECT_LT(log.find(one), log.find(two));
  EXPECT_EQ(log.find("notes.xyz"), std::string::npos);
  EXPECT_NE(log.find("#:open: " + (pictures / "two.bmp").string()), std::string::npos);

  first.Signal(SIGTERM);
  const auto status = first.Wait(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
