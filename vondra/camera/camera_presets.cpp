// The camera object's preset operations: the list of the store's white-balance mode,
// saving the current settings as a preset, replacing and removing presets, and applying
// one (or the factory settings) with the stream stopped and restarted around it.
#include <cstring>

#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "preset/preset_list.h"

namespace vondra {

namespace {
namespace mf = model_flag;
constexpr std::uint32_t kEventDefaultsRestored = 0x8001;
}  // namespace

PresetList* BaseImpl::Presets() {
  if (!control_) return nullptr;
  if (store_) control_->presets.Follow(*store_);
  return &control_->presets;
}

int BaseImpl::preset_Count() {
  PresetList* list = Presets();
  return list ? static_cast<int>(list->Count()) : 0;
}

HRESULT BaseImpl::preset_Name(vondra_char16* name) {
  if (name == nullptr) return E_POINTER;
  PresetList* list = Presets();
  const std::u16string text = list ? list->Name() : std::u16string();
  std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return S_OK;
}

HRESULT BaseImpl::preset_Get(int index, void* record) {
  if (record == nullptr) return E_POINTER;
  PresetList* list = Presets();
  const PresetItem item = list ? list->Get(index) : PresetItem{};
  std::memcpy(record, item.data(), kPresetItemSize);
  return S_OK;
}

int BaseImpl::preset_Save(const vondra_char16* name, double, double) {
  PresetList* list = Presets();
  if (list == nullptr || !control_->HasPipeline()) return -1;
  if (name == nullptr || name[0] == 0) return -2;
  PresetItem item{};
  control_->MakePreset(item);
  PresetSetItemName(item, std::u16string_view(name));
  const std::u16string given = PresetItemName(item);
  for (const PresetItem& existing : list->Items())
    if (PresetItemName(existing) == given) return -3;
  list->Items().push_back(item);
  return list->Save();
}

int BaseImpl::preset_Modify(int index, double, double) {
  PresetList* list = Presets();
  if (list == nullptr || !control_->HasPipeline()) return -1;
  if (index < 0 || static_cast<std::size_t>(index) >= list->Count()) return -1;
  PresetItem item{};
  control_->MakePreset(item);
  PresetItem& slot = list->Items()[static_cast<std::size_t>(index)];
  std::memcpy(item.data(), slot.data(), 2 * kPresetNameChars);
  slot = item;
  return list->Save();
}

int BaseImpl::preset_SetAll(const void* records, std::uint32_t count) {
  PresetList* list = Presets();
  if (list == nullptr) return -1;
  if (count != 0 && records == nullptr) return E_POINTER;
  std::vector<PresetItem> items(count);
  for (std::uint32_t i = 0; i < count; ++i)
    std::memcpy(items[i].data(), static_cast<const std::uint8_t*>(records) + kPresetItemSize * i, kPresetItemSize);
  list->Items() = std::move(items);
  return list->Save();
}

void BaseImpl::ResetDefaults() {
  if (!control_) return;
  // The resolution and the frame size change only while no stream runs.
  if (!started_ && control_->resolution != model_->defaultResolution) put_eSize(model_->defaultResolution);
  if (device_) {
    device_->ClearRegions();
    multiRoiActive = false;
  }
  control_->binning = 1;
  if ((model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)) && device_) {
    device_->KeepTriggerMode(0);
    if (store_) control_->SetExpoTime(control_->videoModeTime);
  }
  engine_.RaiseEvent(kEventDefaultsRestored, 0, nullptr);
}

HRESULT BaseImpl::preset_Load(int index) {
  // Loading stops and restarts the stream: refused on the camera's own threads, where the
  // stop would wait for itself.
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  if (!control_) return E_UNEXPECTED;
  Presets();
  std::lock_guard<std::mutex> serial(startStopLock_);
  const bool wasStarted = started_;
  const std::uint8_t oldFormat = control_->pixelFormat;
  const std::uint8_t oldTrigger = device_ ? device_->TriggerMode() : 0;
  if (wasStarted) stopStep();
  const HRESULT applied = control_->ApplyPreset(index);
  if (FAILED(applied)) {
    if (wasStarted) startStep(false);
    return applied;
  }
  if (index == -1) ResetDefaults();
  if (wasStarted) {
    control_->PresetPixelFormat(oldFormat);
    const HRESULT hr = startStep(false);
    if (FAILED(hr)) {
      VONDRA_LOG_ERROR("%s: restart failed, hr = 0x%08x", "preset_Load", static_cast<unsigned>(hr));
      engine_.ReleaseThreads();
      StopStream();
      return hr;
    }
    if (index == -1 && device_ && (model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)))
      device_->SetTriggerMode(oldTrigger);
  }
  return S_OK;
}

}  // namespace vondra
