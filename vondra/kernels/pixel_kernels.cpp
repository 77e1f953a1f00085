// Pixel kernels: scalar rules and their Highway forms, compiled once per target.
#include "kernels/pixel_kernels.h"

#include <algorithm>
#include <cstring>

#include "kernels/pixel_rules.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target it compiles for, so
// the path has to resolve from the include directories and must follow if the file is renamed.
// What stands above HWY_ONCE is therefore compiled several times, each time in another
// HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "kernels/pixel_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the instruction set of the current
// target. A helper that handles vectors has to stay between the two macros, or it could not be
// inlined into the loops that use it.
HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Index of the first sample of `p` that lies on a `vectorBytes` boundary, or n when
// the run is too short for one aligned vector (the whole run then takes the scalar
// rule) or when the samples themselves are misaligned.
template <typename T>
HWY_INLINE std::size_t AlignedStart(const T* p, std::size_t n, std::size_t lanes) {
  // Counted in bytes because the address is; the result is turned back into samples. ApplyGainRun
  // and UnsharpRun pass the lane count of 32-bit vectors with a narrower T, so there the boundary
  // is that of the narrow part vector, not of a whole one.
  const std::size_t vectorBytes = lanes * sizeof(T);
  const auto addr = reinterpret_cast<std::uintptr_t>(p);
  // From an address that is not a multiple of the sample size no whole number of samples leads to
  // a boundary. Returning n makes the caller's head loop take the entire run.
  if (addr % sizeof(T) != 0) return n;
  // The outer remainder turns a full vector into 0 when p is already aligned. Example: 16-bit
  // samples, 8 lanes, address 6 past a 16-byte boundary: (16 - 6) % 16 = 10 bytes, which is 5
  // samples of head.
  const std::size_t head = ((vectorBytes - addr % vectorBytes) % vectorBytes) / sizeof(T);
  // The test n >= lanes has to come first, since n - lanes is unsigned and would wrap for a short
  // run. With head 5 and lanes 8, n = 10 gives 5 <= 2, false, so the run is scalar; n = 13 gives 5
  // <= 5 and one aligned vector.
  return (n >= lanes && head <= n - lanes) ? head : n;
}

// In-place map: scalar head up to the vector alignment, aligned vectors, scalar tail.
template <class D, class VecOp, class ScalarOp>
HWY_INLINE void MapRun(D d, hn::TFromD<D>* HWY_RESTRICT p, std::size_t n, VecOp vop, ScalarOp sop) {
  // How the run divides into head, vectors and tail depends on the address and the target, so vop
  // and sop must give the same result for each sample value. Otherwise the same image would come
  // out differently in another buffer.
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  const std::size_t start = AlignedStart(p, n, lanes);
  for (; i < start; ++i) p[i] = sop(p[i]);
  // The aligned Load and Store rely on start: p + start is either on a vector boundary or start
  // equals n, and then i + lanes <= n fails at once and no vector is touched.
  for (; i + lanes <= n; i += lanes) hn::Store(vop(hn::Load(d, p + i)), d, p + i);
  for (; i < n; ++i) p[i] = sop(p[i]);
}

// Runs `run(ptr, count)` over the whole image when rows have no padding, else per row.
template <typename T, class Run>
HWY_INLINE void ForEachRun(T* image, std::size_t rowSamples, std::size_t pitch, std::uint32_t height, Run run) {
  // Without padding the image is one contiguous run, so there is one scalar head and one tail for
  // the whole image instead of one of each per row.
  if (rowSamples == pitch) {
    run(image, rowSamples * height);
    return;
  }
  // Padding samples between rowSamples and pitch are neither read nor written. Each row finds its
  // own alignment, as the pitch need not be a multiple of the vector size.
  for (std::uint32_t y = 0; y < height; ++y) run(image + y * pitch, rowSamples);
}

