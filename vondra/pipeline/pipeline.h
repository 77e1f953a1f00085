// The image pipeline object: one class template over the sample type. Pipeline<uint8_t>
// serves frames of at most 8 bits per sample, Pipeline<uint16_t> deeper ones. It holds
// the settings record, the state and tables of every stage, its working buffers, the
// band threads that share the colour stages of a frame, the hooks back into the camera's
// control layer and the locks that guard what the caller's thread shares with the
// pipeline thread.
//
// The object is a plain record that the stage files of this folder work on; its members
// are grouped by the stage that owns them. The settings record and its lock are private:
// the record is reached only through a LockedSettings, which holds the lock, and a
// frame's stages read the copy in `frame`. Code outside this folder uses the setters and
// readers of settings_access.h (and the PL_ setters of the stage headers), which take
// the lock inside. Lifecycle: PL_New, PL_Start, PL_Stop, PL_Delete. A pipeline
// processes one frame at a time; PL_New/PL_Start/PL_Stop/PL_Delete must not overlap a
// frame driver on the same pipeline.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernels/bayer.h"
#include "pipeline/aligned_buffer.h"
#include "pipeline/frame_rate_limiter.h"
#include "pipeline/library_services.h"
#include "pipeline/pipeline_model.h"
#include "pipeline/pipeline_settings.h"
#include "pipeline/pipeline_types.h"
#include "pipeline/stage_tables.h"
#include "platform/event.h"
#include "platform/wintypes.h"

