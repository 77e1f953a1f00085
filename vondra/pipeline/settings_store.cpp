/*
 * Reads and writes typed numbers as text under keys, and supplies a store held in two maps. The
 * typed reads pass a type, a default and a range rule to one shared routine, which tries the
 * tree's text, then the registry DWORD, then the default. A value found in the registry is copied
 * into the tree, so a read can change the store. The typed writes share one routine as well, and a
 * std::exception thrown while text is fetched or stored ends in these two routines.
 */
#include "pipeline/settings_store.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <istream>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace vondra {
namespace {

// The conversion a property tree applies to its text values (stream extraction), in the
// "C" locale so a host's locale never changes how numbers read: the whole text must
// convert, blanks around it are allowed, out-of-range text (70000 as 16 bits) does not
// convert, and bytes read as numbers, not characters.
template <class V>
std::optional<V> ParseText(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  V value{};
  if constexpr (std::is_same_v<V, std::uint8_t>) {
    // Extraction into an 8-bit type would take a single character, so "65" would give the code of
    // '6'. A wider number is read instead and its range checked here: "255" passes, "256" does
    // not.
    unsigned wide = 0;
    in >> wide;
    if (in.fail() || wide > 0xFF) return std::nullopt;
    value = static_cast<V>(wide);
  } else {
    in >> value;
  }
  // A number that ran to the end of the text has already set eofbit, and skipping blanks then
  // would set failbit and reject it. Afterwards nothing may be left: "12 " converts, "12x" does
  // not.
  if (!in.eof()) in >> std::ws;
  if (in.fail() || in.bad() || in.get() != std::char_traits<char>::eof()) return std::nullopt;
  return value;
}

template <class V>
std::string FormatText(V value) {
  // The longest text of the types used here is "-2147483648", 11 characters, so the conversion
  // cannot run out of room.
  char buffer[16];
  // Bytes are written as numbers, never as characters.
  using Wide = std::conditional_t<std::is_signed_v<V>, long long, unsigned long long>;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<Wide>(value));
  (void)ec;
  return std::string(buffer, end);
}

template <class V>
auto Clamped(V min, V max) {
  // Both bounds belong to the range, and std::clamp requires min <= max, so callers must pass them
  // in order.
  return [min, max](V v) { return std::clamp(v, min, max); };
}

template <class V>
auto Unclamped() {
  return [](V v) { return v; };
}

}  // namespace

template <class V, class Clamp>
V SettingsStore::Read(std::string_view key, V def, Clamp clamp) {
  // Without a tree the registry is not asked either.
  if (!HasTree()) return def;
  try {
    if (auto text = TreeText(key)) {
      if (auto value = ParseText<V>(*text)) return clamp(*value);
    }
    // Reached when the text is absent or does not convert; in the second case the copy below
    // replaces that text.
    if (auto dword = RegistryDword(key)) {
      // Only the low bits of the DWORD count for the narrower types.
      const V value = clamp(static_cast<V>(*dword));
      // The clamped value is stored, so the next read finds it as text. For a byte limited to 0 to
      // 100, a DWORD of 0x1FF becomes 255, then 100, and "100" is written.
      SetTreeText(key, FormatText(value));
      return value;
    }
  } catch (const std::exception&) {
    // A failure inside the tree reads as an absent key.
  }
  return def;
}

template <class V>
void SettingsStore::Write(std::string_view key, V value) {
  if (!HasTree()) return;
  try {
    SetTreeText(key, FormatText(value));
  } catch (const std::exception&) {
    // A write that the tree refuses is dropped, like a write without a tree.
  }
}

std::uint8_t SettingsStore::GetUChar(std::string_view key, std::uint8_t def, std::uint8_t min, std::uint8_t max) {
  return Read<std::uint8_t>(key, def, Clamped(min, max));
}

std::uint16_t SettingsStore::GetUShort(std::string_view key, std::uint16_t def, std::uint16_t min,
                                       std::uint16_t max) {
  return Read<std::uint16_t>(key, def, Clamped(min, max));
}

std::uint32_t SettingsStore::GetUInt(std::string_view key, std::uint32_t def, std::uint32_t min,
                                     std::uint32_t max) {
  return Read<std::uint32_t>(key, def, Clamped(min, max));
}

std::int32_t SettingsStore::GetInt(std::string_view key, std::int32_t def) {
  return Read<std::int32_t>(key, def, Unclamped<std::int32_t>());
}

std::uint8_t SettingsStore::GetUCharRaw(std::string_view key) {
  return Read<std::uint8_t>(key, 0, Unclamped<std::uint8_t>());
}

std::int32_t SettingsStore::GetIntRange(std::string_view key, std::int32_t def, std::int32_t min,
                                        std::int32_t max) {
  return Read<std::int32_t>(key, def, Clamped(min, max));
}

std::uint32_t SettingsStore::GetIntClamped(std::string_view key, std::uint32_t def, std::uint32_t min,
                                           std::uint32_t max) {
  return Read<std::uint32_t>(key, def, Clamped(min, max));
}

std::int32_t SettingsStore::GetIntOr(std::string_view key, std::int32_t def) {
  return Read<std::int32_t>(key, def, Unclamped<std::int32_t>());
}

std::int32_t SettingsStore::GetRect(std::string_view key, std::int32_t def) {
  return Read<std::int32_t>(key, def, Clamped<std::int32_t>(0, 10000000));
}

// A DWORD of 0xFFFFFFFF keeps its low 16 bits and reads as -1, the lower end of the range.
std::int16_t SettingsStore::GetPseudoEnable() {
  return Read<std::int16_t>("PseudoEnable", 0, Clamped<std::int16_t>(-1, 26));
}

void SettingsStore::PutUChar(std::string_view key, std::uint8_t value) { Write(key, value); }
void SettingsStore::PutUShort(std::string_view key, std::uint16_t value) { Write(key, value); }
void SettingsStore::PutInt(std::string_view key, std::int32_t value) { Write(key, value); }
void SettingsStore::PutUInt(std::string_view key, std::uint32_t value) { Write(key, value); }
void SettingsStore::PutLong(std::string_view key, std::int32_t value) { Write(key, value); }
void SettingsStore::PutULong(std::string_view key, std::uint32_t value) { Write(key, value); }
void SettingsStore::PutPseudoEnable(std::int16_t value) { Write<std::int16_t>("PseudoEnable", value); }

std::optional<std::string> MemorySettingsStore::TreeText(std::string_view key) const {
  if (!options_.hasTree) return std::nullopt;
  auto it = tree_.find(key);
  if (it == tree_.end()) return std::nullopt;
  return it->second;
}

void MemorySettingsStore::SetTreeText(std::string_view key, std::string_view text) {
  if (!options_.hasTree) return;
  tree_.insert_or_assign(std::string(key), std::string(text));
}

// Answers even when hasTree is false, but the typed reads then return before they ask.
std::optional<std::uint32_t> MemorySettingsStore::RegistryDword(std::string_view key) const {
  auto it = registry_.find(key);
  if (it == registry_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vondra
