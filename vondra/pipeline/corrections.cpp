/*
 * Calibrates, stores, loads and applies three per-sample corrections: a gain, a dark value to
 * subtract and a signed offset. CorrectionState refers to the pipeline fields of one kind, so
 * status, calibration, import and export are written once and the PL_ functions mostly just choose
 * the kind. A calibration goes from a Once call through Accumulate, frame by frame up to the
 * target, to a finishing step that turns the sums into tables. Apply functions use tables only
 * while the kind is on, ready and of the frame's size. Each kind has its own mutex, and hooks run
 * after it is released.
 */
#include "pipeline/corrections.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "kernels/bayer.h"
#include "kernels/pixel_kernels.h"
#include "pipeline/correction_file.h"
#include "pipeline/defects.h"
#include "pipeline/library_services.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

// SetStatus must tell this value from the target form, which also has 0xFF in its top byte. The
// low 24 bits are far above the largest target of 255, so the two cannot collide.
constexpr std::uint32_t kStatusDelete = 0xFFFFFFFFu;
// Phase code of frames without a mosaic (grey frames).
constexpr std::uint8_t kNoMosaic = 4;

// The fields of one correction kind, so the three kinds share one body.
struct CorrectionState {
  // The reference members write through to the pipeline even when the object is passed as const,
  // and it must not outlive that pipeline. The functions here build a new one for each call.
  CorrectionKind kind;
  std::uint8_t& on;
  std::uint8_t& ready;
  std::uint8_t& calibrating;
  std::uint8_t& target;
  std::uint8_t& count;
  std::vector<std::uint32_t>& accum;
  CorrectionSize& size;
  // Held by the functions here while they touch the flags, counters, sums or tables of this kind.
  // It is not recursive, so nothing that runs under it may call back into a function that takes
  // it.
  std::mutex& lock;
  const std::function<void()>& hook;
  const char* statusName;
  const char* importName;
};

// The initialisers go by position. The five status fields have the same type, so a swapped pair
// would still compile and mix up, for example, target and count.
template <class T>
CorrectionState Ffc(Pipeline<T>& p) {
  return {CorrectionKind::Flat, p.ffcOn,   p.ffcReady, p.ffcCalibrating,   p.ffcTarget,       p.ffcCount,
          p.ffcAccum,           p.ffcSize, p.ffcLock,  p.hooks.onFfc,      "PL_SetFfcStatus", "PL_FfcImport"};
}
template <class T>
CorrectionState Dfc(Pipeline<T>& p) {
  return {CorrectionKind::Dark, p.dfcOn,   p.dfcReady, p.dfcCalibrating,   p.dfcTarget,       p.dfcCount,
          p.dfcAccum,           p.dfcSize, p.dfcLock,  p.hooks.onDfc,      "PL_SetDfcStatus", "PL_DfcImport"};
}
template <class T>
CorrectionState Fpnc(Pipeline<T>& p) {
  return {CorrectionKind::Pattern, p.fpncOn,   p.fpncReady, p.fpncCalibrating, p.fpncTarget,        p.fpncCount,
          p.fpncAccum,             p.fpncSize, p.fpncLock,  p.hooks.onFpnc,    "PL_SetFpncStatus", "PL_FpncImport"};
}

// Hooks are always installed by the control layer; a missing one raises
// std::bad_function_call out of the operation, after its lock was released.
void CallHook(const std::function<void()>& hook) { hook(); }

// Values per plane of the pipeline's tables: its creation size.
template <class T>
std::size_t Capacity(const Pipeline<T>& p) {
  // A negative side counts as 0, which gives a capacity of 0, and FrameFits then refuses every
  // frame.
  return static_cast<std::size_t>(std::max(p.width, 0)) * static_cast<std::size_t>(std::max(p.height, 0));
}

// Corrections of the RGB image (three 8-bit planes) rather than of a raw plane.
template <class T>
bool ThreeChannel(const Pipeline<T>& p) {
  // The three-plane form needs 8-bit samples; with 16-bit samples this is false whatever the pixel
  // format.
  return sizeof(T) == 1 && CorrectionPlanes(p.pixelFormat) == 3;
}

// Bits of a sample: the flat-field gain ceiling and the largest value follow from it.
template <class T>
std::uint32_t SampleDepth(const Pipeline<T>& p) {
  if (sizeof(T) == 1) return 8;
  // The depth becomes a shift count in GainCeiling, where 32 or more would be undefined, so an odd
  // bitDepth is brought into 1..16 first.
  return std::clamp<std::uint32_t>(p.bitDepth, 1, 16);
}
// The largest gain whose product with a sample of this depth still fits 32 bits. For 8 bits it is
// 0x00FFFFFF, and 255 times that stays below 2^32. With 4096 standing for 1.0, this permits gains
// of nearly 4096.
constexpr std::uint32_t GainCeiling(std::uint32_t depth) { return 0xFFFFFFFFu >> depth; }

template <class T>
bool FrameFits(const Pipeline<T>& p, std::int32_t w, std::int32_t h) {
  // A frame has to fit by its number of values, not by each side: a 640 x 480 pipeline also
  // accepts 480 x 640. The sides are tested for being positive before the casts, which would turn
  // a negative one into a huge number.
  return w > 0 && h > 0 && static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= Capacity(p);
}

// Three-channel frames: the frame channel that holds plane k (0 R, 1 G, 2 B).
template <class T>
std::uint32_t ChannelOfPlane(const Pipeline<T>& p, std::uint32_t plane) {
  if (plane == 1) return 1;
  const bool redFirst = p.bgr == 0;
  // With bgr set, plane 0 (red) is found in channel 2 and plane 2 (blue) in channel 0.
  return (plane == 0) == redFirst ? 0u : 2u;
}

