/*
 * Carries a pipeline's settings between the settings store, the record behind the settings lock
 * and the tables the stages use. Loading edits a copy of the record, puts it back in one locked
 * step and then applies it; saving takes a locked copy and writes the keys from that. Applying
 * turns relative rectangles into pixels and the white-balance pair into gains, then has each stage
 * rebuild its tables. Load, save, apply and the white-balance write take the settings lock
 * themselves, so a caller must not hold it, while the default and clamp functions work on the
 * record they are handed and take no lock.
 */
#include "pipeline/pipeline_config.h"

#include <algorithm>
#include <cmath>

#include "pipeline/color.h"
#include "pipeline/level_range.h"
#include "pipeline/library_services.h"
#include "pipeline/pseudo_color.h"
#include "pipeline/settings_store.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace sf = settings_flags;

constexpr std::int32_t kDefaultTemp = 6503;
constexpr std::int32_t kDefaultTint = 1000;
// Loading, clamping a preset and storing a measured balance share these limits, so a value
// accepted by one is in range for the others.
constexpr std::int32_t kTempMin = 2000, kTempMax = 15000;
constexpr std::int32_t kTintMin = 200, kTintMax = 2500;
// RGB-gain mode keeps 128 as unity: red and green packed into wbTemp, blue in wbTint.
constexpr std::int32_t kRgbUnityPacked = 0x00800080;
// The same 128 is the zero point of the stored gain offsets and the ceiling for the largest gain
// in PL_WhiteBalanceCfg. The packed form above holds 0x0080 twice, once in each 16-bit half.
constexpr std::int32_t kRgbUnity = 128;
// Pseudo colours with any of these bits set are not colours this library wrote.
constexpr std::uint32_t kPseudoInvalidBits = 0x7F000000;

// Reads give their defaults and writes are dropped when a pipeline has no store.
SettingsStore& NoStore() {
  // One static object, built on first use and shared by every pipeline without a store, of either
  // sample type.
  static MemorySettingsStore store(MemorySettingsStore::Options{.hasTree = false});
  return store;
}

template <class T>
SettingsStore& StoreOf(Pipeline<T>& p) {
  return p.cfg != nullptr ? *p.cfg : NoStore();
}

// Decides what wbTemp and wbTint mean in the record: a temperature and tint, or packed RGB gains.
// The store's answer wins; without one the library values copied at creation count. Whatever reads
// or limits the pair has to ask here first.
template <class T>
bool TempTintMode(const Pipeline<T>& p) {
  return p.cfg != nullptr ? p.cfg->TempTintMode() : p.values.tempTint;
}

template <class T>
bool AutoExposureDefault(const Pipeline<T>& p) {
  return p.cfg != nullptr ? p.cfg->AutoExposureDefault() : true;
}

void SetBit(std::uint32_t& flags, std::uint32_t bit, bool on) {
  flags = on ? (flags | bit) : (flags & ~bit);
}

// Conversion-gain value of the flag word and back.
std::uint32_t ConversionGainOf(std::uint32_t flags) {
  // The low bit weighs 1 and the high bit 2, so the value runs from 0 to 3 and ConversionGainBits
  // gives back the same bits.
  return ((flags & sf::kConversionGainLow) ? 1u : 0u) + ((flags & sf::kConversionGainHigh) ? 2u : 0u);
}
std::uint32_t ConversionGainBits(std::uint32_t value) {
  return ((value & 1) ? sf::kConversionGainLow : 0u) | ((value & 2) ? sf::kConversionGainHigh : 0u);
}

template <class T>
std::uint16_t MaxSample(const Pipeline<T>& p) {
  // Largest sample of the bit depth: 255 for 8 bits, 4095 for 12. The shift is done in 32 bits, so
  // a depth of 16 still gives 65535.
  return static_cast<std::uint16_t>((1u << p.bitDepth) - 1u);
}

// Relative coordinate -> pixel, as unsigned 64-bit arithmetic with a result that must
// fit in 32 bits.
std::int32_t RelativeToPixel(std::int32_t v, std::int32_t n) {
  // Adding half the divisor rounds to nearest: 5000000 of 1920 pixels gives 960. A negative
  // coordinate is sign-extended and wraps; it then either rounds to 0 or exceeds 32 bits, which
  // also reads as 0.
  const std::uint64_t value = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  const std::uint64_t size = static_cast<std::uint64_t>(static_cast<std::int64_t>(n));
  const std::uint64_t p = (value * size + 5000000u) / 10000000u;
  return p > 0xFFFFFFFFu ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(p));
}