// 255 - s cannot borrow for an 8-bit sample, so the lane subtraction needs no saturation and
// agrees with the scalar lambda for all 256 values.
void Negative8Vec(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  const hn::ScalableTag<std::uint8_t> d;
  const auto full = hn::Set(d, 0xFF);
  ForEachRun(image, std::size_t{width} * channels, PaddedRowBytes8(width, channels), height,
             [&](std::uint8_t* p, std::size_t n) {
               MapRun(d, p, n, [&](auto v) { return hn::Sub(full, v); },
                      [](std::uint8_t s) { return static_cast<std::uint8_t>(255 - s); });
             });
}

void Negative16Vec(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                   std::uint32_t bitDepth) {
  const hn::ScalableTag<std::uint16_t> d;
  // The maximum depends on the bit depth, so a sample may lie above it. The lane subtraction then
  // wraps modulo 65536: with maxv 4095 a sample of 4096 becomes 65535. The scalar rule for head
  // and tail has to agree with that.
  const auto maxv = static_cast<std::uint16_t>(MaxSample(bitDepth));
  const auto vmax = hn::Set(d, maxv);
  ForEachRun(image, std::size_t{width} * channels, PaddedRowSamples16(width, channels), height,
             [&](std::uint16_t* p, std::size_t n) {
               MapRun(d, p, n, [&](auto v) { return hn::Sub(vmax, v); },
                      [&](std::uint16_t s) { return rules::Negative16(s, maxv); });
             });
}

// Wraps modulo 256 where the sample is below the value: 3 - 5 gives 254. SubtractSat8Vec is the
// form that stops at 0. The image is taken as one channel with padded rows.
void SubtractBlack8Vec(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  const hn::ScalableTag<std::uint8_t> d;
  const auto vv = hn::Set(d, value);
  ForEachRun(image, width, PaddedRowBytes8(width, 1), height, [&](std::uint8_t* p, std::size_t n) {
    MapRun(d, p, n, [&](auto v) { return hn::Sub(v, vv); },
           [&](std::uint8_t s) { return static_cast<std::uint8_t>(s - value); });
  });
}

// The 16-bit counterpart also wraps, here modulo 65536: 3 - 5 gives 65534.
void SubtractBlack16Vec(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint16_t value) {
  const hn::ScalableTag<std::uint16_t> d;
  const auto vv = hn::Set(d, value);
  ForEachRun(image, width, PaddedRowSamples16(width, 1), height, [&](std::uint16_t* p, std::size_t n) {
    MapRun(d, p, n, [&](auto v) { return hn::Sub(v, vv); },
           [&](std::uint16_t s) { return static_cast<std::uint16_t>(s - value); });
  });
}

// Needs a shift below 16, the lane width; the public ShiftLeft16 rejects anything outside 1 to 15
// before it dispatches here.
void ShiftLeft16Vec(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t shift) {
  const hn::ScalableTag<std::uint16_t> d;
  const int bits = static_cast<int>(shift);
  ForEachRun(image, width, PaddedRowSamples16(width, 1), height, [&](std::uint16_t* p, std::size_t n) {
    // Bits pushed out at the top are lost without saturation: 0x1234 shifted by 8 gives 0x3400.
    // The scalar form shifts in int, where even 65535 << 15 = 2147450880 still fits, and the cast
    // drops the same bits.
    MapRun(d, p, n, [&](auto v) { return hn::ShiftLeftSame(v, bits); },
           [&](std::uint16_t s) { return static_cast<std::uint16_t>(s << bits); });
  });
}

// Rows are taken as packed, width samples apart, unlike the wrapping subtraction, which steps by
// the padded pitch. Width is widened to size_t before the multiplication so that a large image
// does not overflow 32 bits.
void SubtractSat8Vec(std::uint32_t width, std::uint32_t height, std::uint8_t* image, std::uint8_t value) {
  const hn::ScalableTag<std::uint8_t> d;
  const auto vv = hn::Set(d, value);
  MapRun(d, image, std::size_t{width} * height, [&](auto v) { return hn::SaturatedSub(v, vv); },
         [&](std::uint8_t s) { return rules::SubSat8(s, value); });
}

