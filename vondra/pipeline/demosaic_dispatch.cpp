#include "pipeline/demosaic_dispatch.h"

#include <algorithm>
#include <atomic>

#include "kernels/median_refine.h"
#include "pipeline/demosaic_frame.h"
#include "pipeline/demosaic_kernels.h"

namespace vondra {

template <class T>
bool DemosaicHooks(Pipeline<T>& p, bool still, std::uint8_t phase, std::int32_t w, std::int32_t h, const T* raw,
                   T* out) {
  const InstalledHooks hooks = TakeInstalledHooks(p);
  if (hooks.frame != nullptr) {
    hooks.frame(kFrameHookDemosaic, still, kFourccYYYY, w, h, raw, p.pixelFormat, hooks.frameContext);
  }
  if (hooks.demosaic == nullptr) return false;
  hooks.demosaic(BayerFourcc(phase), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw, out,
                 p.bitDepth, hooks.demosaicContext);
  return true;
}

bool DemosaicRunsInRows(std::uint8_t method, std::uint8_t phase) {
  return phase <= 3 && method != 1 && method != 2 && method != 3;
}

template <class T>
void DemosaicRows(Pipeline<T>& p, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                  std::int32_t h, const T* raw, T* out, std::int32_t y0, std::int32_t y1) {
  if (phase > 3 || raw == nullptr || out == nullptr || channelMap == nullptr) return;
  const std::uint8_t depth = sizeof(T) == 1 ? 8 : p.bitDepth;
  DemosaicBilinearRows<T>(phase, channelMap, w, h, raw, out, depth, p.channels, p.upsideDown != 0, y0, y1,
                          p.useSimd != 0);
}

namespace {

// Method 3's scratch for `workers` workers in one block, sized (on the calling thread) for
// frames of width w and kept; worker k's part.
template <class T>
void ReserveAhdScratch(Pipeline<T>& p, std::int32_t w, std::uint32_t workers) {
  const std::size_t samples = AhdScratchSamples(w) * workers;
  if (p.ahdPlaneH.size() < samples) p.ahdPlaneH.Allocate(samples);
}
template <class T>
AhdScratch<T> AhdScratchOf(Pipeline<T>& p, std::int32_t w, std::uint32_t worker) {
  return AhdScratchIn(p.ahdPlaneH.data() + AhdScratchSamples(w) * worker, w);
}

// One whole-frame method run as band passes over the pipeline's band threads.
template <class T>
class MethodBands {
 public:
  MethodBands(Pipeline<T>& p, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w, std::int32_t h,
              const T* raw, T* out)
      : p_(p), phase_(phase), map_(channelMap), w_(w), h_(h), raw_(raw), out_(out),
        depth_(sizeof(T) == 1 ? 8 : p.bitDepth), ch_(p.channels), upsideDown_(p.upsideDown != 0), bgr_(p.bgr != 0),
        workers_(p.bands.thread[0].joinable() ? p.bands.count + 1 : 1) {}

  void Vng() { Run(&VngBand); }
  void Edge() {
    if (p_.useSimd != 0 && EdgeRunsInOnePass(phase_, map_)) {
      edgeNext_.store(0, std::memory_order_relaxed);
      Run(&EdgeRuns, true);
      return;
    }
    Run(&EdgeGreenBand);
    Run(&EdgeColourBand);
  }
  void Ahd() {
    ReserveAhdScratch(p_, w_, workers_);
    Run(&BorderBand);
    for (auto& done : refined_) done.store(0, std::memory_order_relaxed);
    for (auto& done : chosen_) done.store(0, std::memory_order_relaxed);
    chosenCount_.store(0, std::memory_order_relaxed);
    refineNext_.store(0, std::memory_order_relaxed);
    chooseNext_.store(0, std::memory_order_relaxed);
    Run(&AhdBlocks, true);
  }

 private:
  using Band = void (*)(MethodBands&, std::int32_t y0, std::int32_t y1, std::uint32_t worker);

  void Run(Band band, bool oncePerWorker = false) {
    band_ = band;
    PL_RunRows(p_, static_cast<std::uint32_t>(h_), RowJob{&Job, this, 0, oncePerWorker});
  }
  static void Job(void* context, std::uint32_t first, std::uint32_t rows, std::uint32_t worker) {
    auto& m = *static_cast<MethodBands*>(context);
    m.band_(m, static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + rows), worker);
  }

