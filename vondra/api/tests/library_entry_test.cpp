// The library entry run in-process with an injected environment: the load lines, the
// host check, the configuration passes, the header rules and the CPU policy.
#include <hwy/targets.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "base/cpu_policy.h"
#include "api/library_entry.h"
#include "base/dll_config.h"
#include "base/log_header.h"
#include "base/processor.h"
#include "base/version.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "base/tests/test_support.h"

namespace vondra {
namespace {

using test::Contains;
using test::ProcessLogTest;
using test::TempDir;
using test::WriteText;

// Runs InitDll and FiniDll against an environment built by hand, then compares the log lines, the
// filled DllCfg and process-wide state such as TraceWord(). Settings flow from the ini beside the
// library and then from the registry into the configuration, a later source replacing an earlier
// one. Log and CPU policy belong to the process, so the entry fixture ends with FiniDll and loops
// that load or log repeatedly close the log first. Other tests call the header, processor and CPU
// policy code directly, mostly with this fake, which counts calls instead of touching power
// settings or starting a thread.
class FakeFacility final : public CpuPolicyFacility {
 public:
  explicit FakeFacility(bool power = true) : power_(power) {}
  bool PowerAvailable() override { return power_; }
  void StartPower() override { ++startPower; }
  void StopPower() override { ++stopPower; }
  // Keeps the address of the counter, not its value, so a test can watch it change; seen must not
  // be read once that counter is gone.
  void StartMonitor(const std::atomic<std::int32_t>& streaming) override {
    ++startMonitor;
    seen = &streaming;
  }
  void JoinMonitor() override { ++joinMonitor; }

  int startPower = 0, stopPower = 0, startMonitor = 0, joinMonitor = 0;
  const std::atomic<std::int32_t>* seen = nullptr;

 private:
  bool power_;
};

MachineFacts Facts() {
  MachineFacts f;
  f.manufacturer = "Acme";
  f.productName = "Box 9";
  f.family = "Lab";
  f.cpuName = "Test CPU @ 3.0GHz";
  f.cores = 4;
  f.threads = 8;
  // In KiB: 16 times 1048576 is exactly 16 GiB, which the header prints as "16G".
  f.memoryKiB = 16ull * 1048576;
  f.osKnown = true;
  f.osMajor = 6, f.osMinor = 1, f.osBuild = 0;
  f.arch = "x64";
  return f;
}

class EntryTest : public ProcessLogTest {
 protected:
  // Reads hklmDir_, so that member must stay declared above hklm_: members are built in
  // declaration order, whatever the initializer list says.
  EntryTest() : hklm_("VONDRA_HKLM_DIR", hklmDir_.Path()) {}
  // FiniDll comes first, while facility_ and the other members the environment points to still
  // exist. Some tests have already called it, so a second call has to be harmless.
  void TearDown() override {
    FiniDll();
    ProcessLogTest::TearDown();
  }

  // The result points into the fixture, through facility_ and the captured this, and must not be
  // used after it. Processor count, capabilities and vector targets are fixed so that the logged
  // lines do not depend on the machine running the test.
  EntryEnvironment Env(const std::string& exe = "/opt/tools/camhost") {
    EntryEnvironment env;
    env.libraryPath = lib_ / "libvondra.so";
    env.executablePath = exe;
    env.logicalProcessors = 8;
    env.caps = ProcessorCaps{1, 1, 1};
    env.vectorTargets = HWY_AVX2 | HWY_SSE4 | HWY_SSSE3;
    env.machineFacts = Facts;
    env.cpuFacility = &facility_;
    env.scaleUsbBlockSizes = [this](std::uint32_t p) { scaled_.push_back(p); };
    return env;
  }
  // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, and the
  // calling test goes on.
  void SetReg(const char* name, const platform::RegValue& v) {
    ASSERT_EQ(platform::RegistryStore::SetValue(platform::RegRoot::LocalMachine, "SYSTEM", name, v), 0u);
  }
  std::vector<std::string> LibLog(const char* name = "libvondra.log") const { return test::LogTexts(lib_ / name); }

