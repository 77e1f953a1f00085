/*
 * Keeps one camera's settings as a property tree in memory, backed by an EEPROM block, an ini
 * file, a JSON file or a registry key. The constructor picks the source from the parameter list,
 * then from the library defaults. Files are read at once, the EEPROM waits for init_eeprom, and
 * registry values are fetched when a number or blob is first asked for. Getters and putters work
 * on the tree under mutex_, and dump writes it back to its source. Without a tree, getters return
 * their defaults and putters do nothing.
 */
#include "config/implcfg.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/dll_config.h"
#include "base/process_facts.h"
#include "base/log.h"
#include "config/atomic_file.h"
#include "config/cfg_block.h"
#include "config/cfg_text.h"
#include "config/settings_tree.h"
#include "platform/registry.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace vondra {

namespace pt = boost::property_tree;
using platform::RegistryStore;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

namespace {

constexpr const char* kCompany = "MERIVO";
constexpr const char* kDefaultApplication = "capi";
// Room for the narrow parameter list and the registry sub-key, terminator included.
constexpr std::size_t kMaxParamBytes = 4096;
constexpr std::size_t kMaxSubKeyBytes = 256;
constexpr std::size_t kMaxPathBytes = 4096;
// A settings file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 16u << 20;

pt::ptree::path_type KeyPath(const char* key) { return pt::ptree::path_type(key, '.'); }

// The camera name as one path or key component. Back ends take names from the device,
// so a name must not climb out of the settings folder or make nested keys.
std::string NameComponent(std::string s) {
  // Bytes of 0x80 and above pass, so UTF-8 names survive. "../cam" becomes ".._cam", a plain file
  // name.
  for (char& c : s) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (s.empty() || s == "." || s == "..") s = "_";
  return s;
}

// The location as an EEPROM address: its leading decimal number, 0 when empty; nothing
// when it is negative or beyond 31 bits.
std::optional<std::uint32_t> AddressOf(const std::string& location) {
  // Text after the digits is ignored, so "256abc" is address 256. The upper bound matches the
  // signed address that dump_to_eeprom takes.
  const std::int64_t v = LeadingInteger(location);
  if (v < 0 || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Case does not matter: "CAM.JSON" counts as JSON. A path without a dot does not.
bool EndsWithJson(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".json";
}

// The bytes of a registry value as the registry hands them out.
std::vector<std::uint8_t> RegistryBytes(const RegValue& value) {
  std::vector<std::uint8_t> bytes;
  switch (value.type) {
    case RegType::Binary:
      return value.bytes;
    case RegType::Dword:
    case RegType::Qword: {
      const int n = value.type == RegType::Dword ? 4 : 8;
      // Lowest byte first: the DWORD 0x01020304 gives 04 03 02 01.
      for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(value.number >> (8 * i)));
      return bytes;
    }
    case RegType::String: {
      // Text values are UTF-16LE with their terminator.
      const std::u16string text = platform::Utf8ToUtf16(value.text);
      // "A" becomes 41 00 followed by the terminator 00 00.
      for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
      }
      bytes.push_back(0);
      bytes.push_back(0);
      return bytes;
    }
  }
  return bytes;
}

// The longest text a 32-bit value needs is "-2147483648", 11 characters, so the buffer suffices
// and the error code can be ignored. A wider T would still have to fit 24.
template <typename T>
std::string NumberText(T value) {
  std::array<char, 24> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), +value);
  (void)ec;
  return std::string(buf.data(), end);
}

}  // namespace

// Copies the library-wide settings into the per-camera defaults. Of the trace word only one bit
// matters here: it makes the constructor skip every settings source.
ImplcfgDefaults ImplcfgDefaults::FromLibrary(const DllCfg& cfg, std::uint32_t traceWord, std::string appName) {
  ImplcfgDefaults d;
  d.tempTint = cfg.tempTint;
  d.hflip = cfg.hFlip;
  d.vflip = cfg.vFlip;
  d.gigeBusy = cfg.gigeBusy;
  d.ispEnable = cfg.ispEnable;
  d.cpuLatency = cfg.cpuLatency;
  d.cfgEeprom = cfg.cfgEEPROM;
  d.addrEeprom = cfg.addrEEPROM;
  d.cfgIni = cfg.cfgIni;
  d.skipSources = (traceWord & kTraceSkipChecks) != 0;
  d.appName = std::move(appName);
  return d;
}

