// The colour property operations of the camera object: white balance (RGB gains or
// temperature and tint, with the one-shot balances), black balance, hue, saturation,
// brightness, contrast and gamma, monochrome display, the colour matrix and the initial
// white-balance gains. Colour-only operations answer E_NOTIMPL on monochrome models
// before they look at their arguments.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/dll_config.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "models/camera_model.h"
#include "pipeline/color.h"
#include "pipeline/pipeline_types.h"
#include "pipeline/tone.h"

namespace vondra {
namespace {

namespace mf = model_flag;

bool Mono(const CameraModel& m) { return (m.flags & mf::kMono) != 0; }

// The hue, saturation and brightness record with one member replaced.
enum class HsbPart { Hue, Saturation, Brightness };

// The pipeline takes hue, saturation and brightness in one call, so the two that are not being set
// are read back and passed on as they stand. Setting hue 30 over a record of 0, 128, 0 writes 30,
// 128, 0. Reading and writing happen within one WithPipeline call, on the same pipeline object.
HRESULT SetHsbPart(PlBase* pl, HsbPart part, std::int32_t value) {
  if (pl == nullptr) return E_UNEXPECTED;
  return pl->WithPipeline([&](auto& p) {
    const PipelineSettings settings = PL_Settings(p);
    std::int32_t hue = settings.hue, saturation = settings.saturation, brightness = settings.brightness;
    switch (part) {
      case HsbPart::Hue: hue = value; break;
      case HsbPart::Saturation: saturation = value; break;
      case HsbPart::Brightness: brightness = value; break;
    }
    // A non-zero result from PL_SetHSB becomes S_FALSE, which still counts as success for a caller
    // that tests with SUCCEEDED or FAILED.
    return PL_SetHSB(p, hue, saturation, brightness) == 0 ? S_OK : S_FALSE;
  });
}

// Contrast and gamma together; S_FALSE when both were in force.
HRESULT SetContrastGamma(PlBase* pl, const std::int32_t* contrast, const std::int32_t* gamma) {
  // A null pointer means "keep the value in force": put_Contrast passes null for gamma and
  // put_Gamma passes null for contrast.
  if (pl == nullptr) return E_UNEXPECTED;
  return pl->WithPipeline([&](auto& p) {
    const PipelineSettings settings = PL_Settings(p);
    // The contrast read back is clamped to the range put_Contrast accepts. With 300 in the
    // settings, a call that sets gamma alone would pass 255 along with it.
    const std::int32_t c = contrast ? *contrast : std::clamp(settings.contrast, -255, 255);
    const std::int32_t g = gamma ? *gamma : settings.gamma;
    return PL_SetContrastGamma(p, c, g) == 0 ? S_OK : S_FALSE;
  });
}

}  // namespace

// The store's own flag decides when there is a store, otherwise the library configuration does.
// The answer splits the white-balance calls: the gain calls and AwbInit refuse while it is true,
// get_TempTint and AwbOnce while it is false.
bool BaseImpl::TempTintMode() const { return store_ ? store_->tempTint : LibraryConfig().tempTint; }

// The limit is two to the power of the sample depth, and put_BlackBalance accepts the limit
// itself: with 256, a level of 256 passes and 257 is refused. The depth flags are tested in rising
// order and the first match decides. The final 65536 lies above any 16-bit level, so the range
// test then refuses nothing.
std::uint32_t BaseImpl::BlackBalanceMaximum() const {
  const std::uint64_t f = model_->flags;
  // The pixel format in use counts as well as the model: a camera with deeper samples gets 256
  // while it delivers an 8-bit format. The control may still be null here, because
  // put_BlackBalance asks for the limit before it tests for one.
  if (model_->maxBitDepth <= 8 || (control_ && PixelFormatSampleDepth(control_->pixelFormat) <= 8)) return 256;
  if (f & (mf::kRaw10 | mf::kRaw10Pack)) return 1024;
  if (f & mf::kRaw11) return 2048;
  if (f & (mf::kRaw12 | mf::kGmcy12 | mf::kRaw12Pack)) return 4096;
  if (f & mf::kRaw14) return 16384;
  return 65536;
}

// ---- white balance ----------------------------------------------------------------------------

HRESULT BaseImpl::put_WhiteBalanceGain(const int gains[3]) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (gains == nullptr) return E_POINTER;
  if (TempTintMode()) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  // The layer clamps each gain to -127..127, keeps it (gain + 128) and stores the keys.
  return control_->PutWhiteBalanceGain(gains);
}

HRESULT BaseImpl::get_WhiteBalanceGain(int gains[3]) {
  // The mode is tested before the pointer, so a null array in temperature mode gets E_NOTIMPL
  // here, while the setter answers E_POINTER.
  if (Mono(*model_) || TempTintMode()) return E_NOTIMPL;
  if (gains == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->GetWhiteBalanceGain(gains);
}

HRESULT BaseImpl::put_TempTint(int temp, int tint) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  return control_->SetTempTint(temp, tint);
}