// Packed rows here too, and a sample below the value becomes 0: 3 - 5 gives 0, not 65534.
void SubtractSat16Vec(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint16_t value) {
  const hn::ScalableTag<std::uint16_t> d;
  const auto vv = hn::Set(d, value);
  MapRun(d, image, std::size_t{width} * height, [&](auto v) { return hn::SaturatedSub(v, vv); },
         [&](std::uint16_t s) { return rules::SubSat16(s, value); });
}

// Samples at or below the maximum of the bit depth stay as they are; larger ones become that
// maximum. The lanes are unsigned, so values from 32768 up count as large, not as negative.
void ClampDepth16Vec(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::uint32_t bitDepth) {
  const hn::ScalableTag<std::uint16_t> d;
  const auto maxv = static_cast<std::uint16_t>(MaxSample(bitDepth));
  const auto vmax = hn::Set(d, maxv);
  ForEachRun(image, std::size_t{width} * channels, PaddedRowSamples16(width, channels), height,
             [&](std::uint16_t* p, std::size_t n) {
               MapRun(d, p, n, [&](auto v) { return hn::Min(v, vmax); },
                      [&](std::uint16_t s) { return rules::Clamp16(s, maxv); });
             });
}

// Image minus dark frame, saturating; both at the same offset from the alignment.
template <typename T>
HWY_INLINE bool SubtractFrameSatRun(T* HWY_RESTRICT image, const T* HWY_RESTRICT dark, std::size_t n) {
  const hn::ScalableTag<T> d;
  // The narrowest vectors are 16 bytes; the rule holds on every target alike.
  const std::size_t vectorBytes = std::max<std::size_t>(hn::Lanes(d) * sizeof(T), 16);
  // One head loop has to bring both pointers to a boundary, which works just when their offsets
  // are equal. Example: offsets 4 and 20 from a common 64-byte boundary pass with 16-byte vectors
  // (both 4) but are refused with 32-byte ones. The test comes before any write, so a refused
  // image is unchanged.
  if (reinterpret_cast<std::uintptr_t>(image) % vectorBytes != reinterpret_cast<std::uintptr_t>(dark) % vectorBytes)
    return false;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t start = AlignedStart(image, n, lanes);
  std::size_t i = 0;
  // The comparison comes before the subtraction because T is unsigned and the difference would
  // wrap when the dark sample is the larger one.
  auto sat = [](T s, T k) { return s > k ? static_cast<T>(s - k) : T{0}; };
  // The start was computed from image alone; the equal offsets checked above make dark + start
  // aligned as well, which the aligned loads of both need.
  for (; i < start; ++i) image[i] = sat(image[i], dark[i]);
  for (; i + lanes <= n; i += lanes)
    hn::Store(hn::SaturatedSub(hn::Load(d, image + i), hn::Load(d, dark + i)), d, image + i);
  for (; i < n; ++i) image[i] = sat(image[i], dark[i]);
  return true;
}

// Passes the refusal on: false means that the two buffers are offset differently and nothing was
// subtracted. Both frames are packed, one dark sample for each image sample.
bool SubtractFrameSat8Vec(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint8_t* dark) {
  return SubtractFrameSatRun(image, dark, std::size_t{width} * height);
}
bool SubtractFrameSat16Vec(std::uint32_t width, std::uint32_t height, std::uint16_t* image,
                           const std::uint16_t* dark) {
  return SubtractFrameSatRun(image, dark, std::size_t{width} * height);
}

