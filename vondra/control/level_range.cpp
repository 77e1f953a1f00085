// Level range: software levels in the pipeline, hardware levels in the device, the
// one-shot automatic levels from the pipeline's histograms and the range a hardware
// level-range camera reports in the trailer of its frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "pipeline/level_range.h"
#include "pipeline/tone.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// In mode -2 SetLevelRangeV2 sends this full-range pair to the device, while the caller's levels
// go to the pipeline and the store.
constexpr std::uint16_t kAllLow[4] = {0, 0, 0, 0};
constexpr std::uint16_t kAllHigh[4] = {255, 255, 255, 255};

// A level pair is used as given when it is in order, else the full range.
void OrderedPair(std::uint8_t low, std::uint8_t high, std::uint8_t& outLow, std::uint8_t& outHigh) {
  // Equal levels count as out of order: 80 and 80 become 0 and 255. High is therefore above low in
  // every pair that leaves here.
  if (low < high) {
    outLow = low;
    outHigh = high;
  } else {
    outLow = 0;
    outHigh = 255;
  }
}

}  // namespace

// Each channel is ordered on its own, so one bad pair resets only that channel. With `rebuild`
// false the call ends after the limits are set and no lookup table is touched; models with
// hardware level range take that way.
template <class T>
void PlBase::SetPipelineLevels(Pipeline<T>& p, const std::uint8_t low[4], const std::uint8_t high[4], bool rebuild) {
  std::uint8_t lo[4], hi[4];
  for (int c = 0; c < 4; ++c) OrderedPair(low[c], high[c], lo[c], hi[c]);
  PL_SetLevelLimits(p, lo, hi);
  if (!rebuild) return;
  if (p.bgr) {
    PL_LevelRangeLutBgr(p);
  } else {
    PL_LevelRangeLut(p);
  }
  PL_UpdateLut(p);
}

// Without kLevelRangeHardware only modes 0 and 1 are accepted and `rect` is ignored. With it, 0
// and -2 carry levels, 1 and 2 leave the levels to the device, and -1 is passed to a started
// device without changing the stored mode.
HRESULT PlBase::SetLevelRangeV2(std::int16_t mode, const RoiRect* rect, const std::uint16_t* low,
                                const std::uint16_t* high) {
  // The pipeline takes only the low byte, so 256 becomes 0. The device and the store get the
  // caller's 16-bit values.
  auto bytes = [](const std::uint16_t* v, std::uint8_t out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(v[c] & 0xFF);
  };

  if ((model->flags & mf::kLevelRangeHardware) == 0) {
    if (mode == 1) {
      LevelRangeAuto();
      return S_OK;
    }
    if (mode != 0) return E_INVALIDARG;
    if (low == nullptr || high == nullptr) return E_POINTER;
    std::uint8_t lo[4], hi[4];
    bytes(low, lo);
    bytes(high, hi);
    return WithPipeline([&](auto& p) {
      SetPipelineLevels(p, lo, hi, true);
      return S_OK;
    });
  }

  // Right and bottom are exclusive, so a rectangle may cover the whole frame. A null rectangle
  // leaves hwLevelRect as it was.
  if (rect != nullptr) {
    const auto [w, h] = FrameSize();
    if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h) return E_INVALIDARG;
    hwLevelRect = *rect;
  }
  const RoiRect* window = rect;
  switch (mode) {
    case 0:
    case -2: {
      if (low == nullptr || high == nullptr) return E_POINTER;
      levelRangeMode = mode;
      std::uint8_t lo[4], hi[4];
      bytes(low, lo);
      bytes(high, hi);
      WithPipeline([&](auto& p) {
        SetPipelineLevels(p, lo, hi, false);
        return S_OK;
      });
      // The mode is stored unsigned, so -2 is written as 65534; the cast to int16_t in
      // InitPipeLineStep2 turns that back into -2.
      if (store != nullptr) store->PutLevelRange(static_cast<std::uint16_t>(mode), low, high);
      VONDRA_LOG_DEBUG("%s: %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SetLevelRangeV2",
                       static_cast<std::uint16_t>(mode), low[0], low[1], low[2], low[3], high[0], high[1], high[2],
                       high[3]);
      // S_FALSE means that the levels were kept here but nothing was sent to the device.
      if (!started) return S_FALSE;
      if (mode == 0) return device->WriteLevelRange(0, window, low, high);
      return device->WriteLevelRange(0, window, kAllLow, kAllHigh);
    }
    case 1:
    case 2: {
      VONDRA_LOG_DEBUG("%s: %hu", "SetLevelRangeV2", static_cast<std::uint16_t>(mode));
      // The device is written first, so that a failed write leaves levelRangeMode and the store
      // unchanged.
      if (started) {
        const HRESULT hr = device->WriteLevelRange(mode, window, nullptr, nullptr);
        if (FAILED(hr)) return hr;
      }
      levelRangeMode = mode;
      // Mode 1 is not stored itself. Resetting the counter lets SaveLevelRange store one range
      // that the device reports afterwards.
      if (mode == 1) {
        levelRangeSaveCount = 0;
      } else if (store != nullptr) {
        store->PutUShort("LevelRange", 2);
      }
      return S_OK;
    }
    case -1:
      if (!started) return S_FALSE;
      return device->WriteLevelRange(-1, window, nullptr, nullptr);
    default:
      return E_INVALIDARG;
  }
}

