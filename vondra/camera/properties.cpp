// The property operations of the camera object that read or set one exposure, tone,
// level, orientation, speed or histogram setting (colour and balance are in
// properties_colour.cpp). They check arguments and model gates here and leave the work
// to the control layer or to the active pipeline: the 8-bit one when it exists, else the
// 16-bit one. Pipeline values the pipeline thread reads are written under its settings
// lock; values it owns a setter for go through that setter.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/device_ops.h"
#include "models/camera_model.h"
#include "pipeline/level_range.h"
#include "pipeline/pipeline_model.h"
#include "pipeline/pipeline_types.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"

namespace vondra {
namespace {

namespace mf = model_flag;
namespace sf = settings_flags;

// Option codes some getters answer through.
constexpr std::uint32_t kOptionPixelFormat = 26;
// These numbers go to get_Option unchanged, so they must stay equal to the codes it dispatches on.
constexpr std::uint32_t kOptionFfc = 27;
constexpr std::uint32_t kOptionDfc = 29;
constexpr std::uint32_t kOptionFpnc = 103;

// Histogram request bits: one histogram after the next frame, or one after every frame.
constexpr std::uint8_t kHistogramOnce = 1;
// The value 3 includes the bit of kHistogramOnce, so a test of bit 0 alone matches both requests;
// bit 1 is what tells them apart.
constexpr std::uint8_t kHistogramEveryFrame = 3;

// The comparison is strict: a model whose minimum equals its maximum has no gain to set. For it
// the gain getter and setter answer E_NOTIMPL, and the auto exposure limit getters leave their
// gain outputs alone.
bool GainRange(const CameraModel& m) { return m.gainMin < m.gainMax; }

// Edges are passed by position as left, top, right, bottom. Right and bottom are coordinates, not
// a width and a height, which is why put_LevelRangeV2 subtracts left to get a width.
RoiRect ToRoi(const VondraRect& r) { return RoiRect{r.left, r.top, r.right, r.bottom}; }
VondraRect ToVondraRect(const Rect32& r) { return VondraRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// ---- exposure, gain and auto exposure -----------------------------------------------------

HRESULT BaseImpl::get_ExpoTime(std::uint32_t* time) {
  if (time == nullptr) return E_POINTER;
  // The pointer control_ is not tested here; it goes into ReadSettings as it is, and the result of
  // that call becomes the answer. The value is the one held in the pipeline settings, whereas
  // get_RealExpoTime asks the control layer.
  return ReadSettings(control_, [&](const PipelineSettings& s) { *time = s.expoTime; });
}

HRESULT BaseImpl::put_ExpoTime(std::uint32_t time) {
  if (!control_) return E_UNEXPECTED;
  return control_->SetExpoTime(time);
}

HRESULT BaseImpl::get_RealExpoTime(std::uint32_t* time) {
  if (time == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->GetExpoTime(time);
}

HRESULT BaseImpl::get_ExpoAGain(std::uint16_t* gain) {
  // The model gate comes before the pointer test, so a null pointer on a model without a gain
  // range gives E_NOTIMPL, not E_POINTER.
  if (!GainRange(*model_)) return E_NOTIMPL;
  if (gain == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *gain = s.expoGain; });
}

HRESULT BaseImpl::put_ExpoAGain(std::uint16_t gain) {
  if (!GainRange(*model_)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  return control_->SetExpoGain(gain);
}

HRESULT BaseImpl::get_AutoExpoEnable(int* enable) {
  if (enable == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *enable = static_cast<int>(s.aeEnable); });
}

HRESULT BaseImpl::put_AutoExpoEnable(int enable) {
  if (!control_) return E_UNEXPECTED;
  // The value is passed on whole instead of being folded to 0 or 1, so the control layer sees the
  // number the caller gave. The getter likewise returns the stored number and not a plain yes or
  // no.
  const HRESULT hr = control_->SetAutoExpoEnable(static_cast<std::uint32_t>(enable));
  // The frame memory runs in real time while auto exposure steers the exposure, unless
  // its depth pins the mode.
  if (SUCCEEDED(hr) && started_ && ddrDepth_ == 0 && (model_->flags & mf::kDdr)) SetDdrRealtime();
  // The answer is that of the auto exposure change alone; the frame memory switch above does not
  // alter it.
  return hr;
}

HRESULT BaseImpl::get_AutoExpoTarget(std::uint16_t* target) {
  if (target == nullptr) return E_POINTER;
  // A missing control layer or pipeline is answered with E_FAIL here, before ReadSettings gets a
  // chance to return its own code.
  if (!control_ || !control_->HasPipeline()) return E_FAIL;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *target = s.aeTarget; });
}

HRESULT BaseImpl::put_AutoExpoTarget(std::uint16_t target) {
  if (!control_) return E_UNEXPECTED;
  // The control layer takes a byte: a larger value must not wrap into the range.
  if (target > 0xFF) return E_INVALIDARG;
  // The limit itself passes, so 255 arrives as 255. A value of 300 would have become 44 in this
  // cast had it not been refused above.
  return control_->SetAutoExpoTarget(static_cast<std::uint8_t>(target));
}

HRESULT BaseImpl::put_MaxAutoExpoTimeAGain(std::uint32_t maxTime, std::uint16_t maxGain) {
  if (!control_) return E_UNEXPECTED;
  return control_->SetMaxAutoExpoTimeGain(maxTime, maxGain);
}

HRESULT BaseImpl::get_MaxAutoExpoTimeAGain(std::uint32_t* maxTime, std::uint16_t* maxGain) {
  if (!control_) return E_UNEXPECTED;
  // Either pointer may be null, which lets a caller ask for one limit without the other.
  if (maxTime) *maxTime = control_->aeMaxTime;
  // On a model without a gain range the gain output is left as the caller had it while the call
  // still returns S_OK, so callers should preset the variable before they rely on it.
  if (maxGain && GainRange(*model_)) *maxGain = control_->aeMaxGain;
  return S_OK;
}

HRESULT BaseImpl::put_MinAutoExpoTimeAGain(std::uint32_t minTime, std::uint16_t minGain) {
  if (!control_) return E_UNEXPECTED;
  return control_->SetMinAutoExpoTimeGain(minTime, minGain);
}

HRESULT BaseImpl::get_MinAutoExpoTimeAGain(std::uint32_t* minTime, std::uint16_t* minGain) {
  if (!control_) return E_UNEXPECTED;
  if (minTime) *minTime = control_->aeMinTime;
  if (minGain && GainRange(*model_)) *minGain = control_->aeMinGain;
  return S_OK;
}

HRESULT BaseImpl::put_AutoExpoRange(std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain,
                                    std::uint16_t minGain) {
  if (!control_) return E_UNEXPECTED;
  // The order is maximum before minimum, times before gains. Both times share one type and both
  // gains another, so swapping a pair would compile without complaint.
  return control_->SetAutoExpoRange(maxTime, minTime, maxGain, minGain);
}

HRESULT BaseImpl::get_AutoExpoRange(std::uint32_t* maxTime, std::uint32_t* minTime, std::uint16_t* maxGain,
                                    std::uint16_t* minGain) {
  if (!control_) return E_UNEXPECTED;
  if (maxTime) *maxTime = control_->aeMaxTime;
  if (minTime) *minTime = control_->aeMinTime;
  // The times are reported on any model, but both gain outputs stay untouched when the model has
  // no gain range, and the result is S_OK either way.
  if (GainRange(*model_)) {
    if (maxGain) *maxGain = control_->aeMaxGain;
    if (minGain) *minGain = control_->aeMinGain;
  }
  return S_OK;
}

// ---- statistics rectangles -------------------------------------------------------------------

HRESULT BaseImpl::put_AEAuxRect(const VondraRect* rect) {
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->SetAEAuxRect(ToRoi(*rect));
}

HRESULT BaseImpl::get_AEAuxRect(VondraRect* rect) {
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // The lambda takes auto& because the 8-bit and 16-bit pipelines are different types and the same
  // body must compile for both. The caller's rectangle is written inside it, so it stays unchanged
  // when the lambda is not run.
  return control_->WithPipeline([&](auto& p) {
    *rect = ToVondraRect(PL_AuxRect(p, AuxRect::Ae));
    return S_OK;
  });
}

HRESULT BaseImpl::put_AWBAuxRect(const VondraRect* rect) {
  // White balance statistics need colour, so mono models are turned away before the arguments are
  // looked at. The black balance pair below has no such gate.
  if (model_->flags & mf::kMono) return E_NOTIMPL;
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->SetAWBAuxRect(ToRoi(*rect));
}

HRESULT BaseImpl::get_AWBAuxRect(VondraRect* rect) {
  if (model_->flags & mf::kMono) return E_NOTIMPL;
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->WithPipeline([&](auto& p) {
    *rect = ToVondraRect(PL_AuxRect(p, AuxRect::Awb));
    return S_OK;
  });
}

HRESULT BaseImpl::put_ABBAuxRect(const VondraRect* rect) {
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->SetABBAuxRect(ToRoi(*rect));
}

HRESULT BaseImpl::get_ABBAuxRect(VondraRect* rect) {
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->WithPipeline([&](auto& p) {
    *rect = ToVondraRect(PL_AuxRect(p, AuxRect::Abb));
    return S_OK;
  });
}

HRESULT BaseImpl::put_AuxRectAll(const VondraRect* rect) {
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->SetAuxRectAll(ToRoi(*rect));
}

HRESULT BaseImpl::get_AuxRectAll(VondraRect* rect) {
  if (rect == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // One rectangle has to stand for the whole set, and it is the white balance one. If the
  // rectangles were set separately, this answer says nothing about the exposure or black balance
  // ones. Unlike get_AWBAuxRect, it also answers on mono models.
  return control_->WithPipeline([&](auto& p) {
    *rect = ToVondraRect(PL_AuxRect(p, AuxRect::Awb));
    return S_OK;
  });
}

// ---- tone and levels -----------------------------------------------------------------------

HRESULT BaseImpl::put_LevelRange(const std::uint16_t low[4], const std::uint16_t high[4]) {
  // Array parameters are plain pointers in C++, so they can be null. The test has to precede the
  // log call, which reads all eight values.
  if (low == nullptr || high == nullptr) return E_POINTER;
  VONDRA_LOG_DEBUG("%s: low = %hu, %hu, %hu, %hu; high = %hu, %hu, %hu, %hu", "put_LevelRange", low[0], low[1],
                   low[2], low[3], high[0], high[1], high[2], high[3]);
  if (!control_) return E_UNEXPECTED;
  return control_->PutLevelRange(low, high);
}

HRESULT BaseImpl::get_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) {
  if (low == nullptr || high == nullptr) return E_POINTER;
  // Both limits of the four channels are copied within one ReadSettings call, so the lambda takes
  // them from the same settings object.
  return ReadSettings(control_, [&](const PipelineSettings& s) {
    for (int c = 0; c < 4; ++c) {
      low[c] = s.levelLow[c];
      high[c] = s.levelHigh[c];
    }
  });
}

HRESULT BaseImpl::put_LevelRangeV2(std::uint16_t mode, const VondraRect* roi, const std::uint16_t low[4],
                                   const std::uint16_t high[4]) {
  if (!control_ || !device_) return E_UNEXPECTED;
  RoiRect rect;
  if (roi != nullptr) {
    rect = ToRoi(*roi);
    // The device's alignment is raised to at least 1 because a zero would make the remainders
    // below divide by zero. Holding it as a signed 64-bit value keeps the remainders signed and
    // leaves room for the width.
    const std::int64_t align = std::max<std::uint32_t>(device_->Read(DeviceSetting::kLevelRangeAlign), 1);
    // Left edge and width must both be multiples of the alignment; top and bottom are not checked
    // here. With an alignment of 8, left 16 and right 40 pass (width 24), while left 16 and right
    // 42 give width 26, remainder 2, and E_INVALIDARG. Widening right before the subtraction keeps
    // a large span from overflowing 32 bits.
    if (rect.left % align != 0 || (std::int64_t{rect.right} - rect.left) % align != 0) return E_INVALIDARG;
  }
  // A null roi is passed on as null, not as an empty rectangle, so the control layer can tell that
  // no region was given.
  return control_->SetLevelRangeV2(static_cast<std::int16_t>(mode), roi ? &rect : nullptr, low, high);
}

HRESULT BaseImpl::get_LevelRangeV2(std::uint16_t* mode, VondraRect* roi, std::uint16_t low[4],
                                   std::uint16_t high[4]) {
  if (!control_) return E_UNEXPECTED;
  std::int16_t m = 0;
  RoiRect rect;
  // Outputs the caller did not ask for are passed as null. Mode and region go through locals
  // because their types differ from the caller's, while low and high are handed over directly.
  const HRESULT hr = control_->GetLevelRangeV2(mode ? &m : nullptr, roi ? &rect : nullptr, low, high);
  if (FAILED(hr)) return hr;
  // Mode and region are copied out just for models with the hardware level range. On others the
  // caller's variables keep their old contents although the call succeeds.
  if (mode && (model_->flags & mf::kLevelRangeHardware)) *mode = static_cast<std::uint16_t>(m);
  if (roi && (model_->flags & mf::kLevelRangeHardware)) *roi = VondraRect{rect.left, rect.top, rect.right, rect.bottom};
  return hr;
}

namespace {

// Models deeper than 8 bits process frames in either pipeline: a caller's table set
// must cover both sample sizes, or neither.
bool TablePairMissing(const CameraModel& m, const void* table8, const void* table16) {
  // Comparing the two null tests is an exclusive or: it is true when exactly one table is given.
  // Two nulls pass, and so does a single table on a model of at most 8 bits.
  return m.maxBitDepth > 8 && ((table8 == nullptr) != (table16 == nullptr));
}

}  // namespace

// The tables stay the caller's: the pipeline reads them whenever it rebuilds a table,
// so they must stay valid and unchanged while set (a change is announced by setting
// them again).
HRESULT BaseImpl::put_Linear(const std::uint8_t* table8, const std::uint16_t* table16) {
  if (TablePairMissing(*model_, table8, table16)) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // put_Curve stores into the same two fields, so the later of the two calls replaces the tables
  // remembered from the earlier one.
  control_->userCurve8 = table8;
  control_->userCurve16 = table16;
  // One pipeline is updated, with the table of its own sample size, and the 8-bit one takes
  // precedence. With no pipeline the tables are just remembered in the control layer and the call
  // still succeeds.
  if (control_->pipe8) {
    PL_SetHostLut(*control_->pipe8, table8);
  } else if (control_->pipe16) {
    PL_SetHostLut(*control_->pipe16, table16);
  }
  return S_OK;
}

HRESULT BaseImpl::put_Curve(const std::uint8_t* table8, const std::uint16_t* table16) {
  if (PipelineModelOf(*model_).toneCurve == 0) return E_NOTIMPL;
  if (TablePairMissing(*model_, table8, table16)) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  control_->userCurve8 = table8;
  control_->userCurve16 = table16;
  // Unlike put_Linear, these are two independent tests: whichever pipelines exist are updated, and
  // each receives both tables.
  if (control_->pipe8) PL_SetCurveTable(*control_->pipe8, table8, table16);
  if (control_->pipe16) PL_SetCurveTable(*control_->pipe16, table8, table16);
  return S_OK;
}

HRESULT BaseImpl::put_Negative(int negative) {
  VONDRA_LOG_DEBUG("%s: %d", "SetNegative", negative);
  if (!control_) return E_UNEXPECTED;
  return control_->WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %d", "PL_SetNegative", negative != 0 ? 1 : 0);
    // The second argument names the bit to change and the third gives its new state. Any nonzero
    // request, such as 5 or -1, therefore sets the same single bit.
    PL_SetFlagBits(p, sf::kNegative, negative != 0 ? sf::kNegative : 0u);
    return S_OK;
  });
}

