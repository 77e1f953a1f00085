// Pipeline ownership: creating the pipeline with its hooks, replacing it when a build
// parameter changes (carrying its settings across), choosing the pixel format per
// resolution, and the two steps that prepare a stream and push the whole control state
// to the device at start.
#include <algorithm>
#include <cstring>

#include "base/dll_config.h"
#include "base/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_caps.h"
#include "pipeline/auto_exposure.h"
#include "pipeline/pipeline_config.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tone.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace mf = model_flag;

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The first entry of the model's colour matrix must exceed this for the matrix to count as set.
constexpr double kMatrixEpsilon = 1.1920928955078125e-7;

const char* YesNo(bool v) { return v ? "y" : "n"; }
const char* TrueFalse(bool v) { return v ? "true" : "false"; }

std::uint8_t FormatDepth(std::uint8_t format) { return PixelFormatSampleDepth(format); }

// Converts a black-balance level between sample depths.
std::uint16_t ConvertLevel(std::uint16_t v, std::uint8_t fromDepth, std::uint8_t toDepth) {
  // Goes by way of 8 bits, and depths below 8 are treated as 8. From 12 to 16 bits, 291 becomes 18
  // and then 4608, so the low four bits are lost.
  std::uint32_t x = v;
  if (fromDepth > 8) x >>= (fromDepth - 8);
  if (toDepth > 8) x <<= (toDepth - 8);
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(x, 0xFFFF));
}

}  // namespace

// A bit count not listed here, zero included, gives the model's natural output: grey for mono,
// 24-bit colour otherwise.
std::uint32_t PlBase::OutputKind() const {
  const bool mono = (model->flags & mf::kMono) != 0;
  switch (rgbBits) {
    case 8: return kOutputGrey8;
    case 16: return kOutputGrey16;
    case 32: return kOutputRgb32;
    case 48: return kOutputRgb48;
    case 64: return kOutputRgb64;
    case 24: return kOutputRgb24;
    default: return mono ? kOutputGrey8 : kOutputRgb24;
  }
}

// The result holds pointers to `pm` and to the settings inside `carry`, so both must live until
// PL_New has returned. The hooks are not filled in here; PlbNew adds them.
PipelineParams PlBase::BuildParams(const PipelineCarry* carry, PipelineModel& pm) const {
  PipelineParams params;
  const std::uint32_t caps = device->GetCaps();
  if (model->flags & mf::kIsp) {
    params.hwBlackBalance = (caps & device_cap::kIspRectangles) != 0;
    params.forceSoftIsp = (caps & device_cap::kForceSoftIsp) != 0;
    params.ispCurve = (caps & device_cap::kForceSoftIsp) == 0 && (caps & device_cap::kIspCurve) != 0;
  }
  params.pixelFormat = pixelFormat;
  params.bayerPhase = static_cast<std::uint8_t>(static_cast<std::uint8_t>(model->bayer) & 3);
  params.resolutionIndex = resolution;
  const auto [w, h] = FrameSize();
  params.width = w;
  params.height = h;
  params.cfg = pipelineStore_.get();
  pm = PipelineModelOf(*model);
  params.model = &pm;
  params.expoRange = expoRange_;
  params.settings = carry != nullptr ? &carry->settings : nullptr;
  params.bandThreadsAllowed = flagD ? 1 : 0;
  params.outputKind = OutputKind();
  params.upsideDown = upsideDown ? 1 : 0;
  params.bgr = bgrOrder ? 1 : 0;
  params.useDeviceBrightness = (caps & device_cap::kHwPercent) != 0;
  params.antiShutterSupported = (caps & device_cap::kAntiShutter) != 0;
  params.dfcFlaggedFramesOnly = (caps & device_cap::kMechanicalShutter) != 0;
  // A first gain of zero or less means that the model has no gains of its own, and the defaults of
  // PipelineParams stay.
  if (useModelWbGains && wbGainInit[0] > 0) {
    std::copy(wbGainInit, wbGainInit + 3, params.wbGainInit);
  }
  if (useModelMatrix && colorMatrix[0] > kMatrixEpsilon) {
    std::copy(colorMatrix, colorMatrix + 9, params.colorMatrix);
    NormalizeMatrixRows(params.colorMatrix);
  } else {
    std::copy(kIdentity, kIdentity + 9, params.colorMatrix);
  }
  // Only the 8-bit table has a default to fall back on; hostLut16 is null when the host set no
  // 16-bit curve.
  params.hostLut8 = userCurve8 != nullptr ? userCurve8 : defaultTone8;
  params.hostLut16 = userCurve16;
  params.services = &Services();
  return params;
}

