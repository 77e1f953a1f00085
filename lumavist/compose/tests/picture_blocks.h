// Picture blocks of the composition tests from and to top-down OpenCV matrices, and a scene
// to cut them from.
#pragma once

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

// A scene with detail everywhere: smoothed noise under discs and bars of differing colours,
// so features are found in every tile and the channels differ.
inline cv::Mat Scene(int w, int h) {
  cv::RNG rng(12345);
  cv::Mat noise(h / 8, w / 8, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 30, 220);
  cv::Mat scene;
  cv::resize(noise, scene, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < 400; ++i) {
    const cv::Point c(rng.uniform(0, w), rng.uniform(0, h));
    const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    if (i % 2)
      cv::circle(scene, c, rng.uniform(4, 18), colour, cv::FILLED, cv::LINE_AA);
    else
      cv::rectangle(scene, c, c + cv::Point(rng.uniform(6, 30), rng.uniform(3, 12)), colour, cv::FILLED);
  }
  return scene;
}

// Where `scene` lies in `result` (a stitched picture of it): the offset at which a square of
// `side` pixels from the scene's centre matches best.
inline cv::Point SceneOffset(const cv::Mat& result, const cv::Mat& scene, int side) {
  const cv::Rect centre(scene.cols / 2 - side / 2, scene.rows / 2 - side / 2, side, side);
  cv::Mat score;
  cv::matchTemplate(result, scene(centre), score, cv::TM_SQDIFF);
  cv::Point at;
  cv::minMaxLoc(score, nullptr, nullptr, &at);
  return at - centre.tl();
}

}  // namespace compose_test
