// Picture blocks of the composition tests from and to top-down OpenCV matrices.
#pragma once

#include <cstring>

#include <opencv2/core.hpp>

#include "image/packed_dib.h"

namespace compose_test {

// A block of a top-down BGR (8 or 16 bits a sample) or grey picture.
inline lumavist::image::PackedDib Block(const cv::Mat& picture) {
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = picture.cols;
  h.biHeight = picture.rows;
  h.biBitCount = static_cast<std::uint16_t>(picture.elemSize() * 8);
  lumavist::image::PackedDib out = lumavist::image::NewPackedDib(h);
  for (int y = 0; y < picture.rows; ++y)
    std::memcpy(out.Pixels() + static_cast<std::size_t>(picture.rows - 1 - y) * out.Stride(), picture.ptr(y),
                picture.cols * picture.elemSize());
  return out;
}

// The top-down BGR picture of a 24-bit block.
inline cv::Mat Picture(const lumavist::image::PackedDib& block) {
  const lumavist::image::BitmapInfoHeader h = block.Header();
  const cv::Mat view(h.biHeight, h.biWidth, CV_8UC3, const_cast<std::uint8_t*>(block.Pixels()), block.Stride());
  cv::Mat out;
  cv::flip(view, out, 0);
  return out;
}

}  // namespace compose_test
