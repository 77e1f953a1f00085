// White balance (temperature and tint, or RGB gains), the model's initial gains and
// colour matrix, black balance per pixel format, the statistics rectangles of auto
// exposure and the balance functions, the one-shot balances measured on raw frames, and
// the set-up of a device's own image processor.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "api/dll_config.h"
#include "api/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "pipeline/color.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace mf = model_flag;

constexpr double kMatrixEpsilon = 1.1920928955078125e-7;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

bool TempTintMode(const Implcfg* store) { return store != nullptr ? store->tempTint : LibraryConfig().tempTint; }

Rect32 ToRect32(const RoiRect& r) { return Rect32{r.left, r.top, r.right, r.bottom}; }

}  // namespace

HRESULT PlBase::SetTempTint(std::int32_t temp, std::int32_t tint) {
  VONDRA_LOG_DEBUG("%s: %d, %d", "SetTempTint", temp, tint);
  if (!TempTintMode(store)) return E_NOTIMPL;
  if (temp < 2000 || temp > 15000 || tint < 200 || tint > 2500) return E_INVALIDARG;
  if (!HasPipeline()) return E_UNEXPECTED;
  VONDRA_LOG_DEBUG("%s: %d, %d", "PL_SetWhiteBalanceTempTint", temp, tint);
  if (model->flags & mf::kMono) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::int32_t gains[3];
    {
      std::lock_guard<std::mutex> lock(p.settingsLock);
      if (p.settings.wbTemp == temp && p.settings.wbTint == tint) return S_FALSE;
    }
    TempTintToRgbGain(temp, tint, gains);
    {
      std::lock_guard<std::mutex> lock(p.settingsLock);
      p.settings.wbTemp = temp;
      p.settings.wbTint = tint;
      std::copy(gains, gains + 3, p.wbGain);
    }
    PL_UpdateWhiteBalance(p);
    if (store != nullptr) {
      store->PutUInt("WhiteBalanceTemp", static_cast<std::uint32_t>(temp));
      store->PutUInt("WhiteBalanceTint", static_cast<std::uint32_t>(tint));
    }
    return S_OK;
  });
}

HRESULT PlBase::GetTempTint(std::int32_t* temp, std::int32_t* tint) {
  if (temp == nullptr || tint == nullptr) return E_POINTER;
  if (!TempTintMode(store) || (model->flags & mf::kMono)) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::lock_guard<std::mutex> lock(p.settingsLock);
    *temp = p.settings.wbTemp;
    *tint = p.settings.wbTint;
    return S_OK;
  });
}

HRESULT PlBase::PutWhiteBalanceGain(const std::int32_t values[3]) {
  if (values == nullptr) return E_POINTER;
  if (TempTintMode(store) || (model->flags & mf::kMono)) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::int32_t clamped[3];
    for (int c = 0; c < 3; ++c) clamped[c] = std::clamp(values[c], -127, 127);
    VONDRA_LOG_DEBUG("%s: %d, %d, %d", "PL_SetWhiteBalanceGain", clamped[0], clamped[1], clamped[2]);
    {
      std::lock_guard<std::mutex> lock(p.settingsLock);
      for (int c = 0; c < 3; ++c) p.wbGain[c] = clamped[c] + 128;
    }
    if (store != nullptr) {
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
  if (TempTintMode(store) || (model->flags & mf::kMono)) return E_NOTIMPL;
  return WithPipeline([&](auto& p) {
    std::lock_guard<std::mutex> lock(p.settingsLock);
    for (int c = 0; c < 3; ++c) values[c] = p.wbGain[c] - 128;
    return S_OK;
  });
}

void PlBase::InitWBGain() {
  if (wbGainInit[0] <= 0) return;
  WithPipeline([&](auto& p) {
    {
      std::lock_guard<std::mutex> lock(p.settingsLock);
      for (int c = 0; c < 3; ++c) p.wbGainInit[c] = useModelWbGains ? wbGainInit[c] : 256;
    }
    PL_UpdateWhiteBalance(p);
    return S_OK;
  });
}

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
  if (!(colorMatrix[0] > kMatrixEpsilon)) return;
  WithPipeline([&](auto& p) {
    double m[9];
    if (useModelMatrix) {
      std::copy(colorMatrix, colorMatrix + 9, m);
      NormalizeMatrixRows(m);
    } else {
      std::copy(kIdentity, kIdentity + 9, m);
    }
    bool active = false;
    {
      std::lock_guard<std::mutex> lock(p.settingsLock);
      for (int i = 0; i < 9; ++i) {
        p.colorMatrix[i] = m[i];
        if (std::fabs(m[i] - kIdentity[i]) > kMatrixEpsilon) active = true;
      }
      p.matrixActive = active ? 1 : 0;
    }
    PL_UpdateColorMatrix(p);
    return S_OK;
  });
}

