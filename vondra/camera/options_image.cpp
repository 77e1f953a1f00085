// The option codes that shape the image: trigger mode, binning, rotation, pixel format
// and bit depth, output format, byte order and orientation, black level, corrections,
// auto-exposure tuning, demosaicing, defect correction, sharpening, pseudo colour and
// tone, as one option table; the codes that restart the stream have their own puts.
// Values that live in the pipeline are read and written on the active one (the
// 8-bit pipeline when it exists, else the 16-bit one) under its settings lock, since the
// pipeline thread reads them while frames run.
#include <cstdint>
#include <mutex>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/device_utilities.h"
#include "camera/option_table.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/device_ops.h"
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

// Log tag for the helpers and row lambdas below, which run on behalf of putOption; a lambda has no
// useful function name of its own to print.
constexpr const char* kPut = "putOption";

// Bits a delivered pixel takes, by output format 0 to 5.
constexpr std::uint32_t kOutputBits[6] = {24, 48, 32, 8, 16, 64};

// The deep formats tried for bit depth on, best first.
constexpr std::uint8_t kDeepFormats[] = {4, 3, 2, 12, 10, 13, 1, 19};

bool Colour(const CameraModel& m) { return (m.flags & mf::kMono) == 0; }

// The output format code the control layer builds pipelines for (0 to 5).
int OutputFormat(const PlBase& pl, const CameraModel& m) {
  // Works backwards from the stored pixel width to its code: 48 bits gives 1, 64 bits gives 5. The
  // widths in kOutputBits are all different, so at most one code can match.
  for (int code = 0; code < 6; ++code)
    if (pl.rgbBits == kOutputBits[code]) return code;
  // Reached when rgbBits holds none of the six widths; the model then decides, so a caller still
  // gets a usable code.
  return Colour(m) ? kOutputRgb24 : kOutputGrey8;
}

// A switch kept on the control layer: S_FALSE when unchanged.
HRESULT PutSwitch(bool& field, int value) {
  // Any non-zero value counts as on, so putting 5 to a switch that is already on changes nothing.
  const bool on = value != 0;
  // S_FALSE passes SUCCEEDED, so a caller that must act on a real change has to compare the result
  // with S_OK, as the colour matrix and white balance gain rows do.
  if (on == field) return S_FALSE;
  field = on;
  return S_OK;
}

// Reads one settings field of the active pipeline.
template <auto kField>
HRESULT ReadSetting(BaseImpl& camera, std::uint32_t, int* value) {
  if (!value) return E_POINTER;
  // The field is copied inside the callback, while the settings are held still, and the result of
  // ReadSettings goes back to the caller as it is.
  return camera.Control()->ReadSettings([&](const PipelineSettings& s) { *value = static_cast<int>(s.*kField); });
}

}  // namespace

// ---- restart rule --------------------------------------------------------------------------------

