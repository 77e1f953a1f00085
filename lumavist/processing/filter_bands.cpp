#include "processing/filter_bands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "processing/dib_rows.h"
#include "processing/pool_loop.h"

namespace lumavist::processing::filterdetail {

cv::Mat StoredRows(image::PackedDib& image, int channels) {
  const rows::Geometry g = rows::GeometryOf(image);
  return cv::Mat(g.height, g.width, CV_8UC(channels), image.Pixels(), g.stride);
}

cv::Mat StoredRowsToRead(const image::PackedDib& image, int channels) {
  const rows::Geometry g = rows::GeometryOf(image);
  // cv::Mat has no read-only form; the rows are only read through it.
  return cv::Mat(g.height, g.width, CV_8UC(channels), const_cast<std::uint8_t*>(image.Pixels()), g.stride);
}

namespace {

// Rows `start + b * height` on, `height` at a time, ending with `rows`.
struct Bands {
  cv::Range rows;
  int height;
  int Count() const { return (rows.size() + height - 1) / height; }
  cv::Range operator()(int b) const {
    return cv::Range(rows.start + b * height, std::min(rows.end, rows.start + (b + 1) * height));
  }
};

// Per band: its `halo` rows above, then its `halo` rows below, as they were before any band
// wrote; copied by the pool's threads. Kept by the calling thread between calls: fresh memory
// costs a page fault per page. The pool's threads see it through the returned pointer.
std::uint8_t* KeepBandEdges(const cv::Mat& picture, int halo, const Bands& band) {
  const std::size_t rowBytes = picture.elemSize() * static_cast<std::size_t>(picture.cols);
  thread_local std::vector<std::uint8_t> kept;
  const std::size_t keptBytes = static_cast<std::size_t>(band.Count()) * 2 * static_cast<std::size_t>(halo) * rowBytes;
  if (kept.size() < keptBytes) kept.resize(keptBytes);
  std::uint8_t* const keptRows = kept.data();
  if (halo > 0)
    ParallelLoop(cv::Range(0, band.Count()), [&](const cv::Range& range) {
      for (int b = range.start; b < range.end; ++b) {
        const cv::Range r = band(b);
        std::uint8_t* const at = keptRows + static_cast<std::size_t>(b) * 2 * static_cast<std::size_t>(halo) * rowBytes;
        for (int i = 0; i < halo; ++i) {
          const int up = r.start - halo + i, down = r.end + i;
          if (up >= 0) std::memcpy(at + static_cast<std::size_t>(i) * rowBytes, picture.ptr(up), rowBytes);
          if (down < picture.rows)
            std::memcpy(at + static_cast<std::size_t>(halo + i) * rowBytes, picture.ptr(down), rowBytes);
        }
      }
    });
  return keptRows;
}

}  // namespace

void FilterInBands(cv::Mat& picture, int halo, cv::Range rows, const BandFilter& filter) {
  rows.start = std::max(rows.start, 0);
  rows.end = std::min(rows.end, picture.rows);
  if (rows.start >= rows.end || picture.cols <= 0) return;
  halo = std::max(halo, 0);
  // Short bands keep a band's scratch in cache and spread the work evenly over the threads;
  // a band well taller than its halo reads few rows twice.
  const Bands band{rows, std::max(32, 4 * halo)};
  const std::size_t rowBytes = picture.elemSize() * static_cast<std::size_t>(picture.cols);
  std::uint8_t* const keptRows = KeepBandEdges(picture, halo, band);
  const auto keptRow = [&](int b, int i) { return keptRows + (static_cast<std::size_t>(b) * 2 * halo + i) * rowBytes; };
  ParallelLoop(cv::Range(0, band.Count()), [&](const cv::Range& range) {
    thread_local std::vector<std::uint8_t> scratch;
    for (int b = range.start; b < range.end; ++b) {
      const cv::Range r = band(b);
      const int top = std::max(r.start - halo, 0), bottom = std::min(r.end + halo, picture.rows);
      scratch.resize(static_cast<std::size_t>(bottom - top) * rowBytes);
      for (int y = top; y < bottom; ++y) {
        const std::uint8_t* from = y < r.start  ? keptRow(b, y - (r.start - halo))
                                   : y >= r.end ? keptRow(b, halo + y - r.end)
                                                : picture.ptr(y);
        std::memcpy(scratch.data() + static_cast<std::size_t>(y - top) * rowBytes, from, rowBytes);
      }
      const cv::Mat src(bottom - top, picture.cols, picture.type(), scratch.data(), rowBytes);
      cv::Mat dst = picture.rowRange(r);
      filter(src, r.start - top, dst);
    }
  });
}

void FilterRowsInPlace(cv::Mat& picture, int halo, cv::Range rows, std::size_t begin, std::size_t end,
                       const RowFilter& filter) {
  rows.start = std::max(rows.start, 0);
  rows.end = std::min(rows.end, picture.rows);
  const std::size_t rowBytes = picture.elemSize() * static_cast<std::size_t>(picture.cols);
  end = std::min(end, rowBytes);
  if (rows.start >= rows.end || begin >= end) return;
  halo = std::max(halo, 0);
  // Enough bands to share among the threads; tall against the halo, so that few rows are
  // kept aside.
  const Bands band{rows, std::max(64, 8 * halo)};
  std::uint8_t* const keptRows = KeepBandEdges(picture, halo, band);
  const auto keptRow = [&](int b, int i) { return keptRows + (static_cast<std::size_t>(b) * 2 * halo + i) * rowBytes; };
  ParallelLoop(cv::Range(0, band.Count()), [&](const cv::Range& range) {
    // Filtered rows not yet written back: the last `halo` rows' originals are still read.
    thread_local std::vector<std::uint8_t> ring;
    thread_local std::vector<const std::uint8_t*> around;
    const std::size_t slots = static_cast<std::size_t>(halo) + 1;
    if (ring.size() < slots * rowBytes) ring.resize(slots * rowBytes);
    around.resize(2 * static_cast<std::size_t>(halo) + 1);
    const auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>(y % static_cast<int>(slots)) * rowBytes; };
    const auto writeBack = [&](int y) { std::memcpy(picture.ptr(y) + begin, slot(y) + begin, end - begin); };
    for (int b = range.start; b < range.end; ++b) {
      const cv::Range r = band(b);
      for (int y = r.start; y < r.end; ++y) {
        for (int k = -halo; k <= halo; ++k) {
          const int at = y + k;
          around[static_cast<std::size_t>(k + halo)] = at < 0 || at >= picture.rows ? nullptr
                                                       : at < r.start ? keptRow(b, at - (r.start - halo))
                                                       : at >= r.end  ? keptRow(b, halo + at - r.end)
                                                                      : picture.ptr(at);
        }
        // The row after the last one read comes from memory next: asked for now, it is on its
        // way while this row is filtered.
        if (const int next = y + halo + 1; next < r.end)
          for (std::size_t at = begin; at < end; at += 64) __builtin_prefetch(picture.ptr(next) + at, 0, 3);
        filter(around.data(), slot(y));
        if (y - halo >= r.start) writeBack(y - halo);
      }
      for (int y = std::max(r.start, r.end - halo); y < r.end; ++y) writeBack(y);
    }
  });
}

