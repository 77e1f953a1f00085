#include "pipeline/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include <sched.h>

#include "base/worker_guard.h"
#include "pipeline/color.h"
#include "pipeline/defects.h"
#include "pipeline/frame_stages.h"
#include "pipeline/level_range.h"
#include "pipeline/library_services.h"
#include "pipeline/pipeline_config.h"
#include "pipeline/settings_store.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tone.h"

namespace vondra {
namespace {

// Two matrices count as equal when no element differs by more than 2^-23.
constexpr double kMatrixTolerance = 1.1920928955078125e-7;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

template <class T>
LibraryServices& ServicesOf(const Pipeline<T>* pipeline) {
  return pipeline != nullptr && pipeline->services != nullptr ? *pipeline->services : DefaultLibraryServices();
}

template <class T>
void FillIdentity(SampleLut<T>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<T>(i);
}

// Fills the tables a new pipeline holds from the start; every stage has a published
// table set from here on (neutral until the settings are applied).
template <class T>
void FillCreationTables(Pipeline<T>& p) {
  for (std::size_t i = 0; i < Pipeline<T>::kLutSize; ++i) {
    const double v = static_cast<double>(i);
    p.lumaR[i] = v * 0.299;
    p.lumaG[i] = v * 0.587;
    p.lumaB[i] = v * 0.114;
  }
  for (int y = 0; y < 256; ++y) p.yExpand[y] = static_cast<std::int32_t>((y - 16) * 1.164);

  auto wb = std::make_shared<WhiteBalanceTables<T>>();
  for (auto& table : wb->wbLut) FillIdentity(table);
  p.wbTables.Store(std::move(wb));
  p.colourTables.Store(std::make_shared<ColourTables<T>>());
  auto tone = std::make_shared<ToneTables<T>>();
  FillIdentity(tone->toneLut);
  p.toneTables.Store(std::move(tone));
  p.curveTables.Store(std::make_shared<CurveTables<T>>());
  auto level = std::make_shared<LevelTables<T>>();
  for (auto& table : level->levelLut) FillIdentity(table);
  FillIdentity(level->levelLutGrey);
  p.levelTables.Store(std::move(level));
  p.pseudoTables.Store(std::make_shared<PseudoTables>());
}

// The derived curves a pipeline starts with, for models that take a tone curve in
// software.
template <class T>
void FillInitialCurves(Pipeline<T>& p) {
  const bool softwareTone = !p.model.HasIsp() || p.forceSoftIsp != 0;
  if (p.model.toneCurve == 0 || !softwareTone) return;
  PL_UpdateCurve(p);
}

template <class T>
void TakeSettingsRecord(Pipeline<T>& p, const PipelineSettings& given) {
  PipelineSettings record = given;
  PL_ClampSettings(p, record);
  {
    LockedSettings locked(p);
    *locked = record;
    p.reportedTime = locked->expoTime;
    p.reportedGain = locked->expoGain;
    p.aeFrameCount = 0;
    p.aeStatus = 0;
    p.aeCurThreshold = locked->aeThreshold;
  }
  PL_ApplySettings(p, true);
}

}  // namespace

template <class T>
std::uint32_t BandThreadCount(const Pipeline<T>& p, std::uint32_t processors) {
  // One worker per processor the services report, the frame driver's thread among them.
  if (p.model.Monochrome() || p.model.HasIsp() || p.bandThreadsAllowed == 0 || processors < 2) return 0;
  return std::min(processors - 1, BandBlock<T>::kMaxThreads);
}

template <class T>
std::int32_t FrameOutputWidth(const Pipeline<T>& p) {
  std::int32_t w = p.frameRoi != nullptr ? p.frameRoi->right - p.frameRoi->left : p.width;
  if (p.frameBin > 1) {
    w /= p.frameBin;
    w -= w & 1;
  }
  return w;
}

template <class T>
Pipeline<T>* PL_New(const PipelineParams& params) {
  LibraryServices& services = params.services != nullptr ? *params.services : DefaultLibraryServices();
  if (services.Wants(kTraceDebugClass)) {
    services.Printf("%s: ColorBGR = %s", "PL_New", params.bgr ? "true" : "false");
  }
  if (params.width < 1 || params.height < 1) return nullptr;
  // Without its model or the device's exposure range a pipeline cannot be set up.
  if (params.model == nullptr || params.expoRange == nullptr) return nullptr;
  if (params.outputKind > kOutputRgb64) return nullptr;
  std::uint8_t bitDepth = 8;
  if constexpr (sizeof(T) == 2) {
    // Only formats of 9 to 16 significant bits (and the 8-bit ones) fit the tables.
    if (params.pixelFormat >= kPipeline16BitDepth.size()) return nullptr;
    bitDepth = kPipeline16BitDepth[params.pixelFormat];
    if (bitDepth > 16) return nullptr;
  }

  std::unique_ptr<Pipeline<T>> owner(new Pipeline<T>());
  Pipeline<T>& p = *owner;
  p.hooks = params.hooks;
  p.services = &services;
  p.values = services.Values();

  const std::uint32_t flags = services.TraceFlags();
  p.useIpp = (flags & kTraceIpp) != 0;
  p.useSimd = (flags & kTraceSimd) != 0;
  const std::uint32_t ippLut = kTraceIpp | kTracePrivatePipeline;
  p.useIppLut = (flags & ippLut) == ippLut;
  p.model = *params.model;
  p.cfg = params.cfg;
  p.pixelFormat = params.pixelFormat;
  p.bitDepth = bitDepth;
  p.hwBlackBalance = params.hwBlackBalance;
  p.forceSoftIsp = params.forceSoftIsp;
  p.ispCurve = params.ispCurve;
  p.outputKind = params.outputKind;
  p.bayerPhase = params.bayerPhase;
  p.channels = ChannelsOfOutputKind(params.outputKind);
  p.useDeviceBrightness = params.useDeviceBrightness;
  p.antiShutterSupported = params.antiShutterSupported;
  p.dfcFlaggedFramesOnly = params.dfcFlaggedFramesOnly;
  p.bandThreadsAllowed = params.bandThreadsAllowed;
  PL_SetByteOrder(&p, params.bgr != 0);
  p.upsideDown = params.upsideDown;
  p.resolutionIndex = params.resolutionIndex;
  p.width = params.width;
  p.height = params.height;

  p.expoTimeMin = params.expoRange[0];
  p.expoTimeMax = params.expoRange[1];
  p.expoTimeDefault = params.expoRange[2];
  p.aeTimeMin = p.expoTimeMin;
  p.aeTimeMax = p.expoTimeMax;
  p.reportedTime = p.expoTimeDefault;
  p.aeGainMin = p.model.gainMin;
  p.aeGainMax = p.model.gainMax;

  bool active = false;
  for (int i = 0; i < 9; ++i) {
    p.colorMatrix[i] = params.colorMatrix[i];
    if (std::fabs(params.colorMatrix[i] - kIdentity[i]) > kMatrixTolerance) active = true;
  }
  p.matrixActive = active ? 1 : 0;

  // The measurement rectangles start as the centre fifth of the frame.
  Rect32 centre;
  centre.left = 2 * p.width / 5;
  centre.top = 2 * p.height / 5;
  centre.right = centre.left + p.width / 5;
  centre.bottom = centre.top + p.height / 5;
  p.aeRect = p.awbRect = p.abbRect = centre;

  for (int c = 0; c < 3; ++c) {
    p.wbGainInit[c] = params.wbGainInit[c];
    p.wbGain[c] = 256;
  }
  p.reportedGain = p.model.gainDefault;
  p.aeStable = -1;
  p.usmRadius = 2;
  if constexpr (sizeof(T) == 1) {
    p.hostLut = params.hostLut8;
  } else {
    p.hostLut = params.hostLut16;
  }

  {
    LockedSettings locked(p);
    PL_DefaultSettings(p, *locked);
    locked->enableMask = 255;
  }

  FillCreationTables(p);

  if constexpr (sizeof(T) == 2) {
    const bool sixteenBitOutput = p.outputKind == kOutputRgb48 || p.outputKind == kOutputRgb64 ||
                                  (p.outputKind == kOutputGrey16 && p.model.Monochrome());
    if (!sixteenBitOutput) {
      const std::size_t rowSamples = (std::size_t{p.channels} * static_cast<std::size_t>(p.width) + 1) & ~std::size_t{1};
      p.workBuffer.Allocate(rowSamples * static_cast<std::size_t>(p.height));
    }
  }
  // The accelerated stages allocate their scratch (ippWork) by the size of the frames
  // they meet, not up front for the model's largest frame.

  FillInitialCurves(p);

  if (params.settings != nullptr) {
    TakeSettingsRecord(p, *params.settings);
  } else {
    PL_LoadCfg(p);
  }

  const bool god = p.cfg != nullptr && p.cfg->God();
  if (p.values.frameRateHistogramV2 != 0 || god) {
    p.outputHistogramLimiter = std::make_unique<FrameRateLimiter>();
    p.outputHistogramLimiter->SetRate(p.values.frameRateHistogramV2 != 0 ? p.values.frameRateHistogramV2 : 6);
  }
  return owner.release();
}

template <class T>
void PL_SetByteOrder(Pipeline<T>* p, bool bgr) {
  if (p == nullptr) return;
  LibraryServices& services = ServicesOf(p);
  if (services.Wants(kTraceDebugClass)) {
    services.Printf("%s: ColorBGR = %s", "PL_SetByteOrder", bgr ? "true" : "false");
  }
  p->bgr = bgr ? 1 : 0;
  FillBayerChannelMap(bgr, p->channelMap);
}

template <class T>
void PL_Start(Pipeline<T>* p) {
  if (p == nullptr) return;
  // A second start would orphan running threads.
  if (p->bands.running.load() != 0) return;
  LibraryServices& services = ServicesOf(p);
  const std::uint32_t n = BandThreadCount(*p, services.ProcessorCount());
  if (n == 0) return;
  if (services.Wants(kTraceDebugClass)) services.Printf("%s: thread = %u", "PL_Start", n);

  BandBlock<T>& bands = p->bands;
  bands.running.store(1);
  bands.claim.store(0);
  bands.done.store(0);
  bands.doneEvent = std::make_unique<platform::Event>()  /* auto-reset, not signalled */;
  for (std::uint32_t i = 0; i < n; ++i) {
    bands.ctx[i] = BandContext<T>{p, i};
    try {
      bands.wake[i] = std::make_unique<platform::Event>()  /* auto-reset, not signalled */;
      bands.thread[i] = std::thread(threadBottom<T>, &bands.ctx[i]);
    } catch (const std::exception&) {
      // Bands 0 .. count - 1 always have a thread; the frame driver does the rest.
      bands.wake[i].reset();
      break;
    }
    ++bands.count;
  }
}

template <class T>
void PL_Stop(Pipeline<T>* p) {
  LibraryServices& services = ServicesOf(p);
  if (services.Wants(kTraceDebugClass)) services.Printf("%s", "PL_Stop");
  if (p == nullptr || p->bands.running.load() == 0) return;

  BandBlock<T>& bands = p->bands;
  bands.running.store(0);
  for (std::uint32_t i = 0; i < bands.count; ++i) {
    if (bands.thread[i].joinable()) {
      bands.wake[i]->Set();
      bands.thread[i].join();
    }
    bands.wake[i].reset();
  }
  bands.doneEvent.reset();

  for (std::uint32_t i = 0; i < BandBlock<T>::kMaxThreads; ++i) bands.ctx[i] = BandContext<T>{};
  bands.claim.store(0);
  bands.done.store(0);
  bands.passRows = 0;
  bands.chunkRows = 0;
  bands.count = 0;
  bands.mono = 0;
  for (auto& kind : p->lutSpecCache) {
    for (auto& spec : kind) spec.reset();
  }
}

template <class T>
void PL_Delete(Pipeline<T>* p) {
  LibraryServices& services = ServicesOf(p);
  if (services.Wants(kTraceDebugClass)) services.Printf("%s", "PL_Delete");
  if (p == nullptr) return;
  PL_Stop(p);
  PL_DefectClear(*p);
  delete p;
}

namespace {

// The passes of a frame follow each other within microseconds, while waking a sleeping
// thread costs tens of them on a busy or virtual machine: a band thread spins this long for
// the next pass, and the caller for the end of its pass, before sleeping on its event.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(100);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until ready() holds or the spin time is over.
template <class Ready>
void SpinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  do {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return;
      CpuRelax();
    }
  } while (std::chrono::steady_clock::now() < until);
}

