#include "processing/morphology.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "processing/dib_rows.h"
#include "processing/filter_bands.h"
#include "processing/filter_pixels.h"

namespace lumavist::processing {
namespace {

using filterdetail::ByteGrid;

template <typename F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::span<const KernelOffset> Cells(std::span<const KernelOffset> offsets, int count) {
  return offsets.first(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(offsets.size()))));
}

// out[i] = the least (greatest) of rows[k][i] over the `count` rows, 64 bytes at a time in
// a vector the compiler keeps in registers of the processor's width: each source is read
// once and the result stored once. With kCount the number of rows is known here: the loop
// over them unrolls and their pointers stay in registers (copied first, as a byte store
// could otherwise change them).
using Bytes64 = std::uint8_t __attribute__((vector_size(64)));
template <bool kGreatest, int kCount = 0>
inline void ExtremeOfRows(std::uint8_t* out, const std::uint8_t* const* rows, int count, int n) {
  const std::uint8_t* fixed[kCount > 0 ? kCount : 1];
  if constexpr (kCount > 0) {
    for (int k = 0; k < kCount; ++k) fixed[k] = rows[k];
    count = kCount;
  }
  const std::uint8_t* const* src = kCount > 0 ? fixed : rows;
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    Bytes64 v, s;
    std::memcpy(&v, src[0] + i, 64);
    for (int k = 1; k < (kCount > 0 ? kCount : count); ++k) {
      std::memcpy(&s, src[k] + i, 64);
      v = kGreatest ? (s > v ? s : v) : (s < v ? s : v);
    }
    std::memcpy(out + i, &v, 64);
  }
  for (; i < n; ++i) {
    std::uint8_t v = src[0][i];
    for (int k = 1; k < count; ++k) v = kGreatest ? std::max(v, src[k][i]) : std::min(v, src[k][i]);
    out[i] = v;
  }
}
// The 3 x 3 cross's five rows (four on the picture's first and last rows) and the square's
// nine unrolled, other counts in a loop.
template <bool kGreatest>
inline void ExtremeOfCountedRows(std::uint8_t* out, const std::uint8_t* const* src, int count, int n) {
  switch (count) {
    case 4: ExtremeOfRows<kGreatest, 4>(out, src, count, n); break;
    case 5: ExtremeOfRows<kGreatest, 5>(out, src, count, n); break;
    case 9: ExtremeOfRows<kGreatest, 9>(out, src, count, n); break;
    default: ExtremeOfRows<kGreatest>(out, src, count, n); break;
  }
}
FILTER_ROW_KERNEL void MinOfRows(std::uint8_t* out, const std::uint8_t* const* src, int count, int n) {
  ExtremeOfCountedRows<false>(out, src, count, n);
}
FILTER_ROW_KERNEL void MaxOfRows(std::uint8_t* out, const std::uint8_t* const* src, int count, int n) {
  ExtremeOfCountedRows<true>(out, src, count, n);
}

// A cell of an element run row by row: a stored row and a byte offset, with the bytes of
// the output row whose sample lies inside the picture.
struct Cell {
  int row;
  std::ptrdiff_t shift;
  int from, to;
};

// How min / max over an element runs by bands of stored rows, on the picture's own memory: a
// full rectangle of more than nine cells on OpenCV's separable kernels, any other element cell
// by cell; neither for an element too wide to be worth either (the loop in Flat takes it).
struct FlatPlan {
  enum class Way { Loop, Rectangle, Cells } way = Way::Loop;
  cv::Mat element;
  cv::Point anchor;
  int halo = 0;
  bool anchored = false;
  int rowSamples = 0;
  std::vector<Cell> cells;
};