// The hooks capture `this`, so this object must outlive its pipelines. They read the members when
// called, so a changed callback, ispOn or library switch takes effect without building a new
// pipeline.
void PlBase::InstallHooks(PipelineHooks& hooks) {
  hooks.onEvent = [this](std::uint32_t code) {
    VONDRA_LOG_DEBUG("%s: 0x%x", "EventProc", code);
    if (eventSink) eventSink(code);
  };
  hooks.applyExposure = [this](std::uint16_t newGain) { return ExpoBoth(newGain); };
  // The one-shot callback is taken out under the lock but called after it is released, so it can
  // arm the next one without deadlock. The explicit nullptr is needed because a moved-from
  // std::function is not guaranteed to be empty.
  hooks.onTempTint = [this](std::uint32_t temp, std::uint32_t tint) {
    std::function<void(std::int32_t, std::int32_t)> done;
    {
      std::lock_guard<std::mutex> lock(oneShotLock_);
      done = std::move(onTempTintDone);
      onTempTintDone = nullptr;
    }
    if (done) done(static_cast<std::int32_t>(temp), static_cast<std::int32_t>(tint));
    if (eventSink) eventSink(2);
  };
  hooks.onWbGains = [this](const std::int32_t* gains) {
    std::function<void(const std::int32_t[3])> done;
    {
      std::lock_guard<std::mutex> lock(oneShotLock_);
      done = std::move(onWbGainsDone);
      onWbGainsDone = nullptr;
    }
    if (done) done(gains);
    if (eventSink) eventSink(6);
  };
  // Works like the two one-shots above but raises no event of its own.
  hooks.onBlackBalance = [this](const std::uint16_t* levels) {
    std::function<void(const std::uint16_t[3])> done;
    {
      std::lock_guard<std::mutex> lock(oneShotLock_);
      done = std::move(onBlackBalanceDone);
      onBlackBalanceDone = nullptr;
    }
    if (done) done(levels);
  };
  hooks.onFfc = [this] {
    if (passThrough[0]) passThrough[0]();
  };
  hooks.onDfc = [this] {
    if (passThrough[1]) passThrough[1]();
  };
  hooks.onFpnc = [this] {
    if (passThrough[2]) passThrough[2]();
  };
  hooks.ispMatrix = [this](const double* matrix) {
    if (IspInUse() && libraryConfig.ispMatrix && ispOn) device->IspSetMatrix(matrix);
  };
  hooks.ispWb = [this](const std::int32_t* gains) {
    if (IspInUse() && libraryConfig.ispWB && ispOn) device->IspSetWB(gains[0], gains[1], gains[2]);
  };
  // Unlike the matrix, white balance and gamma hooks, this one depends on no library switch.
  hooks.ispBb = [this](const std::uint16_t* levels) {
    if (IspInUse() && ispOn) device->IspSetBB(levels[0], levels[1], levels[2]);
  };
  hooks.ispGamma = [this](const void* table) {
    if (!(IspInUse() && libraryConfig.ispGamma && ispOn) || (device->GetCaps() & device_cap::kForceSoftIsp)) return;
    const std::uint8_t depth = ModelDepth();
    if (depth <= 8) {
      // The table comes as bytes at 8 bits; the device takes 16-bit entries.
      std::uint16_t wide[256];
      const auto* bytes = static_cast<const std::uint8_t*>(table);
      for (int i = 0; i < 256; ++i) wide[i] = bytes[i];
      device->IspSetGamma(wide, depth);
    } else {
      device->IspSetGamma(static_cast<const std::uint16_t*>(table), depth);
    }
  };
  hooks.realExpoTime = [this](std::uint32_t time) { return device->RealExpoTime(time); };
}

