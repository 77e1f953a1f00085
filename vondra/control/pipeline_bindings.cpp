#include "control/pipeline_bindings.h"

#include "config/implcfg.h"
#include "platform/registry.h"

namespace vondra {
namespace {

// A tree value can hold any text the store wrote, but never a NUL byte: GetText
// answering this sentinel means the key is absent.
const std::string kAbsent("\0absent", 7);

}  // namespace

bool ImplcfgSettingsStore::HasTree() const { return store_.hasTree(); }

std::optional<std::string> ImplcfgSettingsStore::TreeText(std::string_view key) const {
  const std::string name(key);
  std::string text = store_.GetText(name.c_str(), kAbsent);
  if (text == kAbsent) return std::nullopt;
  return text;
}

void ImplcfgSettingsStore::SetTreeText(std::string_view key, std::string_view text) {
  const std::string name(key);
  store_.PutText(name.c_str(), std::string(text));
}

std::optional<std::uint32_t> ImplcfgSettingsStore::RegistryDword(std::string_view key) const {
  if (store_.registryKey().empty()) return std::nullopt;
  const std::optional<platform::RegValue> value =
      platform::RegistryStore::GetValue(platform::RegRoot::CurrentUser, store_.registryKey(), std::string(key));
  if (!value || value->type != platform::RegType::Dword) return std::nullopt;
  return static_cast<std::uint32_t>(value->number);
}

bool ImplcfgSettingsStore::TempTintMode() const { return store_.tempTint; }
bool ImplcfgSettingsStore::AutoExposureDefault() const { return store_.autoExposure; }
bool ImplcfgSettingsStore::God() const { return store_.god; }
// The camera's own processor may be written unless the camera id switched it off.
bool ImplcfgSettingsStore::IspAllowed() const { return store_.ispMode != -1; }

}  // namespace vondra