// Claims and runs chunks of the pass in `bands` until none is left. A band thread that
// finishes the pass's last chunk sets the done event at once (the caller may start the
// next pass right after); true when the calling thread (`signal` false) finished it.
template <class T>
bool RunChunks(BandBlock<T>& bands, std::uint32_t worker, bool signal) {
  bool finishedPass = false;
  for (;;) {
    // The claim is the only way to a pass: a thread reads the pass's fields only while
    // it holds one of its chunks, and the caller rewrites them only once all are done.
    const std::uint64_t claimed = bands.claim.fetch_add(1, std::memory_order_acq_rel);
    const auto index = static_cast<std::uint32_t>(claimed);
    const auto chunks = static_cast<std::uint32_t>(claimed >> 32);
    if (index >= chunks) return finishedPass;
    const RowJob job = bands.job;
    const auto run = [&] {
      if (job.oncePerWorker) {
        job.run(job.context, 0, bands.passRows, index);
      } else {
        const std::uint32_t first = index * bands.chunkRows;
        job.run(job.context, first, std::min(bands.chunkRows, bands.passRows - first), worker);
      }
    };
    // A chunk that throws still counts as done: nobody is left waiting for the pass, and the
    // caller fails it once every chunk is in (its job's data is no longer in use then).
    if (const HRESULT why = RunWorker("band", run); FAILED(why)) {
      HRESULT none = S_OK;
      bands.failure.compare_exchange_strong(none, why);
    }
    if (bands.done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
      if (signal) {
        bands.doneEvent->Set();
      } else {
        finishedPass = true;
      }
    }
  }
}