namespace vondra {

class LibraryServices;
class SettingsStore;

template <class T>
struct Pipeline;
template <class T>
class LockedSettings;

// The work a band does on one chunk of a pass: `rows` rows of the output starting at
// `out`, which is row `firstRow` of the output buffer. `worker` is the thread's index
// (from 0 for the band threads, bands.count for the thread that runs the frame driver).
template <class T>
using BandWork = void (*)(Pipeline<T>& pipeline, T* out, std::uint32_t firstRow, std::uint32_t rows,
                          std::uint32_t worker);

// A pass over rows shared by the band threads and the calling thread. The rows are cut
// into chunks that the threads claim one after another, so a thread the machine holds
// back leaves its share to the others: `run` gets rows [first, first + rows) of one
// chunk and the worker index of the thread that runs it (band threads from 0, bands.count
// the caller); a worker runs one chunk at a time, so per-worker state needs no lock.
// Chunks may run in any order and at once: a job must not lean on rows another chunk
// of the same pass writes.
struct RowJob {
  void (*run)(void* context, std::uint32_t first, std::uint32_t rows, std::uint32_t worker) = nullptr;
  void* context = nullptr;
  // Chunks are cut to a multiple of this many rows when the pass picks their size (a
  // band pass's slice); 0 or 1: any.
  std::uint32_t grainRows = 0;
  // For a job whose parts wait on each other (a wavefront): `run` is called once for
  // every part 0..bands.count, all at once, each with every row and the part as
  // `worker`; nothing is cut into chunks.
  bool oncePerWorker = false;
};

// Rows per chunk of a pass over `rows` rows shared by `workers` threads when the pass
// picks the size: about 16 chunks per worker, a multiple of 16 rows (whole Bayer tiles)
// and of `grainRows`. `fixedRows`, when not 0, is taken as it stands (tests). Never
// more than 65535 chunks.
std::uint32_t BandChunkRows(std::uint32_t rows, std::uint32_t workers, std::uint32_t grainRows,
                            std::uint32_t fixedRows = 0);

// Steps a chunk runs on its own rows around the colour stages (`work`) of a pass: `before`
// fills the rows (the demosaic), `after` takes them on (the 16-to-8 output). Either may
// be null. With a step the chunk runs in slices of `sliceRows` rows (0: a size that keeps
// a slice in the core's cache), each through before, the stages and after, so the rows
// are read back while still cached. `out` is where the slice's rows are: the output
// image's rows, or with `scratch` set the worker's scratch block (sliceRows rows), when
// nothing reads the image after the pass.
template <class T>
struct BandSteps {
  void (*before)(void* context, T* out, std::uint32_t firstRow, std::uint32_t rows) = nullptr;
  void (*after)(void* context, const T* out, std::uint32_t firstRow, std::uint32_t rows) = nullptr;
  void* context = nullptr;
  std::uint32_t sliceRows = 0;
  T* const* scratch = nullptr;  // per worker (0..bands.count)
};

// Rows per slice of a band pass over rows of `pitchBytes` bytes: about 256 KiB, at least 2.
std::uint32_t BandSliceRows(std::size_t pitchBytes);

template <class T>
struct BandContext {
  Pipeline<T>* pipeline = nullptr;
  std::uint32_t index = 0;
};

// The band threads and the hand-over of one pass.
template <class T>
struct BandBlock {
  // Band threads besides the thread that runs the frame driver: 16 workers at most.
  static constexpr std::uint32_t kMaxThreads = 15;
  std::atomic<std::uint8_t> running{0};  // band threads keep running while set
  // The pass being run: (chunks << 32) | next chunk to claim. Claims past the last chunk
  // are void; a new pass stores a fresh word.
  std::atomic<std::uint64_t> claim{0};
  std::atomic<std::uint32_t> done{0};  // chunks of this pass finished
  std::atomic<HRESULT> failure{S_OK};  // what a chunk on a band thread threw, for the caller
  // The processor the calling thread ran on when it posted the pass; -1: every band thread
  // takes part (a pass whose parts must all run at once, or the processor unknown).
  std::atomic<int> callerCpu{-1};
  // The pass's rows and rows per chunk: written by the calling thread before it stores
  // `claim`, read by a thread only while it holds a chunk of the pass.
  std::uint32_t passRows = 0;
  std::uint32_t chunkRows = 0;
  std::uint32_t count = 0;  // band threads started: 0 .. kMaxThreads
  std::uint8_t mono = 0;                   // grey output in this pass
  BandContext<T> ctx[kMaxThreads];
  std::unique_ptr<platform::Event> wake[kMaxThreads];
  std::thread thread[kMaxThreads];
  std::unique_ptr<platform::Event> doneEvent;  // set by the band thread that ends a pass
  // What a band does; null: the colour stages of the frame sequence. Tests put a spy here.
  BandWork<T> work = nullptr;
  RowJob job;  // the pass being run
};

// One prepared defect list per (array, table index).
struct DefectCacheEntry {
  std::int32_t count = 0;
  Rect32 rect;  // the crop the entries were prepared for
  std::size_t capacity = 0;
  std::unique_ptr<DefectEntry[]> entries;
};

// Frame size of one correction kind's data and of its running calibration (0 x 0: none).
// Data are applied only to frames of their own size; a calibration that sees a frame of
// another size starts over.
struct CorrectionSize {
  std::int32_t dataWidth = 0, dataHeight = 0;
  std::int32_t calWidth = 0, calHeight = 0;
};

template <class T>
struct Pipeline {
  static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>);
  // Entries of the tables indexed by a sample value.
  static constexpr std::size_t kLutSize = kLutEntries<T>;
  using Lut = SampleLut<T>;

  Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // --- band threads ----------------------------------------------------------------------
  BandBlock<T> bands;
  // Accelerated LUT descriptors per LUT kind (0 tone, 1 curve, 2 level range) and
  // worker (band threads, then bands.count the frame driver's thread).
  std::shared_ptr<IppLutSpec> lutSpecCache[3][BandBlock<T>::kMaxThreads + 1];
  std::shared_ptr<IppLutSpec> rawLutSpec;