// The lock keeps SetDemosaicHook and SetFrameHook from working on a pipeline while it is being
// destroyed.
void PlBase::DropPipelines() {
  std::lock_guard<std::mutex> lock(hookLock_);
  pipe8.reset();
  pipe16.reset();
}

// The hook is remembered even when there is no pipeline, and PlbNew installs it in the next one.
// Holding hookLock_ across both steps means that a pipeline built at the same time cannot miss it.
// SetFrameHook follows the same scheme.
void PlBase::SetDemosaicHook(DemosaicHook hook, void* context) {
  std::lock_guard<std::mutex> lock(hookLock_);
  hostHooks_.demosaic = hook;
  hostHooks_.demosaicContext = context;
  WithPipeline([&](auto& p) {
    PL_SetDemosaicHook(p, hook, context);
    return S_OK;
  });
}

void PlBase::SetFrameHook(FrameHook hook, void* context) {
  std::lock_guard<std::mutex> lock(hookLock_);
  hostHooks_.frame = hook;
  hostHooks_.frameContext = context;
  WithPipeline([&](auto& p) {
    PL_SetFrameHook(p, hook, context);
    return S_OK;
  });
}

// Builds the one active pipeline from the current members, so pixelFormat, resolution and the
// output settings must be up to date before the call. `carry` brings the settings of a replaced
// pipeline; null starts without them.
void PlBase::PlbNew(const PipelineCarry* carry) {
  VONDRA_LOG_DEBUG("%s: pixelformat = %hhu, rgb = %u, bgr = %c, upsizedown = %c", "PlbNew", pixelFormat, rgbBits,
                   *YesNo(bgrOrder), *YesNo(upsideDown));
  PipelineModel pm;
  PipelineParams params = BuildParams(carry, pm);
  InstallHooks(params.hooks);
  // Either depth being 8 or less is enough for byte samples: a 12-bit model in an 8-bit format
  // gets pipe8. PlbInit and TakeCarry repeat this test and must agree with it.
  const bool eightBit = ModelDepth() < 9 || FormatDepth(pixelFormat) < 9;
  {
    // The new pipeline gets the host hooks in force when it becomes the active one.
    std::lock_guard<std::mutex> lock(hookLock_);
    // Reset directly and not through DropPipelines, which would lock hookLock_ a second time and
    // deadlock.
    pipe8.reset();
    pipe16.reset();
    if (eightBit) {
      pipe8.reset(PL_New<std::uint8_t>(params));
    } else {
      pipe16.reset(PL_New<std::uint16_t>(params));
    }
    WithPipeline([&](auto& p) {
      PL_SetAutoExpoRange(p, aeMaxTime, aeMinTime, aeMaxGain, aeMinGain);
      PL_SetDemosaicHook(p, hostHooks_.demosaic, hostHooks_.demosaicContext);
      PL_SetFrameHook(p, hostHooks_.frame, hostHooks_.frameContext);
      if (userCurve8 != nullptr || userCurve16 != nullptr) PL_SetCurveTable(p, userCurve8, userCurve16);
      return S_OK;
    });
  }
  RequestHistogram();
  // The software stage gets the sharpening only when the device has none, so that the picture is
  // not sharpened twice. Strength starts at bit 0, radius at bit 16 and threshold at bit 24: 50, 2
  // and 3 pack to 0x03020032.
  if ((device->GetCaps() & device_cap::kDeviceSharpening) == 0) {
    WithPipeline([&](auto& p) {
      PL_SetUSM(p, static_cast<std::int32_t>(usmStrength | (std::uint32_t{usmRadius} << 16) |
                                             (std::uint32_t{usmThreshold} << 24)));
      return S_OK;
    });
  }
}

