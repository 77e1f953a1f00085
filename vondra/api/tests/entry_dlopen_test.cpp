// The built libvondra.so loaded by a host program in a fresh process, as a real host
// loads it: copied into a folder of its own, with or without a log file and an ini file
// beside it, and an HKEY_LOCAL_MACHINE store of the test.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/registry.h"
#include "base/tests/test_support.h"

namespace vondra {
namespace {

using test::Contains;
using test::TempDir;
using test::WriteText;
namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string out;
};

// Runs `exe` with `args` and VONDRA_HKLM_DIR set; the rest of the environment is ours.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& hklmDir) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    setenv("VONDRA_HKLM_DIR", hklmDir.c_str(), 1);
    unsetenv("VONDRA_DEBUG_OUTPUT");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  RunResult r;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VONDRA_SO_PATH, lib_ / "libvondra.so");
    fs::copy_file(VONDRA_LOAD_HOST, lib_ / "camhost");
  }
  void SetReg(const char* name, const platform::RegValue& v) {
    test::ScopedEnv hklm("VONDRA_HKLM_DIR", hklm_.Path());
    ASSERT_EQ(platform::RegistryStore::SetValue(platform::RegRoot::LocalMachine, "SYSTEM", name, v), 0u);
  }
  RunResult Load(const std::string& host, const std::string& library, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), library);
    return RunProgram(host, extra, hklm_.Path());
  }

  TempDir lib_;
  TempDir hklm_;
};

TEST_F(LoadedLibrary, EntryLogsConfiguresAndExitRuns) {
  WriteText(lib_ / "libvondra.log", "");
  WriteText(lib_ / "libvondra.ini", "FrontEnd=8\nLogDefect=1\n");
  SetReg("FrontEnd", platform::RegValue::Dword(6));
  const RunResult r = Load(lib_ / "camhost", lib_ / "libvondra.so", {"0x100000", "0x4000"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Verbose from the log file, SIMD and IPP allowed, defect logging from the ini.
  EXPECT_EQ(r.out, "flags=0xe400\nput=0\nflags=0x10a400\ninternal=hidden\n");

  const auto lines = test::LogTexts(lib_ / "libvondra.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("sdk: libvondra.so, ", 0), 0u);
  EXPECT_EQ(lines[1], "exe: camhost");
  for (const char* expected : {"simd: true", "raw2: false", "DllCfg: LogDefect = 1", "DllCfg: frontend = 8",
                               "DllCfg: frontend = 6", "log: verbose", "FiniDll: <--", "FiniDll: -->"}) {
    EXPECT_TRUE(Contains(lines, expected)) << expected;
  }
  const auto at = [&lines](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
  EXPECT_LT(at("simd: true"), at("raw2: false"));
  EXPECT_LT(at("DllCfg: frontend = 8"), at("DllCfg: frontend = 6"));
  EXPECT_LT(at("DllCfg: frontend = 6"), at("log: verbose"));
  EXPECT_EQ(lines.back(), "FiniDll: -->");
  // Every file line carries its elapsed-time stamp and the thread.
  for (const auto& raw : test::SplitLines(test::ReadText(lib_ / "libvondra.log"))) {
    EXPECT_EQ(raw.rfind("[00:00:", 0), 0u) << raw;
  }
}

// Hosts keep the library until they exit: the library end still runs, and its lines
// are the last of the file.
TEST_F(LoadedLibrary, TheLibraryEndRunsAtProcessExit) {
  WriteText(lib_ / "libvondra.log", "");
  const RunResult r = Load(lib_ / "camhost", lib_ / "libvondra.so", {"stay"});
  ASSERT_EQ(r.exitCode, 0);
  const auto lines = test::LogTexts(lib_ / "libvondra.log");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "FiniDll: <--");
  EXPECT_EQ(lines.back(), "FiniDll: -->");
}

TEST_F(LoadedLibrary, WithoutALogFileNoneIsCreated) {
  const RunResult r = Load(lib_ / "camhost", lib_ / "libvondra.so");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "flags=0x6000\ninternal=hidden\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(lib_.Path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"camhost", "libvondra.so"}));
}

TEST_F(LoadedLibrary, ARecognisedHostTurnsRaw2On) {
  fs::copy_file(lib_ / "camhost", lib_ / "SharpCap");
  WriteText(lib_ / "libvondra.alog", "");
  ASSERT_EQ(Load(lib_ / "SharpCap", lib_ / "libvondra.so").exitCode, 0);
  const auto lines = test::LogTexts(lib_ / "libvondra.alog");
  EXPECT_TRUE(Contains(lines, "exe: SharpCap"));
  EXPECT_TRUE(Contains(lines, "raw2: true"));
}

TEST_F(LoadedLibrary, AMalformedIniNeverStopsTheLoad) {
  WriteText(lib_ / "libvondra.log", "");
  WriteText(lib_ / "libvondra.ini", "FrontEnd=8\n[broken\n");
  SetReg("LogLevel", platform::RegValue::String("debug"));
  const RunResult r = Load(lib_ / "camhost", lib_ / "libvondra.so");
  ASSERT_EQ(r.exitCode, 0);
  const auto lines = test::LogTexts(lib_ / "libvondra.log");
  EXPECT_TRUE(Contains(lines, "InitDll: err = " + lib_ / "libvondra.ini" + "(2): unmatched '['"));
  EXPECT_TRUE(Contains(lines, "log: debug"));  // the registry pass still ran
  EXPECT_FALSE(Contains(lines, "DllCfg: frontend = 8"));
}

TEST_F(LoadedLibrary, AVersionedFileNameUsesTheSameStem) {
  fs::rename(lib_ / "libvondra.so", lib_ / "libvondra.so.1");
  WriteText(lib_ / "libvondra.glog", "");
  WriteText(lib_ / "libvondra.ini", "CpuPolicy=0\n");
  const RunResult r = Load(lib_ / "camhost", lib_ / "libvondra.so.1");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, 14), "flags=0x1e000\n");  // request tracing from the letter g
  const auto lines = test::LogTexts(lib_ / "libvondra.glog");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("sdk: libvondra.so.1, ", 0), 0u);
  EXPECT_TRUE(Contains(lines, "DllCfg: CpuPolicy = 0"));
}

}  // namespace
}  // namespace vondra
