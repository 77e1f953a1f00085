// The registration's enhanced-correlation fit, from the ECC module (liblumavist_ecc.so)
// loaded on first use: beside the program first, then through the loader's search.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "compose/ecc_module.h"

namespace lumavist::compose::edf {

// The module's name as the program looks it up.
inline constexpr const char* kEccModuleName = "lumavist_ecc.dll";

class EccModule {
 public:
  explicit EccModule(std::string name = kEccModuleName) : name_(std::move(name)) {}
  EccModule(const EccModule&) = delete;
  EccModule& operator=(const EccModule&) = delete;

  // Loads the module on the first call (from any thread; once loaded it stays to the end of
  // the process: OpenCV's threads outlive an unload); false when it cannot be had.
  bool Available() const;
  // Why it cannot be had, in words for the user (empty while it can).
  const std::string& Error() const;

  // Refines `warp` (2 x 3 CV_32F, b's pixels onto a's) by the affine ECC fit of the grey
  // frames a and b: the correlation, or nothing when the fit diverged or the module is missing.
  // Throws std::bad_alloc when memory runs out.
  std::optional<double> FitAffine(const cv::Mat& a, const cv::Mat& b, cv::Mat& warp) const;
  // The enhanced correlation of two grey frames of one size; 0 when it cannot be had.
  double Correlation(const cv::Mat& a, const cv::Mat& b) const;

 private:
  std::string name_;
  mutable std::once_flag once_;
  mutable std::string error_;
  mutable decltype(&lec_find_affine) findAffine_ = nullptr;
  mutable decltype(&lec_correlation) correlation_ = nullptr;
};

// The program's module, by its own name.
const EccModule& TheEccModule();

}  // namespace lumavist::compose::edf