void FilterRowsTwiceInPlace(cv::Mat& picture, int halo, const RowFilter& first, const RowFilter& second) {
  const int height = picture.rows;
  const std::size_t rowBytes = picture.elemSize() * static_cast<std::size_t>(picture.cols);
  if (height <= 0 || rowBytes == 0) return;
  halo = std::max(halo, 0);
  // The second filter of a band's edge row reads the first's rows `halo` beyond it, and those
  // read the picture `halo` further still: each band keeps twice the halo of its neighbours.
  const int reach = 2 * halo;
  const Bands band{cv::Range(0, height), std::max(64, 8 * reach)};
  std::uint8_t* const keptRows = KeepBandEdges(picture, reach, band);
  const auto keptRow = [&](int b, int i) { return keptRows + (static_cast<std::size_t>(b) * 2 * reach + i) * rowBytes; };
  ParallelLoop(cv::Range(0, band.Count()), [&](const cv::Range& range) {
    // The first filter's rows not yet used up by the second: the last 2 * halo + 1 of them.
    thread_local std::vector<std::uint8_t> ring;
    thread_local std::vector<const std::uint8_t*> around;
    const auto slots = static_cast<std::size_t>(reach) + 1;
    if (ring.size() < slots * rowBytes) ring.resize(slots * rowBytes);
    around.resize(static_cast<std::size_t>(reach) + 1);
    const auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>(y % static_cast<int>(slots)) * rowBytes; };
    for (int b = range.start; b < range.end; ++b) {
      const cv::Range r = band(b);
      // A picture row as it was before any band wrote.
      const auto original = [&](int y) -> const std::uint8_t* {
        return y < 0 || y >= height ? nullptr
               : y < r.start        ? keptRow(b, y - (r.start - reach))
               : y >= r.end         ? keptRow(b, reach + y - r.end)
                                    : picture.ptr(y);
      };
      // The second filter's row z from the first's rows around it, into the picture: no later
      // row of this band reads z's original any more.
      const auto finish = [&](int z) {
        for (int k = -halo; k <= halo; ++k) {
          const int at = z + k;
          around[static_cast<std::size_t>(k + halo)] = at < 0 || at >= height ? nullptr : slot(at);
        }
        second(around.data(), picture.ptr(z));
      };
      const int low = std::max(r.start - halo, 0), high = std::min(r.end + halo, height);
      for (int y = low; y < high; ++y) {
        for (int k = -halo; k <= halo; ++k) around[static_cast<std::size_t>(k + halo)] = original(y + k);
        first(around.data(), slot(y));
        if (const int z = y - halo; z >= r.start) finish(z);
      }
      for (int z = std::max(r.start, high - halo); z < r.end; ++z) finish(z);
    }
  });
}