// Changes only the pipeline: the device, the store and levelRangeMode keep their values.
HRESULT PlBase::PutLevelRange(const std::uint16_t low[4], const std::uint16_t high[4]) {
  if (low == nullptr || high == nullptr) return E_POINTER;
  std::uint8_t lo[4], hi[4];
  for (int c = 0; c < 4; ++c) {
    lo[c] = static_cast<std::uint8_t>(low[c] & 0xFF);
    hi[c] = static_cast<std::uint8_t>(high[c] & 0xFF);
  }
  const bool rebuild = (model->flags & mf::kLevelRangeHardware) == 0;
  return WithPipeline([&](auto& p) {
    SetPipelineLevels(p, lo, hi, rebuild);
    return S_OK;
  });
}

// Any pointer may be null. Mode and rectangle are written only for hardware level range, so on
// other models the caller's variables stay untouched.
HRESULT PlBase::GetLevelRangeV2(std::int16_t* mode, RoiRect* rect, std::uint16_t* low, std::uint16_t* high) {
  if (model->flags & mf::kLevelRangeHardware) {
    if (mode != nullptr) *mode = levelRangeMode;
    if (rect != nullptr) *rect = hwLevelRect;
  }
  std::uint8_t lo[4] = {}, hi[4] = {};
  ReadSettings([&](const PipelineSettings& s) {
    std::copy(s.levelLow, s.levelLow + 4, lo);
    std::copy(s.levelHigh, s.levelHigh + 4, hi);
  });
  for (int c = 0; c < 4; ++c) {
    if (low != nullptr) low[c] = lo[c];
    if (high != nullptr) high[c] = hi[c];
  }
  return S_OK;
}

void PlBase::LevelRangeAuto() {
  if (model->flags & mf::kLevelRangeHardware) return;
  WithPipeline([&](auto& p) {
    float hist[4][256];
    PL_CopyHistograms(p, hist);
    // These values remain for a channel in which CalcLevelRangeAuto finds no cut, such as an empty
    // histogram.
    std::uint8_t low[4] = {0, 0, 0, 0};
    std::uint8_t high[4] = {255, 255, 255, 255};
    CalcLevelRangeAuto(hist[0], hist[1], hist[2], hist[3], low, high);
    SetPipelineLevels(p, low, high, true);
    return S_OK;
  });
}