  static void VngBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicVngRows<T>(m.phase_, m.map_, m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1,
                       m.p_.useSimd != 0);
  }
  static void EdgeBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicEdgeRows<T>(m.phase_, m.map_, m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1);
  }
  // The one-pass form's rows, which every worker (run once) takes from a counter in runs
  // of half the rows left per worker, at least kEdgeMinRows: each run starts by working
  // out the greens of the two rows above it, which the early long runs keep a small part,
  // and the short last ones let the workers finish together.
  static constexpr std::int32_t kEdgeMinRows = 16;
  static void EdgeRuns(MethodBands& m, std::int32_t, std::int32_t, std::uint32_t) {
    const auto share = static_cast<std::int32_t>(2 * m.workers_);
    for (;;) {
      std::int32_t y0 = m.edgeNext_.load(std::memory_order_relaxed), y1 = 0;
      do {
        if (y0 >= m.h_) return;
        y1 = std::min(m.h_, y0 + std::max(kEdgeMinRows, (m.h_ - y0 + share - 1) / share));
      } while (!m.edgeNext_.compare_exchange_weak(y0, y1, std::memory_order_relaxed));
      EdgeBand(m, y0, y1, 0);
    }
  }
  static void EdgeGreenBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicEdgeGreenRows<T>(m.phase_, m.map_, m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1);
  }
  static void EdgeColourBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicEdgeColourRows<T>(m.phase_, m.map_, m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1);
  }
  static void BorderBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicBorderRows<T>(m.phase_, m.map_, m.raw_, m.out_, m.w_, m.h_, m.depth_, m.ch_, m.upsideDown_, y0, y1);
  }
  // The choice between the direction planes and the refinement, fused per block of
  // kBlockRows interior rows. Workers take blocks to refine in order from a counter, and
  // blocks to choose (the choice reads only the raw frame and the border fill) from
  // another, so a worker slowed by a busy machine holds up one block, not every n-th. A
  // block is refined once it and the first row of the block below are chosen; a worker
  // that would wait for that, or for the block above, chooses further blocks meanwhile.
  // The refinement runs in raster order: pixel (x, y) reads refined pixels above and left
  // of it and unrefined ones below and right, so it runs as a wavefront. A block is swept
  // in strips of kChunk columns, each strip skewed one column left per row, so each row has
  // refined one column past the strip of the row below before that strip starts, and the
  // block's first row waits, per strip, for the last row of the block above. A strip of a
  // block is a few hundred microseconds of work, well above what waking a sleeping thread
  // costs. Progress lives in rings: refined_[j % kRing] holds y * stride + c for block j
  // (rows up to y refined, and columns below c of row y), chosen_[j % kRing] holds j + 1
  // once block j is chosen; chosenCount_ counts the blocks chosen without a gap. The
  // blocks held for refining are always n consecutive ones (none finishes before the one
  // above it), and choosing runs at most kRing / 2 blocks ahead of them, so with more than
  // 2n + 2 slots a slot is reused only once its block is done with. The band split is
  // ignored: every worker runs once.
  static constexpr std::int32_t kChunk = 512;
  static constexpr std::int32_t kBlockRows = 64;
  static constexpr std::int32_t kRing = 4 * static_cast<std::int32_t>(BandBlock<T>::kMaxThreads + 1);
  static_assert(kRing > 2 * (BandBlock<T>::kMaxThreads + 1) + 2);
  static constexpr int kSpins = 256;

  class BlockWorker {
   public:
    BlockWorker(MethodBands& m, std::uint32_t worker)
        : m_(m), k_(m.workers_ == 1 ? 0 : worker), last_(m.h_ - 3),
          blocks_(last_ < 2 ? 0 : (last_ - 2) / kBlockRows + 1) {}

    void Run() {
      const std::int32_t w = m_.w_;
      const std::int64_t stride = static_cast<std::int64_t>(w) + 1;
      for (;;) {
        const std::int32_t j = m_.refineNext_.fetch_add(1, std::memory_order_relaxed);
        if (j >= blocks_) break;
        const std::int32_t top = Top(j), bottom = std::min(last_, top + kBlockRows - 1);
        // This block and the row below it chosen.
        const std::int32_t needChosen = std::min(blocks_, j + 2);
        WaitFor(m_.chosenCount_, needChosen, j);
        const std::int32_t skew = bottom - top;
        const std::atomic<std::int64_t>& above = m_.refined_[(j + kRing - 1) % kRing];
        std::atomic<std::int64_t>& mine = m_.refined_[j % kRing];
        for (std::int32_t strip = 0; strip - skew < w; strip += kChunk) {
          if (j > 0 && strip < w) {
            // Column x1 of the row above, or the whole row when the strip ends the row.
            const std::int32_t x1 = std::min(w, strip + kChunk);
            WaitFor(above, (top - 1) * stride + (x1 >= w ? stride : x1 + 1), j);
          }
          // The rows in groups, whose refinements run side by side.
          for (std::int32_t y = top; y <= bottom; y += kernels::kMaxRefineRows) {
            const std::int32_t n = std::min(kernels::kMaxRefineRows, bottom - y + 1);
            std::int32_t from[kernels::kMaxRefineRows], to[kernels::kMaxRefineRows];
            for (std::int32_t k = 0; k < n; ++k) {
              from[k] = std::max(0, strip - (y + k - top));
              to[k] = std::min(w, strip + kChunk - (y + k - top));
            }
            DemosaicAhdRefineRows<T>(m_.bgr_, m_.phase_, m_.map_, w, m_.h_, m_.out_, m_.depth_, m_.ch_,
                                     m_.upsideDown_, y, n, from, to, m_.p_.useSimd != 0);
          }
          const std::int32_t done = strip + kChunk - skew;
          Publish(mine, bottom * stride + (done >= w ? stride : std::max(0, done)));
        }
      }
    }

   private:
    static std::int32_t Top(std::int32_t block) { return 2 + block * kBlockRows; }

    // Chooses the next unclaimed block if there is one within reach of block `refining`.
    bool ChooseAhead(std::int32_t refining) {
      std::int32_t s = m_.chooseNext_.load(std::memory_order_relaxed);
      do {
        if (s >= blocks_ || s >= refining + kRing / 2) return false;
      } while (!m_.chooseNext_.compare_exchange_weak(s, s + 1, std::memory_order_relaxed));
      DemosaicAhdSelectRows<T>(AhdScratchOf(m_.p_, m_.w_, k_), m_.bgr_, m_.phase_, m_.map_, m_.w_, m_.h_, m_.raw_,
                               m_.out_, m_.depth_, m_.ch_, m_.upsideDown_, Top(s),
                               std::min(last_ + 1, Top(s) + kBlockRows), m_.p_.useSimd != 0);
      m_.chosen_[s % kRing].store(s + 1, std::memory_order_release);
      // Advance the count over every block chosen without a gap.
      std::int64_t count = m_.chosenCount_.load(std::memory_order_acquire);
      while (count < blocks_ && m_.chosen_[count % kRing].load(std::memory_order_acquire) == count + 1) {
        if (m_.chosenCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
          ++count;
          m_.chosenCount_.notify_all();
        }
      }
      return true;
    }

    // Waits until value reaches need, meanwhile choosing blocks ahead of block `refining`.
    void WaitFor(const std::atomic<std::int64_t>& value, std::int64_t need, std::int32_t refining) {
      std::int64_t seen = value.load(std::memory_order_acquire);
      for (int spins = 0; seen < need && spins < kSpins; ++spins) seen = value.load(std::memory_order_acquire);
      while (seen < need) {
        if (!ChooseAhead(refining)) value.wait(seen, std::memory_order_acquire);
        seen = value.load(std::memory_order_acquire);
      }
    }
    static void Publish(std::atomic<std::int64_t>& value, std::int64_t now) {
      value.store(now, std::memory_order_release);
      value.notify_all();
    }

    MethodBands& m_;
    const std::uint32_t k_;
    const std::int32_t last_, blocks_;
  };

  static void AhdBlocks(MethodBands& m, std::int32_t, std::int32_t, std::uint32_t worker) {
    BlockWorker(m, worker).Run();
  }

  Pipeline<T>& p_;
  std::uint8_t phase_;
  const std::uint8_t* map_;
  std::int32_t w_, h_;
  const T* raw_;
  T* out_;
  std::uint8_t depth_, ch_;
  bool upsideDown_, bgr_;
  std::uint32_t workers_;
  Band band_ = nullptr;
  std::atomic<std::int64_t> refined_[kRing] = {};
  std::atomic<std::int64_t> chosen_[kRing] = {};
  std::atomic<std::int64_t> chosenCount_{0};
  std::atomic<std::int32_t> refineNext_{0}, chooseNext_{0};
  std::atomic<std::int32_t> edgeNext_{0};  // the one-pass edge-aware form's next row
};

}  // namespace

