// The small operations of the camera object: those that read the model record, forward
// one value to the control layer or the device, or keep a value of their own.
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/device_utilities.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "models/camera_model.h"
#include "pipeline/sharpen_vignet.h"
#include "platform/clock.h"
#include "vondra/options.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// Resolution entry `i`: the model's five-value table, or its plain list.
ResolutionEntry EntryAt(const CameraModel& m, std::uint32_t i) {
  // The table wins when a model has both. An entry from the plain list gets a third value of 0 and
  // 1 for the last two. `i` isn't checked here, so callers bound it first.
  if (m.resolutionTable) return m.resolutionTable[i];
  return ResolutionEntry{m.resolutions[i].width, m.resolutions[i].height, 0, 1, 1};
}

// The first preview entry of that size; 0 for a side matches any value of it.
std::optional<std::uint32_t> FindEntry(const CameraModel& m, int width, int height) {
  // Stops at the preview count or at kMaxResolutions, whichever comes first. With both sides 0
  // every test passes, so entry 0 is returned at once.
  for (std::uint32_t i = 0; i < m.previewCount && i < kMaxResolutions; ++i) {
    const ResolutionEntry e = EntryAt(m, i);
    if ((width == 0 || e.width == static_cast<std::uint32_t>(width)) &&
        (height == 0 || e.height == static_cast<std::uint32_t>(height)))
      return i;
  }
  return std::nullopt;
}

// True when at least one of the bits is set, not when all are. Passing kCooler therefore accepts a
// model with either cooler flag.
bool HasAny(const CameraModel& m, std::uint64_t bits) { return (m.flags & bits) != 0; }

constexpr std::uint64_t kCooler = mf::kTecTarget | mf::kTecOnOff;
constexpr std::uint32_t kTemperatureCacheMs = 1000;

// Both ends count as in range. get_Temperature applies this to the cached value as well as to a
// new reading.
bool TemperatureInRange(int v) { return v >= -1000 && v <= 1000; }

}  // namespace

// ---- sizes and resolutions ------------------------------------------------------------------

std::uint32_t BaseImpl::BinnedWidth() const {
  if (!control_) return 0;
  // The `vondra::` prefix is needed: inside the class the plain name would find this member, which
  // takes no arguments.
  return vondra::BinnedWidth(*model_, control_->resolution, control_->bin.horizontal);
}

std::uint32_t BaseImpl::BinnedHeight() const {
  if (!control_) return 0;
  return vondra::BinnedHeight(*model_, control_->resolution, control_->bin.vertical);
}

HRESULT BaseImpl::put_Size(int width, int height) {
  const auto index = FindEntry(*model_, width, height);
  if (!index) {
    VONDRA_LOG_ERROR("%s: bad, %d x %d", "put_Size", width, height);
    return E_INVALIDARG;
  }
  // put_eSize makes the remaining checks, so a size that exists is still refused while the camera
  // runs.
  return put_eSize(*index);
}

HRESULT BaseImpl::get_Size(int* width, int* height) {
  // Without a control layer this fails, where get_eSize reports index 0. Either output pointer may
  // be null when the caller wants just one side.
  if (!control_ || control_->resolution >= model_->previewCount) return E_INVALIDARG;
  const ResolutionEntry e = EntryAt(*model_, control_->resolution);
  if (width) *width = static_cast<int>(e.width);
  if (height) *height = static_cast<int>(e.height);
  return S_OK;
}

