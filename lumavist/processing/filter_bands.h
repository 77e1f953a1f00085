// In-place filtering of an 8- or 24-bit packed image by bands of rows on OpenCV's thread
// pool, and the row kernels the filters share. A band reads its neighbours' rows as they were
// before any band wrote (those rows are kept aside first), so every band sees the original
// picture and no band waits on another; a band's rows are copied to the thread's own scratch,
// which stays in cache while the band is filtered.
#pragma once

#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "image/packed_dib.h"

// A row kernel built for AVX-512 and AVX2 besides the baseline; the loader picks the one the
// processor runs. Not under the sanitizers: the loader runs the picking code before their
// runtime is set up, and the instrumented code crashes there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define FILTER_ROW_KERNEL
#else
#define FILTER_ROW_KERNEL __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif

namespace lumavist::processing::filterdetail {

// The pixel rows as they lie in the block (bottom-up blocks: the lowest row first).
cv::Mat StoredRows(image::PackedDib& image, int channels);
// The same over a block that is only read (a picture the undo history shares).
cv::Mat StoredRowsToRead(const image::PackedDib& image, int channels);

// `src`: the band's rows with up to `halo` rows above and below (fewer at the picture's
// edges), as they were; `first`: src's row of the band's first row; `dst`: the band's rows
// of the picture, to be written where the filter changes them.
using BandFilter = std::function<void(const cv::Mat& src, int first, cv::Mat& dst)>;

// Runs `filter` over the rows `rows` of `picture` (its other rows are read, not written).
// Throws std::bad_alloc when scratch memory runs out.
void FilterInBands(cv::Mat& picture, int halo, cv::Range rows, const BandFilter& filter);

// `around[halo + k]`: the row k stored rows from the one filtered, as it was before any row
// was written (null beyond the picture); `out`: where the filtered row goes, laid out as a
// picture row; the filter writes its bytes [begin, end) only.
using RowFilter = std::function<void(const std::uint8_t* const* around, std::uint8_t* out)>;

// Runs `filter` over the rows `rows` of `picture`, row by row on the picture's own memory,
// and writes the bytes [begin, end) of each filtered row back. A filtered row waits in a
// short ring until no later row of its band reads the original any more, so no band copies
// its rows first. Throws std::bad_alloc when scratch memory runs out.
void FilterRowsInPlace(cv::Mat& picture, int halo, cv::Range rows, std::size_t begin, std::size_t end,
                       const RowFilter& filter);

// `first` over every row of `picture`, then `second` over every row of that result, in one
// sweep: each band works out the rows of the first result it and its neighbours' edges need
// (kept in a short ring of its own) and writes the second's rows straight into the picture, so
// the picture is read and written once, not twice. The same bytes as FilterRowsInPlace with
// `first` and then with `second` over all rows and all bytes of a row, with `halo` rows each
// way: both filters write every byte of their row. Throws std::bad_alloc when scratch memory
// runs out.
void FilterRowsTwiceInPlace(cv::Mat& picture, int halo, const RowFilter& first, const RowFilter& second);

// The same from `source` into `target`, a block of its own of the same rows and steps whose
// bytes are not yet set: every byte of target's rows is written, the filtered ones from the
// filter, the others (rows outside `rows`, bytes outside [begin, end), the row padding)
// copied from source; the pool's threads write, and so first touch, their own bands. No row
// is kept aside or copied back: a step's result goes straight into its new block.
void FilterRowsInto(const cv::Mat& source, cv::Mat& target, int halo, cv::Range rows, std::size_t begin,
                    std::size_t end, const RowFilter& filter);

// dst[i] = result[i] unless it is `unset`, when it keeps original[i].
void KeepWhereUnset(std::uint8_t* dst, const std::uint8_t* result, const std::uint8_t* original, std::uint8_t unset,
                    int n);

}  // namespace lumavist::processing::filterdetail
