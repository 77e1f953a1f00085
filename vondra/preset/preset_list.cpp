/*
 * Holds a camera's presets in memory and moves them between the store and the caller. Load picks
 * key and owner name from the store's white-balance mode and keeps a pointer to the store, which
 * must outlive its use by Save.
 */
#include "preset/preset_list.h"

#include "config/implcfg.h"

namespace vondra {

int PresetList::Load(Implcfg& store) {
  store_ = &store;
  tempTint_ = store.tempTint;
  name_ = store.cameraName();
  if (!store.tempTint) name_ += kPresetRgbSuffix;
  if (name_.size() > kPresetOwnerChars - 1) name_.resize(kPresetOwnerChars - 1);
  // Cleared here because PresetBlobRead leaves its output untouched on failure.
  items_.clear();
  const std::vector<std::uint8_t> record = store.GetBlob(store.tempTint ? kPresetKeyTempTint : kPresetKeyRgb);
  if (record.empty()) return -1;
  return PresetBlobRead(record.data(), record.size(), name_, items_);
}

void PresetList::Follow(Implcfg& store) {
  if (store_ != &store || !tempTint_ || *tempTint_ != store.tempTint) Load(store);
}

int PresetList::Save() {
  if (!store_ || !tempTint_) return 0;
  // Uses the mode of the last load, so the list returns to the key it came from.
  const char* key = *tempTint_ ? kPresetKeyTempTint : kPresetKeyRgb;
  if (items_.empty()) {
    store_->PutBlob(key, nullptr, 0);
    return 0;
  }
  const auto record = PresetBlobWrite(items_, name_);
  if (!record) return -1;
  store_->PutBlob(key, record->data(), record->size());
  return 0;
}

PresetItem PresetList::Get(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return PresetItem{};
  return items_[static_cast<std::size_t>(index)];
}

}  // namespace vondra