FlatPlan PlanFlat(const image::PackedDib& image, int channels, std::span<const KernelOffset> cells) {
  constexpr std::int64_t kWidest = 129;
  FlatPlan plan;
  const bool bottomUp = image.Header().biHeight > 0;
  // Stored rows run the other way round from the screen's in a bottom-up block.
  const auto storedDy = [bottomUp](const KernelOffset& o) { return bottomUp ? std::int64_t{o.dy} : -std::int64_t{o.dy}; };
  std::int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const KernelOffset& o : cells) {
    minX = std::min<std::int64_t>(minX, o.dx);
    maxX = std::max<std::int64_t>(maxX, o.dx);
    minY = std::min(minY, storedDy(o));
    maxY = std::max(maxY, storedDy(o));
  }
  if (maxX - minX >= kWidest || maxY - minY >= kWidest) return plan;
  plan.element = cv::Mat::zeros(static_cast<int>(maxY - minY + 1), static_cast<int>(maxX - minX + 1), CV_8U);
  for (const KernelOffset& o : cells)
    plan.element.at<std::uint8_t>(static_cast<int>(storedDy(o) - minY), static_cast<int>(o.dx - minX)) = 1;
  plan.anchor = cv::Point(static_cast<int>(-minX), static_cast<int>(-minY));
  plan.halo = static_cast<int>(std::max(-minY, maxY));
  // A pixel none of whose cells is inside the picture, or whose cells all hold the starting
  // value, keeps its own value (it differs where the element leaves out its anchor).
  // With the anchor in the element a pixel's own value takes part, and that can not happen.
  plan.anchored = plan.element.at<std::uint8_t>(plan.anchor) != 0;
  const int width = rows::GeometryOf(image).width;
  plan.rowSamples = width * channels;
  const int set = cv::countNonZero(plan.element);
  if (set == plan.element.rows * plan.element.cols && set > 9) {
    plan.way = FlatPlan::Way::Rectangle;
    return plan;
  }
  plan.way = FlatPlan::Way::Cells;
  // Each distinct cell once.
  for (int r = 0; r < plan.element.rows; ++r)
    for (int c = 0; c < plan.element.cols; ++c) {
      if (!plan.element.at<std::uint8_t>(r, c)) continue;
      const int dx = c - plan.anchor.x;
      plan.cells.push_back({r - plan.anchor.y, static_cast<std::ptrdiff_t>(dx) * channels, std::max(0, -dx) * channels,
                            std::min(width, width - dx) * channels});
    }
  return plan;
}

// The row filter of a plan that goes cell by cell; it refers to the plan, which outlives it.
filterdetail::RowFilter CellRows(const FlatPlan& plan, bool dilate) {
  return [&plan, dilate](const std::uint8_t* const* around, std::uint8_t* out) {
    const int halo = plan.halo, rowSamples = plan.rowSamples;
    const std::uint8_t unset = dilate ? 0 : 255;
    // The cells whose row is inside the picture; between the bytes all of them reach,
    // one pass over the rows, and cell by cell nearer the ends.
    thread_local std::vector<const Cell*> present;
    thread_local std::vector<const std::uint8_t*> sources;
    present.clear();
    sources.clear();
    int lo = 0, hi = rowSamples;
    for (const Cell& cell : plan.cells)
      if (around[halo + cell.row] && cell.from < cell.to) {
        present.push_back(&cell);
        lo = std::max(lo, cell.from);
        hi = std::min(hi, cell.to);
      }
    if (present.empty() || lo >= hi) lo = hi = rowSamples;
    for (const Cell* cell : present) sources.push_back(around[halo + cell->row] + lo + cell->shift);
    if (lo < hi) (dilate ? MaxOfRows : MinOfRows)(out + lo, sources.data(), static_cast<int>(sources.size()), hi - lo);
    const auto edge = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        std::uint8_t v = unset;
        for (const Cell* cell : present)
          if (x >= cell->from && x < cell->to) {
            const std::uint8_t s = around[halo + cell->row][x + cell->shift];
            v = dilate ? std::max(v, s) : std::min(v, s);
          }
        out[x] = v;
      }
    };
    edge(0, lo);
    edge(hi, rowSamples);
    if (!plan.anchored) filterdetail::KeepWhereUnset(out, out, around[halo], unset, rowSamples);
  };
}