// Must run before pixelFormat changes, because the old levels are saved and converted by the old
// format. With `prestLoad` the levels stored for the new format are used; otherwise the old ones
// are saved and converted.
template <class T>
void PlBase::TakeCarry(Pipeline<T>& p, PipelineCarry& carry, std::uint8_t newFormat, bool prestLoad) {
  std::uint16_t oldLevels[3];
  carry.settings = PL_SettingsWithSetRects(p);
  std::copy(carry.settings.blackLevel, carry.settings.blackLevel + 3, oldLevels);
  if (prestLoad) {
    LoadBlackBalance(carry.blackBalance, newFormat);
  } else {
    SaveBlackBalance(oldLevels, pixelFormat);
    // The levels are in units of the old pipeline's samples; the new pipeline counts in
    // its own.
    const std::uint8_t from = sizeof(T) == 1 ? 8 : FormatDepth(pixelFormat);
    // Level 160 from a 16-bit pipeline in a 12-bit format becomes 10 when the new pipeline uses
    // bytes.
    const bool newEightBit = ModelDepth() < 9 || FormatDepth(newFormat) < 9;
    const std::uint8_t to = newEightBit ? 8 : FormatDepth(newFormat);
    for (int c = 0; c < 3; ++c) carry.blackBalance[c] = ConvertLevel(oldLevels[c], from, to);
  }
  // The carried settings must hold the converted levels too, or the new pipeline would be built
  // with levels in the old unit.
  std::copy(carry.blackBalance, carry.blackBalance + 3, carry.settings.blackLevel);
  PL_SaveCfg(p);
}

// Returns false when the present pipeline already fits and is kept, true when a new one was built.
// PlbSwitchPipeline sends the control state to the device again only on true.
bool PlBase::PlbInit(std::uint8_t newFormat, bool prestLoad) {
  VONDRA_LOG_DEBUG("%s: newformat = %hhu(%s), prestload = %s", "PlbInit", newFormat, PixelFormatName(newFormat),
                   TrueFalse(prestLoad));
  const auto [w, h] = FrameSize();
  const bool eightBit = ModelDepth() < 9 || FormatDepth(newFormat) < 9;
  const std::uint32_t kind = OutputKind();
  // Copied into the capture: clang before version 16 cannot capture a structured binding.
  auto matches = [&, w = w, h = h](auto& p) {
    // A parameter that is fixed when the pipeline is built has to be compared here; otherwise
    // changing it would leave the old pipeline running.
    return p.pixelFormat == newFormat && p.outputKind == kind && p.bgr == (bgrOrder ? 1 : 0) &&
           p.bandThreadsAllowed == (flagD ? 1 : 0) && p.upsideDown == (upsideDown ? 1 : 0) &&
           p.resolutionIndex == resolution && p.width == w && p.height == h;
  };
  if (eightBit && pipe8 && matches(*pipe8)) return false;
  if (!eightBit && pipe16 && matches(*pipe16)) return false;

  PipelineCarry carry;
  bool haveCarry = false;
  // PlbNew leaves only one of the two pipelines in place, so one carry is enough.
  if (pipe8) {
    TakeCarry(*pipe8, carry, newFormat, prestLoad);
    haveCarry = true;
  } else if (pipe16) {
    TakeCarry(*pipe16, carry, newFormat, prestLoad);
    haveCarry = true;
  }
  // The carry is a copy made beforehand, since the settings it came from are destroyed here. The
  // new format is assigned only now, after TakeCarry has used the old one.
  DropPipelines();
  pixelFormat = newFormat;
  PlbNew(haveCarry ? &carry : nullptr);
  if (haveCarry) {
    WithPipeline([&](auto& p) {
      VONDRA_LOG_DEBUG("%s: %d, %d, %d", "PL_SetBlackBalance", carry.blackBalance[0], carry.blackBalance[1],
                       carry.blackBalance[2]);
      PL_SetBlackLevels(p, carry.blackBalance);
      return S_OK;
    });
  }
  return true;
}