template <class T>
bool OnCallersProcessor(const BandBlock<T>& bands) {
  const int caller = bands.callerCpu.load(std::memory_order_relaxed);
  return caller >= 0 && sched_getcpu() == caller;
}

}  // namespace

std::uint32_t BandChunkRows(std::uint32_t rows, std::uint32_t workers, std::uint32_t grainRows,
                            std::uint32_t fixedRows) {
  constexpr std::uint64_t kChunksPerWorker = 16;
  constexpr std::uint64_t kRowStep = 16;
  constexpr std::uint64_t kMaxChunks = 0xFFFF;
  auto roundUp = [](std::uint64_t v, std::uint64_t step) { return (v + step - 1) / step * step; };
  std::uint64_t chunk = fixedRows;
  if (chunk == 0) {
    const std::uint64_t parts = kChunksPerWorker * std::max<std::uint32_t>(workers, 1);
    chunk = roundUp((std::uint64_t{rows} + parts - 1) / parts, kRowStep);
    if (grainRows > 1) chunk = roundUp(chunk, grainRows);
  }
  chunk = std::max(chunk, (std::uint64_t{rows} + kMaxChunks - 1) / kMaxChunks);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(chunk, 1, std::max<std::uint32_t>(rows, 1)));
}

template <class T>
unsigned threadBottom(BandContext<T>* context) {
  Pipeline<T>& p = *context->pipeline;
  const std::uint32_t index = context->index;
  LibraryServices& services = ServicesOf(&p);
  if (services.Wants(kTraceDebugClass)) services.Printf("%s: <--", "threadBottom");
  BandBlock<T>& bands = p.bands;
  while (bands.running.load() != 0) {
    // A pass posted meanwhile is taken without sleeping: the event set right after posting
    // it lets the Wait through.
    SpinUntil([&bands] {
      const std::uint64_t claim = bands.claim.load(std::memory_order_acquire);
      return static_cast<std::uint32_t>(claim) < static_cast<std::uint32_t>(claim >> 32) || bands.running.load() == 0;
    });
    bands.wake[index]->Wait(platform::kInfinite);
    if (bands.running.load() == 0) break;
    // A thread woken on the processor the caller runs on could only take turns with it
    // there (on a busy machine the scheduler may put it there): it leaves the pass to
    // the others rather than hold the caller up or keep a chunk the frame then waits for.
    if (OnCallersProcessor(bands)) continue;
    // A thread woken late finds the pass taken by the others and sleeps again.
    RunChunks(bands, index, true);
  }
  if (services.Wants(kTraceDebugClass)) services.Printf("%s: -->", "threadBottom");
  return 0;
}

