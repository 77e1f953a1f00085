// The default demosaic run as row bands: every band split of every Bayer order, byte
// order, row order and sample width gives the bytes of the plain scalar loop kept here
// as the reference, in the vector and the scalar form; and whole frames through the
// pipeline give the same bytes with 0, 1 and 3 band threads as that reference followed
// by the plain 16-to-8 shift.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pipeline/color.h"
#include "pipeline/demosaic_dispatch.h"
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/pipeline.h"
#include "kernels/tests/kernel_test_util.h"
#include "pipeline/settings_access.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace banded_demosaic_test {
namespace {

// The scalar loop the pipeline ran before it used the vector kernel: border fill, then
// 2 x 2 blocks of the interior with the colour codes looked up per block.
template <class T>
void ScalarBilinear(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
                    const T* raw, T* out, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown) {
  if (!demosaic::WritableFrame(w, h, channels)) return;
  DemosaicBorder(phase, channelMap, raw, out, w, h, bitDepth, channels, upsideDown);
  const demosaic::BayerFrame<T> f(phase, channelMap, w, h, raw, out, bitDepth, channels, upsideDown);
  if (!f.HasInterior()) return;
  const std::int32_t lastX = 2 + 2 * ((w - 5) / 2);
  const std::int32_t lastY = 2 + 2 * ((h - 5) / 2);
  const std::ptrdiff_t stride = w;
  for (std::int32_t by = 2; by <= lastY; by += 2) {
    for (std::int32_t dy = 0; dy < 2; ++dy) {
      const std::int32_t y = by + dy;
      const T* r = raw + static_cast<std::ptrdiff_t>(y) * stride;
      T* row = f.Row(y);
      for (std::int32_t dx = 0; dx < 2; ++dx) {
        const std::uint8_t own = f.Code(dx, y);
        const std::uint8_t side = f.Code(dx + 1, y);
        const std::uint8_t vert = f.Code(dx, y + 1);
        for (std::int32_t x = 2 + dx; x <= lastX + dx; x += 2) {
          const T* a = r + x;
          const std::int32_t n = a[-stride], s = a[stride], west = a[-1], east = a[1];
          T* px = row + static_cast<std::ptrdiff_t>(x) * channels;
          if (own == 1) {
            px[1] = static_cast<T>((a[0] + a[-stride - 1]) >> 1);
            px[side] = static_cast<T>((west + east) >> 1);
            px[vert] = static_cast<T>((n + s) >> 1);
          } else {
            px[own] = a[0];
            px[1] = static_cast<T>((n + s + west + east) >> 2);
            px[2 - own] = static_cast<T>((a[-stride - 1] + a[-stride + 1] + a[stride - 1] + a[stride + 1]) >> 2);
          }
        }
      }
    }
  }
}

template <class T>
std::vector<T> RandomRaw(std::int32_t w, std::int32_t h, std::uint32_t top, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<T> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& v : raw) v = static_cast<T>(rng() % (top + 1));
  return raw;
}

template <class T>
constexpr T Sentinel() {
  return static_cast<T>(sizeof(T) == 1 ? 0x5A : 0x5A5A);
}

struct Size {
  std::int32_t w, h;
};
// Odd and even sizes, narrow ones that stay in the scalar tail and wide ones that run
// several vectors per row plus a tail.
constexpr Size kSizes[] = {{4, 4}, {5, 5}, {9, 7}, {37, 11}, {70, 9}, {101, 13}, {133, 6}};

// Band boundaries as fractions of the height, and single-row bands.
std::vector<std::vector<std::int32_t>> Splits(std::int32_t h) {
  std::vector<std::vector<std::int32_t>> splits = {{0, h}, {0, h / 2, h}, {0, h / 4, h / 2, 3 * h / 4, h}};
  std::vector<std::int32_t> rows;
  for (std::int32_t y = 0; y <= h; ++y) rows.push_back(y);
  splits.push_back(rows);
  return splits;
}

template <class T>
void ExpectBandsMatchScalar(unsigned& seed, std::uint8_t depth) {
  for (const Size size : kSizes) {
    const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << depth) - 1u;
    const std::vector<T> raw = RandomRaw<T>(size.w, size.h, top, seed++);
    for (std::uint8_t phase = 0; phase < 4; ++phase) {
      for (const bool bgr : {false, true}) {
        std::uint8_t map[16];
        FillBayerChannelMap(bgr, map);
        for (const bool upsideDown : {false, true}) {
          for (const std::uint8_t channels : {3, 4}) {
            const std::size_t total = OutputRowPitch<T>(size.w, channels) * static_cast<std::size_t>(size.h);
            std::vector<T> want(total, Sentinel<T>());
            ScalarBilinear<T>(phase, map, size.w, size.h, raw.data(), want.data(), depth, channels, upsideDown);
            for (const bool simd : {false, true}) {
              for (const auto& split : Splits(size.h)) {
                std::vector<T> got(total, Sentinel<T>());
                // Last band first: no band may lean on rows another band wrote.
                for (std::size_t b = split.size() - 1; b > 0; --b) {
                  DemosaicBilinearRows<T>(phase, map, size.w, size.h, raw.data(), got.data(), depth, channels,
                                          upsideDown, split[b - 1], split[b], simd);
                }
                ASSERT_EQ(got, want) << size.w << "x" << size.h << " phase " << int(phase) << " bgr " << bgr
                                     << " upsideDown " << upsideDown << " channels " << int(channels) << " simd "
                                     << simd << " bands " << split.size() - 1 << " depth " << int(depth);
              }
            }
          }
        }
      }
    }
  }
}