template <class F>
HRESULT BaseImpl::RestartAround(F&& change) {
  // Tested before the lock is taken, so a refused call neither waits for another start or stop nor
  // runs the change.
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  // Start and stop of another caller never interleave with the rebuild.
  std::lock_guard<std::mutex> serial(startStopLock_);
  // On either path the change runs exactly once and under startStopLock_. Its argument tells it
  // whether a stream was running, so that it can leave out work that makes sense only on a live
  // device.
  if (!started_) {
    change(false);
    return S_OK;
  }
  // The order matters: the stream is stopped before the change touches values that the running
  // stream reads, and started again afterwards so that its buffers and pipelines are built from
  // the new ones.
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
  // The option value is first translated into a device mode plus a mix flag, then tested against
  // what the model can do, then compared with the current state, and only then applied. Every
  // refusal therefore comes before the stream is disturbed.
  const std::uint64_t flags = model_->flags;
  std::uint8_t mode = 0;
  bool mix = false;
  // Tested ahead of the general range check below, which accepts 4 as a valid number for all
  // models.
  if (value == 4 && !(flags & mf::kSelfTrigger)) {
    VONDRA_LOG_DEBUG("%s: trigger, invalidarg, %d", kPut, value);
    return E_INVALIDARG;
  }
  if (value == 3) {
    // Mixed triggering needs both an I/O line on the model and the capability reported by the
    // device; either one missing refuses it.
    if (model_->ioLineCount == 0 || (DeviceCaps() & device_cap::kTriggerMix) == 0) {
      VONDRA_LOG_DEBUG("%s: trigger, mix not support", kPut);
      return E_NOTIMPL;
    }
    // The device has no mode 3: the option value 3 becomes mode 2 with the mix flag set, and the
    // read side turns that pair back into 3.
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
  // A model with neither trigger flag still takes mode 1, which is then simulated, but not mode 2,
  // since nothing stands in for an external signal. Mode 0 passes through here as well.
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
  // The mode alone is not enough to detect a repeat: going from option 2 to option 3 keeps mode 2
  // and changes just the mix flag, and that has to be applied.
  if (mode == device_->TriggerMode() && mix == triggerMix_) {
    VONDRA_LOG_DEBUG("%s: trigger, sfalse", kPut);
    return S_FALSE;
  }

  const HRESULT hr = RestartAround([&](bool started) {
    // Read before KeepTriggerMode replaces it, because SetTriggerMode at the end is given the mode
    // that is being left.
    const std::uint8_t previous = device_->TriggerMode();
    engine_.RateLimiter().Reset();
    device_->KeepTriggerMode(mode);
    triggerMix_ = mix;
    device_->KeepSoftwareTriggerAlways(mix);
    // With this switch on, triggered and video operation each have their own exposure time, and
    // the one for the new mode is loaded here. Any mode other than 0 takes the trigger time;
    // models whose trigger is simulated are left out.
    if (store_ && store_->god && (software || external))
      control_->SetExpoTime(mode != 0 ? control_->triggerModeTime : control_->videoModeTime);
    SetDdrRealtime();
    // Comes last, after the new mode, the mix flag and the exposure time are in place. On a
    // stopped camera the kept values are all that changes.
    if (started) device_->SetTriggerMode(previous);
  });
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: trigger, ok", kPut);
  return hr;
}

// ---- pixel format and bit depth --------------------------------------------------------------------

HRESULT BaseImpl::PutBitDepthOption(int value) {
  // With no format deeper than 8 bits there is nothing to switch between, so even 0 is refused.
  if (model_->maxBitDepth <= 8) return E_NOTIMPL;
  int chosen = -1;
  if (value != 0) {
    // The first format in preference order that the model supports and checkepf accepts at the
    // current resolution wins. Turning the option on can therefore change a format that is already
    // deep: with format 2 active and format 4 acceptable, the stream restarts in format 4.
    for (std::uint8_t f : kDeepFormats) {
      if (control_->formatSupported[f] && checkepf(*device_, f, control_->resolution)) {
        chosen = f;
        break;
      }
    }
  } else if (control_->formatSupported[0]) {
    // Off prefers format 0 and falls back to format 9 on models that lack it. Unlike the deep
    // formats, these are taken without asking checkepf.
    chosen = 0;
  } else if (control_->formatSupported[9]) {
    chosen = 9;
  }
  // Nothing matched, so the current format stays in use and no restart takes place.
  if (chosen < 0) {
    VONDRA_LOG_DEBUG("%s: bitdepth, invalidarg, %d", kPut, 20);
    return E_INVALIDARG;
  }
  const auto format = static_cast<std::uint8_t>(chosen);
  // An unchanged choice returns here, which spares the caller a needless interruption of the
  // stream.
  if (format == control_->pixelFormat) {
    VONDRA_LOG_DEBUG("%s: bitdepth, sfalse, %d", kPut, chosen);
    return S_FALSE;
  }
  const HRESULT hr = RestartAround([&](bool started) { control_->PutPixelFormat(format, started); });
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: bitdepth, ok", kPut);
  return hr;
}

// Sets one exact format, where the bit depth option lets the code choose. The tests run from
// cheapest to most costly, and the stream is stopped only when all of them have passed.
HRESULT BaseImpl::PutPixelFormatOption(int value) {
  // RunPut checks the row's range before calling, which keeps the index into formatSupported
  // within bounds. A new caller that does not come through the table has to make that check
  // itself.
  const auto format = static_cast<std::uint8_t>(value);  // the row's range holds it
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
  // RestartAround makes this test too, but it is needed here first so that a call from the wrong
  // thread gets that error instead of the answer of the device check below.
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  // Asked only for a running stream, which would have to continue at once in the new format at the
  // present resolution. On a stopped camera the format is stored without this test.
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
  // The value is split into a factor and a method: 0x42 is factor 2 with method 0x40. Bits above
  // the low byte are not looked at, so 0x182 is stored as 0x82.
  const std::uint32_t factor = static_cast<std::uint32_t>(value) & 0xF;
  std::uint8_t binning = 1;
  // Factor 1 skips this block and drops the method bits, as there is nothing to combine: 0x41 is
  // stored as plain 1. Factors 0 and 9 to 15 end in E_INVALIDARG.
  if (factor >= 2 && factor <= 8) {
    const std::uint32_t method = static_cast<std::uint32_t>(value) & 0xF0;
    if (method != 0x00 && method != 0x40 && method != 0x80) return E_INVALIDARG;
    // A plain sum overflows the sample depth: only raw output, which keeps the full sum.
    if (method == 0x40 && !(store_ && store_->rawOn)) return E_NOTIMPL;
    binning = static_cast<std::uint8_t>(factor | method);
  } else if (factor != 1) {
    return E_INVALIDARG;
  }
  // Factor and method are compared together, so going from 0x02 to 0x82 counts as a change
  // although the frame size factor is the same.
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

// Rotation lives in the pipeline settings and is applied through the sensor object. Whether the
// stream has to restart depends on the change of shape, not on the angle itself.
HRESULT BaseImpl::PutRotateOption(int value) {
  if (value != 0 && value != 90 && value != 180 && value != 270) return E_INVALIDARG;
  if (!sensor_ || !control_->HasPipeline()) return E_UNEXPECTED;
  // GetRotation answers whether width and height are swapped at present, not the angle. From 0 to
  // 180 or from 90 to 270 the shape stays and the stream keeps running; from 0 to 90 it has to be
  // rebuilt.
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
  // Held in 64 bits so that the shift below cannot push high bits out and make a value that is too
  // large look valid.
  std::uint64_t level = static_cast<std::uint32_t>(value);
  if (!sensorScale) {
    // The caller counts in the current format's depth, the sensor in its own.
    const std::uint8_t sensorBits = control_->ModelDepth();
    const std::uint8_t formatBits = PixelFormatSampleDepth(control_->pixelFormat);
    // A 12-bit sensor delivering an 8-bit format shifts by 4, so a caller's 10 becomes 160.
    // Nothing is shifted when the format is as deep as the sensor or the sensor itself has 8 bits.
    if (sensorBits > 8 && formatBits < sensorBits) level <<= (sensorBits - formatBits);
  }
  // Tested after scaling, because a value can fit in the caller's depth and not in the sensor's:
  // 5000 shifted by 4 is 80000 and is refused. The test also makes the 16-bit cast below lossless.
  if (level > 0xFFFF) return E_INVALIDARG;
  // control_->blackLevel is kept in the sensor's scale, so the comparison is valid only after the
  // shift.
  if (level == control_->blackLevel) return S_FALSE;
  return sensor_->SetBlackLevel(static_cast<std::uint16_t>(level));
}

// Reads the level kept by the control layer, either as stored or converted to the current format's
// depth. The model test comes before the pointer test, so a model without a black level answers
// E_NOTIMPL even for a null pointer.
HRESULT BaseImpl::GetBlackLevelOption(int* value, bool sensorScale) {
  if (!(model_->flags & mf::kBlackLevel)) return E_NOTIMPL;
  if (!value) return E_POINTER;
  *value = static_cast<int>(sensorScale ? control_->blackLevel : control_->BlackLevelForFormat());
  return S_OK;
}

// Builds the table once, as constant data. It sits in a member function so that the lambdas in its
// rows have a member's access to BaseImpl. Lambdas shared by several rows come first and tell the
// codes apart by their code argument.
const OptionFamily& BaseImpl::ImageOptions() {
  using C = BaseImpl;
  using U = std::uint32_t;
  // The colour models' codes: a mono model answers E_NOTIMPL both ways.
  constexpr OptionGate kColour = ModelFlagClearGate(mf::kMono);
  // The method is the low byte of the value, 0 to 4. The first flag is false just for the still
  // code and the second just for the video code, so the general code raises both and sets the two
  // demosaics in one call.
  constexpr OptionPut kPutDemosaic = [](C& c, U code, int v) -> HRESULT {
    const std::uint32_t method = static_cast<std::uint32_t>(v) & 0xFF;
    if (method > 4) return E_INVALIDARG;
    return c.control_->WithPipeline([&](auto& p) {
      return PL_SetDemosaic(p, static_cast<std::uint8_t>(method), code != VONDRA_OPTION_DEMOSAIC_STILL,
                            code != VONDRA_OPTION_DEMOSAIC_VIDEO);
    });
  };
  // Writes go through the sensor object, which can be absent, hence the test; the matching reads
  // below take the status word straight from the pipeline. A code that is neither FFC nor DFC is
  // taken as FPNC, so a further row must not reuse this without a new branch.
  constexpr OptionPut kPutCorrection = [](C& c, U code, int v) -> HRESULT {
    if (!c.sensor_) return E_UNEXPECTED;
    const auto status = static_cast<std::uint32_t>(v);
    if (code == VONDRA_OPTION_FFC) return c.sensor_->SetFfcStatus(status);
    if (code == VONDRA_OPTION_DFC) return c.sensor_->SetDfcStatus(status);
    return c.sensor_->SetFpncStatus(status);
  };
  constexpr OptionGet kGetCorrection = [](C& c, U code, int* v) -> HRESULT {
    if (!v) return E_POINTER;
    return c.control_->WithPipeline([&](auto& p) {
      const std::uint32_t word = code == VONDRA_OPTION_FFC   ? PL_FfcStatusWord(p)
                                 : code == VONDRA_OPTION_DFC ? PL_DfcStatusWord(p)
                                                             : PL_FpncStatusWord(p);
      *v = static_cast<int>(word);
      return S_OK;
    });
  };
  // The cast to 16 bits loses nothing, because both rows that use this limit the value to 0 to
  // 1000 before it is called.
  constexpr OptionPut kPutDamp = [](C& c, U code, int v) -> HRESULT {
    return c.control_->WithPipeline([&](auto& p) {
      const auto damp = static_cast<std::uint16_t>(v);
      return code == VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP ? PL_SetExpoTimeDamp(p, damp) : PL_SetExpoGainDamp(p, damp);
    });
  };
  constexpr OptionPut kPutPseudoEnd = [](C& c, U code, int v) -> HRESULT {
    const bool start = code == VONDRA_OPTION_PSEUDO_COLOR_START;
    VONDRA_LOG_DEBUG("%s: pseudo color %s = %u", kPut, start ? "start" : "end", static_cast<unsigned>(v));
    // The top byte has to be free, since its highest bit is used next as the mark for a colour
    // that has been set.
    if (static_cast<std::uint32_t>(v) & 0xFF000000u) return E_INVALIDARG;
    // The mark tells black from unset: a put of 0 is stored as 0x80000000, while an end that was
    // never put has the bit clear.
    const std::uint32_t colourValue = static_cast<std::uint32_t>(v) | 0x80000000u;
    return c.control_->WithPipeline([&](auto& p) {
      // One sample per pixel cannot show a palette.
      if (p.channels <= 1) return E_NOTIMPL;
      VONDRA_LOG_DEBUG("%s: 0x%08x", start ? "SetPseudoStart" : "SetPseudoEnd", colourValue);
      const HRESULT hr = PL_SetPseudoColour(p, !start, colourValue);
      // Refreshes the palette after a real change; any other answer, S_FALSE included, leaves it
      // as it was.
      if (hr == S_OK) PL_UpdatePseudo(p);
      return hr;
    });
  };
  constexpr OptionGet kGetPseudoEnd = [](C& c, U code, int* v) -> HRESULT {
    if (!v) return E_POINTER;
    std::uint32_t stored = 0;
    const HRESULT hr = c.control_->ReadSettings([&](const PipelineSettings& s) {
      stored = code == VONDRA_OPTION_PSEUDO_COLOR_START ? s.pseudoStart : s.pseudoEnd;
    });
    if (FAILED(hr)) return hr;
    // Without the mark no colour has been put yet, and the caller gets E_NOTIMPL instead of a
    // black that nobody chose. With it, the mark is masked off and the 24 colour bits are
    // returned.
    if ((stored & 0x80000000u) == 0) return E_NOTIMPL;
    *v = static_cast<int>(stored & 0x00FFFFFFu);
    return S_OK;
  };
  // Each row holds the code, the words for the trace line, the gate, the value range, the put and
  // the get. RunPut tests the gate and then the range before it calls the put. A row with nullptr
  // for its words gets no general trace line, which suits puts that write their own in another
  // form.
  static constexpr OptionRow kRows[] = {
      // 0 off, 1 the deepest format the current resolution streams.
      {VONDRA_OPTION_BITDEPTH, "bitdepth", {}, {},
       [](C& c, U, int v) { return c.PutBitDepthOption(v); },
       [](C& c, U, int* v) -> HRESULT {
         if (c.model_->maxBitDepth <= 8) return E_NOTIMPL;
         // Derived from the active pixel format, not from a stored switch, so it also follows a
         // format chosen through the pixel format option.
         return WriteOption(v, PixelFormatSampleDepth(c.control_->pixelFormat) > 8 ? 1 : 0);
       }},
      {VONDRA_OPTION_LINEAR, "linear", {}, {},
       [](C& c, U, int v) -> HRESULT {
         const bool colour = Colour(*c.model_);
         return c.control_->WithPipeline([&](auto& p) {
           // The enable bit is set before the updates so that they work from the new state. White
           // balance is refreshed on colour models alone.
           PL_SetEnableBits(p, kEnableHostLut, v != 0);
           PL_UpdateLut(p);
           if (colour) PL_UpdateWhiteBalance(p);
           return S_OK;
         });
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         *v = 0;
         // The result of ReadSettings is not passed on: if the callback does not run, the 0
         // written above stands and the call still succeeds.
         c.control_->ReadSettings([&](const PipelineSettings& s) { *v = (s.enableMask & kEnableHostLut) ? 1 : 0; });
         return S_OK;
       }},
      // 0 to 2; models without a tone curve refuse.
      {VONDRA_OPTION_CURVE, "curve", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // The put refuses a model without a curve with E_INVALIDARG, the get with E_NOTIMPL;
         // callers see that difference, so keep the two apart.
         if (PipelineModelOf(*c.model_).toneCurve == 0) return E_INVALIDARG;
         if (v < 0 || v > 2) return E_INVALIDARG;
         if (!c.sensor_ || !c.control_->HasPipeline()) return E_UNEXPECTED;
         if (c.sensor_->GetCurve() == static_cast<std::uint32_t>(v)) return S_FALSE;
         return c.sensor_->PL_SetCurve(v);
       },
       [](C& c, U, int* v) -> HRESULT {
         if (PipelineModelOf(*c.model_).toneCurve == 0) return E_NOTIMPL;
         if (!v) return E_POINTER;
         if (!c.sensor_ || !c.control_->HasPipeline()) return E_UNEXPECTED;
         *v = static_cast<int>(c.sensor_->GetCurve());
         return S_OK;
       }},
      // 0 video, 1 software, 2 external, 3 external and software mixed, 4 self-triggered.
      {VONDRA_OPTION_TRIGGER, "trigger", {}, {},
       [](C& c, U, int v) { return c.PutTriggerOption(v); },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         // Undoes the split made by the put: mode 2 reads as 3 when the mix flag is set and as 2
         // when it is not.
         const std::uint8_t mode = c.device_->TriggerMode();
         *v = mode == 2 && c.triggerMix_ ? 3 : mode;
         return S_OK;
       }},
      // Output format 0 to 5, read when the pipelines are made: refused while started.
      {VONDRA_OPTION_RGB, "rgb", {}, Range(0, 5),
       [](C& c, U, int v) -> HRESULT {
         const CameraModel& m = *c.model_;
         // An 8-bit model cannot fill 16-bit samples, and the next line keeps colour models from
         // grey output. Both come before the started test, so an unsupported format answers
         // E_NOTIMPL whether or not the camera runs.
         if (m.maxBitDepth <= 8 && (v == kOutputRgb48 || v == kOutputGrey16 || v == kOutputRgb64)) return E_NOTIMPL;
         if (Colour(m) && (v == kOutputGrey8 || v == kOutputGrey16)) return E_NOTIMPL;
         if (c.started_) return E_UNEXPECTED;
         // Compared by way of OutputFormat, so putting the model's default while rgbBits matches
         // no known width also counts as unchanged.
         if (v == OutputFormat(*c.control_, m)) return S_FALSE;
         c.control_->rgbBits = kOutputBits[v];
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, OutputFormat(*c.control_, *c.model_)); }},
      {VONDRA_OPTION_COLORMATRIX, "colormatix", kColour, {},
       [](C& c, U, int v) -> HRESULT {
         // The matrix is loaded again only when the switch has really moved, and after it has
         // moved, since SetColorMatrix runs on the new state.
         const HRESULT hr = PutSwitch(c.control_->useModelMatrix, v);
         if (hr == S_OK) c.control_->SetColorMatrix();
         return hr;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->useModelMatrix ? 1 : 0); }},
      {VONDRA_OPTION_WBGAIN, "wbgain", kColour, {},
       [](C& c, U, int v) -> HRESULT {
         const HRESULT hr = PutSwitch(c.control_->useModelWbGains, v);
         if (hr == S_OK) c.control_->InitWBGain();
         return hr;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->useModelWbGains ? 1 : 0); }},
      // 0 to 3; a model without a gain range takes only 0 (unchanged).
      {VONDRA_OPTION_AUTOEXP_POLICY, "autoexp policy", {}, {},
       [](C& c, U, int v) -> HRESULT {
         const CameraModel& m = *c.model_;
         if (m.gainMin >= m.gainMax) return v == 0 ? S_FALSE : E_INVALIDARG;
         if (v < 0 || v > 3) return E_INVALIDARG;
         VONDRA_LOG_DEBUG("%s: %d", "SetAePolicy", v);
         return c.control_->WithPipeline([&](auto& p) { return PL_SetAePolicy(p, static_cast<std::uint8_t>(v)); });
       },
       ReadSetting<&PipelineSettings::aePolicy>},
      // Both demosaics; reading it needs them equal on models with stills.
      {VONDRA_OPTION_DEMOSAIC, "demosaic", kColour, {}, kPutDemosaic,
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         std::uint8_t video = 0, still = 0;
         const HRESULT hr = c.control_->ReadSettings([&](const PipelineSettings& s) {
           video = s.videoDemosaic;
           still = s.stillDemosaic;
         });
         if (FAILED(hr)) return hr;
         // A model without stills is answered with the video method and the still one is ignored.
         // With stills, two different methods have no single answer, and the caller has to read
         // the separate codes.
         if (c.model_->stillCount != 0 && video != still) return E_INVALIDARG;
         *v = video;
         return S_OK;
       }},
      {VONDRA_OPTION_DEMOSAIC_VIDEO, "demosaic video", kColour, {}, kPutDemosaic,
       ReadSetting<&PipelineSettings::videoDemosaic>},
      {VONDRA_OPTION_DEMOSAIC_STILL, "demosaic still", kColour, {}, kPutDemosaic,
       ReadSetting<&PipelineSettings::stillDemosaic>},
      // In the current format's depth; the raw form below counts in the sensor's.
      {VONDRA_OPTION_BLACKLEVEL, nullptr, {}, {},
       [](C& c, U, int v) { return c.PutBlackLevelOption(v, false); },
       [](C& c, U, int* v) { return c.GetBlackLevelOption(v, false); }},
      // Factor 1 to 8 in the low nibble, method in the next (0 average, 4 sum, 8 skip).
      {VONDRA_OPTION_BINNING, nullptr, {}, {},
       [](C& c, U, int v) { return c.PutBinningOption(v); },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->binning); }},
      {VONDRA_OPTION_ROTATE, "rotate", {}, {},
       [](C& c, U, int v) { return c.PutRotateOption(v); },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         return c.control_->ReadSettings([&](const PipelineSettings& s) {
           // Masks the rotation bits out of the shared flags word and maps them to degrees; no
           // matching pattern reads as 0.
           const std::uint32_t rotation = s.flags & sf::kRotateMask;
           *v = rotation == sf::kRotate90    ? 90
                : rotation == sf::kRotate180 ? 180
                : rotation == sf::kRotate270 ? 270
                                             : 0;
         });
       }},
      {VONDRA_OPTION_PIXEL_FORMAT, "pixel format", {}, Range(0, kPixelFormatCount - 1),
       [](C& c, U, int v) { return c.PutPixelFormatOption(v); },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->pixelFormat); }},
      // Flat-field, dark-field and fixed-pattern correction: status words.
      {VONDRA_OPTION_FFC, "ffc", {}, {}, kPutCorrection, kGetCorrection},
      {VONDRA_OPTION_DFC, "dfc", {}, {}, kPutCorrection, kGetCorrection},
      {VONDRA_OPTION_FPNC, "fpnc", {}, {}, kPutCorrection, kGetCorrection},
      // Threshold << 24 | radius << 16 | strength.
      {VONDRA_OPTION_SHARPENING, nullptr, {}, {},
       [](C& c, U, int v) -> HRESULT {
         VONDRA_LOG_DEBUG("%s: sharpening = 0x%08x", kPut, static_cast<unsigned>(v));
         return c.control_->SetUSM(static_cast<std::uint32_t>(v), false);
       },
       [](C& c, U, int* v) {
         const PlBase& pl = *c.control_;
         // Threshold 1, radius 2 and strength 300 give 0x0102012C. The fields are widened to
         // unsigned 32 bits before the shift, because a threshold of 128 or more would otherwise
         // be shifted into the sign bit of an int.
         return WriteOption(v, static_cast<int>((std::uint32_t{pl.usmThreshold} << 24) |
                                                (std::uint32_t{pl.usmRadius} << 16) | pl.usmStrength));
       }},
      // Read when the stream is built: refused while started.
      {VONDRA_OPTION_UPSIDE_DOWN, "upside down", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // Comes before the comparison, so a running camera refuses even a value that equals the
         // current one.
         if (c.started_) return E_UNEXPECTED;
         return PutSwitch(c.control_->upsideDown, v);
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->upsideDown ? 1 : 0); }},
      {VONDRA_OPTION_AUTOEXP_THRESHOLD, "autoexp threshold", {}, Range(2, 15),
       [](C& c, U, int v) -> HRESULT {
         VONDRA_LOG_DEBUG("%s: %d", "SetAeThreshold", v);
         return c.control_->WithPipeline(
             [&](auto& p) { return PL_SetAeThreshold(p, static_cast<std::uint32_t>(v)); });
       },
       ReadSetting<&PipelineSettings::aeThreshold>},
      {VONDRA_OPTION_AUTOEXP_THLD_TRIGGER, "autoexp thld trigger", {}, Range(2, 64),
       [](C& c, U, int v) -> HRESULT {
         return c.control_->WithPipeline(
             [&](auto& p) { return PL_SetAeThldTrigger(p, static_cast<std::uint32_t>(v)); });
       },
       ReadSetting<&PipelineSettings::aeThldTrigger>},
      // 0 RGB, 1 BGR; mono models keep theirs. The buffers are made again for it.
      {VONDRA_OPTION_BYTEORDER, "byteorder", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // Answers S_FALSE and not an error, so code that sets the byte order for every camera
         // needs no special case for mono models.
         if (!Colour(*c.model_)) return S_FALSE;
         PlBase& pl = *c.control_;
         const bool bgr = v != 0;
         if (bgr == pl.bgrOrder) return S_FALSE;
         VONDRA_LOG_DEBUG("%s: %d", "SetByteOrder", bgr ? 1 : 0);
         // The flag in the control layer and the order in the active pipeline change together
         // while the stream is stopped, so no frame is produced with the two in disagreement. The
         // get reads the control layer's flag.
         const HRESULT hr = c.RestartAround([&](bool) {
           pl.bgrOrder = bgr;
           pl.WithPipeline([&](auto& p) {
             PL_SetByteOrder(&p, bgr);
             return S_OK;
           });
         });
         if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: byteorder, ok", kPut);
         return hr;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->bgrOrder ? 1 : 0); }},
      // The static defect table; a started device with its own correction follows it.
      {VONDRA_OPTION_DEFECT_PIXEL, "defect pixel", {}, {},
       [](C& c, U, int v) -> HRESULT {
         PlBase& pl = *c.control_;
         if (!pl.HasPipeline()) return E_UNEXPECTED;
         const std::uint32_t on = v != 0 ? 1 : 0;
         // The device follows only while the control layer is started and the capability is
         // present; the pipeline's own switch below is set in either case.
         if (pl.started && (c.DeviceCaps() & device_cap::kHwDefect)) {
           std::uint32_t level = 0;
           // The level is the top 12 bits of the flags word. It is copied out first, so the device
           // write that follows happens outside the callback and does not hold up the pipeline
           // thread.
           pl.ReadSettings([&](const PipelineSettings& s) { level = s.flags >> 20; });
           // The word carries the switch in bit 0 and the level from bit 8 up: on with level 3 is
           // 0x301. Sending the switch alone would reset the level to 0.
           c.device_->Put(DeviceSetting::kHwDefect, on | (level << 8));
         }
         return pl.WithPipeline([&](auto& p) {
           PL_SetDefectEnable(p, on);
           return S_OK;
         });
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         *v = 1;
         // When the callback does not run, the 1 written above remains as the answer.
         c.control_->ReadSettings([&](const PipelineSettings& s) { *v = (s.flags & sf::kStaticDefect) ? 1 : 0; });
         return S_OK;
       }},
      {VONDRA_OPTION_AUTOEXPOSURE_PERCENT, "autoexposure percent", {}, Range(0, 100),
       [](C& c, U, int v) { return c.control_->SetAePercent(static_cast<std::uint8_t>(v)); },
       ReadSetting<&PipelineSettings::aePercent>},
      {VONDRA_OPTION_ANTI_SHUTTER, "anti shutter", CapabilityGate(device_cap::kAntiShutter), {},
       [](C& c, U, int v) { return c.control_->SetAntiShutter(static_cast<std::uint8_t>(v & 0xFF)); },
       ReadSetting<&PipelineSettings::antiShutter>},
      // Read-only: whether auto exposure has settled.
      {VONDRA_OPTION_AUTOEXP_STATE, nullptr, {}, {}, PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         *v = 0;
         // Without a pipeline to ask, the answer stays 0, that is, not settled, and the call still
         // succeeds.
         c.control_->WithPipeline([&](auto& p) {
           *v = PL_AeStable(p);
           return S_OK;
         });
         return S_OK;
       }},
      {VONDRA_OPTION_AUTOEXPO_TRIGGER, "autoexpo trigger", {}, {},
       [](C& c, U, int v) { return PutSwitch(c.control_->aeInTrigger, v); },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->aeInTrigger ? 1 : 0); }},
      // Two thresholds of 0 to 100: the first in the high word.
      {VONDRA_OPTION_DYNAMIC_DEFECT, nullptr, {}, {},
       [](C& c, U, int v) -> HRESULT {
         // 0x0032000A gives 50 and 10. Both halves are taken as unsigned, so a negative value
         // needs no test of its own: -1 gives 65535 twice and fails the limit of 100.
         const auto t1 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16);
         const auto t2 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
         VONDRA_LOG_DEBUG("%s: dynamic defect = %hu, %hu", kPut, t1, t2);
         if (t1 > 100 || t2 > 100) return E_INVALIDARG;
         return c.control_->WithPipeline([&](auto& p) { return PL_SetDynamicDefect(p, t1, t2); });
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         *v = 0;
         // Packs the two thresholds the way the put takes them, so a value read here can be put
         // back unchanged.
         c.control_->ReadSettings([&](const PipelineSettings& s) { *v = (s.defectT1 << 16) | s.defectT2; });
         return S_OK;
       }},
      {VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP, "autoexp expotime damp", {}, Range(0, 1000), kPutDamp,
       ReadSetting<&PipelineSettings::expoTimeDamp>},
      {VONDRA_OPTION_AUTOEXP_GAIN_DAMP, "autoexp gain damp", {}, Range(0, 1000), kPutDamp,
       ReadSetting<&PipelineSettings::expoGainDamp>},
      // Palette ends, 0xBBGGRR; unset until first put.
      {VONDRA_OPTION_PSEUDO_COLOR_START, nullptr, {}, {}, kPutPseudoEnd, kGetPseudoEnd},
      {VONDRA_OPTION_PSEUDO_COLOR_END, nullptr, {}, {}, kPutPseudoEnd, kGetPseudoEnd},
      // -1 the two ends, 0 off, else one of the built-in palettes.
      {VONDRA_OPTION_PSEUDO_COLOR_ENABLE, "pseudo color enable", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // Just the low byte counts, and the range is tested after the cast: 255 selects -1, and
         // 256 selects 0.
         const auto selector = static_cast<std::int8_t>(v);
         if (selector < -1 || selector > 26) return E_INVALIDARG;
         return c.control_->WithPipeline([&](auto& p) {
           if (p.channels <= 1) return E_NOTIMPL;
           VONDRA_LOG_DEBUG("%s: %hhu", "SetPseudoEnable", static_cast<unsigned char>(selector));
           const HRESULT hr = PL_SetPseudoEnable(p, selector);
           if (hr == S_OK) PL_UpdatePseudo(p);
           return hr;
         });
       },
       ReadSetting<&PipelineSettings::pseudoEnable>},
      {VONDRA_OPTION_AUTOEXP_OVEREXP_POLICY, "autoexp overexp policy", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // No range is tested in this row; the answer of PL_SetOverPolicy is what the caller gets.
         VONDRA_LOG_DEBUG("%s: %d", "SetOverPolicy", v);
         return c.control_->WithPipeline([&](auto& p) { return PL_SetOverPolicy(p, static_cast<std::uint32_t>(v)); });
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         return c.control_->WithPipeline([&](auto& p) {
           *v = static_cast<int>(PL_OverPolicy(p));
           return S_OK;
         });
       }},
      {VONDRA_OPTION_AWB_CONTINUOUS, "awb continuous", kColour, {},
       [](C& c, U, int v) -> HRESULT {
         return c.control_->WithPipeline([&](auto& p) {
           // The row's gate tests the camera model's flag; this asks the model the pipeline was
           // built with, which is the one the white balance would work on.
           if (p.model.Monochrome()) return E_NOTIMPL;
           return PL_SetAwbContinuous(p, v);
         });
       },
       ReadSetting<&PipelineSettings::awbContinuous>},
      // Write-only: the device's own defect correction (started only) and the software one.
      {VONDRA_OPTION_DEFECT_HW, "defect hw", CapabilityGate(device_cap::kHwDefect, OptionGate::kPutOnly), {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.control_->started) return E_UNEXPECTED;
         VONDRA_LOG_DEBUG("%s: %d", "SetDefectHW", v);
         // The value goes to the device as it is, so the caller composes the whole word, including
         // the level that the defect pixel option fills in by itself.
         return c.device_->Put(DeviceSetting::kHwDefect, static_cast<std::uint32_t>(v));
       },
       GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_DEFECT_SW, "defect sw", {}, {},
       [](C& c, U, int v) -> HRESULT {
         VONDRA_LOG_DEBUG("%s: %d", "SetDefectSW", v);
         // Changes the pipeline's correction and leaves the device alone, which is the difference
         // from the defect pixel option. The value is handed over as it is, not reduced to 0 or 1.
         return c.control_->WithPipeline([&](auto& p) {
           PL_SetDefectEnable(p, static_cast<std::uint32_t>(v));
           return S_OK;
         });
       },
       GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_RAW_BLACKLEVEL, nullptr, {}, {},
       [](C& c, U, int v) { return c.PutBlackLevelOption(v, true); },
       [](C& c, U, int* v) { return c.GetBlackLevelOption(v, true); }},
  };
  static constexpr OptionFamily kFamily{"image", kRows};
  return kFamily;
}

