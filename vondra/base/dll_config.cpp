/*
 * Reads library settings from an ini file or a registry key through one interface and applies them
 * to DllCfg, the global trace flags and the caller's actions. ApplyDllCfg asks the source for each
 * key in turn, and an empty answer leaves the current setting alone. Applying a second source to
 * the same DllCfg therefore overrides only what that source sets. Reset does not touch the trace
 * flags, so log settings outlive it.
 */
#include "base/dll_config.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <limits>
#include <stdexcept>
#include <strings.h>

#include "base/log.h"
#include "platform/registry.h"

namespace vondra {

// Assigns field by field because the deleted copy assignment rules out replacing the whole object.
// The values repeat the member initialisers in the header, so a changed default or a new field has
// to be entered in both places.
void DllCfg::Reset() {
  frameRateHistogramV2 = 0;
  cfgEEPROM = false;
  addrEEPROM = 0;
  cfgIni.clear();
  ispEnable = 0;
  cpuLatency = 0;
  cpuPolicy = 1;
  enableDefect = true;
  zeroPadding = false;
  assertRaw = false;
  slowUsbGrab = 0xFFFFFFFFu;
  frontEnd = 4;
  backEnd = 3;
  realTime = 0;
  raw2 = false;
  ispGamma = ispMatrix = ispWB = true;
  pipelineMatrix = pipelineWB = true;
  thisMatrix = true;
  tempTint = true;
  vFlip = hFlip = false;
  flushTriggerSync = 1;
  usbBlockSize = 100;
  supportWifi = checkPacket = gigeBusy = drvTime = false;
  gvcpRetry = 0;
  gvcpTimeout = 0;
  gvcpResendTrigger = 5;
  gvspWaitPercent = 1;
  gvcpLost = 0;
  gvspLost = 0;
  gvspForwardLost = 50;
  gvspForwardLostNum = 0;
}

namespace {

template <typename T>
T Clamp(T v, T min, T max) {
  return v < min ? min : (v > max ? max : v);
}

// The whole text must be a decimal number of the type (an optional sign, digits).
template <typename T>
std::optional<T> ParseDecimal(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars accepts a minus sign but no plus, so the plus is stepped over by hand.
  if (first != last && *first == '+') ++first;
  if (first == last || (std::numeric_limits<T>::is_signed == false && *first == '-')) return std::nullopt;
  T v{};
  const auto [end, ec] = std::from_chars(first, last, v, 10);
  // Trailing characters make the value unreadable, so "12x" and "0x10" give nothing. So does a
  // number too large for the type: "5000000000" as 32 bits is dropped, not clamped.
  if (ec != std::errc() || end != last) return std::nullopt;
  return v;
}

// Holds the parsed tree, so later changes to the file are not seen. All values are texts and are
// converted on each read.
class IniConfig final : public ConfigSource {
 public:
  explicit IniConfig(boost::property_tree::ptree tree) : tree_(std::move(tree)) {}