TEST(BandedDemosaic, EveryBandSplitGivesTheScalarBytes8Bit) {
  unsigned seed = 1;
  ExpectBandsMatchScalar<std::uint8_t>(seed, 8);
}

TEST(BandedDemosaic, EveryBandSplitGivesTheScalarBytes16Bit) {
  unsigned seed = 50;
  for (const std::uint8_t depth : {10, 12, 16}) ExpectBandsMatchScalar<std::uint16_t>(seed, depth);
}

TEST(BandedDemosaic, AMapThatIsNoBayerTileStillFollowsTheRules) {
  // Green everywhere but red and blue on the same sample: no kernel order matches.
  const std::uint8_t map[16] = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1};
  const std::int32_t w = 41, h = 9;
  const auto raw = RandomRaw<std::uint8_t>(w, h, 255, 9);
  const std::size_t total = OutputRowPitch<std::uint8_t>(w, 3) * h;
  std::vector<std::uint8_t> want(total, 0x5A), got(total, 0x5A);
  ScalarBilinear<std::uint8_t>(1, map, w, h, raw.data(), want.data(), 8, 3, false);
  DemosaicBilinearRows<std::uint8_t>(1, map, w, h, raw.data(), got.data(), 8, 3, false, 4, h);
  DemosaicBilinearRows<std::uint8_t>(1, map, w, h, raw.data(), got.data(), 8, 3, false, 0, 4);
  EXPECT_EQ(got, want);
}

// ------------------------------------------------------------------ whole frames

using test::FakeServices;

struct FrameCase {
  std::uint8_t format;  // 0 RAW8, 2 RAW12
  std::uint32_t outputKind;
  bool bgr;
};

// The expected output: the scalar demosaic at the frame's depth, reduced to 8 bits by
// the plain shift for deep frames with 8-bit output (the fourth sample stays 0 there, as
// in the zeroed work image).
template <class T>
std::vector<std::uint8_t> Expected(const Pipeline<T>& p, const std::vector<T>& raw, std::int32_t w, std::int32_t h,
                                   std::uint8_t phase) {
  const std::uint8_t channels = p.channels;
  const std::uint8_t depth = sizeof(T) == 1 ? 8 : p.bitDepth;
  std::vector<T> image(OutputRowPitch<T>(w, channels) * static_cast<std::size_t>(h), sizeof(T) == 1 ? 0xAB : 0);
  ScalarBilinear<T>(phase, p.channelMap, w, h, raw.data(), image.data(), depth, channels, p.upsideDown != 0);
  if constexpr (sizeof(T) == 1) {
    return image;
  } else {
    const std::size_t pitch8 = OutputRowPitch<std::uint8_t>(w, channels);
    const std::size_t pitch16 = OutputRowPitch<std::uint16_t>(w, channels);
    std::vector<std::uint8_t> out(pitch8 * static_cast<std::size_t>(h), 0xAB);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(w) * channels; ++i) {
        out[pitch8 * y + i] = static_cast<std::uint8_t>(image[pitch16 * y + i] >> (depth - 8));
      }
    }
    return out;
  }
}

template <class T>
void ExpectFramesMatch(const FrameCase& c, std::int32_t w, std::int32_t h, std::uint8_t phase, unsigned seed) {
  // 1 to 8 workers; slices of 0 (by cache size: the whole band here), 1 and 3 rows.
  for (const std::uint32_t processors : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    for (const std::uint32_t slice : {0u, 1u, 3u}) {
      FakeServices services;
      services.processors = processors;
      test::PipelineShape shape{c.format, c.outputKind, w, h, c.bgr, phase, true};
      auto p = test::MakePipeline<T>(services, test::ColourModel(), shape);
      ASSERT_TRUE(p);
      PL_Start(p.get());
      p->bandSliceRows = slice;
      ASSERT_EQ(p->bands.count, processors - 1);
      const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << p->bitDepth) - 1u;
      auto raw = RandomRaw<T>(w, h, top, seed);
      const std::vector<std::uint8_t> want = Expected(*p, raw, w, h, phase);
      std::vector<std::uint8_t> got(want.size(), 0xAB);
      for (int frame = 0; frame < 2; ++frame) {
        auto input = raw;
        if constexpr (sizeof(T) == 1) {
          PL_ProcessBayer(*p, input.data(), got.data(), nullptr, 1, false, nullptr);
        } else {
          PL_ProcessBayer(*p, input.data(), got.data(), nullptr, nullptr, 1, false, nullptr);
        }
        ASSERT_EQ(got, want) << w << "x" << h << " phase " << int(phase) << " kind " << c.outputKind << " bgr "
                             << c.bgr << " processors " << processors << " slice " << slice << " frame " << frame;
      }
      PL_Stop(p.get());
    }
  }
}