// Samples widened to 32 bits, multiplied by the gain (wrapping), shifted, limited and
// narrowed again. Blocks are as many samples as 32-bit lanes.
template <typename T>
HWY_INLINE void ApplyGainRun(T* HWY_RESTRICT image, const std::uint32_t* HWY_RESTRICT gain, std::size_t n,
                             std::uint32_t limit) {
  const hn::ScalableTag<std::uint32_t> d32;
  // Rebind keeps the lane count and changes the lane type, so one load of T fills exactly one
  // vector of 32-bit lanes after promotion.
  const hn::Rebind<T, decltype(d32)> dt;
  const hn::Rebind<std::int32_t, decltype(d32)> di;
  const std::size_t lanes = hn::Lanes(d32);
  const auto vlimit = hn::Set(d32, limit);
  // The head brings image to a boundary, but gain has its own alignment and sample size, so the
  // loop uses unaligned loads and stores and would be correct from any start.
  const std::size_t start = AlignedStart(image, n, lanes);
  std::size_t i = 0;
  for (; i < start; ++i) image[i] = static_cast<T>(rules::Gain(image[i], gain[i], limit));
  for (; i + lanes <= n; i += lanes) {
    const auto s = hn::PromoteTo(d32, hn::LoadU(dt, image + i));
    const auto g = hn::LoadU(d32, gain + i);
    // The gain has 12 fraction bits, so 4096 leaves a sample unchanged. Example: 200 * 6144 =
    // 1228800, shifted 300, limited to 255. The product keeps its low 32 bits, and that happens
    // before the limit: 65535 * 65537 just fits, while 65535 * 65538 wraps to 65534 and ends as
    // 15.
    const auto r = hn::Min(hn::ShiftRight<12>(hn::Mul(s, g)), vlimit);
    // DemoteTo is given signed lanes and saturates. The unsigned minimum has to come first: it
    // leaves values that are non-negative as int32 and fit T as long as the limit does, so the
    // narrowing changes nothing.
    hn::StoreU(hn::DemoteTo(dt, hn::BitCast(di, r)), dt, image + i);
  }
  for (; i < n; ++i) image[i] = static_cast<T>(rules::Gain(image[i], gain[i], limit));
}

// Needs one gain per sample, width * height of them, in the same packed order as the image. There
// is no alignment condition, so the result is always true.
bool ApplyGain8Vec(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint32_t* gain) {
  ApplyGainRun(image, gain, std::size_t{width} * height, 255u);
  return true;
}
bool ApplyGain16Vec(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint32_t bitDepth,
                    const std::uint32_t* gain) {
  // The limit follows the bit depth, so an amplified sample stops at the largest value of that
  // depth rather than at 65535.
  ApplyGainRun(image, gain, std::size_t{width} * height, MaxSample(bitDepth));
  return true;
}

void Depth16To8Vec(const std::uint16_t* source, std::uint8_t* destination, std::uint32_t width,
                   std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth) {
  const hn::ScalableTag<std::uint16_t> d16;
  const hn::Rebind<std::uint8_t, decltype(d16)> d8;
  const std::size_t lanes = hn::Lanes(d16);
  // Drops the low bits beyond eight: 12-bit data is shifted by 4, so 4095 becomes 255. At a depth
  // of 8 or less the shift is 0, and the condition keeps the unsigned difference from wrapping.
  const std::uint32_t shift = bitDepth > 8 ? bitDepth - 8 : 0;
  const int bits = static_cast<int>(shift);
  const std::size_t rowSamples = std::size_t{width} * channels;
  const std::size_t srcPitch = PaddedRowSamples16(width, channels);
  const std::size_t dstPitch = PaddedRowBytes8(width, channels);
  auto run = [&](const std::uint16_t* HWY_RESTRICT s, std::uint8_t* HWY_RESTRICT o, std::size_t n) {
    // Alignment is sought for the source, which is read with the aligned Load. The destination
    // advances half as many bytes per step and is written with StoreU, so it may start anywhere.
    const std::size_t start = AlignedStart(s, n, lanes);
    std::size_t i = 0;
    for (; i < start; ++i) o[i] = rules::Depth16To8(s[i], shift);
    for (; i + lanes <= n; i += lanes)
      hn::StoreU(hn::TruncateTo(d8, hn::ShiftRightSame(hn::Load(d16, s + i), bits)), d8, o + i);
    for (; i < n; ++i) o[i] = rules::Depth16To8(s[i], shift);
  };
  // Both images have to be free of padding to be taken as one run. The two pitches are computed
  // separately, so padding in either one already calls for the row loop, with a different step for
  // each image.
  if (rowSamples == srcPitch && rowSamples == dstPitch) {
    run(source, destination, rowSamples * height);
    return;
  }
  for (std::uint32_t y = 0; y < height; ++y) run(source + y * srcPitch, destination + y * dstPitch, rowSamples);
}

