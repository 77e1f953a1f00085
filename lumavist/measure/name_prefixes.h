// The 28 automatic name prefixes, one per slot, each kept in the settings key as
// "NamePrefix<slot>" only while it differs from its default.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include <wx/string.h>

namespace lumavist::measure {

class SettingsKey;

inline constexpr std::int32_t kNamePrefixSlots = 28;
inline constexpr std::size_t kMaxNamePrefixLength = 8;

// The slot a measurement kind takes its prefix from; 0 (no automatic name) for kinds
// without one.
std::int32_t NamePrefixSlot(std::int32_t measureKind);
// The built-in prefix of a slot ("" for slot 0 and slots out of range).
const char* DefaultNamePrefix(std::int32_t slot);

class NamePrefixes {
 public:
  // `key` may be null (astronomy edition, no key): the defaults apply and nothing is written.
  explicit NamePrefixes(const SettingsKey* key = nullptr) : key_(key) {}
  void SetKey(const SettingsKey* key) { key_ = key; }

  // The current prefix; the first call loads all 28, once, whichever thread calls first.
  wxString GetNamePrefix(std::int32_t slot);
  // False when `text` already is the prefix; otherwise it becomes the prefix, and is
  // stored, or its stored value removed when it equals the default.
  bool SetNamePrefix(std::int32_t slot, const wxString& text);

 private:
  void LoadOnce();
  const SettingsKey* key_;
  std::once_flag loaded_;
  std::array<wxString, kNamePrefixSlots + 1> prefixes_;
};

}  // namespace lumavist::measure