HRESULT BaseImpl::get_TempTint(int* temp, int* tint) {
  if (Mono(*model_) || !TempTintMode()) return E_NOTIMPL;
  // Either pointer may be null when the caller wants one value; only two nulls are refused. The
  // lambda therefore tests each pointer again before writing.
  if (temp == nullptr && tint == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) {
    if (temp) *temp = s.wbTemp;
    if (tint) *tint = s.wbTint;
  });
}

// The result arrives through a chain: the control layer calls the lambda, which hands the values
// to OnStartCallback. Both the caller's callback and the lambda are set before the balance is
// armed, so a result that comes quickly finds them in place. The lambda holds a bare this pointer,
// so the camera object must outlive the hook.
HRESULT BaseImpl::AwbOnce(VondraTempTintCallback callback, void* ctx) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (!started_ || !control_) return E_UNEXPECTED;
  callbacks_->Set(callbacks_->tempTint, callbacks_->tempTintCtx, callback, ctx);
  VONDRA_LOG_DEBUG("%s", "AwbOnce");
  // The caller hears of the new temperature and tint only; the control layer announces
  // the balance itself.
  control_->SetTempTintDone([this](std::int32_t temp, std::int32_t tint) { OnStartCallback(temp, tint); });
  // The mode is tested after the registration, so a call that ends in E_NOTIMPL has already
  // replaced the earlier callback and hook.
  if (!TempTintMode()) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s", "PL_AwbOnce");
  return control_->ArmWhiteBalanceOnce();
}

// The gain-mode counterpart of AwbOnce. It arms the same one-shot balance but installs a different
// hook, which delivers three gains to OnWhiteBalance instead of a temperature and a tint.
HRESULT BaseImpl::AwbInit(VondraWhiteBalanceCallback callback, void* ctx) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (!started_ || !control_) return E_UNEXPECTED;
  callbacks_->Set(callbacks_->whiteBalance, callbacks_->whiteBalanceCtx, callback, ctx);
  VONDRA_LOG_DEBUG("%s", "AwbInit");
  control_->SetWbGainsDone([this](const std::int32_t gains[3]) { OnWhiteBalance(gains); });
  if (TempTintMode()) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s", "PL_AwbInit");
  return control_->ArmWhiteBalanceOnce();
}

HRESULT BaseImpl::put_InitWBGain(const std::uint16_t gains[3]) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (gains == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // InitWBGain takes no arguments, so the three gains have to be in the control's fields before it
  // is called.
  for (int c = 0; c < 3; ++c) control_->wbGainInit[c] = gains[c];
  control_->InitWBGain();
  return S_OK;
}

// A null matrix is a valid request for the default: the model's own matrix when the configuration
// has thisMatrix set, otherwise the identity, which leaves the colours as they are. A matrix that
// is given must hold nine values, which are copied, so the caller may release it afterwards.
HRESULT BaseImpl::put_ColorMatrix(const double matrix[9]) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  if (matrix != nullptr) {
    std::copy(matrix, matrix + 9, control_->colorMatrix);
  } else if (LibraryConfig().thisMatrix) {
    std::copy(model_->colourMatrix, model_->colourMatrix + 9, control_->colorMatrix);
  } else {
    constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(kIdentity, kIdentity + 9, control_->colorMatrix);
  }
  // SetColorMatrix is passed nothing, so this call must stay after whichever copy was made above.
  control_->SetColorMatrix();
  return S_OK;
}

// ---- black balance ------------------------------------------------------------------------------

HRESULT BaseImpl::put_BlackBalance(const std::uint16_t levels[3]) {
  if (levels == nullptr) return E_POINTER;
  // Monochrome cameras are allowed here, unlike in the white-balance calls, but they must give the
  // same level three times: 10, 10, 10 passes and 10, 10, 12 is refused.
  if (Mono(*model_) && (levels[0] != levels[1] || levels[1] != levels[2])) return E_INVALIDARG;
  const std::uint32_t maximum = BlackBalanceMaximum();
  if (levels[0] > maximum || levels[1] > maximum || levels[2] > maximum) return E_INVALIDARG;
  if (!control_) return E_UNEXPECTED;
  return control_->PutBlackBalance(levels);
}

HRESULT BaseImpl::get_BlackBalance(std::uint16_t levels[3]) {
  if (levels == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { std::copy(s.blackLevel, s.blackLevel + 3, levels); });
}