// The colour classes of a calibration: the Bayer colour of a raw pixel, one class for grey
// frames, the channel for three-channel accumulators.
struct ClassSums {
  // Doubles, because a class total over a whole frame soon passes 32 bits, while integers up to
  // 2^53 stay exact here.
  double sum[3] = {};
  double count[3] = {};
  std::uint32_t classes = 1;
  bool AllPositive() const {
    for (std::uint32_t c = 0; c < classes; ++c) {
      // A class sums to 0 when it saw no light or has no pixels at all, as one colour does in a
      // Bayer frame of a single row. Its mean would then be 0 or a division by zero, so the
      // flat-field and pattern finishing steps stop on it.
      if (!(sum[c] > 0)) return false;
    }
    return true;
  }
};

template <class T>
bool Mosaic(const Pipeline<T>& p, std::uint8_t phase) {
  // Codes 0..3 are taken as mosaic phases. kNoMosaic and above give a single class, and so does a
  // monochrome model whatever code was passed.
  return phase < 4 && !p.model.Monochrome();
}

template <class T>
std::uint32_t PlaneClass(const Pipeline<T>& p, std::uint8_t phase, std::int32_t x, std::int32_t y) {
  // The phase and the position select an entry of channelMap. The result indexes the three-entry
  // arrays of ClassSums, so the map may hold only 0..2.
  return Mosaic(p, phase) ? p.channelMap[BayerMapIndex(phase, static_cast<std::uint64_t>(x),
                                                       static_cast<std::uint64_t>(y))]
                          : 0u;
}

template <class T>
ClassSums SumClasses(const Pipeline<T>& p, const std::vector<std::uint32_t>& accum, std::int32_t w, std::int32_t h,
                     std::uint8_t phase, bool three) {
  // Three-channel sums are interleaved, so each class has exactly one value per pixel and its
  // count is w x h. In a mosaic the classes differ in size, so their counts are gathered along
  // with the sums and each mean is taken over its own count.
  ClassSums s;
  s.classes = three || Mosaic(p, phase) ? 3 : 1;
  const auto values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (three) {
    for (std::size_t i = 0; i < values; ++i) {
      for (int c = 0; c < 3; ++c) s.sum[c] += accum[i * 3 + c];
    }
    for (int c = 0; c < 3; ++c) s.count[c] = static_cast<double>(values);
    return s;
  }
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint32_t* row = accum.data() + static_cast<std::size_t>(y) * w;
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t c = PlaneClass(p, phase, x, y);
      s.sum[c] += row[x];
      s.count[c] += 1;
    }
  }
  return s;
}

// The gain, in units of 1/4096, that brings one value to the mean of its class. Both are sums over
// the same frames, so the frame count cancels out: a class mean of 1000 and a value of 500 give
// 8192, a factor of 2. A value of 0 is treated as 1 to avoid dividing by zero, and the ceiling is
// applied before the cast so that the result fits.
std::uint32_t FlatGain(double classSum, double classCount, std::uint32_t a, std::uint32_t ceiling) {
  const double gain = std::trunc(classSum * 4096.0 / (classCount * std::max<std::uint32_t>(a, 1)));
  return gain >= static_cast<double>(ceiling) ? ceiling : static_cast<std::uint32_t>(gain);
}

// How far a pixel's average lies from the mean of its class, truncated toward zero. It is positive
// for a pixel that reads too high, since the apply step subtracts it. With 10 frames and a mean of
// 100, a sum of 1030 gives 3 and a sum of 975 gives -2. The clamp keeps the cast within 32 bits.
std::int32_t PatternOffset(std::uint32_t a, double frames, double mean) {
  const double offset = std::trunc(a / frames - mean);
  return static_cast<std::int32_t>(std::clamp(offset, -2147483648.0, 2147483647.0));
}