  TempDir lib_;
  TempDir hklmDir_;
  test::ScopedEnv hklm_;
  // Has no power mechanism, so a load with the default policy falls back to usage monitoring and
  // logs that it did.
  FakeFacility facility_{false};
  std::vector<std::uint32_t> scaled_;
  DllCfg cfg_;  // the configuration the entry fills
};

TEST_F(EntryTest, LoadWritesHeaderChoicesAndConfigurationInOrder) {
  // The file must exist for the load to log at all; its old text must be gone afterwards, as the
  // exact comparison below shows.
  WriteText(lib_ / "libvondra.log", "from an earlier run\n");
  WriteText(lib_ / "libvondra.ini", "FrontEnd=8\nUsbBlockSize=50\n");
  // FrontEnd is set in both sources with different values, so the log shows 8 from the ini and
  // then 6 from the registry, and 6 remains.
  SetReg("FrontEnd", platform::RegValue::Dword(6));
  InitDll(Env(), cfg_);
  // Ends the library before the log is read, so that its two closing lines are included.
  FiniDll();

  auto lines = LibLog();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[8].substr(0, 6), "time: ");  // elapsed-time stamps: the wall-clock start is recorded
  // The time line differs from run to run, so only its prefix is checked and it is taken out
  // before the exact comparison.
  lines.erase(lines.begin() + 8);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       std::string("sdk: libvondra.so, ") + kLibraryVersion,
                       "exe: camhost",
                       "computer: Acme Box 9, Lab",
                       "cpu: Test CPU @ 3.0GHz",
                       "cpu: cores = 4, threads = 8",
                       "mem: 16G",
                       "os: linux, 6.1.0",
                       "arch: x64",
                       "simd: true",
                       "ipp: avx2",
                       "raw2: false",
                       "DllCfg: frontend = 8",
                       "CfgUsbBlockSize: 50",
                       "DllCfg: frontend = 6",
                       "log: verbose",
                       "InitDll: failed to init powrprof, force cpu policy to usage",
                       "FiniDll: <--",
                       "FiniDll: -->",
                   }));
  EXPECT_EQ(cfg_.frontEnd, 6u);
  EXPECT_EQ(cfg_.cpuPolicy, kCpuPolicyUsage);
  // Only the ini names a block size, so the scaling callback runs once.
  EXPECT_EQ(scaled_, std::vector<std::uint32_t>{50});
  EXPECT_EQ(TraceWord() & (kTraceSimd | kTraceIpp), kTraceSimd | kTraceIpp);
  EXPECT_EQ(LibraryPath(), lib_ / "libvondra.so");
  EXPECT_EQ(ProcessorCount(), 8u);
}

TEST_F(EntryTest, LogLevelFromTheRegistryWinsOverTheIni) {
  WriteText(lib_ / "libvondra.ini", "LogLevel=error\n");
  SetReg("LogLevel", platform::RegValue::Dword(2));
  CaptureLog();
  InitDll(Env(), cfg_);
  EXPECT_EQ(TraceWord() & kTraceLevelBits, kTraceDebug);
  EXPECT_TRUE(Contains(Captured(), "log: debug"));
}

TEST_F(EntryTest, AMalformedIniIsLoggedAndTheRegistryStillApplies) {
  WriteText(lib_ / "libvondra.log", "");
  WriteText(lib_ / "libvondra.ini", "FrontEnd=8\nBackEnd=5\nBackEnd=6\n");
  // A key the ini does not mention: finding 2 afterwards proves the registry pass ran in spite of
  // the failed ini.
  SetReg("RealTime", platform::RegValue::Dword(2));
  InitDll(Env(), cfg_);
  const auto lines = LibLog();
  // The repeated BackEnd stands on the third line, the number the message carries. The valid
  // FrontEnd=8 above it is dropped as well: the ini applies as a whole or not at all.
  EXPECT_TRUE(Contains(lines, "InitDll: err = " + lib_ / "libvondra.ini" + "(3): duplicate key name"));
  EXPECT_EQ(cfg_.frontEnd, 4u);  // nothing of that file applies
  EXPECT_EQ(cfg_.backEnd, 3u);
  EXPECT_EQ(cfg_.realTime, 2u);
  EXPECT_TRUE(Contains(lines, "log: verbose"));
}

TEST_F(EntryTest, WithoutLogFileNothingIsCreatedBesideTheLibrary) {
  WriteText(lib_ / "libvondra.ini", "FrontEnd=8\n");
  InitDll(Env(), cfg_);
  EXPECT_FALSE(ProcessLog().HasFile());
  EXPECT_EQ(TraceWord() & kTraceLevelBits, 0u);
  // Lists the whole folder rather than looking for one log name, so a file created under some
  // other name fails the test too.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(lib_.Path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"libvondra.ini"});
  EXPECT_EQ(cfg_.frontEnd, 8u);
}

