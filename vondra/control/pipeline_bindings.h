// The camera's per-camera store seen through the pipeline's store interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pipeline/settings_store.h"

namespace vondra {

class Implcfg;

// The camera's Implcfg as a pipeline settings store. Reads and writes go to the same
// tree the rest of the camera uses, so the pipeline's keys and the control layer's keys
// end up in one settings file.
class ImplcfgSettingsStore final : public SettingsStore {
 public:
  explicit ImplcfgSettingsStore(Implcfg& store) : store_(store) {}

  bool HasTree() const override;
  std::optional<std::string> TreeText(std::string_view key) const override;
  void SetTreeText(std::string_view key, std::string_view text) override;
  std::optional<std::uint32_t> RegistryDword(std::string_view key) const override;
  bool TempTintMode() const override;
  bool AutoExposureDefault() const override;
  bool God() const override;
  bool IspAllowed() const override;

 private:
  Implcfg& store_;
};

}  // namespace vondra
