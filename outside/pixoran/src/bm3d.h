// Block-matching and 3-D filtering of a grey picture: a hard-threshold pass gives a basic
// estimate, which then guides the block matching and the Wiener shrinkage of a second pass
// over the noisy picture. Internal to the library; quex_bm3d wraps it for packed blocks.
#pragma once

#include <cstddef>
#include <functional>

#include <opencv2/core.hpp>

namespace pixoran {

// Percent done (0-100); false stops the work.
using Bm3dProgress = std::function<bool(int percent)>;

struct Bm3dParams {
  float sigma = 5;   // noise standard deviation in the picture's units
  int block = 8;     // block edge, a power of two from 2 to 32
  int search = 16;   // edge of the square the matches are searched in, centred on the block
  // How the work is done; the result's bits are the same either way.
  bool wideKernels = true;                            // AVX2 loops where the processor has them
  std::size_t spectraBudget = std::size_t{64} << 20;  // bytes of block spectra kept per picture,
                                                      // strip and thread; beyond, transform as
                                                      // matched
};

// `noisy` (one channel, any range) into `result`. False when `progress` stopped it; the
// result is then undefined. Pictures smaller than a block use the largest block that fits.
bool Bm3dDenoise(const cv::Mat1f& noisy, const Bm3dParams& params, const Bm3dProgress& progress, cv::Mat1f& result);

}  // namespace pixoran
