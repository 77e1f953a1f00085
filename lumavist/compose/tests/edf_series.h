// The synthetic focus series the focus-stacking tests share: a textured scene in vertical
// bands of depth, each frame blurred by its distance from each band's depth, optionally
// moved; with the all-in-focus scene, the true depth and where the scene has texture.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compose/edf_engine.h"
#include "compose/edf_fusion.h"

namespace lumavist::compose::edf_test {

// A scene of `steps` vertical bands, band d in focus in frame d; a flat patch with no texture.
struct Series {
  cv::Mat sharp;                  // all in focus, BGR
  cv::Mat trueDepth;              // CV_32S, band index
  cv::Mat textured;               // CV_8U, 255 where the scene has texture
  std::vector<cv::Mat> frames;    // BGR
};

inline constexpr int kBand = 96;

// Frame k is moved by moves[k] (frame(M p) = scene(p)) when moves are given.
inline Series MakeSeries(int steps, int height, double blurPerFrame, const std::vector<cv::Matx23d>& moves) {
  Series s;
  const int width = kBand * steps;
  cv::Mat noise(height, width, CV_8UC3);
  cv::RNG rng(89);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, s.sharp, cv::Size(0, 0), 1.0);
  cv::normalize(s.sharp, s.sharp, 10, 245, cv::NORM_MINMAX);
  const cv::Rect flat(kBand * 1 + 20, height / 3, 40, 40);
  s.sharp(flat).setTo(cv::Scalar(120, 130, 140));
  s.textured = cv::Mat(height, width, CV_8U, cv::Scalar(255));
  s.textured(flat).setTo(0);
  s.trueDepth = cv::Mat(height, width, CV_32S);
  for (int d = 0; d < steps; ++d) s.trueDepth(cv::Rect(kBand * d, 0, kBand, height)).setTo(d);
  for (int k = 0; k < steps; ++k) {
    cv::Mat frame(height, width, CV_8UC3);
    for (int d = 0; d < steps; ++d) {
      cv::Mat blurred = s.sharp.clone();
      const double sigma = blurPerFrame * std::abs(k - d);
      if (sigma > 0) cv::GaussianBlur(s.sharp, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
      const cv::Rect band(kBand * d, 0, kBand, height);
      blurred(band).copyTo(frame(band));
    }
    if (!moves.empty())
      cv::warpAffine(frame, frame, moves[static_cast<std::size_t>(k)], frame.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    s.frames.push_back(frame);
  }
  return s;
}

inline Series MakeSeries(int steps, int height, double blurPerFrame, const std::vector<cv::Point2d>& shifts = {}) {
  std::vector<cv::Matx23d> moves;
  for (const cv::Point2d& d : shifts) moves.emplace_back(1, 0, d.x, 0, 1, d.y);
  return MakeSeries(steps, height, blurPerFrame, moves);
}

// Mean squared Laplacian of the grey image, away from the edges.
inline double Sharpness(const cv::Mat& bgr) {
  cv::Mat grey, lap;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(grey, CV_32F);
  cv::Laplacian(grey, lap, CV_32F);
  const cv::Rect inner(16, 16, bgr.cols - 32, bgr.rows - 32);
  cv::Mat sq = lap(inner).mul(lap(inner));
  return cv::mean(sq)[0];
}

inline std::vector<std::uint8_t> ToDib(const cv::Mat& bgr) {
  std::vector<std::uint8_t> dib(edf::RowBytes(bgr.cols) * static_cast<std::size_t>(bgr.rows), 0);
  edf::ToDib24(bgr, dib.data());
  return dib;
}

// A job over `frames` (their bottom-up rows kept in `dibs`, which must outlive the job) with
// an output area of their size in `output`; the callback is the caller's to set.
inline EdfImagesJob ImagesJob(const std::vector<cv::Mat>& frames, std::vector<std::vector<std::uint8_t>>& dibs,
                              std::vector<std::uint8_t>& output, std::int32_t mode, const edf::Params& params) {
  EdfImagesJob job;
  dibs.clear();
  for (const cv::Mat& f : frames) dibs.push_back(ToDib(f));
  for (const auto& d : dibs) job.pixels.push_back(d.data());
  job.width = frames.front().cols;
  job.height = frames.front().rows;
  job.mode = mode;
  job.params = params;
  output.assign(edf::RowBytes(job.width) * static_cast<std::size_t>(job.height), 0);
  job.output = output.data();
  return job;
}

}  // namespace lumavist::compose::edf_test