TEST(BandedPipeline, EveryThreadCountGivesTheScalarBytes) {
  const FrameCase cases[] = {{0, kOutputRgb24, false}, {0, kOutputRgb32, true}, {2, kOutputRgb24, true},
                             {2, kOutputRgb32, false}};
  const Size sizes[] = {{6, 5}, {37, 15}, {70, 23}, {101, 8}};
  unsigned seed = 200;
  for (const FrameCase& c : cases) {
    for (const Size s : sizes) {
      for (std::uint8_t phase = 0; phase < 4; ++phase) {
        if (c.format == 0) {
          ExpectFramesMatch<std::uint8_t>(c, s.w, s.h, phase, seed++);
        } else {
          ExpectFramesMatch<std::uint16_t>(c, s.w, s.h, phase, seed++);
        }
      }
    }
  }
}

// With colour stages and histograms on, a band pass in slices (the deep ones through the
// workers' scratch blocks) gives the bytes and the histograms of one pass over the whole
// frame; and the published R, G and B histograms count the output's own samples.
template <class T>
struct SlicedRun {
  std::vector<std::uint8_t> out;
  std::vector<std::vector<float>> histograms;
};

template <class T>
SlicedRun<T> RunWithStages(const FrameCase& c, std::int32_t w, std::int32_t h, std::uint8_t phase,
                           std::uint32_t processors, std::uint32_t slice, int method = 0, std::uint32_t chunk = 0,
                           int upsideDown = -1) {
  FakeServices services;
  services.processors = processors;
  auto p = test::MakePipeline<T>(services, test::ColourModel(), {c.format, c.outputKind, w, h, c.bgr, phase, true});
  EXPECT_TRUE(p);
  SlicedRun<T> run;
  if (!p) return run;
  PL_Start(p.get());
  p->bandSliceRows = slice;
  p->bandChunkRows = chunk;
  if (upsideDown >= 0) p->upsideDown = static_cast<std::uint8_t>(upsideDown);
  if (method != 0) PL_SetDemosaic(*p, static_cast<std::uint8_t>(method), true, false);
  PL_SetHSB(*p, 90, 200, 0);
  const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << p->bitDepth) - 1u;
  const auto raw = RandomRaw<T>(w, h, top, 77);
  run.out.assign(OutputRowPitch<std::uint8_t>(w, p->channels) * static_cast<std::size_t>(h), 0xAB);
  for (int frame = 0; frame < 2; ++frame) {
    auto input = raw;
    p->histogramRequest = 1;
    if constexpr (sizeof(T) == 1) {
      PL_ProcessBayer(*p, input.data(), run.out.data(), nullptr, 1, false, nullptr);
    } else {
      PL_ProcessBayer(*p, input.data(), run.out.data(), nullptr, nullptr, 1, false, nullptr);
    }
  }
  for (const auto& bins : p->histograms) run.histograms.emplace_back(std::begin(bins), std::end(bins));
  PL_Stop(p.get());
  return run;
}

template <class T>
void ExpectSlicesMatchOnePass(const FrameCase& c, std::int32_t w, std::int32_t h) {
  for (std::uint8_t phase = 0; phase < 4; ++phase) {
    const SlicedRun<T> want = RunWithStages<T>(c, w, h, phase, 1, static_cast<std::uint32_t>(h));
    // The colour stage took effect, and the histograms count the output's samples.
    FakeServices services;
    auto neutral =
        test::MakePipeline<T>(services, test::ColourModel(), {c.format, c.outputKind, w, h, c.bgr, phase, true});
    ASSERT_TRUE(neutral);
    ASSERT_NE(want.out, Expected<T>(*neutral, RandomRaw<T>(w, h, sizeof(T) == 1 ? 255u : 4095u, 77), w, h, phase));
    const std::uint32_t channels = c.outputKind == kOutputRgb32 ? 4 : 3;
    std::vector<float> counted[3] = {std::vector<float>(256), std::vector<float>(256), std::vector<float>(256)};
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint8_t* px = want.out.data() + OutputRowPitch<std::uint8_t>(w, channels) * y;
      for (std::int32_t x = 0; x < w; ++x, px += channels) {
        counted[0][px[c.bgr ? 2 : 0]] += 1;  // red
        counted[1][px[1]] += 1;
        counted[2][px[c.bgr ? 0 : 2]] += 1;  // blue
      }
    }
    for (int k = 0; k < 3; ++k) ASSERT_EQ(want.histograms[k + 1], counted[k]) << "channel " << k;
    for (const std::uint32_t processors : {1u, 4u, 8u}) {
      for (const std::uint32_t slice : {0u, 1u, 2u, 5u}) {
        const SlicedRun<T> got = RunWithStages<T>(c, w, h, phase, processors, slice);
        ASSERT_EQ(got.out, want.out) << "format " << int(c.format) << " kind " << c.outputKind << " phase "
                                     << int(phase) << " processors " << processors << " slice " << slice;
        ASSERT_EQ(got.histograms, want.histograms) << "processors " << processors << " slice " << slice;
      }
    }
  }
}