// Order matters: the members start from the defaults, the parameter list overrides them, and only
// then is a source chosen, so a source named in the list wins over the library's. tree_ is created
// only for a source that can be used, and the rest of the class takes a null tree_ to mean there
// are no stored settings.
Implcfg::Implcfg(const char16_t* cameraName, const char16_t* params, const ImplcfgDefaults& defaults)
    : tempTint(defaults.tempTint),
      gigeBusy(defaults.gigeBusy),
      hflip(defaults.hflip),
      vflip(defaults.vflip),
      ispMode(defaults.ispEnable),
      cpuLatency(defaults.cpuLatency),
      cameraName_(cameraName != nullptr ? cameraName : u"") {
  if (params != nullptr && params[0] != u'\0') parse(params);
  // Switches already parsed, such as "wb" or "hflip", stay in force; only the source is dropped,
  // and tree_ stays null.
  if (defaults.skipSources) {
    source_ = kNone;
    location_.clear();
    return;
  }

  if (source_ == kNone) {
    // The EEPROM flag wins over an ini folder when both are set.
    if (defaults.cfgEeprom) {
      source_ = kEeprom;
      // Address 0 is kept as an empty location, which AddressOf reads as 0 again.
      location_ = defaults.addrEeprom == 0 ? std::string() : std::to_string(defaults.addrEeprom);
    } else if (!defaults.cfgIni.empty()) {
      std::string path = defaults.cfgIni;
      if (path.back() != '/') path += '/';
      // Folder "/etc/cams" and camera "Cam1" give "/etc/cams/Cam1.ini". A path that is too long
      // leaves source_ at kNone, so the camera runs without stored settings.
      path += NameComponent(platform::Utf16ToUtf8(cameraName_)) + ".ini";
      if (path.size() < kMaxPathBytes) {
        location_ = path;
        source_ = kIni;
        VONDRA_LOG_DEBUG("%s: %s", "Implcfg", path.c_str());
      }
    }
  }
  if (source_ == kNone) return;

  VONDRA_LOG_DEBUG("%s: %c, %s", "Implcfg", source_, location_.c_str());
  switch (source_) {
    case kEeprom:
      // Left empty for now: reading needs the camera, which only init_eeprom receives.
      tree_ = std::make_unique<SettingsTree>();
      break;
    case kIni:
    case kJson:
      if (!location_.empty()) {
        tree_ = std::make_unique<SettingsTree>();
        // A file that cannot be read still leaves an empty tree, so values can be put and a later
        // dump can create the file.
        CfgFile(location_, source_, *tree_);
      }
      break;
    case kRegistry: {
      std::string subKey = location_;
      // An empty location means the default key, made of company, application and camera name. The
      // last two pass through NameComponent, so a backslash in either adds no key level.
      if (subKey.empty()) {
        const std::string app = defaults.appName.empty() ? kDefaultApplication : defaults.appName;
        subKey = std::string("Software\\") + kCompany + "\\" + NameComponent(app) + "\\" +
                 NameComponent(platform::Utf16ToUtf8(cameraName_));
      }
      if (subKey.size() >= kMaxSubKeyBytes) {
        VONDRA_LOG_ERROR("%s: key too long, %s", "Implcfg", subKey.c_str());
        break;
      }
      if (RegistryStore::CreateKey(RegRoot::CurrentUser, subKey) == ERROR_SUCCESS) {
        // Set only once the key exists. A non-empty registryKey_ is what later sends getters and
        // dump to the registry.
        registryKey_ = subKey;
        tree_ = std::make_unique<SettingsTree>();
      } else {
        VONDRA_LOG_ERROR("%s: cannot open key %s, %s", "Implcfg", subKey.c_str(), RegistryStore::LastError().c_str());
      }
      break;
    }
    default:
      break;
  }
}

Implcfg::~Implcfg() = default;