template <class T>
void PL_RunRows(Pipeline<T>& p, std::uint32_t rows, RowJob job) {
  BandBlock<T>& bands = p.bands;
  if (!bands.thread[0].joinable()) {
    job.run(job.context, 0, rows, bands.count);
    return;
  }
  const std::uint32_t workers = bands.count + 1;
  std::uint32_t chunks = workers;
  bands.chunkRows = rows;
  if (!job.oncePerWorker) {
    if (rows == 0) return;
    bands.chunkRows = BandChunkRows(rows, workers, job.grainRows, p.bandChunkRows);
    chunks = (rows + bands.chunkRows - 1) / bands.chunkRows;
  }
  bands.job = job;
  bands.passRows = rows;
  bands.callerCpu.store(job.oncePerWorker ? -1 : sched_getcpu(), std::memory_order_relaxed);
  bands.done.store(0, std::memory_order_relaxed);
  bands.claim.store(std::uint64_t{chunks} << 32, std::memory_order_release);
  // A thread more than there are chunks to share would only wake to find none.
  for (std::uint32_t i = 0; i < bands.count && i + 1 < chunks; ++i) bands.wake[i]->Set();
  if (!RunChunks(bands, bands.count, false)) {
    SpinUntil([&bands, chunks] { return bands.done.load(std::memory_order_acquire) >= chunks; });
    bands.doneEvent->Wait(platform::kInfinite);
  }
  bands.job = RowJob{};
  // A chunk that threw on a band thread fails the pass here, on the thread that asked for it.
  if (const HRESULT why = bands.failure.exchange(S_OK); FAILED(why)) {
    if (why == E_OUTOFMEMORY) throw std::bad_alloc();
    throw std::runtime_error("a band of the frame failed");
  }
}

