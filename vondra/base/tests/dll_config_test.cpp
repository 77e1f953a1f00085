// The library configuration: the 45 keys with their ranges, defaults and log lines, the
// ini rules, and the registry's precedence.
#include <functional>
#include <set>
#include <stdexcept>

#include "base/dll_config.h"
#include "platform/registry.h"
#include "test_support.h"

namespace vondra {
namespace {

using test::ProcessLogTest;
using test::TempDir;
using test::WriteText;

// Records what the configuration asks of its host instead of doing it. The timer requests are
// counted and each block size is kept in call order, so a test can tell one call from two and see
// which came last.
struct FakeActions final : ConfigActions {
  int preciseTimer = 0;
  std::vector<std::uint32_t> usbBlockSizes;
  void SetPreciseTimer() override { ++preciseTimer; }
  void UsbBlockSize(std::uint32_t percent) override { usbBlockSizes.push_back(percent); }
};

// Lower-case digits without a prefix, the form in which the LogLevel row writes its expected
// masks.
std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}
std::string Bool(bool b) { return b ? "true" : "false"; }
// Reads the process-wide trace word at the moment of the call, not a field of the configuration,
// so it must run before the next case sets that word again.
std::string Bit(std::uint32_t mask) { return (TraceWord() & mask) ? "1" : "0"; }

using Getter = std::function<std::string(const DllCfg&, const FakeActions&)>;

// One ini text and all it should cause. The lines are compared exactly: an empty list claims that
// nothing was logged, not that logging goes unchecked.
struct Case {
  std::string ini;                 // whole ini text
  std::string expect;              // the setting afterwards
  std::vector<std::string> lines;  // the log lines written (text after the stamp)
};

// One key with the value it has before any file is applied. Settings end up in DllCfg, in the
// trace word or in a call on the actions; the getter hides which, turning the result into text so
// that one loop can compare all rows.
struct KeyRow {
  std::string key;
  std::string defaultValue;
  Getter get;
  std::vector<Case> cases;
};

// Word before each case: debug level (so every key's line shows), SIMD and IPP allowed.
constexpr std::uint32_t kStartWord = kTraceDebug | kTraceSimd | kTraceIpp;

// The cases follow a few common rules. A number outside a key's range is moved to the nearest
// bound, and the bound is what gets logged: FrontEnd=5000 gives 1024. Text that does not convert
// to a number leaves the default and writes no line. Some keys log under another spelling than
// their own, such as "Defect" for EnableDefect, so the expected lines are spelled out.
std::vector<KeyRow> KeyTable() {
  // Each helper turns a pointer to a DllCfg member into a getter. There is one for each field
  // type, because a pointer to a member of one type does not convert to another.
  const auto u32 = [](std::uint32_t DllCfg::*f) {
    return [f](const DllCfg& c, const FakeActions&) { return std::to_string(c.*f); };
  };
  const auto i32 = [](std::int32_t DllCfg::*f) {
    return [f](const DllCfg& c, const FakeActions&) { return std::to_string(c.*f); };
  };
  const auto u16 = [](std::uint16_t DllCfg::*f) {
    return [f](const DllCfg& c, const FakeActions&) { return std::to_string(c.*f); };
  };
  const auto flag = [](bool DllCfg::*f) {
    return [f](const DllCfg& c, const FakeActions&) { return Bool(c.*f); };
  };
  // For keys that live only in the trace word; both arguments of the getter are ignored.
  const auto bit = [](std::uint32_t mask) { return [mask](const DllCfg&, const FakeActions&) { return Bit(mask); }; };
  // The common bool forms: numbers, "true", and any other text as false.
  const auto boolCases = [](const std::string& key, const std::string& logName, bool dflt) {
    const std::string line = "DllCfg: " + logName + " = ";
    // The first case writes the opposite of the default, so it can pass only if the key is really
    // read. For VFlip, which defaults to false, that is "VFlip=1", expecting true and the line
    // "DllCfg: VFlip = 1". The case "-3" shows that a nonzero number counts as true, and "TRUE"
    // that the word compares with case.
    return std::vector<Case>{
        {key + "=" + (dflt ? "0" : "1") + "\n", Bool(!dflt), {line + (dflt ? "0" : "1")}},
        {key + "=true\n", "true", {line + "1"}},
        {key + "=-3\n", "true", {line + "1"}},
        {key + "=yes\n", "false", {line + "0"}},
        {key + "=TRUE\n", "false", {line + "0"}},
        {key + "=\n", Bool(dflt), {}},  // empty: absent
    };
  };

  // The LogLevel row looks at the bits 0x18300 together: 0x100 is the error level, 0x200 debug and
  // 0x8000 verbose, and the reserved value adds 0x10000 to verbose. The start word already has
  // debug on, so the texts that name no level ("0", "none", "5") are expected to leave 200, while
  // "error" must also clear the debug bit to give 100.
  return {
      {"LogLevel", "200", [](const DllCfg&, const FakeActions&) { return Hex(TraceWord() & 0x18300); },
       {
           {"LogLevel=1\n", "100", {}},
           {"LogLevel=2\n", "200", {}},
           {"LogLevel=3\n", "8000", {}},
           {"LogLevel=4\n", "8000", {}},
           {"LogLevel=3841649\n", "18000", {}},  // the reserved value 0x3a9e71
           {"LogLevel=DEBUG\n", "200", {}},
           {"LogLevel=Error\n", "100", {}},
           {"LogLevel=verbose\n", "8000", {}},
           {"LogLevel=0X3A9E71\n", "18000", {}},
           {"LogLevel=0\n", "200", {}},
           {"LogLevel=none\n", "200", {}},
           {"LogLevel=5\n", "200", {}},
       }},
      {"LogDefect", "0", bit(kTraceDefect),
       {{"LogDefect=7\n", "1", {"DllCfg: LogDefect = 7"}},
        {"LogDefect=0\n", "0", {"DllCfg: LogDefect = 0"}},
        {"LogDefect=on\n", "0", {}}}},
      {"LogLut", "0", bit(kTraceLut),
       {{"LogLut=1\n", "1", {"DllCfg: LogLut = 1"}}, {"LogLut=-1\n", "0", {}}}},
      {"FrameRateHistogramV2", "0", u32(&DllCfg::frameRateHistogramV2),
       {{"FrameRateHistogramV2=6\n", "6", {"DllCfg: FrameRateHistogramV2 = 6"}},
        {"FrameRateHistogramV2=4294967295\n", "4294967295", {"DllCfg: FrameRateHistogramV2 = 4294967295"}},
        {"FrameRateHistogramV2=4294967296\n", "0", {}},  // does not convert
        {"FrameRateHistogramV2=6x\n", "0", {}}}},
      {"CfgEEPROM", "false", flag(&DllCfg::cfgEEPROM),
       {{"CfgEEPROM=true\n", "true", {"DllCfg: CfgEEPROM = true"}},
        {"CfgEEPROM=1\n", "true", {"DllCfg: CfgEEPROM = true"}},
        {"CfgEEPROM=yes\n", "false", {"DllCfg: CfgEEPROM = false"}}}},
      {"AddrEEPROM", "0", u32(&DllCfg::addrEEPROM),
       {{"CfgEEPROM=true\nAddrEEPROM=256\n", "256", {"DllCfg: CfgEEPROM = true", "DllCfg: AddrEEPROM = 256"}},
        {"AddrEEPROM=256\n", "0", {}},  // read only for a configuration in the EEPROM
        {"CfgEEPROM=false\nAddrEEPROM=256\n", "0", {"DllCfg: CfgEEPROM = false"}}}},
      {"CfgIni", "", [](const DllCfg& c, const FakeActions&) { return c.cfgIni; },
       {{"CfgIni=/data/cams\n", "/data/cams", {"DllCfg: CfgIni = /data/cams"}}, {"CfgIni=\n", "", {}}}},
      {"DisableSIMD", "1", bit(kTraceSimd),
       {{"DisableSIMD=1\n", "1", {}},
        {"DisableSIMD=3824753\n", "0", {"DllCfg: DisableSIMD"}},
        {"DisableSIMD=0x3A5C71\n", "1", {}}}},  // the ini reader reads decimal digits only
      {"DisableIPP", "1", bit(kTraceIpp),
       {{"DisableIPP=3824753\n", "0", {"DllCfg: DisableIPP"}}, {"DisableIPP=3824754\n", "1", {}}}},
      {"IspEnable", "0", i32(&DllCfg::ispEnable),
       {{"IspEnable=-5\n", "-1", {"DllCfg: IspEnable = -1"}},
        {"IspEnable=1\n", "1", {"DllCfg: IspEnable = 1"}},
        {"IspEnable=9\n", "1", {"DllCfg: IspEnable = 1"}},
        {"IspEnable=+1\n", "1", {"DllCfg: IspEnable = 1"}}}},
      {"CpuLatency", "0", i32(&DllCfg::cpuLatency),
       {{"CpuLatency=-3\n", "-3", {}},
        {"CpuLatency=-2147483648\n", "-2147483648", {}},
        {"CpuLatency=2147483648\n", "0", {}}}},
      {"CpuPolicy", "1", u32(&DllCfg::cpuPolicy),
       {{"CpuPolicy=7\n", "2", {"DllCfg: CpuPolicy = 2"}}, {"CpuPolicy=0\n", "0", {"DllCfg: CpuPolicy = 0"}}}},
      {"SetPreciseTimer", "0", [](const DllCfg&, const FakeActions& a) { return std::to_string(a.preciseTimer); },
       {{"SetPreciseTimer=true\n", "1", {"DllCfg: SetPreciseTimer = 1"}},
        {"SetPreciseTimer=0\n", "0", {"DllCfg: SetPreciseTimer = 0"}}}},
      {"EnableDefect", "true", flag(&DllCfg::enableDefect),
       {{"EnableDefect=0\n", "false", {"DllCfg: Defect = 0"}}, {"EnableDefect=no\n", "false", {"DllCfg: Defect = 0"}}}},
      {"ZeroPadding", "false", flag(&DllCfg::zeroPadding), boolCases("ZeroPadding", "ZeroPadding", false)},
      {"AssertRaw", "false", flag(&DllCfg::assertRaw), boolCases("AssertRaw", "AssertRaw", false)},
      {"SlowUsbGrab", "4294967295", u32(&DllCfg::slowUsbGrab),
       {{"SlowUsbGrab=5\n", "5", {"DllCfg: SlowUsbGrab = 5"}}}},
      {"FrontEnd", "4", u32(&DllCfg::frontEnd),
       {{"FrontEnd=8\n", "8", {"DllCfg: frontend = 8"}},
        {"FrontEnd=1\n", "2", {"DllCfg: frontend = 2"}},
        {"FrontEnd=5000\n", "1024", {"DllCfg: frontend = 1024"}},
        {"FrontEnd =  8 \n", "8", {"DllCfg: frontend = 8"}},
        {"FrontEnd=-8\n", "4", {}},
        {"FrontEnd=eight\n", "4", {}},
        {"frontend=8\n", "4", {}},  // keys compare with case
        {"[DllCfg]\nFrontEnd=8\n", "4", {}},
        {"[FrontEnd]\nx=8\n", "4", {}}}},
      {"BackEnd", "3", u32(&DllCfg::backEnd),
       {{"BackEnd=0\n", "2", {"DllCfg: backend = 2"}}, {"BackEnd=1025\n", "1024", {"DllCfg: backend = 1024"}}}},
      {"RealTime", "0", u32(&DllCfg::realTime), {{"RealTime=3\n", "2", {"DllCfg: realtime = 2"}}}},
      {"Raw2", "false", flag(&DllCfg::raw2),
       {{"Raw2=true\n", "true", {"DllCfg: raw2 = true"}}, {"Raw2=0\n", "false", {"DllCfg: raw2 = false"}}}},
      {"IspGamma", "true", flag(&DllCfg::ispGamma), boolCases("IspGamma", "IspGamma", true)},
      {"IspMatrix", "true", flag(&DllCfg::ispMatrix), boolCases("IspMatrix", "IspMatrix", true)},
      {"IspWB", "true", flag(&DllCfg::ispWB), boolCases("IspWB", "IspWB", true)},
      {"PipelineMatrix", "true", flag(&DllCfg::pipelineMatrix), boolCases("PipelineMatrix", "PipelineMatrix", true)},
      {"PipelineWB", "true", flag(&DllCfg::pipelineWB), boolCases("PipelineWB", "PipelineWB", true)},
      {"ThisMatrix", "true", flag(&DllCfg::thisMatrix), boolCases("ThisMatrix", "ThisMatrix", true)},
      {"TempTint", "true", flag(&DllCfg::tempTint), boolCases("TempTint", "TempTint", true)},
      {"VFlip", "false", flag(&DllCfg::vFlip), boolCases("VFlip", "VFlip", false)},
      {"HFlip", "false", flag(&DllCfg::hFlip), boolCases("HFlip", "HFlip", false)},
      {"FlushTriggerSync", "1", u32(&DllCfg::flushTriggerSync),
       {{"FlushTriggerSync=2\n", "2", {"DllCfg: FlushTriggerSync = 2"}},
        {"FlushTriggerSync=0\n", "0", {"DllCfg: FlushTriggerSync = 0"}}}},
      {"UsbBlockSize", "",
       [](const DllCfg& c, const FakeActions& a) {
         // Joins the recorded calls and the stored setting, so both are checked at once:
         // UsbBlockSize=5 must reach the action and the field as 10, giving "10;last 10". With no
         // call the text is empty, which makes the default mean that the action was not called.
         std::string s;
         for (auto p : a.usbBlockSizes) s += std::to_string(p) + ";";
         return s.empty() ? s : s + "last " + std::to_string(c.usbBlockSize);
       },
       {{"UsbBlockSize=50\n", "50;last 50", {}},
        {"UsbBlockSize=5\n", "10;last 10", {}},
        {"UsbBlockSize=2000\n", "1000;last 1000", {}}}},
      {"SupportWifi", "false", flag(&DllCfg::supportWifi), boolCases("SupportWifi", "SupportWifi", false)},
      {"CheckPacket", "false", flag(&DllCfg::checkPacket), boolCases("CheckPacket", "CheckPacket", false)},
      {"GigeBusy", "false", flag(&DllCfg::gigeBusy), boolCases("GigeBusy", "GigeBusy", false)},
      {"DrvTime", "false", flag(&DllCfg::drvTime), boolCases("DrvTime", "DrvTime", false)},
      {"GvcpRetry", "0", u16(&DllCfg::gvcpRetry),
       {{"GvcpRetry=1\n", "2", {"DllCfg: GvcpRetry = 2"}}, {"GvcpRetry=9\n", "8", {"DllCfg: GvcpRetry = 8"}}}},
      {"GvcpTimeout", "0", u16(&DllCfg::gvcpTimeout),
       {{"GvcpTimeout=0\n", "3", {"DllCfg: GvcpTimeout = 3"}},
        {"GvcpTimeout=100\n", "75", {"DllCfg: GvcpTimeout = 75"}}}},
      {"GvcpResendTrigger", "5", u16(&DllCfg::gvcpResendTrigger),
       {{"GvcpResendTrigger=11\n", "10", {"DllCfg: GvcpResendTrigger = 10"}},
        {"GvcpResendTrigger=0\n", "0", {"DllCfg: GvcpResendTrigger = 0"}}}},
      {"GvspWaitPercent", "1", u16(&DllCfg::gvspWaitPercent),
       {{"GvspWaitPercent=101\n", "100", {"DllCfg: GvspWaitPercent = 100"}}}},
      {"GvcpLost", "0",
       [](const DllCfg& c, const FakeActions&) { return std::to_string(c.gvcpLost.load()); },
       {{"GvcpLost=10001\n", "10000", {"DllCfg: GvcpLost = 10000"}}, {"GvcpLost=250\n", "250", {"DllCfg: GvcpLost = 250"}}}},
      {"GvspLost", "0",
       [](const DllCfg& c, const FakeActions&) { return std::to_string(c.gvspLost.load()); },
       {{"GvspLost=70000\n", "10000", {"DllCfg: GvspLost = 10000"}}}},
      {"GvspForwardLost", "50", u16(&DllCfg::gvspForwardLost),
       {{"GvspForwardLost=9\n", "10", {"DllCfg: GvspForwardLost = 10"}},
        {"GvspForwardLost=101\n", "100", {"DllCfg: GvspForwardLost = 100"}}}},
      {"GvspForwardLostNum", "0", i32(&DllCfg::gvspForwardLostNum),
       {{"GvspForwardLostNum=-4\n", "-4", {"DllCfg: GvspForwardLostNum = -4"}}}},
      {"GigeDebug", "0", bit(kTraceGige),
       {{"GigeDebug=1\n", "1", {"DllCfg: GigeDebug = 1"}}, {"GigeDebug=false\n", "0", {"DllCfg: GigeDebug = 0"}}}},
  };
}

// Keeps one configuration for a test and the way to run an ini text through the real reader. The
// registry tests build on it, so their ini pass is the same one.
class DllCfgTest : public ProcessLogTest {
 protected:
  // Applies an ini text to a fresh configuration; answers the DllCfg lines written.
  std::vector<std::string> ApplyIni(const std::string& text, FakeActions& actions) {
    // Each call overwrites the same file. The configuration is not reset here: a test that applies
    // several texts calls Reset between them where an earlier setting would disturb the result.
    const std::string path = dir_ / "libvondra.ini";
    WriteText(path, text);
    // Captured returns the lines of the whole test so far, so the count taken here marks where the
    // new ones begin. With 3 lines before and 5 after, the last 2 are returned.
    const std::size_t before = Captured().size();
    // The loaded file is a temporary that lives until ApplyDllCfg has returned. A malformed text
    // throws from the loader before any setting changes.
    ApplyDllCfg(*LoadIniConfig(path), cfg_, actions);
    const auto all = Captured();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  // The test framework builds a new fixture for each test, so this starts at its defaults every
  // time. The trace word is process-wide and does not, which is why tests that depend on it assign
  // it themselves.
  DllCfg cfg_;
};

TEST_F(DllCfgTest, EveryKeyWithItsRangeDefaultAndLogLine) {
  CaptureLog();
  const auto table = KeyTable();
  std::set<std::string> keys;
  for (const KeyRow& row : table) keys.insert(row.key);
  // The set drops repeated names and the table does not, so the two checks together prove 45
  // different keys with one row each.
  EXPECT_EQ(keys.size(), 45u);
  EXPECT_EQ(table.size(), 45u);

  for (const KeyRow& row : table) {
    SCOPED_TRACE(row.key);
    cfg_.Reset();
    // Reset covers only the configuration. Assigning the whole trace word also removes bits that
    // the previous row switched on, such as those of LogDefect or GigeDebug.
    TraceFlags = kStartWord | kTraceLocalTime;
    FakeActions untouched;
    // Nothing has been applied yet, so this reads the built-in default, with a recorder that has
    // seen no calls.
    EXPECT_EQ(row.get(cfg_, untouched), row.defaultValue) << "default";
    for (const Case& c : row.cases) {
      SCOPED_TRACE(c.ini);
      // Without a fresh start for each case, a text that should be ignored would show the value of
      // the case before it.
      cfg_.Reset();
      TraceFlags = kStartWord | kTraceLocalTime;
      FakeActions actions;
      const auto lines = ApplyIni(c.ini, actions);
      EXPECT_EQ(row.get(cfg_, actions), c.expect);
      // The whole list must match, so an extra line fails the case as a missing one does.
      EXPECT_EQ(lines, c.lines);
    }
  }
}

TEST_F(DllCfgTest, KeysApplyInTheirFixedOrder) {
  CaptureLog();
  TraceFlags = kStartWord | kTraceLocalTime;
  FakeActions actions;
  // Written in reverse; the lines come in the order of the table.
  const auto lines = ApplyIni("GigeDebug=1\nHFlip=1\nFrontEnd=8\nCpuPolicy=0\nLogDefect=1\n", actions);
  // The order matters beyond the log: AddrEEPROM counts only once CfgEEPROM has been applied, and
  // the level decides which later lines show.
  EXPECT_EQ(lines, (std::vector<std::string>{"DllCfg: LogDefect = 1", "DllCfg: CpuPolicy = 0", "DllCfg: frontend = 8",
                                             "DllCfg: HFlip = 1", "DllCfg: GigeDebug = 1"}));
}

TEST_F(DllCfgTest, LinesFollowTheLevelTheFileItselfSets) {
  CaptureLog();
  TraceFlags = kTraceLocalTime;  // no level: nothing shows until LogLevel turns debug on
  FakeActions actions;
  // LogLevel stands last in the text, yet the frontend line shows, so the level is applied before
  // the other keys and not where it is written.
  EXPECT_EQ(ApplyIni("FrontEnd=8\nLogLevel=debug\n", actions), std::vector<std::string>{"DllCfg: frontend = 8"});
  // Takes away the debug level that the first text switched on; the second must be judged by its
  // own level. Error is below the class of these lines, so none is expected.
  TraceFlags = kTraceLocalTime;
  EXPECT_TRUE(ApplyIni("LogLevel=error\nFrontEnd=8\n", actions).empty());
}

TEST(IniReader, MalformedFilesAreRejectedWhole) {
  // Most of these texts open with a valid line. The loader must still throw for the file as a
  // whole and not hand back the part before the mistake.
  const char* texts[] = {
      "FrontEnd=8\nFrontEnd=9\n",          // duplicate key
      "FrontEnd=8\nBackEnd 9\n",           // no "="
      "FrontEnd=8\n=9\n",                  // no key
      "FrontEnd=8\n[DllCfg\nBackEnd=9\n",  // unmatched "["
      "[A]\nx=1\n[A]\ny=2\n",              // duplicate section
      "FrontEnd=8\n[FrontEnd]\nx=1\n",     // a section named like a key
  };
  TempDir dir;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    WriteText(dir / "libvondra.ini", text);
    EXPECT_THROW(LoadIniConfig(dir / "libvondra.ini"), std::runtime_error);
  }
  // A missing file raises the same exception type as a malformed one, so a caller of the loader
  // has to expect both.
  EXPECT_THROW(LoadIniConfig(dir / "missing.ini"), std::runtime_error);
}

TEST(IniReader, CommentsBlankLinesAndSectionsAreAccepted) {
  TempDir dir;
  // The value carries spaces and a carriage return that must be trimmed before it converts. The
  // second FrontEnd stands inside a section, so it is no duplicate of the first.
  WriteText(dir / "libvondra.ini", "; comment\n# comment\n\n  FrontEnd = 8  \r\n[DllCfg]\nBackEnd=9\nFrontEnd=7\n");
  const auto ini = LoadIniConfig(dir / "libvondra.ini");
  // The 8 from the top of the file counts, not the 7 from the section.
  EXPECT_EQ(ini->UInt("FrontEnd", 2, 1024), 8u);
  // BackEnd exists only inside the section, so the lookup reports it as absent, which is distinct
  // from any number.
  EXPECT_EQ(ini->UInt("BackEnd", 2, 1024), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// The registry pass after the ini pass.

class RegistryCfgTest : public DllCfgTest {
 protected:
  RegistryCfgTest() : hklm_("VONDRA_HKLM_DIR", hklmDir_.Path()) {}
  // A failed assertion here leaves only this helper, not the test that called it.
  void Set(const char* name, const platform::RegValue& v) {
    ASSERT_EQ(platform::RegistryStore::SetValue(platform::RegRoot::LocalMachine, "SYSTEM", name, v), 0u);
  }
  // Both passes as the library entry runs them.
  void ApplyBoth(const std::string& ini, FakeActions& actions) {
    // The ini pass runs first and the registry pass writes to the same configuration, which is how
    // a registry value comes to replace an ini value.
    ApplyIni(ini, actions);
    const auto reg = OpenRegistryConfig("SYSTEM");
    // OpenRegistryConfig gives null while the key does not exist, so a test must Set at least one
    // value before it calls this. The assertion returns before the null would be dereferenced.
    ASSERT_NE(reg, nullptr);
    ApplyDllCfg(*reg, cfg_, actions);
  }

  // Must stay declared before hklm_: members are built in this order, and the constructor passes
  // this directory's path to the variable. They are destroyed in reverse, so the directory
  // outlasts the override.
  TempDir hklmDir_;
  test::ScopedEnv hklm_;
};

// The fixture's registry directory is new and nothing was Set, so there is no key to open.
TEST_F(RegistryCfgTest, NoSystemKeyMeansNoRegistryPass) { EXPECT_EQ(OpenRegistryConfig("SYSTEM"), nullptr); }

// One pass over many value types at once. Where the registry holds a usable value it must win over
// the ini text; where the type is wrong or the text empty, the ini value must survive.
TEST_F(RegistryCfgTest, RegistryValuesWinAndFollowTheirTypes) {
  using platform::RegValue;
  CaptureLog();
  TraceFlags = kStartWord | kTraceLocalTime;
  Set("FrontEnd", RegValue::Dword(6));
  Set("BackEnd", RegValue::String("5"));         // numbers must be REG_DWORD
  Set("RealTime", RegValue::Qword(1));           // ... of exactly four bytes
  Set("IspEnable", RegValue::Dword(0xFFFFFFFB)); // -5, clamped
  Set("HFlip", RegValue::String("true"));
  // As in the ini file, text other than "true" reads as false and is not an error.
  Set("VFlip", RegValue::String("yes"));
  Set("ZeroPadding", RegValue::Dword(2));
  Set("AssertRaw", RegValue::String(""));        // empty text: absent
  Set("LogLevel", RegValue::String("Verbose"));
  Set("CfgIni", RegValue::String("/reg/cams"));
  // Zero is a value, not an absence: it must switch off what the ini text switches on. GigeDebug
  // below checks the same for a trace bit.
  Set("CfgEEPROM", RegValue::Dword(0));
  Set("GigeDebug", RegValue::Dword(0));
  Set("DisableSIMD", RegValue::Dword(kDisableMagic));
  Set("cpupolicy", RegValue::Dword(9));          // registry names ignore case
  Set("UsbBlockSize", RegValue::Dword(200));
  Set("GvspLost", RegValue::Dword(70000));
  FakeActions actions;
  ApplyBoth(
      "FrontEnd=8\nBackEnd=9\nRealTime=2\nAssertRaw=1\nLogLevel=error\nCfgIni=/ini/cams\nCfgEEPROM=true\n"
      "GigeDebug=1\nUsbBlockSize=50\n",
      actions);
  const DllCfg& c = cfg_;
  EXPECT_EQ(c.frontEnd, 6u);
  // The registry holds BackEnd as text and RealTime in eight bytes, so both keep what the ini gave
  // them, 9 and 2.
  EXPECT_EQ(c.backEnd, 9u);
  EXPECT_EQ(c.realTime, 2u);
  EXPECT_EQ(c.ispEnable, -1);
  EXPECT_TRUE(c.hFlip);
  EXPECT_FALSE(c.vFlip);
  EXPECT_TRUE(c.zeroPadding);
  EXPECT_TRUE(c.assertRaw);
  // Compares all the level bits, so it also proves that verbose replaced the ini's error level and
  // was not added to it.
  EXPECT_EQ(TraceWord() & kTraceLevelBits, kTraceVerbose);
  EXPECT_EQ(c.cfgIni, "/reg/cams");
  EXPECT_FALSE(c.cfgEEPROM);
  // Three bits in one look: the registry's 0 cleared the GigE bit that the ini had set, the magic
  // number cleared SIMD, and IPP, which neither source mentions, remains from the start word.
  EXPECT_EQ(TraceWord() & (kTraceGige | kTraceSimd | kTraceIpp), kTraceIpp);
  EXPECT_EQ(c.cpuPolicy, 2u);
  EXPECT_EQ(actions.usbBlockSizes, (std::vector<std::uint32_t>{50, 200}));  // once per pass
  // 70000 must be limited before it is narrowed: cut to 16 bits it would be 4464, which lies
  // inside the range and would go unnoticed.
  EXPECT_EQ(c.gvspLost.load(), 10000);
}

// The address comes from the registry and the switch from the ini file, so the registry pass must
// look at the configuration as the ini pass left it.
TEST_F(RegistryCfgTest, EepromAddressTakenWhileTheEepromSwitchIsOn) {
  Set("AddrEEPROM", platform::RegValue::Dword(512));
  FakeActions actions;
  ApplyBoth("CfgEEPROM=true\n", actions);
  EXPECT_EQ(cfg_.addrEEPROM, 512u);

  // Without this the switch would still be on from the first half. Now neither source sets it, so
  // both the 256 of the ini and the 512 of the registry are ignored.
  cfg_.Reset();
  ApplyBoth("AddrEEPROM=256\n", actions);
  EXPECT_EQ(cfg_.addrEEPROM, 0u);
}

TEST_F(RegistryCfgTest, ANonTextCfgIniDoesNotReplaceTheIniValue) {
  // A number where text belongs counts as absent and must not blank or replace the path.
  Set("CfgIni", platform::RegValue::Dword(1));
  FakeActions actions;
  ApplyBoth("CfgIni=/ini/cams\n", actions);
  EXPECT_EQ(cfg_.cfgIni, "/ini/cams");
}

}  // namespace
}  // namespace vondra