// Sets `vector` to `count` values unless it already holds them; false without memory.
template <class V>
bool EnsureSize(std::vector<V>& vector, std::size_t count) {
  // A vector of the right size keeps its contents, which is what lets the sums carry over from one
  // frame to the next; only a new size clears them.
  if (vector.size() == count) return true;
  try {
    vector.assign(count, V{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
template <class V>
bool EnsureSize(AlignedBuffer<V>& buffer, std::size_t count) {
  // This form does not clear values itself. The finishing steps that use it write all w x h values
  // which a frame of the calibrated size will read.
  if (!buffer.empty() && buffer.size() == count) return true;
  try {
    buffer.Allocate(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// --- finishing ----------------------------------------------------------------------------

template <class T>
bool FfcFinishLocked(Pipeline<T>& p, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  const bool three = ThreeChannel(p);
  const ClassSums s = SumClasses(p, p.ffcAccum, w, h, phase, three);
  // Tested before any table is resized, so a calibration without light leaves the earlier gains as
  // they were, and FinishLocked keeps their ready flag and size.
  if (!s.AllPositive()) return false;
  const std::uint32_t ceiling = GainCeiling(SampleDepth(p));
  const auto values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t cap = Capacity(p);
  if (three) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (!EnsureSize(p.ffcGainRgb[k], cap)) return false;
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
      // Tables are ordered by colour, sums by frame channel. With bgr set, the red table therefore
      // takes its values from index i * 3 + 2.
      const std::uint32_t c = ChannelOfPlane(p, k);
      for (std::size_t i = 0; i < values; ++i) {
        p.ffcGainRgb[k][i] = FlatGain(s.sum[c], s.count[c], p.ffcAccum[i * 3 + c], ceiling);
      }
    }
  } else {
    if (!EnsureSize(p.ffcGain, cap)) return false;
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        const std::uint32_t c = PlaneClass(p, phase, x, y);
        p.ffcGain[i] = FlatGain(s.sum[c], s.count[c], p.ffcAccum[i], ceiling);
      }
    }
  }
  return true;
}

template <class T>
bool DfcFinishLocked(Pipeline<T>& p, std::int32_t w, std::int32_t h, std::uint8_t phase, std::uint32_t frames) {
  const auto values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t cap = Capacity(p);
  if (ThreeChannel(p)) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (!EnsureSize(p.dfcDarkRgb[k], cap)) return false;
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t c = ChannelOfPlane(p, k);
      for (std::size_t i = 0; i < values; ++i) {
        // The average is rounded down: a sum of 1003 over 4 frames stores 250. The caller passes
        // at least 1 for frames, and the minimum keeps the cast from wrapping.
        p.dfcDarkRgb[k][i] = static_cast<std::uint8_t>(std::min(p.dfcAccum[i * 3 + c] / frames, 255u));
      }
    }
    // Hot pixels are searched for only in single-plane dark frames, so here the list is just
    // emptied and none of an older dark frame remain.
    p.hotPixels.clear();
    return true;
  }
  if (!EnsureSize(p.dfcDark, cap)) return false;
  const std::uint32_t top = std::numeric_limits<T>::max();
  for (std::size_t i = 0; i < values; ++i) p.dfcDark[i] = static_cast<T>(std::min(p.dfcAccum[i] / frames, top));
  // Each calibration's search replaces the list: pixels of an older dark frame (perhaps of
  // another geometry) are not corrected any more.
  p.hotPixels.clear();
  // The search works on the finished averages, so it has to follow the loop that stores them. A
  // monochrome model is searched as a grey frame even when the caller passed a mosaic phase.
  FindHotPixels(p, p.dfcDark.data(), w, h, p.model.Monochrome() ? kNoMosaic : phase);
  return true;
}

template <class T>
bool FpncFinishLocked(Pipeline<T>& p, std::int32_t w, std::int32_t h, std::uint8_t phase, std::uint32_t frames) {
  const bool three = ThreeChannel(p);
  const ClassSums s = SumClasses(p, p.fpncAccum, w, h, phase, three);
  if (!s.AllPositive()) return false;
  const auto values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t cap = Capacity(p);
  double mean[3] = {};
  // The class mean of a single frame: a sum of 40000 over 10 frames and 40 pixels gives 100. The
  // count is a double, so the product is formed in floating point and cannot wrap.
  for (std::uint32_t c = 0; c < s.classes; ++c) mean[c] = s.sum[c] / (frames * s.count[c]);
  if (three) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (!EnsureSize(p.fpncOffsetRgb[k], cap)) return false;
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t c = ChannelOfPlane(p, k);
      for (std::size_t i = 0; i < values; ++i) p.fpncOffsetRgb[k][i] = PatternOffset(p.fpncAccum[i * 3 + c], frames, mean[c]);
    }
  } else {
    if (!EnsureSize(p.fpncOffset, cap)) return false;
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        p.fpncOffset[i] = PatternOffset(p.fpncAccum[i], frames, mean[PlaneClass(p, phase, x, y)]);
      }
    }
  }
  return true;
}

// Runs the kind's finishing step under its lock; the data are for frames of w x h.
template <class T>
void FinishLocked(Pipeline<T>& p, const CorrectionState& k, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  // Cleared first, so that the calibration is over on every way out below, also when the finishing
  // step refuses the sums or runs out of memory.
  k.calibrating = 0;
  // A delete during the calibration cleared the target: the calibration ends without data.
  if (k.target == 0) return;
  // Normally count == target; a target lowered while frames were collected is met by the
  // frames actually summed, so no average exceeds the sample range.
  const std::uint32_t frames = std::max<std::uint32_t>(k.count, 1);
  bool done = false;
  switch (k.kind) {
    case CorrectionKind::Flat:
      done = FfcFinishLocked(p, w, h, phase);
      break;
    case CorrectionKind::Dark:
      done = DfcFinishLocked(p, w, h, phase, frames);
      break;
    case CorrectionKind::Pattern:
      done = FpncFinishLocked(p, w, h, phase, frames);
      break;
  }
  if (!done) return;
  // Only ready is set and on stays as it was. First data therefore wait for a status value of 1,
  // while a new calibration of an active correction takes effect with the next frame of matching
  // size.
  k.ready = 1;
  k.size.dataWidth = w;
  k.size.dataHeight = h;
}

// The finishing step outside a frame: only over sums that hold a frame of w x h.
template <class T>
void FinishNow(Pipeline<T>& p, const CorrectionState& k, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  std::lock_guard<std::mutex> guard(k.lock);
  // Until a first frame has been summed the accumulator may be empty, and the finishing loops
  // would read past its end. Unlike the finish inside Accumulate, this way calls no hook.
  if (FrameFits(p, w, h) && k.accum.size() >= Capacity(p) * (ThreeChannel(p) ? 3 : 1)) {
    FinishLocked(p, k, w, h, phase);
  }
}

// --- accumulation ---------------------------------------------------------------------------

template <class T>
void Accumulate(Pipeline<T>& p, const CorrectionState& k, const T* frame, std::int32_t w, std::int32_t h,
                std::uint8_t phase) {
  if (frame == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(k.lock);
    if (!k.calibrating || !FrameFits(p, w, h)) return;
    const bool three = ThreeChannel(p);
    const std::size_t cap = Capacity(p);
    // Without memory the frame is dropped uncounted and the calibration stays open, so the next
    // frame tries again.
    if (!EnsureSize(k.accum, cap * (three ? 3 : 1))) return;
    // The size is compared only once a frame has been counted; the first frame of a calibration
    // sets it.
    if (k.count != 0 && (k.size.calWidth != w || k.size.calHeight != h)) {
      // The frame size changed under the calibration: its sums start over.
      std::fill(k.accum.begin(), k.accum.end(), 0u);
      k.count = 0;
    }
    k.size.calWidth = w;
    k.size.calHeight = h;
    std::uint32_t* acc = k.accum.data();
    if (three) {
      // The sums are packed three to a pixel, while the frame has p.channels bytes per pixel and
      // its own row pitch. The two pointers therefore advance by different steps, and bytes after
      // the third are not summed.
      const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, p.channels);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame);
      for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* px = bytes + static_cast<std::size_t>(y) * pitch;
        std::uint32_t* a = acc + static_cast<std::size_t>(y) * w * 3;
        for (std::int32_t x = 0; x < w; ++x, px += p.channels, a += 3) {
          a[0] += px[0];
          a[1] += px[1];
          a[2] += px[2];
        }
      }
    } else {
      const auto values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
      for (std::size_t i = 0; i < values; ++i) acc[i] += frame[i];
    }
    // The 8-bit count cannot wrap, because the target is at most 255 and reaching it ends the
    // calibration. The sums have room too: 255 frames of 65535 add up to 16711425.
    ++k.count;
    // The target may drop below the count while frames come in: with 5 frames summed and a new
    // target of 3, the sixth frame finishes. A target of 0, left by a delete, ends the calibration
    // here as well.
    if (k.count >= k.target) FinishLocked(p, k, w, h, phase);
  }
  // Called after each frame that was summed, not just the last, so a handler can follow the
  // progress in the status word. That read takes the lock, which must be free by now.
  CallHook(k.hook);
}