  // --- identity and format -------------------------------------------------------------
  std::uint8_t bitDepth = 0;
  std::uint8_t pixelFormat = 0;
  std::uint8_t bayerPhase = 0;
  std::uint32_t outputKind = 0;
  std::uint8_t channels = 0;
  std::uint8_t bgr = 0;
  // Bayer phases are BayerOrder codes (kernels/bayer.h); the map gives the output sample
  // index of the colour at column x, row y at BayerMapIndex(phase, x, y).
  std::uint8_t channelMap[16] = {};
  std::uint8_t upsideDown = 0;
  std::uint8_t hwBlackBalance = 0;
  std::uint8_t forceSoftIsp = 0;
  std::uint8_t ispCurve = 0;
  std::uint8_t useDeviceBrightness = 0;
  std::uint8_t antiShutterSupported = 0;
  std::uint8_t dfcFlaggedFramesOnly = 0;
  std::uint8_t bandThreadsAllowed = 0;
  std::uint32_t resolutionIndex = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  PipelineModel model;
  SettingsStore* cfg = nullptr;          // owned by the camera; may be null
  LibraryServices* services = nullptr;   // never null after PL_New
  LibraryValues values;                  // library configuration at creation

  // Trace-flag bits copied at creation.
  std::uint8_t useIpp = 0;
  std::uint8_t useSimd = 0;
  std::uint8_t useIppLut = 0;

  // --- frame being processed (frame drivers) --------------------------------------
  const Rect32* frameRoi = nullptr;
  Rect32 frameRoiStorage;  // frameRoi points here while a cropped frame runs
  std::uint8_t frameBin = 0;

  // --- white and black balance ------------------------------------------------------
  // Gains under the settings lock; the one-shot requests are set by the caller's thread and
  // taken by the pipeline thread.
  std::int32_t wbGain[3] = {};
  std::int32_t wbGainInit[3] = {};
  Published<WhiteBalanceTables<T>> wbTables;
  std::atomic<std::uint8_t> awbRequest{0};
  std::atomic<std::uint8_t> abbRequest{0};
  Rect32 awbRect;
  Rect32 abbRect;
  std::uint8_t awbRectSet = 0;
  std::uint8_t abbRectSet = 0;
  std::uint32_t awbMark = 0;

  // --- hue, saturation and colour matrix --------------------------------------------
  double colorMatrix[9] = {};  // set by the control layer, read by PL_UpdateColorMatrix
  std::uint8_t matrixActive = 0;
  Published<ColourTables<T>> colourTables;

  // --- tone curve and look-up tables ------------------------------------------------
  Published<ToneTables<T>> toneTables;
  const std::uint8_t* userCurve8 = nullptr;    // caller's tables, not owned
  const std::uint16_t* userCurve16 = nullptr;
  Published<CurveTables<T>> curveTables;
  const T* hostLut = nullptr;  // the control layer's raw table, not owned
  std::uint32_t rawLutGeneration = 0;

  // --- level range -------------------------------------------------------------------
  Published<LevelTables<T>> levelTables;

  // --- pseudo colour ------------------------------------------------------------------
  Published<PseudoTables> pseudoTables;

  // --- the table and settings snapshot of the frame in the driver (pipeline and band
  // threads) -------------------------------------------------------------------------
  FrameTables<T> frame;

  // --- exposure and auto exposure (guarded by the settings lock) -------------------
  std::uint32_t expoTimeMin = 0;
  std::uint32_t expoTimeMax = 0;
  std::uint32_t expoTimeDefault = 0;
  std::uint32_t aeTimeMin = 0;
  std::uint32_t aeTimeMax = 0;
  std::uint16_t aeGainMin = 0;
  std::uint16_t aeGainMax = 0;
  std::uint32_t reportedTime = 0;
  std::uint16_t reportedGain = 0;
  std::uint32_t aeFrameCount = 0;
  std::uint32_t aeOverPolicy = 0;
  // Reset by host threads (defaults, presets) while the pipeline thread reads it per frame.
  std::atomic<std::uint32_t> aeCurThreshold{0};
  std::uint32_t aeStatus = 0;
  std::int32_t aeStable = 0;
  std::int32_t aeRefBri[4] = {};
  std::uint32_t aeRefTime[4] = {};
  std::int32_t aeRefGain[4] = {};
  std::int32_t aeLastBri = 0;
  Rect32 aeRect;
  std::uint8_t aeRectSet = 0;
  std::array<std::uint32_t, kLutSize> aeHistogram{};

