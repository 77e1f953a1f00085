// A settings key in a registry store of its own, in a temporary folder, for one test.
#pragma once

#include <optional>
#include <string>

#include "measure/settings_key.h"
#include "platform/registry.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace measuretest {

// Set, Get, Remove and Clear go to the registry store by path and bypass the opened key, so a test
// can plant a value or inspect what the key wrote. Clear recreates the path, leaving it present
// but empty.
struct SettingsStore {
  SettingsStore() : key(*lumavist::measure::SettingsKey::Open(kPath)) {}
  static constexpr const char* kPath = "SOFTWARE\\Varnoth\\Lumavist\\layerdll";
  void Set(const std::string& name, const platform::RegValue& v) const {
    platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, kPath, name, v);
  }
  std::optional<platform::RegValue> Get(const std::string& name) const {
    return platform::RegistryStore::GetValue(platform::RegRoot::CurrentUser, kPath, name);
  }
  void Remove(const std::string& name) const {
    platform::RegistryStore::DeleteValue(platform::RegRoot::CurrentUser, kPath, name);
  }
  void Clear() const {
    platform::RegistryStore::DeleteKey(platform::RegRoot::CurrentUser, kPath);
    platform::RegistryStore::CreateKey(platform::RegRoot::CurrentUser, kPath);
  }

  // Order matters: members are initialised as declared, so the folder exists and the variable
  // points into it before the key is opened, and they are undone in reverse.
  testsupport::TempDir dir{"measure-settings"};
  testsupport::ScopedEnv env{"VONDRA_HKCU_DIR", (dir.path() / "hkcu").string()};
  lumavist::measure::SettingsKey key;
};

}  // namespace measuretest