// Inverse of RelativeToPixel, rounded as well, so that pixels survive a save and load: pixel 1 of
// 1920 becomes 5208, which converts back to 1. A size of 0 would divide by zero and returns 0
// instead.
std::int32_t PixelToRelative(std::int32_t v, std::int32_t n) {
  if (n == 0) return 0;
  const std::uint64_t value = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  const std::uint64_t size = static_cast<std::uint64_t>(static_cast<std::int64_t>(n));
  const std::uint64_t r = (value * 10000000u + size / 2) / size;
  return r > 0xFFFFFFFFu ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
}

// Returns by value because std::clamp returns a reference to one of its arguments, which here are
// parameters that end with the call. `lo` must not exceed `hi`, and a NaN passes through
// unchanged.
template <class V>
V ClampTo(V v, V lo, V hi) {
  return std::clamp(v, lo, hi);
}

// Limits each edge by itself and does not order them; crossed edges are swapped later, in
// PL_RectToPixels.
void ClampRelative(Rect32& r) {
  r.left = ClampTo(r.left, 0, kRelativeUnit);
  r.top = ClampTo(r.top, 0, kRelativeUnit);
  r.right = ClampTo(r.right, 0, kRelativeUnit);
  r.bottom = ClampTo(r.bottom, 0, kRelativeUnit);
}

}  // namespace

// Load and save both build the key here, so they agree on it. A model with a time per resolution
// uses, for index 2, "ExposureTime2"; others share the one plain key.
std::string ExposureTimeKey(const PipelineModel& model, std::uint32_t resolutionIndex) {
  return model.expoTimePerResolution ? platform::Format("ExposureTime%d", static_cast<int>(resolutionIndex))
                                     : std::string("ExposureTime");
}

// Fills `r` and resets the running exposure threshold in the pipeline, but leaves the gains, pixel
// rectangles and tables alone. They follow once the record is in place and PL_ApplySettings runs,
// with `fromRecord` set if the RGB gains are to come from it. No lock is taken here: a caller that
// passes the live record must hold the settings lock.
template <class T>
void PL_DefaultSettings(Pipeline<T>& p, PipelineSettings& r) {
  // Starts from a fresh record because the flag bits below are OR-ed in; bits of the former
  // settings would otherwise survive.
  r = PipelineSettings{};
  r.vignetMidpoint = 0.125;
  r.vignetAmount = 0;
  r.aeTarget = 120;
  r.aeEnable = AutoExposureDefault(p) ? 1 : 0;
  r.expoTime = p.expoTimeDefault;
  r.expoGain = p.model.gainDefault;
  if (TempTintMode(p)) {
    r.wbTemp = kDefaultTemp;
    r.wbTint = kDefaultTint;
  } else {
    r.wbTemp = kRgbUnityPacked;
    r.wbTint = kRgbUnity;
  }
  r.hue = 0;
  r.saturation = 128;
  r.brightness = 0;
  r.monochrome = p.model.Monochrome() ? 1 : 0;
  r.contrast = 0;
  r.gamma = 100;
  r.mirrorDirection = 0;
  // Policy 1 is the default only where the model has a gain range; the load reads the policy key
  // under the same condition.
  r.aePolicy = p.model.HasGainRange() ? 1 : 0;
  // The running threshold is kept outside the record and must start equal to aeThreshold; it is
  // atomic, so this write needs no lock.
  p.aeCurThreshold = 5;
  r.aeThreshold = 5;
  r.aeThldTrigger = 5;
  r.expoGainDamp = 0;
  r.expoTimeDamp = 0;
  r.aeRectRel = kDefaultRelativeRect;
  r.awbRectRel = kDefaultRelativeRect;
  r.abbRectRel = kDefaultRelativeRect;
  r.lightFrequency = 2;
  if (p.model.flags & model_flags::kConversionGain) r.flags |= ConversionGainBits(p.model.defaultConversionGain);
  if ((p.model.flags & model_flags::kLowNoise) && p.model.defaultLowNoise) r.flags |= sf::kLowNoise;
  r.flags |= sf::kDefault;
  // Full range for all four entries, on a scale of 0 to 255 whatever the bit depth.
  for (int c = 0; c < 4; ++c) {
    r.levelLow[c] = 0;
    r.levelHigh[c] = 255;
  }
  if (p.antiShutterSupported) r.antiShutter = p.model.defaultAntiShutter;
  r.pseudoStart = 0;
  r.pseudoEnd = 0;
  r.pseudoEnable = 0;
}

