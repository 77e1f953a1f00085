// The option codes that shape the image: trigger mode, binning, rotation, pixel format
// and bit depth, output format, byte order and orientation, black level, corrections,
// auto-exposure tuning, demosaicing, defect correction, sharpening, pseudo colour and
// tone. Values that live in the pipeline are read and written on the active one (the
// 8-bit pipeline when it exists, else the 16-bit one) under its settings lock, since the
// pipeline thread reads them while frames run.
#include <cstdint>
#include <mutex>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/device_utilities.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/cam.h"
#include "device/device_caps.h"
#include "models/camera_model.h"
#include "pipeline/auto_exposure.h"
#include "pipeline/corrections.h"
#include "pipeline/defects.h"
#include "pipeline/pipeline_types.h"
#include "pipeline/pseudo_color.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"
#include "vondra/options.h"

namespace vondra {
namespace {

namespace mf = model_flag;
namespace sf = settings_flags;

constexpr const char* kPut = "putOption";

// Bits a delivered pixel takes, by output format 0 to 5.
constexpr std::uint32_t kOutputBits[6] = {24, 48, 32, 8, 16, 64};

// The deep formats tried for bit depth on, best first.
constexpr std::uint8_t kDeepFormats[] = {4, 3, 2, 12, 10, 13, 1, 19};

bool Colour(const CameraModel& m) { return (m.flags & mf::kMono) == 0; }

// The output format code the control layer builds pipelines for (0 to 5).
int OutputFormat(const PlBase& pl, const CameraModel& m) {
  for (int code = 0; code < 6; ++code)
    if (pl.rgbBits == kOutputBits[code]) return code;
  return Colour(m) ? kOutputRgb24 : kOutputGrey8;
}

}  // namespace

// ---- restart rule --------------------------------------------------------------------------------

template <class F>
HRESULT BaseImpl::RestartAround(F&& change) {
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  // Start and stop of another caller never interleave with the rebuild.
  std::lock_guard<std::mutex> serial(startStopLock_);
  if (!started_) {
    change(false);
    return S_OK;
  }
  stopStep();
  change(true);
  const HRESULT hr = startStep(false);
  if (FAILED(hr)) {
    // The setting is kept, but the stream could not be rebuilt: stop the camera as a
    // failed start does (threads made so far are let go first) and tell the caller.
    VONDRA_LOG_ERROR("%s: restart failed, hr = 0x%08x", kPut, static_cast<unsigned>(hr));
    engine_.ReleaseThreads();
    StopStream();
    return hr;
  }
  return S_OK;
}

// ---- trigger mode ---------------------------------------------------------------------------------

HRESULT BaseImpl::PutTriggerOption(int value) {
  VONDRA_LOG_DEBUG("%s: trigger = %d", kPut, value);
  const std::uint64_t flags = model_->flags;
  std::uint8_t mode = 0;
  bool mix = false;
  if (value == 4 && !(flags & mf::kSelfTrigger)) {
    VONDRA_LOG_DEBUG("%s: trigger, invalidarg, %d", kPut, value);
    return E_INVALIDARG;
  }
  if (value == 3) {
    if (model_->ioLineCount == 0 || (DeviceCaps() & device_cap::kTriggerMix) == 0) {
      VONDRA_LOG_DEBUG("%s: trigger, mix not support", kPut);
      return E_NOTIMPL;
    }
    mode = 2;
    mix = true;
  } else if (value == 0 || value == 1 || value == 2 || value == 4) {
    mode = static_cast<std::uint8_t>(value);
  } else {
    VONDRA_LOG_DEBUG("%s: trigger, invalidarg, %d", kPut, value);
    return E_INVALIDARG;
  }

  const bool software = (flags & mf::kTriggerSoftware) != 0;
  const bool external = (flags & mf::kTriggerExternal) != 0;
  if (!software && !external) {
    if (mode == 2) {
      VONDRA_LOG_DEBUG("%s: trigger, external not support", kPut);
      return E_NOTIMPL;
    }
    VONDRA_LOG_DEBUG("%s: simulated trigger", kPut);
  } else if (mode == 1 && !software) {
    VONDRA_LOG_DEBUG("%s: trigger, software not support", kPut);
    return E_NOTIMPL;
  } else if (mode == 2 && !external) {
    VONDRA_LOG_DEBUG("%s: trigger, external not support", kPut);
    return E_NOTIMPL;
  }
  if (mode == device_->TriggerModeFlag() && mix == triggerMix_) {
    VONDRA_LOG_DEBUG("%s: trigger, sfalse", kPut);
    return S_FALSE;
  }

  const HRESULT hr = RestartAround([&](bool started) {
    const std::uint8_t previous = device_->TriggerModeFlag();
    engine_.RateLimiter().Reset();
    device_->TriggerModeFlag() = mode;
    triggerMix_ = mix;
    if (store_ && store_->god && (software || external))
      control_->SetExpoTime(mode != 0 ? control_->triggerModeTime : control_->videoModeTime);
    SetDdrRealtime();
    if (started) device_->SetTriggerMode(previous);
  });
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: trigger, ok", kPut);
  return hr;
}

// ---- pixel format and bit depth --------------------------------------------------------------------

HRESULT BaseImpl::PutBitDepthOption(int value) {
  VONDRA_LOG_DEBUG("%s: bitdepth = %d", kPut, value);
  if (model_->maxBitDepth <= 8) return E_NOTIMPL;
  int chosen = -1;
  if (value != 0) {
    for (std::uint8_t f : kDeepFormats) {
      if (control_->formatSupported[f] && checkepf(*device_, f, control_->resolution)) {
        chosen = f;
        break;
      }
    }
  } else if (control_->formatSupported[0]) {
    chosen = 0;
  } else if (control_->formatSupported[9]) {
    chosen = 9;
  }
  if (chosen < 0) {
    VONDRA_LOG_DEBUG("%s: bitdepth, invalidarg, %d", kPut, 20);
    return E_INVALIDARG;
  }
  const auto format = static_cast<std::uint8_t>(chosen);
  if (format == control_->pixelFormat) {
    VONDRA_LOG_DEBUG("%s: bitdepth, sfalse, %d", kPut, chosen);
    return S_FALSE;
  }
  const HRESULT hr = RestartAround([&](bool started) { control_->PutPixelFormat(format, started); });
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: bitdepth, ok", kPut);
  return hr;
}

HRESULT BaseImpl::PutPixelFormatOption(int value) {
  VONDRA_LOG_DEBUG("%s: pixel format = %d", kPut, value);
  if (value < 0 || value >= kPixelFormatCount) return E_INVALIDARG;
  const auto format = static_cast<std::uint8_t>(value);
  if (!control_->formatSupported[format]) {
    VONDRA_LOG_DEBUG("%s: pixel format, not support, %d", kPut, value);
    return E_NOTIMPL;
  }
  if (format == control_->pixelFormat) {
    VONDRA_LOG_DEBUG("%s: pixel format, sfalse, %d", kPut, value);
    return S_FALSE;
  }
  if (control_->formatCount <= 1) {
    VONDRA_LOG_DEBUG("%s: pixel format, sfalse", kPut);
    return S_FALSE;
  }
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  if (started_ && !checkepf(*device_, format, control_->resolution)) {
    VONDRA_LOG_ERROR("%s: checkepf failed, pixelformat = %s, res = %hhu", kPut, PixelFormatName(format),
                     control_->resolution);
    return E_NOTIMPL;
  }
  const HRESULT hr = RestartAround([&](bool started) { control_->PutPixelFormat(format, started); });
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: pixel format, ok", kPut);
  return hr;
}

// ---- binning and rotation -------------------------------------------------------------------------

HRESULT BaseImpl::PutBinningOption(int value) {
  VONDRA_LOG_DEBUG("%s: binning = 0x%08x", kPut, static_cast<unsigned>(value));
  const std::uint32_t factor = static_cast<std::uint32_t>(value) & 0xF;
  std::uint8_t binning = 1;
  if (factor >= 2 && factor <= 8) {
    const std::uint32_t method = static_cast<std::uint32_t>(value) & 0xF0;
    if (method != 0x00 && method != 0x40 && method != 0x80) return E_INVALIDARG;
    // A plain sum overflows the sample depth: only raw output, which keeps the full sum.
    if (method == 0x40 && !(store_ && store_->rawOn)) return E_NOTIMPL;
    binning = static_cast<std::uint8_t>(factor | method);
  } else if (factor != 1) {
    return E_INVALIDARG;
  }
  if (binning == control_->binning) return S_FALSE;
  const HRESULT hr = RestartAround([&](bool) {
    control_->binning = binning;
    // Correction data of the old frame size no longer fits.
    control_->WithPipeline([](auto& p) {
      PL_SetFfcStatus(p, 0xFFFFFFFFu);
      PL_SetDfcStatus(p, 0xFFFFFFFFu);
      PL_SetFpncStatus(p, 0xFFFFFFFFu);
      return S_OK;
    });
  });
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: binning, ok", kPut);
  return hr;
}

HRESULT BaseImpl::PutRotateOption(int value) {
  VONDRA_LOG_DEBUG("%s: rotate = %d", kPut, value);
  if (value != 0 && value != 90 && value != 180 && value != 270) return E_INVALIDARG;
  if (!sensor_ || !control_->HasPipeline()) return E_UNEXPECTED;
  const bool swapNow = sensor_->GetRotation();
  const bool swapNew = value == 90 || value == 270;
  HRESULT hr = S_OK;
  if (swapNow != swapNew) {
    // Width and height trade places: the buffers are made again for the new shape.
    hr = RestartAround([&](bool) { sensor_->PL_SetRotate(value); });
  } else {
    sensor_->PL_SetRotate(value);
  }
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: rotate, ok", kPut);
  return hr;
}

// ---- black level ----------------------------------------------------------------------------------

HRESULT BaseImpl::PutBlackLevelOption(int value, bool sensorScale) {
  VONDRA_LOG_DEBUG("%s: blacklevel = %d%s", kPut, value, sensorScale ? " (sensor)" : "");
  if (!(model_->flags & mf::kBlackLevel)) return E_NOTIMPL;
  if (!sensor_) return E_UNEXPECTED;
  if (value < 0) return E_INVALIDARG;
  std::uint64_t level = static_cast<std::uint32_t>(value);
  if (!sensorScale) {
    // The caller counts in the current format's depth, the sensor in its own.
    const std::uint8_t sensorBits = control_->ModelDepth();
    const std::uint8_t formatBits = PixelFormatSampleDepth(control_->pixelFormat);
    if (sensorBits > 8 && formatBits < sensorBits) level <<= (sensorBits - formatBits);
  }
  if (level > 0xFFFF) return E_INVALIDARG;
  if (level == control_->blackLevel) return S_FALSE;
  return sensor_->SetBlackLevel(static_cast<std::uint16_t>(level));
}

HRESULT BaseImpl::GetBlackLevelOption(int* value, bool sensorScale) {
  if (!(model_->flags & mf::kBlackLevel)) return E_NOTIMPL;
  if (!value) return E_POINTER;
  *value = static_cast<int>(sensorScale ? control_->blackLevel : control_->BlackLevelForFormat());
  return S_OK;
}

namespace {

// The codes this family answers; any other code is left to the next family.
bool IsImageOption(std::uint32_t code) {
  switch (code) {
    case VONDRA_OPTION_BITDEPTH: case VONDRA_OPTION_LINEAR: case VONDRA_OPTION_CURVE: case VONDRA_OPTION_TRIGGER: case VONDRA_OPTION_RGB: case VONDRA_OPTION_COLORMATRIX: case VONDRA_OPTION_WBGAIN:
    case VONDRA_OPTION_AUTOEXP_POLICY: case VONDRA_OPTION_DEMOSAIC: case VONDRA_OPTION_DEMOSAIC_VIDEO: case VONDRA_OPTION_DEMOSAIC_STILL: case VONDRA_OPTION_BLACKLEVEL:
    case VONDRA_OPTION_BINNING: case VONDRA_OPTION_ROTATE: case VONDRA_OPTION_PIXEL_FORMAT: case VONDRA_OPTION_FFC: case VONDRA_OPTION_DFC: case VONDRA_OPTION_SHARPENING: case VONDRA_OPTION_UPSIDE_DOWN:
    case VONDRA_OPTION_AUTOEXP_THRESHOLD: case VONDRA_OPTION_BYTEORDER: case VONDRA_OPTION_DEFECT_PIXEL: case VONDRA_OPTION_AUTOEXPOSURE_PERCENT: case VONDRA_OPTION_ANTI_SHUTTER: case VONDRA_OPTION_AUTOEXP_STATE:
    case VONDRA_OPTION_AUTOEXPO_TRIGGER: case VONDRA_OPTION_DYNAMIC_DEFECT: case VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP: case VONDRA_OPTION_AUTOEXP_GAIN_DAMP: case VONDRA_OPTION_PSEUDO_COLOR_START:
    case VONDRA_OPTION_PSEUDO_COLOR_END: case VONDRA_OPTION_PSEUDO_COLOR_ENABLE: case VONDRA_OPTION_FPNC: case VONDRA_OPTION_AUTOEXP_OVEREXP_POLICY: case VONDRA_OPTION_AWB_CONTINUOUS: case VONDRA_OPTION_AUTOEXP_THLD_TRIGGER:
    case VONDRA_OPTION_DEFECT_HW: case VONDRA_OPTION_DEFECT_SW: case VONDRA_OPTION_RAW_BLACKLEVEL:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- put ------------------------------------------------------------------------------------------

std::optional<HRESULT> BaseImpl::PutImageOption(std::uint32_t code, int value) {
  if (!IsImageOption(code)) return std::nullopt;
  if (!control_ || !device_) return E_UNEXPECTED;
  PlBase& pl = *control_;
  const CameraModel& m = *model_;
  const bool colour = Colour(m);

  switch (code) {
    case VONDRA_OPTION_BITDEPTH:
      return PutBitDepthOption(value);
    case VONDRA_OPTION_TRIGGER:
      return PutTriggerOption(value);
    case VONDRA_OPTION_PIXEL_FORMAT:
      return PutPixelFormatOption(value);
    case VONDRA_OPTION_BINNING:
      return PutBinningOption(value);
    case VONDRA_OPTION_ROTATE:
      return PutRotateOption(value);
    case VONDRA_OPTION_BLACKLEVEL:
      return PutBlackLevelOption(value, false);
    case VONDRA_OPTION_RAW_BLACKLEVEL:
      return PutBlackLevelOption(value, true);

    case VONDRA_OPTION_LINEAR: {
      VONDRA_LOG_DEBUG("%s: linear = %d", kPut, value);
      return pl.WithPipeline([&](auto& p) {
        PL_SetEnableBits(p, kEnableHostLut, value != 0);
        PL_UpdateLut(p);
        if (colour) PL_UpdateWhiteBalance(p);
        return S_OK;
      });
    }
    case VONDRA_OPTION_CURVE: {
      VONDRA_LOG_DEBUG("%s: curve = %d", kPut, value);
      if (PipelineModelOf(m).toneCurve == 0) return E_INVALIDARG;
      if (value < 0 || value > 2) return E_INVALIDARG;
      if (!sensor_ || !pl.HasPipeline()) return E_UNEXPECTED;
      if (sensor_->GetCurve() == static_cast<std::uint32_t>(value)) return S_FALSE;
      return sensor_->PL_SetCurve(value);
    }
    case VONDRA_OPTION_RGB: {
      VONDRA_LOG_DEBUG("%s: rgb = %d", kPut, value);
      if (value < 0 || value > 5) return E_INVALIDARG;
      if (m.maxBitDepth <= 8 && (value == kOutputRgb48 || value == kOutputGrey16 || value == kOutputRgb64))
        return E_NOTIMPL;
      if (colour && (value == kOutputGrey8 || value == kOutputGrey16)) return E_NOTIMPL;
      if (started_) return E_UNEXPECTED;
      if (value == OutputFormat(pl, m)) return S_FALSE;
      // Read when the pipelines are made: at the next start.
      pl.rgbBits = kOutputBits[value];
      return S_OK;
    }
    case VONDRA_OPTION_COLORMATRIX: {
      VONDRA_LOG_DEBUG("%s: colormatix = %d", kPut, value);
      if (!colour) return E_NOTIMPL;
      const bool on = value != 0;
      if (on == pl.useModelMatrix) return S_FALSE;
      pl.useModelMatrix = on;
      pl.SetColorMatrix();
      return S_OK;
    }
    case VONDRA_OPTION_WBGAIN: {
      VONDRA_LOG_DEBUG("%s: wbgain = %d", kPut, value);
      if (!colour) return E_NOTIMPL;
      const bool on = value != 0;
      if (on == pl.useModelWbGains) return S_FALSE;
      pl.useModelWbGains = on;
      pl.InitWBGain();
      return S_OK;
    }
    case VONDRA_OPTION_AUTOEXP_POLICY: {
      VONDRA_LOG_DEBUG("%s: autoexp policy = %d", kPut, value);
      if (m.gainMin >= m.gainMax) return value == 0 ? S_FALSE : E_INVALIDARG;
      if (value < 0 || value > 3) return E_INVALIDARG;
      VONDRA_LOG_DEBUG("%s: %d", "SetAePolicy", value);
      return pl.WithPipeline([&](auto& p) { return PL_SetAePolicy(p, static_cast<std::uint8_t>(value)); });
    }
    case VONDRA_OPTION_DEMOSAIC:
    case VONDRA_OPTION_DEMOSAIC_VIDEO:
    case VONDRA_OPTION_DEMOSAIC_STILL: {
      VONDRA_LOG_DEBUG("%s: demosaic%s = %d", kPut,
                       code == VONDRA_OPTION_DEMOSAIC_VIDEO ? " video" : code == VONDRA_OPTION_DEMOSAIC_STILL ? " still" : "", value);
      if (!colour) return E_NOTIMPL;
      const std::uint32_t method = static_cast<std::uint32_t>(value) & 0xFF;
      if (method > 4) return E_INVALIDARG;
      return pl.WithPipeline([&](auto& p) {
        return PL_SetDemosaic(p, static_cast<std::uint8_t>(method), code != VONDRA_OPTION_DEMOSAIC_STILL, code != VONDRA_OPTION_DEMOSAIC_VIDEO);
      });
    }
    case VONDRA_OPTION_FFC:
    case VONDRA_OPTION_DFC:
    case VONDRA_OPTION_FPNC: {
      VONDRA_LOG_DEBUG("%s: %s = %d", kPut, code == VONDRA_OPTION_FFC ? "ffc" : code == VONDRA_OPTION_DFC ? "dfc" : "fpnc", value);
      if (!sensor_) return E_UNEXPECTED;
      const auto status = static_cast<std::uint32_t>(value);
      if (code == VONDRA_OPTION_FFC) return sensor_->SetFfcStatus(status);
      if (code == VONDRA_OPTION_DFC) return sensor_->SetDfcStatus(status);
      return sensor_->SetFpncStatus(status);
    }
    case VONDRA_OPTION_SHARPENING:
      VONDRA_LOG_DEBUG("%s: sharpening = 0x%08x", kPut, static_cast<unsigned>(value));
      return pl.SetUSM(static_cast<std::uint32_t>(value), false);
    case VONDRA_OPTION_UPSIDE_DOWN: {
      VONDRA_LOG_DEBUG("%s: upside down = %d", kPut, value);
      if (started_) return E_UNEXPECTED;
      const bool on = value != 0;
      if (on == pl.upsideDown) return S_FALSE;
      pl.upsideDown = on;
      return S_OK;
    }
    case VONDRA_OPTION_AUTOEXP_THRESHOLD:
      VONDRA_LOG_DEBUG("%s: autoexp threshold = %d", kPut, value);
      if (value < 2 || value > 15) return E_INVALIDARG;
      VONDRA_LOG_DEBUG("%s: %d", "SetAeThreshold", value);
      return pl.WithPipeline([&](auto& p) { return PL_SetAeThreshold(p, static_cast<std::uint32_t>(value)); });
    case VONDRA_OPTION_AUTOEXP_THLD_TRIGGER:
      VONDRA_LOG_DEBUG("%s: autoexp thld trigger = %d", kPut, value);
      if (value < 2 || value > 64) return E_INVALIDARG;
      return pl.WithPipeline([&](auto& p) { return PL_SetAeThldTrigger(p, static_cast<std::uint32_t>(value)); });
    case VONDRA_OPTION_BYTEORDER: {
      VONDRA_LOG_DEBUG("%s: byteorder = %d", kPut, value);
      if (!colour) return S_FALSE;
      const bool bgr = value != 0;
      if (bgr == pl.bgrOrder) return S_FALSE;
      VONDRA_LOG_DEBUG("%s: %d", "SetByteOrder", bgr ? 1 : 0);
      const HRESULT hr = RestartAround([&](bool) {
        pl.bgrOrder = bgr;
        pl.WithPipeline([&](auto& p) {
          PL_SetByteOrder(&p, bgr);
          return S_OK;
        });
      });
      if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: byteorder, ok", kPut);
      return hr;
    }
    case VONDRA_OPTION_DEFECT_PIXEL: {
      VONDRA_LOG_DEBUG("%s: defect pixel = %d", kPut, value);
      if (!pl.HasPipeline()) return E_UNEXPECTED;
      const std::uint32_t on = value != 0 ? 1 : 0;
      if (pl.started && (DeviceCaps() & device_cap::kHwDefect)) {
        std::uint32_t level = 0;
        pl.ReadSettings([&](const PipelineSettings& s) { level = s.flags >> 20; });
        device_->SetHwDefect(on | (level << 8));
      }
      return pl.WithPipeline([&](auto& p) {
        PL_SetDefectEnable(p, on);
        return S_OK;
      });
    }
    case VONDRA_OPTION_DEFECT_HW:
      VONDRA_LOG_DEBUG("%s: defect hw = %d", kPut, value);
      if ((DeviceCaps() & device_cap::kHwDefect) == 0) return E_NOTIMPL;
      if (!pl.started) return E_UNEXPECTED;
      VONDRA_LOG_DEBUG("%s: %d", "SetDefectHW", value);
      return device_->SetHwDefect(static_cast<std::uint32_t>(value));
    case VONDRA_OPTION_DEFECT_SW:
      VONDRA_LOG_DEBUG("%s: defect sw = %d", kPut, value);
      VONDRA_LOG_DEBUG("%s: %d", "SetDefectSW", value);
      return pl.WithPipeline([&](auto& p) {
        PL_SetDefectEnable(p, static_cast<std::uint32_t>(value));
        return S_OK;
      });
    case VONDRA_OPTION_AUTOEXPOSURE_PERCENT:
      VONDRA_LOG_DEBUG("%s: autoexposure percent = %d", kPut, value);
      if (value < 0 || value > 100) return E_INVALIDARG;
      return pl.SetAePercent(static_cast<std::uint8_t>(value));
    case VONDRA_OPTION_ANTI_SHUTTER:
      VONDRA_LOG_DEBUG("%s: anti shutter = %d", kPut, value);
      if ((DeviceCaps() & device_cap::kAntiShutter) == 0) return E_NOTIMPL;
      return pl.SetAntiShutter(static_cast<std::uint8_t>(value & 0xFF));
    case VONDRA_OPTION_AUTOEXP_STATE:
      return E_NOTIMPL;
    case VONDRA_OPTION_AUTOEXPO_TRIGGER: {
      VONDRA_LOG_DEBUG("%s: autoexpo trigger = %d", kPut, value);
      const bool on = value != 0;
      if (on == pl.aeInTrigger) return S_FALSE;
      pl.aeInTrigger = on;
      return S_OK;
    }
    case VONDRA_OPTION_DYNAMIC_DEFECT: {
      const auto t1 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) >> 16);
      const auto t2 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
      VONDRA_LOG_DEBUG("%s: dynamic defect = %hu, %hu", kPut, t1, t2);
      if (t1 > 100 || t2 > 100) return E_INVALIDARG;
      return pl.WithPipeline([&](auto& p) { return PL_SetDynamicDefect(p, t1, t2); });
    }
    case VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP:
    case VONDRA_OPTION_AUTOEXP_GAIN_DAMP:
      VONDRA_LOG_DEBUG("%s: autoexp %s damp = %d", kPut, code == VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP ? "expotime" : "gain", value);
      if (value < 0 || value > 1000) return E_INVALIDARG;
      return pl.WithPipeline([&](auto& p) {
        const auto damp = static_cast<std::uint16_t>(value);
        return code == VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP ? PL_SetExpoTimeDamp(p, damp) : PL_SetExpoGainDamp(p, damp);
      });
    case VONDRA_OPTION_PSEUDO_COLOR_START:
    case VONDRA_OPTION_PSEUDO_COLOR_END: {
      VONDRA_LOG_DEBUG("%s: pseudo color %s = %u", kPut, code == VONDRA_OPTION_PSEUDO_COLOR_START ? "start" : "end",
                       static_cast<unsigned>(value));
      if (static_cast<std::uint32_t>(value) & 0xFF000000u) return E_INVALIDARG;
      const std::uint32_t colourValue = static_cast<std::uint32_t>(value) | 0x80000000u;
      return pl.WithPipeline([&](auto& p) {
        // One sample per pixel cannot show a palette.
        if (p.channels <= 1) return E_NOTIMPL;
        VONDRA_LOG_DEBUG("%s: 0x%08x", code == VONDRA_OPTION_PSEUDO_COLOR_START ? "SetPseudoStart" : "SetPseudoEnd", colourValue);
        const HRESULT hr = PL_SetPseudoColour(p, code != VONDRA_OPTION_PSEUDO_COLOR_START, colourValue);
        if (hr == S_OK) PL_UpdatePseudo(p);
        return hr;
      });
    }
    case VONDRA_OPTION_PSEUDO_COLOR_ENABLE: {
      VONDRA_LOG_DEBUG("%s: pseudo color enable = %d", kPut, value);
      const auto selector = static_cast<std::int8_t>(value);
      if (selector < -1 || selector > 26) return E_INVALIDARG;
      return pl.WithPipeline([&](auto& p) {
        if (p.channels <= 1) return E_NOTIMPL;
        VONDRA_LOG_DEBUG("%s: %hhu", "SetPseudoEnable", static_cast<unsigned char>(selector));
        const HRESULT hr = PL_SetPseudoEnable(p, selector);
        if (hr == S_OK) PL_UpdatePseudo(p);
        return hr;
      });
    }
    case VONDRA_OPTION_AUTOEXP_OVEREXP_POLICY:
      VONDRA_LOG_DEBUG("%s: autoexp overexp policy = %d", kPut, value);
      VONDRA_LOG_DEBUG("%s: %d", "SetOverPolicy", value);
      return pl.WithPipeline([&](auto& p) { return PL_SetOverPolicy(p, static_cast<std::uint32_t>(value)); });
    case VONDRA_OPTION_AWB_CONTINUOUS: {
      VONDRA_LOG_DEBUG("%s: awb continuous = %d", kPut, value);
      if (!colour) return E_NOTIMPL;
      return pl.WithPipeline([&](auto& p) {
        if (p.model.Monochrome()) return E_NOTIMPL;
        return PL_SetAwbContinuous(p, value);
      });
    }
    default:
      break;
  }
  return std::nullopt;
}

// ---- get ------------------------------------------------------------------------------------------

std::optional<HRESULT> BaseImpl::GetImageOption(std::uint32_t code, int* value) {
  if (!IsImageOption(code)) return std::nullopt;
  // Write-only codes.
  if (code == VONDRA_OPTION_DEFECT_HW || code == VONDRA_OPTION_DEFECT_SW) return E_INVALIDARG;
  if (!control_ || !device_) return E_UNEXPECTED;
  PlBase& pl = *control_;
  const CameraModel& m = *model_;
  const bool colour = Colour(m);

  // Capability gates come before the pointer check.
  switch (code) {
    case VONDRA_OPTION_BITDEPTH:
      if (m.maxBitDepth <= 8) return E_NOTIMPL;
      break;
    case VONDRA_OPTION_CURVE:
      if (PipelineModelOf(m).toneCurve == 0) return E_NOTIMPL;
      break;
    case VONDRA_OPTION_COLORMATRIX: case VONDRA_OPTION_WBGAIN: case VONDRA_OPTION_DEMOSAIC: case VONDRA_OPTION_DEMOSAIC_VIDEO: case VONDRA_OPTION_DEMOSAIC_STILL:
    case VONDRA_OPTION_AWB_CONTINUOUS:
      if (!colour) return E_NOTIMPL;
      break;
    case VONDRA_OPTION_ANTI_SHUTTER:
      if ((DeviceCaps() & device_cap::kAntiShutter) == 0) return E_NOTIMPL;
      break;
    case VONDRA_OPTION_BLACKLEVEL:
      return GetBlackLevelOption(value, false);
    case VONDRA_OPTION_RAW_BLACKLEVEL:
      return GetBlackLevelOption(value, true);
    default:
      break;
  }
  if (!value) return E_POINTER;

  switch (code) {
    case VONDRA_OPTION_BITDEPTH:
      *value = PixelFormatSampleDepth(pl.pixelFormat) > 8 ? 1 : 0;
      return S_OK;
    case VONDRA_OPTION_LINEAR:
      *value = 0;
      pl.ReadSettings([&](const PipelineSettings& s) { *value = (s.enableMask & kEnableHostLut) ? 1 : 0; });
      return S_OK;
    case VONDRA_OPTION_CURVE:
      if (!sensor_ || !pl.HasPipeline()) return E_UNEXPECTED;
      *value = static_cast<int>(sensor_->GetCurve());
      return S_OK;
    case VONDRA_OPTION_TRIGGER: {
      const std::uint8_t mode = device_->TriggerModeFlag();
      *value = mode == 2 && triggerMix_ ? 3 : mode;
      return S_OK;
    }
    case VONDRA_OPTION_RGB:
      *value = OutputFormat(pl, m);
      return S_OK;
    case VONDRA_OPTION_COLORMATRIX:
      *value = pl.useModelMatrix ? 1 : 0;
      return S_OK;
    case VONDRA_OPTION_WBGAIN:
      *value = pl.useModelWbGains ? 1 : 0;
      return S_OK;
    case VONDRA_OPTION_AUTOEXP_POLICY:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.aePolicy; });
    case VONDRA_OPTION_DEMOSAIC: {
      std::uint8_t video = 0, still = 0;
      const HRESULT hr = pl.ReadSettings([&](const PipelineSettings& s) {
        video = s.videoDemosaic;
        still = s.stillDemosaic;
      });
      if (FAILED(hr)) return hr;
      if (m.stillCount != 0 && video != still) return E_INVALIDARG;
      *value = video;
      return S_OK;
    }
    case VONDRA_OPTION_DEMOSAIC_VIDEO:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.videoDemosaic; });
    case VONDRA_OPTION_DEMOSAIC_STILL:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.stillDemosaic; });
    case VONDRA_OPTION_BINNING:
      *value = pl.binning;
      return S_OK;
    case VONDRA_OPTION_ROTATE:
      return pl.ReadSettings([&](const PipelineSettings& s) {
        const std::uint32_t rotation = s.flags & sf::kRotateMask;
        *value = rotation == sf::kRotate90 ? 90 : rotation == sf::kRotate180 ? 180 : rotation == sf::kRotate270 ? 270 : 0;
      });
    case VONDRA_OPTION_PIXEL_FORMAT:
      *value = pl.pixelFormat;
      return S_OK;
    case VONDRA_OPTION_FFC:
    case VONDRA_OPTION_DFC:
    case VONDRA_OPTION_FPNC:
      return pl.WithPipeline([&](auto& p) {
        const std::uint32_t word = code == VONDRA_OPTION_FFC ? PL_FfcStatusWord(p) : code == VONDRA_OPTION_DFC ? PL_DfcStatusWord(p)
                                                                                      : PL_FpncStatusWord(p);
        *value = static_cast<int>(word);
        return S_OK;
      });
    case VONDRA_OPTION_SHARPENING:
      *value = static_cast<int>((std::uint32_t{pl.usmThreshold} << 24) | (std::uint32_t{pl.usmRadius} << 16) |
                                pl.usmStrength);
      return S_OK;
    case VONDRA_OPTION_UPSIDE_DOWN:
      *value = pl.upsideDown ? 1 : 0;
      return S_OK;
    case VONDRA_OPTION_AUTOEXP_THRESHOLD:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = static_cast<int>(s.aeThreshold); });
    case VONDRA_OPTION_AUTOEXP_THLD_TRIGGER:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = static_cast<int>(s.aeThldTrigger); });
    case VONDRA_OPTION_BYTEORDER:
      *value = pl.bgrOrder ? 1 : 0;
      return S_OK;
    case VONDRA_OPTION_DEFECT_PIXEL:
      *value = 1;
      pl.ReadSettings([&](const PipelineSettings& s) { *value = (s.flags & sf::kStaticDefect) ? 1 : 0; });
      return S_OK;
    case VONDRA_OPTION_AUTOEXPOSURE_PERCENT:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.aePercent; });
    case VONDRA_OPTION_ANTI_SHUTTER:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.antiShutter; });
    case VONDRA_OPTION_AUTOEXP_STATE:
      *value = 0;
      pl.WithPipeline([&](auto& p) {
        *value = PL_AeStable(p);
        return S_OK;
      });
      return S_OK;
    case VONDRA_OPTION_AUTOEXPO_TRIGGER:
      *value = pl.aeInTrigger ? 1 : 0;
      return S_OK;
    case VONDRA_OPTION_DYNAMIC_DEFECT:
      *value = 0;
      pl.ReadSettings([&](const PipelineSettings& s) { *value = (s.defectT1 << 16) | s.defectT2; });
      return S_OK;
    case VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.expoTimeDamp; });
    case VONDRA_OPTION_AUTOEXP_GAIN_DAMP:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.expoGainDamp; });
    case VONDRA_OPTION_PSEUDO_COLOR_START:
    case VONDRA_OPTION_PSEUDO_COLOR_END: {
      std::uint32_t stored = 0;
      const HRESULT hr =
          pl.ReadSettings([&](const PipelineSettings& s) { stored = code == VONDRA_OPTION_PSEUDO_COLOR_START ? s.pseudoStart : s.pseudoEnd; });
      if (FAILED(hr)) return hr;
      if ((stored & 0x80000000u) == 0) return E_NOTIMPL;
      *value = static_cast<int>(stored & 0x00FFFFFFu);
      return S_OK;
    }
    case VONDRA_OPTION_PSEUDO_COLOR_ENABLE:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.pseudoEnable; });
    case VONDRA_OPTION_AUTOEXP_OVEREXP_POLICY:
      return pl.WithPipeline([&](auto& p) {
        *value = static_cast<int>(PL_OverPolicy(p));
        return S_OK;
      });
    case VONDRA_OPTION_AWB_CONTINUOUS:
      return pl.ReadSettings([&](const PipelineSettings& s) { *value = s.awbContinuous; });
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace vondra