HRESULT BaseImpl::put_eSize(unsigned index) {
  if (!control_ || index >= model_->previewCount) {
    VONDRA_LOG_ERROR("%s: bad, %u", "put_eSize", index);
    return E_INVALIDARG;
  }
  // A worker can still be alive when started_ is already false. The stream engine sizes its front
  // buffers from control_->resolution, so the index must not change under it.
  const bool threadAlive = engine_.Threads().AnyAlive();
  if (started_ || threadAlive) {
    VONDRA_LOG_ERROR("%s: unexpected", "put_eSize");
    return E_UNEXPECTED;
  }
  // Reached just when stopped: choosing the current index on a running camera still gives
  // E_UNEXPECTED. When stopped it succeeds and leaves the region and the pipeline as they are.
  if (index == control_->resolution) return S_OK;
  // The region list is reset while the old resolution still stands; LoadRoi follows at the end,
  // once the new one is stored.
  if (device_) ResetRoiList(*device_, multiRoiActive);
  VONDRA_LOG_DEBUG("%s: res = %hhu", "SetRes", static_cast<std::uint8_t>(index));
  control_->resolution = static_cast<std::uint8_t>(index);
  // For models with an exposure table the limits depend on the resolution, so they are looked up
  // again for the new index.
  if (model_->exposureTable) control_->ExposureLimitsFor(control_->resolution);
  if (HasAny(*model_, mf::kPreciseFrameRate) && store_ && store_->source() != Implcfg::kNone)
    control_->preciseFrameRate = 0;
  // This and LoadRoi come after the new index is stored, so that they find the new resolution in
  // control_.
  control_->PlbInit(control_->pixelFormat, false);
  LoadRoi();
  return S_OK;
}

HRESULT BaseImpl::get_eSize(unsigned* index) {
  if (!index) return E_POINTER;
  *index = control_ ? control_->resolution : 0;
  return S_OK;
}

HRESULT BaseImpl::get_Resolution(unsigned index, int* width, int* height) {
  if (index >= model_->previewCount || index >= kMaxResolutions) return E_INVALIDARG;
  const ResolutionEntry e = EntryAt(*model_, index);
  if (width) *width = static_cast<int>(e.width);
  if (height) *height = static_cast<int>(e.height);
  return S_OK;
}

HRESULT BaseImpl::get_ResolutionRatio(unsigned index, int* numerator, int* denominator) {
  if (index >= model_->previewCount || index >= kMaxResolutions) return E_INVALIDARG;
  const ResolutionEntry e = EntryAt(*model_, index);
  if (numerator) *numerator = static_cast<int>(e.ratioNumerator);
  if (denominator) *denominator = static_cast<int>(e.ratioDenominator);
  return S_OK;
}

// Works from the binned sensor size to the requested region, then software binning, then rotation.
// The order matters, because the region and the binning apply to the unturned image. Unlike
// get_Size, both pointers are required.
HRESULT BaseImpl::get_FinalSize(int* width, int* height) {
  if (!width || !height) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  const std::uint32_t fullWidth = BinnedWidth();
  const std::uint32_t fullHeight = BinnedHeight();
  std::uint32_t w = fullWidth, h = fullHeight;
  // Without a device, or with an all-zero region, the full binned size stands.
  const RoiRect requested = device_ ? device_->Region().requested : RoiRect{};
  if (!requested.IsZero()) {
    // The lower limit of 0 comes before the cast: a width of -10 cast directly would become a huge
    // unsigned number and be cut to the full width instead of 0.
    w = std::min(static_cast<std::uint32_t>(std::max(requested.Width(), 0)), fullWidth);
    h = std::min(static_cast<std::uint32_t>(std::max(requested.Height(), 0)), fullHeight);
  }
  // The low seven bits hold the factor, so 0x82 gives 2. Factors 0 and 1 leave the size alone.
  const std::uint32_t softBin = control_->binning & 0x7F;
  if (softBin > 1) {
    // Clearing the lowest bit keeps each side even: 1000 with a factor of 3 gives 333, then 332.
    w = (w / softBin) & ~1u;
    h = (h / softBin) & ~1u;
  }
  std::uint32_t rotation = 0;
  // The lambda hands its answer back through `rotation`, which stays 0, meaning no swap, if the
  // lambda is not run.
  control_->WithPipeline([&](auto& p) {
    rotation = PL_Settings(p).flags & settings_flags::kRotateMask;
    return S_OK;
  });
  // A quarter turn exchanges the sides; a half turn keeps them.
  if (rotation == settings_flags::kRotate90 || rotation == settings_flags::kRotate270) std::swap(w, h);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return S_OK;
}