template <class T>
void DemosaicBuiltIn(Pipeline<T>& p, std::uint8_t phase, const std::uint8_t channelMap[16], std::uint8_t method,
                     std::int32_t w, std::int32_t h, const T* raw, T* out, bool inBands) {
  // An unknown phase has no entry in the channel map: leave the output alone rather
  // than read colours from past its end.
  if (phase > 3 || raw == nullptr || out == nullptr || channelMap == nullptr) return;

  const std::uint8_t depth = sizeof(T) == 1 ? 8 : p.bitDepth;
  const bool upsideDown = p.upsideDown != 0;
  const bool bgr = p.bgr != 0;
  if (inBands && (method == 1 || method == 2 || method == 3) && demosaic::WritableFrame(w, h, p.channels)) {
    MethodBands<T> bands(p, phase, channelMap, w, h, raw, out);
    if (method == 1) {
      bands.Vng();
    } else if (method == 2) {
      bands.Edge();
    } else {
      bands.Ahd();
    }
    return;
  }
  // Without the accelerated library the accelerated forms fall back to the built-in
  // methods they stand for (method 4 to the default), so the image never depends on it.
  switch (method) {
    case 1:
      DemosaicVng<T>(phase, channelMap, w, h, raw, out, depth, p.channels, upsideDown, p.useSimd != 0);
      break;
    case 2:
      DemosaicEdge<T>(phase, channelMap, w, h, raw, out, depth, p.channels, upsideDown, p.useSimd != 0);
      break;
    case 3:
      ReserveAhdScratch(p, w, 1);
      DemosaicAhd<T>(AhdScratchOf(p, w, 0), bgr, phase, channelMap, w, h, raw, out, depth, p.channels, upsideDown,
                     p.useSimd != 0);
      break;
    default:
      DemosaicRows(p, phase, channelMap, w, h, raw, out, 0, h);
      break;
  }
}