// Stores the choice first, whether or not the stream runs. When stopped, only pixelFormat changes
// and InitPipeLineStep1 builds the pipeline later; when started, the pipeline is replaced at once.
void PlBase::PlbSwitchPipeline(std::uint8_t newFormat, bool prestLoad, bool isStarted) {
  VONDRA_LOG_DEBUG("%s: newformat = %hhu(%s), prestload = %s, bStarted = %s", "PlbSwitchPipeline", newFormat,
                   PixelFormatName(newFormat), TrueFalse(prestLoad), TrueFalse(isStarted));
  if (store != nullptr) {
    if (AnyResolutionFlag(*device, *model)) {
      store->PutUChar(platform::Format("PixelFormat%u", unsigned{resolution}).c_str(), newFormat);
    } else {
      store->PutUChar("PixelFormat", newFormat);
    }
  }
  const bool precise = (model->flags & mf::kPreciseFrameRate) != 0;
  // The stored rate depends on resolution and format, so this must run after pixelFormat has
  // changed. A negative stored value becomes 0.
  auto readPrecise = [&] {
    if (!precise || store == nullptr) return;
    std::int32_t value = static_cast<std::int32_t>(preciseFrameRate);
    store->GetPrecise(value, resolution, pixelFormat);
    preciseFrameRate = static_cast<std::uint32_t>(std::max(value, 0));
  };
  if (!isStarted) {
    pixelFormat = newFormat;
    readPrecise();
    return;
  }
  if (PlbInit(newFormat, prestLoad)) {
    // Read before InitPipeLineStep2, which sends preciseFrameRate to the device.
    readPrecise();
    InitPipeLineStep2();
  }
}

// Chooses the format for a resolution in this order: the stored one, the model's default, the
// first supported one. It only sets pixelFormat; no pipeline is built and nothing is sent.
void PlBase::EpfPixelFormat(std::uint32_t res) {
  VONDRA_LOG_DEBUG("%s: res = %u", "EpfPixelFormat", res);
  std::uint8_t fallback = model->defaultPixelFormat;
  if (fallback >= kPixelFormatCount || !formatSupported[fallback]) {
    fallback = 0;
    for (std::uint8_t f = 0; f < kPixelFormatCount; ++f) {
      if (formatSupported[f]) {
        fallback = f;
        break;
      }
    }
  }
  std::uint8_t chosen = fallback;
  if (store != nullptr) {
    chosen = store->GetUChar(platform::Format("PixelFormat%u", res).c_str(), fallback, 0, kPixelFormatCount - 1);
  }
  bool usable = formatSupported[chosen];
  if (usable) {
    // A format the camera supports in general can still be excluded at this resolution, in which
    // case the stored choice gives way to the fallback.
    for (std::uint32_t excluded : device->ExcludedPixelFormatsAt(res)) {
      if (excluded == chosen) usable = false;
    }
  }
  pixelFormat = usable ? chosen : fallback;
  VONDRA_LOG_DEBUG("%s: res = %u, pixelformat = %s", "EpfPixelFormat", res, PixelFormatName(pixelFormat));
}

