// The device settings the stream preparation sends: frame speed, bandwidth and precise
// frame rate, denoise, unsharp mask, black level and conversion gain.
#include <algorithm>

#include "base/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_caps.h"
#include "pipeline/sharpen_vignet.h"

namespace vondra {
namespace {

namespace mf = model_flag;

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

}  // namespace

// Only models without a precise frame rate get SetStreamSpeed, and only once started; the others
// have the speed turned into a bandwidth share and the highest precise rate. The exposure time is
// then resent by force, even if its value did not change.
HRESULT PlBase::SetSpeed(std::uint16_t value, bool force) {
  VONDRA_LOG_DEBUG("%s: %hu, bForce = %d", "SetSpeed", value, force ? 1 : 0);
  if (!force && value == speed) {
    VONDRA_LOG_DEBUG("%s: sfalse", "SetSpeed");
    return S_FALSE;
  }
  speed = value;
  if (model->flags & mf::kPreciseFrameRate) {
    if ((model->flags & mf::kGentlPcie) == 0) {
      // Adding one to both sides counts speeds from zero: with maxSpeed 3, speed 0 gives 25, speed
      // 1 gives 50 and speed 3 gives 100.
      const std::uint32_t percent = (speed + 1u) * 100u / (model->maxSpeed + 1u);
      VONDRA_LOG_DEBUG("%s: %u", "SetBandwidthLoose", percent);
      if (percent != bandwidth) {
        const HRESULT hr = PlbSetBandwidth(percent, true);
        if (FAILED(hr)) return hr;
        // PlbSetBandwidth has already put the clamped value into the field, so the store gets what
        // the device was given.
        if (store != nullptr) store->PutUChar("Bandwidth", bandwidth);
      }
    }
    SetPrecise(GetPreciseMax());
  } else if (started) {
    VONDRA_LOG_DEBUG("%s: SetSpeedInternal, %hu", "SetSpeed", speed);
    const HRESULT hr = device->SetStreamSpeed(speed);
    if (FAILED(hr)) return hr;
  }
  return CallExpoTime();
}

// Clamping to 1..100 comes first so that the value fits the 8-bit field: 0 becomes 1 and 140
// becomes 100.
HRESULT PlBase::PlbSetBandwidth(std::uint32_t value, bool precise) {
  VONDRA_LOG_DEBUG("%s: %u, precise = %s", "PlbSetBandwidth", value, TrueFalse(precise));
  value = std::clamp<std::uint32_t>(value, 1, 100);
  bandwidth = static_cast<std::uint8_t>(value);
  return device->SetBandwidth(value, precise);
}

// Zero is raised to 1 because a precise rate of zero means "not set" to SetPrecise and
// PlbSetExpoTime.
std::uint32_t PlBase::GetPreciseMin() {
  const std::uint32_t v = device->GetPreciseMin();
  return v == 0 ? 1 : v;
}

std::uint32_t PlBase::GetPreciseMax() {
  const std::uint32_t deviceMin = device->GetPreciseMin();
  const std::uint32_t minimum = GetPreciseMin();
  std::uint32_t v = device->GetPreciseMax();
  // Keeps the maximum strictly above the minimum: a device reporting 50 for both yields 51, and
  // one reporting 0 for both yields 2.
  if (v <= minimum) v = deviceMin == 0 ? 2 : minimum + 1;
  return v;
}

// Zero asks for the default, nine tenths of the maximum: 305 gives 274. The device's own maximum
// is tested because GetPreciseMax never returns zero; a device without one yields 0, which
// SetPrecise ignores.
std::uint32_t PlBase::FixPrecise(std::uint32_t value) {
  const std::uint32_t deviceMax = device->GetPreciseMax();
  const std::uint32_t minimum = GetPreciseMin();
  const std::uint32_t maximum = deviceMax == 0 ? 0 : GetPreciseMax();
  VONDRA_LOG_DEBUG("%s: %u, min = %u, max = %u", "FixPrecise", value, minimum, maximum);
  if (maximum == 0) return 0;
  if (value == 0) value = static_cast<std::uint32_t>(std::uint64_t{maximum} * 9 / 10);
  value = std::clamp(value, minimum, maximum);
  VONDRA_LOG_DEBUG("%s: %u", "FixPrecise", value);
  return value;
}

// USB models are not sent the rate here: it is stored first, then the exposure time is resent,
// which PlbSetExpoTime holds back while the rate is zero.
HRESULT PlBase::SetPrecise(std::uint32_t value) {
  VONDRA_LOG_DEBUG("%s: %u", "SetPrecise", value);
  if (value == 0) return S_OK;
  const std::uint32_t minimum = GetPreciseMin();
  const std::uint32_t maximum = GetPreciseMax();
  VONDRA_LOG_DEBUG("%s: %u, min = %u, max = %u", "SetPrecise", value, minimum, maximum);
  preciseFrameRate = std::clamp(value, minimum, maximum);
  if (!UsbModel()) return device->SetPrecise(preciseFrameRate);
  const HRESULT hr = CallExpoTime();
  // The first sequencer entry follows the exposure path (device index 0); the others
  // keep their own places after it.
  for (std::size_t i = 1; i < seqExpoTimes.size(); ++i) {
    device->SetSequencerExpoTime(static_cast<std::uint32_t>(i + 1), seqExpoTimes[i]);
  }
  return hr;
}

HRESULT PlBase::PlbSetDenoise(std::uint8_t level) {
  VONDRA_LOG_DEBUG("%s: %hhu", "PlbSetDenoise", level);
  if (!started) return S_FALSE;
  return device->SetDenoise(level);
}

// Strength sits in the low 16 bits, radius in the next 8 and threshold in the top 8: 0x05030064 is
// strength 100, radius 3, threshold 5. Out-of-range values are refused before any field changes.
HRESULT PlBase::SetUSM(std::uint32_t packed, bool force) {
  const std::uint32_t strength = packed & 0xFFFF;
  std::uint32_t radius = (packed >> 16) & 0xFF;
  const std::uint32_t threshold = packed >> 24;
  if (strength > 500) return E_INVALIDARG;
  // Filled in before the comparison below, so a radius of 0 and a radius of 2 count as the same
  // setting.
  if (radius == 0) radius = 2;
  if (radius > 10) return E_INVALIDARG;
  VONDRA_LOG_DEBUG("%s: strength = %d, radius = %d, threshold = %d", "SetUSM", static_cast<int>(strength),
                   static_cast<int>(radius), static_cast<int>(threshold));
  if (!force && strength == usmStrength && radius == usmRadius && threshold == usmThreshold) {
    VONDRA_LOG_DEBUG("%s: sfalse", "SetUSM");
    return S_FALSE;
  }
  usmStrength = static_cast<std::uint16_t>(strength);
  usmRadius = static_cast<std::uint8_t>(radius);
  usmThreshold = static_cast<std::uint8_t>(threshold);
  if (store != nullptr) {
    store->PutUShort("UsmStrength", usmStrength);
    store->PutUChar("UsmRadius", usmRadius);
    store->PutUChar("UsmThreshold", usmThreshold);
  }
  // Without device sharpening the pipeline does the work, and the word is packed again so that it
  // carries the defaulted radius.
  if ((device->GetCaps() & device_cap::kDeviceSharpening) == 0) {
    return WithPipeline([&](auto& p) {
      PL_SetUSM(p, static_cast<std::int32_t>(strength | (radius << 16) | (threshold << 24)));
      return S_OK;
    });
  }
  if (!started) return S_FALSE;
  return device->SetSharpen(strength, radius, threshold);
}

// The level is held at the model's depth and scaled down for shallower formats: 160 on a 12-bit
// model becomes 10 in an 8-bit format.
std::uint32_t PlBase::BlackLevelForFormat() const {
  const std::uint8_t modelDepth = ModelDepth();
  const std::uint8_t formatDepth = PixelFormatSampleDepth(pixelFormat);
  if (modelDepth > 8 && formatDepth < modelDepth) return blackLevel >> (modelDepth - formatDepth);
  return blackLevel;
}

HRESULT PlBase::SendBlackLevel() {
  if ((model->flags & mf::kBlackLevel) == 0) return E_NOTIMPL;
  if (!started) return S_FALSE;
  return device->SetBlackLevel(BlackLevelForFormat());
}

HRESULT PlBase::PlbCG(std::uint8_t value) {
  // Tested before the started check, so an unsupported model answers E_NOTIMPL even when stopped,
  // while S_FALSE still passes SUCCEEDED.
  if ((model->flags & mf::kConversionGain) == 0) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %hhu", "PlbCG", value);
  if (!started) return S_FALSE;
  return device->SetConversionGain(value);
}

}  // namespace vondra