void PlBase::LoadBlackBalance(std::uint16_t out[3], std::uint8_t format) {
  const std::uint8_t depth = PixelFormatSampleDepth(format);
  const std::uint16_t maximum = depth < 9 ? 255 : static_cast<std::uint16_t>(0xFFFFu >> (16 - depth));
  const unsigned code = format;
  if (store == nullptr) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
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
  const unsigned code = format;
  if (model->flags & mf::kMono) {
    store->PutUShort(platform::Format("BBG%u", code).c_str(), in[1]);
    return;
  }
  store->PutUShort(platform::Format("BBR%u", code).c_str(), in[0]);
  store->PutUShort(platform::Format("BBG%u", code).c_str(), in[1]);
  store->PutUShort(platform::Format("BBB%u", code).c_str(), in[2]);
}

HRESULT PlBase::PutBlackBalance(const std::uint16_t levels[3]) {
  if (levels == nullptr) return E_POINTER;
  return WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %d, %d, %d", "PL_SetBlackBalance", levels[0], levels[1], levels[2]);
    std::lock_guard<std::mutex> lock(p.settingsLock);
    std::copy(levels, levels + 3, p.settings.blackLevel);
    return S_OK;
  });
}

// ---- statistics rectangles ---------------------------------------------------------------

namespace {

template <class T>
bool RectValid(const Pipeline<T>& p, const RoiRect& r) {
  return r.left < r.right && r.top < r.bottom && r.left >= 0 && r.top >= 0 && r.right <= p.width &&
         r.bottom <= p.height;
}

}  // namespace

HRESULT PlBase::SetAuxRectAll(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    const Rect32 r = ToRect32(rect);
    std::lock_guard<std::mutex> lock(p.settingsLock);
    if (!(p.aeRect == r)) {
      p.aeRect = r;
      p.aeRectSet = 1;
    }
    if (!(p.awbRect == r)) {
      p.awbRect = r;
      p.awbRectSet = 1;
    }
    if (!(p.abbRect == r)) {
      p.abbRect = r;
      p.abbRectSet = 1;
    }
    return S_OK;
  });
  if (hr == S_OK) PushAuxRects();
  return hr;
}

HRESULT PlBase::SetAEAuxRect(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    const Rect32 r = ToRect32(rect);
    std::lock_guard<std::mutex> lock(p.settingsLock);
    if (p.aeRect == r) return S_FALSE;
    p.aeRect = r;
    p.aeRectSet = 1;
    return S_OK;
  });
  if (SUCCEEDED(hr) && (model->flags & (mf::kIsp | mf::kRaw12Pack | mf::kRaw10Pack))) PushAERect();
  return hr;
}

HRESULT PlBase::SetAWBAuxRect(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    const Rect32 r = ToRect32(rect);
    std::lock_guard<std::mutex> lock(p.settingsLock);
    if (p.awbRect == r) return S_FALSE;
    p.awbRect = r;
    p.awbRectSet = 1;
    return S_OK;
  });
  if (SUCCEEDED(hr) && (model->flags & mf::kIsp)) PushAWBRect();
  return hr;
}