namespace {

template <class T>
struct BandPass {
  Pipeline<T>* pipeline;
  T* out;
  std::size_t pitch;
  BandWork<T> work;
  const BandSteps<T>* steps;
};

template <class T>
void RunBandPass(void* context, std::uint32_t first, std::uint32_t rows, std::uint32_t worker) {
  const auto& pass = *static_cast<const BandPass<T>*>(context);
  T* out = pass.out + static_cast<std::size_t>(first) * pass.pitch;
  const BandSteps<T>* steps = pass.steps;
  if (steps == nullptr || (steps->before == nullptr && steps->after == nullptr)) {
    pass.work(*pass.pipeline, out, first, rows, worker);
    return;
  }
  const std::uint32_t slice = steps->sliceRows != 0 ? steps->sliceRows : BandSliceRows(pass.pitch * sizeof(T));
  T* scratch = steps->scratch != nullptr ? steps->scratch[worker] : nullptr;
  for (std::uint32_t done = 0; done < rows; done += slice) {
    const std::uint32_t n = std::min(slice, rows - done);
    T* at = scratch != nullptr ? scratch : out + static_cast<std::size_t>(done) * pass.pitch;
    if (steps->before != nullptr) steps->before(steps->context, at, first + done, n);
    pass.work(*pass.pipeline, at, first + done, n, worker);
    if (steps->after != nullptr) steps->after(steps->context, at, first + done, n);
  }
}

}  // namespace