TEST(BandedPipeline, SlicedBandsGiveOnePassBytesAndHistogramsWithStagesOn) {
  const FrameCase cases[] = {{0, kOutputRgb24, false}, {0, kOutputRgb32, true}, {2, kOutputRgb24, true},
                             {2, kOutputRgb32, false}};
  for (const FrameCase& c : cases) {
    if (c.format == 0) {
      ExpectSlicesMatchOnePass<std::uint8_t>(c, 45, 29);
    } else {
      ExpectSlicesMatchOnePass<std::uint16_t>(c, 45, 29);
    }
  }
}

// Every chunking of the passes gives the bytes and histograms of the whole frame done
// on the calling thread alone: chunks of one row to more than the frame, odd sizes
// (chunks that start on either row of a Bayer tile), 1 and 3 band threads, slices cut
// inside chunks, odd heights, both row orders, every demosaic method, with colour
// stages and histograms.
template <class T>
void ExpectChunkingsMatchOneThread(const FrameCase& c, int method, std::int32_t w, std::int32_t h) {
  for (std::uint8_t phase = 0; phase < 4; ++phase) {
    for (const int upsideDown : {0, 1}) {
      const SlicedRun<T> want = RunWithStages<T>(c, w, h, phase, 1, 0, method, 0, upsideDown);
      for (const std::uint32_t processors : {4u, 8u}) {
        for (const std::uint32_t chunk : {0u, 1u, 2u, 3u, 5u, 1000u}) {
          for (const std::uint32_t slice : {0u, 2u}) {
            if (slice != 0 && method != 0) continue;  // the other methods demosaic before the pass
            const SlicedRun<T> got = RunWithStages<T>(c, w, h, phase, processors, slice, method, chunk, upsideDown);
            ASSERT_EQ(got.out, want.out) << "method " << method << " format " << int(c.format) << " " << w << "x"
                                         << h << " phase " << int(phase) << " upsideDown " << upsideDown
                                         << " processors " << processors << " chunk " << chunk << " slice " << slice;
            ASSERT_EQ(got.histograms, want.histograms)
                << "method " << method << " processors " << processors << " chunk " << chunk;
          }
        }
      }
    }
  }
}

TEST(BandedPipeline, EveryChunkingGivesTheOneThreadBytes) {
  const FrameCase cases[] = {{0, kOutputRgb24, false}, {2, kOutputRgb32, true}};
  const Size sizes[] = {{45, 29}, {70, 7}};
  for (const int method : {0, 1, 2, 3}) {
    for (const FrameCase& c : cases) {
      for (const Size s : sizes) {
        if (c.format == 0) {
          ExpectChunkingsMatchOneThread<std::uint8_t>(c, method, s.w, s.h);
        } else {
          ExpectChunkingsMatchOneThread<std::uint16_t>(c, method, s.w, s.h);
        }
      }
    }
  }
}

// A deep frame whose samples exceed its depth: the banded clamp limits them before the
// demosaic, whatever the band split.
TEST(BandedPipeline, SamplesAboveTheDepthAreClampedInEveryBand) {
  const std::int32_t w = 38, h = 17;
  for (const std::uint32_t processors : {1u, 8u}) {
    FakeServices services;
    services.processors = processors;
    auto p = test::MakePipeline<std::uint16_t>(services, test::ColourModel(), {2, kOutputRgb24, w, h, false, 1, true});
    ASSERT_TRUE(p);
    PL_Start(p.get());
    std::vector<std::uint16_t> raw(static_cast<std::size_t>(w) * h, 0xFFFF);
    std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(w, 3) * h, 0);
    PL_ProcessBayer(*p, raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](std::uint16_t v) { return v == 4095; }));
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t i = 0; i < w * 3; ++i) {
        ASSERT_EQ(out[OutputRowPitch<std::uint8_t>(w, 3) * y + i], 255) << "row " << y << " sample " << i;
      }
    }
    PL_Stop(p.get());
  }
}

// ------------------------------------------------------------------ whole-frame methods in bands

// The whole-frame run of method 1, 2 or 3: the reference the band forms must give (the
// demosaic tests pin it to plain loops written from the colour tiles).
template <class T>
using AhdPool = std::vector<std::vector<T>>;  // scratch kept across runs

template <class T>
AhdScratch<T> ScratchOf(std::vector<T>& block, std::int32_t w) {
  if (block.size() < AhdScratchSamples(w)) block.resize(AhdScratchSamples(w));
  return AhdScratchIn(block.data(), w);
}

