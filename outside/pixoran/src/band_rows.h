// In-place filtering by bands of rows on OpenCV's thread pool. A band reads the rows of
// its neighbours as they were before any band wrote: those rows are copied first, so bands
// never wait on each other and every band sees the original picture.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "picture_memory.h"

namespace pixoran {

// A block of scratch memory per pool thread, kept between calls so repeated filtering
// does not allocate picture-sized memory again.
template <typename T>
T* Scratch(std::size_t count, int slot) {
  thread_local ScratchBlock blocks[5];
  return static_cast<T*>(blocks[slot].Grow(count * sizeof(T)));
}

// Slots of Scratch: the band kernels use 0 to 3, BandRows its own.
inline constexpr int kBandCopiesSlot = 4;

class BandRows {
 public:
  // `halo` rows above and below each band are read; bands are at least `minHeight` rows.
  BandRows(const cv::Mat& image, int halo, int minHeight);

  int Bands() const { return bands_; }
  cv::Range Band(int b) const;
  // Row y (0 .. rows - 1, within `halo` of band b) before any band wrote.
  const std::uint8_t* Original(int b, int y) const;

  // Runs `fn(b)` for every band across the pool's threads.
  template <typename Fn>
  void ForEach(Fn fn) const {
    cv::parallel_for_(cv::Range(0, bands_), [&fn](const cv::Range& r) {
      for (int b = r.start; b < r.end; ++b) fn(b);
    });
  }

 private:
  cv::Mat image_;
  int halo_ = 0, height_ = 0, bands_ = 0;
  std::size_t rowBytes_ = 0;
  std::uint8_t* copies_ = nullptr;  // per band: `halo` rows above, then `halo` below
};

}  // namespace pixoran