// An empty result means that the code is not in this table, which lets putOption go on and in the
// end refuse it; any HRESULT, failures included, ends the search.
std::optional<HRESULT> BaseImpl::PutImageOption(std::uint32_t code, int value) {
  const OptionRow* row = ImageOptions().Find(code);
  if (!row) return std::nullopt;
  // The rows use control_ and device_ without testing them and rely on this line. It does not
  // cover sensor_ or the pipeline, so rows that need those test them on their own.
  if (!control_ || !device_) return E_UNEXPECTED;
  // Written before the gate and the range are tested, so refused values leave a trace as well.
  if (row->words) VONDRA_LOG_DEBUG("%s: %s = %d", kPut, row->words, value);
  return RunPut(*row, code, value);
}

// The reading counterpart, with the same meaning for an empty result. It writes no trace line, and
// the row's range plays no part; checking the pointer is left to each row's get.
std::optional<HRESULT> BaseImpl::GetImageOption(std::uint32_t code, int* value) {
  const OptionRow* row = ImageOptions().Find(code);
  if (!row) return std::nullopt;
  // Write-only codes refuse before the parts are looked at.
  if (code == VONDRA_OPTION_DEFECT_HW || code == VONDRA_OPTION_DEFECT_SW) return E_INVALIDARG;
  if (!control_ || !device_) return E_UNEXPECTED;
  return RunGet(*row, code, value);
}

}  // namespace vondra
