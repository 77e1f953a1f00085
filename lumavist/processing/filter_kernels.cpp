#include "processing/filter_kernels.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <type_traits>

#include <opencv2/core.hpp>

#include "processing/filter_bands.h"
#include "processing/filter_pixels.h"

namespace lumavist::processing {
namespace filterdetail {

int FilterChannels(const image::PackedDib& image) {
  if (!image || !image::IsValidPackedDib(image)) return 0;
  const std::uint16_t bits = image.Header().biBitCount;
  return bits == 8 ? 1 : bits == 24 ? 3 : 0;
}

}  // namespace filterdetail

namespace {

using filterdetail::ByteGrid;
constexpr std::int32_t kNo = INT32_MIN;  // a matrix cell that is not part of the kernel

// A kernel from its matrix, rows from the top; the anchor is the centre cell.
KERNAL Matrix(const char16_t* name, std::int32_t w, std::int32_t h, std::vector<std::int32_t> cells,
              std::int32_t boost = 0, std::int32_t anchorX = -1, std::int32_t anchorY = -1) {
  KERNAL k;
  k.width = w;
  k.height = h;
  k.anchorX = anchorX < 0 ? w / 2 : anchorX;
  k.anchorY = anchorY < 0 ? h / 2 : anchorY;
  k.boost = boost;
  k.name = name;
  for (std::int32_t row = 0; row < h; ++row)
    for (std::int32_t col = 0; col < w; ++col) {
      const std::int32_t v = cells[static_cast<std::size_t>(row * w + col)];
      if (v == kNo) continue;
      k.offsets.push_back({col - k.anchorX, k.anchorY - row});
      k.weights.push_back(v);
    }
  k.count = static_cast<std::int32_t>(k.offsets.size());
  return k;
}

// A centred shape with the given cells per row: `edge` everywhere, `centre` in the middle.
std::vector<std::int32_t> Shape(std::int32_t size, std::initializer_list<std::int32_t> rowCells, std::int32_t edge,
                                std::int32_t centre) {
  std::vector<std::int32_t> cells(static_cast<std::size_t>(size * size), kNo);
  std::int32_t row = 0;
  for (const std::int32_t n : rowCells) {
    const std::int32_t first = (size - n) / 2;
    for (std::int32_t c = first; c < first + n; ++c) cells[static_cast<std::size_t>(row * size + c)] = edge;
    ++row;
  }
  cells[static_cast<std::size_t>(size * size / 2)] = centre;
  return cells;
}
std::vector<std::int32_t> Full(std::int32_t size, std::int32_t edge, std::int32_t centre) {
  std::vector<std::int32_t> cells(static_cast<std::size_t>(size * size), edge);
  cells[static_cast<std::size_t>(size * size / 2)] = centre;
  return cells;
}
// Edge kernels: rows above the centre `before`, the centre row empty, rows below `after`
// (or the same by columns).
std::vector<std::int32_t> Halves(std::int32_t size, bool byRows) {
  std::vector<std::int32_t> cells(static_cast<std::size_t>(size * size), kNo);
  for (std::int32_t row = 0; row < size; ++row)
    for (std::int32_t col = 0; col < size; ++col) {
      const std::int32_t at = byRows ? row : col;
      if (at != size / 2) cells[static_cast<std::size_t>(row * size + col)] = at < size / 2 ? -1 : 1;
    }
  return cells;
}
std::vector<std::int32_t> Negated(std::vector<std::int32_t> cells) {
  for (auto& v : cells)
    if (v != kNo) v = -v;
  return cells;
}
KERNAL Element(const char16_t* name, std::int32_t w, std::int32_t h, const char* mask, std::int32_t anchorX = -1,
               std::int32_t anchorY = -1) {
  std::vector<std::int32_t> cells;
  for (const char* m = mask; *m; ++m)
    if (*m == '#' || *m == '.') cells.push_back(*m == '#' ? 0 : kNo);
  return Matrix(name, w, h, std::move(cells), 0, anchorX, anchorY);
}

const std::vector<std::int32_t> kDisc5{3, 5, 5, 5, 3};
const std::vector<std::int32_t> kDisc7{3, 5, 7, 7, 7, 5, 3};

std::vector<KERNAL> MakeBuiltIns() {
  const std::int32_t N = kNo;
  std::vector<KERNAL> k;
  k.push_back(Matrix(u"lopass 3x3", 3, 3, {1, 1, 1, 1, N, 1, 1, 1, 1}));
  k.push_back(Matrix(u"lopass 5x5", 5, 5, Full(5, 1, 1)));
  k.push_back(Matrix(u"lopass 7x7", 7, 7, Full(7, 1, 1)));
  k.push_back(Matrix(u"hipass 3x3", 3, 3, Full(3, -1, 9)));
  k.push_back(Matrix(u"hipass 5x5", 5, 5, Shape(5, {3, 5, 5, 5, 3}, -1, 21)));
  k.push_back(Matrix(u"hipass 7x7", 7, 7, Shape(7, {3, 5, 7, 7, 7, 5, 3}, -1, 37)));
  k.push_back(Matrix(u"gauss 3x3", 3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}));
  k.push_back(Matrix(u"gauss 5x5", 5, 5, {1, 1, 2, 1, 1, 1, 2, 4, 2, 1, 2, 4, 8, 4, 2, 1, 2, 4, 2, 1, 1, 1, 2, 1, 1}));
  k.push_back(Matrix(u"gauss 7x7", 7, 7,
                     {1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 4, 2, 2, 1, 2, 2, 4, 8,  4, 2, 2, 2, 4, 8, 16,
                      8, 4, 2, 2, 2, 4, 8, 4, 2, 2, 1, 2, 2, 4, 2, 2, 1, 1, 1, 2, 2, 2, 1, 1}));
  k.push_back(Matrix(u"higauss 5x5", 5, 5,
                     {N, -1, -1, -1, N, -1, N, 2, N, -1, -1, 2, 5, 2, -1, -1, N, 2, N, -1, N, -1, -1, -1, N}));
  k.push_back(Matrix(u"higauss 7x7", 7, 7,
                     {N,  N,  -1, -1, -1, N,  N,  N,  -1, -1, N,  -1, -1, N,  -1, -1, 2, 4, 2, -1, -1, -1, N, 4, 10,
                      4,  N,  -1, -1, -1, 2,  4,  2,  -1, -1, N,  -1, -1, N,  -1, -1, N, N, N, -1, -1, -1, N, N}));
  k.push_back(Matrix(u"higauss 9x9", 9, 9,
                     {-1, N,  -1, -3, -4, -3, -1, N,  -1, N,  -2, -7, -8, -7, -8, -7, -2, N,  -1, -7, -5,
                      3,  7,  3,  -5, -7, -1, -3, -8, 3,  19, 27, 19, 3,  -8, -3, -4, -7, 7,  27, 42, 27,
                      7,  -7, -4, -3, -8, 3,  19, 27, 19, 3,  -8, -3, -1, -7, -5, 3,  7,  3,  -5, -7, -1,
                      N,  -2, -7, -8, -7, -8, -7, -2, N,  -1, N,  -1, -3, -4, -3, -1, N,  -1}));
  k.push_back(Matrix(u"unsharp 3x3", 3, 3, Full(3, -1, 17)));
  k.push_back(Matrix(u"unsharp 5x5", 5, 5, Full(5, -1, 49)));
  k.push_back(Matrix(u"unsharp 7x7", 7, 7, Full(7, -1, 97)));
  k.push_back(Matrix(u"laplace 3x3", 3, 3, Full(3, -1, 8)));
  k.push_back(Matrix(u"laplace 5x5", 5, 5,
                     {N, -1, -1, -1, N, -1, N, 1, N, -1, -1, 1, 8, 1, -1, -1, N, 1, N, -1, N, -1, -1, -1, N}));
  k.push_back(Matrix(u"laplace 7x7", 7, 7, Full(7, -1, 48)));
  k.push_back(Matrix(u"horzedge 3x3", 3, 3, {-1, -2, -1, N, N, N, 1, 2, 1}));
  k.push_back(Matrix(u"horzedge 5x5", 5, 5, Halves(5, true)));
  k.push_back(Matrix(u"horzedge 7x7", 7, 7, Halves(7, true)));
  k.push_back(Matrix(u"vertedge 3x3", 3, 3, {-1, N, 1, -2, N, 2, -1, N, 1}));
  k.push_back(Matrix(u"vertedge 5x5", 5, 5, Halves(5, false)));
  k.push_back(Matrix(u"vertedge 7x7", 7, 7, Halves(7, false)));
  k.push_back(Matrix(u"sculpt ", 3, 3, {-1, N, N, N, N, N, N, N, 1}, 128));
  const std::vector<std::int32_t> top3 = Full(3, -1, 8);
  const std::vector<std::int32_t> top5{N, -1, -1, -1, N, -1, -1, 3, -1, -1, -1, 3, 4, 3, -1, -1, -1, 3, -1, -1,
                                       N, -1, -1, -1, N};
  const std::vector<std::int32_t> top7{N,  N,  -1, -1, -1, N,  N,  N,  -1, -1, -1, -1, -1, N,  -1, -1, 3,
                                       3,  3,  -1, -1, -1, -1, 3,  4,  3,  -1, -1, -1, -1, 3,  3,  3,  -1,
                                       -1, N,  -1, -1, -1, -1, -1, N,  N,  N,  -1, -1, -1, N,  N};
  k.push_back(Matrix(u"tophat 3x3", 3, 3, top3));
  k.push_back(Matrix(u"tophat 5x5", 5, 5, top5));
  k.push_back(Matrix(u"tophat 7x7", 7, 7, top7));
  k.push_back(Matrix(u"well 3x3", 3, 3, Negated(top3)));
  k.push_back(Matrix(u"well 5x5", 5, 5, Negated(top5)));
  k.push_back(Matrix(u"well 7x7", 7, 7, Negated(top7)));
  // Structuring elements.
  k.push_back(Element(u"Square 2x2", 2, 2, "## ##", 0, 0));
  k.push_back(Element(u"Row 3x1", 3, 1, "###"));
  k.push_back(Element(u"Colomn 1x3", 1, 3, "# # #"));
  k.push_back(Element(u"Cross 3x3", 3, 3, ".#. ### .#."));
  k.push_back(Element(u"Circle 5x5", 5, 5, ".###. ##### ##### ##### .###."));
  k.push_back(Element(u"Circle 7x7", 7, 7, "..###.. .#####. ####### ####### ####### .#####. ..###.."));
  k.push_back(Element(u"Circle 11x11", 11, 11,
                      "...#####... ..#######.. .#########. ########### ########### ########### ########### "
                      "########### .#########. ..#######.. ...#####..."));
  k.push_back(Element(u"Square 3x3", 3, 3, "### ### ###"));
  k.push_back(Element(u"Square 5x5", 5, 5, "##### ##### ##### ##### #####"));
  k.push_back(Element(u"Square 7x7", 7, 7, "####### ####### ####### ####### ####### ####### #######"));
  k.push_back(Element(u"Ring 3x3", 3, 3, "### #.# ###"));
  k.push_back(Element(u"Ring 5x5", 5, 5, ".###. ##.## #...# ##.## .###."));
  k.push_back(Element(u"Ring 7x7", 7, 7, "..###.. .#####. ##...## ##...## ##...## .#####. ..###.."));
  return k;
}

const std::map<std::u16string, KERNAL>& BuiltIns() {
  static const std::map<std::u16string, KERNAL> table = [] {
    std::map<std::u16string, KERNAL> m;
    for (KERNAL& k : MakeBuiltIns()) m.emplace(k.name, std::move(k));
    return m;
  }();
  return table;
}

constexpr std::array<const char16_t*, 9> kElementNames{u"Circle 5x5", u"Circle 7x7", u"Colomn 1x3",
                                                       u"Cross 3x3",  u"Ring 3x3",   u"Ring 5x5",
                                                       u"Ring 7x7",   u"Row 3x1",    u"Square 2x2"};
constexpr std::array<const char16_t*, 25> kConvolutionNames{
    u"higauss 5x5",  u"higauss 7x7",  u"higauss 9x9",  u"hipass 3x3",   u"hipass 5x5",   u"hipass 7x7",
    u"horzedge 3x3", u"horzedge 5x5", u"horzedge 7x7", u"laplace 3x3",  u"laplace 5x5",  u"laplace 7x7",
    u"sculpt ",      u"tophat 3x3",   u"tophat 5x5",   u"tophat 7x7",   u"unsharp 3x3",  u"unsharp 5x5",
    u"unsharp 7x7",  u"vertedge 3x3", u"vertedge 5x5", u"vertedge 7x7", u"well 3x3",     u"well 5x5",
    u"well 7x7"};

// The pixels the whole kernel covers: the record's own frame, narrowed to where every listed
// cell lies inside the image (a hand-made record may list cells beyond its frame). Worked in
// 64 bits: a record read from a file may hold any 32-bit values.
struct Reach {
  std::int64_t x0, x1, y0, y1;  // inclusive, rows from the top
  std::size_t cells;
  bool Empty() const { return x0 > x1 || y0 > y1; }
};
Reach ReachOf(const KERNAL& k, std::int32_t width, std::int32_t height) {
  Reach r{std::max<std::int64_t>(k.anchorX, 0),
          std::min<std::int64_t>(std::int64_t{width} - k.width + k.anchorX, width - 1),
          std::max<std::int64_t>(k.anchorY, 0),
          std::min<std::int64_t>(std::int64_t{height} - k.height + k.anchorY, height - 1),
          std::min({k.offsets.size(), k.weights.size(), static_cast<std::size_t>(std::max(k.count, 0))})};
  for (std::size_t i = 0; i < r.cells; ++i) {
    const KernelOffset o = k.offsets[i];
    r.x0 = std::max<std::int64_t>(r.x0, -std::int64_t{o.dx});
    r.x1 = std::min<std::int64_t>(r.x1, std::int64_t{width} - 1 - o.dx);
    r.y0 = std::max<std::int64_t>(r.y0, o.dy);
    r.y1 = std::min<std::int64_t>(r.y1, std::int64_t{height} - 1 + o.dy);
  }
  return r;
}

// Row kernels of the banded convolution, in floats: every sum they see is an integer below
// 2^24, which a float holds exactly, and a quotient of such a sum truncates to the integer
// quotient (its distance to the next integer is more than the float's rounding).
FILTER_ROW_KERNEL void FirstCell(float* acc, const std::uint8_t* src, float w, int n) {
  for (int i = 0; i < n; ++i) acc[i] = w * static_cast<float>(src[i]);
}
FILTER_ROW_KERNEL void AddCell(float* acc, const std::uint8_t* src, float w, int n) {
  for (int i = 0; i < n; ++i) acc[i] += w * static_cast<float>(src[i]);
}
// The same in 16 bits for records whose sums stay below 2^15, twice the samples per step.
FILTER_ROW_KERNEL void FirstCell16(std::int16_t* acc, const std::uint8_t* src, std::int16_t w, int n) {
  for (int i = 0; i < n; ++i) acc[i] = static_cast<std::int16_t>(w * src[i]);
}
FILTER_ROW_KERNEL void AddCell16(std::int16_t* acc, const std::uint8_t* src, std::int16_t w, int n) {
  for (int i = 0; i < n; ++i) acc[i] = static_cast<std::int16_t>(acc[i] + w * src[i]);
}
// Every cell's sum at once, 32 samples at a time in a vector the compiler keeps in
// registers: each cell's row is read once and the sums stored once. Worked modulo 2^16 (the
// same bits as the 16-bit sums above, whose end values fit).
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Words32 = std::uint16_t __attribute__((vector_size(64)));
using Shorts32 = std::int16_t __attribute__((vector_size(64)));
constexpr std::size_t kFusedCells = 128;

// The end of a 16-bit sum over a positive power of two (or 1, or a sum of 0) at full
// strength: the quotient an arithmetic shift rounding negative sums up, like the division,
// then the boost and the limit to a byte. Done in 16-bit lanes for a boost within 256 either
// way: a quotient beyond 512 either way is limited first, and gives the same byte.
struct ShiftedEnd {
  int shift;
  std::int16_t round, boost;
  static constexpr std::int32_t kReach = 256;
  static bool Takes(std::int32_t boost) { return boost >= -kReach && boost <= kReach; }
  ShiftedEnd(int s, std::int32_t b)
      : shift(s), round(static_cast<std::int16_t>((1 << s) - 1)), boost(static_cast<std::int16_t>(b)) {}
  // No weight below 0 and no boost: a sum of up to 255 << shift, whose quotient is a byte.
  bool plain = false;
  __attribute__((always_inline)) void operator()(const Words32& sum, std::uint8_t* to) const {
    if (plain) {
      const Bytes32 bytes = __builtin_convertvector(sum >> shift, Bytes32);
      std::memcpy(to, &bytes, sizeof bytes);
      return;
    }
    const Shorts32 s = reinterpret_cast<const Shorts32&>(sum);
    Shorts32 q = (s + ((s >> 15) & round)) >> shift;
    const Shorts32 low = Shorts32{} - 2 * kReach, high = Shorts32{} + 2 * kReach;
    q = q < low ? low : q;
    q = q > high ? high : q;
    q += boost;
    const Shorts32 none = Shorts32{}, full = Shorts32{} + 255;
    q = q < none ? none : q;
    q = q > full ? full : q;
    const Bytes32 bytes = __builtin_convertvector(q, Bytes32);
    std::memcpy(to, &bytes, sizeof bytes);
  }
  std::uint8_t operator()(std::uint16_t sum) const {
    const std::int32_t s = static_cast<std::int16_t>(sum);
    const std::int32_t q = (s + ((s >> 31) & round)) >> shift;
    return static_cast<std::uint8_t>(std::clamp(q + boost, 0, 255));
  }
};

// The sums into `acc`, or (given an end) finished into the bytes of `out`. With kCells the
// number of cells is known here: the loop over them unrolls, and their rows and weights stay
// in registers (copied first, as a byte store could otherwise change them).
template <typename Sample, typename Vector, int kCells = 0, typename End = std::nullptr_t>
inline void WeightedSum16(void* to, const Sample* const* rows, const std::uint16_t* weights, int cells, int n,
                          End end = nullptr) {
  constexpr bool kFinished = !std::is_same_v<End, std::nullptr_t>;
  const Sample* fixedRows[kCells > 0 ? kCells : 1];
  std::uint16_t fixedWeights[kCells > 0 ? kCells : 1];
  if constexpr (kCells > 0) {
    for (int c = 0; c < kCells; ++c) {
      fixedRows[c] = rows[c];
      fixedWeights[c] = weights[c];
    }
    cells = kCells;
  }
  const Sample* const* src = kCells > 0 ? fixedRows : rows;
  const std::uint16_t* weight = kCells > 0 ? fixedWeights : weights;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    Words32 sum = {};
    for (int c = 0; c < (kCells > 0 ? kCells : cells); ++c) {
      Vector v;
      std::memcpy(&v, src[c] + i, sizeof v);
      sum += weight[c] * __builtin_convertvector(v, Words32);
    }
    if constexpr (kFinished) {
      end(sum, static_cast<std::uint8_t*>(to) + i);
    } else {
      std::memcpy(static_cast<std::int16_t*>(to) + i, &sum, sizeof sum);
    }
  }
  for (; i < n; ++i) {
    std::uint16_t sum = 0;
    for (int c = 0; c < cells; ++c) sum = static_cast<std::uint16_t>(sum + weight[c] * src[c][i]);
    if constexpr (kFinished)
      static_cast<std::uint8_t*>(to)[i] = end(sum);
    else
      static_cast<std::int16_t*>(to)[i] = static_cast<std::int16_t>(sum);
  }
}
// Three cells (the 3 x 3 records' rows and columns) unrolled, any other count in a loop.
FILTER_ROW_KERNEL void SumCells16(std::int16_t* acc, const std::uint8_t* const* src, const std::uint16_t* weight,
                                  int cells, int n) {
  if (cells == 3)
    WeightedSum16<std::uint8_t, Bytes32, 3>(acc, src, weight, cells, n);
  else
    WeightedSum16<std::uint8_t, Bytes32>(acc, src, weight, cells, n);
}
// The same over 16-bit sums: the second, across, half of a separable record.
FILTER_ROW_KERNEL void SumWords16(std::int16_t* acc, const std::uint16_t* const* src, const std::uint16_t* weight,
                                  int cells, int n) {
  if (cells == 3)
    WeightedSum16<std::uint16_t, Words32, 3>(acc, src, weight, cells, n);
  else
    WeightedSum16<std::uint16_t, Words32>(acc, src, weight, cells, n);
}
// Both, finished into bytes as they are summed: no pass over the sums after.
FILTER_ROW_KERNEL void SumCellsShifted(std::uint8_t* out, const std::uint8_t* const* src, const std::uint16_t* weight,
                                       int cells, int n, ShiftedEnd end) {
  if (cells == 3)
    WeightedSum16<std::uint8_t, Bytes32, 3>(out, src, weight, cells, n, end);
  else
    WeightedSum16<std::uint8_t, Bytes32>(out, src, weight, cells, n, end);
}
FILTER_ROW_KERNEL void SumWordsShifted(std::uint8_t* out, const std::uint16_t* const* src, const std::uint16_t* weight,
                                       int cells, int n, ShiftedEnd end) {
  if (cells == 3)
    WeightedSum16<std::uint16_t, Words32, 3>(out, src, weight, cells, n, end);
  else
    WeightedSum16<std::uint16_t, Words32>(out, src, weight, cells, n, end);
}