// Expects pixelFormat to hold the new format already, with the earlier one in `oldFormat`. The
// pipeline is switched with `prestLoad` set, so it takes the black balance stored for the new
// format.
void PlBase::PresetPixelFormat(std::uint8_t oldFormat) {
  VONDRA_LOG_DEBUG("%s: oldformat = %hhu(%s)", "PresetPixelFormat", oldFormat, PixelFormatName(oldFormat));
  if (formatCount == 2) {
    // With two formats only the sample width matters, so nothing is rebuilt while the pipeline of
    // the right width exists.
    const bool deep = ModelDepth() > 8 && FormatDepth(pixelFormat) > 8;
    if ((deep && !pipe16) || (!deep && !pipe8)) {
      PlbSwitchPipeline(pixelFormat, true, true);
      device->PresetPixelFormat(FormatDepth(pixelFormat) > 8 ? 1 : 0);
    }
    SendBlackLevel();
  } else if (formatCount >= 3) {
    if (pixelFormat < kPixelFormatCount && formatSupported[pixelFormat]) {
      PlbSwitchPipeline(pixelFormat, true, true);
      device->PutPixelFormat(oldFormat, true);
    }
    SendBlackLevel();
  }
}

// An unknown, unsupported or unchanged format is ignored without an error. The pipeline is
// switched before the device is told.
void PlBase::PutPixelFormat(std::uint8_t newFormat, bool isStarted) {
  VONDRA_LOG_DEBUG("%s: newformat = %hhu(%s)", "PutPixelFormat", newFormat, PixelFormatName(newFormat));
  if (newFormat >= kPixelFormatCount || !formatSupported[newFormat] || newFormat == pixelFormat) return;
  // Kept now because PlbSwitchPipeline overwrites pixelFormat, and the device call below needs the
  // earlier format.
  const std::uint8_t previous = pixelFormat;
  if (formatCount == 2) {
    PlbSwitchPipeline(newFormat, false, isStarted);
    if (isStarted) device->PresetPixelFormat(FormatDepth(newFormat) > 8 ? 1 : 0);
  } else {
    PlbSwitchPipeline(newFormat, false, isStarted);
    if (isStarted) device->PutPixelFormat(previous, true);
  }
  SendBlackLevel();
}

// First half of a stream start: settles the resolution and makes sure that a fitting pipeline
// exists. InitPipeLineStep2 relies on both.
void PlBase::InitPipeLineStep1(std::uint8_t res) {
  const auto bins = bin;
  started = true;
  // An index beyond the model's previews keeps the current resolution.
  resolution = res < model->previewCount ? res : resolution;
  const auto [w, h] = FrameSize();
  VONDRA_LOG_DEBUG("%s: res = %hhu, %d x %d, bin = %hhux%hhu", "InitPipeLineStep1", res, w, h, bins.horizontal,
                   bins.vertical);
  if (model->exposureTable != nullptr) {
    ExposureLimitsFor(resolution);
    WithPipeline([&](auto& p) {
      PL_SetExposureLimits(p, expoMin, expoMax, expoDefault);
      return S_OK;
    });
  }
  // Zero means that no rate has been chosen yet; a rate already set is not replaced by the stored
  // one.
  if ((model->flags & mf::kPreciseFrameRate) && StoreLoaded() && preciseFrameRate == 0) {
    std::int32_t value = 0;
    store->GetPrecise(value, resolution, pixelFormat);
    preciseFrameRate = static_cast<std::uint32_t>(std::max(value, 0));
  }
  // False from PlbInit is normal here: the pipeline in place already fits and keeps its settings.
  if (!PlbInit(pixelFormat, false) && !HasPipeline()) PlbNew(nullptr);

  // Applies only to models that can be triggered but are not in trigger mode now. The upper bound
  // given to the store is the smaller of expoMax and 5000000.
  if (store != nullptr && store->god && (model->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)) &&
      !InTriggerMode()) {
    const std::uint32_t time =
        store->GetUInt("VideoModeTime", expoDefault, expoMin, std::min<std::uint32_t>(expoMax, 5000000));
    WithPipeline([&](auto& p) { return PL_SetExpoTime(p, time); });
  }
  if (model->flags & mf::kIsp) EnableIspStages();
  const std::uint32_t caps = device->GetCaps();
  // The mode is kept in the pipeline's settings, so it can be sent only once the pipeline exists.
  if (caps & device_cap::kAntiShutter) {
    WithPipeline([&](auto& p) {
      const std::uint8_t mode = PL_Settings(p).antiShutter;
      VONDRA_LOG_DEBUG("%s: %hhu", "PlbSetAntiShutter", mode);
      device->SetAntiShutter(mode);
      return S_OK;
    });
  }
  SendHwDefect();
}