// Reads a list such as "ini=/tmp/a.ini;wb=rgb;cpulatency=5". Pieces are handled left to right, so
// a later one overrides an earlier one, and unknown keys are ignored. A list that is too long is
// dropped whole, not cut in the middle of a value.
void Implcfg::parse(const char16_t* params) {
  if (params == nullptr) return;
  const std::string list = platform::Utf16ToUtf8(params);
  if (list.size() >= kMaxParamBytes) {
    VONDRA_LOG_ERROR("%s: parameter list too long, %u", "parse", static_cast<unsigned>(list.size()));
    return;
  }
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. An empty list or a trailing ";"
  // gives one empty piece, which matches no key.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string_view piece(list.data() + start, end - start);
    start = end + 1;

    const std::size_t eq = piece.find('=');
    // A piece with two "=" is skipped whole, so "ini=/a=b.ini" sets nothing and a path cannot
    // contain "=".
    if (eq != std::string_view::npos && piece.find('=', eq + 1) != std::string_view::npos) continue;
    const std::string_view key = piece.substr(0, eq);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? piece.substr(eq + 1) : std::string_view();

    if (key == "eeprom" || key == "ini" || key == "json" || key == "registry") {
      // The first letter of the key becomes source_, so the source constants must stay equal to e,
      // i, j and r. The last source named wins.
      source_ = key.front();
      // A source named without a value takes its own default location, not the one
      // an earlier source key left behind.
      location_ = std::string(value);
      VONDRA_LOG_DEBUG("%s: %c, %s", "parse", source_, location_.c_str());
      continue;
    }
    // Only the source keys above work without "=".
    if (!hasValue) continue;
    if (key == "wb") {
      if (value == "temptint") {
        tempTint = true;
      } else if (value == "rgb") {
        tempTint = false;
      }
      VONDRA_LOG_DEBUG("%s: temptint = %s", "parse", tempTint ? "true" : "false");
    } else if (key == "ae") {
      autoExposure = ParseBool(value);
    } else if (key == "god") {
      // For this key, "disableaf", "vflip" and "hflip" the value is not read: being present with
      // an "=" switches them on. A flip that is on by default therefore cannot be switched off
      // through the list.
      god = true;
    } else if (key == "disableaf") {
      disableAf = true;
    } else if (key == "vflip") {
      vflip = true;
    } else if (key == "hflip") {
      hflip = true;
    } else if (key == "usbblocksize") {
      // A decimal number; fractions are cut.
      std::string_view digits = value;
      while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
      double number = 0;
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      (void)p;
      std::uint32_t read = 0;
      // The upper bound is tested before the cast, because converting a double that does not fit
      // the integer type is undefined. "12.9" gives 12; a negative number gives 0.
      if (ec == std::errc() && number >= 0) read = number >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(number);
      // Outside 10 to 1000 the earlier value stays: "9.9" is cut to 9 and ignored.
      if (ec == std::errc() && read >= 10 && read <= 1000) usbBlockPercent = read;
      VONDRA_LOG_DEBUG("%s: usbblocksize = %u, %u", "parse", usbBlockPercent, read);
    } else if (key == "cpulatency") {
      const std::int64_t v = LeadingInteger(value);
      // Clamped before narrowing, so "3000000000" gives 2147483647 and not a negative number.
      cpuLatency = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
      VONDRA_LOG_DEBUG("%s: cpulatency = %d", "parse", cpuLatency);
    } else if (key == "gigebusy") {
      gigeBusy = ParseBool(value);
      VONDRA_LOG_DEBUG("%s: gigebusy = %s", "parse", gigeBusy ? "true" : "false");
    }
  }
}

bool Implcfg::ParseBool(std::string_view text) { return ParseBoolText(text); }

// On a read error, an oversized file included, the tree is left as it was; only text that was
// actually read goes on to CfgStr.
void Implcfg::CfgFile(const std::string& path, char letter, SettingsTree& tree) {
  std::string text;
  const int error = platform::ReadRegularFile(path, kMaxFileBytes, text);
  if (error == EFBIG) VONDRA_LOG_ERROR("%s: bad file length, %s", "CfgFile", path.c_str());
  if (error != 0) return;
  CfgStr(text, letter, tree);
}

// Replaces the tree's content with the parsed text. Any letter but kJson is read as ini. Empty
// text changes nothing, whereas text that fails to parse empties the tree, so settings from two
// sources are not mixed.
void Implcfg::CfgStr(std::string_view text, char letter, SettingsTree& tree) {
  if (TraceDebugOn()) {
    std::string shown(text);
    std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    LogPrintf("%s: %s", "CfgStr", shown.c_str());
  }
  if (text.empty()) return;
  try {
    std::istringstream in{std::string(text)};
    pt::ptree parsed;
    if (letter == kJson) {
      // The reader recurses once a level: a deeper file is malformed, not a crash.
      if (!JsonNestingWithin(text, platform::kMaxKeyDepth)) {
        VONDRA_LOG_DEBUG("%s: nested deeper than %zu levels", "CfgStr", platform::kMaxKeyDepth);
        tree.clear();
        return;
      }
      pt::read_json(in, parsed);
    } else {
      pt::read_ini(in, parsed);
    }
    // Parsing went into a separate tree, so a reader that throws halfway leaves no partial result
    // behind.
    tree.swap(parsed);
    VONDRA_LOG_DEBUG("%s: ok", "CfgStr");
  } catch (const std::exception& e) {
    VONDRA_LOG_DEBUG("%s: ex = %s", "CfgStr", e.what());
    tree.clear();
  }
}