HRESULT BaseImpl::get_Negative(int* negative) {
  if (negative == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *negative = (s.flags & sf::kNegative) ? 1 : 0; });
}

HRESULT BaseImpl::put_PipelineFlag(int flag) {
  if (!control_ || !control_->HasPipeline()) return E_UNEXPECTED;
  // The flag is kept in the camera object and not written to the pipeline here, yet a pipeline
  // must exist before it can be set or read.
  pipelineFlag_ = flag != 0 ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::get_PipelineFlag(int* flag) {
  if (flag == nullptr) return E_POINTER;
  if (!control_ || !control_->HasPipeline()) return E_UNEXPECTED;
  *flag = pipelineFlag_;
  return S_OK;
}

HRESULT BaseImpl::put_ToneMode(int mode) {
  if (!control_) return E_UNEXPECTED;
  const bool colour = (model_->flags & mf::kMono) == 0;
  return control_->WithPipeline([&](auto& p) {
    // The mask is stored before the lookup table is rebuilt, so that the rebuild works on the new
    // mode. White balance is then refreshed on colour models, where it has a meaning.
    PL_SetEnableMask(p, static_cast<std::uint8_t>(mode));
    PL_UpdateLut(p);
    if (colour) PL_UpdateWhiteBalance(p);
    return S_OK;
  });
}

HRESULT BaseImpl::get_ToneMode(int* mode) {
  if (mode == nullptr) return E_POINTER;
  *mode = 0;
  // The result of ReadSettings is dropped on purpose of the interface: the output was set to 0
  // beforehand, so when no settings can be read the caller gets 0 and S_OK instead of an error.
  ReadSettings(control_, [&](const PipelineSettings& s) { *mode = s.enableMask; });
  return S_OK;
}

HRESULT BaseImpl::put_VignetEnable(int enable) {
  if (!sensor_) return E_UNEXPECTED;
  // The change goes through the sensor layer, while the getter reads the state back from the
  // pipeline settings. Amount and midpoint, by contrast, are set on the pipeline directly.
  return sensor_->SetVignetEnable(enable != 0);
}

HRESULT BaseImpl::get_VignetEnable(int* enable) {
  if (enable == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *enable = s.vignetEnable; });
}