// Reads each key into a copy of the current record, so a field without a key here, such as the
// vignetting amount or the level range, keeps its value. Takes the settings lock twice, and again
// through PL_ApplySettings.
template <class T>
void PL_LoadCfg(Pipeline<T>& p) {
  SettingsStore& cfg = StoreOf(p);
  // Loaded into a copy and put in place under the settings lock in one step.
  PipelineSettings s;
  std::int32_t gains[3];
  {
    // The lock covers only the copying and is released before the store is read, so slow store
    // access does not hold up a thread waiting for the settings.
    LockedSettings locked(p);
    s = *locked;
    // The gains are copied too because they are written back in every mode; on a monochrome model
    // or in temperature mode they return unchanged, and PL_ApplySettings derives new ones where
    // needed.
    std::copy(p.wbGain, p.wbGain + 3, gains);
  }
  const PipelineModel& model = p.model;
  const bool colour = !model.Monochrome();

  if (colour) {
    // A demosaic method above 4 becomes 0 instead of being limited to 4, since a method code has
    // no nearest neighbour.
    s.videoDemosaic = cfg.GetUCharRaw("VideoDemosaic");
    if (s.videoDemosaic > 4) s.videoDemosaic = 0;
    s.stillDemosaic = cfg.GetUCharRaw("StillDemosaic");
    if (s.stillDemosaic > 4) s.stillDemosaic = 0;
  }
  s.aeEnable = static_cast<std::uint32_t>(cfg.GetIntRange("AutoExposureEnable", AutoExposureDefault(p) ? 1 : 0, 0, 1));
  s.aeTarget = cfg.GetUChar("AutoExposureTarget", 120, 16, 220);
  s.aePercent = static_cast<std::uint8_t>(cfg.GetIntClamped("AePercent", 0, 0, 100));
  // 100 counts as 0, as it does in PL_ClampSettings.
  if (s.aePercent == 100) s.aePercent = 0;
  if (p.antiShutterSupported) {
    s.antiShutter = static_cast<std::uint8_t>(cfg.GetIntClamped("AntiShutterEffect", model.defaultAntiShutter, 0, 1));
  }
  s.expoTime = cfg.GetUInt(ExposureTimeKey(model, p.resolutionIndex), p.expoTimeDefault, p.expoTimeMin, p.expoTimeMax);
  if (model.HasGainRange()) {
    s.expoGain = cfg.GetUShort("ExposureAGain", model.gainDefault, model.gainMin, model.gainMax);
  }

  if (colour) {
    if (TempTintMode(p)) {
      s.wbTemp = static_cast<std::int32_t>(cfg.GetUInt("WhiteBalanceTemp", kDefaultTemp, kTempMin, kTempMax));
      s.wbTint = static_cast<std::int32_t>(cfg.GetUInt("WhiteBalanceTint", kDefaultTint, kTintMin, kTintMax));
    } else {
      // The store holds offsets from unity: -28 gives a gain of 100, and the limits -127 and 127
      // give 1 and 255, the range PL_ApplySettings enforces. The packed pair in the record is not
      // updated here.
      gains[0] = cfg.GetIntRange("WBGainR", 0, -127, 127) + 128;
      gains[1] = cfg.GetIntRange("WBGainG", 0, -127, 127) + 128;
      gains[2] = cfg.GetIntRange("WBGainB", 0, -127, 127) + 128;
    }
    s.hue = cfg.GetIntRange("Hue", 0, -180, 180);
    s.saturation = cfg.GetIntRange("Saturation", 128, 0, 255);
    s.brightness = cfg.GetIntRange("Brightness", 0, -255, 255);
    s.monochrome = static_cast<std::uint8_t>(cfg.GetIntRange("MonochromeEnable", 0, 0, 1));
    s.awbContinuous = cfg.GetIntOr("AwbContinuous", 0);
  } else {
    // A monochrome model ignores the colour keys and gets fixed neutral values, the same ones
    // PL_ClampSettings forces.
    s.wbTemp = kDefaultTemp;
    s.wbTint = kDefaultTint;
    s.hue = 0;
    s.saturation = 128;
    s.brightness = 0;
    s.monochrome = 1;
    s.awbContinuous = 0;
    // The black level has one key per pixel format, for instance "BBG2" for format 2, because its
    // upper limit depends on the sample depth. All three channels get the same level.
    const std::uint16_t level =
        cfg.GetUShort(platform::Format("BBG%u", static_cast<unsigned>(p.pixelFormat)), 0, 0, MaxSample(p));
    s.blackLevel[0] = s.blackLevel[1] = s.blackLevel[2] = level;
  }

  s.contrast = cfg.GetIntRange("Contrast", 0, -255, 255);
  s.gamma = cfg.GetIntRange("Gamma", 100, 20, 180);
  s.mirrorDirection = static_cast<std::uint8_t>(cfg.GetIntClamped("MirrorDirection", 0, 0, 3));
  // Here and for the thresholds, damping and light frequency below, the default passed is the
  // record's present value and not a constant. What was in the record before the load therefore
  // matters.
  if (model.HasGainRange()) s.aePolicy = cfg.GetUChar("AePolicy", s.aePolicy, 0, 3);
  s.aeThreshold = cfg.GetUChar("AeThreshold", static_cast<std::uint8_t>(s.aeThreshold), 2, 15);
  s.aeThldTrigger = cfg.GetUChar("AeThldTrigger", static_cast<std::uint8_t>(s.aeThldTrigger), 2, 64);
  s.expoTimeDamp = cfg.GetUShort("ExpoTimeDamp", s.expoTimeDamp, 0, 1000);
  s.expoGainDamp = cfg.GetUShort("ExpoGainDamp", s.expoGainDamp, 0, 1000);

  // The rectangle is held by reference, so the loop below writes straight into `s`.
  struct RectKeys {
    Rect32& rect;
    const char* names[4];
  };
  const RectKeys rects[] = {
      {s.aeRectRel, {"AERectLeft", "AERectTop", "AERectRight", "AERectBottom"}},
      {s.awbRectRel, {"AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom"}},
      {s.abbRectRel, {"ABBRectLeft", "ABBRectTop", "ABBRectRight", "ABBRectBottom"}},
  };
  for (const RectKeys& keys : rects) {
    keys.rect.left = cfg.GetRect(keys.names[0], kDefaultRelativeRect.left);
    keys.rect.top = cfg.GetRect(keys.names[1], kDefaultRelativeRect.top);
    keys.rect.right = cfg.GetRect(keys.names[2], kDefaultRelativeRect.right);
    keys.rect.bottom = cfg.GetRect(keys.names[3], kDefaultRelativeRect.bottom);
  }

  s.lightFrequency = cfg.GetUChar("HZ50", s.lightFrequency, 0, 2);
  SetBit(s.flags, sf::kNegative, cfg.GetUInt("Negative", s.flags & sf::kNegative, 0, 1) != 0);
  if (model.flags & model_flags::kLowNoise) {
    SetBit(s.flags, sf::kLowNoise, cfg.GetUInt("LowNoise", model.defaultLowNoise, 0, 1) != 0);
  }
  if (model.flags & (model_flags::kConversionGain | model_flags::kConversionGainHdr)) {
    // Models with the HDR or three-step flag accept 0 to 2, others 0 or 1.
    const std::uint32_t max =
        (model.flags & (model_flags::kConversionGainHdr | model_flags::kConversionGainThree)) ? 2 : 1;
    const std::uint32_t cg = cfg.GetUInt("CG", model.defaultConversionGain, 0, max);
    // Both bits are cleared first. Going from 2 to 1 would otherwise leave the high bit standing,
    // and the pair would read as 3.
    s.flags = (s.flags & ~(sf::kConversionGainLow | sf::kConversionGainHigh)) | ConversionGainBits(cg);
  }
  switch (cfg.GetUInt("Rotate", 0, 0, 0xFFFFFFFFu)) {
    case 90: s.flags |= sf::kRotate90; break;
    case 180: s.flags |= sf::kRotate180; break;
    case 270: s.flags |= sf::kRotate270; break;
    default: break;
  }
  // The two tone-mapping bits are one mode: setting one clears the other, so the record
  // never claims both.
  switch (cfg.GetUInt("ToneMapping", 2, 0, 2)) {
    case 1: s.flags = (s.flags & ~sf::kToneMask) | sf::kToneBuiltinCurve; break;
    case 2: s.flags = (s.flags & ~sf::kToneMask) | sf::kToneComputedCurve; break;
    default: s.flags &= ~sf::kToneMask; break;
  }
  s.defectT1 = cfg.GetUChar("DefectT1", 0, 0, 100);
  s.defectT2 = cfg.GetUChar("DefectT2", 0, 0, 100);
  s.pseudoStart = cfg.GetIntClamped("PseudoStart", 0, 0, 0xFFFFFFFFu);
  s.pseudoEnd = cfg.GetIntClamped("PseudoEnd", 0, 0, 0xFFFFFFFFu);
  s.pseudoEnable = static_cast<std::int8_t>(cfg.GetPseudoEnable());
  // The mask covers bits 24 to 30: 0x01FF0000 is reset to 0, while bit 31 alone does not
  // invalidate a colour.
  if (s.pseudoStart & kPseudoInvalidBits) s.pseudoStart = 0;
  if (s.pseudoEnd & kPseudoInvalidBits) s.pseudoEnd = 0;

  {
    // Record, reported exposure, gains and running threshold change under one lock, so a thread
    // that takes the lock never sees new settings beside old gains.
    LockedSettings locked(p);
    *locked = s;
    p.reportedTime = s.expoTime;
    if (model.HasGainRange()) p.reportedGain = s.expoGain;
    std::copy(gains, gains + 3, p.wbGain);
    p.aeCurThreshold = s.aeThreshold;
  }
  // Called after the lock is released, as it locks again and the mutex is not recursive. It passes
  // false because the RGB gains were just loaded into wbGain; true would replace them with the
  // packed pair in the record.
  PL_ApplySettings(p, false);
}