// A record whose cells fill a rectangle of rows by columns with weight down[r] * across[c]:
// its sums are those of the rows' weighted sums, weighted across (the same integers).
struct Separable {
  std::vector<int> rows;                 // stored row offsets
  std::vector<std::ptrdiff_t> columns;   // byte offsets
  std::vector<std::uint16_t> down, across;
};
std::optional<Separable> SeparableOf(const std::vector<int>& cellRow, const std::vector<std::ptrdiff_t>& cellColumn,
                                     const std::vector<std::int32_t>& weights, std::size_t cells) {
  constexpr std::ptrdiff_t kWidest = 64;
  Separable s;
  for (std::size_t i = 0; i < cells; ++i) {
    if (std::find(s.rows.begin(), s.rows.end(), cellRow[i]) == s.rows.end()) s.rows.push_back(cellRow[i]);
    if (std::find(s.columns.begin(), s.columns.end(), cellColumn[i]) == s.columns.end()) s.columns.push_back(cellColumn[i]);
    if (std::abs(cellColumn[i]) > kWidest) return std::nullopt;
  }
  const std::size_t nr = s.rows.size(), nc = s.columns.size();
  if (nr * nc != cells || nr < 2 || nc < 2) return std::nullopt;
  std::vector<std::int64_t> w(nr * nc, 0);
  std::vector<bool> seen(nr * nc, false);
  for (std::size_t i = 0; i < cells; ++i) {
    const auto r = static_cast<std::size_t>(std::find(s.rows.begin(), s.rows.end(), cellRow[i]) - s.rows.begin());
    const auto c = static_cast<std::size_t>(std::find(s.columns.begin(), s.columns.end(), cellColumn[i]) - s.columns.begin());
    if (seen[r * nc + c]) return std::nullopt;
    seen[r * nc + c] = true;
    w[r * nc + c] = weights[i];
  }
  // across: the first row over the gcd of its weights; down: each row's multiple of it.
  std::int64_t g = 0;
  for (std::size_t c = 0; c < nc; ++c) g = std::gcd(g, w[c]);
  if (g == 0) return std::nullopt;
  std::vector<std::int64_t> across(nc), down(nr);
  for (std::size_t c = 0; c < nc; ++c) across[c] = w[c] / g;
  std::size_t pivot = 0;
  while (across[pivot] == 0) ++pivot;
  for (std::size_t r = 0; r < nr; ++r) {
    if (w[r * nc + pivot] % across[pivot] != 0) return std::nullopt;
    down[r] = w[r * nc + pivot] / across[pivot];
    for (std::size_t c = 0; c < nc; ++c)
      if (down[r] * across[c] != w[r * nc + c]) return std::nullopt;
  }
  for (const std::int64_t v : down) s.down.push_back(static_cast<std::uint16_t>(v));
  for (const std::int64_t v : across) s.across.push_back(static_cast<std::uint16_t>(v));
  return s;
}
FILTER_ROW_KERNEL void FinishShifted16(std::uint8_t* dst, const std::int16_t* acc, int shift, std::int32_t boost,
                                       int n) {
  const std::int32_t round = (1 << shift) - 1;
  for (int i = 0; i < n; ++i) {
    const std::int32_t s = acc[i];
    const std::int32_t q = (s + ((s >> 31) & round)) >> shift;
    dst[i] = static_cast<std::uint8_t>(std::clamp(q + boost, 0, 255));
  }
}
FILTER_ROW_KERNEL void Widen(float* to, const std::int16_t* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = static_cast<float>(from[i]);
}
FILTER_ROW_KERNEL void Divide(float* acc, float by, int n) {
  for (int i = 0; i < n; ++i) acc[i] = static_cast<float>(static_cast<std::int32_t>(acc[i] / by));
}
// By a power of two: its reciprocal is exact, and so is the product.
FILTER_ROW_KERNEL void Scale(float* acc, float by, int n) {
  for (int i = 0; i < n; ++i) acc[i] = static_cast<float>(static_cast<std::int32_t>(acc[i] * by));
}
FILTER_ROW_KERNEL void Blend(float* acc, const std::uint8_t* own, float strength, int n) {
  for (int i = 0; i < n; ++i) {
    const float v = static_cast<float>(own[i]);
    acc[i] = v + static_cast<float>(static_cast<std::int32_t>((acc[i] - v) * strength / 10.0f));
  }
}
FILTER_ROW_KERNEL void Store(std::uint8_t* dst, const float* acc, std::int32_t boost,
                                                              int n) {
  for (int i = 0; i < n; ++i)
    dst[i] = static_cast<std::uint8_t>(std::clamp(static_cast<std::int32_t>(acc[i]) + boost, 0, 255));
}

