// The library configuration: the library's settings read once while it loads,
// first from the top-level keys of the ini file beside the library, then from the values
// directly under HKEY_LOCAL_MACHINE\SYSTEM, so the registry wins where both set a key.
// Nothing writes the configuration back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vondra {

struct DllCfg {
  std::uint32_t frameRateHistogramV2 = 0;
  bool cfgEEPROM = false;
  std::uint32_t addrEEPROM = 0;
  std::string cfgIni;  // folder of the per-camera ini files; empty: none
  std::int32_t ispEnable = 0;
  std::int32_t cpuLatency = 0;
  std::uint32_t cpuPolicy = 1;  // 0 none, 1 power, 2 usage monitor
  bool enableDefect = true;
  bool zeroPadding = false;
  bool assertRaw = false;
  std::uint32_t slowUsbGrab = 0xFFFFFFFFu;  // off
  std::uint32_t frontEnd = 4;
  std::uint32_t backEnd = 3;
  std::uint32_t realTime = 0;
  bool raw2 = false;
  bool ispGamma = true;
  bool ispMatrix = true;
  bool ispWB = true;
  bool pipelineMatrix = true;
  bool pipelineWB = true;
  bool thisMatrix = true;
  bool tempTint = true;
  bool vFlip = false;
  bool hFlip = false;
  std::uint32_t flushTriggerSync = 1;
  std::uint32_t usbBlockSize = 100;  // the last percentage applied
  bool supportWifi = false;
  bool checkPacket = false;
  bool gigeBusy = false;
  bool drvTime = false;
  std::uint16_t gvcpRetry = 0;
  std::uint16_t gvcpTimeout = 0;
  std::uint16_t gvcpResendTrigger = 5;
  std::uint16_t gvspWaitPercent = 1;
  // Also set by the option calls without a camera while GigE threads read them.
  std::atomic<std::uint16_t> gvcpLost{0};
  std::atomic<std::uint16_t> gvspLost{0};
  std::uint16_t gvspForwardLost = 50;
  std::int32_t gvspForwardLostNum = 0;

  DllCfg() = default;
  DllCfg(const DllCfg&) = delete;
  DllCfg& operator=(const DllCfg&) = delete;
  // Back to the built-in defaults.
  void Reset();
};

// Only the exact value acts on DisableSIMD and DisableIPP.
inline constexpr std::uint32_t kDisableMagic = 0x3A5C71;
// LogLevel value for verbose with request tracing.
inline constexpr std::uint32_t kLogLevelRequest = 0x3A9E71;

// One source of configuration values. Every reader answers nothing when the key is
// absent or its value has the wrong type or form; numbers are clamped into [min, max].
class ConfigSource {
 public:
  virtual ~ConfigSource() = default;
  virtual std::optional<std::uint32_t> UInt(const char* key, std::uint32_t min, std::uint32_t max) const = 0;
  virtual std::optional<std::int32_t> Int(const char* key, std::int32_t min, std::int32_t max) const = 0;
  virtual std::optional<bool> Bool(const char* key) const = 0;
  virtual std::optional<std::string> Text(const char* key) const = 0;
};

// The ini file read with the property-tree ini rules: a line without "=", an unmatched
// "[", an empty key, a duplicated key or section makes the whole file unreadable
// (std::runtime_error with the reader's message). Only keys before the first section
// header are looked up; keys compare with case.
std::unique_ptr<ConfigSource> LoadIniConfig(const std::string& path);
// The values of a registry key of HKEY_LOCAL_MACHINE; null when the key does not exist.
// Numbers must be REG_DWORD values; booleans REG_DWORD or REG_SZ; texts REG_SZ (another
// type reads as an empty text).
std::unique_ptr<ConfigSource> OpenRegistryConfig(const std::string& key);

// Keys that act the moment they are read.
class ConfigActions {
 public:
  virtual ~ConfigActions() = default;
  virtual void SetPreciseTimer() = 0;
  virtual void UsbBlockSize(std::uint32_t percent) = 0;
};

// Applies the 45 keys in their fixed order, with their log lines (debug class, function
// name "DllCfg"). A key that is absent leaves its setting as it is.
void ApplyDllCfg(const ConfigSource& source, DllCfg& cfg, ConfigActions& actions);

}  // namespace vondra