template <class T>
void WholeFrame(int method, bool bgr, std::uint8_t phase, const std::uint8_t map[16], std::int32_t w, std::int32_t h,
                const T* raw, T* out, std::uint8_t depth, std::uint8_t channels, bool upsideDown) {
  static thread_local AhdPool<T> pool(1);
  if (method == 1) {
    DemosaicVng<T>(phase, map, w, h, raw, out, depth, channels, upsideDown);
  } else if (method == 2) {
    DemosaicEdge<T>(phase, map, w, h, raw, out, depth, channels, upsideDown);
  } else {
    DemosaicAhd<T>(ScratchOf(pool[0], w), bgr, phase, map, w, h, raw, out, depth, channels, upsideDown);
  }
}

// The band passes of a method over `split`, each pass's bands run last band first, each
// band of method 3 with a scratch of its own; method 3's refinement runs in raster order
// in column chunks of `chunk`.
template <class T>
void InBands(int method, bool bgr, std::uint8_t phase, const std::uint8_t map[16], std::int32_t w, std::int32_t h,
             const T* raw, T* out, std::uint8_t depth, std::uint8_t channels, bool upsideDown,
             const std::vector<std::int32_t>& split, std::int32_t chunk) {
  static thread_local AhdPool<T> scratch;
  if (scratch.size() < split.size()) scratch.resize(split.size());
  auto bands = [&](auto&& run) {
    for (std::size_t b = split.size() - 1; b > 0; --b) run(split[b - 1], split[b], b);
  };
  if (method == 1) {
    bands([&](std::int32_t y0, std::int32_t y1, std::size_t) {
      DemosaicVngRows<T>(phase, map, w, h, raw, out, depth, channels, upsideDown, y0, y1);
    });
  } else if (method == 2) {
    bands([&](std::int32_t y0, std::int32_t y1, std::size_t) {
      DemosaicEdgeGreenRows<T>(phase, map, w, h, raw, out, depth, channels, upsideDown, y0, y1);
    });
    bands([&](std::int32_t y0, std::int32_t y1, std::size_t) {
      DemosaicEdgeColourRows<T>(phase, map, w, h, raw, out, depth, channels, upsideDown, y0, y1);
    });
  } else {
    bands([&](std::int32_t y0, std::int32_t y1, std::size_t) {
      DemosaicBorderRows<T>(phase, map, raw, out, w, h, depth, channels, upsideDown, y0, y1);
    });
    bands([&](std::int32_t y0, std::int32_t y1, std::size_t b) {
      DemosaicAhdSelectRows<T>(ScratchOf(scratch[b], w), bgr, phase, map, w, h, raw, out, depth,
                               channels, upsideDown, y0, y1);
    });
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; x += chunk) {
        DemosaicAhdRefineRow<T>(bgr, phase, map, w, h, out, depth, channels, upsideDown, y, x, x + chunk);
      }
    }
  }
}

template <class T>
void ExpectMethodBandsMatchWholeFrame(int method, unsigned& seed, std::uint8_t depth) {
  const Size sizes[] = {{4, 4}, {5, 5}, {9, 7}, {37, 11}, {70, 9}, {101, 13}, {133, 40}};
  for (const Size size : sizes) {
    const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << depth) - 1u;
    const std::vector<T> raw = RandomRaw<T>(size.w, size.h, top, seed++);
    for (std::uint8_t phase = 0; phase < 4; ++phase) {
      for (const bool bgr : {false, true}) {
        std::uint8_t map[16];
        FillBayerChannelMap(bgr, map);
        for (const bool upsideDown : {false, true}) {
          const std::uint8_t channels = upsideDown ? 4 : 3;
          const std::size_t total = OutputRowPitch<T>(size.w, channels) * static_cast<std::size_t>(size.h);
          std::vector<T> want(total, Sentinel<T>());
          WholeFrame<T>(method, bgr, phase, map, size.w, size.h, raw.data(), want.data(), depth, channels,
                        upsideDown);
          for (const auto& split : Splits(size.h)) {
            for (const std::int32_t chunk : {1, 7, 1 << 20}) {
              std::vector<T> got(total, Sentinel<T>());
              InBands<T>(method, bgr, phase, map, size.w, size.h, raw.data(), got.data(), depth, channels, upsideDown,
                         split, chunk);
              ASSERT_EQ(got, want) << "method " << method << " " << size.w << "x" << size.h << " phase "
                                   << int(phase) << " bgr " << bgr << " upsideDown " << upsideDown << " bands "
                                   << split.size() - 1 << " chunk " << chunk << " depth " << int(depth);
              if (method != 3) break;  // the chunk matters to method 3 alone
            }
          }
        }
      }
    }
  }
}

TEST(BandedMethods, EveryBandSplitGivesTheWholeFrameBytes) {
  unsigned seed = 300;
  for (const int method : {1, 2, 3}) {
    ExpectMethodBandsMatchWholeFrame<std::uint8_t>(method, seed, 8);
    for (const std::uint8_t depth : {12, 16}) ExpectMethodBandsMatchWholeFrame<std::uint16_t>(method, seed, depth);
  }
}