// The convolution by bands of stored rows on OpenCV's pool; false, nothing written, for a
// record whose sums a float does not hold exactly or whose rows reach far (the loop below
// takes it). With `from`, `image` is a new block of from's size with nothing set yet: the
// first pass reads `from` and writes every byte of `image`.
bool ConvolveByBands(image::PackedDib& image, const image::PackedDib* from, int channels, const KERNAL& k,
                     const Reach& reach, int passes, int strength) {
  constexpr std::int64_t kExact = std::int64_t{1} << 24, kFarthest = 64;
  std::int64_t weightSum = 0, absSum = 0, farthest = 0;
  for (std::size_t i = 0; i < reach.cells; ++i) {
    weightSum += k.weights[i];
    absSum += std::abs(std::int64_t{k.weights[i]});
    farthest = std::max(farthest, std::abs(std::int64_t{k.offsets[i].dy}));
  }
  const std::int64_t largest = 255 * absSum + 255;
  if (largest >= kExact || farthest > kFarthest) return false;
  if (strength != 10 && largest * std::abs(std::int64_t{strength}) >= kExact) return false;
  const image::PackedDib& shape = from ? *from : image;
  cv::Mat picture = filterdetail::StoredRowsToRead(shape, channels);
  const bool bottomUp = shape.Header().biHeight > 0;
  const auto stored = [&](std::int64_t y) { return static_cast<int>(bottomUp ? picture.rows - 1 - y : y); };
  const cv::Range rows(std::min(stored(reach.y0), stored(reach.y1)), std::max(stored(reach.y0), stored(reach.y1)) + 1);
  const int n = static_cast<int>(reach.x1 - reach.x0 + 1) * channels;
  const std::size_t left = static_cast<std::size_t>(reach.x0) * static_cast<std::size_t>(channels);
  // A cell dy rows up on screen is dy stored rows further in a bottom-up block.
  std::vector<int> cellRow(reach.cells);
  std::vector<std::ptrdiff_t> cellColumn(reach.cells);
  for (std::size_t i = 0; i < reach.cells; ++i) {
    cellRow[i] = bottomUp ? k.offsets[i].dy : -k.offsets[i].dy;
    cellColumn[i] = static_cast<std::ptrdiff_t>(k.offsets[i].dx) * channels;
  }
  // The boost only needs to reach past any sum to give the same limited byte.
  const auto boost = static_cast<std::int32_t>(std::clamp<std::int64_t>(k.boost, -2 * kExact, 2 * kExact));
  const bool narrow = 255 * absSum < 32768;
  const bool powerOfTwo = weightSum != 0 && (std::abs(weightSum) & (std::abs(weightSum) - 1)) == 0;
  // 16-bit sums over a positive power of two (or 1 or none) at full strength stay in 16 bits
  // to the end: the quotient is an arithmetic shift that rounds negative sums up.
  const bool shifted = narrow && reach.cells != 0 && strength == 10 && weightSum >= 0 &&
                       (weightSum == 0 || (weightSum & (weightSum - 1)) == 0);
  int shift = 0;
  while (shifted && (std::int64_t{2} << shift) <= weightSum) ++shift;
  // Samples per step: the sums stay in the first-level cache while every cell adds to them.
  constexpr int kStep = 1024;
  const int halo = static_cast<int>(farthest);
  const bool fused = narrow && reach.cells != 0 && reach.cells <= kFusedCells;
  const std::optional<Separable> separable =
      fused ? SeparableOf(cellRow, cellColumn, k.weights, reach.cells) : std::nullopt;
  std::ptrdiff_t leftmost = 0, rightmost = 0;
  if (separable)
    for (const std::ptrdiff_t c : separable->columns) {
      leftmost = std::min(leftmost, c);
      rightmost = std::max(rightmost, c);
    }
  std::optional<ShiftedEnd> shiftedEnd;
  if (fused && shifted && ShiftedEnd::Takes(boost)) {
    shiftedEnd.emplace(shift, boost);
    shiftedEnd->plain = boost == 0 && std::all_of(k.weights.begin(), k.weights.begin() + static_cast<std::ptrdiff_t>(reach.cells),
                                                  [](std::int32_t w) { return w >= 0; });
  }
  std::vector<std::uint16_t> weight16(reach.cells);
  for (std::size_t i = 0; i < reach.cells; ++i)
    weight16[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(k.weights[i]));
  const filterdetail::RowFilter rowFilter = [&](const std::uint8_t* const* around, std::uint8_t* out) {
          float acc[kStep];
          std::int16_t acc16[kStep];
          for (int at = 0; at < n; at += kStep) {
            const int m = std::min(kStep, n - at);
            const std::size_t start = left + static_cast<std::size_t>(at);
            if (reach.cells == 0) std::fill(acc, acc + m, 0.0f);
            if (separable) {
              // Down each column first, over the columns the cells reach, then across.
              std::array<std::uint16_t, kStep + 2 * 64 * 4> down;
              std::array<const std::uint8_t*, kFusedCells> rowsFrom;
              for (std::size_t r = 0; r < separable->rows.size(); ++r)
                rowsFrom[r] = around[halo + separable->rows[r]] + start + leftmost;
              SumCells16(reinterpret_cast<std::int16_t*>(down.data()), rowsFrom.data(), separable->down.data(),
                         static_cast<int>(separable->rows.size()), m + static_cast<int>(rightmost - leftmost));
              std::array<const std::uint16_t*, kFusedCells> columnsFrom;
              for (std::size_t c = 0; c < separable->columns.size(); ++c)
                columnsFrom[c] = down.data() + (separable->columns[c] - leftmost);
              const int columns = static_cast<int>(separable->columns.size());
              if (shiftedEnd) {
                SumWordsShifted(out + start, columnsFrom.data(), separable->across.data(), columns, m, *shiftedEnd);
                continue;
              }
              SumWords16(acc16, columnsFrom.data(), separable->across.data(), columns, m);
            } else if (fused) {
              std::array<const std::uint8_t*, kFusedCells> from;
              for (std::size_t i = 0; i < reach.cells; ++i)
                from[i] = around[halo + cellRow[i]] + start + cellColumn[i];
              if (shiftedEnd) {
                SumCellsShifted(out + start, from.data(), weight16.data(), static_cast<int>(reach.cells), m, *shiftedEnd);
                continue;
              }
              SumCells16(acc16, from.data(), weight16.data(), static_cast<int>(reach.cells), m);
            }
            for (std::size_t i = 0; i < reach.cells && !fused; ++i) {
              const std::uint8_t* from = around[halo + cellRow[i]] + start + cellColumn[i];
              if (narrow)
                (i == 0 ? FirstCell16 : AddCell16)(acc16, from, static_cast<std::int16_t>(k.weights[i]), m);
              else
                (i == 0 ? FirstCell : AddCell)(acc, from, static_cast<float>(k.weights[i]), m);
            }
            if (shifted) {
              FinishShifted16(out + start, acc16, shift, boost, m);
              continue;
            }
            if (narrow && reach.cells != 0) Widen(acc, acc16, m);
            if (powerOfTwo)
              Scale(acc, 1.0f / static_cast<float>(weightSum), m);
            else if (weightSum != 0)
              Divide(acc, static_cast<float>(weightSum), m);
            if (strength != 10) Blend(acc, around[halo] + start, static_cast<float>(strength), m);
            Store(out + start, acc, boost, m);
          }
        };
  int pass = 0;
  if (from) {
    // Header, palette and whatever follows the rows, then the first pass into the new block.
    const std::size_t head = static_cast<std::size_t>(from->Pixels() - from->data());
    const std::size_t tail = head + picture.step[0] * static_cast<std::size_t>(picture.rows);
    std::memcpy(image.data(), from->data(), head);
    std::memcpy(image.data() + tail, from->data() + tail, from->size() - tail);
    cv::Mat target = filterdetail::StoredRows(image, channels);
    filterdetail::FilterRowsInto(picture, target, halo, rows, left, left + static_cast<std::size_t>(n), rowFilter);
    pass = 1;
  }
  picture = filterdetail::StoredRows(image, channels);
  for (; pass < passes; ++pass)
    filterdetail::FilterRowsInPlace(picture, halo, rows, left, left + static_cast<std::size_t>(n), rowFilter);
  return true;
}