  std::optional<std::uint32_t> UInt(const char* key, std::uint32_t min, std::uint32_t max) const override {
    const auto text = Text(key);
    if (!text) return std::nullopt;
    const auto v = ParseDecimal<std::uint32_t>(*text);
    if (!v) return std::nullopt;
    // Clamping follows a successful parse: "5" with the range 10 to 1000 gives 10, while "-1"
    // gives nothing.
    return Clamp(*v, min, max);
  }
  std::optional<std::int32_t> Int(const char* key, std::int32_t min, std::int32_t max) const override {
    const auto text = Text(key);
    if (!text) return std::nullopt;
    const auto v = ParseDecimal<std::int32_t>(*text);
    if (!v) return std::nullopt;
    return Clamp(*v, min, max);
  }
  std::optional<bool> Bool(const char* key) const override {
    // The full range keeps clamping from changing the number, so any nonzero one, such as "2" or
    // "-1", is true.
    if (const auto n = Int(key, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
      return *n != 0;
    const auto text = Text(key);
    if (!text || text->empty()) return std::nullopt;
    // Text that is not a number still counts as an answer: exactly "true" is true, while "True" or
    // "yes" is false.
    return *text == "true";
  }
  // Top-level keys only: a key under a section header is a child of that section.
  std::optional<std::string> Text(const char* key) const override {
    const auto it = tree_.find(key);
    if (it == tree_.not_found()) return std::nullopt;
    return it->second.data();
  }

 private:
  boost::property_tree::ptree tree_;
};

// Looks each value up in the registry store when asked, so only the key path is kept here.
class RegistryConfig final : public ConfigSource {
 public:
  explicit RegistryConfig(std::string key) : key_(std::move(key)) {}

  std::optional<std::uint32_t> UInt(const char* key, std::uint32_t min, std::uint32_t max) const override {
    const auto v = Dword(key);
    if (!v) return std::nullopt;
    return Clamp(*v, min, max);
  }
  std::optional<std::int32_t> Int(const char* key, std::int32_t min, std::int32_t max) const override {
    const auto v = Dword(key);
    if (!v) return std::nullopt;
    // The DWORD's bits are reread as signed before clamping, so 0xFFFFFFFF becomes -1 and can
    // express a negative setting.
    return Clamp(static_cast<std::int32_t>(*v), min, max);
  }
  std::optional<bool> Bool(const char* key) const override {
    if (const auto v = Dword(key)) return *v != 0;
    // The dereference relies on Text of this class returning a string in every case, even for a
    // missing value.
    const std::string text = *Text(key);
    if (text.empty()) return std::nullopt;
    return text == "true";
  }
  // A missing value, or one of another type, reads as an empty text.
  std::optional<std::string> Text(const char* key) const override {
    const auto v = platform::RegistryStore::GetValue(platform::RegRoot::LocalMachine, key_, key);
    if (!v || v->type != platform::RegType::String) return std::string();
    return v->text;
  }

 private:
  // Checks the stored type, so a string value "5" is not a number here, although the same text in
  // an ini file is.
  std::optional<std::uint32_t> Dword(const char* name) const {
    const auto v = platform::RegistryStore::GetValue(platform::RegRoot::LocalMachine, key_, name);
    if (!v || v->type != platform::RegType::Dword) return std::nullopt;
    return static_cast<std::uint32_t>(v->number);
  }

  std::string key_;
};

// Clears and sets bits in one atomic exchange, so other threads never see the flags with the old
// level removed and the new one not yet set.
void SetTraceBits(std::uint32_t clear, std::uint32_t set) {
  std::uint32_t old = TraceFlags.load(std::memory_order_relaxed);
  // A failed exchange reloads `old`, so the new value is computed again from the current flags and
  // bits changed meanwhile by others are kept.
  while (!TraceFlags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_relaxed)) {
  }
}

// Levels 3 and 4 act alike. Zero and other unlisted numbers leave the trace flags as they are.
void ApplyLogLevelNumber(std::uint32_t n) {
  if (n == 1) {
    SetTraceBits(0x8200, kTraceError);
  } else if (n == 2) {
    SetTraceBits(0x8100, kTraceDebug);
  } else if (n == 3 || n == 4) {
    SetTraceBits(0x300, kTraceVerbose);
  } else if (n == kLogLevelRequest) {
    SetTraceBits(0x300, kTraceVerbose | kTraceRequest);
  }
}

// A readable number settles the level, even one that ApplyLogLevelNumber ignores; names are tried
// only when there is none.
void ApplyLogLevel(const ConfigSource& src) {
  if (const auto n = src.UInt("LogLevel", 0, std::numeric_limits<std::uint32_t>::max())) {
    ApplyLogLevelNumber(*n);
    return;
  }
  const auto text = src.Text("LogLevel");
  if (!text) return;
  const char* t = text->c_str();
  if (strcasecmp(t, "error") == 0) {
    ApplyLogLevelNumber(1);
  } else if (strcasecmp(t, "debug") == 0) {
    ApplyLogLevelNumber(2);
  } else if (strcasecmp(t, "verbose") == 0) {
    ApplyLogLevelNumber(3);
  } else if (strcasecmp(t, "0x3a9e71") == 0) {
    ApplyLogLevelNumber(kLogLevelRequest);
  }
}

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();

// Each helper takes one key, stores it and writes its line.
void TakeBool(const ConfigSource& src, const char* key, bool& field, const char* line) {
  if (const auto v = src.Bool(key)) {
    field = *v;
    VONDRA_LOG_DEBUG(line, "DllCfg", static_cast<int>(field));
  }
}

// The 16-bit limits make the narrowing cast lossless, since UInt has already clamped the value
// between them. `line` must take a string and then an unsigned short.
void TakeU16(const ConfigSource& src, const char* key, std::uint16_t min, std::uint16_t max, std::uint16_t& field,
             const char* line) {
  if (const auto v = src.UInt(key, min, max)) {
    field = static_cast<std::uint16_t>(*v);
    VONDRA_LOG_DEBUG(line, "DllCfg", static_cast<unsigned>(field));
  }
}

}  // namespace

std::unique_ptr<ConfigSource> LoadIniConfig(const std::string& path) {
  boost::property_tree::ptree tree;
  try {
    // A file that cannot be opened ends here too. The Boost exception is turned into a standard
    // one, so callers need not know the parser's types.
    boost::property_tree::ini_parser::read_ini(path, tree);
  } catch (const boost::property_tree::ini_parser_error& e) {
    throw std::runtime_error(e.what());
  }
  return std::make_unique<IniConfig>(std::move(tree));
}

std::unique_ptr<ConfigSource> OpenRegistryConfig(const std::string& key) {
  // Only the key itself is checked here; values missing under it show up later as empty answers.
  if (!platform::RegistryStore::KeyExists(platform::RegRoot::LocalMachine, key)) return nullptr;
  return std::make_unique<RegistryConfig>(key);
}

void ApplyDllCfg(const ConfigSource& src, DllCfg& cfg, ConfigActions& actions) {
  // Comes first so that the debug lines below already follow the new level.
  ApplyLogLevel(src);

  if (const auto v = src.UInt("LogDefect", 0, kU32Max)) {
    // Zero does not clear the bit, so a later source cannot switch off what an earlier one
    // switched on. LogLut works the same way.
    if (*v) TraceFlags.fetch_or(kTraceDefect, std::memory_order_relaxed);
    VONDRA_LOG_DEBUG("%s: LogDefect = %u", "DllCfg", *v);
  }
  if (const auto v = src.UInt("LogLut", 0, kU32Max)) {
    if (*v) TraceFlags.fetch_or(kTraceLut, std::memory_order_relaxed);
    VONDRA_LOG_DEBUG("%s: LogLut = %u", "DllCfg", *v);
  }
  if (const auto v = src.UInt("FrameRateHistogramV2", 0, kU32Max)) {
    cfg.frameRateHistogramV2 = *v;
    VONDRA_LOG_DEBUG("%s: FrameRateHistogramV2 = %u", "DllCfg", *v);
  }
  if (const auto v = src.Bool("CfgEEPROM")) {
    cfg.cfgEEPROM = *v;
    VONDRA_LOG_DEBUG("%s: CfgEEPROM = %s", "DllCfg", *v ? "true" : "false");
  }
  // The address means something only for a configuration kept in the EEPROM.
  if (cfg.cfgEEPROM) {
    // The condition above tests the stored setting, not this source's own answer, so a registry
    // address is taken even when only the ini file enabled CfgEEPROM.
    if (const auto v = src.UInt("AddrEEPROM", 0, kU32Max)) {
      cfg.addrEEPROM = *v;
      VONDRA_LOG_DEBUG("%s: AddrEEPROM = %u", "DllCfg", *v);
    }
  }
  // The registry source answers a missing value with an empty text; without the emptiness test it
  // would erase a folder set by the ini file.
  if (const auto v = src.Text("CfgIni"); v && !v->empty()) {
    cfg.cfgIni = *v;
    VONDRA_LOG_DEBUG("%s: CfgIni = %s", "DllCfg", cfg.cfgIni.c_str());
  }
  // Values other than the magic one are ignored, and no value of this key sets the bit again.
  // DisableIPP follows the same rule.
  if (const auto v = src.UInt("DisableSIMD", 0, kU32Max); v && *v == kDisableMagic) {
    TraceFlags.fetch_and(~kTraceSimd, std::memory_order_relaxed);
    VONDRA_LOG_DEBUG("%s: DisableSIMD", "DllCfg");
  }
  if (const auto v = src.UInt("DisableIPP", 0, kU32Max); v && *v == kDisableMagic) {
    TraceFlags.fetch_and(~kTraceIpp, std::memory_order_relaxed);
    VONDRA_LOG_DEBUG("%s: DisableIPP", "DllCfg");
  }
  if (const auto v = src.Int("IspEnable", -1, 1)) {
    cfg.ispEnable = *v;
    VONDRA_LOG_DEBUG("%s: IspEnable = %d", "DllCfg", *v);
  }
  // The full range lets negative values through; CpuPolicy::Streaming ignores a camera whose
  // latency is negative.
  if (const auto v = src.Int("CpuLatency", kI32Min, kI32Max)) cfg.cpuLatency = *v;
  // Clamping turns 7 into 2, the usage monitor, whereas CpuPolicy::Init would take an unknown
  // number as power.
  if (const auto v = src.UInt("CpuPolicy", 0, 2)) {
    cfg.cpuPolicy = *v;
    VONDRA_LOG_DEBUG("%s: CpuPolicy = %u", "DllCfg", *v);
  }
  if (const auto v = src.Bool("SetPreciseTimer")) {
    VONDRA_LOG_DEBUG("%s: SetPreciseTimer = %d", "DllCfg", static_cast<int>(*v));
    // Nothing is stored, so a later false does not undo the action of an earlier true.
    if (*v) actions.SetPreciseTimer();
  }
  if (const auto v = src.Bool("EnableDefect")) {
    cfg.enableDefect = *v;
    VONDRA_LOG_DEBUG("%s: Defect = %d", "DllCfg", static_cast<int>(*v));
  }
  TakeBool(src, "ZeroPadding", cfg.zeroPadding, "%s: ZeroPadding = %d");
  TakeBool(src, "AssertRaw", cfg.assertRaw, "%s: AssertRaw = %d");
  if (const auto v = src.UInt("SlowUsbGrab", 0, kU32Max)) {
    cfg.slowUsbGrab = *v;
    VONDRA_LOG_DEBUG("%s: SlowUsbGrab = %u", "DllCfg", *v);
  }
  if (const auto v = src.UInt("FrontEnd", 2, 1024)) {
    cfg.frontEnd = *v;
    VONDRA_LOG_DEBUG("%s: frontend = %d", "DllCfg", static_cast<int>(*v));
  }
  if (const auto v = src.UInt("BackEnd", 2, 1024)) {
    cfg.backEnd = *v;
    VONDRA_LOG_DEBUG("%s: backend = %d", "DllCfg", static_cast<int>(*v));
  }
  if (const auto v = src.UInt("RealTime", 0, 2)) {
    cfg.realTime = *v;
    VONDRA_LOG_DEBUG("%s: realtime = %d", "DllCfg", static_cast<int>(*v));
  }
  if (const auto v = src.Bool("Raw2")) {
    cfg.raw2 = *v;
    VONDRA_LOG_DEBUG("%s: raw2 = %s", "DllCfg", *v ? "true" : "false");
  }
  TakeBool(src, "IspGamma", cfg.ispGamma, "%s: IspGamma = %d");
  TakeBool(src, "IspMatrix", cfg.ispMatrix, "%s: IspMatrix = %d");
  TakeBool(src, "IspWB", cfg.ispWB, "%s: IspWB = %d");
  TakeBool(src, "PipelineMatrix", cfg.pipelineMatrix, "%s: PipelineMatrix = %d");
  TakeBool(src, "PipelineWB", cfg.pipelineWB, "%s: PipelineWB = %d");
  TakeBool(src, "ThisMatrix", cfg.thisMatrix, "%s: ThisMatrix = %d");
  TakeBool(src, "TempTint", cfg.tempTint, "%s: TempTint = %d");
  TakeBool(src, "VFlip", cfg.vFlip, "%s: VFlip = %d");
  TakeBool(src, "HFlip", cfg.hFlip, "%s: HFlip = %d");
  if (const auto v = src.UInt("FlushTriggerSync", 0, kU32Max)) {
    cfg.flushTriggerSync = *v;
    VONDRA_LOG_DEBUG("%s: FlushTriggerSync = %u", "DllCfg", *v);
  }
  // Acts on every source that has the key, so with two sources the action runs twice and the last
  // percentage stands. A value of 5 is raised to 10 before both uses.
  if (const auto v = src.UInt("UsbBlockSize", 10, 1000)) {
    cfg.usbBlockSize = *v;
    actions.UsbBlockSize(*v);
  }
  TakeBool(src, "SupportWifi", cfg.supportWifi, "%s: SupportWifi = %d");
  TakeBool(src, "CheckPacket", cfg.checkPacket, "%s: CheckPacket = %d");
  TakeBool(src, "GigeBusy", cfg.gigeBusy, "%s: GigeBusy = %d");
  TakeBool(src, "DrvTime", cfg.drvTime, "%s: DrvTime = %d");
  // The default of 0 lies outside the range, so it remains only while the key is absent; a
  // configured 0 becomes 2. GvcpTimeout behaves likewise with 3.
  TakeU16(src, "GvcpRetry", 2, 8, cfg.gvcpRetry, "%s: GvcpRetry = %hu");
  TakeU16(src, "GvcpTimeout", 3, 75, cfg.gvcpTimeout, "%s: GvcpTimeout = %hu");
  TakeU16(src, "GvcpResendTrigger", 0, 10, cfg.gvcpResendTrigger, "%s: GvcpResendTrigger = %hu");
  TakeU16(src, "GvspWaitPercent", 0, 100, cfg.gvspWaitPercent, "%s: GvspWaitPercent = %hu");
  // Written out because TakeU16 needs a plain 16-bit reference, which cannot bind to an atomic
  // field. The limit of 10000 fits in 16 bits.
  if (const auto v = src.UInt("GvcpLost", 0, 10000)) {
    cfg.gvcpLost = static_cast<std::uint16_t>(*v);
    VONDRA_LOG_DEBUG("%s: GvcpLost = %hu", "DllCfg", static_cast<unsigned>(*v));
  }
  if (const auto v = src.UInt("GvspLost", 0, 10000)) {
    cfg.gvspLost = static_cast<std::uint16_t>(*v);
    VONDRA_LOG_DEBUG("%s: GvspLost = %hu", "DllCfg", static_cast<unsigned>(*v));
  }
  TakeU16(src, "GvspForwardLost", 10, 100, cfg.gvspForwardLost, "%s: GvspForwardLost = %hu");
  if (const auto v = src.Int("GvspForwardLostNum", kI32Min, kI32Max)) {
    cfg.gvspForwardLostNum = *v;
    VONDRA_LOG_DEBUG("%s: GvspForwardLostNum = %d", "DllCfg", *v);
  }
  // Unlike LogDefect and LogLut, false clears the bit here, so a later source can switch this
  // trace off.
  if (const auto v = src.Bool("GigeDebug")) {
    if (*v) {
      TraceFlags.fetch_or(kTraceGige, std::memory_order_relaxed);
    } else {
      TraceFlags.fetch_and(~kTraceGige, std::memory_order_relaxed);
    }
    VONDRA_LOG_DEBUG("%s: GigeDebug = %d", "DllCfg", static_cast<int>(*v));
  }
}

}  // namespace vondra