HRESULT PlBase::SetABBAuxRect(const RoiRect& rect) {
  const HRESULT hr = WithPipeline([&](auto& p) {
    if (!RectValid(p, rect)) return E_INVALIDARG;
    const Rect32 r = ToRect32(rect);
    std::lock_guard<std::mutex> lock(p.settingsLock);
    if (p.abbRect == r) return S_FALSE;
    p.abbRect = r;
    p.abbRectSet = 1;
    return S_OK;
  });
  if (SUCCEEDED(hr) && (model->flags & mf::kIsp)) PushABBRect();
  return hr;
}

namespace {

enum class RectKind { Ae, Awb, Abb };

}  // namespace

static void PushRect(PlBase& layer, RectKind kind) {
  Rect32 rect;
  bool have = false;
  layer.WithPipelineLocked([&](auto& p) {
    rect = kind == RectKind::Ae ? p.aeRect : kind == RectKind::Awb ? p.awbRect : p.abbRect;
    have = true;
    return S_OK;
  });
  if (!have) return;
  if (kind == RectKind::Abb && (layer.device->GetCaps() & kCapIspRectangles) == 0) return;

  RoiRect roi = layer.device->CurrentRoi;
  if (roi.IsZero()) {
    const auto [w, h] = layer.FrameSize();
    roi = RoiRect{0, 0, w & ~1, h & ~1};
  }
  const auto [fw, fh] = layer.FrameSize();
  (void)fw;
  if (layer.upsideDown) {
    const std::int32_t top = fh - roi.bottom;
    const std::int32_t bottom = fh - roi.top;
    roi.top = top;
    roi.bottom = bottom;
  }
  const bool inside = rect.left >= roi.left && rect.right <= roi.right && rect.top >= roi.top &&
                      rect.bottom <= roi.bottom;
  if (!inside || !layer.ispOn) return;
  const bool packed = (layer.model->flags & (model_flag::kRaw12Pack | model_flag::kRaw10Pack)) != 0;
  if (kind == RectKind::Ae && packed && !layer.started) return;
  const auto x = static_cast<std::uint16_t>(rect.left - roi.left);
  const auto width = static_cast<std::uint16_t>(rect.right - rect.left);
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
  return WithPipeline([](auto& p) {
    std::lock_guard<std::mutex> lock(p.settingsLock);
    p.awbRequest = 1;
    return S_OK;
  });
}

HRESULT PlBase::ArmBlackBalanceOnce() {
  return WithPipeline([](auto& p) {
    std::lock_guard<std::mutex> lock(p.settingsLock);
    p.abbRequest = 1;
    return S_OK;
  });
}

namespace {

template <class P>
struct SampleOf;
template <class T>
struct SampleOf<Pipeline<T>> {
  using type = T;
};

// Per-colour sums (red, green, blue) of one measurement; a grey frame fills all three.
struct ChannelSums {
  std::int64_t sum[3] = {};
  std::int64_t count[3] = {};
};

// Raw formats whose samples the frame hook sees one per pixel: RAW8 for the 8-bit
// pipeline, the unpacked 10- to 16-bit formats for the 16-bit one. Packed, YUV, RGB and
// G/M/C/Y frames are not measured here.
bool MeasurableFormat(std::uint8_t format, bool wide) {
  if (!wide) return format == 0;
  return format == 1 || format == 2 || format == 3 || format == 4 || format == 13;
}

// Sums the raw samples inside `r` (full-frame pixels, image rows top-down while the
// frame is stored bottom-up). With a delivered region the frame is that region and `r`
// must lie inside it. False when nothing was measured.
template <class T>
bool MeasureRaw(const Pipeline<T>& p, const T* raw, Rect32 r, const RoiRect* roi, bool grey, ChannelSums& out) {
  std::int32_t width = p.width, height = p.height;
  std::uint8_t phase = p.bayerPhase & 3;
  if (roi != nullptr && !roi->IsZero()) {
    if (r.left < roi->left || r.right > roi->right || r.top < roi->top || r.bottom > roi->bottom) return false;
    r = Rect32{r.left - roi->left, r.top - roi->top, r.right - roi->left, r.bottom - roi->top};
    width = roi->Width();
    height = roi->Height();
    // The tile at the region's corner: an odd left edge swaps columns, an odd top rows.
    phase = static_cast<std::uint8_t>(phase ^ (roi->left & 1) ^ ((roi->top & 1) << 1));
  }
  const std::int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, width);
  const std::int32_t y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height);
  if (width <= 0 || height <= 0 || x0 >= x1 || y0 >= y1) return false;
  for (std::int32_t y = y0; y < y1; ++y) {
    const std::int32_t stored = height - 1 - y;
    const T* row = raw + static_cast<std::size_t>(stored) * static_cast<std::size_t>(width);
    for (std::int32_t x = x0; x < x1; ++x) {
      int c = 1;
      if (!grey) {
        const std::uint8_t index = p.channelMap[phase * 4 + 2 * (x & 1) + (stored & 1)];
        c = p.bgr ? 2 - index : index;
      }
      out.sum[c] += row[x];
      ++out.count[c];
    }
  }
  if (grey) {
    out.sum[0] = out.sum[2] = out.sum[1];
    out.count[0] = out.count[2] = out.count[1];
  }
  return true;
}

