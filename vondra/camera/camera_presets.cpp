// The camera object's preset operations: the list of the store's white-balance mode,
// saving the current settings as a preset, replacing and removing presets, and applying
// one (or the factory settings) with the stream stopped and restarted around it.
#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "camera/base_impl.h"
#include "control/settings/sensor_settings.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "models/camera_model.h"
#include "pipeline/pipeline_settings.h"
#include "preset/preset_list.h"
#include "vondra/vondra.h"

namespace vondra {

namespace {
namespace mf = model_flag;
namespace po = preset_off;
constexpr std::uint32_t kEventDefaultsRestored = 0x8001;

// The item a load applies, as the control layer checks it.
PresetItem CheckedItem(PlBase& control, const CameraModel& model, int index) {
  PresetItem item{};
  if (index == -1) control.DefaultPreset(item);
  else item = control.presets.Get(index);
  if (item[po::kFormatMarker] != kPresetFormatMarker)
    item[po::kPixelFormat] = static_cast<std::uint8_t>((PresetGet<std::uint32_t>(item, po::kFlags) >> 16) & 0x0F);
  control.SanitizePreset(item, index == -1 ? model.defaultResolution : control.resolution);
  return item;
}

// The device settings of a preset, through the camera's own options so that each keeps
// its model gate, range and restart rule. A setting the camera refuses keeps its old value.
void ApplyDeviceSettings(ICam& camera, const PresetItem& item) {
  const std::uint32_t flags = PresetGet<std::uint32_t>(item, po::kFlags);
  const int conversionGain = ((flags & 0x40) ? 1 : 0) | ((flags & 0x200) ? 2 : 0);
  const struct {
    std::uint32_t option;
    int value;
  } settings[] = {
      {VONDRA_OPTION_OVERCLOCK, item[po::kOverclock]},
      {VONDRA_OPTION_FAN, item[po::kFan]},
      {VONDRA_OPTION_TEC, item[po::kTec]},
      {VONDRA_OPTION_TECTARGET, PresetGet<std::int32_t>(item, po::kTecTarget)},
      {VONDRA_OPTION_HEAT, item[po::kHeat]},
      {VONDRA_OPTION_LIGHTSOURCE, item[po::kLightSource]},
      {VONDRA_OPTION_HDR_KB, static_cast<int>((std::uint32_t{PresetGet<std::uint16_t>(item, po::kHdrK)} << 16) |
                                              PresetGet<std::uint16_t>(item, po::kHdrB))},
      {VONDRA_OPTION_HDR_THRESHOLD, PresetGet<std::int16_t>(item, po::kHdrThreshold)},
      {VONDRA_OPTION_BLACKLEVEL, PresetGet<std::int16_t>(item, po::kBlackLevel)},
      {VONDRA_OPTION_CG, conversionGain},
      {VONDRA_OPTION_LOW_NOISE, (flags & 0x4000) ? 1 : 0},
      {VONDRA_OPTION_LOW_POWER_EXPOTIME, static_cast<int>(PresetGet<std::uint32_t>(item, po::kLowPowerTime))},
      {VONDRA_OPTION_LOW_POWERCONSUMPTION, item[po::kLowPower]},
      {VONDRA_OPTION_READOUT, item[po::kReadoutMode]},
      {VONDRA_OPTION_TRIGGER_CANCEL_MODE, item[po::kTriggerCancel]},
      {VONDRA_OPTION_BITRANGE, item[po::kBitRange]},
      {VONDRA_OPTION_GLOBAL_RESET, item[po::kGlobalReset] & 1},
      {VONDRA_OPTION_CDS, item[po::kCds]},
      {VONDRA_OPTION_TAILLIGHT, item[po::kTailLight] ? 0 : 1},
      {VONDRA_OPTION_LANE, item[po::kLane]},
      {VONDRA_OPTION_BIAS_VOLTAGE, PresetGet<std::uint16_t>(item, po::kVoltageBias)},
      {VONDRA_OPTION_BINNING, item[po::kBinning]},
  };
  for (const auto& s : settings) (void)camera.putAccessoryOption(s.option, s.value);
  (void)camera.put_Mode(item[po::kSkip]);
}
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
  // Refused before anything is taken: a count no list holds would only exhaust memory.
  if (count > kMaxPresetCount) return E_INVALIDARG;
  std::vector<PresetItem> items(count);
  for (std::uint32_t i = 0; i < count; ++i)
    std::memcpy(items[i].data(), static_cast<const std::uint8_t*>(records) + kPresetItemSize * i, kPresetItemSize);
  list->Items() = std::move(items);
  return list->Save();
}

void BaseImpl::ResetDefaults() {
  if (!control_) return;
  PutDdrDepth(0);
  if (model_->stillCount > 0) stillIndex_ = 0;
  // The resolution and the frame size change only while no stream runs.
  if (!started_ && control_->resolution != model_->defaultResolution) put_eSize(model_->defaultResolution);
  if (device_) {
    device_->ClearRegions();
    multiRoiActive = false;
  }
  control_->binning = 1;
  // Calibration data taken for the old settings no longer fits: discarded.
  if (sensor_) {
    sensor_->SetFfcStatus(0xFFFFFFFFu);
    sensor_->SetDfcStatus(0xFFFFFFFFu);
    sensor_->SetFpncStatus(0xFFFFFFFFu);
  }
  if ((model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)) && device_) {
    device_->KeepTriggerMode(0);
    if (store_) control_->SetExpoTime(control_->videoModeTime);
  }
  engine_.RaiseEvent(kEventDefaultsRestored, 0, nullptr);
}