  // --- statistics, notification and marker stages ----------------------------------
  std::uint8_t histogramNow = 0;      // histograms are counted in this frame
  // Bit 0 one histogram, bit 1 every frame; set by the host, the one-shot bit cleared by the
  // pipeline thread as it takes the request.
  std::atomic<std::uint8_t> histogramRequest{0};
  std::uint8_t aeRectBlink = 0;
  std::uint32_t blinkCount = 0;
  float histograms[4][256] = {};                  // published: luminance, R, G, B (histogramLock)
  std::uint32_t histogramCounts[BandBlock<T>::kMaxThreads + 1][4][256] = {};  // per worker while a frame runs

  // --- flat-field, dark-field and fixed-pattern-noise correction -------------------
  std::uint8_t ffcOn = 0, ffcReady = 0, ffcCalibrating = 0, ffcTarget = 0, ffcCount = 0;
  std::uint8_t dfcOn = 0, dfcReady = 0, dfcCalibrating = 0, dfcTarget = 0, dfcCount = 0;
  std::uint8_t fpncOn = 0, fpncReady = 0, fpncCalibrating = 0, fpncTarget = 0, fpncCount = 0;
  std::vector<std::uint32_t> ffcAccum;
  std::vector<std::uint32_t> ffcGain;
  std::vector<std::uint32_t> ffcGainRgb[3];
  std::vector<std::uint32_t> dfcAccum;
  AlignedBuffer<T> dfcDark;
  std::vector<std::uint8_t> dfcDarkRgb[3];
  std::vector<std::uint32_t> fpncAccum;
  AlignedBuffer<std::int32_t> fpncOffset;
  std::vector<std::int32_t> fpncOffsetRgb[3];
  CorrectionSize ffcSize, dfcSize, fpncSize;  // under the kind's lock

  // --- defective pixels ------------------------------------------------------------
  DefectCacheEntry defectCache[2][32];  // under defectLock
  std::vector<std::pair<std::uint16_t, std::uint16_t>> hotPixels;  // under dfcLock

  // --- sharpening and vignetting --------------------------------------------------
  std::vector<std::int32_t> vignetRadius;  // width x height, allocated by the control layer
  std::vector<double> vignetGain;          // one gain per whole radius
  std::int32_t usmStrength = 0;
  std::int32_t usmRadius = 0;
  std::int32_t usmThreshold = 0;
  AlignedBuffer<T> usmCopy;
  AlignedBuffer<T> usmBlur;
  AlignedBuffer<T> usmTemp;
  AlignedBuffer<std::uint8_t> usmSpec;
  std::int32_t usmSpecRadius = 0;
  std::int32_t usmSpecWidth = 0;
  std::int32_t usmSpecHeight = 0;
  AlignedBuffer<T> usmIppIn3;
  AlignedBuffer<T> usmIppOut3;

  // --- demosaic (method-3 planes, allocated on first use) --------------------------
  AlignedBuffer<T> ahdPlaneH, ahdPlaneV, ahdYuvH, ahdYuvV;
  AlignedBuffer<T> ahdTolLuma, ahdTolChroma, ahdHomH, ahdHomV;

  // --- mirror and rotation ---------------------------------------------------------
  AlignedBuffer<std::uint8_t> rotateBuffer;

  // --- tables filled at creation ---------------------------------------------------
  std::array<double, kLutSize> lumaR{};
  std::array<double, kLutSize> lumaG{};
  std::array<double, kLutSize> lumaB{};
  std::array<std::int32_t, 256> yExpand{};

  // --- callbacks installed by the control layer ------------------------------------
  // The frame and demosaic hooks (and their contexts) are guarded by the settings lock:
  // set through PL_SetFrameHook / PL_SetDemosaicHook, read through TakeInstalledHooks.
  HistogramCallback histogramCallback = nullptr;
  void* histogramContext = nullptr;
  OutputHistogramCallback outputHistogramCallback = nullptr;
  void* outputHistogramContext = nullptr;
  std::unique_ptr<FrameRateLimiter> outputHistogramLimiter;
  DemosaicHook demosaicHook = nullptr;
  void* demosaicContext = nullptr;
  FrameHook frameHook = nullptr;
  void* frameHookContext = nullptr;