void FilterRowsInto(const cv::Mat& source, cv::Mat& target, int halo, cv::Range rows, std::size_t begin,
                    std::size_t end, const RowFilter& filter) {
  const std::size_t rowBytes = source.elemSize() * static_cast<std::size_t>(source.cols);
  const std::size_t step = source.step[0];
  rows.start = std::max(rows.start, 0);
  rows.end = std::min(rows.end, source.rows);
  end = std::min(end, rowBytes);
  begin = std::min(begin, end);
  halo = std::max(halo, 0);
  const Bands band{cv::Range(0, source.rows), 64};
  ParallelLoop(cv::Range(0, band.Count()), [&](const cv::Range& range) {
    thread_local std::vector<const std::uint8_t*> around;
    around.resize(2 * static_cast<std::size_t>(halo) + 1);
    for (int b = range.start; b < range.end; ++b) {
      const cv::Range r = band(b);
      for (int y = r.start; y < r.end; ++y) {
        const std::uint8_t* from = source.ptr(y);
        std::uint8_t* to = target.ptr(y);
        if (y < rows.start || y >= rows.end || begin >= end) {
          std::memcpy(to, from, step);
          continue;
        }
        std::memcpy(to, from, begin);
        std::memcpy(to + end, from + end, step - end);
        for (int k = -halo; k <= halo; ++k) {
          const int at = y + k;
          around[static_cast<std::size_t>(k + halo)] = at < 0 || at >= source.rows ? nullptr : source.ptr(at);
        }
        filter(around.data(), to);
      }
    }
  });
}

FILTER_ROW_KERNEL void KeepWhereUnset(std::uint8_t* dst, const std::uint8_t* result,
                                                                       const std::uint8_t* original, std::uint8_t unset,
                                                                       int n) {
  for (int i = 0; i < n; ++i) dst[i] = result[i] == unset ? original[i] : result[i];
}

}  // namespace lumavist::processing::filterdetail