HRESULT BaseImpl::put_VignetAmount(double amount) {
  if (!control_) return E_UNEXPECTED;
  // PL_SetVignet takes amount and midpoint together, so the midpoint in force is read and passed
  // back in to keep it unchanged. put_VignetMidPoint does the same with the roles reversed.
  return control_->WithPipeline([&](auto& p) { return PL_SetVignet(p, amount, PL_Settings(p).vignetMidpoint); });
}

HRESULT BaseImpl::get_VignetAmount(double* amount) {
  if (amount == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *amount = s.vignetAmount; });
}

HRESULT BaseImpl::put_VignetMidPoint(double midPoint) {
  if (!control_) return E_UNEXPECTED;
  return control_->WithPipeline([&](auto& p) { return PL_SetVignet(p, PL_Settings(p).vignetAmount, midPoint); });
}

HRESULT BaseImpl::get_VignetMidPoint(double* midPoint) {
  if (midPoint == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *midPoint = s.vignetMidpoint; });
}

// ---- orientation, anti-flicker, skip and speed --------------------------------------------------

HRESULT BaseImpl::put_VFlip(int flip) {
  if (!control_) return E_UNEXPECTED;
  // Direction 2 is the vertical flip and 1 the horizontal one, matching the bits the getters test
  // in mirrorDirection. A stored 3 therefore reads as both flips on.
  return control_->WithPipeline([&](auto& p) { return PL_SetMirror(p, 2, flip != 0); });
}