// Scenes for the vector forms of the whole-frame methods: noise over the full range (for
// 16-bit frames also samples above the depth's maximum, which own colours keep), and
// noise on three levels, where directions tie and neighbouring greens are equal.
template <class T>
std::vector<T> MethodScene(int kind, std::int32_t w, std::int32_t h, std::uint8_t depth, unsigned seed) {
  const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << depth) - 1u;
  if (kind == 0) return RandomRaw<T>(w, h, sizeof(T) == 1 ? top : 65535u, seed);
  std::mt19937 rng(seed);
  std::vector<T> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& v : raw) v = static_cast<T>(top / 2 * (rng() % 3));
  return raw;
}

// The vector forms of the gradient-vote (1), edge-directed (2) and homogeneity (3) methods
// against their plain loops (useSimd off, the whole frame at once): every Bayer order and
// byte order, both row orders, 3 and 4 samples, odd sizes, widths with a vector tail and
// several column runs, every band split (method 3 also several refinement chunks); and a
// colour map whose odd rows lack green, which the vector forms leave to the plain loops
// row by row.
template <class T>
void ExpectVectorMatchesPlain(int method, std::uint8_t depth, unsigned& seed) {
  const Size sizes[] = {{5, 5}, {6, 7}, {9, 6}, {23, 9}, {37, 11}, {70, 5}, {1100, 6}, {2085, 5}};
  std::uint8_t oddMap[16];
  for (int i = 0; i < 16; i += 4) oddMap[i] = 1, oddMap[i + 1] = 0, oddMap[i + 2] = 0, oddMap[i + 3] = 2;
  static thread_local AhdPool<T> scratch(1);
  for (const Size size : sizes) {
    for (const int scene : {0, 1}) {
      const std::vector<T> raw = MethodScene<T>(scene, size.w, size.h, depth, seed++);
      for (int order = 0; order < 3; ++order) {
        std::uint8_t map[16];
        if (order < 2) {
          FillBayerChannelMap(order == 1, map);
        } else {
          std::copy(oddMap, oddMap + 16, map);
        }
        const bool bgr = order == 1;
        for (std::uint8_t phase = 0; phase < 4; ++phase) {
          for (const bool upsideDown : {false, true}) {
            for (const std::uint8_t channels : {3, 4}) {
              const std::size_t total = OutputRowPitch<T>(size.w, channels) * static_cast<std::size_t>(size.h);
              std::vector<T> want(total, Sentinel<T>());
              if (method == 1) {
                DemosaicVng<T>(phase, map, size.w, size.h, raw.data(), want.data(), depth, channels, upsideDown,
                               false);
              } else if (method == 2) {
                DemosaicEdge<T>(phase, map, size.w, size.h, raw.data(), want.data(), depth, channels, upsideDown,
                                false);
              } else {
                DemosaicAhd<T>(ScratchOf(scratch[0], size.w), bgr, phase, map, size.w, size.h, raw.data(),
                               want.data(), depth, channels, upsideDown, false);
              }
              for (const auto& split : Splits(size.h)) {
                std::vector<T> got(total, Sentinel<T>());
                if (method == 3) {
                  DemosaicBorderRows<T>(phase, map, raw.data(), got.data(), size.w, size.h, depth, channels,
                                        upsideDown, 0, size.h);
                }
                for (std::size_t b = split.size() - 1; b > 0; --b) {
                  if (method == 1) {
                    DemosaicVngRows<T>(phase, map, size.w, size.h, raw.data(), got.data(), depth, channels,
                                       upsideDown, split[b - 1], split[b], true);
                  } else if (method == 2) {
                    if (EdgeRunsInOnePass(phase, map)) {
                      DemosaicEdgeRows<T>(phase, map, size.w, size.h, raw.data(), got.data(), depth, channels,
                                          upsideDown, split[b - 1], split[b]);
                    } else {
                      // Without a Bayer tile the vector form stands aside for the plain passes.
                      DemosaicEdge<T>(phase, map, size.w, size.h, raw.data(), got.data(), depth, channels,
                                      upsideDown, true);
                    }
                  } else {
                    DemosaicAhdSelectRows<T>(ScratchOf(scratch[0], size.w), bgr, phase, map, size.w, size.h,
                                             raw.data(), got.data(), depth, channels, upsideDown, split[b - 1],
                                             split[b], true);
                  }
                }
                // The refinement in raster order, in runs of a chunk of columns (the last run of a row
                // shorter), as the wavefront hands them out.
                const std::int32_t chunk = 7 + static_cast<std::int32_t>(split.size()) * 250;
                for (std::int32_t y = 0; y < size.h && method == 3; ++y) {
                  for (std::int32_t x = 0; x < size.w; x += chunk) {
                    DemosaicAhdRefineRow<T>(bgr, phase, map, size.w, size.h, got.data(), depth, channels,
                                            upsideDown, y, x, x + chunk, true);
                  }
                }
                ASSERT_EQ(got, want) << "method " << method << " " << size.w << "x" << size.h << " scene " << scene
                                     << " order " << order << " phase " << int(phase) << " upsideDown "
                                     << upsideDown << " channels " << int(channels) << " bands "
                                     << split.size() - 1 << " depth " << int(depth);
              }
            }
          }
        }
      }
    }
  }
}