// Works like the one-shot white balances, with the hook set before arming, but tests neither the
// model nor the white-balance mode, so monochrome cameras can use it too.
HRESULT BaseImpl::AbbOnce(VondraBlackBalanceCallback callback, void* ctx) {
  if (!started_ || !control_) return E_UNEXPECTED;
  callbacks_->Set(callbacks_->blackBalance, callbacks_->blackBalanceCtx, callback, ctx);
  VONDRA_LOG_DEBUG("%s", "AbbOnce");
  control_->SetBlackBalanceDone([this](const std::uint16_t levels[3]) { OnBlackBalance(levels); });
  VONDRA_LOG_DEBUG("%s", "PL_AbbOnce");
  return control_->ArmBlackBalanceOnce();
}

// ---- hue, saturation, brightness, contrast and gamma ------------------------------------------------

HRESULT BaseImpl::put_Hue(int hue) {
  if (Mono(*model_)) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %d", "SetHue", hue);
  // The value is logged before this test, so refused values show up in the debug log as well. Both
  // ends of the range are accepted.
  if (hue < -180 || hue > 180) return E_INVALIDARG;
  return SetHsbPart(control_, HsbPart::Hue, hue);
}

HRESULT BaseImpl::put_Saturation(int saturation) {
  if (Mono(*model_)) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %d", "SetSaturation", saturation);
  if (saturation < 0 || saturation > 255) return E_INVALIDARG;
  return SetHsbPart(control_, HsbPart::Saturation, saturation);
}

HRESULT BaseImpl::put_Brightness(int brightness) {
  if (Mono(*model_)) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %d", "SetBrightness", brightness);
  if (brightness < -255 || brightness > 255) return E_INVALIDARG;
  return SetHsbPart(control_, HsbPart::Brightness, brightness);
}

HRESULT BaseImpl::get_Hue(int* hue) {
  if (Mono(*model_)) return E_NOTIMPL;
  // The pointer has to be tested up front because the lambda writes through it without a test of
  // its own.
  if (hue == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *hue = s.hue; });
}

HRESULT BaseImpl::get_Saturation(int* saturation) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (saturation == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *saturation = s.saturation; });
}

HRESULT BaseImpl::get_Brightness(int* brightness) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (brightness == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *brightness = s.brightness; });
}

// Contrast and gamma have no monochrome test, so they work on every model, unlike hue, saturation
// and brightness.
HRESULT BaseImpl::put_Contrast(int contrast) {
  VONDRA_LOG_DEBUG("%s: %d", "SetContrast", contrast);
  if (contrast < -255 || contrast > 255) return E_INVALIDARG;
  const std::int32_t c = contrast;
  return SetContrastGamma(control_, &c, nullptr);
}

HRESULT BaseImpl::put_Gamma(int gamma) {
  VONDRA_LOG_DEBUG("%s: %d", "SetGamma", gamma);
  // The accepted range is 20 to 180 inclusive, so zero and negative values do not reach the
  // pipeline from here.
  if (gamma < 20 || gamma > 180) return E_INVALIDARG;
  const std::int32_t g = gamma;
  return SetContrastGamma(control_, nullptr, &g);
}

HRESULT BaseImpl::get_Contrast(int* contrast) {
  if (contrast == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *contrast = s.contrast; });
}

HRESULT BaseImpl::get_Gamma(int* gamma) {
  if (gamma == nullptr) return E_POINTER;
  return ReadSettings(control_, [&](const PipelineSettings& s) { *gamma = s.gamma; });
}

// ---- monochrome display of colour cameras ---------------------------------------------------------

HRESULT BaseImpl::put_Chrome(int mono) {
  if (Mono(*model_)) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  VONDRA_LOG_DEBUG("%s: %d", "SetMonochrome", mono);
  const HRESULT hr = control_->WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %d", "PL_SetMono", mono != 0 ? 1 : 0);
    // A pipeline whose own model is monochrome is left untouched, yet the request still counts as
    // done.
    if (p.model.Monochrome()) return S_OK;
    PL_SetMonochrome(p, mono != 0);
    return S_OK;
  });
  // A failed pipeline call returns here, so the hook below does not announce a change that was not
  // made. The hook runs after WithPipeline has returned, and also when the caller sets the value
  // already in force.
  if (FAILED(hr)) return hr;
  // The chrome hook is the camera's once it has started: event 3, then the callback.
  if (started_) OnChrome();
  return S_OK;
}

HRESULT BaseImpl::get_Chrome(int* mono) {
  if (mono == nullptr) return E_POINTER;
  // On a monochrome model the answer is fixed, so it is given without asking the control and works
  // even before there is one. S_FALSE sets it apart from a value read from the settings.
  if (Mono(*model_)) {
    *mono = 1;
    return S_FALSE;
  }
  return ReadSettings(control_, [&](const PipelineSettings& s) { *mono = s.monochrome; });
}

}  // namespace vondra
