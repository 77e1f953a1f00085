/*
 * The module is loaded once, its two functions are looked up, and matrices are passed to them as
 * plain C planes. Available does the loading and the other methods go through it first, so callers
 * need no set-up call. Result codes become an empty optional, a zero or std::bad_alloc.
 */
#include "compose/edf_ecc.h"

#include <new>

#include "platform/dynlib.h"

namespace lumavist::compose::edf {

namespace {

// The plane borrows the matrix's pixels, so the matrix must outlive the call it is passed to.
LecPlane PlaneOf(const cv::Mat& m) { return {m.data, m.cols, m.rows, m.step[0], m.type()}; }

}  // namespace

bool EccModule::Available() const {
  // call_once makes concurrent first callers wait for the one that loads. A failed load is
  // remembered too and not tried again.
  std::call_once(once_, [this] {
    platform::DynamicLibrary lib(name_);
    if (lib.IsLoaded()) {
      findAffine_ = lib.Function<decltype(&lec_find_affine)>("lec_find_affine");
      correlation_ = lib.Function<decltype(&lec_correlation)>("lec_correlation");
    }
    if (findAffine_ && correlation_) {
      lib.Leak();
      return;
    }
    // A module with just one of the two functions counts as missing. Both pointers are cleared
    // because the return below tests only one.
    findAffine_ = nullptr;
    correlation_ = nullptr;
    const std::string file = platform::LibraryFileName(name_);
    error_ = "Aligning the images needs the module " + file + ", which cannot be loaded";
    error_ += lib.IsLoaded() ? " (it lacks the fit's entry points)." : " (" + lib.Error() + ").";
  });
  return findAffine_ != nullptr;
}

const std::string& EccModule::Error() const {
  // Forces the load attempt, so the text is settled even if nobody has asked for the module
  // before.
  Available();
  return error_;
}

std::optional<double> EccModule::FitAffine(const cv::Mat& a, const cv::Mat& b, cv::Mat& warp) const {
  // The module writes six floats in a row through a bare pointer, hence the demand for a
  // continuous 2 x 3 float matrix.
  if (!Available() || warp.rows != 2 || warp.cols != 3 || warp.type() != CV_32F || !warp.isContinuous())
    return std::nullopt;
  const LecPlane pa = PlaneOf(a), pb = PlaneOf(b);
  double correlation = 0;
  const int result = findAffine_(&pa, &pb, warp.ptr<float>(), &correlation);
  if (result == kLecNoMemory) throw std::bad_alloc();
  if (result != kLecFitted) return std::nullopt;
  return correlation;
}

double EccModule::Correlation(const cv::Mat& a, const cv::Mat& b) const {
  if (!Available()) return 0;
  const LecPlane pa = PlaneOf(a), pb = PlaneOf(b);
  double correlation = 0;
  const int result = correlation_(&pa, &pb, &correlation);
  if (result == kLecNoMemory) throw std::bad_alloc();
  return result == kLecFitted ? correlation : 0;
}

const EccModule& TheEccModule() {
  static const EccModule module;
  return module;
}

}  // namespace lumavist::compose::edf
