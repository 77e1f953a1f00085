/*
 * Turns a mosaic frame into RGB-like samples by way of a scratch copy. ConvertGmcy checks the
 * size, seeds the scratch buffer with the input, runs the template for 8-bit or 16-bit samples and
 * copies the result back over the frame. The second buffer is needed because a cell reads its side
 * neighbours and the row two below, which must still be unconverted. Edges are filled from cells
 * two columns or two rows away, so they keep their place in the 2 x 2 pattern.
 */
#include "camera/gmcy_convert.h"

#include <algorithm>
#include <cstring>

#include "base/frame_bytes.h"

namespace vondra {
namespace {

constexpr std::uint8_t kGmcy12 = 10;

template <class T>
void Convert(const T* s, T* out, std::uint32_t w, std::uint32_t h, std::int32_t maxValue) {
  auto at = [&](std::uint32_t row, std::uint32_t col) { return static_cast<std::int32_t>(s[row * w + col]); };
  auto clamp = [&](std::int32_t v) { return static_cast<T>(std::clamp(v, 0, maxValue)); };
  for (std::uint32_t i = 0; i + 2 < h; ++i) {
    T* o = out + i * w;
    for (std::uint32_t j = 1; j + 1 < w; ++j) {
      const std::int32_t da = ((at(i, j - 1) + at(i, j + 1)) >> 1) - at(i, j);
      const std::int32_t db = ((at(i + 2, j - 1) + at(i + 2, j + 1)) >> 1) - at(i + 2, j);
      // The four-row cycle ties each difference to fixed rows, whether that row is i or i + 2: x
      // is taken from rows 1, 2, 5 and 6, y from rows 0, 3, 4 and 7.
      const bool middleRows = (i % 4 == 1) || (i % 4 == 2);
      const std::int32_t x = middleRows ? da : db;
      const std::int32_t y = middleRows ? db : da;
      const std::int32_t a = (at(i, j) + at(i, j + 1) + at(i + 2, j) + at(i + 2, j + 1)) >> 2;
      const std::int32_t xs = (j & 1) ? -x : x;
      const std::int32_t ys = (j & 1) ? -y : y;
      // Right shifts of negative values round towards minus infinity, as the rule says.
      const std::int32_t p = a + (ys >> 1) + 2 * xs;
      // On a flat area of 100 both differences are 0, so p and r give 100 and q gives 200.
      const std::int32_t q = 2 * a - xs + ys;
      const std::int32_t r = a - 2 * ys - (xs >> 1);
      const bool evenRow = (i & 1) == 0, evenCol = (j & 1) == 0;
      o[j] = clamp(evenRow ? (evenCol ? p : q) : (evenCol ? q : r));
    }
    o[0] = o[2];
    o[w - 1] = o[w - 3];
  }
  std::memcpy(out, out + 2 * w, 2 * w * sizeof(T));
  std::memcpy(out + (h - 2) * w, out + (h - 4) * w, 2 * w * sizeof(T));
}

}  // namespace

bool ConvertGmcy(std::span<std::uint8_t> frame, std::uint32_t width, std::uint32_t height, std::uint8_t pixelFormat,
                 std::vector<std::uint8_t>& scratch) {
  if (width < 3 || height < 4) return false;
  const std::size_t sampleBytes = pixelFormat == kGmcy12 ? 2 : 1;
  const std::size_t bytes = std::size_t{width} * height * sampleBytes;
  if (frame.size() < bytes) return false;
  // Cells the rule never writes (the last columns of a 3-wide frame) keep their input.
  ReserveFrameBytes(scratch, bytes);
  scratch.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(bytes));
  if (sampleBytes == 2) {
    Convert(reinterpret_cast<const std::uint16_t*>(frame.data()), reinterpret_cast<std::uint16_t*>(scratch.data()),
            width, height, 4095);
  } else {
    Convert(frame.data(), scratch.data(), width, height, 255);
  }
  std::memcpy(frame.data(), scratch.data(), bytes);
  return true;
}

}  // namespace vondra