// o, b widened to 32-bit signed lanes; the rule evaluated there and narrowed.
template <typename T>
HWY_INLINE void UnsharpRun(const T* HWY_RESTRICT src, const T* HWY_RESTRICT blur, T* HWY_RESTRICT dst,
                           std::size_t n, std::int32_t amount, std::int32_t threshold, std::int32_t maxv) {
  const hn::ScalableTag<std::int32_t> di;
  const hn::Rebind<T, decltype(di)> dt;
  const std::size_t lanes = hn::Lanes(di);
  const auto vamount = hn::Set(di, amount);
  const auto vthr = hn::Set(di, threshold);
  const auto vmax = hn::Set(di, maxv);
  const auto vzero = hn::Zero(di);
  // The output decides the alignment. The three buffers may be offset differently from one
  // another, which is why all vector accesses below are unaligned. The output must not overlap
  // either input, as the pointers are declared restrict.
  const std::size_t start = AlignedStart(dst, n, lanes);
  std::size_t i = 0;
  // Shared by head and tail, so that both follow the same scalar rule that the vector lanes
  // reproduce.
  auto one = [&](std::size_t k) {
    dst[k] = static_cast<T>(rules::Unsharp(src[k], blur[k], amount, threshold, maxv));
  };
  for (; i < start; ++i) one(i);
  for (; i + lanes <= n; i += lanes) {
    const auto o = hn::PromoteTo(di, hn::LoadU(dt, src + i));
    const auto b = hn::PromoteTo(di, hn::LoadU(dt, blur + i));
    const auto diff = hn::Sub(o, b);
    // The amount is in units of 1/128. The shift is arithmetic and rounds down: with amount 64, a
    // difference of 3 adds 192 >> 7 = 1, a difference of -3 adds -192 >> 7 = -2. For 16-bit
    // samples the product fits in 32 bits while the amount stays within 32768 either way.
    const auto sharpened = hn::Add(o, hn::ShiftRight<7>(hn::Mul(vamount, diff)));
    // The comparison is strict: a difference equal to the threshold leaves the sample unsharpened.
    // With threshold 0 equal samples stay as they are, and a negative threshold lets every sample
    // take the sharpened branch.
    const auto t = hn::IfThenElse(hn::Gt(hn::Abs(diff), vthr), sharpened, o);
    // Applied to both branches, so even an unsharpened sample above maxv is brought down to it.
    // Sharpening can go below 0 or above the maximum, and the limit here keeps the narrowing
    // exact.
    const auto limited = hn::Min(hn::Max(t, vzero), vmax);
    hn::StoreU(hn::DemoteTo(dt, limited), dt, dst + i);
  }
  for (; i < n; ++i) one(i);
}

bool UnsharpMask8Vec(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* destination,
                     std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::int32_t amount,
                     std::int32_t threshold) {
  // The run covers the padded pitch of every row, so padding bytes are read and written too. All
  // three buffers must have the same layout and be readable or writable for the full pitch times
  // height.
  UnsharpRun(source, blurred, destination, PaddedRowBytes8(width, channels) * height, amount, threshold, 255);
  return true;
}
bool UnsharpMask16Vec(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* destination,
                      std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth,
                      std::int32_t amount, std::int32_t threshold) {
  // Pitch in samples, not bytes, since the pointers step by 16-bit samples; padding is again
  // processed along with the image.
  UnsharpRun(source, blurred, destination, PaddedRowSamples16(width, channels) * height, amount, threshold,
             static_cast<std::int32_t>(MaxSample(bitDepth)));
  return true;
}

// HWY_TARGET has a different value in each compilation pass, so each copy of this function returns
// the name of the target it was built for.
const char* TargetNameVec() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