template <class T>
void Demosaic(Pipeline<T>& p, bool still, std::uint8_t phase, const std::uint8_t channelMap[16],
              std::uint8_t method, std::int32_t w, std::int32_t h, const T* raw, T* out) {
  if (DemosaicHooks(p, still, phase, w, h, raw, out)) return;
  DemosaicBuiltIn(p, phase, channelMap, method, w, h, raw, out);
}

#define VONDRA_DISPATCH_INSTANTIATE(T)                                                                              \
  template bool DemosaicHooks<T>(Pipeline<T>&, bool, std::uint8_t, std::int32_t, std::int32_t, const T*, T*);       \
  template void DemosaicRows<T>(Pipeline<T>&, std::uint8_t, const std::uint8_t[16], std::int32_t, std::int32_t,     \
                                const T*, T*, std::int32_t, std::int32_t);                                          \
  template void DemosaicBuiltIn<T>(Pipeline<T>&, std::uint8_t, const std::uint8_t[16], std::uint8_t, std::int32_t, \
                                   std::int32_t, const T*, T*, bool);                                               \
  template void Demosaic<T>(Pipeline<T>&, bool, std::uint8_t, const std::uint8_t[16], std::uint8_t, std::int32_t,   \
                            std::int32_t, const T*, T*);

VONDRA_DISPATCH_INSTANTIATE(std::uint8_t)
VONDRA_DISPATCH_INSTANTIATE(std::uint16_t)
#undef VONDRA_DISPATCH_INSTANTIATE

}  // namespace vondra