// Writes the keys PL_LoadCfg reads under the same model conditions for most fields; the monochrome
// black level is read there but not written here.
template <class T>
void PL_SaveCfg(Pipeline<T>& p) {
  // The caller's thread may change the record meanwhile: work on a copy taken under
  // the lock, with the explicitly set rectangles converted into it.
  PipelineSettings s;
  std::int32_t wbGain[3];
  {
    LockedSettings locked(p);
    // A rectangle set explicitly lives in pixels, so it is converted into the live record before
    // the copy is taken. Record and store then hold the same relative values, which do not depend
    // on the frame size.
    if (p.aeRectSet) locked->aeRectRel = PL_RectToRelative(p, p.aeRect);
    if (!p.model.Monochrome() && p.awbRectSet) locked->awbRectRel = PL_RectToRelative(p, p.awbRect);
    if (p.abbRectSet) locked->abbRectRel = PL_RectToRelative(p, p.abbRect);
    s = *locked;
    std::copy(p.wbGain, p.wbGain + 3, wbGain);
  }
  SettingsStore& cfg = StoreOf(p);
  const PipelineModel& model = p.model;
  const bool colour = !model.Monochrome();

  if (colour) {
    cfg.PutUChar("VideoDemosaic", s.videoDemosaic);
    cfg.PutUChar("StillDemosaic", s.stillDemosaic);
  }
  cfg.PutUChar("AutoExposureTarget", s.aeTarget);
  cfg.PutInt("AutoExposureEnable", static_cast<std::int32_t>(s.aeEnable));
  cfg.PutUChar("AePercent", s.aePercent);
  if (p.antiShutterSupported) cfg.PutUChar("AntiShutterEffect", s.antiShutter);
  cfg.PutUInt(ExposureTimeKey(model, p.resolutionIndex), s.expoTime);
  if (model.HasGainRange()) cfg.PutUShort("ExposureAGain", s.expoGain);
  if (colour) {
    if (TempTintMode(p)) {
      cfg.PutInt("WhiteBalanceTemp", s.wbTemp);
      cfg.PutInt("WhiteBalanceTint", s.wbTint);
    } else {
      // Gain 100 is stored as -28; the load adds the 128 back.
      cfg.PutInt("WBGainR", wbGain[0] - 128);
      cfg.PutInt("WBGainG", wbGain[1] - 128);
      cfg.PutInt("WBGainB", wbGain[2] - 128);
    }
    cfg.PutInt("Hue", s.hue);
    cfg.PutInt("Saturation", s.saturation);
    cfg.PutInt("Brightness", s.brightness);
    cfg.PutUChar("MonochromeEnable", s.monochrome);
    cfg.PutInt("AwbContinuous", s.awbContinuous);
  }
  cfg.PutInt("Contrast", s.contrast);
  cfg.PutInt("Gamma", s.gamma);
  cfg.PutUInt("MirrorDirection", s.mirrorDirection);
  if (model.HasGainRange()) cfg.PutUChar("AePolicy", s.aePolicy);
  cfg.PutInt("AeThreshold", static_cast<std::int32_t>(s.aeThreshold));
  cfg.PutInt("AeThldTrigger", static_cast<std::int32_t>(s.aeThldTrigger));
  cfg.PutUShort("ExpoTimeDamp", s.expoTimeDamp);
  cfg.PutUShort("ExpoGainDamp", s.expoGainDamp);

  auto putRect = [&](const Rect32& r, const char* left, const char* top, const char* right, const char* bottom) {
    cfg.PutLong(left, r.left);
    cfg.PutLong(top, r.top);
    cfg.PutLong(right, r.right);
    cfg.PutLong(bottom, r.bottom);
  };
  // A rectangle that was never set is not written, so its keys in the store stay as they are.
  if (p.aeRectSet) putRect(s.aeRectRel, "AERectLeft", "AERectTop", "AERectRight", "AERectBottom");
  if (colour && p.awbRectSet) putRect(s.awbRectRel, "AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom");
  if (p.abbRectSet) putRect(s.abbRectRel, "ABBRectLeft", "ABBRectTop", "ABBRectRight", "ABBRectBottom");

  cfg.PutUInt("HZ50", s.lightFrequency);
  cfg.PutInt("Negative", static_cast<std::int32_t>(s.flags & sf::kNegative));
  if (model.flags & model_flags::kLowNoise) cfg.PutInt("LowNoise", (s.flags & sf::kLowNoise) ? 1 : 0);
  // The record keeps rotation as separate bits but the store as an angle. Should several bits be
  // set, the smallest angle wins.
  const std::uint32_t rotate = (s.flags & sf::kRotate90)    ? 90
                               : (s.flags & sf::kRotate180) ? 180
                               : (s.flags & sf::kRotate270) ? 270
                                                            : 0;
  cfg.PutULong("Rotate", rotate);
  // These numbers must match the cases of the "ToneMapping" switch in PL_LoadCfg.
  const std::uint32_t tone = (s.flags & sf::kToneBuiltinCurve)    ? 1
                             : (s.flags & sf::kToneComputedCurve) ? 2
                                                                  : 0;
  cfg.PutULong("ToneMapping", tone);
  if (model.flags & model_flags::kConversionGain) {
    cfg.PutUChar("CG", static_cast<std::uint8_t>(ConversionGainOf(s.flags)));
  }
  cfg.PutUChar("DefectT1", s.defectT1);
  cfg.PutUChar("DefectT2", s.defectT2);
  cfg.PutUInt("PseudoStart", s.pseudoStart);
  cfg.PutUInt("PseudoEnd", s.pseudoEnd);
  cfg.PutPseudoEnable(s.pseudoEnable);
}