// Only the last path component counts, compared whole and with case, with an optional ".exe": a
// longer name, a lower-case one or a matching folder name does not qualify.
TEST_F(EntryTest, RecognisedHostsTurnRaw2On) {
  struct Case {
    const char* exe;
    bool raw2;
  };
  const Case cases[] = {
      {"/opt/astro/SharpCap", true},  {"/opt/astro/SharpCap.exe", true}, {"/opt/astro/FireCapture", true},
      {"/opt/astro/sharpcap", false}, {"/opt/astro/SharpCapPro", false}, {"/opt/SharpCap/host", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    // InitDll runs once per case in the same process, so the log and the configuration are put
    // back first; otherwise a raw2 left true by one case could pass for the next.
    ProcessLog().CloseForTests();
    cfg_.Reset();
    CaptureLog();
    InitDll(Env(c.exe), cfg_);
    EXPECT_EQ(cfg_.raw2, c.raw2);
    EXPECT_TRUE(Contains(Captured(), std::string("raw2: ") + (c.raw2 ? "true" : "false")));
  }
}

// The host name alone would turn raw2 on, so false here shows that the ini is applied after the
// host check.
TEST_F(EntryTest, TheRaw2KeySwitchesARecognisedHostOff) {
  WriteText(lib_ / "libvondra.ini", "Raw2=false\n");
  InitDll(Env("/opt/astro/SharpCap"), cfg_);
  EXPECT_FALSE(cfg_.raw2);
}

TEST_F(EntryTest, AppendedLogWithLocalTimeHasNoTimeLine) {
  WriteText(lib_ / "libvondra.lalog", "kept\n");
  InitDll(Env(), cfg_);
  const auto lines = LibLog("libvondra.lalog");
  ASSERT_GE(lines.size(), 2u);
  // This file is appended to, unlike the .log of the load test: the old line stays first.
  EXPECT_EQ(lines[0], "kept");
  for (const auto& l : lines) EXPECT_NE(l.substr(0, 5), "time:");
  // Masks two flags and expects one, so it also checks that kTraceRequest is clear.
  EXPECT_EQ(TraceWord() & (kTraceLocalTime | kTraceRequest), kTraceLocalTime);
}

// No ini or registry value is set, so the policy is the configuration's default. The fixture's own
// facility lacks power and is replaced to let that default stand.
TEST_F(EntryTest, PolicyOneWithAPowerMechanismStays) {
  FakeFacility power(true);
  EntryEnvironment env = Env();
  env.cpuFacility = &power;
  InitDll(env, cfg_);
  EXPECT_EQ(ProcessCpuPolicy().Policy(), kCpuPolicyPower);
  EXPECT_EQ(cfg_.cpuPolicy, kCpuPolicyPower);
}

// ---------------------------------------------------------------------------------------
// The header rules.

TEST_F(ProcessLogTest, HeaderLinesFollowTheMachineFacts) {
  struct Case {
    MachineFacts facts;
    std::vector<std::string> expect;  // lines between "exe:"/"sdk:" and "arch:"
  };
  // Each case changes its own fresh copy of Facts(), so one case's change never reaches another.
  // The family is left out when empty or already part of the product name, as "Lab" is in "Box Lab
  // 9".
  const auto with = [](auto change) {
    MachineFacts f = Facts();
    change(f);
    return f;
  };
  const Case cases[] = {
      {with([](MachineFacts& f) { f.family = ""; }),
       {"computer: Acme Box 9", "cpu: Test CPU @ 3.0GHz", "cpu: cores = 4, threads = 8", "mem: 16G"}},
      {with([](MachineFacts& f) { f.manufacturer = ""; }),
       {"computer: Box 9, Lab", "cpu: Test CPU @ 3.0GHz", "cpu: cores = 4, threads = 8", "mem: 16G"}},
      {with([](MachineFacts& f) { f.productName = "Box Lab 9"; }),
       {"computer: Acme Box Lab 9", "cpu: Test CPU @ 3.0GHz", "cpu: cores = 4, threads = 8", "mem: 16G"}},
      {with([](MachineFacts& f) {
         // Without a product name the whole computer line goes, manufacturer and family included.
         f.productName = "";
         f.cpuName = "";
         // Not a whole number of GiB, so it is printed in MiB: 16000000 / 1024 = 15625. In the
         // same way 3 GiB plus 1024 KiB gives 3073M.
         f.memoryKiB = 16000000;
       }),
       {"cpu: cores = 4, threads = 8", "mem: 15625M"}},
      {with([](MachineFacts& f) { f.memoryKiB = 524288; }),
       {"computer: Acme Box 9, Lab", "cpu: Test CPU @ 3.0GHz", "cpu: cores = 4, threads = 8", "mem: 512M"}},
      {with([](MachineFacts& f) { f.memoryKiB = 3 * 1048576 + 1024; }),
       {"computer: Acme Box 9, Lab", "cpu: Test CPU @ 3.0GHz", "cpu: cores = 4, threads = 8", "mem: 3073M"}},
  };
  for (const Case& c : cases) {
    ProcessLog().CloseForTests();
    CaptureLog();
    // The non-ASCII letter is in the folder, not in the file name, so the exe line is still
    // written. The final false leaves out the time line.
    LogHeader("/opt/cam/libvondra.so", "/opt/Kämera/host", c.facts, false);
    std::vector<std::string> expect{std::string("sdk: libvondra.so, ") + kLibraryVersion, "exe: host"};
    expect.insert(expect.end(), c.expect.begin(), c.expect.end());
    expect.push_back("os: linux, 6.1.0");
    expect.push_back("arch: x64");
    EXPECT_EQ(Captured(), expect);
  }
}

TEST_F(ProcessLogTest, HeaderLeavesOutNonAsciiHostNamesAndStampsTheStart) {
  // The start is written in local time; with the zone set to UTC it equals the wall time given
  // below on any machine.
  test::ScopedEnv utc("TZ", "UTC");
  tzset();
  using namespace std::chrono;
  const auto wall = sys_days{year{2026} / March / 7} + hours{13} + minutes{5} + seconds{9};
  // Steady time starts at 0 while the wall clock is set apart from it, so the stamp can only come
  // from the wall part.
  platform::VirtualClock clock(0, time_point_cast<system_clock::duration>(wall));
  platform::ScopedClock useClock(clock);
  CaptureLog();
  // Default facts show which lines depend on data: the computer, cpu name and os lines vanish,
  // while cores, memory and arch are written even when zero or empty.
  LogHeader("/opt/cam/libvondra.so", "/opt/cam/Kämera", MachineFacts{}, true);
  const auto lines = Captured();
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("sdk: libvondra.so, ") + kLibraryVersion,
                                             "cpu: cores = 0, threads = 0", "mem: 0M", "arch: ",
                                             "time: 20260307 13:05:09"}));
}