std::optional<std::uint32_t> Implcfg::StoreAddress() const { return AddressOf(location_); }

// Takes no lock itself; the callers hold mutex_. The writers can throw, for instance on a tree
// nested deeper than ini's sections and keys allow, so each call sits in a try block. Without a
// tree the ini text is empty.
std::string Implcfg::WriteTreeText(char letter) const {
  std::ostringstream out;
  const pt::ptree empty;
  const pt::ptree& tree = tree_ ? *tree_ : empty;
  if (letter == kJson) {
    pt::write_json(out, tree);
  } else {
    pt::write_ini(out, tree);
  }
  return out.str();
}

// Fills the tree from the camera's block in two reads, 12 header bytes and then the n body bytes
// they announce. It has to run before the first getter that should see stored values. If any step
// up to the expansion fails, the tree stays as it was.
void Implcfg::init_eeprom(EepromWindow& camera) {
  std::lock_guard lock(mutex_);
  if (!tree_ || source_ != kEeprom) return;
  const std::optional<std::uint32_t> address = StoreAddress();
  if (!address) {
    VONDRA_LOG_ERROR("%s: bad address, %s", "init_eeprom", location_.c_str());
    return;
  }
  VONDRA_LOG_DEBUG("%s: addr = %u", "init_eeprom", *address);

  const std::uint64_t size = camera.EepromSize();
  std::array<std::uint8_t, kCfgBlockHeaderSize> header{};
  HRESULT hr = E_INVALIDARG;
  // The whole header must lie inside the window: with 4096 bytes, address 4084 is the last one
  // read, and from 4085 on hr keeps E_INVALIDARG.
  if (*address + std::uint64_t{kCfgBlockHeaderSize} <= size) hr = camera.ReadEeprom(*address, header.data(), kCfgBlockHeaderSize);
  // A successful read returns the byte count in the HRESULT, so only exactly 12 is a full header;
  // a short count is treated like a failure.
  const std::optional<CfgBlockHeader> h =
      hr == static_cast<HRESULT>(kCfgBlockHeaderSize) ? ParseCfgBlockHeader(header) : std::nullopt;
  if (!h) {
    VONDRA_LOG_ERROR("%s: bad header, hr = %d", "init_eeprom", hr);
    return;
  }
  VONDRA_LOG_DEBUG("%s: inlen = %u, outlen = %u", "init_eeprom", h->textLength, h->compressedLength);
  // Both lengths come from the device and size the buffers below, so they are bounded to 65,535
  // before anything is allocated.
  if (!CfgBlockLengthsReadable(*h)) return;
  const std::uint64_t bodyAddress = *address + std::uint64_t{kCfgBlockHeaderSize};
  if (bodyAddress + h->compressedLength > size) {
    VONDRA_LOG_ERROR("%s: block beyond the EEPROM, %u", "init_eeprom", h->compressedLength);
    return;
  }
  std::vector<std::uint8_t> body(h->compressedLength);
  hr = camera.ReadEeprom(static_cast<std::uint32_t>(bodyAddress), body.data(), h->compressedLength);
  std::optional<std::string> text;
  if (hr == static_cast<HRESULT>(h->compressedLength)) text = CfgExpand(body, h->textLength);
  CfgStr(text ? std::string_view(*text) : std::string_view(), 'i', *tree_);
}

// The changed mark is cleared before the write, not after it. A value put while the write is
// running sets it again and so still counts as unsaved. After a failure the mark is restored only
// if it was set before.
HRESULT Implcfg::dump(EepromWindow* camera) {
  bool hadChanges = false;
  {
    std::lock_guard lock(mutex_);
    hadChanges = std::exchange(changed_, false);
  }
  const HRESULT hr = WriteBack(camera);
  if (FAILED(hr) && hadChanges) {
    std::lock_guard lock(mutex_);
    changed_ = true;
  }
  return hr;
}