// The count itself travels as the HRESULT, so 3 resolutions return 3, which SUCCEEDED accepts.
// Callers must read the number and not compare it with S_OK.
HRESULT BaseImpl::get_ResolutionNumber() { return static_cast<HRESULT>(model_->previewCount); }
HRESULT BaseImpl::get_MaxSpeed() { return static_cast<HRESULT>(model_->maxSpeed); }
HRESULT BaseImpl::get_MaxBitDepth() { return model_->maxBitDepth; }
HRESULT BaseImpl::get_Field() { return model_->fieldCount; }
// S_FALSE is a success code too, so callers must compare with S_OK to tell the two answers apart.
HRESULT BaseImpl::get_MonoMode() { return HasAny(*model_, mf::kMono) ? S_OK : S_FALSE; }
// Hands out the model record itself and not a copy, seen through the public type. The two layouts
// must agree in whatever callers read.
const VondraModel* BaseImpl::query_Model() { return reinterpret_cast<const VondraModel*>(model_); }

// ---- ranges -------------------------------------------------------------------------------------

HRESULT BaseImpl::get_ExpTimeRange(std::uint32_t* minimum, std::uint32_t* maximum, std::uint32_t* standard) {
  // The limits come from the control layer and not from the model record, since put_eSize may have
  // them looked up again.
  if (!control_) return E_UNEXPECTED;
  if (minimum) *minimum = control_->expoMin;
  if (maximum) *maximum = control_->expoMax;
  if (standard) *standard = control_->expoDefault;
  return S_OK;
}

HRESULT BaseImpl::get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* standard) {
  // Gain limits are fixed in the model record, so this works without a control layer.
  if (minimum) *minimum = model_->gainMin;
  if (maximum) *maximum = model_->gainMax;
  if (standard) *standard = model_->gainDefault;
  return S_OK;
}

// ---- vignetting in whole numbers --------------------------------------------------------------

HRESULT BaseImpl::put_VignetAmountInt(int amount) {
  if (!control_) return E_UNEXPECTED;
  // Turns the whole number into radians and scales it by 0.6: 100 becomes about 1.047.
  // PL_SetVignet takes both values at once, so the current midpoint is passed back unchanged.
  const double value = amount * std::numbers::pi / 180.0 * 0.6;
  return control_->WithPipeline([&](auto& p) { return PL_SetVignet(p, value, PL_Settings(p).vignetMidpoint); });
}

HRESULT BaseImpl::get_VignetAmountInt(int* amount) {
  if (!amount) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // The inverse of put_VignetAmountInt. The cast drops the fraction, so a stored 0.5 is about 47.7
  // and is reported as 47.
  return control_->WithPipeline([&](auto& p) {
    *amount = static_cast<int>(PL_Settings(p).vignetAmount * 180.0 / (0.6 * std::numbers::pi));
    return S_OK;
  });
}

HRESULT BaseImpl::put_VignetMidPointInt(int midPoint) {
  if (!control_) return E_UNEXPECTED;
  // One step is 1/400, so 100 becomes 0.25. The stored amount is passed back with it so that it
  // survives the change.
  const double value = midPoint * 0.0025;
  return control_->WithPipeline([&](auto& p) { return PL_SetVignet(p, PL_Settings(p).vignetAmount, value); });
}

HRESULT BaseImpl::get_VignetMidPointInt(int* midPoint) {
  if (!midPoint) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // Multiplies by 400 to undo the setter's scale, so 0.25 gives 100; a fraction is dropped.
  return control_->WithPipeline([&](auto& p) {
    *midPoint = static_cast<int>(PL_Settings(p).vignetMidpoint * 400.0);
    return S_OK;
  });
}

// ---- format flags through the options -----------------------------------------------------------

HRESULT BaseImpl::put_BitDepthFlag(int flag) {
  if (IsAccessory()) return E_NOTIMPL;
  // Any nonzero flag becomes 1. Despite its name, the call is reached here just for objects that
  // are not accessories.
  return putAccessoryOption(VONDRA_OPTION_BITDEPTH, flag ? 1 : 0);
}

HRESULT BaseImpl::put_PixelFormat(int format) {
  if (IsAccessory()) return E_NOTIMPL;
  return putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, format);
}

// ---- temperature and cooling --------------------------------------------------------------------

