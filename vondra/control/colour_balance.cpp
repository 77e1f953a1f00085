// White balance (temperature and tint, or RGB gains), the model's initial gains and
// colour matrix, black balance per pixel format, the statistics rectangles of auto
// exposure and the balance functions, arming the one-shot balances the pipeline measures,
// and the set-up of a device's own image processor.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/dll_config.h"
#include "base/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_caps.h"
#include "pipeline/color.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// Serves two tests in SetColorMatrix: whether the model supplies a matrix at all, and whether a
// coefficient differs from identity.
constexpr double kMatrixEpsilon = 1.1920928955078125e-7;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A per-camera store, when present, overrides the library-wide setting. The temperature/tint
// methods require true here and the RGB gain methods require false, so only one of the two pairs
// works for a given camera.
bool TempTintMode(const Implcfg* store, const DllCfg& config) {
  return store != nullptr ? store->tempTint : config.tempTint;
}

Rect32 ToRect32(const RoiRect& r) { return Rect32{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// The mode and range checks run before the pipeline and mono checks, so a mono model given a
// temperature of 1000 gets E_INVALIDARG rather than E_NOTIMPL.
HRESULT PlBase::SetTempTint(std::int32_t temp, std::int32_t tint) {
  VONDRA_LOG_DEBUG("%s: %d, %d", "SetTempTint", temp, tint);
  if (!TempTintMode(store, libraryConfig)) return E_NOTIMPL;
  if (temp < 2000 || temp > 15000 || tint < 200 || tint > 2500) return E_INVALIDARG;
  if (!HasPipeline()) return E_UNEXPECTED;
  VONDRA_LOG_DEBUG("%s: %d, %d", "PL_SetWhiteBalanceTempTint", temp, tint);
  if (model->flags & mf::kMono) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::int32_t gains[3];
    TempTintToRgbGain(temp, tint, gains);
    // S_FALSE ends the call early: white balance isn't recomputed and the stored values stay as
    // they were.
    if (PL_SetTempTint(p, temp, tint, gains) == S_FALSE) return S_FALSE;
    PL_UpdateWhiteBalance(p);
    if (store != nullptr) {
      store->PutUInt("WhiteBalanceTemp", static_cast<std::uint32_t>(temp));
      store->PutUInt("WhiteBalanceTint", static_cast<std::uint32_t>(tint));
    }
    return S_OK;
  });
}

HRESULT PlBase::GetTempTint(std::int32_t* temp, std::int32_t* tint) {
  // Both pointers are checked first, so a failed call never fills in just one of the two outputs.
  if (temp == nullptr || tint == nullptr) return E_POINTER;
  if (!TempTintMode(store, libraryConfig) || (model->flags & mf::kMono)) return E_NOTIMPL;
  return ReadSettings([&](const PipelineSettings& s) {
    *temp = s.wbTemp;
    *tint = s.wbTint;
  });
}

HRESULT PlBase::PutWhiteBalanceGain(const std::int32_t values[3]) {
  if (values == nullptr) return E_POINTER;
  if (TempTintMode(store, libraryConfig) || (model->flags & mf::kMono)) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::int32_t clamped[3];
    // Out-of-range gains are clamped rather than refused. With the offset of 128 added below, the
    // pipeline receives 1 to 255: -200 becomes -127 and then 1, 0 becomes 128, and 127 becomes
    // 255.
    for (int c = 0; c < 3; ++c) clamped[c] = std::clamp(values[c], -127, 127);
    VONDRA_LOG_DEBUG("%s: %d, %d, %d", "PL_SetWhiteBalanceGain", clamped[0], clamped[1], clamped[2]);
    const std::int32_t gains[3] = {clamped[0] + 128, clamped[1] + 128, clamped[2] + 128};
    PL_SetWhiteBalanceGains(p, gains);
    if (store != nullptr) {
      // The store keeps the signed, clamped values, not the offset ones handed to the pipeline.
      store->PutInt("WBGainR", clamped[0]);
      store->PutInt("WBGainG", clamped[1]);
      store->PutInt("WBGainB", clamped[2]);
    }
    PL_UpdateWhiteBalance(p);
    return S_OK;
  });
}

HRESULT PlBase::GetWhiteBalanceGain(std::int32_t values[3]) {
  if (values == nullptr) return E_POINTER;
  if (TempTintMode(store, libraryConfig) || (model->flags & mf::kMono)) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::int32_t gains[3];
    PL_WhiteBalanceGains(p, gains);
    // Undoes the offset added in PutWhiteBalanceGain, so callers see the signed scale again.
    for (int c = 0; c < 3; ++c) values[c] = gains[c] - 128;
    return S_OK;
  });
}