// Bit 0 is the switch, and bits 20 to 31 of the settings flags move to bits 8 to 19: a field value
// of 5 with the switch on gives 0x501.
void PlBase::SendHwDefect() {
  if (!(device->GetCaps() & device_cap::kHwDefect)) return;
  WithPipeline([&](auto& p) {
    const std::uint32_t flags = PL_Settings(p).flags;
    const std::uint32_t enable = (flags & settings_flags::kStaticDefect) ? 1u : 0u;
    device->SetHwDefect(enable | ((flags >> 20) << 8));
    return S_OK;
  });
}

// Starts the pipeline and sends the control state to the device. It also runs each time
// PlbSwitchPipeline replaces a running pipeline, so whatever is added here must bear being sent
// again in mid-stream.
void PlBase::InitPipeLineStep2() {
  VONDRA_LOG_DEBUG("%s", "InitPipeLineStep2");
  const std::uint64_t flags = model->flags;
  const std::uint32_t caps = device->GetCaps();
  // Set before anything else because the ISP hooks do nothing while ispOn is false.
  if (flags & mf::kIsp) ispOn = true;
  if (caps & device_cap::kReadout) device->SetReadoutMode(readoutMode);
  if ((flags & mf::kPreciseFrameRate) && (flags & mf::kGentlPcie) == 0) {
    if (preciseMode) {
      PlbSetBandwidth(bandwidth, false);
      SetPrecise(FixPrecise(preciseFrameRate));
    } else {
      // Turns the speed step into a percentage: with maxSpeed 3, step 0 gives 25, step 1 gives 50
      // and step 3 gives 100.
      PlbSetBandwidth((speed + 1u) * 100u / (model->maxSpeed + 1u), false);
      SetPrecise(GetPreciseMax());
    }
  } else if (flags & mf::kGige) {
    device->SetStreamSpeed(speed);
  }
  if ((caps & device_cap::kDenoise) && denoise != 0) PlbSetDenoise(denoise);
  SetUSM(usmStrength | (std::uint32_t{usmRadius} << 16) | (std::uint32_t{usmThreshold} << 24), true);

  std::uint32_t aeMode = 0;
  std::uint8_t aePercent = 0;
  WithPipeline([&](auto& p) {
    PL_Start(&p);
    // The settings are copied out here because the auto exposure mode and percentage are applied
    // after the callback has ended.
    const PipelineSettings settings = PL_Settings(p);
    aeMode = settings.aeEnable;
    aePercent = settings.aePercent;
    return S_OK;
  });
  if (HasPipeline()) SetAutoExpoEnable(aeMode);
  if (caps & device_cap::kHwPercent) {
    VONDRA_LOG_DEBUG("%s: %hhu", "PlbSetHwPercent", aePercent);
    if (aePercent <= 100 && started) device->SetHwPercent(aePercent);
  }
  if (testPattern != 0) device->SetTestPattern(static_cast<std::uint16_t>(testPattern));
  if (caps & device_cap::kHdrKb) {
    device->SetHdrKb(hdrK, hdrB);
    device->SetHdrThreshold(hdrThreshold);
  }
  if (caps & device_cap::kGlobalReset) device->SetGlobalReset(globalReset != 0);
  if (flags & mf::kIsp) IspSetup();
  CallExpoBoth();
  if (LoadDefectsAtStart()) PlbInitDefect();

  SendBlackLevel();
  // The target is sent before SetTec, so that switching on happens with the target already in
  // place.
  if ((flags & mf::kTecTarget) && (flags & mf::kTecOnOff)) device->SetTecTarget(static_cast<std::int16_t>(tecTarget));
  if (flags & mf::kFan) device->SetFan(fanSpeed);
  if (flags & mf::kTecOnOff) device->SetTec(tecOn != 0);
  if (flags & mf::kHeater) device->SetHeat(heaterLevel);
  if (flags & mf::kLightSource) device->SetLightSource(lightSourceLevel);
  // Bit 0 stands for the low flag and bit 1 for the high one, so both together give 3. Models
  // without the feature send their default.
  std::uint8_t cg = model->conversionGainDefault;
  if (flags & mf::kConversionGain) {
    WithPipeline([&](auto& p) {
      const std::uint32_t f = PL_Settings(p).flags;
      cg = static_cast<std::uint8_t>(((f & settings_flags::kConversionGainLow) ? 1 : 0) |
                                     ((f & settings_flags::kConversionGainHigh) ? 2 : 0));
      return S_OK;
    });
  }
  PlbCG(cg);
  PushAuxRects();

  if ((flags & mf::kLevelRangeHardware) && StoreLoaded()) {
    std::int16_t mode = static_cast<std::int16_t>(store->GetInt("LevelRange", 0));
    // Modes other than 2 and -2 start as 0, which includes a range that SaveLevelRange stored
    // after mode 1.
    if (mode != 2 && mode != -2) mode = 0;
    const std::uint32_t lowPacked = store->GetUInt("LevelRangeLow", 0, 0, 0xFFFFFFFFu);
    const std::uint32_t highPacked = store->GetUInt("LevelRangeHigh", 0xFFFFFFFFu, 0, 0xFFFFFFFFu);
    // The full range is also what missing keys give, and it is not sent. Channel 0 is in the
    // lowest byte: 0x40302010 unpacks to 0x10, 0x20, 0x30, 0x40.
    if (lowPacked != 0 || highPacked != 0xFFFFFFFFu) {
      std::uint16_t low[4], high[4];
      for (int c = 0; c < 4; ++c) {
        low[c] = static_cast<std::uint16_t>((lowPacked >> (8 * c)) & 0xFF);
        high[c] = static_cast<std::uint16_t>((highPacked >> (8 * c)) & 0xFF);
      }
      VONDRA_LOG_DEBUG("%s: levelrange = %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)",
                       "InitPipeLineStep2", static_cast<std::uint16_t>(mode), low[0], low[1], low[2], low[3], high[0],
                       high[1], high[2], high[3]);
      SetLevelRangeV2(mode, nullptr, low, high);
    }
  }

  if (StoreLoaded()) {
    // The default of 0 lies outside the accepted range, so a missing key or an odd value leaves
    // aeMaxTime as it is. The gain below works the same way, and is read only for models whose
    // gain can vary.
    const std::uint32_t storedTime = store->GetUInt("AeMaxTime", 0, 0, 0xFFFFFFFFu);
    if (storedTime >= 10000 && storedTime <= 5000000) aeMaxTime = storedTime;
    if (model->gainMin < model->gainMax) {
      const std::uint16_t storedGain = store->GetUShort("AeMaxGain", 0, 0, 0xFFFF);
      if (storedGain >= 100 && storedGain <= 5000) aeMaxGain = storedGain;
    }
    SetMaxAutoExpoTimeGain(aeMaxTime, aeMaxGain);
  }
}

// The pipeline is stopped but not destroyed, so its settings are still there for the next start,
// where PlbInit keeps it or carries them over.
void PlBase::StopPipeline() {
  WithPipeline([&](auto& p) {
    PL_Stop(&p);
    return S_OK;
  });
}

}  // namespace vondra