// Brings a record that did not come through PL_LoadCfg into range. Touches only `r`: the pipeline
// is read for its model and white-balance mode, and nothing is rebuilt.
template <class T>
void PL_ClampSettings(const Pipeline<T>& p, PipelineSettings& r) {
  r.aeTarget = ClampTo<std::uint8_t>(r.aeTarget, 16, 220);
  if (!p.model.Monochrome()) {
    r.hue = ClampTo(r.hue, -180, 180);
    r.saturation = ClampTo(r.saturation, 0, 255);
    r.brightness = ClampTo(r.brightness, -255, 255);
    // Only in temperature mode. In gain mode wbTemp is packed, and limiting unity, 0x00800080 or
    // 8388736, to 15000 would unpack as red 15000 and green 0. Gains are limited in
    // PL_ApplySettings instead.
    if (TempTintMode(p)) {
      r.wbTemp = ClampTo(r.wbTemp, kTempMin, kTempMax);
      r.wbTint = ClampTo(r.wbTint, kTintMin, kTintMax);
    }
    r.monochrome = std::min<std::uint8_t>(r.monochrome, 1);
  } else {
    r.hue = 0;
    r.saturation = 128;
    r.brightness = 0;
    r.wbTemp = kDefaultTemp;
    r.wbTint = kDefaultTint;
    r.monochrome = 1;
  }
  r.contrast = ClampTo(r.contrast, -255, 255);
  r.gamma = ClampTo(r.gamma, 20, 180);
  // A NaN from a damaged preset would pass any clamp; it reads as the default.
  r.vignetAmount = std::isnan(r.vignetAmount) ? 0.0 : ClampTo(r.vignetAmount, -100.0, 100.0);
  r.vignetMidpoint = std::isnan(r.vignetMidpoint) ? 0.125 : ClampTo(r.vignetMidpoint, 0.0, 0.25);
  // An empty or crossed black-balance rectangle is replaced as a whole by the default, whereas the
  // other two are limited edge by edge further down.
  const Rect32& abb = r.abbRectRel;
  if (abb.left >= abb.right || abb.top >= abb.bottom) r.abbRectRel = kDefaultRelativeRect;

  // The remaining fields select methods, modes and table entries; a record from a preset
  // file gets the ranges a record loaded from the store has.
  if (r.aePercent >= 100) r.aePercent = 0;
  if (r.videoDemosaic > 4) r.videoDemosaic = 0;
  if (r.stillDemosaic > 4) r.stillDemosaic = 0;
  r.mirrorDirection = std::min<std::uint8_t>(r.mirrorDirection, 3);
  r.antiShutter = std::min<std::uint8_t>(r.antiShutter, 1);
  r.defectT1 = std::min<std::uint8_t>(r.defectT1, 100);
  r.defectT2 = std::min<std::uint8_t>(r.defectT2, 100);
  r.lightFrequency = std::min<std::uint8_t>(r.lightFrequency, 2);
  r.aePolicy = std::min<std::uint8_t>(r.aePolicy, 3);
  r.aeThreshold = ClampTo<std::uint32_t>(r.aeThreshold, 2, 15);
  r.aeThldTrigger = ClampTo<std::uint32_t>(r.aeThldTrigger, 2, 64);
  r.expoTimeDamp = std::min<std::uint16_t>(r.expoTimeDamp, 1000);
  r.expoGainDamp = std::min<std::uint16_t>(r.expoGainDamp, 1000);
  ClampRelative(r.aeRectRel);
  ClampRelative(r.awbRectRel);
  // Outside -1 to 26 the value falls back to 0, the default, and not to the nearest limit.
  if (r.pseudoEnable < -1 || r.pseudoEnable > 26) r.pseudoEnable = 0;
  if (r.pseudoStart & kPseudoInvalidBits) r.pseudoStart = 0;
  if (r.pseudoEnd & kPseudoInvalidBits) r.pseudoEnd = 0;
}