// Walks in from both ends of each histogram until the running sum is as near to kCut as it gets,
// and puts the level just past the bins summed. The bins are compared with 0.006 directly, so they
// must be shares and not pixel counts. With bins 0.001, 0.004, 0.01 the sum stops at 0.005,
// because 0.015 is further off, and the low level is 2.
void PlBase::CalcLevelRangeAuto(const float* h0, const float* h1, const float* h2, const float* h3,
                                std::uint8_t low[4], std::uint8_t high[4]) {
  const float* hists[4] = {h0, h1, h2, h3};
  constexpr double kCut = 0.006;
  std::uint8_t lows[4], highs[4];
  for (int k = 0; k < 4; ++k) {
    const float* h = hists[k];
    std::uint8_t lo = low[k];
    float sum = 0.0f;
    for (int i = 0; i <= 254; ++i) {
      sum += h[i];
      const float next = sum + h[i + 1];
      // The comparison is strict, so empty bins at the end of the histogram, which leave the
      // distance unchanged, are passed over.
      if (std::fabs(static_cast<double>(next) - kCut) > std::fabs(static_cast<double>(sum) - kCut)) {
        lo = static_cast<std::uint8_t>(i + 1);
        break;
      }
    }
    std::uint8_t hi = high[k];
    sum = 0.0f;
    for (int i = 255; i >= 1; --i) {
      sum += h[i];
      const float next = sum + h[i - 1];
      if (std::fabs(static_cast<double>(next) - kCut) > std::fabs(static_cast<double>(sum) - kCut)) {
        hi = static_cast<std::uint8_t>(i - 1);
        break;
      }
    }
    lows[k] = lo;
    highs[k] = hi;
  }
  // All channels get the widest range found: lows of 10, 12, 8 and 9 give 8 for each, so no
  // channel is stretched differently from the others.
  const std::uint8_t lo = *std::min_element(lows, lows + 4);
  const std::uint8_t hi = *std::max_element(highs, highs + 4);
  for (int k = 0; k < 4; ++k) {
    low[k] = lo;
    high[k] = hi;
  }
  VONDRA_LOG_DEBUG("%s: %hhu, %hhu", "CalcLevelRangeAuto", lo, hi);
}

bool PlBase::HwLevelRangeFromFrame(const std::uint8_t* data, std::size_t bytes, const RoiRect* rect,
                                   std::int32_t width, std::int32_t height, std::uint32_t sampleBytes) {
  if (data == nullptr || (model->flags & mf::kLevelRangeHardware) == 0) return false;
  std::int64_t w = width, h = height;
  if (rect != nullptr && !rect->IsZero()) {
    w = rect->right - rect->left;
    h = rect->bottom - rect->top;
  }
  if (w <= 0 || h <= 0 || sampleBytes == 0) return false;
  // The trailer follows the pixel data; a frame that ends before its last byte carries
  // no usable range.
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * sampleBytes;
  // The first test keeps the unsigned subtraction from wrapping. A 640 x 480 frame with one byte
  // per sample has 307200 pixel bytes and needs at least kLevelTrailerValid + 1 more.
  if (pixels > bytes || bytes - pixels <= kLevelTrailerValid) return false;
  const std::uint8_t* trailer = data + pixels;
  if ((trailer[kLevelTrailerValid] & 1) == 0) return false;
  std::uint8_t lo, hi;
  OrderedPair(trailer[kLevelTrailerLow], trailer[kLevelTrailerHigh], lo, hi);
  const std::uint8_t low[4] = {lo, lo, lo, lo};
  const std::uint8_t high[4] = {hi, hi, hi, hi};
  WithPipeline([&](auto& p) {
    SetPipelineLevels(p, low, high, false);
    return S_OK;
  });
  // Raised after the pipeline holds the new levels, so a listener that reads them back does not
  // get the previous range.
  if (eventSink) eventSink(12);
  SaveLevelRange(low, high);
  return true;
}

// Stores only the second range reported after mode 1 was set: the first call finds the counter at
// 0, the second at 1, later ones above 1. The counter stops at 0x7FFF, since wrapping round would
// bring it back to 1.
void PlBase::SaveLevelRange(const std::uint8_t low[4], const std::uint8_t high[4]) {
  if (levelRangeMode != 1) return;
  const std::int16_t before = levelRangeSaveCount;
  if (levelRangeSaveCount < 0x7FFF) ++levelRangeSaveCount;
  if (before != 1) return;
  const std::uint16_t lo[4] = {low[0], low[1], low[2], low[3]};
  const std::uint16_t hi[4] = {high[0], high[1], high[2], high[3]};
  VONDRA_LOG_DEBUG("%s: low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SaveLevelRange", lo[0], lo[1], lo[2],
                   lo[3], hi[0], hi[1], hi[2], hi[3]);
  // Stored as mode 0, so the next start applies the range as fixed levels.
  if (store != nullptr) store->PutLevelRange(0, lo, hi);
}

}  // namespace vondra