  // --- buffers ------------------------------------------------------------------------
  // 16-bit pipeline with an 8-bit output kind: the 16-bit image the stages work on.
  AlignedBuffer<std::uint16_t> workBuffer;
  // Scratch of accelerated stages, allocated by the stage that needs it.
  AlignedBuffer<std::uint8_t> ippWork[2];
  // Per worker: the slice a fused band pass works in instead of workBuffer.
  AlignedBuffer<T> bandScratch[BandBlock<T>::kMaxThreads + 1];
  T* bandScratchRows[BandBlock<T>::kMaxThreads + 1] = {};
  std::uint32_t bandSliceRows = 0;  // rows per slice of a band pass; 0: BandSliceRows
  std::uint32_t bandChunkRows = 0;  // rows per chunk of a pass; 0: BandChunkRows picks

  PipelineHooks hooks;

  // Plain locks; no operation holds two at once (the settings lock below included).
  std::mutex histogramLock;  // published histograms
  std::mutex ffcLock;
  std::mutex dfcLock;
  std::mutex fpncLock;
  std::mutex defectLock;  // the prepared defect cache: grab thread against PL_DefectClear

  // A copy of the settings record, taken under the settings lock (which the caller must
  // not hold).
  PipelineSettings SettingsCopy() const {
    std::lock_guard<std::mutex> lock(settingsLock_);
    return settings_;
  }

 private:
  friend class LockedSettings<T>;
  // The settings record, written by the caller's thread and the auto exposure.
  PipelineSettings settings_{};
  // Guards the record and, beside it, the auto-exposure state, gains, rectangles, host
  // table, vignetting tables and the frame and demosaic hooks.
  mutable std::mutex settingsLock_;
};

// The settings lock, held for the object's life, and the settings record reached
// meanwhile: the one way to the record besides a frame's copy. Nothing that takes the
// settings lock may be called while one is alive.
template <class T>
class LockedSettings {
 public:
  explicit LockedSettings(Pipeline<T>& pipeline) : lock_(pipeline.settingsLock_), record_(pipeline.settings_) {}
  LockedSettings(const LockedSettings&) = delete;
  LockedSettings& operator=(const LockedSettings&) = delete;

  PipelineSettings& operator*() const { return record_; }
  PipelineSettings* operator->() const { return &record_; }

 private:
  std::lock_guard<std::mutex> lock_;
  PipelineSettings& record_;
};

// --- lifecycle ---------------------------------------------------------------------------

// A new pipeline, or null when width or height is below 1 or the record lacks its model
// or exposure range. Throws std::bad_alloc when memory runs out.
template <class T>
Pipeline<T>* PL_New(const PipelineParams& params);
// Starts a band thread per processor past the first, at most kMaxThreads (by processor count
// and model); nothing when started.
template <class T>
void PL_Start(Pipeline<T>* pipeline);
// Stops and joins the band threads. Null and never-started pipelines are accepted.
template <class T>
void PL_Stop(Pipeline<T>* pipeline);
// Stops the band threads and frees the pipeline with all it owns. Null is accepted.
template <class T>
void PL_Delete(Pipeline<T>* pipeline);
// Output byte order (BGR when set) and the channel map that follows from it.
template <class T>
void PL_SetByteOrder(Pipeline<T>* pipeline, bool bgr);

// The current table sets of every stage and a copy of the settings, taken by a frame
// driver before its first stage. Takes the settings lock: callers must not hold it.
template <class T>
FrameTables<T> TakeFrameTables(Pipeline<T>& pipeline) {
  FrameTables<T> frame{pipeline.wbTables.Load(),   pipeline.colourTables.Load(), pipeline.toneTables.Load(),
                       pipeline.curveTables.Load(), pipeline.levelTables.Load(),  pipeline.pseudoTables.Load()};
  LockedSettings locked(pipeline);
  frame.settings = *locked;
  frame.hostLut = pipeline.hostLut;
  return frame;
}