// --- status -----------------------------------------------------------------------------------

HRESULT SetStatus(LibraryServices& services, const CorrectionState& k, std::uint32_t value) {
  if (services.Wants(kTraceDebugClass)) services.Printf("%s: 0x%08x", k.statusName, value);
  {
    std::lock_guard<std::mutex> guard(k.lock);
    // Switching off keeps the tables and their ready flag, so a later value of 1 brings the same
    // correction back without a new calibration.
    if (value == 0) {
      k.on = 0;
      return S_OK;
    }
    if (value == 1) {
      if (!k.ready) return E_UNEXPECTED;
      k.on = 1;
      return S_OK;
    }
    if (value != kStatusDelete) {
      // A target is sent with 0xFF in the top byte and the number of frames below it: 0xFF00000A
      // asks for 10. Numbers above 255 do not fit the 8-bit target, and 0 is refused because a
      // zero target marks deleted data.
      const std::uint32_t frames = value & 0x00FFFFFFu;
      if ((value & 0xFF000000u) == 0xFF000000u && frames >= 1 && frames <= 255) {
        k.target = static_cast<std::uint8_t>(frames);
        return S_OK;
      }
      return E_INVALIDARG;
    }
    // Nothing is stored, so no state changes and the hook stays silent. PL_SetDfcStatus relies on
    // S_OK to mean that data were really deleted.
    if (!k.ready) return S_FALSE;
    k.on = 0;
    k.ready = 0;
    // The tables keep their memory and are merely marked as not ready. The zero target lasts until
    // a new one is set or StartCalibration replaces it with 1.
    k.target = 0;
    k.count = 0;
    k.size.dataWidth = k.size.dataHeight = 0;
  }
  // The hook raises a camera event whose handler may read the status again: it runs
  // without the lock.
  CallHook(k.hook);
  return S_OK;
}

// The low byte is 0 without data, 1 when the correction is on and 2 when it has data but is off.
// During a calibration the count is added in bits 8..15 and the target in bits 16..23: an active
// correction with 3 of 10 frames summed reads 0x000A0301.
std::uint32_t StatusWord(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  const std::uint32_t state = !k.ready ? 0u : k.on ? 1u : 2u;
  if (!k.calibrating) return state;
  return state | static_cast<std::uint32_t>(k.count) << 8 | static_cast<std::uint32_t>(k.target) << 16;
}

bool Calibrating(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  return k.calibrating != 0;
}

// (calibrating, apply) of one kind.
std::pair<bool, bool> FrameFlags(const CorrectionState& k) {
  // Both values are read under one lock, so they describe the same moment of this kind.
  std::lock_guard<std::mutex> guard(k.lock);
  return {k.calibrating != 0, k.on != 0 && k.ready != 0};
}

// Only resets and arms the calibration; the frames arrive later through Accumulate, which also
// allocates the sums. Tables already in use stay valid until the finishing step, and a call during
// a running calibration starts it again from 0 frames. A target set earlier is kept.
HRESULT StartCalibration(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  if (k.target == 0) k.target = 1;
  k.count = 0;
  std::fill(k.accum.begin(), k.accum.end(), 0u);
  k.calibrating = 1;
  return S_OK;
}

// --- files ----------------------------------------------------------------------------------

template <class T>
std::size_t ValueSize(const Pipeline<T>& p, CorrectionKind kind) {
  return CorrectionValueSize(kind, ThreeChannel(p) ? 1 : sizeof(T));
}

// Writes the low byte first whatever the host's order. Signed offsets pass through an unsigned
// cast, so -2 becomes FE FF FF FF, and LoadValue turns it back into -2.
template <class V>
void StoreValue(std::uint8_t* out, V v) {
  if constexpr (sizeof(V) == 1) {
    out[0] = static_cast<std::uint8_t>(v);
  } else if constexpr (sizeof(V) == 2) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
  } else {
    StoreU32(out, static_cast<std::uint32_t>(v));
  }
}
template <class V>
V LoadValue(const std::uint8_t* in) {
  if constexpr (sizeof(V) == 1) {
    return static_cast<V>(in[0]);
  } else if constexpr (sizeof(V) == 2) {
    return static_cast<V>(in[0] | in[1] << 8);
  } else {
    return static_cast<V>(LoadU32(in));
  }
}

template <class V>
void Serialize(const V* plane, std::size_t values, std::uint8_t* out) {
  for (std::size_t i = 0; i < values; ++i) StoreValue<V>(out + i * sizeof(V), plane[i]);
}

