/*
 * Keeps measurement settings in one registry key under the current user and turns raw stored
 * values into usable ones. SettingsKey holds just the path, so each call names the value again and
 * goes to the store. The free readers build on Read and ReadDword and differ in what they do with
 * a missing or out-of-range value: some set a default first, others leave the caller's variable
 * alone, so that variable must already hold a sensible value.
 */
#include "measure/settings_key.h"

#include "measure/label_items.h"

namespace lumavist::measure {

using platform::RegistryStore;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

std::string MeasureSettingsKeyPath(std::string_view company, std::string_view application) {
  std::string path = "SOFTWARE\\";
  path += company;
  path += '\\';
  path += application;
  path += "\\layerdll";
  return path;
}

std::optional<SettingsKey> SettingsKey::Open(std::string path) {
  if (RegistryStore::CreateKey(RegRoot::CurrentUser, path) != 0) return std::nullopt;
  return SettingsKey(std::move(path));
}

std::optional<RegValue> SettingsKey::Read(std::string_view name) const {
  return RegistryStore::GetValue(RegRoot::CurrentUser, path_, name);
}

std::optional<std::uint32_t> SettingsKey::ReadDword(std::string_view name) const {
  const auto v = Read(name);
  if (!v || v->type != RegType::Dword) return std::nullopt;
  return static_cast<std::uint32_t>(v->number);
}

void SettingsKey::Write(std::string_view name, const RegValue& value) const {
  (void)RegistryStore::SetValue(RegRoot::CurrentUser, path_, name, value);
}

void SettingsKey::Remove(std::string_view name) const {
  (void)RegistryStore::DeleteValue(RegRoot::CurrentUser, path_, name);
}

bool SettingsKey::WriteAll(const std::vector<std::pair<std::string, RegValue>>& values) const {
  return RegistryStore::SetValues(RegRoot::CurrentUser, path_, values) == 0;
}

bool RegReadDword(const SettingsKey& key, std::string_view name, std::int32_t& out, std::int32_t def) {
  out = def;
  const auto v = key.ReadDword(name);
  if (!v) return false;
  // The cast keeps all 32 bits, so a stored 0xFFFFFFFF comes out as -1.
  out = static_cast<std::int32_t>(*v);
  return true;
}

void RegReadByte(const SettingsKey& key, std::string_view name, std::uint8_t& out) {
  const auto v = key.ReadDword(name);
  out = v ? static_cast<std::uint8_t>(*v & 0xFF) : 0;
}

void RegReadBool(const SettingsKey& key, std::string_view name, bool& flag) {
  if (const auto v = key.ReadDword(name)) flag = *v != 0;
}

void RegReadLabelMix(const SettingsKey& key, std::string_view name, std::uint64_t& mix, std::int32_t category) {
  const auto v = key.Read(name);
  if (v && v->type == RegType::Qword) mix = v->number;
  // Runs before the masking so that MaskLabelFlags sees the new bit. The whole mask is compared:
  // for category 17 a 2 becomes 0x4000, but a 6 stays 6. A mask the caller passed in is converted
  // too when no QWORD is stored.
  if ((category == 17 || category == 19) && mix == 2) mix = 0x4000;
  if ((category == 25 || category == 28) && mix == 4) mix = 0x200000;
  MaskLabelFlags(mix, category);
}

void RegReadLabelPos(const SettingsKey& key, std::string_view name, std::uint8_t& pos) {
  const auto v = key.ReadDword(name);
  if (!v) return;
  pos = static_cast<std::uint8_t>(*v & 0xFF);
  // Tests the low byte alone, so 0x101 gives 1 and 0x102 gives 0.
  if (pos >= 2) pos = 0;
}

void RegReadPenStyle(const SettingsKey& key, std::string_view name, std::int32_t& out, std::int32_t def) {
  out = def;
  const auto v = key.ReadDword(name);
  // The unsigned comparison also rejects a stored -1, which reads as 0xFFFFFFFF, and leaves the
  // default.
  if (v && *v <= 4) out = static_cast<std::int32_t>(*v);
}

void RegReadPenWidth(const SettingsKey& key, std::string_view name, std::int32_t& out) {
  out = 0;
  const auto v = key.ReadDword(name);
  if (v && *v <= 8) out = static_cast<std::int32_t>(*v);
}

}  // namespace lumavist::measure