HRESULT BaseImpl::ReadTemperature(std::int16_t* value) {
  if (HasAny(*model_, kCooler)) {
    // Cooler models share the sensor port with the cooling commands: one reader at a time.
    bool expected = false;
    while (!temperatureBusy_.compare_exchange_weak(expected, true)) {
      // A failed exchange writes the current value, true, into `expected`. Without this reset the
      // next try would compare true with true and let a second reader in.
      expected = false;
      platform::SleepMs(10);
    }
    const HRESULT hr = ReadSensorTemperature(*device_, value);
    // Must run on each path out after the exchange. The wait above has no time limit, so a return
    // added before this line would hang later readers.
    temperatureBusy_ = false;
    return hr;
  }
  // A closed device answers with the failure of its opening. When OpenResult holds none,
  // E_UNEXPECTED keeps the caller from taking an unset value for a reading.
  if (!device_->IsOpen()) return FAILED(OpenResult()) ? OpenResult() : E_UNEXPECTED;
  return ReadSensorTemperature(*device_, value);
}

HRESULT BaseImpl::get_Temperature(std::int16_t* temperature) {
  // Support is checked before the pointer, so a null pointer on a model without the sensor gives
  // E_NOTIMPL and not E_POINTER.
  if (!HasAny(*model_, mf::kSensorTemperature)) return E_NOTIMPL;
  if (!temperature) return E_POINTER;
  if (deviceLost_ || !device_) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;

  std::int16_t value = 0;
  HRESULT hr = ReadTemperature(&value);
  // Taken after the read, which may have waited for another reader, so the cache age counts from
  // when the value arrived.
  const std::uint32_t now = platform::GetTickCount();
  if (SUCCEEDED(hr) && TemperatureInRange(value)) {
    temperatureCache_ = value;
    temperatureTime_ = now;
    *temperature = value;
    return hr;
  }
  // A reading that failed or makes no sense: a recent good one stands in for it.
  if (TemperatureInRange(temperatureCache_) && now - temperatureTime_ <= kTemperatureCacheMs) {
    *temperature = temperatureCache_;
    return S_OK;
  }
  // A read that succeeded with a value out of range, such as 2000, and has no recent good one to
  // replace it becomes E_FAIL.
  return FAILED(hr) ? hr : E_FAIL;
}

// Sets the cooler's target, so it needs the kTecOnOff flag, and values at or below -2730 choose
// the model's default.
HRESULT BaseImpl::put_Temperature(std::int16_t temperature) { return put_TECTarget(temperature); }

// Reports the value kept in the control layer; the device isn't asked.
HRESULT BaseImpl::get_Fan(int* speed) {
  if (!HasAny(*model_, mf::kFan)) return E_NOTIMPL;
  if (!speed) return E_POINTER;
  *speed = control_ ? control_->fanSpeed : 0;
  return S_OK;
}

HRESULT BaseImpl::get_Tec(int* on) {
  // Either cooler flag is enough here, so a model with just kTecTarget reads 0 instead of getting
  // E_NOTIMPL.
  if (!HasAny(*model_, kCooler)) return E_NOTIMPL;
  if (!on) return E_POINTER;
  *on = HasAny(*model_, mf::kTecOnOff) && control_ ? static_cast<int>(control_->tecOn) : 0;
  return S_OK;
}

HRESULT BaseImpl::get_TecTarget(int* target) {
  if (!HasAny(*model_, kCooler)) return E_NOTIMPL;
  if (!target) return E_POINTER;
  if (usbTransport_) {
    std::int32_t value = 0;
    const HRESULT hr = device_->Get(DeviceSetting::kTecTarget, &value);
    // Only E_NOTIMPL falls back to the target kept in the control layer. Another failure goes to
    // the caller with *target untouched.
    if (hr != E_NOTIMPL) {
      if (SUCCEEDED(hr)) *target = value;
      return hr;
    }
  }
  *target = control_ ? control_->tecTarget : 0;
  return S_OK;
}

HRESULT BaseImpl::get_FanMaxSpeed() {
  if (!HasAny(*model_, mf::kFan)) return E_NOTIMPL;
  return static_cast<HRESULT>(model_->maxFanSpeed);
}

