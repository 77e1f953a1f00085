/*
 * Two C entry points check the caller's planes, wrap them as OpenCV matrices without copying and
 * run the ECC calls on them. Exceptions are turned into result codes, because none may cross the C
 * boundary.
 */
#include "compose/ecc_module.h"

#include <exception>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// The step must hold at least one full row: 100 float columns need 400 bytes or more. A larger
// step, as in padded rows, is accepted.
bool Valid(const LecPlane* p) {
  return p && p->data && p->cols > 0 && p->rows > 0 && (p->type == CV_8UC1 || p->type == CV_32FC1) &&
         p->step >= static_cast<std::size_t>(p->cols) * CV_ELEM_SIZE(p->type);
}

// The caller's rows, not copied.
cv::Mat View(const LecPlane& p) { return cv::Mat(p.rows, p.cols, p.type, const_cast<void*>(p.data), p.step); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int lec_find_affine(const LecPlane* a, const LecPlane* b, float warp[6],
                                                           double* correlation) {
  if (!Valid(a) || !Valid(b) || !warp || !correlation) return kLecBadArgument;
  try {
    // This matrix is only a header over the caller's six floats, so they serve as both the
    // starting guess and the result.
    cv::Mat map(2, 3, CV_32F, warp);
    *correlation = cv::findTransformECC(View(*a), View(*b), map, cv::MOTION_AFFINE,
                                        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-6),
                                        cv::noArray(), 5);
    // The fit writes into the caller's six values unless it had to make a matrix of its own.
    if (map.data != reinterpret_cast<uchar*>(warp)) map.copyTo(cv::Mat(2, 3, CV_32F, warp));
    return kLecFitted;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand first or memory failures
    // would be reported as divergence.
    return kLecNoMemory;
  } catch (const std::exception&) {
    return kLecDiverged;
  }
}

__attribute__((visibility("default"))) int lec_correlation(const LecPlane* a, const LecPlane* b, double* correlation) {
  if (!Valid(a) || !Valid(b) || !correlation) return kLecBadArgument;
  try {
    *correlation = cv::computeECC(View(*a), View(*b));
    return kLecFitted;
  } catch (const std::bad_alloc&) {
    return kLecNoMemory;
  } catch (const std::exception&) {
    // There is no iteration here that could diverge, so any other exception counts as an
    // unsuitable pair of pictures.
    return kLecBadArgument;
  }
}

}