void PlBase::InitWBGain() {
  // A first gain of zero or less means there are no initial gains to apply, and the pipeline's
  // base is left alone.
  if (wbGainInit[0] <= 0) return;
  WithPipeline([&](auto& p) {
    std::int32_t base[3];
    // With model gains switched off, the base is still written, as 256 for all three channels, so
    // earlier model gains don't linger.
    for (int c = 0; c < 3; ++c) base[c] = useModelWbGains ? wbGainInit[c] : 256;
    PL_SetWhiteBalanceBase(p, base);
    PL_UpdateWhiteBalance(p);
    return S_OK;
  });
}

// Scales each row to sum to 1, so equal red, green and blue inputs come out unchanged. A row 2, 1,
// 1 sums to 4 and becomes 0.5, 0.25, 0.25; a row summing to 1.005 is within the 0.01 tolerance and
// keeps its values.
void PlBase::NormalizeMatrixRows(double matrix[9]) {
  for (int row = 0; row < 3; ++row) {
    double* r = matrix + 3 * row;
    const double sum = r[0] + r[1] + r[2];
    if (std::fabs(sum - 1.0) > 0.01) {
      for (int i = 0; i < 3; ++i) r[i] /= sum;
    }
  }
}

void PlBase::SetColorMatrix() {
  // The negated comparison also turns away NaN, which a plain "less than or equal" test would let
  // through.
  if (!(colorMatrix[0] > kMatrixEpsilon)) return;
  WithPipeline([&](auto& p) {
    double m[9];
    if (useModelMatrix) {
      // Normalizing works on a copy, so colorMatrix keeps the model's original coefficients for
      // later calls.
      std::copy(colorMatrix, colorMatrix + 9, m);
      NormalizeMatrixRows(m);
    } else {
      std::copy(kIdentity, kIdentity + 9, m);
    }
    // Stays false when every coefficient matches identity, telling the pipeline that the matrix
    // has no effect.
    bool active = false;
    for (int i = 0; i < 9; ++i) {
      if (std::fabs(m[i] - kIdentity[i]) > kMatrixEpsilon) active = true;
    }
    PL_SetColorMatrixValues(p, m, active);
    PL_UpdateColorMatrix(p);
    return S_OK;
  });
}

void PlBase::LoadBlackBalance(std::uint16_t out[3], std::uint8_t format) {
  const std::uint8_t depth = PixelFormatSampleDepth(format);
  // The largest sample value for the format's depth: 12 bits gives 0xFFFF >> 4 = 4095, and
  // anything below 9 bits gives 255.
  const std::uint16_t maximum = depth < 9 ? 255 : static_cast<std::uint16_t>(0xFFFFu >> (16 - depth));
  const unsigned code = format;
  if (store == nullptr) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // Mono models keep one level, under the green key, and repeat it in all three outputs.
  // SaveBlackBalance mirrors this by writing only in[1].
  if (model->flags & mf::kMono) {
    const std::uint16_t v = store->GetUShort(platform::Format("BBG%u", code).c_str(), 0, 0, maximum);
    out[0] = out[1] = out[2] = v;
    return;
  }
  out[0] = store->GetUShort(platform::Format("BBR%u", code).c_str(), 0, 0, maximum);
  out[1] = store->GetUShort(platform::Format("BBG%u", code).c_str(), 0, 0, maximum);
  out[2] = store->GetUShort(platform::Format("BBB%u", code).c_str(), 0, 0, maximum);
}

void PlBase::SaveBlackBalance(const std::uint16_t in[3], std::uint8_t format) {
  if (store == nullptr) return;
  // The format code is part of each key, so every pixel format has its own saved levels; format 3
  // uses BBR3, BBG3 and BBB3.
  const unsigned code = format;
  if (model->flags & mf::kMono) {
    store->PutUShort(platform::Format("BBG%u", code).c_str(), in[1]);
    return;
  }
  store->PutUShort(platform::Format("BBR%u", code).c_str(), in[0]);
  store->PutUShort(platform::Format("BBG%u", code).c_str(), in[1]);
  store->PutUShort(platform::Format("BBB%u", code).c_str(), in[2]);
}