std::uint32_t BandSliceRows(std::size_t pitchBytes) {
  constexpr std::size_t kSliceBytes = 256 * 1024;
  return static_cast<std::uint32_t>(std::max<std::size_t>(2, kSliceBytes / std::max<std::size_t>(pitchBytes, 1)));
}

template <class T>
void PL_RunBands(Pipeline<T>& p, T* out, std::uint32_t height, std::size_t pitch, const BandSteps<T>* steps) {
  BandBlock<T>& bands = p.bands;
  bands.mono = p.frame.settings.monochrome != 0 ? 1 : 0;
  // Bands count into their worker's arrays slice by slice.
  if (p.histogramNow != 0) {
    for (std::uint32_t k = 0; k <= std::min<std::uint32_t>(bands.count, BandBlock<T>::kMaxThreads); ++k) {
      for (auto& counts : p.histogramCounts[k]) std::fill(std::begin(counts), std::end(counts), 0u);
    }
  }
  BandPass<T> pass{&p, out, pitch, bands.work != nullptr ? bands.work : &ProcessBandStages<T>, steps};
  // Chunks of whole slices keep every slice but a frame's last one full.
  const std::uint32_t slice = steps == nullptr || (steps->before == nullptr && steps->after == nullptr) ? 0
                              : steps->sliceRows != 0 ? steps->sliceRows
                                                      : BandSliceRows(pitch * sizeof(T));
  PL_RunRows(p, height, RowJob{&RunBandPass<T>, &pass, slice});
  if (bands.thread[0].joinable() && p.histogramNow != 0) SumBandHistograms(p);
}

template <class T>
void ProcessBandStages(Pipeline<T>& p, T* out, std::uint32_t firstRow, std::uint32_t rows, std::uint32_t worker) {
  const std::int32_t w = FrameOutputWidth(p);
  const bool grey = p.bands.mono != 0;
  if (p.frameRoi == nullptr && p.frame.settings.vignetEnable != 0 && !p.vignetRadius.empty() &&
      !p.vignetGain.empty()) {
    VignetCorrect(p, out, w, rows, p.vignetRadius.data() + static_cast<std::size_t>(firstRow) * w);
  }
  ColorStage(p, out, w, rows);
  if (p.histogramNow != 0) FrameHistograms(p, grey, out, w, rows, false, p.histogramCounts[worker], true);
  if ((p.model.flags & model_flags::kHardwareLevelRange) == 0) LevelRangeStage(p, out, w, rows, worker, grey);
  ToneStage(p, out, w, rows, worker, grey);
}

#define VONDRA_PIPELINE_INSTANTIATE(T)                                                        \
  template Pipeline<T>* PL_New<T>(const PipelineParams&);                                     \
  template void PL_Start<T>(Pipeline<T>*);                                                    \
  template void PL_Stop<T>(Pipeline<T>*);                                                     \
  template void PL_Delete<T>(Pipeline<T>*);                                                   \
  template void PL_SetByteOrder<T>(Pipeline<T>*, bool);                                       \
  template unsigned threadBottom<T>(BandContext<T>*);                                         \
  template void PL_RunBands<T>(Pipeline<T>&, T*, std::uint32_t, std::size_t, const BandSteps<T>*); \
  template void PL_RunRows<T>(Pipeline<T>&, std::uint32_t, RowJob);                           \
  template void ProcessBandStages<T>(Pipeline<T>&, T*, std::uint32_t, std::uint32_t, std::uint32_t); \
  template std::uint32_t BandThreadCount<T>(const Pipeline<T>&, std::uint32_t);               \
  template std::int32_t FrameOutputWidth<T>(const Pipeline<T>&);

VONDRA_PIPELINE_INSTANTIATE(std::uint8_t)
VONDRA_PIPELINE_INSTANTIATE(std::uint16_t)
#undef VONDRA_PIPELINE_INSTANTIATE

}  // namespace vondra