bool Implcfg::Unsaved() const {
  std::lock_guard lock(mutex_);
  return changed_;
}

HRESULT Implcfg::WriteBack(EepromWindow* camera) {
  std::unique_lock lock(mutex_);
  VONDRA_LOG_DEBUG("%s: %c, %s", "dump", source_ == kNone ? ' ' : source_, location_.c_str());
  if (!tree_) return E_INVALIDARG;
  if (source_ == kEeprom) {
    if (camera == nullptr) return E_POINTER;
    // Both dump_to_eeprom and WriteRegistry lock mutex_ themselves, so it has to be released
    // before either call. A value put in between is simply written as well.
    lock.unlock();
    return dump_to_eeprom(*camera, -1);
  }
  if (!registryKey_.empty()) {
    lock.unlock();
    WriteRegistry();
    return S_OK;
  }
  if (location_.empty()) return E_INVALIDARG;
  if (source_ != kIni && source_ != kJson) return E_INVALIDARG;
  try {
    const std::string text = WriteTreeText(source_);
    const std::string error = ReplaceFileContent(location_, text);
    // Turned into an exception so that a failed write and a tree the writer rejects share one log
    // line and one return code.
    if (!error.empty()) throw std::runtime_error(error);
  } catch (const std::exception& e) {
    VONDRA_LOG_DEBUG("%s: ex = %s", "dump", e.what());
    return E_INVALIDARG;
  }
  return S_OK;
}

// Exports a copy: the format follows the extension of `path`, not the camera's own source, and the
// changed mark stays as it is because the source itself has not been written.
HRESULT Implcfg::dump_to_file(const std::string& path) {
  std::lock_guard lock(mutex_);
  VONDRA_LOG_DEBUG("%s: %s", "dump_to_file", path.c_str());
  if (!tree_) return E_NOTIMPL;
  try {
    const std::string text = WriteTreeText(EndsWithJson(path) ? kJson : kIni);
    const std::string error = ReplaceFileContent(path, text);
    if (!error.empty()) throw std::runtime_error(error);
  } catch (const std::exception& e) {
    VONDRA_LOG_DEBUG("%s: ex = %s", "dump_to_file", e.what());
    return E_FAIL;
  }
  return S_OK;
}

// Stores the tree as a compressed ini block, whatever format the source has. An address of -1
// means the camera's own location; other negative values are refused.
HRESULT Implcfg::dump_to_eeprom(EepromWindow& camera, std::int32_t address) {
  std::lock_guard lock(mutex_);
  std::string text;
  try {
    text = WriteTreeText(kIni);
  } catch (const std::exception& e) {
    VONDRA_LOG_DEBUG("%s: ex = %s", "dump_to_eeprom", e.what());
  }
  // Covers both a missing or empty tree and a writer that threw above, since `text` is still empty
  // then.
  if (text.empty()) return E_FAIL;

  std::optional<std::uint32_t> target;
  if (address == -1) {
    target = StoreAddress();
  } else if (address >= 0) {
    target = static_cast<std::uint32_t>(address);
  }
  if (!target) return E_INVALIDARG;

  const std::vector<std::uint8_t> block = CfgCompress(text);
  if (block.empty()) return E_FAIL;
  // A block that could never be read back, or that would run past the window (and wrap
  // round onto the records at the start of the chip), is refused before anything is written.
  const std::uint32_t compressed = static_cast<std::uint32_t>(block.size() - kCfgBlockHeaderSize);
  // The text length counts as well as the compressed one: 70,000 bytes of text are refused even if
  // they shrink to a few thousand.
  if (!CfgBlockLengthsReadable({compressed, static_cast<std::uint32_t>(text.size())})) {
    VONDRA_LOG_ERROR("%s: too large, inlen = %u, outlen = %u", "dump_to_eeprom", static_cast<unsigned>(text.size()),
                     compressed);
    return E_INVALIDARG;
  }
  // The block may end exactly at the window's end: 96 bytes at address 4000 fit a window of 4096,
  // 97 do not.
  if (*target + std::uint64_t{block.size()} > camera.EepromSize()) {
    VONDRA_LOG_ERROR("%s: block beyond the EEPROM, addr = %u, len = %u", "dump_to_eeprom", *target,
                     static_cast<unsigned>(block.size()));
    return E_INVALIDARG;
  }
  const HRESULT hr = camera.WriteEeprom(*target, block.data(), static_cast<std::uint32_t>(block.size()));
  // A short write leaves a block that does not read back; it is not a success.
  if (hr >= 0 && static_cast<std::size_t>(hr) < block.size()) return E_LENGTHMISMATCH;
  return hr;
}