// Gains (1/256 units) that make the effective gains equalise the three means; 256 for
// every channel when red or blue cannot be balanced.
template <class T>
void GainsFromMeans(const Pipeline<T>& p, const ChannelSums& m, std::int32_t gains[3]) {
  gains[0] = gains[1] = gains[2] = 256;
  if (m.count[0] == 0 || m.count[1] == 0 || m.count[2] == 0) return;
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<double>(m.sum[c]) / static_cast<double>(m.count[c]);
  if (mean[0] <= kMatrixEpsilon || mean[2] <= kMatrixEpsilon) mean[0] = 1e-10;
  const double x = mean[1] * p.wbGainInit[1] / 256.0 * 256.0;
  const double r = x / (mean[0] * p.wbGainInit[0] / 256.0);
  const double b = x / (mean[2] * p.wbGainInit[2] / 256.0);
  auto fits = [](double v) { return std::isfinite(v) && v >= 1.0 && v <= 2147483647.0; };
  if (!fits(r) || !fits(b)) return;
  gains[0] = static_cast<std::int32_t>(r);
  gains[2] = static_cast<std::int32_t>(b);
}

}  // namespace

void PlBase::ServeOneShotBalances(const void* samples, const RoiRect* roi) {
  const bool tempTint = TempTintMode(store);
  const bool grey = (model->flags & mf::kMono) != 0;
  WithPipeline([&](auto& p) {
    using T = typename SampleOf<std::remove_reference_t<decltype(p)>>::type;
    bool awb = false, abb = false;
    Rect32 awbRect, abbRect;
    {
      std::lock_guard<std::mutex> lock(p.settingsLock);
      awb = p.awbRequest != 0 && !grey;
      abb = p.abbRequest != 0;
      p.awbRequest = 0;
      p.abbRequest = 0;
      awbRect = p.awbRect;
      abbRect = p.abbRect;
    }
    if (!awb && !abb) return S_OK;
    const bool measurable = samples != nullptr && MeasurableFormat(pixelFormat, sizeof(T) == 2);
    const T* raw = static_cast<const T*>(samples);

    if (abb) {
      ChannelSums sums;
      std::uint16_t levels[3];
      if (measurable && MeasureRaw(p, raw, abbRect, roi, grey, sums)) {
        if (grey) {
          VONDRA_LOG_DEBUG("%s: software, %.1f", "BBInitMono", static_cast<double>(sums.sum[1]));
        } else {
          VONDRA_LOG_DEBUG("%s: software, %.1f, %.1f, %.1f", "BBInitRaw", static_cast<double>(sums.sum[0]),
                           static_cast<double>(sums.sum[1]), static_cast<double>(sums.sum[2]));
        }
        std::lock_guard<std::mutex> lock(p.settingsLock);
        for (int c = 0; c < 3; ++c) {
          const std::int64_t v = sums.count[c] > 0 ? sums.sum[c] / sums.count[c] : 0;
          p.settings.blackLevel[c] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF));
        }
      }
      {
        std::lock_guard<std::mutex> lock(p.settingsLock);
        std::copy(p.settings.blackLevel, p.settings.blackLevel + 3, levels);
      }
      if (p.hwBlackBalance && p.hooks.ispBb) p.hooks.ispBb(levels);
      // Reported also when nothing could be measured: the caller waits for it.
      if (p.hooks.onBlackBalance) p.hooks.onBlackBalance(levels);
    }

    if (awb) {
      ChannelSums sums;
      if (measurable && MeasureRaw(p, raw, awbRect, roi, false, sums)) {
        VONDRA_LOG_DEBUG("%s: software, %.1f, %.1f, %.1f", "WBInitRaw", static_cast<double>(sums.sum[0]),
                         static_cast<double>(sums.sum[1]), static_cast<double>(sums.sum[2]));
        std::int32_t gains[3];
        GainsFromMeans(p, sums, gains);
        std::int32_t temp = 0, tint = 0;
        if (tempTint) {
          if (!RgbGainToTempTint(gains, &temp, &tint)) {
            temp = std::clamp(temp, 2000, 15000);
            tint = std::clamp(tint, 200, 2500);
            TempTintToRgbGain(temp, tint, gains);
          }
        } else {
          // RGB-gain form: the largest gain becomes 128 (unity), the others follow it.
          const std::int64_t largest = std::max({gains[0], gains[1], gains[2]});
          for (auto& g : gains) g = static_cast<std::int32_t>(std::clamp<std::int64_t>(g * 128 / largest, 1, 255));
        }
        {
          std::lock_guard<std::mutex> lock(p.settingsLock);
          std::copy(gains, gains + 3, p.wbGain);
          if (tempTint) {
            p.settings.wbTemp = temp;
            p.settings.wbTint = tint;
          }
        }
        PL_UpdateWhiteBalance(p);
        if (store != nullptr) {
          if (tempTint) {
            store->PutUInt("WhiteBalanceTemp", static_cast<std::uint32_t>(temp));
            store->PutUInt("WhiteBalanceTint", static_cast<std::uint32_t>(tint));
          } else {
            store->PutInt("WBGainR", gains[0] - 128);
            store->PutInt("WBGainG", gains[1] - 128);
            store->PutInt("WBGainB", gains[2] - 128);
          }
        }
      }
      std::int32_t temp, tint, reported[3];
      {
        std::lock_guard<std::mutex> lock(p.settingsLock);
        temp = p.settings.wbTemp;
        tint = p.settings.wbTint;
        for (int c = 0; c < 3; ++c) reported[c] = p.wbGain[c] - 128;
      }
      if (tempTint) {
        if (p.hooks.onTempTint) p.hooks.onTempTint(static_cast<std::uint32_t>(temp), static_cast<std::uint32_t>(tint));
      } else {
        if (p.hooks.onWbGains) p.hooks.onWbGains(reported);
      }
    }
    return S_OK;
  });
}