// Changes the pipeline only. Writing the levels to the store is left to SaveBlackBalance.
HRESULT PlBase::PutBlackBalance(const std::uint16_t levels[3]) {
  if (levels == nullptr) return E_POINTER;
  return WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %d, %d, %d", "PL_SetBlackBalance", levels[0], levels[1], levels[2]);
    PL_SetBlackLevels(p, levels);
    return S_OK;
  });
}

// ---- statistics rectangles ---------------------------------------------------------------

namespace {

template <class T>
bool RectValid(const Pipeline<T>& p, const RoiRect& r) {
  // Right and bottom are exclusive, so on a 640-wide frame a right edge of 640 passes and 641
  // fails. Empty and inverted rectangles are refused.
  return r.left < r.right && r.top < r.bottom && r.left >= 0 && r.top >= 0 && r.right <= p.width &&
         r.bottom <= p.height;
}

}  // namespace

HRESULT PlBase::SetAuxRectAll(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    PL_SetAuxRectAll(p, ToRect32(rect));
    return S_OK;
  });
  // The push follows the pipeline update because PushRect reads the rectangles back from the
  // pipeline instead of taking them as arguments.
  if (hr == S_OK) PushAuxRects();
  return hr;
}

HRESULT PlBase::SetAEAuxRect(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    return PL_SetAuxRect(p, AuxRect::Ae, ToRect32(rect));
  });
  // Packed raw models also take the exposure rectangle, whereas the white and black balance
  // rectangles go only to kIsp models.
  if (SUCCEEDED(hr) && (model->flags & (mf::kIsp | mf::kRaw12Pack | mf::kRaw10Pack))) PushAERect();
  return hr;
}

HRESULT PlBase::SetAWBAuxRect(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    return PL_SetAuxRect(p, AuxRect::Awb, ToRect32(rect));
  });
  if (SUCCEEDED(hr) && (model->flags & mf::kIsp)) PushAWBRect();
  return hr;
}

HRESULT PlBase::SetABBAuxRect(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    return PL_SetAuxRect(p, AuxRect::Abb, ToRect32(rect));
  });
  if (SUCCEEDED(hr) && (model->flags & mf::kIsp)) PushABBRect();
  return hr;
}

namespace {

enum class RectKind { Ae, Awb, Abb };

}  // namespace

// Translates a pipeline rectangle from frame coordinates to the device's region of interest and
// sends it. When a condition isn't met it returns silently, so the setters still report success
// though the device got nothing.
static void PushRect(PlBase& layer, RectKind kind) {
  Rect32 rect;
  // Remains false if WithPipeline never runs the lambda, which keeps an unfilled rect from being
  // used.
  bool have = false;
  layer.WithPipeline([&](auto& p) {
    rect = PL_AuxRect(p, kind == RectKind::Ae ? AuxRect::Ae : kind == RectKind::Awb ? AuxRect::Awb : AuxRect::Abb);
    have = true;
    return S_OK;
  });
  if (!have) return;
  if (kind == RectKind::Abb && (layer.device->GetCaps() & device_cap::kIspRectangles) == 0) return;

  RoiRect roi = layer.device->CurrentRoi;
  // An all-zero region stands for the full frame, with each side rounded down to an even number:
  // 1281 becomes 1280.
  if (roi.IsZero()) {
    const auto [w, h] = layer.FrameSize();
    roi = RoiRect{0, 0, w & ~1, h & ~1};
  }
  const auto [fw, fh] = layer.FrameSize();
  (void)fw;
  // Mirrors the region vertically to match the flipped frame. At height 1000, rows 100 to 400
  // become 600 to 900; both edges are computed before either is overwritten, since each new edge
  // needs the opposite old one.
  if (layer.upsideDown) {
    const std::int32_t top = fh - roi.bottom;
    const std::int32_t bottom = fh - roi.top;
    roi.top = top;
    roi.bottom = bottom;
  }
  // A rectangle reaching outside the region is dropped, not clipped. Passing this test also keeps
  // the offsets below from going negative before they are narrowed to unsigned.
  const bool inside = rect.left >= roi.left && rect.right <= roi.right && rect.top >= roi.top &&
                      rect.bottom <= roi.bottom;
  if (!inside || !layer.ispOn) return;
  const bool packed = (layer.model->flags & (model_flag::kRaw12Pack | model_flag::kRaw10Pack)) != 0;
  // On packed raw models the exposure rectangle is sent only once the camera has started.
  if (kind == RectKind::Ae && packed && !layer.started) return;
  const auto x = static_cast<std::uint16_t>(rect.left - roi.left);
  const auto width = static_cast<std::uint16_t>(rect.right - rect.left);
  // The vertical offset counts up from the region's bottom edge: a region bottom of 900 and a
  // rectangle bottom of 800 give 100.
  const auto y = static_cast<std::uint16_t>(roi.bottom - rect.bottom);
  const auto height = static_cast<std::uint16_t>(rect.bottom - rect.top);
  switch (kind) {
    case RectKind::Ae: layer.device->IspSetAERect(x, width, y, height); break;
    case RectKind::Awb: layer.device->IspSetAWBRect(x, width, y, height); break;
    case RectKind::Abb: layer.device->IspSetABBRect(x, width, y, height); break;
  }
}