// HWY_EXPORT builds a table with the copy of the function for each target. It has to stand in the
// namespace around HWY_NAMESPACE, and before the HWY_DYNAMIC_DISPATCH that uses it; a new vector
// kernel needs its own line here.
HWY_EXPORT(Negative8Vec);
HWY_EXPORT(Negative16Vec);
HWY_EXPORT(SubtractBlack8Vec);
HWY_EXPORT(SubtractBlack16Vec);
HWY_EXPORT(ShiftLeft16Vec);
HWY_EXPORT(SubtractSat8Vec);
HWY_EXPORT(SubtractSat16Vec);
HWY_EXPORT(ClampDepth16Vec);
HWY_EXPORT(SubtractFrameSat8Vec);
HWY_EXPORT(SubtractFrameSat16Vec);
HWY_EXPORT(ApplyGain8Vec);
HWY_EXPORT(ApplyGain16Vec);
HWY_EXPORT(Depth16To8Vec);
HWY_EXPORT(UnsharpMask8Vec);
HWY_EXPORT(UnsharpMask16Vec);
HWY_EXPORT(TargetNameVec);

namespace {
template <typename T, class Fn>
void ForEachRow(T* image, std::size_t rowSamples, std::size_t pitch, std::uint32_t height, Fn fn) {
  // Unlike ForEachRun this goes by rows even without padding, as there is no vector head or tail
  // to save. Padding samples are left alone here too.
  for (std::uint32_t y = 0; y < height; ++y) {
    T* row = image + y * pitch;
    for (std::size_t i = 0; i < rowSamples; ++i) row[i] = fn(row[i]);
  }
}
}  // namespace

namespace scalar {

// The functions in this namespace give the reference result without vectors. They do not test for
// null; the public functions below do that before they call them.
void Negative8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  ForEachRow(image, std::size_t{width} * channels, PaddedRowBytes8(width, channels), height,
             [](std::uint8_t s) { return static_cast<std::uint8_t>(255 - s); });
}

void Negative16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                std::uint32_t bitDepth) {
  const auto maxv = static_cast<std::uint16_t>(MaxSample(bitDepth));
  ForEachRow(image, std::size_t{width} * channels, PaddedRowSamples16(width, channels), height,
             [&](std::uint16_t s) { return rules::Negative16(s, maxv); });
}

// The subtraction is done in int and the cast takes it modulo 256, which matches the wrapping
// lanes of SubtractBlack8Vec.
void SubtractBlack8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  ForEachRow(image, width, PaddedRowBytes8(width, 1), height,
             [&](std::uint8_t s) { return static_cast<std::uint8_t>(s - value); });
}

void SubtractBlack16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint16_t value) {
  ForEachRow(image, width, PaddedRowSamples16(width, 1), height,
             [&](std::uint16_t s) { return static_cast<std::uint16_t>(s - value); });
}

void ShiftLeft16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t shift) {
  // Checked here as well as in the public function, so a direct call with a shift of 0 or of 16
  // and more also leaves the image unchanged.
  if (shift < 1 || shift > 15) return;
  ForEachRow(image, width, PaddedRowSamples16(width, 1), height,
             [&](std::uint16_t s) { return static_cast<std::uint16_t>(s << shift); });
}

void SubtractSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, std::uint8_t value) {
  const std::size_t n = std::size_t{width} * height;
  for (std::size_t i = 0; i < n; ++i) image[i] = rules::SubSat8(image[i], value);
}

void SubtractSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint16_t value) {
  const std::size_t n = std::size_t{width} * height;
  for (std::size_t i = 0; i < n; ++i) image[i] = rules::SubSat16(image[i], value);
}

// Works for any placement of the two buffers and so has no result to report, whereas the vector
// form refuses differently offset ones. Both use one dark sample per image sample.
void SubtractFrameSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint8_t* dark) {
  const std::size_t n = std::size_t{width} * height;
  for (std::size_t i = 0; i < n; ++i) image[i] = rules::SubSat8(image[i], dark[i]);
}

void SubtractFrameSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image,
                        const std::uint16_t* dark) {
  const std::size_t n = std::size_t{width} * height;
  for (std::size_t i = 0; i < n; ++i) image[i] = rules::SubSat16(image[i], dark[i]);
}

void ApplyGain8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint32_t* gain) {
  const std::size_t n = std::size_t{width} * height;
  // The gain rule returns a value already limited to 255, so the cast to a byte loses nothing.
  for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(rules::Gain(image[i], gain[i], 255));
}