TEST(MachineFactsTest, TheRunningMachineIsDescribed) {
  // Reads the real machine, so only bounds that hold on any host are checked.
  const MachineFacts f = ReadMachineFacts();
  EXPECT_GT(f.threads, 0u);
  EXPECT_GT(f.memoryKiB, 0u);
  EXPECT_TRUE(f.osKnown);
  EXPECT_LE(f.cores, f.threads);
#if defined(__x86_64__)
  EXPECT_EQ(f.arch, "x64");
#endif
}

// ---------------------------------------------------------------------------------------
// Processor capabilities.

TEST(Processor, CapabilityFlagsMatchTheCompilersView) {
  const ProcessorCaps caps = ReadProcessorCaps();
#if defined(__x86_64__)
  // Fills the processor data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  // The builtin promises only a nonzero value for yes, so it is reduced to 1 before comparing with
  // the flag.
  EXPECT_EQ(caps.ssse3, __builtin_cpu_supports("ssse3") ? 1 : 0);
  EXPECT_EQ(caps.sse41, __builtin_cpu_supports("sse4.1") ? 1 : 0);
  EXPECT_EQ(caps.avx2, __builtin_cpu_supports("avx2") ? 1 : 0);
#endif
}

TEST(Processor, VectorLevelWords) {
  struct Case {
    std::int64_t targets;
    const char* name;
  };
  const Case cases[] = {
      {HWY_AVX3 | HWY_AVX2 | HWY_SSE4, "avx512"},
      {HWY_AVX3_DL, "avx512"},
      {HWY_AVX2 | HWY_SSE4 | HWY_SSSE3, "avx2"},
      {HWY_SSE4 | HWY_SSSE3, "sse4.2"},
      {HWY_SSSE3 | HWY_EMU128, "ssee3"},
#if defined(__x86_64__)
      {HWY_EMU128, "sse2"},
#endif
      {0, nullptr},
  };
  // With several targets set the most capable one gives the word: AVX3 with AVX2 and SSE4 is
  // "avx512". No target at all gives null, which a caller must check before printing.
  for (const Case& c : cases) {
    const char* got = VectorLevelName(c.targets);
    if (c.name) {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.name);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
  EXPECT_NE(SupportedVectorTargets(), 0);
}

// ---------------------------------------------------------------------------------------
// USB block-size scaling.

TEST_F(EntryTest, BlockSizeScalingSkipsOneHundredAndOutOfRange) {
  const EntryEnvironment env = Env();
  // 9 and 1001 lie just outside the range and 1000 is still inside it; 100 percent would change
  // nothing, so the callback is not called.
  for (std::uint32_t p : {100u, 9u, 1001u, 50u, 1000u}) CfgUsbBlockSize(p, env.scaleUsbBlockSizes);
  EXPECT_EQ(scaled_, (std::vector<std::uint32_t>{50, 1000}));
}

// ---------------------------------------------------------------------------------------
// CPU policy.

TEST(CpuPolicyTest, PowerPolicyHoldsItsRequestFromFirstStartToLastStop) {
  FakeFacility fake(true);
  CpuPolicy policy;
  policy.Init(kCpuPolicyPower, 4, &fake);
  // Two starts make one power request. The first stop leaves the count at 1 and the request held;
  // the second brings it to 0 and gives the request back.
  policy.Streaming(true, 0, 0);
  policy.Streaming(true, 0, 5);
  policy.Streaming(false, 0, 0);
  EXPECT_EQ(fake.startPower, 1);
  EXPECT_EQ(fake.stopPower, 0);
  EXPECT_EQ(policy.StreamingCount(), 1);
  policy.Streaming(false, 0, 0);
  EXPECT_EQ(fake.stopPower, 1);
  // The count must not fall to -1 here, or the next start would only bring it back to 0.
  policy.Streaming(false, 0, 0);  // a stop without a start changes nothing
  EXPECT_EQ(policy.StreamingCount(), 0);
  EXPECT_EQ(fake.stopPower, 1);
  EXPECT_EQ(fake.startMonitor, 0);
}

TEST(CpuPolicyTest, UsageMonitorRunsUntilTheLastStreamStops) {
  FakeFacility fake;
  CpuPolicy policy;
  policy.Init(kCpuPolicyUsage, 4, &fake);
  policy.Streaming(true, 0, 0);
  policy.Streaming(true, 0, 0);
  policy.Streaming(false, 0, 0);
  EXPECT_EQ(fake.startMonitor, 1);
  EXPECT_EQ(fake.joinMonitor, 0);
  ASSERT_NE(fake.seen, nullptr);
  // The monitor is given the live counter: it reads 1 after two starts and one stop, and 0 once
  // the last stream has ended.
  EXPECT_EQ(fake.seen->load(), 1);
  policy.Streaming(false, 0, 0);
  EXPECT_EQ(fake.joinMonitor, 1);
  EXPECT_EQ(fake.seen->load(), 0);
}

// A negative latency keeps a camera out, while 0 lets it count.
TEST(CpuPolicyTest, CamerasOutsideThePolicyNeverCount) {
  struct Case {
    std::uint32_t policy;
    unsigned processors;
    std::uint64_t flags;
    std::int32_t latency;
    bool counts;
  };
  const Case cases[] = {
      {kCpuPolicyPower, 4, kModelNoCpuPolicy, 0, false},
      {kCpuPolicyPower, 4, 0, -1, false},
      {kCpuPolicyPower, 4, kModelNoUsageMonitor, 0, true},  // only the monitor skips it
      {kCpuPolicyUsage, 4, kModelNoUsageMonitor, 0, false},
      {kCpuPolicyUsage, 1, 0, 0, false},  // one processor: no monitor
      {kCpuPolicyUsage, 2, 0, 0, true},
      {kCpuPolicyNone, 4, 0, 0, false},
  };
  for (const Case& c : cases) {
    FakeFacility fake;
    CpuPolicy policy;
    policy.Init(c.policy, c.processors, &fake);
    policy.Streaming(true, c.flags, c.latency);
    EXPECT_EQ(policy.StreamingCount(), c.counts ? 1 : 0) << c.policy << " " << c.flags << " " << c.latency;
    // The sum covers both policies, as a counted camera starts either the power request or the
    // monitor.
    EXPECT_EQ(fake.startPower + fake.startMonitor, c.counts ? 1 : 0);
    // The stop passes the same flags and latency as the start, so a camera that was not counted is
    // not subtracted either.
    policy.Streaming(false, c.flags, c.latency);
    EXPECT_EQ(policy.StreamingCount(), 0);
  }
}

TEST_F(ProcessLogTest, PowerPolicyWithoutItsMechanismFallsBackToTheMonitor) {
  CaptureLog();
  TraceFlags = kTraceError | kTraceLocalTime;
  FakeFacility fake(false);
  CpuPolicy policy;
  policy.Init(kCpuPolicyPower, 4, &fake);
  EXPECT_EQ(policy.Policy(), kCpuPolicyUsage);
  EXPECT_EQ(Captured(), std::vector<std::string>{"InitDll: failed to init powrprof, force cpu policy to usage"});
  // A null facility is treated like one without power. This call follows the log comparison, so
  // whatever it logs does not disturb the expected line.
  policy.Init(kCpuPolicyPower, 4, nullptr);
  EXPECT_EQ(policy.Policy(), kCpuPolicyUsage);
}

TEST(CpuPolicyTest, LibraryEndStopsTheMonitorAndGivesBackThePowerRequest) {
  FakeFacility monitor;
  CpuPolicy usage;
  usage.Init(kCpuPolicyUsage, 4, &monitor);
  usage.Streaming(true, 0, 0);
  usage.Streaming(true, 0, 0);
  // Both streams are still running: Fini joins the monitor once and clears the count without
  // waiting for their stops.
  usage.Fini();
  EXPECT_EQ(monitor.joinMonitor, 1);
  EXPECT_EQ(usage.StreamingCount(), 0);

  FakeFacility power(true);
  CpuPolicy held;
  held.Init(kCpuPolicyPower, 4, &power);
  held.Streaming(true, 0, 0);
  held.Fini();
  EXPECT_EQ(power.stopPower, 1);
}

TEST(CpuPolicyTest, TheRealMonitorThreadStartsAndEnds) {
  // Declared before the policy, which uses it through a plain pointer, so it is destroyed after
  // it.
  const auto facility = MakeSystemCpuPolicyFacility();
  CpuPolicy policy;
  // Two processors are claimed whatever the machine has, because with one the monitor would not
  // start.
  policy.Init(kCpuPolicyUsage, 2, facility.get());
  policy.Streaming(true, 0, 0);
  EXPECT_EQ(policy.StreamingCount(), 1);
  policy.Streaming(false, 0, 0);  // joins the thread
  EXPECT_EQ(policy.StreamingCount(), 0);
}

TEST(CpuPolicyTest, BusyPercentFromSystemTimes) {
  CpuTimes a, b;
  // Only the total line is used, not cpu0. User is 100 + 5 = 105, idle is 800 + 20 = 820, and
  // kernel is 50 + 3 + 2 plus that idle time, 875.
  ASSERT_TRUE(ParseProcStat("cpu  100 5 50 800 20 3 2 0 0 0\ncpu0 1 2 3 4\n", b));
  EXPECT_EQ(b.user, 105u);
  EXPECT_EQ(b.idle, 820u);
  EXPECT_EQ(b.kernel, 875u);  // kernel time includes idle time
  // The total is user plus kernel, 105 + 875 = 980, with idle already inside kernel; 16000 / 980
  // is cut to 16.
  EXPECT_EQ(BusyPercent(a, b), 16u);  // (980 - 820) * 100 / 980
  // Equal samples have a total difference of 0; the answer is 0 rather than a division by zero.
  EXPECT_EQ(BusyPercent(b, b), 0u);
  EXPECT_FALSE(ParseProcStat("intr 1 2 3", a));
}

}  // namespace
}  // namespace vondra