void PlBase::PushAERect() { PushRect(*this, RectKind::Ae); }
void PlBase::PushAWBRect() { PushRect(*this, RectKind::Awb); }
void PlBase::PushABBRect() { PushRect(*this, RectKind::Abb); }

void PlBase::PushAuxRects() {
  if (model->flags & mf::kIsp) {
    PushAERect();
    if ((model->flags & mf::kMono) == 0) {
      PushAWBRect();
      PushABBRect();
    }
  } else if (model->flags & (mf::kRaw12Pack | mf::kRaw10Pack)) {
    PushAERect();
  }
}

// ---- one-shot white and black balance --------------------------------------------------

void PlBase::SetTempTintDone(std::function<void(std::int32_t, std::int32_t)> done) {
  // The three completion callbacks share this lock, and the replaced callback is destroyed while
  // it is held.
  std::lock_guard<std::mutex> lock(oneShotLock_);
  onTempTintDone = std::move(done);
}

void PlBase::SetWbGainsDone(std::function<void(const std::int32_t[3])> done) {
  std::lock_guard<std::mutex> lock(oneShotLock_);
  onWbGainsDone = std::move(done);
}

void PlBase::SetBlackBalanceDone(std::function<void(const std::uint16_t[3])> done) {
  std::lock_guard<std::mutex> lock(oneShotLock_);
  onBlackBalanceDone = std::move(done);
}

HRESULT PlBase::ArmWhiteBalanceOnce() {
  // S_OK means only that the request flag was set, not that a balance was measured. Arming again
  // while the flag is still 1 changes nothing.
  return WithPipeline([](auto& p) {
    p.awbRequest.store(1);
    return S_OK;
  });
}

HRESULT PlBase::ArmBlackBalanceOnce() {
  return WithPipeline([](auto& p) {
    p.abbRequest.store(1);
    return S_OK;
  });
}

// ---- the device's own image processor ---------------------------------------------------

void PlBase::IspSetup() {
  if ((model->flags & mf::kIsp) == 0) return;
  const DllCfg& cfg = libraryConfig;
  const bool inUse = IspInUse();
  // Stages the device isn't meant to handle are set to neutral values, so they don't alter the
  // image on top of the pipeline's own processing.
  if (ispOn && (!inUse || !cfg.ispWB)) device->IspSetWB(256, 256, 256);
  if (ispOn && !inUse) device->IspSetBB(0, 0, 0);
  if (ispOn && (!inUse || !cfg.ispMatrix)) device->IspSetMatrix(kIdentity);
  if ((device->GetCaps() & device_cap::kForceSoftIsp) == 0 && (!inUse || !cfg.ispGamma)) {
    const std::uint8_t depth = ModelDepth();
    // An identity curve with one entry per sample value: a depth of 12 gives 4096 entries, each
    // mapping to itself.
    std::vector<std::uint16_t> table(std::size_t{1} << depth);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i);
    if (ispOn) device->IspSetGamma(table.data(), depth);
  }
  WithPipeline([&](auto& p) {
    if (!p.model.HasIsp()) return S_OK;
    double matrix[9];
    const auto colour = p.colourTables.Load();
    // The table holds fixed-point coefficients in which 16384 is 1.0, so 8192 becomes 0.5.
    for (int i = 0; i < 9; ++i) matrix[i] = static_cast<double>(colour->mixMatrix[i]) / 16384.0;
    if (p.hooks.ispMatrix) p.hooks.ispMatrix(matrix);
    PL_UpdateLut(p);
    PL_UpdateWhiteBalance(p);
    return S_OK;
  });
}

}  // namespace vondra
