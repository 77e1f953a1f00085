#include "band_rows.h"

#include <algorithm>
#include <cstring>

namespace pixoran {

BandRows::BandRows(const cv::Mat& image, int halo, int minHeight) : image_(image), halo_(halo) {
  const int rows = image.rows;
  // Short bands keep a band's scratch in cache and even out the threads' loads; a band
  // well taller than its halo keeps the rows read twice few.
  height_ = std::max(minHeight, 4 * halo);
  height_ = std::min(height_, std::max(rows, 1));
  bands_ = (rows + height_ - 1) / height_;
  rowBytes_ = image.elemSize() * static_cast<std::size_t>(image.cols);
  // The calling thread's scratch: repeated calls copy into the same memory.
  copies_ = Scratch<std::uint8_t>(static_cast<std::size_t>(bands_) * 2 * halo_ * rowBytes_, kBandCopiesSlot);
  for (int b = 0; b < bands_; ++b) {
    const cv::Range band = Band(b);
    std::uint8_t* above = copies_ + static_cast<std::size_t>(b) * 2 * halo_ * rowBytes_;
    std::uint8_t* below = above + static_cast<std::size_t>(halo_) * rowBytes_;
    for (int i = 0; i < halo_; ++i) {
      const int up = band.start - halo_ + i, down = band.end + i;
      if (up >= 0) std::memcpy(above + i * rowBytes_, image.ptr(up), rowBytes_);
      if (down < rows) std::memcpy(below + i * rowBytes_, image.ptr(down), rowBytes_);
    }
  }
}

cv::Range BandRows::Band(int b) const { return cv::Range(b * height_, std::min(image_.rows, (b + 1) * height_)); }

const std::uint8_t* BandRows::Original(int b, int y) const {
  const cv::Range band = Band(b);
  if (y >= band.start && y < band.end) return image_.ptr(y);
  const std::uint8_t* above = copies_ + static_cast<std::size_t>(b) * 2 * halo_ * rowBytes_;
  if (y < band.start) return above + static_cast<std::size_t>(y - (band.start - halo_)) * rowBytes_;
  return above + static_cast<std::size_t>(halo_ + y - band.end) * rowBytes_;
}

}  // namespace pixoran