// Works out each value's registry type from its text, as the tree holds nothing but text. Only
// top-level entries with a value are written. Text that neither starts with "x" nor reads as a
// 32-bit number is left out.
void Implcfg::WriteRegistry() {
  std::lock_guard lock(mutex_);
  if (!tree_ || registryKey_.empty()) return;
  std::vector<std::pair<std::string, RegValue>> values;
  for (const auto& [name, child] : *tree_) {
    const std::string& value = child.data();
    if (name.empty() || value.empty()) continue;
    std::optional<RegValue> reg;
    if (value.front() == 'x') {
      reg = RegValue::Binary(HexToBytes(value));
    } else if (const auto s = ParseWholeNumber<std::int32_t>(value)) {
      // Negative numbers keep their bit pattern: -5 is stored as 4294967291, and GetInt turns it
      // back into -5.
      reg = RegValue::Dword(static_cast<std::uint32_t>(*s));
    } else if (const auto u = ParseWholeNumber<std::uint32_t>(value)) {
      // Unsigned values above 2^31 (packed level ranges) fit a DWORD as well.
      reg = RegValue::Dword(*u);
    }
    if (reg) values.emplace_back(name, std::move(*reg));
  }
  // One replacement of the store's file for the whole tree, not one per value.
  if (values.empty()) return;
  if (RegistryStore::SetValues(RegRoot::CurrentUser, registryKey_, values) != ERROR_SUCCESS)
    VONDRA_LOG_ERROR("%s: cannot write key %s, %s", "WriteRegistry", registryKey_.c_str(),
                     RegistryStore::LastError().c_str());
}

// Looks in the tree first, then in the registry, and falls back to `def`. Stored values are
// clamped to the range, but `def` is returned as given, even outside it. Text in the tree that is
// not a number of type T counts as missing.
template <typename T>
T Implcfg::GetNumber(const char* key, T def, std::optional<T> min, std::optional<T> max) {
  std::lock_guard lock(mutex_);
  if (!tree_ || key == nullptr) return def;
  auto clamp = [&](T v) {
    if (min && v < *min) v = *min;
    if (max && v > *max) v = *max;
    return v;
  };
  try {
    if (const auto child = tree_->get_child_optional(KeyPath(key))) {
      if (const std::optional<T> v = ParseWholeNumber<T>(child->data())) return clamp(*v);
    }
    if (!registryKey_.empty()) {
      const std::optional<RegValue> reg = RegistryStore::GetValue(RegRoot::CurrentUser, registryKey_, key);
      if (reg && reg->type == RegType::Dword) {
        // Only the low bits of the DWORD count.
        using U = std::make_unsigned_t<T>;
        // For a 16-bit T, 0x00010005 becomes 5; the limits apply after this cut.
        const T v = clamp(static_cast<T>(static_cast<U>(reg->number)));
        // Kept in the tree so the next read needs no registry access. changed_ is not set, as
        // reading is nothing to save.
        tree_->put(KeyPath(key), NumberText(v));
        return v;
      }
    }
  } catch (const std::exception&) {
    return def;
  }
  return def;
}

// Numbers are kept as decimal text, the one form the files, the getters and WriteRegistry share.
// No range is checked here; limits apply when the value is read.
template <typename T>
void Implcfg::PutNumber(const char* key, T value) {
  std::lock_guard lock(mutex_);
  if (!tree_ || key == nullptr) return;
  tree_->put(KeyPath(key), NumberText(value));
  changed_ = true;
}

std::int32_t Implcfg::GetInt(const char* key, std::int32_t def) {
  return GetNumber<std::int32_t>(key, def, std::nullopt, std::nullopt);
}
void Implcfg::PutInt(const char* key, std::int32_t value) { PutNumber(key, value); }

std::uint32_t Implcfg::GetUInt(const char* key, std::uint32_t def, std::uint32_t min, std::uint32_t max) {
  return GetNumber<std::uint32_t>(key, def, min, max);
}
void Implcfg::PutUInt(const char* key, std::uint32_t value) { PutNumber(key, value); }