void ApplyGain16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint32_t bitDepth,
                 const std::uint32_t* gain) {
  const std::size_t n = std::size_t{width} * height;
  const std::uint32_t limit = MaxSample(bitDepth);
  for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint16_t>(rules::Gain(image[i], gain[i], limit));
}

void Depth16To8(const std::uint16_t* source, std::uint8_t* destination, std::uint32_t width, std::uint32_t height,
                std::uint32_t channels, std::uint32_t bitDepth) {
  // The shift must be derived just as in Depth16To8Vec, including 0 for depths up to 8, for the
  // two forms to agree.
  const std::uint32_t shift = bitDepth > 8 ? bitDepth - 8 : 0;
  const std::size_t rowSamples = std::size_t{width} * channels;
  const std::size_t srcPitch = PaddedRowSamples16(width, channels);
  const std::size_t dstPitch = PaddedRowBytes8(width, channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint16_t* s = source + y * srcPitch;
    std::uint8_t* o = destination + y * dstPitch;
    for (std::size_t i = 0; i < rowSamples; ++i) o[i] = rules::Depth16To8(s[i], shift);
  }
}

void UnsharpMask8(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* destination,
                  std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::int32_t amount,
                  std::int32_t threshold) {
  // Padding is included, as in the vector form, so that the whole destination buffer is the same
  // whichever form runs.
  const std::size_t n = PaddedRowBytes8(width, channels) * height;
  for (std::size_t i = 0; i < n; ++i)
    destination[i] = static_cast<std::uint8_t>(rules::Unsharp(source[i], blurred[i], amount, threshold, 255));
}

void UnsharpMask16(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth,
                   std::int32_t amount, std::int32_t threshold) {
  const std::size_t n = PaddedRowSamples16(width, channels) * height;
  const auto maxv = static_cast<std::int32_t>(MaxSample(bitDepth));
  for (std::size_t i = 0; i < n; ++i)
    destination[i] = static_cast<std::uint16_t>(rules::Unsharp(source[i], blurred[i], amount, threshold, maxv));
}

void ClampDepth16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::uint32_t bitDepth) {
  const auto maxv = static_cast<std::uint16_t>(MaxSample(bitDepth));
  ForEachRow(image, std::size_t{width} * channels, PaddedRowSamples16(width, channels), height,
             [&](std::uint16_t s) { return rules::Clamp16(s, maxv); });
}

}  // namespace scalar

void Negative8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
               bool useSimd) {
  // A null image is ignored without a report, as the function returns nothing. A zero width or
  // height needs no test: the loops then have no samples to visit.
  if (image == nullptr) return;
  if (!useSimd) return scalar::Negative8(image, width, height, channels);
  // HWY_DYNAMIC_DISPATCH selects, at run time, the copy for the best compiled target that the
  // processor supports.
  HWY_DYNAMIC_DISPATCH(Negative8Vec)(image, width, height, channels);
}

void Negative16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                std::uint32_t bitDepth, bool useSimd) {
  if (image == nullptr) return;
  if (!useSimd) return scalar::Negative16(image, width, height, channels, bitDepth);
  HWY_DYNAMIC_DISPATCH(Negative16Vec)(image, width, height, channels, bitDepth);
}

void SubtractBlack8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint8_t value,
                    bool useSimd) {
  if (image == nullptr) return;
  if (!useSimd) return scalar::SubtractBlack8(image, width, height, value);
  HWY_DYNAMIC_DISPATCH(SubtractBlack8Vec)(image, width, height, value);
}

void SubtractBlack16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint16_t value,
                     bool useSimd) {
  if (image == nullptr) return;
  if (!useSimd) return scalar::SubtractBlack16(image, width, height, value);
  HWY_DYNAMIC_DISPATCH(SubtractBlack16Vec)(image, width, height, value);
}