// The planes of the kind's data as file bytes; false when a plane is missing or smaller.
template <class T>
bool SerializeLocked(Pipeline<T>& p, CorrectionKind kind, std::size_t values, std::vector<std::uint8_t>& out) {
  const bool three = ThreeChannel(p);
  const std::size_t planes = three ? 3 : 1;
  // Sized for all planes at once; put then moves dst through the buffer, so the planes follow each
  // other without gaps in the order 0, 1, 2.
  out.resize(planes * values * ValueSize(p, kind));
  std::uint8_t* dst = out.data();
  auto put = [&](const auto& plane) {
    using V = std::remove_cvref_t<decltype(plane[0])>;
    // A table that was never allocated, or is too small, ends the export here instead of being
    // read past its end. The && chains stop at the first such plane, and Export drops the partly
    // filled buffer.
    if (plane.size() < values) return false;
    Serialize<V>(plane.data(), values, dst);
    dst += values * sizeof(V);
    return true;
  };
  switch (kind) {
    case CorrectionKind::Flat:
      if (!three) return put(p.ffcGain);
      return put(p.ffcGainRgb[0]) && put(p.ffcGainRgb[1]) && put(p.ffcGainRgb[2]);
    case CorrectionKind::Dark:
      if (!three) return put(p.dfcDark);
      return put(p.dfcDarkRgb[0]) && put(p.dfcDarkRgb[1]) && put(p.dfcDarkRgb[2]);
    case CorrectionKind::Pattern:
      if (!three) return put(p.fpncOffset);
      return put(p.fpncOffsetRgb[0]) && put(p.fpncOffsetRgb[1]) && put(p.fpncOffsetRgb[2]);
  }
  return false;
}