TEST(VectorMethods, EveryMethodGivesThePlainLoopsBytes) {
  unsigned seed = 500;
  for (const int method : {1, 2, 3}) {
    ExpectVectorMatchesPlain<std::uint8_t>(method, 8, seed);
    for (const std::uint8_t depth : {12, 16}) ExpectVectorMatchesPlain<std::uint16_t>(method, depth, seed);
  }
}

// The one-pass edge-directed form on every vector target this machine runs, against the
// plain two-pass loops. Widths put the column pairs at both parities, leave tails shorter
// than a vector, cross the column strips (8300) and end in a strip of one column (8197); the
// scenes give ties, long fits along smooth green (most guided values divide) and samples
// at the extremes (every clamp); bands run in a scrambled order, since none reads what
// another writes.
template <class T>
std::vector<T> EdgeScene(int kind, std::int32_t w, std::int32_t h, std::uint8_t depth, unsigned seed) {
  if (kind < 2) return MethodScene<T>(kind, w, h, depth, seed);
  const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << depth) - 1u;
  std::mt19937 rng(seed);
  std::vector<T> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint32_t v = 0;
      if (kind == 2) {
        v = (static_cast<std::uint32_t>(x * 3 + y * 5) % 97) * top / 120 + rng() % (top / 16 + 1);
      } else {
        v = rng() % 2 == 0 ? 0 : top;
      }
      raw[static_cast<std::size_t>(y) * w + x] = static_cast<T>(std::min(v, top));
    }
  }
  return raw;
}

template <class T>
void ExpectEdgeOnePassMatchesPlain(std::uint8_t depth, unsigned& seed) {
  const Size sizes[] = {{5, 5}, {6, 9}, {70, 6}, {131, 7}, {2085, 6}, {8197, 5}, {8300, 6}};
  std::mt19937 shuffle(seed);
  for (const Size size : sizes) {
    for (const int scene : {0, 1, 2, 3}) {
      const std::vector<T> raw = EdgeScene<T>(scene, size.w, size.h, depth, seed++);
      for (const bool bgr : {false, true}) {
        std::uint8_t map[16];
        FillBayerChannelMap(bgr, map);
        for (std::uint8_t phase = 0; phase < 4; ++phase) {
          ASSERT_TRUE(EdgeRunsInOnePass(phase, map));
          for (const bool upsideDown : {false, true}) {
            const std::uint8_t channels = upsideDown ? 3 : 4;
            const std::size_t total = OutputRowPitch<T>(size.w, channels) * static_cast<std::size_t>(size.h);
            std::vector<T> want(total, Sentinel<T>());
            DemosaicEdge<T>(phase, map, size.w, size.h, raw.data(), want.data(), depth, channels, upsideDown, false);
            for (auto split : Splits(size.h)) {
              std::vector<std::pair<std::int32_t, std::int32_t>> bands;
              for (std::size_t b = 1; b < split.size(); ++b) bands.emplace_back(split[b - 1], split[b]);
              std::shuffle(bands.begin(), bands.end(), shuffle);
              std::vector<T> got(total, Sentinel<T>());
              for (const auto& [y0, y1] : bands) {
                DemosaicEdgeRows<T>(phase, map, size.w, size.h, raw.data(), got.data(), depth, channels, upsideDown,
                                    y0, y1);
              }
              ASSERT_EQ(got, want) << size.w << "x" << size.h << " scene " << scene << " bgr " << bgr << " phase "
                                   << int(phase) << " upsideDown " << upsideDown << " bands " << bands.size()
                                   << " depth " << int(depth);
            }
          }
        }
      }
    }
  }
}

TEST(EdgeOnePass, EveryTargetStripAndBandOrderGivesThePlainBytes) {
  kernels::test::ForEachTarget([] {
    unsigned seed = 700;
    // Depth 6 keeps 8-bit samples above the top, so every clamp of the 8-bit forms acts.
    for (const std::uint8_t depth : {8, 6}) ExpectEdgeOnePassMatchesPlain<std::uint8_t>(depth, seed);
    for (const std::uint8_t depth : {12, 16}) ExpectEdgeOnePassMatchesPlain<std::uint16_t>(depth, seed);
  });
}