int ConvolveGrid(ByteGrid& work, const KERNAL& k, const Reach& reach, int passes, int strength) {
  const std::int64_t x0 = reach.x0, x1 = reach.x1, y0 = reach.y0, y1 = reach.y1;
  const std::size_t cells = reach.cells;
  std::int64_t weightSum = 0;
  for (std::size_t i = 0; i < cells; ++i) weightSum += k.weights[i];
  // Byte offsets of the cells from the pixel in the grid (dy counts upwards on screen).
  const std::int32_t ch = work.channels;
  const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(work.RowBytes());
  std::vector<std::ptrdiff_t> at(cells);
  for (std::size_t i = 0; i < cells; ++i) at[i] = -k.offsets[i].dy * rowBytes + k.offsets[i].dx * ch;
  ByteGrid out = work;
  for (int pass = 0; pass < passes; ++pass) {
    for (auto y = static_cast<std::int32_t>(y0); y <= y1; ++y) {
      const std::uint8_t* src = work.Row(y);
      std::uint8_t* dst = out.Row(y);
      for (auto x = static_cast<std::int32_t>(x0); x <= x1; ++x)
        for (std::int32_t c = 0; c < ch; ++c) {
          const std::size_t i0 = static_cast<std::size_t>(x * ch + c);
          const std::uint8_t* p = src + i0;
          // In 64 bits the sum of any record a file of under 100 MB can hold stays exact.
          std::int64_t s = 0;
          for (std::size_t i = 0; i < cells; ++i) s += std::int64_t{k.weights[i]} * p[at[i]];
          if (weightSum != 0) s /= weightSum;
          if (strength != 10) {
            const std::int64_t v = *p;
            s = v + ((s - v) * strength) / 10;
          }
          dst[i0] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(s + k.boost, 0, 255));
        }
    }
    std::swap(work.bytes, out.bytes);
    // The band the kernel does not reach keeps this pass's input: `out` holds it already
    // except for the computed pixels, which the next pass overwrites.
  }
  return 1;
}

