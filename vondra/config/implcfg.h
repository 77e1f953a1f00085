// The per-camera settings store. Every camera object owns one: it keeps the camera's
// settings from one use to the next in a tree of text values, and decides where they
// live: a configuration block in the camera's EEPROM, an ini or JSON file named after
// the camera, or the registry under
// HKEY_CURRENT_USER\Software\MERIVO\<application>\<camera>.
//
// Where the settings live, in order of precedence:
//   1. the camera id's parameter list ("eeprom", "ini", "json" or "registry", the last one
//      given wins; "eeprom=256", "ini=/path/cam.ini", "registry=Software\\X\\Y");
//   2. the library configuration's CfgEEPROM (the block at AddrEEPROM);
//   3. the library configuration's CfgIni: "<CfgIni>/<camera name>.ini";
//   4. nowhere: reads give their defaults and writes are dropped.
// Typed reads look in the tree first, then (for the registry source) at a REG_DWORD of
// the same name, then give the caller's default. Nothing is written back until `dump`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/eeprom_window.h"
#include "platform/wintypes.h"

namespace vondra {

class SettingsTree;
struct DllCfg;

// What a new store takes from the process.
struct ImplcfgDefaults {
  // The library configuration's per-camera defaults.
  bool tempTint = true;
  bool hflip = false;
  bool vflip = false;
  bool gigeBusy = false;
  std::int32_t ispEnable = 0;
  std::int32_t cpuLatency = 0;
  bool cfgEeprom = false;
  std::uint32_t addrEeprom = 0;
  std::string cfgIni;  // folder of the per-camera ini files; empty: none
  // The host's application name for the registry path; empty: "capi".
  std::string appName;
  // The trace switch that skips configuration: the store opens no source.
  bool skipSources = false;

  // The values of the running library: its configuration, its trace word and the
  // application name its host gave.
  static ImplcfgDefaults FromLibrary(const DllCfg& config, std::uint32_t traceWord, std::string appName);
};

class Implcfg {
 public:
  // Source letters.
  static constexpr char kNone = '\0';
  static constexpr char kEeprom = 'e';
  static constexpr char kIni = 'i';
  static constexpr char kJson = 'j';
  static constexpr char kRegistry = 'r';

  // `params`: the camera id's parameter list ("key=value;key;..."), or null.
  Implcfg(const char16_t* cameraName, const char16_t* params, const ImplcfgDefaults& defaults);
  ~Implcfg();
  Implcfg(const Implcfg&) = delete;
  Implcfg& operator=(const Implcfg&) = delete;

  // Applies a parameter list to the switches and the source choice.
  void parse(const char16_t* params);

  // Loads the EEPROM block, for a store with the EEPROM source (the camera's first open).
  void init_eeprom(EepromWindow& camera);
  // Writes the tree back to its source. `camera` is needed for the EEPROM source only.
  HRESULT dump(EepromWindow* camera);
  // True when a put changed the tree since it was loaded or last written back.
  bool Unsaved() const;
  // Exports the tree: JSON when the path ends in ".json" (any case), ini otherwise.
  HRESULT dump_to_file(const std::string& path);
  // Writes the tree as a block at `address`; -1: the store's own address.
  HRESULT dump_to_eeprom(EepromWindow& camera, std::int32_t address);
  // Writes the top-level keys to the registry key: "x..." as REG_BINARY, numbers as REG_DWORD.
  void WriteRegistry();

  // Typed reads and writes. The ranged readers clamp what they find (not the default).
  std::int32_t GetInt(const char* key, std::int32_t def);
  void PutInt(const char* key, std::int32_t value);
  std::uint32_t GetUInt(const char* key, std::uint32_t def, std::uint32_t min, std::uint32_t max);
  void PutUInt(const char* key, std::uint32_t value);
  std::uint16_t GetUShort(const char* key, std::uint16_t def, std::uint16_t min, std::uint16_t max);
  void PutUShort(const char* key, std::uint16_t value);
  std::uint8_t GetUChar(const char* key, std::uint8_t def, std::uint8_t min, std::uint8_t max);
  void PutUChar(const char* key, std::uint8_t value);
  std::vector<std::uint8_t> GetBlob(const char* key);
  void PutBlob(const char* key, const std::uint8_t* bytes, std::size_t length);
  // Text values as they stand (no registry fallback: the registry keeps numbers and bytes).
  std::string GetText(const char* key, const std::string& def);
  void PutText(const char* key, const std::string& text);

  // The precise frame rate of a resolution and pixel format ("Precise<format><resolution>").
  void GetPrecise(std::int32_t& value, std::uint32_t resolution, std::uint8_t pixelFormat);
  void PutPrecise(std::int32_t value, std::uint32_t resolution, std::uint8_t pixelFormat);
  // "LevelRange" = mode; with both arrays also "LevelRangeLow"/"LevelRangeHigh", the four
  // channels packed a byte each, channel 0 lowest.
  void PutLevelRange(std::uint16_t mode, const std::uint16_t* low, const std::uint16_t* high);

  static bool ParseBool(std::string_view text);
  // Reads a whole file into `tree` (JSON for letter 'j', ini otherwise); a file that cannot
  // be opened leaves it as it is.
  static void CfgFile(const std::string& path, char letter, SettingsTree& tree);
  // Parses `text` into `tree`; a malformed text leaves it empty.
  static void CfgStr(std::string_view text, char letter, SettingsTree& tree);

  const std::u16string& cameraName() const { return cameraName_; }
  char source() const { return source_; }
  const std::string& location() const { return location_; }
  bool hasTree() const { return tree_ != nullptr; }
  // The registry sub-key under HKEY_CURRENT_USER while it is open; empty otherwise.
  const std::string& registryKey() const { return registryKey_; }
  // A copy of the settings (empty without a tree).
  SettingsTree snapshot() const;

  // Switches. Callers read and write them directly.
  bool tempTint;             // white balance: true temperature and tint, false RGB gains
  bool autoExposure = true;
  std::atomic<bool> rawOn{false};  // read by the pipeline thread while the raw option may switch
  std::atomic<bool> raw2{false};  // the second raw form
  bool god = false;          // diagnostic switch
  bool disableAf = false;
  bool gigeBusy;
  bool hflip;
  bool vflip;
  std::int32_t ispMode;      // -1, 0 or 1
  std::int32_t cpuLatency;
  std::uint32_t usbBlockPercent = 100;

 private:
  template <typename T>
  T GetNumber(const char* key, T def, std::optional<T> min, std::optional<T> max);
  template <typename T>
  void PutNumber(const char* key, T value);
  std::optional<std::uint32_t> StoreAddress() const;
  std::string WriteTreeText(char letter) const;  // throws on writer errors
  HRESULT WriteBack(EepromWindow* camera);

  std::u16string cameraName_;
  std::string location_;
  char source_ = kNone;
  std::unique_ptr<SettingsTree> tree_;
  std::string registryKey_;
  bool changed_ = false;  // a put since the last write-back
  // Camera threads and the caller's thread use one store; a tree read while another
  // thread changes it could fault.
  mutable std::mutex mutex_;
};

}  // namespace vondra