std::uint16_t Implcfg::GetUShort(const char* key, std::uint16_t def, std::uint16_t min, std::uint16_t max) {
  return GetNumber<std::uint16_t>(key, def, min, max);
}
void Implcfg::PutUShort(const char* key, std::uint16_t value) { PutNumber(key, value); }

std::uint8_t Implcfg::GetUChar(const char* key, std::uint8_t def, std::uint8_t min, std::uint8_t max) {
  return GetNumber<std::uint8_t>(key, def, min, max);
}
void Implcfg::PutUChar(const char* key, std::uint8_t value) { PutNumber(key, value); }

// A key present in the tree ends the search, even if its text decodes to no bytes. A registry
// value of any type is accepted, turned into bytes and cached as hexadecimal text.
std::vector<std::uint8_t> Implcfg::GetBlob(const char* key) {
  std::lock_guard lock(mutex_);
  if (!tree_ || key == nullptr) return {};
  try {
    if (const auto child = tree_->get_child_optional(KeyPath(key))) return HexToBytes(child->data());
    if (!registryKey_.empty()) {
      if (const std::optional<RegValue> reg = RegistryStore::GetValue(RegRoot::CurrentUser, registryKey_, key)) {
        std::vector<std::uint8_t> bytes = RegistryBytes(*reg);
        tree_->put(KeyPath(key), BytesToHex(bytes));
        return bytes;
      }
    }
  } catch (const std::exception&) {
  }
  return {};
}

void Implcfg::PutBlob(const char* key, const std::uint8_t* bytes, std::size_t length) {
  std::lock_guard lock(mutex_);
  // A null pointer is accepted with length 0. That stores "x", which GetBlob reads back as no
  // bytes.
  if (!tree_ || key == nullptr || (bytes == nullptr && length != 0)) return;
  tree_->put(KeyPath(key), BytesToHex(std::span<const std::uint8_t>(bytes, length)));
  changed_ = true;
}

// Looks only in the tree: unlike numbers and blobs, text is not fetched from the registry, so
// there it is found only if it was put or cached earlier in this object's life.
std::string Implcfg::GetText(const char* key, const std::string& def) {
  std::lock_guard lock(mutex_);
  if (!tree_ || key == nullptr) return def;
  try {
    if (const auto child = tree_->get_child_optional(KeyPath(key))) return child->data();
  } catch (const std::exception&) {
  }
  return def;
}

void Implcfg::PutText(const char* key, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!tree_ || key == nullptr) return;
  tree_->put(KeyPath(key), text);
  changed_ = true;
}

// `value` is both the default and the result, so it stays unchanged when nothing is stored. Pixel
// format 3 and resolution 1 use the key "Precise31", and PutPrecise must build the same one.
void Implcfg::GetPrecise(std::int32_t& value, std::uint32_t resolution, std::uint8_t pixelFormat) {
  const std::string key = platform::Format("Precise%hhu%u", pixelFormat, resolution);
  value = GetInt(key.c_str(), value);
}

void Implcfg::PutPrecise(std::int32_t value, std::uint32_t resolution, std::uint8_t pixelFormat) {
  const std::string key = platform::Format("Precise%hhu%u", pixelFormat, resolution);
  PutInt(key.c_str(), value);
}

// Stores the mode even when the ranges are missing. `low` and `high` must each point to four
// values, of which only the low 8 bits are kept.
void Implcfg::PutLevelRange(std::uint16_t mode, const std::uint16_t* low, const std::uint16_t* high) {
  PutUShort("LevelRange", mode);
  if (low == nullptr || high == nullptr) return;
  auto pack = [](const std::uint16_t* v) {
    // The first value lands in the lowest byte: {1, 2, 3, 4} gives 0x04030201, or 67305985 as
    // stored text.
    return std::uint32_t{v[0] & 0xFFu} | std::uint32_t{v[1] & 0xFFu} << 8 | std::uint32_t{v[2] & 0xFFu} << 16 |
           std::uint32_t{v[3] & 0xFFu} << 24;
  };
  PutUInt("LevelRangeLow", pack(low));
  PutUInt("LevelRangeHigh", pack(high));
}

// Returns a full copy made under the lock, so the caller can walk it while other threads put
// values. Registry values that were never asked for are not in it.
SettingsTree Implcfg::snapshot() const {
  std::lock_guard lock(mutex_);
  return tree_ ? *tree_ : SettingsTree();
}

}  // namespace vondra