// `passes` of min / max by the plan (not the loop's).
void FlatByBands(image::PackedDib& image, int channels, const FlatPlan& plan, int passes, bool dilate) {
  cv::Mat picture = filterdetail::StoredRows(image, channels);
  if (plan.way == FlatPlan::Way::Rectangle) {
    for (int pass = 0; pass < passes; ++pass)
      filterdetail::FilterInBands(picture, plan.halo, cv::Range(0, picture.rows), [&](const cv::Mat& src, int first, cv::Mat& dst) {
        // The band's rows as part of the rows around them: OpenCV reads the neighbours from
        // there and puts its constant border only beyond them.
        const cv::Mat band = src.rowRange(first, first + dst.rows);
        if (dilate)
          cv::dilate(band, dst, plan.element, plan.anchor, 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        else
          cv::erode(band, dst, plan.element, plan.anchor, 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
      });
    return;
  }
  const filterdetail::RowFilter rows = CellRows(plan, dilate);
  for (int pass = 0; pass < passes; ++pass)
    filterdetail::FilterRowsInPlace(picture, plan.halo, cv::Range(0, picture.rows), 0,
                                    static_cast<std::size_t>(plan.rowSamples), rows);
}

// Min / max over the element, `passes` times, by the loop over the whole picture.
void FlatByLoop(image::PackedDib& image, int channels, std::span<const KernelOffset> cells, int passes, bool dilate) {
  ByteGrid img = filterdetail::ReadGrid(image, channels);
  ByteGrid work;
  const std::int32_t start = dilate ? 0 : 255;
  for (int pass = 0; pass < passes; ++pass) {
    work = img;
    for (std::int32_t y = 0; y < img.height; ++y)
      for (std::int32_t x = 0; x < img.width; ++x)
        for (std::int32_t c = 0; c < channels; ++c) {
          std::int32_t v = start;
          for (const KernelOffset o : cells) {
            const std::int32_t nx = x + o.dx, ny = y - o.dy;
            if (!work.Inside(nx, ny)) continue;
            const std::int32_t s = work.At(nx, ny, c);
            v = dilate ? std::max(v, s) : std::min(v, s);
          }
          if (v != start) img.At(x, y, c) = static_cast<std::uint8_t>(v);
        }
  }
  filterdetail::WriteGrid(image, img);
}

void RunFlat(image::PackedDib& image, int channels, std::span<const KernelOffset> cells, const FlatPlan& plan,
             int passes, bool dilate) {
  if (plan.way == FlatPlan::Way::Loop)
    FlatByLoop(image, channels, cells, passes, dilate);
  else
    FlatByBands(image, channels, plan, passes, dilate);
}

int Flat(image::PackedDib& image, int channels, std::span<const KernelOffset> offsets, int count, int passes,
         bool dilate) {
  if (filterdetail::FilterChannels(image) != channels) return 0;
  const auto cells = Cells(offsets, count);
  return Guarded([&] {
    if (cells.empty() || passes <= 0) return 1;
    RunFlat(image, channels, cells, PlanFlat(image, channels, cells), passes, dilate);
    return 1;
  });
}

// Open: the passes of erosion, then as many of dilation; close the other way round. Element
// by element cell, two passes at a time in one sweep over the picture.
int Compound(image::PackedDib& image, int channels, const KERNAL& element, int passes, bool open) {
  if (filterdetail::FilterChannels(image) != channels) return 0;
  const auto cells = Cells(element.offsets, element.count);
  return Guarded([&] {
    if (cells.empty() || passes <= 0) return 1;
    const FlatPlan plan = PlanFlat(image, channels, cells);
    if (plan.way != FlatPlan::Way::Cells) {
      RunFlat(image, channels, cells, plan, passes, !open);
      RunFlat(image, channels, cells, plan, passes, open);
      return 1;
    }
    std::vector<bool> dilations(static_cast<std::size_t>(passes), !open);
    dilations.resize(2 * static_cast<std::size_t>(passes), open);
    const filterdetail::RowFilter erode = CellRows(plan, false), dilate = CellRows(plan, true);
    cv::Mat picture = filterdetail::StoredRows(image, channels);
    for (std::size_t i = 0; i < dilations.size(); i += 2)
      filterdetail::FilterRowsTwiceInPlace(picture, plan.halo, dilations[i] ? dilate : erode,
                                           dilations[i + 1] ? dilate : erode);
    return 1;
  });
}

int Grey(image::PackedDib& image, std::span<const KernelOffset> offsets, std::span<const std::int32_t> weights, int count,
         bool dilate) {
  if (filterdetail::FilterChannels(image) != 1) return 0;
  const std::size_t n = std::min(Cells(offsets, count).size(), weights.size());
  return Guarded([&] {
    const ByteGrid copy = filterdetail::ReadGrid(image, 1);
    ByteGrid out = copy;
    for (std::int32_t y = 0; y < copy.height; ++y)
      for (std::int32_t x = 0; x < copy.width; ++x) {
        bool any = false;
        std::uint8_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
          // Dilation reads the reflected element; sums and differences wrap as bytes.
          const std::int32_t sx = dilate ? x - offsets[i].dx : x + offsets[i].dx;
          const std::int32_t sy = dilate ? y + offsets[i].dy : y - offsets[i].dy;
          if (!copy.Inside(sx, sy)) continue;
          const auto w = static_cast<std::uint8_t>(weights[i] & 0xFF);
          const auto s = static_cast<std::uint8_t>(dilate ? copy.At(sx, sy, 0) + w : copy.At(sx, sy, 0) - w);
          v = !any ? s : dilate ? std::max(v, s) : std::min(v, s);
          any = true;
        }
        if (any) out.At(x, y, 0) = v;
      }
    filterdetail::WriteGrid(image, out);
    return 1;
  });
}

// A(P): background-to-object steps going once round (x, y) north, north-west, west,
// south-west, south, south-east, east, north-east and back to north.
int Transitions(const ByteGrid& bits, std::int32_t x, std::int32_t y) {
  static const std::int32_t ring[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
  int steps = 0;
  for (int i = 0; i < 8; ++i) {
    const int j = (i + 1) % 8;
    const bool a = bits.At(x + ring[i][0], y + ring[i][1], 0) == 0;
    const bool b = bits.At(x + ring[j][0], y + ring[j][1], 0) == 0;
    if (!a && b) ++steps;
  }
  return steps;
}

}  // namespace

int DibErode8(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes) {
  return Flat(image, 1, offsets, count, passes, false);
}
int DibDilate8(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes) {
  return Flat(image, 1, offsets, count, passes, true);
}
int DibErode24(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes) {
  return Flat(image, 3, offsets, count, passes, false);
}
int DibDilate24(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes) {
  return Flat(image, 3, offsets, count, passes, true);
}
int DibOpen8(image::PackedDib& image, const KERNAL& element, int passes) { return Compound(image, 1, element, passes, true); }
int DibClose8(image::PackedDib& image, const KERNAL& element, int passes) { return Compound(image, 1, element, passes, false); }
int DibOpen24(image::PackedDib& image, const KERNAL& element, int passes) { return Compound(image, 3, element, passes, true); }
int DibClose24(image::PackedDib& image, const KERNAL& element, int passes) { return Compound(image, 3, element, passes, false); }

int DibThreshold(image::PackedDib& image, int percent) {
  if (filterdetail::FilterChannels(image) != 1) return 0;
  const auto t = static_cast<std::uint8_t>(percent * 255 / 100);
  return Guarded([&] {
    ByteGrid g = filterdetail::ReadGrid(image, 1);
    for (std::uint8_t& v : g.bytes) v = v > t ? 255 : 0;
    filterdetail::WriteGrid(image, g);
    return 1;
  });
}

int DibInvertBytes(image::PackedDib& image) {
  if (filterdetail::FilterChannels(image) != 1) return 0;
  return Guarded([&] {
    ByteGrid g = filterdetail::ReadGrid(image, 1);
    for (std::uint8_t& v : g.bytes) v = static_cast<std::uint8_t>(255 - v);
    filterdetail::WriteGrid(image, g);
    return 1;
  });
}

int DibSubtractClamped(image::PackedDib& first, const image::PackedDib& second) {
  if (filterdetail::FilterChannels(first) != 1 || filterdetail::FilterChannels(second) != 1) return 0;
  return Guarded([&] {
    ByteGrid a = filterdetail::ReadGrid(first, 1);
    const ByteGrid b = filterdetail::ReadGrid(second, 1);
    if (a.width != b.width || a.height != b.height) return 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) a.bytes[i] = static_cast<std::uint8_t>(std::max(a.bytes[i] - b.bytes[i], 0));
    filterdetail::WriteGrid(first, a);
    return 1;
  });
}