template <class T>
HRESULT Export(Pipeline<T>& p, const CorrectionState& k, const char16_t* path, std::int32_t w, std::int32_t h) {
  std::vector<std::uint8_t> bytes;
  {
    // The tables are copied under the lock and the file is written after its release, so slow
    // storage does not hold up frames that wait to be corrected.
    std::lock_guard<std::mutex> guard(k.lock);
    if (!k.ready) return E_UNEXPECTED;
    if (CorrectionPlanes(p.pixelFormat) == 0) return E_UNEXPECTED;
    // A size beyond the tables is refused like a mismatch.
    if (!FrameFits(p, w, h)) return E_INVALIDARG;
    try {
      if (!SerializeLocked(p, k.kind, static_cast<std::size_t>(w) * static_cast<std::size_t>(h), bytes)) {
        return E_UNEXPECTED;
      }
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // Tested after the state, so a pipeline without data answers E_UNEXPECTED even for a null path.
  if (path == nullptr) return E_INVALIDARG;
  CorrectionHeader header;
  header.tag = TagOf(k.kind);
  header.width = static_cast<std::uint32_t>(w);
  header.height = static_cast<std::uint32_t>(h);
  header.bitDepth = p.bitDepth;
  return WriteCorrectionFile(platform::Utf16ToUtf8(path), header, bytes);
}

// Fresh tables of the pipeline's size holding an imported file's planes.
template <class T>
struct ImportedTables {
  // One import fills only the member that matches its kind and number of planes; the others stay
  // empty.
  std::vector<std::uint32_t> gain;
  std::vector<std::uint32_t> gainRgb[3];
  AlignedBuffer<T> dark;
  std::vector<std::uint8_t> darkRgb[3];
  AlignedBuffer<std::int32_t> offset;
  std::vector<std::int32_t> offsetRgb[3];
};

// The plane gets the pipeline's full capacity, with zeros after the values from the file. A later
// calibration then finds the size that EnsureSize wants and reuses the table. A failed allocation
// leaves as std::bad_alloc, which Import catches.
template <class V, class Plane>
void Decode(const std::uint8_t* in, std::size_t values, Plane& plane, std::size_t cap) {
  if constexpr (std::is_same_v<Plane, AlignedBuffer<V>>) {
    plane.Allocate(cap);
    std::fill(plane.data(), plane.data() + cap, V{});
  } else {
    plane.assign(cap, V{});
  }
  for (std::size_t i = 0; i < values; ++i) plane[i] = LoadValue<V>(in + i * sizeof(V));
}

template <class T>
void DecodeTables(const Pipeline<T>& p, CorrectionKind kind, const std::vector<std::uint8_t>& bytes,
                  std::size_t values, ImportedTables<T>& t) {
  const bool three = ThreeChannel(p);
  const std::size_t cap = Capacity(p);
  const std::uint8_t* in = bytes.data();
  switch (kind) {
    case CorrectionKind::Flat: {
      // Gains beyond the bit depth's ceiling would wrap the 32-bit product of the stage.
      const std::uint32_t ceiling = GainCeiling(SampleDepth(p));
      // In an 8-bit pipeline, for example, a stored gain of 0xFFFFFFFF is lowered to 0x00FFFFFF.
      auto clampGains = [&](std::vector<std::uint32_t>& g) {
        for (auto& v : g) v = std::min(v, ceiling);
      };
      if (!three) {
        Decode<std::uint32_t>(in, values, t.gain, cap);
        clampGains(t.gain);
      } else {
        // Planes follow each other in the file, 4 bytes to a value: with 100 values, plane 1
        // starts at byte 400.
        for (int k = 0; k < 3; ++k) {
          Decode<std::uint32_t>(in + k * values * 4, values, t.gainRgb[k], cap);
          clampGains(t.gainRgb[k]);
        }
      }
      break;
    }
    case CorrectionKind::Dark:
      if (!three) {
        Decode<T>(in, values, t.dark, cap);
      } else {
        for (int k = 0; k < 3; ++k) Decode<std::uint8_t>(in + k * values, values, t.darkRgb[k], cap);
      }
      break;
    case CorrectionKind::Pattern:
      if (!three) {
        Decode<std::int32_t>(in, values, t.offset, cap);
      } else {
        for (int k = 0; k < 3; ++k) Decode<std::int32_t>(in + k * values * 4, values, t.offsetRgb[k], cap);
      }
      break;
  }
}

// Whole tables are exchanged, so a frame corrected under the same lock meets either the old set or
// the new one, never a mixture. Afterwards `t` holds the former tables, which are freed when
// Import returns and the lock is no longer held.
template <class T>
void SwapInLocked(Pipeline<T>& p, CorrectionKind kind, ImportedTables<T>& t) {
  const bool three = ThreeChannel(p);
  switch (kind) {
    case CorrectionKind::Flat:
      if (!three) {
        p.ffcGain.swap(t.gain);
      } else {
        for (int k = 0; k < 3; ++k) p.ffcGainRgb[k].swap(t.gainRgb[k]);
      }
      break;
    case CorrectionKind::Dark:
      if (!three) {
        std::swap(p.dfcDark, t.dark);
      } else {
        for (int k = 0; k < 3; ++k) p.dfcDarkRgb[k].swap(t.darkRgb[k]);
      }
      break;
    case CorrectionKind::Pattern:
      if (!three) {
        std::swap(p.fpncOffset, t.offset);
      } else {
        for (int k = 0; k < 3; ++k) p.fpncOffsetRgb[k].swap(t.offsetRgb[k]);
      }
      break;
  }
}

template <class T>
HRESULT Import(Pipeline<T>& p, const CorrectionState& k, const char16_t* path, std::int32_t w, std::int32_t h) {
  LibraryServices& log = *p.services;
  const std::uint32_t planes = CorrectionPlanes(p.pixelFormat);
  if (planes == 0) return E_UNEXPECTED;
  // A null path ends like a file that cannot be opened, with the same log line and E_INVALIDARG.
  FilePtr file = path ? OpenCorrectionFile(platform::Utf16ToUtf8(path)) : FilePtr();
  if (!file) {
    if (log.Wants(kTraceErrorClass)) log.Printf("%s: failed to open file", k.importName);
    return E_INVALIDARG;
  }
  CorrectionExpect expect;
  expect.kind = k.kind;
  expect.width = static_cast<std::uint32_t>(w);
  expect.height = static_cast<std::uint32_t>(h);
  expect.bitDepth = p.bitDepth;
  expect.planes = planes;
  expect.valueSize = ValueSize(p, k.kind);
  expect.capacity = Capacity(p);
  CorrectionHeader header;
  std::vector<std::uint8_t> bytes;
  // The file is read and decoded into new tables first; the correction in use changes
  // only when all of it has arrived.
  ImportedTables<T> tables;
  try {
    switch (ReadCorrectionFile(file.get(), expect, header, bytes)) {
      case CorrectionReadResult::BadFormat:
        if (log.Wants(kTraceErrorClass)) log.Printf("%s: bad file format", k.importName);
        return E_INVALIDARG;
      case CorrectionReadResult::Mismatch:
        if (log.Wants(kTraceErrorClass)) {
          log.Printf("%s: mismatch, width(%d, %d), height(%d, %d), bitdepth(%hhu, %hhu)", k.importName,
                     static_cast<std::int32_t>(header.width), w, static_cast<std::int32_t>(header.height), h,
                     header.bitDepth, p.bitDepth);
        }
        return E_INVALIDARG;
      case CorrectionReadResult::ReadFailed:
        if (log.Wants(kTraceErrorClass)) log.Printf("%s: read file failed", k.importName);
        return E_INVALIDARG;
      case CorrectionReadResult::Ok:
        break;
    }
    file.reset();
    // After Ok, w and h equal the sizes in the header and their product is within the capacity, so
    // the decoded values fit the new tables.
    DecodeTables(p, k.kind, bytes, static_cast<std::size_t>(w) * static_cast<std::size_t>(h), tables);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  bool hadData = false;
  {
    std::lock_guard<std::mutex> guard(k.lock);
    hadData = k.ready != 0;
    SwapInLocked(p, k.kind, tables);
    k.size.dataWidth = w;
    k.size.dataHeight = h;
    k.ready = 1;
  }
  // Replacing data that were already there returns S_FALSE and does not call the hook; only the
  // step from no data to data returns S_OK and calls it. Neither switches the correction on.
  if (hadData) {
    if (log.Wants(kTraceDebugClass)) {
      log.Printf(k.kind == CorrectionKind::Flat ? "%s: false" : "%s: sfalse", k.importName);
    }
    return S_FALSE;
  }
  if (log.Wants(kTraceDebugClass)) log.Printf("%s: ok", k.importName);
  CallHook(k.hook);
  return S_OK;
}

// --- apply ----------------------------------------------------------------------------------

// The plane of a three-channel frame's channel c.
template <class T>
std::uint32_t PlaneOfChannel(const Pipeline<T>& p, std::uint32_t c) {
  // The inverse of ChannelOfPlane: with bgr set, channel 0 leads to plane 2 and channel 2 to plane
  // 0.
  if (c == 1) return 1;
  return c == ChannelOfPlane(p, 0) ? 0u : 2u;
}

// Runs `op(value, plane, index)` on each of the first three bytes of every pixel.
template <class T, class Op>
void ForEachRgbSample(const Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h, Op op) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(frame);
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, p.channels);
  const std::uint32_t plane[3] = {PlaneOfChannel(p, 0), 1, PlaneOfChannel(p, 2)};
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* px = bytes + static_cast<std::size_t>(y) * pitch;
    for (std::int32_t x = 0; x < w; ++x, px += p.channels) {
      // The tables have no row padding, so their index counts pixels by w alone while px follows
      // the row pitch of the frame.
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      for (std::uint32_t c = 0; c < 3; ++c) px[c] = op(px[c], plane[c], i);
    }
  }
}

// The kind's data apply to this frame: on, ready and made for its size.
bool Applies(const CorrectionState& k, std::int32_t w, std::int32_t h) {
  // Takes no lock itself; ApplyUnderLock holds it across this test and the work that follows, so
  // the tables cannot be exchanged in between. Each side must match here: data made for 480 x 640
  // are not used on a 640 x 480 frame.
  return k.on && k.ready && k.size.dataWidth == w && k.size.dataHeight == h;
}