// Makes the record take effect. The first part, under the lock, derives pixel rectangles and
// gains; the second rebuilds the tables. `fromRecord` matters only for a colour model in RGB-gain
// mode: true unpacks the gains from the record, as after a preset or defaults, false keeps those
// already in wbGain.
template <class T>
void PL_ApplySettings(Pipeline<T>& p, bool fromRecord) {
  const bool colour = !p.model.Monochrome();
  const bool tempTint = colour && TempTintMode(p);
  PipelineSettings s;
  {
    LockedSettings locked(p);
    s = *locked;
    // PL_RectToPixels takes no lock of its own, so it can write the shared pixel rectangles while
    // this one is held.
    PL_RectToPixels(p, p.aeRect, s.aeRectRel);
    if (colour) PL_RectToPixels(p, p.awbRect, s.awbRectRel);
    PL_RectToPixels(p, p.abbRect, s.abbRectRel);
    if (colour) {
      if (tempTint) {
        TempTintToRgbGain(s.wbTemp, s.wbTint, p.wbGain);
      } else {
        if (fromRecord) {
          // Red is the low half of wbTemp, green the high half and blue wbTint: 0x00800080 with
          // 128 gives 128 for all three.
          p.wbGain[0] = s.wbTemp & 0xFFFF;
          p.wbGain[1] = s.wbTemp >> 16;
          p.wbGain[2] = s.wbTint;
        }
        // Applies to unpacked and kept gains alike; a gain of 0 would black out its channel and is
        // raised to 1.
        for (std::int32_t& gain : p.wbGain) gain = ClampTo(gain, 1, 255);
      }
    }
  }
  // The rebuilds start only after the lock's scope has ended, so that a stage's update can take
  // the settings lock itself.
  if (p.bgr) {
    PL_LevelRangeLutBgr(p);
  } else {
    PL_LevelRangeLut(p);
  }
  if (colour) PL_UpdateWhiteBalance(p);
  PL_UpdateColorMatrix(p);
  PL_UpdateLut(p);
  // The tables exist only after the control layer's vignetting switch made them for
  // this frame size; until then the correction waits for it.
  PL_RebuildVignetGain(p);
  PL_UpdatePseudo(p);
}