int DibGreyDilate(image::PackedDib& image, std::span<const KernelOffset> offsets, std::span<const std::int32_t> weights,
                  int count) {
  return Grey(image, offsets, weights, count, true);
}
int DibGreyErode(image::PackedDib& image, std::span<const KernelOffset> offsets, std::span<const std::int32_t> weights,
                 int count) {
  return Grey(image, offsets, weights, count, false);
}

int DibMorphGradient(image::PackedDib& image, const KERNAL& element) {
  if (filterdetail::FilterChannels(image) != 1) return 0;
  image::PackedDib copy = image::PackedDib::CopyOf(image.data(), image.size());
  if (!copy) return 0;
  if (!DibGreyDilate(image, element.offsets, element.weights, element.count)) return 0;
  if (!DibGreyErode(copy, element.offsets, element.weights, element.count)) return 0;
  return DibSubtractClamped(image, copy);
}

int DibDistanceMap(image::PackedDib& image, int percent) {
  if (!DibThreshold(image, percent)) return 0;
  return Guarded([&] {
    ByteGrid g = filterdetail::ReadGrid(image, 1);
    const std::int32_t edge = static_cast<std::int32_t>(std::sqrt(static_cast<double>(g.width)));
    for (std::int32_t y = 0; y < g.height; ++y) {
      std::uint8_t* row = g.Row(y);
      std::int32_t counter = edge;
      for (std::int32_t x = 0; x < g.width; ++x) {
        counter = row[x] == 0 ? 0 : counter + 1;
        row[x] = static_cast<std::uint8_t>(std::min(counter, 255));
      }
      counter = edge;
      for (std::int32_t x = g.width - 1; x >= 0; --x) {
        counter = row[x] == 0 ? 0 : counter + 1;
        row[x] = static_cast<std::uint8_t>(std::min<std::int32_t>(row[x], counter));
      }
    }
    std::vector<std::int32_t> sq(static_cast<std::size_t>(g.height));
    for (std::int32_t x = 0; x < g.width; ++x) {
      for (std::int32_t y = 0; y < g.height; ++y) {
        const std::int32_t v = g.At(x, y, 0);
        sq[static_cast<std::size_t>(y)] = v * v;
      }
      for (std::int32_t y = 0; y < g.height; ++y) {
        const std::int32_t here = sq[static_cast<std::size_t>(y)];
        if (here == 0) continue;
        const std::int32_t r = static_cast<std::int32_t>(std::sqrt(static_cast<double>(here)));
        std::int32_t best = here;
        for (std::int32_t k = std::max(-r, -y); k <= r && y + k < g.height; ++k)
          best = std::min(best, sq[static_cast<std::size_t>(y + k)] + k * k);
        g.At(x, y, 0) = static_cast<std::uint8_t>(
            std::min(static_cast<std::int32_t>(std::sqrt(static_cast<double>(best))) * 10, 255));
      }
    }
    filterdetail::WriteGrid(image, g);
    return 1;
  });
}