void CopyPixel(ByteGrid& g, std::int32_t toX, std::int32_t toY, std::int32_t fromX, std::int32_t fromY) {
  for (std::int32_t c = 0; c < g.channels; ++c) g.At(toX, toY, c) = g.At(fromX, fromY, c);
}

}  // namespace

const KERNAL* BuiltInKernel(std::u16string_view name) {
  const auto& table = BuiltIns();
  const auto it = table.find(std::u16string(name));
  return it == table.end() ? nullptr : &it->second;
}

std::span<const char16_t* const> BuiltInElementNames() { return kElementNames; }
std::span<const char16_t* const> BuiltInConvolutionNames() { return kConvolutionNames; }

int DibConvolve(image::PackedDib& image, const KERNAL& kernel, int passes, int strength) {
  const int channels = filterdetail::FilterChannels(image);
  if (channels == 0) return 0;
  try {
    const rows::Geometry g = rows::GeometryOf(image);
    const Reach reach = ReachOf(kernel, g.width, g.height);
    if (passes <= 0 || reach.Empty()) return 1;
    if (ConvolveByBands(image, nullptr, channels, kernel, reach, passes, strength)) return 1;
    ByteGrid work = filterdetail::ReadGrid(image, channels);
    ConvolveGrid(work, kernel, reach, passes, strength);
    filterdetail::WriteGrid(image, work);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int DibConvolveInto(const image::PackedDib& source, image::PackedDib& target, const KERNAL& kernel, int passes,
                    int strength) {
  const int channels = filterdetail::FilterChannels(source);
  if (channels == 0 || !target || target.size() != source.size()) return 0;
  try {
    const rows::Geometry g = rows::GeometryOf(source);
    const Reach reach = ReachOf(kernel, g.width, g.height);
    if (passes > 0 && !reach.Empty() && ConvolveByBands(target, &source, channels, kernel, reach, passes, strength))
      return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The other records on a copy, in place.
  std::memcpy(target.data(), source.data(), source.size());
  return DibConvolve(target, kernel, passes, strength);
}

int DibSobel(image::PackedDib& image) {
  const int channels = filterdetail::FilterChannels(image);
  if (!image) return 0;
  if (channels == 0) return 1;
  try {
    const ByteGrid p = filterdetail::ReadGrid(image, channels);
    if (p.width < 3 || p.height < 3) return 1;
    ByteGrid out = p;
    for (std::int32_t y = 1; y < p.height - 1; ++y)
      for (std::int32_t x = 1; x < p.width - 1; ++x)
        for (std::int32_t c = 0; c < channels; ++c) {
          const auto P = [&](std::int32_t dx, std::int32_t dy) { return static_cast<std::int32_t>(p.At(x + dx, y + dy, c)); };
          const std::int32_t gx = P(1, -1) + 2 * P(1, 0) + P(1, 1) - P(-1, -1) - 2 * P(-1, 0) - P(-1, 1);
          const std::int32_t gy = P(-1, -1) + 2 * P(0, -1) + P(1, -1) - P(-1, 1) - 2 * P(0, 1) - P(1, 1);
          const double m = std::sqrt(static_cast<double>(gx) * gx + static_cast<double>(gy) * gy);
          out.At(x, y, c) = static_cast<std::uint8_t>(std::min(m, 255.0));
        }
    for (std::int32_t y = 1; y < p.height - 1; ++y) {
      CopyPixel(out, p.width - 1, y, p.width - 2, y);
      CopyPixel(out, 0, y, 1, y);
    }
    for (std::int32_t x = 0; x < p.width; ++x) {
      CopyPixel(out, x, 0, x, 1);
      CopyPixel(out, x, p.height - 1, x, p.height - 2);
    }
    filterdetail::WriteGrid(image, out);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int DibRoberts(image::PackedDib& image) {
  const int channels = filterdetail::FilterChannels(image);
  if (!image) return 0;
  if (channels == 0) return 1;
  try {
    const ByteGrid p = filterdetail::ReadGrid(image, channels);
    if (p.width < 2 || p.height < 2) return 1;
    ByteGrid out = p;
    for (std::int32_t y = 0; y < p.height - 1; ++y)
      for (std::int32_t x = 0; x < p.width - 1; ++x)
        for (std::int32_t c = 0; c < channels; ++c) {
          const std::int32_t d1 = p.At(x, y, c) - p.At(x + 1, y + 1, c);
          const std::int32_t d2 = p.At(x, y + 1, c) - p.At(x + 1, y, c);
          const double m = std::sqrt(static_cast<double>(d1) * d1 + static_cast<double>(d2) * d2);
          out.At(x, y, c) = static_cast<std::uint8_t>(std::min(m, 255.0));
        }
    for (std::int32_t y = 0; y < p.height - 1; ++y) CopyPixel(out, p.width - 1, y, p.width - 2, y);
    for (std::int32_t x = 0; x < p.width; ++x) CopyPixel(out, x, p.height - 1, x, p.height - 2);
    filterdetail::WriteGrid(image, out);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int DibEdgeEnhance(image::PackedDib& image, int structType, int passes, int strength, int filterType) {
  static const char16_t* const laplace[] = {u"laplace 3x3", u"laplace 5x5", u"laplace 7x7"};
  static const char16_t* const horz[] = {u"horzedge 3x3", u"horzedge 5x5", u"horzedge 7x7"};
  static const char16_t* const vert[] = {u"vertedge 3x3", u"vertedge 5x5", u"vertedge 7x7"};
  const bool sized = structType >= 0 && structType <= 2;
  switch (filterType) {
    case 0: return DibSobel(image);
    case 1: return DibRoberts(image);
    case 2: return DibConvolve(image, *BuiltInKernel(u"sculpt "), passes, strength);
    case 3: return sized ? DibConvolve(image, *BuiltInKernel(laplace[structType]), passes, strength) : 0;
    case 5: return sized ? DibConvolve(image, *BuiltInKernel(horz[structType]), passes, strength) : 0;
    case 6: return sized ? DibConvolve(image, *BuiltInKernel(vert[structType]), passes, strength) : 0;
    default: return 0;  // 4 Variance has no operation
  }
}

}  // namespace lumavist::processing
