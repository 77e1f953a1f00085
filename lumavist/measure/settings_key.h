// The measurement settings key under the current user's profile
// ("SOFTWARE\<company>\<application>\layerdll") and the small readers, one per reading
// rule, that every measurement setting goes through. A value of the wrong type counts as
// absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace lumavist::measure {

// The key's path for a company key and application name.
std::string MeasureSettingsKeyPath(std::string_view company, std::string_view application);

class SettingsKey {
 public:
  // Opens the key, creating it when missing; nullopt when it can be neither opened nor made.
  static std::optional<SettingsKey> Open(std::string path);

  const std::string& Path() const { return path_; }
  std::optional<platform::RegValue> Read(std::string_view name) const;
  std::optional<std::uint32_t> ReadDword(std::string_view name) const;
  // A value written at once (flags of the options sheet, name prefixes). Unchecked: a
  // failed write leaves the stored value as it was.
  void Write(std::string_view name, const platform::RegValue& value) const;
  void Remove(std::string_view name) const;
  // Many values in one replacement of the store: all or nothing reaches the disk.
  bool WriteAll(const std::vector<std::pair<std::string, platform::RegValue>>& values) const;

 private:
  explicit SettingsKey(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The readers. Each keeps `out` (or sets the stated default) when the value is absent.
// A stored DWORD replaces `def`; answers whether it was taken.
bool RegReadDword(const SettingsKey& key, std::string_view name, std::int32_t& out, std::int32_t def);
// The low byte of a stored DWORD, otherwise 0.
void RegReadByte(const SettingsKey& key, std::string_view name, std::uint8_t& out);
// out = (stored != 0); unchanged when absent.
void RegReadBool(const SettingsKey& key, std::string_view name, bool& flag);
// A stored QWORD replaces the mask; old single values are migrated (categories 17 and 19:
// 2 -> 0x4000; 25 and 28: 4 -> 0x200000); a non-zero mask keeps only the category's items.
void RegReadLabelMix(const SettingsKey& key, std::string_view name, std::uint64_t& mix, std::int32_t category);
// The low byte; 2 or more gives 0; unchanged when absent.
void RegReadLabelPos(const SettingsKey& key, std::string_view name, std::uint8_t& pos);
// out = def; a stored 0..4 (unsigned) replaces it.
void RegReadPenStyle(const SettingsKey& key, std::string_view name, std::int32_t& out, std::int32_t def);
// out = 0; a stored 0..8 (unsigned) replaces it.
void RegReadPenWidth(const SettingsKey& key, std::string_view name, std::int32_t& out);

}  // namespace lumavist::measure
