/*
 * Maps section and value names to UTF-8 registry paths under HKEY_CURRENT_USER and hands each read
 * or write to RegistryStore. The object holds only its key path and caches no value, so a getter
 * asks the store anew at each call and a writer goes to it at once. A getter falls back to the
 * caller's default or to nullopt when the store yields nothing; writers and deleters turn the
 * store's status into a bool, with 0 as success.
 */
#include "settings/profile.h"

#include "platform/registry.h"

namespace lumavist::settings {

using platform::RegistryStore;
using platform::RegRoot;
using platform::RegValue;

// SectionKey adds its own separator, so trailing backslashes are stripped until none is left. The
// empty test keeps back() from being called on an empty string.
Profile::Profile(std::string key) : key_(std::move(key)) {
  while (!key_.empty() && key_.back() == '\\') key_.pop_back();
}

std::string Profile::SectionKey(const wxString& section) const { return key_ + "\\" + section.utf8_string(); }

std::uint32_t Profile::GetUInt(const wxString& section, const wxString& name, std::uint32_t def) const {
  return RegistryStore::GetDword(RegRoot::CurrentUser, SectionKey(section), name.utf8_string()).value_or(def);
}

std::int32_t Profile::GetInt(const wxString& section, const wxString& name, std::int32_t def) const {
  // The default makes the round trip through unsigned: -1 goes in as 0xFFFFFFFF and comes back as
  // -1, just as a stored 0xFFFFFFFF does.
  return static_cast<std::int32_t>(GetUInt(section, name, static_cast<std::uint32_t>(def)));
}

wxString Profile::GetString(const wxString& section, const wxString& name, const wxString& def) const {
  const auto text = RegistryStore::GetString(RegRoot::CurrentUser, SectionKey(section), name.utf8_string());
  // Only a missing text gives `def`; a stored empty text is returned as empty.
  return text ? wxString::FromUTF8(*text) : def;
}

std::optional<std::vector<std::uint8_t>> Profile::GetBinary(const wxString& section, const wxString& name) const {
  return RegistryStore::GetBinary(RegRoot::CurrentUser, SectionKey(section), name.utf8_string());
}

bool Profile::WriteInt(const wxString& section, const wxString& name, std::uint32_t value) const {
  return RegistryStore::SetValue(RegRoot::CurrentUser, SectionKey(section), name.utf8_string(),
                                 RegValue::Dword(value)) == 0;
}

bool Profile::WriteInts(const wxString& section, const std::vector<std::pair<wxString, std::uint32_t>>& values) const {
  std::vector<std::pair<std::string, RegValue>> stored;
  stored.reserve(values.size());
  for (const auto& [name, value] : values) stored.emplace_back(name.utf8_string(), RegValue::Dword(value));
  return RegistryStore::SetValues(RegRoot::CurrentUser, SectionKey(section), stored) == 0;
}

bool Profile::WriteString(const wxString& section, const wxString& name, const wxString& value) const {
  return RegistryStore::SetValue(RegRoot::CurrentUser, SectionKey(section), name.utf8_string(),
                                 RegValue::String(value.utf8_string())) == 0;
}

bool Profile::WriteBinary(const wxString& section, const wxString& name, const std::vector<std::uint8_t>& bytes) const {
  return RegistryStore::SetValue(RegRoot::CurrentUser, SectionKey(section), name.utf8_string(),
                                 RegValue::Binary(bytes)) == 0;
}

bool Profile::DeleteValue(const wxString& section, const wxString& name) const {
  return RegistryStore::DeleteValue(RegRoot::CurrentUser, SectionKey(section), name.utf8_string()) == 0;
}

bool Profile::DeleteSection(const wxString& section) const {
  return RegistryStore::DeleteKey(RegRoot::CurrentUser, SectionKey(section)) == 0;
}

}  // namespace lumavist::settings
