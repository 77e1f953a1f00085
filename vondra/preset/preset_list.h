// The preset list of a camera: the presets of the store's current white-balance mode,
// kept in the per-camera store as one record ("pgt" in temperature/tint mode,
// "pgt@WBRGB" in RGB-gain mode, each under its own camera name).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "preset/preset_blob.h"

namespace vondra {

class Implcfg;

inline constexpr char kPresetKeyTempTint[] = "pgt";
inline constexpr char kPresetKeyRgb[] = "pgt@WBRGB";
inline constexpr char16_t kPresetRgbSuffix[] = u"@WBRGB";
// The most presets a list holds. The list is stored as one value written as hex text, and
// the largest settings file the store reads back is 16 MiB: 4096 presets take about 4 MiB.
inline constexpr std::size_t kMaxPresetCount = 4096;

class PresetList {
 public:
  // Reads the list of the store's current white-balance mode: 0, -1 when nothing is
  // stored, or the reader's negative code (the list is then empty).
  int Load(Implcfg& store);
  // Loads again when the store switched white-balance mode since the last load, so the
  // two modes keep separate lists.
  void Follow(Implcfg& store);
  // Stores the whole list (an empty list clears the value); 0, or -1 when the record
  // could not be built. Nothing is written before a Load.
  int Save();
  // Item `index`, or an all-zero item when there is none.
  PresetItem Get(int index) const;

  std::size_t Count() const { return items_.size(); }
  // The camera name the record carries: the store's name, "@WBRGB" appended in RGB mode.
  const std::u16string& Name() const { return name_; }
  std::vector<PresetItem>& Items() { return items_; }
  const std::vector<PresetItem>& Items() const { return items_; }

 private:
  Implcfg* store_ = nullptr;
  std::optional<bool> tempTint_;
  std::u16string name_;
  std::vector<PresetItem> items_;
};

}  // namespace vondra
