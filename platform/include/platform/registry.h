// Registry store: keys and typed values under two roots, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, kept in files. Key and value names are case-insensitive and
// case-preserving, as on Windows.
//
// Storage: one file per root.
//   HKCU: $VONDRA_HKCU_DIR, else $XDG_CONFIG_HOME/lumavist-registry, else ~/.config/lumavist-registry
//   HKLM: $VONDRA_HKLM_DIR, else /etc/lumavist-registry
// Each write reads the file under an exclusive lock, applies the change and replaces
// the file atomically (temp file, fsync, rename), so writers in several processes
// lose nothing. A corrupt file is reported through LastError() and read as empty;
// it is never overwritten by a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

enum class RegRoot { CurrentUser, LocalMachine };

enum class RegType : std::uint32_t {
  String = 1,  // REG_SZ
  Binary = 3,  // REG_BINARY
  Dword = 4,   // REG_DWORD
  Qword = 11,  // REG_QWORD
};

struct RegValue {
  RegType type = RegType::Dword;
  std::uint64_t number = 0;          // Dword and Qword
  std::string text;                  // String, UTF-8
  std::vector<std::uint8_t> bytes;   // Binary

  static RegValue Dword(std::uint32_t v) { return {RegType::Dword, v, {}, {}}; }
  static RegValue Qword(std::uint64_t v) { return {RegType::Qword, v, {}, {}}; }
  static RegValue String(std::string v) { return {RegType::String, 0, std::move(v), {}}; }
  static RegValue Binary(std::vector<std::uint8_t> v) { return {RegType::Binary, 0, {}, std::move(v)}; }
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// Deepest nesting a stored tree may have: Windows limits keys to 512 levels. Readers of
// other nested settings files share the bound, which also bounds their recursion.
inline constexpr std::size_t kMaxKeyDepth = 512;

// Result of an operation: 0 (ERROR_SUCCESS) or a Win32 error number.
using RegStatus = std::uint32_t;

class RegistryStore {
 public:
  // Folder that holds the root's file, from the environment (see above).
  static std::string RootDirectory(RegRoot root);

  // Key paths use backslashes: "Software\\Company\\App". Empty path = the root.
  static RegStatus SetValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value);
  static std::optional<RegValue> GetValue(RegRoot root, std::string_view key, std::string_view name);
  // Several values of one key from one read of the store, in the order of `names` (nullopt
  // for a missing one or an invalid name), as GetValue answers each.
  static std::vector<std::optional<RegValue>> GetValues(RegRoot root, std::string_view key,
                                                        const std::vector<std::string_view>& names);
  // Sets several values of one key (creating it) in one replacement of the file: either
  // all of them reach the file or none does.
  static RegStatus SetValues(RegRoot root, std::string_view key,
                             const std::vector<std::pair<std::string, RegValue>>& values);
  static RegStatus DeleteValue(RegRoot root, std::string_view key, std::string_view name);
  // Creates the key (and its parents) if it is missing.
  static RegStatus CreateKey(RegRoot root, std::string_view key);
  // Deletes the key, its values and its subkeys.
  static RegStatus DeleteKey(RegRoot root, std::string_view key);
  static bool KeyExists(RegRoot root, std::string_view key);
  // Names of the direct subkeys and values, as stored (case preserved), sorted.
  static std::vector<std::string> SubKeys(RegRoot root, std::string_view key);
  static std::vector<std::string> ValueNames(RegRoot root, std::string_view key);

  // Typed readers that answer nullopt when the value is missing or of another type.
  static std::optional<std::uint32_t> GetDword(RegRoot root, std::string_view key, std::string_view name);
  static std::optional<std::string> GetString(RegRoot root, std::string_view key, std::string_view name);
  static std::optional<std::vector<std::uint8_t>> GetBinary(RegRoot root, std::string_view key, std::string_view name);

  // Text of the last problem met with a store file in this thread (corrupt file, I/O error); empty when none.
  static std::string LastError();
};

}  // namespace platform
