// The focus-stacking job's words: the mode word's method and registration, the six
// parameters, the 24-bit row size and the run flag. No image library here: callers that only
// post jobs include this.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lumavist::compose::edf {

// The low byte of a job's mode word.
enum class Method : std::int32_t { Select = 0, Weighted = 1, Matched = 2, DepthMap = 3 };
// Bits 8-11 of the mode word.
enum class Registration : std::int32_t { None = 0, ShiftScale = 1, ShiftScaleRotation = 2 };

inline std::int32_t ModeWord(Method method, Registration registration) {
  return static_cast<std::int32_t>(method) | (static_cast<std::int32_t>(registration) << 8);
}
inline Method MethodOf(std::int32_t mode) { return static_cast<Method>(mode & 0xff); }
inline Registration RegistrationOf(std::int32_t mode) {
  const std::int32_t r = (mode >> 8) & 0xf;
  return r == 0 ? Registration::None : r == 1 ? Registration::ShiftScale : Registration::ShiftScaleRotation;
}

// The six job parameters, value 1 at index 0. Pyramid methods: output gain, fine-detail gain,
// coarse gain (percent, 100 neutral), -, -, rotation limit in tenths of a degree. Matched
// focus measure: automatic reference (not 0), the rest unused. Depth map: focus threshold,
// island size in pixels, depth low-pass limit and sharpening knee in thousandths (0: none),
// contrast clip (0: none), rotation limit.
using Params = std::array<std::int32_t, 6>;
inline constexpr Params kPyramidDefaults{100, 100, 100, 0, 0, 10};
inline constexpr Params kDepthMapDefaults{4, 50, 50, 0, 0, 10};

// Bytes per row of a 24-bit image.
inline std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4; }

// Tested between steps and in long loops; 0 ends the work (the caller reports cancellation).
using RunFlag = std::atomic<int>;
inline bool Running(const RunFlag* run) { return run == nullptr || run->load(std::memory_order_relaxed) != 0; }

}  // namespace lumavist::compose::edf