int DibThinning(image::PackedDib& image, int percent) {
  if (!DibInvertBytes(image) || !DibThreshold(image, percent)) return 0;
  const int result = Guarded([&] {
    ByteGrid img = filterdetail::ReadGrid(image, 1);
    ByteGrid work = img;
    const auto obj = [&work](std::int32_t x, std::int32_t y) { return work.At(x, y, 0) == 0 ? 1 : 0; };
    bool deleted = img.width >= 5 && img.height >= 5;
    while (deleted) {
      deleted = false;
      for (std::int32_t y = 2; y < img.height - 2; ++y)
        for (std::int32_t x = 2; x < img.width - 2; ++x) {
          if (!obj(x, y)) continue;
          const int p2 = obj(x, y - 1), p3 = obj(x + 1, y - 1), p4 = obj(x + 1, y), p5 = obj(x + 1, y + 1);
          const int p6 = obj(x, y + 1), p7 = obj(x - 1, y + 1), p8 = obj(x - 1, y), p9 = obj(x - 1, y - 1);
          const int neighbours = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
          if (neighbours < 2 || neighbours > 6) continue;
          if (Transitions(work, x, y) != 1) continue;
          if (p2 * p4 * p8 != 0 && Transitions(work, x, y - 1) == 1) continue;
          if (p2 * p6 * p8 != 0 && Transitions(work, x - 1, y) == 1) continue;
          img.At(x, y, 0) = 255;
          deleted = true;
        }
      work = img;
    }
    filterdetail::WriteGrid(image, img);
    return 1;
  });
  if (!result) return 0;
  return DibInvertBytes(image);
}

