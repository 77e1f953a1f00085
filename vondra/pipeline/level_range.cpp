/*
 * Turns low and high limits into lookup tables and maps a band's samples through them in place.
 * The builder fills a fresh table set and stores it whole, while the stage reads the set held in
 * p.frame.level, so a rebuild leaves the tables a running frame holds untouched. Two flags in the
 * set let the stage skip neutral limits, and the hardware flag makes builder and stage return at
 * once.
 */
#include "pipeline/level_range.h"

#include <memory>

namespace vondra {

// Subtracts the low limit scaled to the bit depth, then stretches by 255 / (high - low) and
// truncates. At 12 bits with limits 16 and 235, entry 1280 loses 16 << 4 = 256, and 1024 * 255 /
// 219 gives 1192.
std::uint32_t LevelRangeEntry(std::uint32_t i, std::uint8_t low, std::uint8_t high, std::uint32_t bitDepth) {
  const std::uint32_t shift = bitDepth > 8 ? bitDepth - 8 : 0;
  const std::uint32_t max = bitDepth >= 16 ? 0xFFFFu : (1u << bitDepth) - 1u;
  const std::int64_t offset = static_cast<std::int64_t>(i) - (static_cast<std::int64_t>(low) << shift);
  const std::int64_t t = offset < 1 ? 0 : offset;
  const int span = static_cast<int>(high) - static_cast<int>(low);
  // Equal limits make a step: nothing above the low limit stays below full scale.
  if (span == 0) return t == 0 ? 0 : max;
  const double v = static_cast<double>(t) * 255.0 / static_cast<double>(span);
  // The high limit itself lands on 255 << shift, 4080 at 12 bits, so larger inputs can pass max.
  if (v > static_cast<double>(max)) return max;
  // Negative only when high lies below low, which makes the whole table 0.
  if (v < 0) return 0;
  return static_cast<std::uint32_t>(v);
}

template <class T>
void PL_LevelRangeLut(Pipeline<T>& p) {
  if (p.model.flags & model_flags::kHardwareLevelRange) return;
  const std::uint32_t depth = p.bitDepth;
  const PipelineSettings s = p.SettingsCopy();
  std::uint8_t low[4], high[4];
  for (int c = 0; c < 4; ++c) {
    low[c] = s.levelLow[c];
    high[c] = s.levelHigh[c];
  }
  auto next = std::make_shared<LevelTables<T>>();
  auto fill = [depth](SampleLut<T>& table, std::uint8_t l, std::uint8_t h) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      table[i] = static_cast<T>(LevelRangeEntry(static_cast<std::uint32_t>(i), l, h, depth));
    }
  };
  for (int c = 0; c < 3; ++c) fill(next->levelLut[c], low[c], high[c]);
  fill(next->levelLutGrey, low[3], high[3]);
  // Limits 0 and 255 give t * 255 / 255 = t, so mapping would change nothing.
  auto neutral = [&](int c) { return low[c] == 0 && high[c] == 255; };
  next->greyActive = !neutral(3);
  next->colourActive = !(neutral(0) && neutral(1) && neutral(2) && neutral(3));
  const auto previous = p.levelTables.Load();
  next->levelGeneration = (previous ? previous->levelGeneration : 0) + 1;
  p.levelTables.Store(std::move(next));
}

template <class T>
void PL_LevelRangeLutBgr(Pipeline<T>& p) {
  PL_LevelRangeLut(p);
}

template <class T>
void LevelRangeStage(Pipeline<T>& p, T* band, std::int32_t w, std::uint32_t rows, std::uint32_t /*worker*/,
                     bool grey) {
  if (p.model.flags & model_flags::kHardwareLevelRange) return;
  const LevelTables<T>* tables = p.frame.level.get();
  if (tables == nullptr || band == nullptr || w <= 0) return;
  const std::uint32_t channels = p.channels;
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  if (grey) {
    if (!tables->greyActive) return;
    const SampleLut<T>& table = tables->levelLutGrey;
    for (std::uint32_t y = 0; y < rows; ++y) {
      // Each row starts from the pitch, counted in samples, because a row may be longer than w *
      // channels.
      T* px = band + pitch * y;
      for (std::int32_t x = 0; x < w; ++x, px += channels) {
        const T v = table[px[0]];
        px[0] = v;
        // A fourth sample, where there is one, keeps its value.
        if (channels >= 3) px[1] = px[2] = v;
      }
    }
    return;
  }
  if (!tables->colourActive || channels < 3) return;
  const SampleLut<T>& t0 = tables->levelLut[0];
  const SampleLut<T>& t1 = tables->levelLut[1];
  const SampleLut<T>& t2 = tables->levelLut[2];
  for (std::uint32_t y = 0; y < rows; ++y) {
    T* px = band + pitch * y;
    for (std::int32_t x = 0; x < w; ++x, px += channels) {
      px[0] = t0[px[0]];
      px[1] = t1[px[1]];
      px[2] = t2[px[2]];
    }
  }
}

// The templates are defined here, so other files can link only the sample types instantiated
// below.
#define VONDRA_LEVEL_INSTANTIATE(T)                                                                         \
  template void PL_LevelRangeLut<T>(Pipeline<T>&);                                                          \
  template void PL_LevelRangeLutBgr<T>(Pipeline<T>&);                                                       \
  template void LevelRangeStage<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t, std::uint32_t, bool);

VONDRA_LEVEL_INSTANTIATE(std::uint8_t)
VONDRA_LEVEL_INSTANTIATE(std::uint16_t)
#undef VONDRA_LEVEL_INSTANTIATE

}  // namespace vondra