void ShiftLeft16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t shift,
                 bool useSimd) {
  // Tested before the choice of form, so both treat a bad shift alike: a shift of 16 or more
  // leaves the image unchanged and does not clear it.
  if (image == nullptr || shift < 1 || shift > 15) return;
  if (!useSimd) return scalar::ShiftLeft16(image, width, height, shift);
  HWY_DYNAMIC_DISPATCH(ShiftLeft16Vec)(image, width, height, shift);
}

void SubtractSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, std::uint8_t value,
                  bool useSimd) {
  if (image == nullptr) return;
  if (!useSimd) return scalar::SubtractSat8(width, height, image, value);
  HWY_DYNAMIC_DISPATCH(SubtractSat8Vec)(width, height, image, value);
}

void SubtractSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint16_t value,
                   bool useSimd) {
  if (image == nullptr) return;
  if (!useSimd) return scalar::SubtractSat16(width, height, image, value);
  HWY_DYNAMIC_DISPATCH(SubtractSat16Vec)(width, height, image, value);
}

void Depth16To8(const std::uint16_t* source, std::uint8_t* destination, std::uint32_t width, std::uint32_t height,
                std::uint32_t channels, std::uint32_t bitDepth, bool useSimd) {
  // Both pointers are needed; if either is null the destination is not written, and the caller
  // gets no sign of it.
  if (source == nullptr || destination == nullptr) return;
  if (!useSimd) return scalar::Depth16To8(source, destination, width, height, channels, bitDepth);
  HWY_DYNAMIC_DISPATCH(Depth16To8Vec)(source, destination, width, height, channels, bitDepth);
}

void ClampDepth16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::uint32_t bitDepth, bool useSimd) {
  if (image == nullptr) return;
  if (!useSimd) return scalar::ClampDepth16(image, width, height, channels, bitDepth);
  HWY_DYNAMIC_DISPATCH(ClampDepth16Vec)(image, width, height, channels, bitDepth);
}

bool SubtractFrameSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint8_t* dark) {
  // False covers two cases, a null pointer and buffers whose offsets differ within a vector; in
  // both the image is unchanged. There is no scalar fallback here, so the caller has to look at
  // the result.
  if (image == nullptr || dark == nullptr) return false;
  return HWY_DYNAMIC_DISPATCH(SubtractFrameSat8Vec)(width, height, image, dark);
}

bool SubtractFrameSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image,
                        const std::uint16_t* dark) {
  if (image == nullptr || dark == nullptr) return false;
  return HWY_DYNAMIC_DISPATCH(SubtractFrameSat16Vec)(width, height, image, dark);
}

bool ApplyGain8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint32_t* gain) {
  // Null is the one cause of false, since the vector form accepts any alignment and always returns
  // true.
  if (image == nullptr || gain == nullptr) return false;
  return HWY_DYNAMIC_DISPATCH(ApplyGain8Vec)(width, height, image, gain);
}

bool ApplyGain16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint32_t bitDepth,
                 const std::uint32_t* gain) {
  if (image == nullptr || gain == nullptr) return false;
  return HWY_DYNAMIC_DISPATCH(ApplyGain16Vec)(width, height, image, bitDepth, gain);
}

bool UnsharpMask8(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* destination,
                  std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::int32_t amount,
                  std::int32_t threshold) {
  // As with the gain, false means a null pointer and an unwritten destination. Threshold and
  // amount are passed on unchecked.
  if (source == nullptr || blurred == nullptr || destination == nullptr) return false;
  return HWY_DYNAMIC_DISPATCH(UnsharpMask8Vec)(source, blurred, destination, width, height, channels, amount,
                                               threshold);
}

bool UnsharpMask16(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth,
                   std::int32_t amount, std::int32_t threshold) {
  if (source == nullptr || blurred == nullptr || destination == nullptr) return false;
  return HWY_DYNAMIC_DISPATCH(UnsharpMask16Vec)(source, blurred, destination, width, height, channels, bitDepth,
                                                amount, threshold);
}

// Goes through the same dispatch as the kernels, so the name is that of the target whose copies
// they run.
const char* ActiveSimdTarget() { return HWY_DYNAMIC_DISPATCH(TargetNameVec)(); }

}  // namespace vondra::kernels
#endif  // HWY_ONCE