int DibMorphology(image::PackedDib& image, int bitCount, int passes, int strength, int structOne, int structTwo,
                  int filterType, int threshold) {
  static const char16_t* const elements[] = {u"Square 2x2", u"Row 3x1",    u"Colomn 1x3",  u"Cross 3x3",
                                             u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"};
  static const char16_t* const tophat[] = {u"tophat 3x3", u"tophat 5x5", u"tophat 7x7"};
  static const char16_t* const well[] = {u"well 3x3", u"well 5x5", u"well 7x7"};
  static const char16_t* const square[] = {u"Square 3x3", u"Square 5x5", u"Square 7x7"};
  if (!image || (bitCount != 8 && bitCount != 24) || image.Header().biBitCount != bitCount) return 0;
  const bool eight = bitCount == 8;
  const bool oneOk = structOne >= 0 && structOne <= 6, twoOk = structTwo >= 0 && structTwo <= 2;
  const KERNAL* one = oneOk ? BuiltInKernel(elements[structOne]) : nullptr;
  switch (filterType) {
    case 0:
      if (!one) return 0;
      return (eight ? DibErode8 : DibErode24)(image, one->offsets, one->count, passes) ? 1 : 0;
    case 1:
      if (!one) return 0;
      return (eight ? DibDilate8 : DibDilate24)(image, one->offsets, one->count, passes) ? 1 : 0;
    case 2: return one ? (eight ? DibOpen8 : DibOpen24)(image, *one, passes) : 0;
    case 3: return one ? (eight ? DibClose8 : DibClose24)(image, *one, passes) : 0;
    case 4: return twoOk ? DibConvolve(image, *BuiltInKernel(tophat[structTwo]), passes, strength) : 0;
    case 5: return twoOk ? DibConvolve(image, *BuiltInKernel(well[structTwo]), passes, strength) : 0;
    case 6: return eight && twoOk ? DibMorphGradient(image, *BuiltInKernel(square[structTwo])) : 0;
    case 7: return eight ? DibDistanceMap(image, threshold) : 0;
    case 8: return eight ? DibThinning(image, threshold) : 0;
    case 9: return eight ? 1 : 0;  // no watershed operation: the step counts, the image stays
    default: return 0;
  }
}

}  // namespace lumavist::processing
