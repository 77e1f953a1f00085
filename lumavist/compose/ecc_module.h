// The C face of the ECC module (liblumavist_ecc.so): OpenCV's enhanced-correlation fit,
// which focus stacking's registration uses, in a module of its own so the program starts
// without OpenCV's video library and the network and protocol-buffer libraries it pulls in.
// Loaded by the registration on first use.
#pragma once

#include <cstddef>

extern "C" {

// A single-channel picture (8-bit or 32-bit float rows) the caller keeps.
struct LecPlane {
  const void* data;
  int cols, rows;
  std::size_t step;  // bytes from one row to the next
  int type;          // the OpenCV matrix type (CV_8UC1 or CV_32FC1)
};

// What the calls answer.
enum LecResult { kLecFitted = 1, kLecDiverged = 0, kLecBadArgument = -1, kLecNoMemory = -2 };

// Refines `warp` (a 2 x 3 affine map of b's pixels onto a's, row by row) by the affine ECC fit
// (at most 100 steps, to a change of 1e-6, a 5 x 5 Gaussian over the gradients) and sets
// `correlation`. kLecDiverged leaves `warp` undefined.
int lec_find_affine(const LecPlane* a, const LecPlane* b, float warp[6], double* correlation);
// The enhanced correlation of two pictures of one size.
int lec_correlation(const LecPlane* a, const LecPlane* b, double* correlation);

}