// A colour map without a Bayer tile (odd rows lack green) has no one-pass form: the rows
// call leaves the output alone, and the whole-frame call takes the plain passes.
TEST(EdgeOnePass, AMapWithoutGreenInEveryRowFallsBackToThePlainPasses) {
  std::uint8_t map[16];
  for (int i = 0; i < 16; i += 4) map[i] = 1, map[i + 1] = 0, map[i + 2] = 0, map[i + 3] = 2;
  ASSERT_FALSE(EdgeRunsInOnePass(0, map));
  const std::int32_t w = 37, h = 11;
  const auto raw = RandomRaw<std::uint8_t>(w, h, 255, 17);
  const std::size_t total = OutputRowPitch<std::uint8_t>(w, 3) * h;
  std::vector<std::uint8_t> untouched(total, 0x5A), got(total, 0x5A), want(total, 0x5A);
  DemosaicEdgeRows<std::uint8_t>(0, map, w, h, raw.data(), got.data(), 8, 3, true, 0, h);
  EXPECT_EQ(got, untouched);
  DemosaicEdge<std::uint8_t>(0, map, w, h, raw.data(), want.data(), 8, 3, true, false);
  DemosaicEdge<std::uint8_t>(0, map, w, h, raw.data(), got.data(), 8, 3, true, true);
  EXPECT_EQ(got, want);
}

// Method 3's kernels on every vector target the build has and the processor runs.
TEST(VectorMethods, HomogeneityMethodOnEveryTarget) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(std::string("target ") + hwy::TargetName(target));
    unsigned seed = 700;
    ExpectVectorMatchesPlain<std::uint8_t>(3, 8, seed);
    ExpectVectorMatchesPlain<std::uint16_t>(3, 12, seed);
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Whole frames through the pipeline with methods 1, 2 and 3 on 0, 1 and 3 band threads
// give the whole-frame method's bytes (reduced by the plain shift for deep frames). The
// wide frames have several of the refinement's column chunks per row.
template <class T>
void ExpectMethodFramesMatch(int method, const FrameCase& c, std::int32_t w, std::int32_t h, std::uint8_t phase,
                             unsigned seed) {
  for (const std::uint32_t processors : {1u, 4u, 8u}) {
    FakeServices services;
    services.processors = processors;
    auto p = test::MakePipeline<T>(services, test::ColourModel(), {c.format, c.outputKind, w, h, c.bgr, phase, true});
    ASSERT_TRUE(p);
    PL_Start(p.get());
    PL_SetDemosaic(*p, static_cast<std::uint8_t>(method), true, false);
    const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << p->bitDepth) - 1u;
    const auto raw = RandomRaw<T>(w, h, top, seed);
    const std::uint8_t depth = sizeof(T) == 1 ? 8 : p->bitDepth;
    const std::uint8_t channels = p->channels;
    std::vector<T> image(OutputRowPitch<T>(w, channels) * static_cast<std::size_t>(h), sizeof(T) == 1 ? 0xAB : 0);
    WholeFrame<T>(method, c.bgr, phase, p->channelMap, w, h, raw.data(), image.data(), depth, channels,
                  p->upsideDown != 0);
    std::vector<std::uint8_t> want;
    if constexpr (sizeof(T) == 1) {
      want = image;
    } else {
      const std::size_t pitch8 = OutputRowPitch<std::uint8_t>(w, channels);
      want.assign(pitch8 * static_cast<std::size_t>(h), 0xAB);
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * channels; ++i) {
          want[pitch8 * y + i] =
              static_cast<std::uint8_t>(image[OutputRowPitch<std::uint16_t>(w, channels) * y + i] >> (depth - 8));
        }
      }
    }
    std::vector<std::uint8_t> got(want.size(), 0xAB);
    for (int frame = 0; frame < 2; ++frame) {
      auto input = raw;
      if constexpr (sizeof(T) == 1) {
        PL_ProcessBayer(*p, input.data(), got.data(), nullptr, 1, false, nullptr);
      } else {
        PL_ProcessBayer(*p, input.data(), got.data(), nullptr, nullptr, 1, false, nullptr);
      }
      ASSERT_EQ(got, want) << "method " << method << " " << w << "x" << h << " phase " << int(phase) << " kind "
                           << c.outputKind << " processors " << processors << " frame " << frame;
    }
    PL_Stop(p.get());
  }
}

TEST(BandedMethods, EveryThreadCountGivesTheWholeFrameBytes) {
  const FrameCase cases[] = {{0, kOutputRgb24, false}, {2, kOutputRgb32, true}};
  // The last two are tall enough for several of the refinement's row blocks per worker,
  // the last for more blocks than its progress rings hold.
  const Size sizes[] = {{6, 5}, {37, 15}, {101, 8}, {601, 27}, {533, 203}, {70, 1201}};
  unsigned seed = 400;
  for (const int method : {1, 2, 3}) {
    for (const FrameCase& c : cases) {
      for (const Size s : sizes) {
        for (std::uint8_t phase = 0; phase < 4; ++phase) {
          if (c.format == 0) {
            ExpectMethodFramesMatch<std::uint8_t>(method, c, s.w, s.h, phase, seed++);
          } else {
            ExpectMethodFramesMatch<std::uint16_t>(method, c, s.w, s.h, phase, seed++);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace banded_demosaic_test
}  // namespace vondra