HRESULT BaseImpl::LevelRangeAuto() {
  if (!started_ || !control_) return E_UNEXPECTED;
  VONDRA_LOG_DEBUG("%s", "LevelRangeAuto");
  control_->LevelRangeAuto();
  return S_OK;
}

// ---- real-time mode ---------------------------------------------------------------------------

HRESULT BaseImpl::put_RealTime(int value) {
  VONDRA_LOG_DEBUG("%s: %d", "put_RealTime", value);
  if (value < -2 || value > 2) return E_INVALIDARG;
  if (!control_) return E_UNEXPECTED;
  if (static_cast<int>(control_->realTimeMode) == value) return S_FALSE;
  // Negative modes are stored as unsigned, so -1 becomes 0xFFFFFFFF. The comparison above and
  // get_RealTime cast back to int to recover it.
  control_->realTimeMode = static_cast<std::uint32_t>(value);
  // A started camera with frame memory takes the new mode at once.
  if (started_ && (model_->flags & mf::kDdr)) SetDdrRealtime();
  return S_OK;
}

HRESULT BaseImpl::get_RealTime(int* value) {
  if (!value) return E_POINTER;
  *value = control_ ? static_cast<int>(control_->realTimeMode) : 0;
  return S_OK;
}

// ---- still resolutions ----------------------------------------------------------------------------

HRESULT BaseImpl::put_StillSize(int width, int height) {
  const auto index = FindEntry(*model_, width, height);
  if (!index) VONDRA_LOG_ERROR("%s: bad, %d x %d", "put_StillSize", width, height);
  // Still indexes run over the same entries as preview ones but end at stillCount: with a count of
  // 2, a size found at entry 3 is refused.
  if (!index || *index >= model_->stillCount) return E_INVALIDARG;
  stillIndex_ = *index;
  return S_OK;
}

HRESULT BaseImpl::get_StillSize(int* width, int* height) {
  if (model_->stillCount == 0 || stillIndex_ >= model_->stillCount || stillIndex_ >= model_->previewCount)
    return E_INVALIDARG;
  const ResolutionEntry e = EntryAt(*model_, stillIndex_);
  if (width) *width = static_cast<int>(e.width);
  if (height) *height = static_cast<int>(e.height);
  return S_OK;
}

// Just remembers the index, so unlike put_eSize it is allowed while the camera runs.
HRESULT BaseImpl::put_eStillSize(unsigned index) {
  if (index >= model_->stillCount) return E_INVALIDARG;
  stillIndex_ = index;
  return S_OK;
}

HRESULT BaseImpl::get_eStillSize(unsigned* index) {
  // A model without stills gives E_INVALIDARG even for a null pointer, because this test comes
  // first.
  if (model_->stillCount == 0) return E_INVALIDARG;
  if (!index) return E_POINTER;
  *index = stillIndex_;
  return S_OK;
}

HRESULT BaseImpl::get_StillResolutionNumber() { return static_cast<HRESULT>(model_->stillCount); }

HRESULT BaseImpl::get_StillResolution(unsigned index, int* width, int* height) {
  if (index >= model_->stillCount || index >= model_->previewCount || index >= kMaxResolutions) return E_INVALIDARG;
  const ResolutionEntry e = EntryAt(*model_, index);
  if (width) *width = static_cast<int>(e.width);
  if (height) *height = static_cast<int>(e.height);
  return S_OK;
}

// ---- defaults of the concrete classes -------------------------------------------------------------

void BaseImpl::StillCapture(std::uint8_t, int, int) {}

VondraStillResult* BaseImpl::GrabStill(VondraStillResult* result, void*, void*, int, int, platform::Event*,
                                       std::uint8_t) {
  if (!result) return result;
  std::memset(result, 0, sizeof *result);
  // Negative means an error, as in StillSnap, so a class that keeps this default reports a failed
  // still and not an empty one.
  result->result = -1;
  result->pixelFormat = 20;
  return result;
}

HRESULT BaseImpl::put_RoiMode(int, std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::get_RoiMode(int*, std::uint32_t*, std::uint32_t*) { return E_NOTIMPL; }

}  // namespace vondra