HRESULT BaseImpl::get_VFlip(int* flip) {
  if (flip == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *flip = (s.mirrorDirection & 2) ? 1 : 0; });
}

HRESULT BaseImpl::put_HFlip(int flip) {
  if (!control_) return E_UNEXPECTED;
  return control_->WithPipeline([&](auto& p) { return PL_SetMirror(p, 1, flip != 0); });
}

HRESULT BaseImpl::get_HFlip(int* flip) {
  if (flip == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *flip = (s.mirrorDirection & 1) ? 1 : 0; });
}

HRESULT BaseImpl::put_HZ(int mode) {
  if (!control_) return E_UNEXPECTED;
  // 0 60 Hz, 1 50 Hz, 2 no anti-flicker; nothing else, and no value wraps into these.
  if (mode < 0 || mode > 2) return E_INVALIDARG;
  return control_->PL_SetLightFrquency(static_cast<std::uint8_t>(mode));
}

HRESULT BaseImpl::get_HZ(int* mode) {
  if (mode == nullptr) return E_POINTER;
  *mode = 0;
  // As in get_ToneMode, a failed read is not reported; the caller then sees the preset 0, which is
  // also the code for 60 Hz.
  ReadSettings(control_, [&](const PipelineSettings& s) { *mode = s.lightFrequency; });
  return S_OK;
}

