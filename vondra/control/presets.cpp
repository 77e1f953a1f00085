// Presets in the control layer: the built-in default preset, a preset of the current
// state, the check every preset passes before it is applied, and applying one to the
// pipeline and the layer's own settings.
#include <algorithm>
#include <cstring>

#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_caps.h"
#include "pipeline/pipeline_config.h"
#include "pipeline/settings_access.h"
#include "platform/utf16.h"
#include "preset/preset_blob.h"

namespace vondra {

namespace {

namespace mf = model_flag;
namespace po = preset_off;

// Fallback limits for auto exposure. DefaultPreset writes them, and SanitizePreset puts them back
// where a preset holds 0.
constexpr std::uint32_t kDefaultAeMaxTime = 350000;
constexpr std::uint32_t kDefaultAeMaxGain = 500;

// The black level scale of a model (its raw depth over 8 bits) and the highest level the
// scale allows; 0 scale: the model keeps its stored level.
struct BlackLevelScale {
  // factor is 2 to the power (depth - 8), and cap is 31 times factor: 12 bits give 16 and 496.
  std::uint16_t factor;
  std::uint16_t cap;
};
// The first match wins, and the tests run from the shallowest depth up, so a model with both
// 10-bit and 12-bit flags gets {4, 124}. With no deep format the factor is 0 while the cap is
// still a real limit, 31.
BlackLevelScale BlackScale(std::uint64_t flags) {
  if (flags & (mf::kRaw10 | mf::kRaw10Pack)) return {4, 124};
  if (flags & mf::kRaw11) return {8, 248};
  if (flags & (mf::kRaw12 | mf::kGmcy12 | mf::kRaw12Pack)) return {16, 496};
  if (flags & mf::kRaw14) return {64, 1984};
  if (flags & mf::kRaw16) return {256, 7936};
  return {0, 31};
}

template <typename T>
T Clamp(T v, T lo, T hi) {
  // The upper bound is applied last, so with lo > hi the result would be hi. Callers whose range
  // may be inverted raise hi to lo first.
  return std::min(std::max(v, lo), hi);
}

// T sets both the width read from the record and the signedness of the comparison, so it has to
// match how the field at that offset is stored.
template <typename T>
void ClampField(PresetItem& item, std::size_t at, T lo, T hi) {
  PresetPut<T>(item, at, Clamp(PresetGet<T>(item, at), lo, hi));
}

}  // namespace

// Prefers the model's default, then the lowest supported format, then 0 when nothing is supported.
// The range test has to come before the lookup, because the model's number is used as an index
// into formatSupported.
std::uint8_t PlBase::DefaultPixelFormat() const {
  if (model->defaultPixelFormat < kPixelFormatCount && formatSupported[model->defaultPixelFormat])
    return model->defaultPixelFormat;
  for (std::uint8_t f = 0; f < kPixelFormatCount; ++f)
    if (formatSupported[f]) return f;
  return 0;
}

// Returns -1 without a store, and otherwise whatever the list's Load reports.
int PlBase::LoadPresetList() {
  if (store == nullptr) return -1;
  return presets.Load(*store);
}

// Builds the record in layers: zeros, then the pipeline's default settings block, then single
// fields from the model, the device and this layer. Fields not set here, such as the bandwidth,
// stay 0 and get a usable value in SanitizePreset, which ApplyPreset runs next.
void PlBase::DefaultPreset(PresetItem& out) {
  out.fill(0);
  PipelineSettings block{};
  WithPipeline([&](auto& p) {
    PL_DefaultSettings(p, block);
    return S_OK;
  });
  // The block goes in before the single fields, so that a field written later cannot be
  // overwritten by this copy.
  std::memcpy(out.data() + po::kSettings, &block, sizeof block);
  // The longest exposure, but at most 5000000: an expoMax of 2000000 is kept, and 10000000 becomes
  // 5000000.
  PresetPut<std::uint32_t>(out, po::kTriggerTime, std::min<std::uint32_t>(expoMax, 5000000));
  PresetPut<std::uint32_t>(out, po::kVideoTime, expoDefault);
  out[po::kPixelFormat] = DefaultPixelFormat();
  // Tells ApplyPreset that the pixel format has its own byte. Without the marker it would take the
  // format from the flags word instead.
  out[po::kFormatMarker] = kPresetFormatMarker;
  if (model->flags & mf::kBlackLevel) {
    // The model's level is scaled to the raw depth: level 10 on a 12-bit model becomes 10 * 16 =
    // 160. With factor 0 the layer's current blackLevel is used, since a product with 0 would lose
    // it.
    const BlackLevelScale scale = BlackScale(model->flags);
    const std::uint16_t level = scale.factor ? static_cast<std::uint16_t>(model->blackLevel * scale.factor) : blackLevel;
    PresetPut<std::uint16_t>(out, po::kBlackLevel, level);
  }
  out[po::kHeat] = 0;  // the model table keeps no heater default: off
  // Half of the maximum, rounded down: 5 gives 2.
  out[po::kLightSource] = static_cast<std::uint8_t>(model->lightSourceMax / 2);
  out[po::kFan] = static_cast<std::uint8_t>(model->fanSpeedDefault);
  out[po::kFrameRate] = model->speedDefault;
  PresetPut<std::int32_t>(out, po::kTecTarget, model->tecTargetDefault);
  PresetPut<std::uint32_t>(out, po::kAeThreshold, 5);
  PresetPut<std::uint32_t>(out, po::kAeThldTrigger, 5);
  PresetPut<std::uint16_t>(out, po::kExpoTimeDamp, 0);
  PresetPut<std::uint16_t>(out, po::kExpoGainDamp, 0);
  out[po::kDenoise] = model->denoiseDefault;
  PresetPut<std::uint16_t>(out, po::kUsmStrength, model->sharpenDefault);
  out[po::kUsmRadius] = 2;
  out[po::kBinning] = 1;
  PresetPut<std::uint32_t>(out, po::kAeMaxTime, kDefaultAeMaxTime);
  PresetPut<std::uint32_t>(out, po::kAeMaxGain, kDefaultAeMaxGain);
  // Without a device the capabilities count as none, so the fields that depend on them stay 0.
  const std::uint32_t caps = device ? device->GetCaps() : 0;
  if (caps & device_cap::kCds) out[po::kCds] = model->cdsDefault;
  out[po::kLane] = model->laneDefault;
  // A biasMax of 0 means that the model has no bias to set. A nonzero voltageBiasDefault of the
  // layer takes precedence over the model's own default.
  if (model->biasMax != 0)
    PresetPut<std::uint16_t>(out, po::kVoltageBias, voltageBiasDefault ? voltageBiasDefault : model->biasDefault);
  out[po::kSkip] = (model->flags & mf::kBinSkip) ? model->binSkipDefault : 0;
  out[po::kTec] = (model->flags & mf::kTecOnOff) ? model->tecOnDefault : 0;
  // ApplyPreset takes the light frequency from the applied field, so it has to match the plain
  // one. It is read back from the record and must therefore follow the copy of the block.
  out[po::kAntiFlickerApplied] = out[po::kAntiFlicker];
  out[po::kHighFullwell] = model->highFullWellDefault;
  out[po::kLowPower] = model->lowPowerDefault;
  PresetPut<std::uint32_t>(out, po::kLowPowerTime, model->lowPowerExposure);
  out[po::kReadoutMode] = model->readoutModeDefault;
  out[po::kTriggerCancel] = model->triggerCancelModeDefault;
  PresetPut<std::uint16_t>(out, po::kHdrK, hdrKDefault);
  PresetPut<std::uint16_t>(out, po::kHdrB, hdrBDefault);
  PresetPut<std::uint16_t>(out, po::kHdrThreshold, hdrThresholdDefault);
  out[po::kTailLight] = 0;
  // An item that begins with a zero character counts as empty, and ApplyPreset refuses it, so the
  // default needs a name too.
  PresetSetItemName(out, u"default");
}

// Gathers the live state into a record: the settings block from the pipeline, the rest from this
// layer's members. Fields the model or the device does not support stay 0 from the fill. No name
// is set here, and ApplyPreset refuses an item without one, so the caller has to add it.
void PlBase::MakePreset(PresetItem& out) {
  out.fill(0);
  WithPipeline([&](auto& p) {
    const PipelineSettings block = PL_SettingsWithSetRects(p);
    std::memcpy(out.data() + po::kSettings, &block, sizeof block);
    return S_OK;
  });
  const std::uint32_t caps = device ? device->GetCaps() : 0;
  out[po::kPixelFormat] = pixelFormat;
  out[po::kFormatMarker] = kPresetFormatMarker;
  // Must follow the copy of the block, because it reads the anti-flicker value back from the
  // record.
  out[po::kAntiFlickerApplied] = out[po::kAntiFlicker];
  out[po::kFrameRate] = static_cast<std::uint8_t>(speed);
  out[po::kSkip] = static_cast<std::uint8_t>(binSkipMode);
  // Limited before the value is cut to a byte: a speed of 300 with a maximum of 100 gives 100,
  // whereas the bare cast would give 44.
  out[po::kFan] = static_cast<std::uint8_t>(std::min<std::uint32_t>(fanSpeed, model->maxFanSpeed));
  out[po::kTec] = tecOn ? 1 : 0;
  // The inner max keeps the range from being inverted: if the model's maximum lies below its
  // minimum, the result is the minimum.
  PresetPut<std::int32_t>(out, po::kTecTarget, Clamp(tecTarget, model->tecTargetMin, std::max(model->tecTargetMin, model->tecTargetMax)));
  PresetPut<std::uint32_t>(out, po::kTriggerTime, triggerModeTime);
  PresetPut<std::uint32_t>(out, po::kVideoTime, videoModeTime);
  if (model->flags & mf::kBlackLevel) PresetPut<std::uint16_t>(out, po::kBlackLevel, blackLevel);
  out[po::kBinning] = binning.load();
  PresetPut<std::uint32_t>(out, po::kAeMaxTime, aeMaxTime);
  PresetPut<std::uint32_t>(out, po::kAeMaxGain, aeMaxGain);
  PresetPut<std::uint32_t>(out, po::kPrecise, preciseFrameRate);
  out[po::kBandwidth] = bandwidth;
  out[po::kDenoise] = denoise;
  PresetPut<std::uint16_t>(out, po::kUsmStrength, usmStrength);
  out[po::kUsmRadius] = usmRadius;
  out[po::kUsmThreshold] = usmThreshold;
  PresetPut<std::uint16_t>(out, po::kHdrK, hdrK);
  PresetPut<std::uint16_t>(out, po::kHdrB, hdrB);
  PresetPut<std::uint16_t>(out, po::kHdrThreshold, hdrThreshold);
  out[po::kOverclock] = overclock;
  out[po::kBitRange] = bitRange;
  out[po::kCds] = cds;
  out[po::kLane] = lane;
  PresetPut<std::uint16_t>(out, po::kVoltageBias, voltageBias);
  if (model->flags & mf::kHeater) out[po::kHeat] = static_cast<std::uint8_t>(heaterLevel);
  if (model->flags & mf::kLightSource) out[po::kLightSource] = static_cast<std::uint8_t>(lightSourceLevel);
  if (model->flags & mf::kLevelRangeHardware) out[po::kLevelRangeMode] = static_cast<std::uint8_t>(levelRangeMode);
  // Sets bit 0 only; the other bits of the byte stay as the fill left them.
  if ((caps & device_cap::kGlobalReset) && globalReset) out[po::kGlobalReset] |= 1;
  out[po::kHighFullwell] = highFullwell;
  out[po::kLowPower] = lowPower;
  PresetPut<std::uint32_t>(out, po::kLowPowerTime, lowPowerTime);
  out[po::kReadoutMode] = readoutMode;
  out[po::kTriggerCancel] = triggerCancelMode;
  if (caps & device_cap::kTailLight) out[po::kTailLight] = tailLight ? 0 : 1;
}

// Brings a record into the ranges of the current model and device, in place. Some bad values move
// to the nearest limit and others go back to a default, so check which rule a field follows before
// changing it. res matters only for the pixel formats the device excludes at that resolution.
// Without a device, the overclock, lane, CDS, low-power and tail light fields all become 0.
void PlBase::SanitizePreset(PresetItem& item, std::uint32_t res) {
  const std::uint64_t flags = model->flags;
  const std::uint32_t caps = device ? device->GetCaps() : 0;
  // When the store says that temperature and tint are not in use, both fields pass unchanged.
  // Without a store they are taken to be in use.
  const bool tempTint = store == nullptr || store->tempTint;
  item[po::kAeTarget] = Clamp<std::uint8_t>(item[po::kAeTarget], 16, 220);
  if (tempTint) {
    ClampField<std::int32_t>(item, po::kWbTemp, 2000, 15000);
    ClampField<std::int32_t>(item, po::kWbTint, 200, 2500);
  }
  // A mono model has no colour to balance, so continuous white balance is turned off.
  if (flags & mf::kMono) PresetPut<std::int32_t>(item, po::kAwbContinuous, 0);
  ClampField<std::int32_t>(item, po::kHue, -180, 180);
  ClampField<std::int32_t>(item, po::kSaturation, 0, 255);
  ClampField<std::int32_t>(item, po::kBrightness, -255, 255);
  ClampField<std::int32_t>(item, po::kContrast, -255, 255);
  ClampField<std::int32_t>(item, po::kGamma, 20, 180);
  if (item[po::kAntiFlicker] > 2) item[po::kAntiFlicker] = 2;
  if (item[po::kFan] > model->maxFanSpeed) item[po::kFan] = static_cast<std::uint8_t>(model->maxFanSpeed);
  PresetPut<std::int32_t>(item, po::kTecTarget,
                          Clamp(PresetGet<std::int32_t>(item, po::kTecTarget), model->tecTargetMin,
                                std::max(model->tecTargetMin, model->tecTargetMax)));
  // With no gain range to choose from, the policy can only be 0. Otherwise 0 to 3 are kept, and a
  // larger value becomes 1 rather than 3.
  if (model->gainMax <= model->gainMin) item[po::kAePolicy] = 0;
  else if (item[po::kAePolicy] > 3) item[po::kAePolicy] = 1;
  // Out of range means back to 5, not to the nearest limit: 2 and 15 are kept, while 1 and 16 both
  // become 5. The trigger threshold below works the same way with 64 as its upper end.
  if (auto t = PresetGet<std::uint32_t>(item, po::kAeThreshold); t < 2 || t > 15)
    PresetPut<std::uint32_t>(item, po::kAeThreshold, 5);
  if (auto t = PresetGet<std::uint32_t>(item, po::kAeThldTrigger); t < 2 || t > 64)
    PresetPut<std::uint32_t>(item, po::kAeThldTrigger, 5);
  // 1000 is still accepted; 1001 falls to 0, not to 1000.
  for (std::size_t damp : {po::kExpoTimeDamp, po::kExpoGainDamp})
    if (PresetGet<std::uint16_t>(item, damp) > 1000) PresetPut<std::uint16_t>(item, damp, 0);
  // Only 0 is replaced here; other limits pass as they are.
  if (PresetGet<std::uint32_t>(item, po::kAeMaxTime) == 0) PresetPut<std::uint32_t>(item, po::kAeMaxTime, kDefaultAeMaxTime);
  if (PresetGet<std::uint32_t>(item, po::kAeMaxGain) == 0) PresetPut<std::uint32_t>(item, po::kAeMaxGain, kDefaultAeMaxGain);
  // The cooler must not run with its fan stopped, the same rule SetTec keeps. This comes after the
  // fan limit, so it sees the final speed.
  if (item[po::kTec] && item[po::kFan] == 0) item[po::kFan] = static_cast<std::uint8_t>(model->maxFanSpeed);

  std::uint8_t format = item[po::kPixelFormat];
  // The range test guards the index into formatSupported, since the format byte comes from the
  // record and can hold up to 255.
  bool keep = format < kPixelFormatCount && formatSupported[format];
  if (keep && device) {
    for (std::uint32_t excluded : device->ExcludedPixelFormatsAt(res))
      if (excluded == format) keep = false;
  }
  // A format that is unknown, unsupported or excluded at this resolution is replaced by the
  // default one.
  item[po::kPixelFormat] = keep ? format : DefaultPixelFormat();

  if (flags & mf::kBlackLevel) {
    const std::uint16_t cap = BlackScale(flags).cap;
    if (PresetGet<std::uint16_t>(item, po::kBlackLevel) > cap) PresetPut<std::uint16_t>(item, po::kBlackLevel, cap);
  } else {
    // A model without black level control gets 0 whatever the preset says.
    PresetPut<std::uint16_t>(item, po::kBlackLevel, 0);
  }

  std::uint8_t bin = item[po::kBinning];
  // Bit 7 marks a second family of binning modes and the low four bits hold its count, kept within
  // 1 to 8; bits 4 to 6 are dropped. So 0x80 becomes 0x81, 0x8A becomes 0x88 and 0x93 becomes
  // 0x83. Without bit 7 the whole byte is the count: 0 becomes 1 and 9 becomes 8.
  if (bin & 0x80) {
    const std::uint8_t n = bin & 0x0F;
    bin = n == 0 ? 0x81 : static_cast<std::uint8_t>(0x80 | std::min<std::uint8_t>(n, 8));
  } else if (bin == 0) {
    bin = 1;
  } else if (bin > 8) {
    bin = 8;
  }
  item[po::kBinning] = bin;

  // 0 means not set, as in the default preset, and becomes the full 100, not 1.
  if (item[po::kBandwidth] == 0 || item[po::kBandwidth] > 100) item[po::kBandwidth] = 100;
  if (item[po::kDenoise] > 100) item[po::kDenoise] = 100;
  if (PresetGet<std::int16_t>(item, po::kUsmStrength) > 500) PresetPut<std::int16_t>(item, po::kUsmStrength, 500);
  if (item[po::kUsmRadius] == 0) item[po::kUsmRadius] = 1;
  if (item[po::kUsmRadius] > 10) item[po::kUsmRadius] = 10;
  if (item[po::kDefectT1] > 100) item[po::kDefectT1] = 100;
  if (item[po::kDefectT2] > 100) item[po::kDefectT2] = 100;
  // k must not be 0. The upper check below reads the field unsigned, so a negative pattern such as
  // 0xFFFF counts as 65535 and becomes 25500.
  if (PresetGet<std::int16_t>(item, po::kHdrK) == 0) PresetPut<std::int16_t>(item, po::kHdrK, 1);
  // The record keeps k as a signed 16-bit field; 25500 is its ceiling.
  if (PresetGet<std::uint16_t>(item, po::kHdrK) > 25500) PresetPut<std::uint16_t>(item, po::kHdrK, 25500);
  if (PresetGet<std::int16_t>(item, po::kHdrThreshold) > 4094) PresetPut<std::int16_t>(item, po::kHdrThreshold, 4094);

  if (flags & mf::kHeater) {
    if (item[po::kHeat] > model->heaterMax) item[po::kHeat] = static_cast<std::uint8_t>(model->heaterMax);
  } else {
    item[po::kHeat] = 0;
  }
  if (!(flags & mf::kLevelRangeHardware)) item[po::kLevelRangeMode] = 0;
  else if (item[po::kLevelRangeMode] > 2) item[po::kLevelRangeMode] = 2;
  // A value with any of bits 24 to 30 set is reset to 0. Bit 31 is not tested: 0x01000000 is
  // reset, but 0x80FFFFFF is kept.
  for (std::size_t pseudo : {po::kPseudoStart, po::kPseudoEnd})
    if (PresetGet<std::uint32_t>(item, pseudo) & 0x7F000000u) PresetPut<std::uint32_t>(item, pseudo, 0);

  if (!(caps & device_cap::kLowPower)) {
    item[po::kLowPower] = 0;
    PresetPut<std::uint32_t>(item, po::kLowPowerTime, 0);
  }
  // The low-power time has a meaning only on models that list a low-power exposure.
  if (model->lowPowerExposure == 0) PresetPut<std::uint32_t>(item, po::kLowPowerTime, 0);
  const std::uint32_t overclockMax = device ? device->GetOverclockMax() : 0;
  if (item[po::kOverclock] > overclockMax) item[po::kOverclock] = static_cast<std::uint8_t>(overclockMax);
  if (!(caps & device_cap::kCds)) item[po::kCds] = 0;
  else if (item[po::kCds] > 100) item[po::kCds] = 100;
  if (!(caps & device_cap::kTailLight)) item[po::kTailLight] = 0;
  else if (item[po::kTailLight] > 1) item[po::kTailLight] = 1;
  const std::size_t lanes = device ? device->GetLaneList().size() : 0;
  // The lane is an index into the device's list. The empty list is handled first, because lanes -
  // 1 would wrap to a huge number. With three lanes, index 7 becomes 2.
  if (lanes == 0) item[po::kLane] = 0;
  else if (item[po::kLane] > lanes - 1) item[po::kLane] = static_cast<std::uint8_t>(lanes - 1);
  // Without a real range the stored bias is left as it is.
  if (model->biasMax > model->biasMin)
    PresetPut<std::uint16_t>(item, po::kVoltageBias,
                             Clamp(PresetGet<std::uint16_t>(item, po::kVoltageBias), model->biasMin, model->biasMax));
}

// Index -1 applies the built-in default; other indexes come from the preset list. The record is
// checked, its block goes to the pipeline, and the remaining fields go through this layer's
// setters. Without a pipeline, or with an unnamed item, it fails before anything is changed.
// Results of the single setters are not collected, so S_OK does not prove that the device took
// each value.
HRESULT PlBase::ApplyPreset(int index) {
  if (!HasPipeline()) return static_cast<HRESULT>(0xFFFFFFFF);
  const std::uint32_t res = index == -1 ? model->defaultResolution : resolution;
  PresetItem item{};
  if (index == -1) DefaultPreset(item);
  else item = presets.Get(index);
  if (PresetGet<char16_t>(item, 0) == 0) return static_cast<HRESULT>(0xFFFFFFFF);
  // A record without the marker carries its format in bits 16 to 19 of the flags word: 0x00050000
  // means format 5. This has to come before SanitizePreset, which then checks the number.
  if (item[po::kFormatMarker] != kPresetFormatMarker)
    item[po::kPixelFormat] = static_cast<std::uint8_t>((PresetGet<std::uint32_t>(item, po::kFlags) >> 16) & 0x0F);
  SanitizePreset(item, res);
  const std::uint8_t format = item[po::kPixelFormat];
  if (store != nullptr) {
    // If any resolution carries a flag, the format is remembered per resolution, under a key like
    // PixelFormat2; otherwise one key serves them all.
    if (device && AnyResolutionFlag(*device, *model))
      store->PutUChar(platform::Format("PixelFormat%u", unsigned{resolution}).c_str(), format);
    else
      store->PutUChar("PixelFormat", format);
  }

  // Copied out rather than cast in place, since the bytes in the record need not be aligned for
  // the structure.
  PipelineSettings block;
  std::memcpy(&block, item.data() + po::kSettings, sizeof block);
  block.lightFrequency = item[po::kAntiFlickerApplied];
  block.aeTarget = Clamp<std::uint8_t>(block.aeTarget, 16, 220);
  const bool tempTint = store == nullptr || store->tempTint;
  // Mono models get fixed colour values whatever the preset holds, so a preset made on a colour
  // model cannot tint or shift the picture.
  if (model->flags & mf::kMono) {
    block.hue = 0;
    block.saturation = 128;
    block.brightness = 0;
    block.wbTemp = 6503;
    block.wbTint = 1000;
    block.monochrome = 1;
  } else {
    block.hue = Clamp(block.hue, -180, 180);
    block.saturation = Clamp(block.saturation, 0, 255);
    block.brightness = Clamp(block.brightness, -255, 255);
    if (tempTint) {
      block.wbTemp = Clamp(block.wbTemp, 2000, 15000);
      block.wbTint = Clamp(block.wbTint, 200, 2500);
    }
  }
  block.contrast = Clamp(block.contrast, -255, 255);
  block.gamma = Clamp(block.gamma, 20, 180);
  // A NaN would pass std::clamp unchanged: take it as the neutral value.
  block.vignetAmount = block.vignetAmount == block.vignetAmount ? Clamp(block.vignetAmount, -100.0, 100.0) : 0.0;
  block.vignetMidpoint = block.vignetMidpoint == block.vignetMidpoint ? Clamp(block.vignetMidpoint, 0.0, 0.25) : 0.0;
  // An empty or inverted rectangle has no area to measure, so the default takes its place. Equal
  // edges count as empty.
  if (block.abbRectRel.left >= block.abbRectRel.right || block.abbRectRel.top >= block.abbRectRel.bottom)
    block.abbRectRel = kDefaultRelativeRect;

  WithPipeline([&](auto& p) {
    // The pipeline applies its own limits before the block becomes the live settings.
    PL_ClampSettings(p, block);
    {
      // The block and the values derived from it change under one lock, so a reader that takes the
      // lock sees them together. The inner braces release it before the settings are applied and
      // saved.
      LockedSettings locked(p);
      *locked = block;
      p.reportedTime = locked->expoTime;
      p.reportedGain = locked->expoGain;
      p.aeFrameCount = 0;
      p.aeStatus = 0;
      p.aeCurThreshold = locked->aeThreshold;
    }
    // The pixel rectangles follow the record's relative ones.
    p.aeRectSet = p.awbRectSet = p.abbRectSet = false;
    PL_ApplySettings(p, true);
    PL_SaveCfg(p);
    return S_OK;
  });

  const std::uint32_t caps = device ? device->GetCaps() : 0;
  // SanitizePreset has already replaced zeros, so neither limit can be 0 here.
  SetMaxAutoExpoTimeGain(PresetGet<std::uint32_t>(item, po::kAeMaxTime),
                         static_cast<std::uint16_t>(PresetGet<std::uint32_t>(item, po::kAeMaxGain)));
  std::uint16_t balance[3];
  std::memcpy(balance, item.data() + po::kBlackBalance, sizeof balance);
  SaveBlackBalance(balance, format);
  SendHwDefect();
  SetLightFrequency(item[po::kAntiFlickerApplied]);
  CallExpoBoth();
  SetSpeed(item[po::kFrameRate], false);
  if (caps & device_cap::kDenoise) PlbSetDenoise(item[po::kDenoise]);
  SetAePercent(item[po::kAePercent]);
  if (caps & device_cap::kAntiShutter) SetAntiShutter(item[po::kAntiShutter]);
  // Three values share one word: strength in bits 0 to 15, radius in 16 to 23, threshold in 24 to
  // 31. Strength 100, radius 2 and threshold 3 give 0x03020064.
  SetUSM(static_cast<std::uint32_t>(PresetGet<std::uint16_t>(item, po::kUsmStrength)) |
             (static_cast<std::uint32_t>(item[po::kUsmRadius]) << 16) |
             (static_cast<std::uint32_t>(item[po::kUsmThreshold]) << 24),
         false);
  triggerModeTime = PresetGet<std::uint32_t>(item, po::kTriggerTime);
  videoModeTime = PresetGet<std::uint32_t>(item, po::kVideoTime);
  if (model->flags & mf::kPreciseFrameRate) {
    std::uint8_t bw = item[po::kBandwidth];
    if (bw < 1 || bw > 100) bw = 100;
    // Models with this flag skip the bandwidth but still get the precise frame rate below.
    if (!(model->flags & mf::kGentlPcie)) {
      PlbSetBandwidth(bw, false);
      if (store) store->PutUChar("Bandwidth", bw);
    }
    // The adjusted rate is what gets set and stored, not the number in the preset.
    const std::uint32_t precise = FixPrecise(PresetGet<std::uint32_t>(item, po::kPrecise));
    SetPrecise(precise);
    if (store) store->PutPrecise(static_cast<std::int32_t>(precise), resolution, pixelFormat);
  }
  if (model->flags & mf::kLevelRangeHardware) {
    // The record holds one byte for each of the four channels, while the call takes 16-bit values.
    std::uint16_t low[4], high[4];
    for (int c = 0; c < 4; ++c) {
      low[c] = item[po::kLevelLow + c];
      high[c] = item[po::kLevelHigh + c];
    }
    SetLevelRangeV2(static_cast<std::int16_t>(item[po::kLevelRangeMode]), nullptr, low, high);
  }
  // Unchanged on a stream loaded without interruption, whose grab thread reads it.
  if (pixelFormat != format) pixelFormat = format;
  return S_OK;
}

}  // namespace vondra