BaseImpl::PresetInterruption BaseImpl::PresetLoadInterruption(int index, const PresetItem& item) {
  const BinFactors bin = control_->bin;
  // Only the factory settings away from the default size need the device stopped: they
  // bring back the default resolution, which a running device cannot change.
  if (index == -1 && !(control_->resolution == model_->defaultResolution && bin.horizontal < 2 && bin.vertical < 2))
    return PresetInterruption::kFullStop;
  if (control_->pixelFormat != control_->DefaultPixelFormat()) return PresetInterruption::kRestart;
  // A preset saved in another format changes the frame size the running buffers were made for.
  if (item[po::kPixelFormat] != control_->pixelFormat) return PresetInterruption::kRestart;
  const RoiRect roi = device_ ? device_->Region().current : RoiRect{};
  if (!roi.IsZero()) {
    const Resolution& size = model_->resolutions[model_->defaultResolution];
    const auto fitW = static_cast<std::int32_t>((size.width / std::max<std::uint8_t>(bin.horizontal, 1)) & ~1u);
    const auto fitH = static_cast<std::int32_t>((size.height / std::max<std::uint8_t>(bin.vertical, 1)) & ~1u);
    if (roi.right > fitW || roi.bottom > fitH) return PresetInterruption::kRestart;
  }
  // A preset that turns the picture by a quarter against the running one changes the
  // frame geometry the stream was built for.
  const std::uint32_t turn = PresetGet<std::uint32_t>(item, po::kFlags) & settings_flags::kRotateMask;
  const bool presetSwaps = turn == settings_flags::kRotate90 || turn == settings_flags::kRotate270;
  if (presetSwaps != control_->TurnsQuarter()) return PresetInterruption::kRestart;
  return PresetInterruption::kNone;
}

HRESULT BaseImpl::preset_Load(int index) {
  // Loading may stop and restart the stream: refused on the camera's own threads, where
  // the stop would wait for itself.
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  if (!control_) return E_UNEXPECTED;
  Presets();
  PresetItem item{};
  // The stream part runs under the start-stop lock; the device settings after it, since
  // the options that restart the stream take that lock themselves.
  const HRESULT loaded = [&]() -> HRESULT {
    std::lock_guard<std::mutex> serial(startStopLock_);
    const bool wasStarted = started_;
    const std::uint8_t oldFormat = control_->pixelFormat;
    const std::uint8_t oldTrigger = device_ ? device_->TriggerMode() : 0;
    item = CheckedItem(*control_, *model_, index);
    const PresetInterruption kind = wasStarted ? PresetLoadInterruption(index, item) : PresetInterruption::kNone;
    VONDRA_LOG_DEBUG("%s: index = %d, interruption = %d", "preset_Load", index, static_cast<int>(kind));
    if (kind == PresetInterruption::kFullStop) StopStream();
    else if (kind == PresetInterruption::kRestart) stopStep();
    const HRESULT applied = control_->ApplyPreset(index);
    // A refused preset changes nothing; the stream comes back as it was.
    if (SUCCEEDED(applied) && index == -1) ResetDefaults();
    HRESULT restart = S_OK;
    if (kind == PresetInterruption::kFullStop) {
      started_ = true;
      deviceLost_ = false;
      engine_.Open();
      restart = startStep(true);
    } else if (kind == PresetInterruption::kRestart) {
      if (index == -1)
        if (Cam* cam = Device()) cam->MarkRegionPending();
      control_->PresetPixelFormat(oldFormat);
      restart = startStep(false);
    }
    if (FAILED(restart)) {
      VONDRA_LOG_ERROR("%s: restart failed, hr = 0x%08x", "preset_Load", static_cast<unsigned>(restart));
      engine_.ReleaseThreads();
      StopStream();
      return restart;
    }
    if (FAILED(applied)) return applied;
    if (kind == PresetInterruption::kRestart && index == -1 && device_ &&
        (model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal))) {
      device_->SetTriggerMode(oldTrigger);
      SetDdrRealtime();
    }
    return S_OK;
  }();
  if (FAILED(loaded)) return loaded;
  ApplyDeviceSettings(*this, item);
  return S_OK;
}

}  // namespace vondra