HRESULT BaseImpl::put_Mode(int skip) {
  if (!(model_->flags & mf::kBinSkip)) return E_NOTIMPL;
  if (!sensor_ || !control_) return E_UNEXPECTED;
  const HRESULT hr = sensor_->SetBinSkipMode(skip);
  // The store receives the mode held by the control layer after the change, not the caller's
  // argument, and it is written after success alone, so a refused mode leaves the saved one in
  // place.
  if (SUCCEEDED(hr) && store_) store_->PutUInt("Skip", control_->binSkipMode);
  return hr;
}

HRESULT BaseImpl::get_Mode(int* skip) {
  if (!(model_->flags & mf::kBinSkip)) return E_NOTIMPL;
  if (skip == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  *skip = static_cast<int>(control_->binSkipMode);
  return S_OK;
}

HRESULT BaseImpl::put_Speed(std::uint16_t speed) {
  if (model_->maxSpeed == 0) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  // Too high a speed is lowered, not refused: with a maximum of 3, a request for 9 continues as 3
  // and can still return S_OK. Callers that need the speed in force should read it back.
  if (speed > model_->maxSpeed) {
    const auto maximum = static_cast<std::uint16_t>(std::min<std::uint32_t>(model_->maxSpeed, 0xFFFF));
    VONDRA_LOG_DEBUG("%s: %hu, too large, force to %hu", "put_Speed", speed, maximum);
    speed = maximum;
  }
  // This comes after the limit is applied, so the saved number is within the model's range.
  if (store_) store_->PutUShort("FrameRate", speed);
  const HRESULT hr = control_->SetSpeed(speed, false);
  // Returning here leaves preciseMode as it was, so a failed speed change does not switch off the
  // precise frame rate.
  if (FAILED(hr)) return hr;
  // The speed rules again, not the bandwidth and precise frame rate.
  control_->preciseMode = false;
  return S_OK;
}

HRESULT BaseImpl::get_Speed(std::uint16_t* speed) {
  if (model_->maxSpeed == 0) return E_UNEXPECTED;
  if (speed == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  *speed = control_->speed;
  return S_OK;
}

// The answer is derived from the current pixel format and not from what the model could deliver: a
// format with 8-bit samples gives 0, one with 12-bit samples gives 1.
HRESULT BaseImpl::get_HighBitDepth(int* high) {
  if (high == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  *high = PixelFormatSampleDepth(control_->pixelFormat) > 8 ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::get_PixelFormat(int* format) {
  if (IsAccessory()) return E_NOTIMPL;
  return get_Option(kOptionPixelFormat, format);
}

// ---- correction statuses ----------------------------------------------------------------------

HRESULT BaseImpl::get_FfcStatus(int* status) {
  if (status == nullptr) return E_POINTER;
  if (IsAccessory()) return E_NOTIMPL;
  // Going through get_Option keeps this call and a direct query of the same option code on one
  // path, so the two cannot drift apart. The other two status getters do likewise.
  return get_Option(kOptionFfc, status);
}

HRESULT BaseImpl::get_DfcStatus(int* status) {
  if (status == nullptr) return E_POINTER;
  if (IsAccessory()) return E_NOTIMPL;
  return get_Option(kOptionDfc, status);
}

HRESULT BaseImpl::get_FpncStatus(int* status) {
  if (status == nullptr) return E_POINTER;
  if (IsAccessory()) return E_NOTIMPL;
  return get_Option(kOptionFpnc, status);
}

// ---- histogram ---------------------------------------------------------------------------------

HRESULT BaseImpl::GetHistogram(VondraHistogramCallback callback, void* ctx) {
  // The choice is made at the moment of the call. Changing the histogram option later alters
  // continuousHistogram_ but not the mode already handed over, so it takes effect with the next
  // GetHistogram.
  return GetHistogramMode(callback, ctx, continuousHistogram_ ? kHistogramEveryFrame : kHistogramOnce);
}

HRESULT BaseImpl::GetHistogramMode(VondraHistogramCallback callback, void* ctx, int mode) {
  if (!started_ || !control_) return E_UNEXPECTED;
  // Callback, context and mode are stored before RequestHistogram so that the request finds them
  // in place. There is one slot for them, so a second call replaces the callback of the first. The
  // context pointer is kept beyond this call and must stay valid for as long as the callback may
  // use it.
  control_->histogramCallback = callback;
  control_->histogramContext = ctx;
  control_->histogramFlag = static_cast<std::uint8_t>(mode);
  control_->RequestHistogram();
  return S_OK;
}

}  // namespace vondra
