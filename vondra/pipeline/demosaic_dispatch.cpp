#include "pipeline/demosaic_dispatch.h"

#include <algorithm>
#include <atomic>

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
    Run(&EdgeGreenBand);
    Run(&EdgeColourBand);
  }
  void Ahd() {
    ReserveAhdScratch(p_, w_, workers_);
    Run(&BorderBand);
    Run(&AhdSelectBand);
    for (auto& done : refined_) done.store(0, std::memory_order_relaxed);
    Run(&AhdRefineBand, true);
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
  static void EdgeGreenBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicEdgeGreenRows<T>(m.phase_, m.map_, m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1,
                             m.p_.useSimd != 0);
  }
  static void EdgeColourBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicEdgeColourRows<T>(m.phase_, m.map_, m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1,
                              m.p_.useSimd != 0);
  }
  static void BorderBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t) {
    DemosaicBorderRows<T>(m.phase_, m.map_, m.raw_, m.out_, m.w_, m.h_, m.depth_, m.ch_, m.upsideDown_, y0, y1);
  }
  static void AhdSelectBand(MethodBands& m, std::int32_t y0, std::int32_t y1, std::uint32_t worker) {
    DemosaicAhdSelectRows<T>(AhdScratchOf(m.p_, m.w_, m.workers_ == 1 ? 0 : worker), m.bgr_, m.phase_, m.map_,
                             m.w_, m.h_, m.raw_, m.out_, m.depth_, m.ch_, m.upsideDown_, y0, y1);
  }

  // The refinement as a wavefront: worker k takes interior rows 2 + k, 2 + k + n, ... and
  // refines each in chunks, each chunk once the row above has refined one column past
  // it. refined_[k] holds y * stride + c: worker k has refined its rows up to y and
  // columns below c of row y. The rows are not cut: every part k runs once. A
  // worker that must wait spins briefly, then sleeps until the row above moves on, so
  // on a busy machine the CPU goes to the worker that lags rather than to the waiters.
  static constexpr std::int32_t kChunk = 128;
  static constexpr int kSpins = 256;
  static void AhdRefineBand(MethodBands& m, std::int32_t, std::int32_t, std::uint32_t worker) {
    const std::uint32_t n = m.workers_;
    const std::uint32_t k = n == 1 ? 0 : worker;
    const std::int64_t stride = static_cast<std::int64_t>(m.w_) + 1;
    for (std::int32_t y = 2 + static_cast<std::int32_t>(k); y <= m.h_ - 3; y += static_cast<std::int32_t>(n)) {
      const std::atomic<std::int64_t>& above = m.refined_[static_cast<std::uint32_t>(y - 3) % n];
      for (std::int32_t x0 = 0; x0 < m.w_; x0 += kChunk) {
        const std::int32_t x1 = std::min(m.w_, x0 + kChunk);
        if (y > 2 && n > 1) {
          // Column x1 of the row above, or the whole row when the chunk ends the row.
          const std::int64_t need = (y - 1) * stride + (x1 >= m.w_ ? stride : std::min<std::int64_t>(x1 + 1, m.w_));
          std::int64_t seen = above.load(std::memory_order_acquire);
          for (int spins = 0; seen < need && spins < kSpins; ++spins) seen = above.load(std::memory_order_acquire);
          while (seen < need) {
            above.wait(seen, std::memory_order_acquire);
            seen = above.load(std::memory_order_acquire);
          }
        }
        DemosaicAhdRefineRow<T>(m.bgr_, m.phase_, m.map_, m.w_, m.h_, m.out_, m.depth_, m.ch_, m.upsideDown_, y, x0,
                                x1, m.p_.useSimd != 0);
        m.refined_[k].store(y * stride + (x1 >= m.w_ ? stride : x1), std::memory_order_release);
        m.refined_[k].notify_all();
      }
    }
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
  std::atomic<std::int64_t> refined_[BandBlock<T>::kMaxThreads + 1] = {};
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
      DemosaicAhd<T>(AhdScratchOf(p, w, 0), bgr, phase, channelMap, w, h, raw, out, depth, p.channels, upsideDown);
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