template <class T>
void FfcApplyLocked(Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h) {
  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  if (ThreeChannel(p)) {
    ForEachRgbSample(p, frame, w, h, [&](std::uint8_t v, std::uint32_t k, std::size_t i) {
      // The shift removes the 4096 scale of the gain: with 6144, a factor of 1.5, a sample of 100
      // becomes 150, while 200 would become 300 and is held at 255. The gain ceiling keeps the
      // product within 32 bits.
      return static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (v * p.ffcGainRgb[k][i]) >> 12));
    });
    return;
  }
  const std::uint32_t* gain = p.ffcGain.data();
  if constexpr (sizeof(T) == 1) {
    // The result tells whether the vector kernel handled the frame; on false the scalar kernel
    // does all of it. A vector kernel that returns false must therefore leave the frame unchanged,
    // or some samples would get the gain twice.
    if (p.useSimd && kernels::ApplyGain8(uw, uh, frame, gain)) return;
    kernels::scalar::ApplyGain8(uw, uh, frame, gain);
  } else {
    const std::uint32_t depth = SampleDepth(p);
    if (p.useSimd && kernels::ApplyGain16(uw, uh, frame, depth, gain)) return;
    kernels::scalar::ApplyGain16(uw, uh, frame, depth, gain);
  }
}

template <class T>
void DfcApplyLocked(Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h) {
  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  if (ThreeChannel(p)) {
    ForEachRgbSample(p, frame, w, h, [&](std::uint8_t v, std::uint32_t k, std::size_t i) {
      const std::uint8_t d = p.dfcDarkRgb[k][i];
      // Stops at 0: a sample of 10 under a dark value of 12 becomes 0, where a plain byte
      // subtraction would wrap to 254.
      return static_cast<std::uint8_t>(v > d ? v - d : 0);
    });
    return;
  }
  const T* dark = p.dfcDark.data();
  if constexpr (sizeof(T) == 1) {
    if (p.useSimd && kernels::SubtractFrameSat8(uw, uh, frame, dark)) return;
    kernels::scalar::SubtractFrameSat8(uw, uh, frame, dark);
  } else {
    if (p.useSimd && kernels::SubtractFrameSat16(uw, uh, frame, dark)) return;
    kernels::scalar::SubtractFrameSat16(uw, uh, frame, dark);
  }
}

template <class T>
void FpncApplyLocked(Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h) {
  if (ThreeChannel(p)) {
    ForEachRgbSample(p, frame, w, h, [&](std::uint8_t v, std::uint32_t k, std::size_t i) {
      // Taken in 64 bits because an imported offset can be any 32-bit value, and subtracting
      // -2147483648 from a sample would overflow an int. A negative offset raises the sample.
      const std::int64_t r = std::int64_t{v} - p.fpncOffsetRgb[k][i];
      return static_cast<std::uint8_t>(std::clamp<std::int64_t>(r, 0, 255));
    });
    return;
  }
  // The upper limit follows the sample depth rather than the width of T, since frames of fewer
  // bits are also kept in 16-bit values.
  const std::int64_t top = kernels::MaxSample(SampleDepth(p));
  const std::int32_t* offset = p.fpncOffset.data();
  const auto values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < values; ++i) {
    frame[i] = static_cast<T>(std::clamp<std::int64_t>(std::int64_t{frame[i]} - offset[i], 0, top));
  }
}

// The apply stages hold the kind's lock: an import or a finishing calibration swaps whole
// tables, which must not change under a frame.
template <class T, class Apply>
void ApplyUnderLock(const CorrectionState& k, T* frame, std::int32_t w, std::int32_t h, Apply apply) {
  if (frame == nullptr) return;
  std::lock_guard<std::mutex> guard(k.lock);
  if (Applies(k, w, h)) apply();
}

}  // namespace

template <class T>
HRESULT PL_SetFfcStatus(Pipeline<T>& p, std::uint32_t value) {
  return SetStatus(*p.services, Ffc(p), value);
}
template <class T>
HRESULT PL_SetDfcStatus(Pipeline<T>& p, std::uint32_t value) {
  const HRESULT hr = SetStatus(*p.services, Dfc(p), value);
  // SetStatus has released the lock and run the hook by now, so the lock is taken anew. S_FALSE
  // means there was no dark data to delete, and the list is left alone.
  if (value == kStatusDelete && hr == S_OK) {
    // The hot pixels belong to the deleted dark frame.
    std::lock_guard<std::mutex> guard(p.dfcLock);
    p.hotPixels.clear();
  }
  return hr;
}
template <class T>
HRESULT PL_SetFpncStatus(Pipeline<T>& p, std::uint32_t value) {
  return SetStatus(*p.services, Fpnc(p), value);
}

template <class T>
std::uint32_t PL_FfcStatusWord(Pipeline<T>& p) {
  return StatusWord(Ffc(p));
}
template <class T>
std::uint32_t PL_DfcStatusWord(Pipeline<T>& p) {
  return StatusWord(Dfc(p));
}
template <class T>
std::uint32_t PL_FpncStatusWord(Pipeline<T>& p) {
  return StatusWord(Fpnc(p));
}

template <class T>
bool PL_CalibrationRunning(Pipeline<T>& p) {
  // The three locks are taken one after another and never together, so there is no lock order to
  // keep. In return, the answer is not a snapshot of all kinds at one moment.
  return Calibrating(Ffc(p)) || Calibrating(Dfc(p)) || Calibrating(Fpnc(p));
}