// The black-balance offsets a measurement of the running frame just set, into the
// frame's copy: the frame subtracts them at once.
template <class T>
void TakeFrameBlackLevels(Pipeline<T>& pipeline) {
  LockedSettings locked(pipeline);
  for (int c = 0; c < 3; ++c) pipeline.frame.settings.blackLevel[c] = locked->blackLevel[c];
}

// The frame and demosaic hooks in force, copied under the settings lock so that they run
// without it (a hook may call back into the library).
struct InstalledHooks {
  FrameHook frame = nullptr;
  void* frameContext = nullptr;
  DemosaicHook demosaic = nullptr;
  void* demosaicContext = nullptr;
};

template <class T>
InstalledHooks TakeInstalledHooks(Pipeline<T>& pipeline) {
  LockedSettings locked(pipeline);
  return {pipeline.frameHook, pipeline.frameHookContext, pipeline.demosaicHook, pipeline.demosaicContext};
}

// Band-thread body.
template <class T>
unsigned threadBottom(BandContext<T>* context);

// One pass of the post-demosaic stages over an output image of `height` rows of
// `pitch` samples, in chunks shared by the band threads and the calling thread; returns
// when every chunk is done. Without band threads the calling thread does every row in
// one call. `steps`, when given, run in each chunk before and after its stages.
template <class T>
void PL_RunBands(Pipeline<T>& pipeline, T* out, std::uint32_t height, std::size_t pitch,
                 const BandSteps<T>* steps = nullptr);

// Runs `job` over `rows` rows in chunks claimed by the band threads and the calling
// thread (see RowJob); returns when all are done.
template <class T>
void PL_RunRows(Pipeline<T>& pipeline, std::uint32_t rows, RowJob job);

// The colour stages of one band (vignetting, colour, histograms, level range, tone).
template <class T>
void ProcessBandStages(Pipeline<T>& pipeline, T* out, std::uint32_t firstRow, std::uint32_t rows,
                       std::uint32_t worker);

// Band threads PL_Start would run with `processors` logical processors: processors - 1, at
// most BandBlock::kMaxThreads.
template <class T>
std::uint32_t BandThreadCount(const Pipeline<T>& pipeline, std::uint32_t processors);

// Width of the output image of the current frame: the region of interest or the frame,
// divided by a bin factor above 1 and made even.
template <class T>
std::int32_t FrameOutputWidth(const Pipeline<T>& pipeline);

// Row pitch of an output image, in samples of T: rows padded to a multiple of 4 bytes.
template <class T>
constexpr std::size_t OutputRowPitch(std::int32_t width, std::uint32_t channels) {
  const std::size_t samples = static_cast<std::size_t>(width < 0 ? 0 : width) * channels;
  return sizeof(T) == 1 ? (samples + 3) & ~std::size_t{3} : (samples + 1) & ~std::size_t{1};
}

// Owning handle for code that wants RAII around PL_New/PL_Delete.
template <class T>
struct PipelineDeleter {
  void operator()(Pipeline<T>* pipeline) const { PL_Delete(pipeline); }
};
template <class T>
using PipelinePtr = std::unique_ptr<Pipeline<T>, PipelineDeleter<T>>;

extern template Pipeline<std::uint8_t>* PL_New<std::uint8_t>(const PipelineParams&);
extern template Pipeline<std::uint16_t>* PL_New<std::uint16_t>(const PipelineParams&);
extern template void PL_Start<std::uint8_t>(Pipeline<std::uint8_t>*);
extern template void PL_Start<std::uint16_t>(Pipeline<std::uint16_t>*);
extern template void PL_Stop<std::uint8_t>(Pipeline<std::uint8_t>*);
extern template void PL_Stop<std::uint16_t>(Pipeline<std::uint16_t>*);
extern template void PL_Delete<std::uint8_t>(Pipeline<std::uint8_t>*);
extern template void PL_Delete<std::uint16_t>(Pipeline<std::uint16_t>*);

}  // namespace vondra
