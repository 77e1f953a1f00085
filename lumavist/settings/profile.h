// The program's profile: HKEY_CURRENT_USER\Software\<company>\<application>\<application>,
// one sub-key per section, read and written the way the class library's profile
// functions do it. Integers are REG_DWORD, texts REG_SZ (UTF-8 in the store), blobs
// REG_BINARY; a value of another type reads as missing, so its default applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

namespace lumavist::settings {

class Profile {
 public:
  // `key` is the profile key without a trailing backslash, e.g. AppNames::ProfileKey().
  explicit Profile(std::string key);

  const std::string& Key() const { return key_; }
  // Registry path of a section.
  std::string SectionKey(const wxString& section) const;

  // GetProfileInt: the stored 32-bit value, or `def` when it is missing.
  std::uint32_t GetUInt(const wxString& section, const wxString& name, std::uint32_t def) const;
  // The same, the 32 bits taken as a signed value.
  std::int32_t GetInt(const wxString& section, const wxString& name, std::int32_t def) const;
  // GetProfileString.
  wxString GetString(const wxString& section, const wxString& name, const wxString& def = wxString()) const;
  // GetProfileBinary: the bytes, or nullopt when missing.
  std::optional<std::vector<std::uint8_t>> GetBinary(const wxString& section, const wxString& name) const;

  // The writers create the section when it is missing. True on success.
  bool WriteInt(const wxString& section, const wxString& name, std::uint32_t value) const;
  // Several integers of one section in one replacement of the store's file (each single
  // write replaces and syncs the whole file): all of them are written or none is.
  bool WriteInts(const wxString& section, const std::vector<std::pair<wxString, std::uint32_t>>& values) const;
  bool WriteString(const wxString& section, const wxString& name, const wxString& value) const;
  bool WriteBinary(const wxString& section, const wxString& name, const std::vector<std::uint8_t>& bytes) const;
  bool DeleteValue(const wxString& section, const wxString& name) const;
  // Removes the section with its values and sub-keys.
  bool DeleteSection(const wxString& section) const;

 private:
  std::string key_;
};

}  // namespace lumavist::settings