template <class T>
Rect32 PL_RectToRelative(const Pipeline<T>& p, const Rect32& rect) {
  return Rect32{PixelToRelative(rect.left, p.width), PixelToRelative(rect.top, p.height),
                PixelToRelative(rect.right, p.width), PixelToRelative(rect.bottom, p.height)};
}

template <class T>
void PL_RectToPixels(const Pipeline<T>& p, Rect32& d, const Rect32& rel) {
  // Both corners are computed into a local before `d` is written, so `d` and `rel` may be the same
  // rectangle.
  Rect32 r{RelativeToPixel(rel.left, p.width), RelativeToPixel(rel.top, p.height),
           RelativeToPixel(rel.right, p.width), RelativeToPixel(rel.bottom, p.height)};
  // The right and bottom edges name the last pixel inside the frame: 10000000 of width 1920
  // converts to 1920 and is limited to 1919. The floor of 0 keeps the upper limit from falling
  // below the lower one when a size is 0.
  const std::int32_t maxX = std::max(p.width - 1, 0);
  const std::int32_t maxY = std::max(p.height - 1, 0);
  r.left = ClampTo(r.left, 0, maxX);
  r.right = ClampTo(r.right, 0, maxX);
  r.top = ClampTo(r.top, 0, maxY);
  r.bottom = ClampTo(r.bottom, 0, maxY);
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  d = r;
}