// ---- the device's own image processor ---------------------------------------------------

void PlBase::IspSetup() {
  if ((model->flags & mf::kIsp) == 0) return;
  const DllCfg& cfg = LibraryConfig();
  const bool inUse = IspInUse();
  if (ispOn && (!inUse || !cfg.ispWB)) device->IspSetWB(256, 256, 256);
  if (ispOn && !inUse) device->IspSetBB(0, 0, 0);
  if (ispOn && (!inUse || !cfg.ispMatrix)) device->IspSetMatrix(kIdentity);
  if ((device->GetCaps() & 0x4) == 0 && (!inUse || !cfg.ispGamma)) {
    const std::uint8_t depth = ModelDepth();
    std::vector<std::uint16_t> table(std::size_t{1} << depth);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i);
    if (ispOn) device->IspSetGamma(table.data(), depth);
  }
  WithPipeline([&](auto& p) {
    if (!p.model.HasIsp()) return S_OK;
    double matrix[9];
    const auto colour = p.colourTables.Load();
    for (int i = 0; i < 9; ++i) matrix[i] = static_cast<double>(colour->mixMatrix[i]) / 16384.0;
    if (p.hooks.ispMatrix) p.hooks.ispMatrix(matrix);
    PL_UpdateLut(p);
    PL_UpdateWhiteBalance(p);
    return S_OK;
  });
}

}  // namespace vondra