template <class T>
CorrectionFlags PL_CorrectionFlags(Pipeline<T>& p) {
  CorrectionFlags f;
  // The apply flag says nothing about the frame size. Applies tests on and ready again together
  // with the size at the frame itself, so a stage entered because of this flag may still do
  // nothing.
  std::tie(f.ffcCalibrating, f.ffcApply) = FrameFlags(Ffc(p));
  std::tie(f.dfcCalibrating, f.dfcApply) = FrameFlags(Dfc(p));
  std::tie(f.fpncCalibrating, f.fpncApply) = FrameFlags(Fpnc(p));
  return f;
}

template <class T>
HRESULT PL_FfcOnce(Pipeline<T>& p) {
  return StartCalibration(Ffc(p));
}
template <class T>
HRESULT PL_DfcOnce(Pipeline<T>& p) {
  return StartCalibration(Dfc(p));
}
template <class T>
HRESULT PL_FpncOnce(Pipeline<T>& p) {
  return StartCalibration(Fpnc(p));
}

template <class T>
HRESULT PL_FfcExport(Pipeline<T>& p, const char16_t* path, std::int32_t w, std::int32_t h) {
  return Export(p, Ffc(p), path, w, h);
}
template <class T>
HRESULT PL_DfcExport(Pipeline<T>& p, const char16_t* path, std::int32_t w, std::int32_t h) {
  return Export(p, Dfc(p), path, w, h);
}
template <class T>
HRESULT PL_FpncExport(Pipeline<T>& p, const char16_t* path, std::int32_t w, std::int32_t h) {
  return Export(p, Fpnc(p), path, w, h);
}
template <class T>
HRESULT PL_FfcImport(Pipeline<T>& p, const char16_t* path, std::int32_t w, std::int32_t h) {
  return Import(p, Ffc(p), path, w, h);
}
template <class T>
HRESULT PL_DfcImport(Pipeline<T>& p, const char16_t* path, std::int32_t w, std::int32_t h) {
  return Import(p, Dfc(p), path, w, h);
}
template <class T>
HRESULT PL_FpncImport(Pipeline<T>& p, const char16_t* path, std::int32_t w, std::int32_t h) {
  return Import(p, Fpnc(p), path, w, h);
}

// The phase has an effect only with the frame that completes the calibration, when all sums are
// sorted into colour classes at once. It must stay the same over the frames of one calibration, or
// colours would be mixed.
template <class T>
void PL_FfcAccumulate(Pipeline<T>& p, const T* frame, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  Accumulate(p, Ffc(p), frame, w, h, phase);
}
// Finishes with the frames summed so far, without waiting for the target. The gains need no frame
// count, since it cancels out in FlatGain.
template <class T>
void PL_FfcFinish(Pipeline<T>& p, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  FinishNow(p, Ffc(p), w, h, phase);
}
template <class T>
void PL_FfcApply(Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h) {
  ApplyUnderLock(Ffc(p), frame, w, h, [&] { FfcApplyLocked(p, frame, w, h); });
}
template <class T>
void PL_DfcAccumulate(Pipeline<T>& p, const T* frame, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  Accumulate(p, Dfc(p), frame, w, h, phase);
}
// Here the number of frames does matter: the sums are divided by the count actually reached, not
// by the target.
template <class T>
void PL_DfcFinish(Pipeline<T>& p, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  FinishNow(p, Dfc(p), w, h, phase);
}
template <class T>
void PL_DfcApply(Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h) {
  ApplyUnderLock(Dfc(p), frame, w, h, [&] { DfcApplyLocked(p, frame, w, h); });
}
template <class T>
void PL_FpncAccumulate(Pipeline<T>& p, const T* frame, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  Accumulate(p, Fpnc(p), frame, w, h, phase);
}
template <class T>
void PL_FpncFinish(Pipeline<T>& p, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  FinishNow(p, Fpnc(p), w, h, phase);
}
template <class T>
void PL_FpncApply(Pipeline<T>& p, T* frame, std::int32_t w, std::int32_t h) {
  ApplyUnderLock(Fpnc(p), frame, w, h, [&] { FpncApplyLocked(p, frame, w, h); });
}

// The template bodies live in this source file, so other sources can link only to the
// instantiations listed here. K is pasted into the names, Ffc giving PL_SetFfcStatus. A new
// function for each kind needs a line in this list.
#define VONDRA_CORR_KIND(T, K)                                                                       \
  template HRESULT PL_Set##K##Status<T>(Pipeline<T>&, std::uint32_t);                                \
  template std::uint32_t PL_##K##StatusWord<T>(Pipeline<T>&);                                        \
  template HRESULT PL_##K##Once<T>(Pipeline<T>&);                                                    \
  template HRESULT PL_##K##Export<T>(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t);     \
  template HRESULT PL_##K##Import<T>(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t);     \
  template void PL_##K##Accumulate<T>(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t); \
  template void PL_##K##Finish<T>(Pipeline<T>&, std::int32_t, std::int32_t, std::uint8_t);           \
  template void PL_##K##Apply<T>(Pipeline<T>&, T*, std::int32_t, std::int32_t);

#define VONDRA_CORR_INSTANTIATE(T) VONDRA_CORR_KIND(T, Ffc) VONDRA_CORR_KIND(T, Dfc) VONDRA_CORR_KIND(T, Fpnc)

// The functions that span all three kinds are instantiated by hand after these. Inside the macro
// for one kind they would be instantiated three times for the same type, which the language does
// not allow.
VONDRA_CORR_INSTANTIATE(std::uint8_t)
VONDRA_CORR_INSTANTIATE(std::uint16_t)
template bool PL_CalibrationRunning<std::uint8_t>(Pipeline<std::uint8_t>&);
template bool PL_CalibrationRunning<std::uint16_t>(Pipeline<std::uint16_t>&);
template CorrectionFlags PL_CorrectionFlags<std::uint8_t>(Pipeline<std::uint8_t>&);
template CorrectionFlags PL_CorrectionFlags<std::uint16_t>(Pipeline<std::uint16_t>&);
#undef VONDRA_CORR_INSTANTIATE
#undef VONDRA_CORR_KIND

}  // namespace vondra