// Installs the given white-balance gains, rebuilds the tables and stores the result at once,
// without waiting for PL_SaveCfg. The gains are copied first, so the caller's array stays
// unchanged.
template <class T>
void PL_WhiteBalanceCfg(Pipeline<T>& p, const std::int32_t given[3]) {
  std::int32_t gains[3] = {given[0], given[1], given[2]};
  SettingsStore& cfg = StoreOf(p);
  if (TempTintMode(p)) {
    std::int32_t temp = kDefaultTemp;
    std::int32_t tint = kDefaultTint;
    // When the conversion reports false, the pair is limited to its range and the gains are
    // recomputed from it, so that record, gains and store describe the same balance. Otherwise the
    // given gains are used as they are.
    if (!RgbGainToTempTint(gains, &temp, &tint)) {
      temp = ClampTo(temp, kTempMin, kTempMax);
      tint = ClampTo(tint, kTintMin, kTintMax);
      TempTintToRgbGain(temp, tint, gains);
    }
    {
      // Pair and gains change under one lock, whose scope closes before the table update and the
      // store writes.
      LockedSettings locked(p);
      locked->wbTemp = temp;
      locked->wbTint = tint;
      std::copy(gains, gains + 3, p.wbGain);
    }
    PL_UpdateWhiteBalance(p);
    cfg.PutInt("WhiteBalanceTemp", temp);
    cfg.PutInt("WhiteBalanceTint", tint);
    return;
  }

  // Equal gains need no correction and become unity. The test for a largest gain of 0 or less also
  // guards the division below.
  const std::int32_t d = std::max({gains[0], gains[1], gains[2]});
  if ((gains[0] == gains[1] && gains[1] == gains[2]) || d <= 0) {
    gains[0] = gains[1] = gains[2] = kRgbUnity;
  } else {
    for (std::int32_t& g : gains) {
      // Scaled so that the largest gain is unity; a channel never drops to 0, which
      // would black it out and store a value outside the key's range.
      const std::uint64_t scaled =
          (static_cast<std::uint64_t>(static_cast<std::int64_t>(g)) * 128u + static_cast<std::uint64_t>(d / 2)) /
          static_cast<std::uint64_t>(d);
      // Gains 200, 100, 50 become 128, 64, 32. A small gain beside a large one, such as 1 beside
      // 400, rounds to 0 and is raised to 1; a negative gain wraps to a huge number or rounds to
      // 0, and ends at 1 too.
      const std::int64_t value = scaled > 0xFFFFFFFFu ? 0 : static_cast<std::int64_t>(scaled);
      g = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, kRgbUnity));
    }
  }
  {
    LockedSettings locked(p);
    // In this mode the result is kept only in wbGain; a later PL_ApplySettings with `fromRecord`
    // set takes the packed pair from the record instead.
    std::copy(gains, gains + 3, p.wbGain);
  }
  PL_UpdateWhiteBalance(p);
  // With gains of 1 to 128 the offsets lie between -127 and 0, inside the range the load accepts.
  cfg.PutInt("WBGainR", gains[0] - 128);
  cfg.PutInt("WBGainG", gains[1] - 128);
  cfg.PutInt("WBGainB", gains[2] - 128);
}

// The template bodies are in this source file, so a function called from other files links only if
// it is listed here for both sample types.
#define VONDRA_CONFIG_INSTANTIATE(T)                                                   \
  template void PL_DefaultSettings<T>(Pipeline<T>&, PipelineSettings&);                \
  template void PL_LoadCfg<T>(Pipeline<T>&);                                           \
  template void PL_SaveCfg<T>(Pipeline<T>&);                                           \
  template void PL_ClampSettings<T>(const Pipeline<T>&, PipelineSettings&);            \
  template void PL_ApplySettings<T>(Pipeline<T>&, bool);                               \
  template Rect32 PL_RectToRelative<T>(const Pipeline<T>&, const Rect32&);             \
  template void PL_RectToPixels<T>(const Pipeline<T>&, Rect32&, const Rect32&);        \
  template void PL_WhiteBalanceCfg<T>(Pipeline<T>&, const std::int32_t[3]);

VONDRA_CONFIG_INSTANTIATE(std::uint8_t)
VONDRA_CONFIG_INSTANTIATE(std::uint16_t)
#undef VONDRA_CONFIG_INSTANTIATE

}  // namespace vondra
