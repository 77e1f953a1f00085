/*
 * Gives C callers picture operations on packed bitmaps: a 40-byte header, a palette where the
 * depth has one, then bottom-up rows. Wrap turns such a block into a matrix over its own pixels,
 * and an empty matrix means the block is refused with kQuexInvalidArg. The work then runs in a
 * lambda handed to Guarded, whose value is the status. Filters overwrite the caller's pixels,
 * either directly or by computing in floating point and handing the outcome to Store; quex_decolor
 * returns a new block instead. Samples may fill only part of their storage, so p.max, the highest
 * level, sets the scaling.
 */
#include "pixoran/pixoran.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "banded_kernels.h"
#include "bm3d.h"
#include "packed.h"
#include "picture_memory.h"
#include "surround.h"

using namespace pixoran;

extern "C" {

// Returns 0 for a null block, a header that is not 40 bytes long, or a width or height that is not
// positive, so bitmaps with a negative height are refused too. The sum is done in 64 bits so that
// large sides do not overflow it.
std::uint64_t quex_dib_size(const void* dib) {
  if (!dib) return 0;
  Header h;
  // Copied out rather than read through a cast pointer, so the block needs no particular
  // alignment.
  std::memcpy(&h, dib, sizeof h);
  if (h.biSize != 40 || h.biWidth <= 0 || h.biHeight <= 0) return 0;
  // Rows are padded to whole 32-bit words: 120 bits of samples give (120 + 31) / 32 = 4 words, 16
  // bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(StorageBits(h.biBitCount)) * h.biWidth + 31) / 32 * 4;
  return 40 + PaletteBytes(h.biBitCount) + stride * static_cast<std::uint64_t>(h.biHeight);
}

// Reads OpenCV's general optimisation switch, not the IPP one, so it also answers 1 on builds that
// have no IPP.
std::int32_t quex_get_ipp(void) { return cv::useOptimized() ? 1 : 0; }

void quex_set_ipp(std::int32_t on) {
  cv::setUseOptimized(on != 0);
  cv::ipp::setUseIPP(on != 0);  // nothing where OpenCV was built without it
}

std::int32_t quex_awf(void* dib) {
  Pixels p = Wrap(dib);
  if (p.mat.empty()) return kQuexInvalidArg;
  return Guarded([&] {
    pixoran::AdaptiveWiener(p.mat, static_cast<int>(p.max));
    return kQuexOk;
  });
}

std::int32_t quex_laplaciansharp(void* dib) {
  Pixels p = Wrap(dib);
  if (p.mat.empty()) return kQuexInvalidArg;
  return Guarded([&] {
    pixoran::LaplacianSharpen(p.mat, static_cast<int>(p.max));
    return kQuexOk;
  });
}

// Keeps rows 0, 2, 4... from the top and rebuilds the odd ones from them. Only odd rows are
// written and only even rows read, so working in place is sound. With four rows, row 1 becomes the
// mean of rows 0 and 2, and row 3, which has nothing below it, a copy of row 2. A single row stays
// as it is.
std::int32_t quex_deinterlace(void* dib) {
  Pixels p = Wrap(dib);
  if (p.mat.empty()) return kQuexInvalidArg;
  return Guarded([&] {
    const int h = p.mat.rows;
    // Rows are stored bottom-up: row y from the top is matrix row h - 1 - y.
    const auto row = [&](int y) { return p.mat.row(h - 1 - y); };
    for (int y = 1; y < h; y += 2) {
      if (y + 1 < h) {
        cv::Mat mean;
        cv::addWeighted(row(y - 1), 0.5, row(y + 1), 0.5, 0.0, mean, -1);
        // The row header already has the right size and type, so copyTo writes into the picture's
        // memory instead of allocating.
        mean.copyTo(row(y));
      } else {
        row(y - 1).copyTo(row(y));
      }
    }
    return kQuexOk;
  });
}

// Accepts 24-bit pictures only and leaves the source untouched. The caller owns the returned
// block, which comes from calloc. On failure the return is null and `result`, which may itself be
// null, tells why.
void* quex_decolor(const void* dib, std::int32_t* result) {
  std::int32_t hr = kQuexInvalidArg;
  void* out = nullptr;
  Header h{};
  if (dib) std::memcpy(&h, dib, sizeof h);
  if (dib && h.biBitCount == 24) {
    Pixels p = Wrap(const_cast<void*>(dib));
    if (!p.mat.empty()) {
      hr = Guarded([&] {
        cv::Mat grey = EmptyPicture(), boost = EmptyPicture();
        // OpenCV also produces a colour-boosted picture here; it has to be given a place but is
        // not used.
        cv::decolor(p.mat, grey, boost);
        // Starting from the source header keeps the size and the remaining fields. A biClrUsed of
        // 0 means a full palette, 256 entries at 8 bits.
        Header g = h;
        g.biBitCount = 8;
        g.biClrUsed = 0;
        g.biClrImportant = 0;
        // One byte per pixel, rounded up to four: a width of 5 gives a stride of 8.
        const std::size_t stride = (static_cast<std::size_t>(h.biWidth) + 3) / 4 * 4;
        g.biSizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h.biHeight));
        const std::size_t size = 40 + 1024 + g.biSizeImage;
        // Zeroed memory leaves the row padding and the fourth byte of each palette entry at 0
        // without further writes.
        auto* block = static_cast<std::uint8_t*>(std::calloc(1, size));
        if (!block) return kQuexOutOfMemory;
        std::memcpy(block, &g, sizeof g);
        for (int i = 0; i < 256; ++i) block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = static_cast<std::uint8_t>(i);
        // The matrix lies over the new block behind the 40 header bytes and the 256 four-byte
        // palette entries. Both pictures are bottom-up, so the rows are copied in order.
        cv::Mat dst(h.biHeight, h.biWidth, CV_8UC1, block + 40 + 1024, stride);
        grey.copyTo(dst);
        out = block;
        return kQuexOk;
      });
    }
  }
  if (result) *result = hr;
  return out;
}

// The target size is that of the picture already described by `dst`; both blocks must have the
// same sample depth and channel count, since nothing is converted here.
std::int32_t quex_resize(const void* src, void* dst, std::int32_t method) {
  Pixels from = Wrap(const_cast<void*>(src));
  Pixels to = Wrap(dst);
  if (from.mat.empty() || to.mat.empty() || from.mat.type() != to.mat.type()) return kQuexInvalidArg;
  int interpolation = 0;
  switch (method) {
    case -1:
      // Area averaging is chosen only if both sides shrink. From 4000x3000 to 1000x3000 the height
      // stays the same, so cubic is used.
      interpolation = to.mat.cols < from.mat.cols && to.mat.rows < from.mat.rows ? cv::INTER_AREA : cv::INTER_CUBIC;
      break;
    case 1: interpolation = cv::INTER_LINEAR; break;
    case 2: interpolation = cv::INTER_CUBIC; break;
    case 3: interpolation = cv::INTER_AREA; break;
    case 4: interpolation = cv::INTER_LANCZOS4; break;
    default: return kQuexInvalidArg;
  }
  return Guarded([&] {
    // Bottom-up rows on both sides: the row order is the same, so no flip is needed.
    cv::Mat out = EmptyPicture();
    cv::resize(from.mat, out, to.mat.size(), 0, 0, interpolation);
    // Cubic and Lanczos weights can overshoot, and 16-bit storage saturates only at 65535. With a
    // max of 4095, an overshoot to 4200 is brought back to 4095.
    if (to.max < 65535 && to.mat.depth() == CV_16U) out = cv::min(out, to.max);
    out.copyTo(to.mat);
    return kQuexOk;
  });
}

// Takes 8-bit pictures only. `hColor` matters just for three channels; the grey branch ignores it.
std::int32_t quex_nlm(void* dib, float h, float hColor, std::int32_t templateWindow, std::int32_t searchWindow) {
  Pixels p = Wrap(dib);
  if (p.mat.empty() || p.mat.depth() != CV_8U || templateWindow < 1 || searchWindow < 1) return kQuexInvalidArg;
  return Guarded([&] {
    cv::Mat out = EmptyPicture();
    if (p.mat.channels() == 3) cv::fastNlMeansDenoisingColored(p.mat, out, h, hColor, templateWindow, searchWindow);
    else cv::fastNlMeansDenoising(p.mat, out, h, templateWindow, searchWindow);
    out.copyTo(p.mat);
    return kQuexOk;
  });
}

std::int32_t quex_bm3d(void* dib, float strength, std::int32_t blockSize, std::int32_t searchWindow) {
  return quex_bm3d_progress(dib, strength, blockSize, searchWindow, nullptr, nullptr);
}

std::int32_t quex_bm3d_progress(void* dib, float strength, std::int32_t blockSize, std::int32_t searchWindow,
                                QuexProgress progress, void* context) {
  Pixels p = Wrap(dib);
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8 and is
  // refused.
  const bool powerOfTwo = blockSize >= 2 && blockSize <= 32 && (blockSize & (blockSize - 1)) == 0;
  // Written as !(strength > 0) so that NaN is refused as well.
  if (p.mat.empty() || p.mat.channels() != 1 || !(strength > 0) || !powerOfTwo || searchWindow < 1)
    return kQuexInvalidArg;
  return Guarded([&] {
    // The thresholds are set for 8-bit levels: deeper samples are scaled to them and back.
    cv::Mat1f noisy, clean;
    // Set before convertTo and Bm3dDenoise create the buffers, because a matrix uses its allocator
    // at the moment it allocates.
    noisy.allocator = clean.allocator = HugePageAllocator();
    p.mat.convertTo(noisy, CV_32F, 255.0 / p.max);
    // Strength 1 stands for a noise deviation of 5 levels out of 255. The fields not listed keep
    // their defaults.
    const Bm3dParams params{5.0f * strength, blockSize, searchWindow};
    // The C callback answers 0 to go on, the inverse of Bm3dProgress, where false stops. Without a
    // callback the work runs to its end.
    const auto report = [&](int percent) { return !progress || progress(context, percent) == 0; };
    // Leaves before Store, so a stopped run does not change the caller's picture.
    if (!Bm3dDenoise(noisy, params, report, clean)) return kQuexAborted;
    Store(clean * (p.max / 255.0), p);
    return kQuexOk;
  });
}

// Multi-scale retinex: the log of each pixel's brightness minus the log of its surround, averaged
// over three surround sizes, then stretched to the full range. Colour pictures are processed
// through their brightness and get the outcome back as a gain per pixel.
std::int32_t quex_amsr(void* dib) {
  Pixels p = Wrap(dib);
  if (p.mat.empty()) return kQuexInvalidArg;
  return Guarded([&] {
    cv::Mat f = EmptyPicture(), brightness = EmptyPicture();
    p.mat.convertTo(f, CV_32F);
    if (f.channels() == 3) {
      cv::transform(f, brightness, cv::Matx13f(1.f / 3, 1.f / 3, 1.f / 3));
    } else {
      brightness = f;
    }
    cv::Mat logI = EmptyPicture(), retinex = ZeroPicture(brightness.size(), CV_32F);
    cv::log(brightness + 1.0, logI);
    const double side = std::max(f.cols, f.rows);
    // The surrounds scale with the longer side: 1000 pixels give 20, 80 and 250. The lower limit
    // of 1 matters for tiny pictures. The 1 added before each log keeps black finite.
    for (double share : {0.02, 0.08, 0.25}) {
      cv::Mat logS = EmptyPicture();
      const cv::Mat surround = pixoran::GaussianSurround(brightness, std::max(1.0, share * side));
      cv::log(surround + 1.0, logS);
      retinex += (logI - logS) / 3.0;
    }
    // Gain and offset from the picture itself: the 1st and 99th percentiles span the range.
    double lo = 0, hi = 0;
    cv::minMaxLoc(retinex, &lo, &hi);
    // A flat picture has nothing to stretch and is left as it is; going on would divide by almost
    // zero in toBin.
    if (hi - lo < 1e-6) return kQuexOk;
    constexpr int kBins = 4096;
    std::vector<std::size_t> counts(kBins, 0);
    // Maps lo to bin 0 and hi to bin 4095, so each sample's index stays inside the histogram.
    const double toBin = (kBins - 1) / (hi - lo);
    for (int y = 0; y < retinex.rows; ++y) {
      const float* r = retinex.ptr<float>(y);
      for (int x = 0; x < retinex.cols; ++x) ++counts[static_cast<std::size_t>((r[x] - lo) * toBin)];
    }
    // Integer division: 1,000,000 pixels allow 10,000 to be cut at each end, while fewer than 100
    // pixels allow none, and then only empty bins are skipped.
    const std::size_t total = retinex.total(), cut = total / 100;
    std::size_t below = 0;
    int first = 0, last = kBins - 1;
    while (first < kBins - 1 && below + counts[static_cast<std::size_t>(first)] <= cut) below += counts[static_cast<std::size_t>(first++)];
    std::size_t above = 0;
    while (last > first && above + counts[static_cast<std::size_t>(last)] <= cut) above += counts[static_cast<std::size_t>(last--)];
    // The upper limit is the far edge of bin `last`, so the range is still one bin wide when
    // `first` and `last` meet.
    const double low = lo + first / toBin, high = lo + (last + 1) / toBin;
    if (high - low < 1e-6) return kQuexOk;
    cv::Mat stretched = EmptyPicture();
    stretched = (retinex - low) * (p.max / (high - low));
    stretched = cv::min(cv::max(stretched, 0.0), p.max);
    if (f.channels() == 1) {
      Store(stretched, p);
      return kQuexOk;
    }
    // Each channel follows its pixel's brightness, so hues stay; black stays grey.
    cv::Mat gain = EmptyPicture();
    // A pixel of (20, 50, 80) has brightness 50; stretched to 100 its gain is 2 and it becomes
    // (40, 100, 160). The floor of 0.5 prevents division by zero.
    cv::divide(stretched, cv::max(brightness, 0.5), gain);
    std::vector<cv::Mat> planes;
    cv::split(f, planes);
    // A gain cannot lift a zero sample, so pixels this dark take the stretched value in all
    // channels instead.
    const cv::Mat black = brightness < 0.5;
    for (cv::Mat& plane : planes) {
      plane = plane.mul(gain);
      stretched.copyTo(plane, black);
    }
    cv::merge(planes, f);
    Store(f, p);
    return kQuexOk;
  });
}

std::int32_t quex_bilateral(void* dib, std::int32_t valueDomain, std::int32_t spaceDomain) {
  Pixels p = Wrap(dib);
  if (p.mat.empty() || valueDomain < 1 || spaceDomain < 1) return kQuexInvalidArg;
  return Guarded([&] {
    cv::Mat f = EmptyPicture(), out = EmptyPicture();
    p.mat.convertTo(f, CV_32F);
    // Sigmas in 8-bit levels, scaled to the samples' range.
    const double scale = p.max / 255.0;
    // The value sigma is given in tens of 8-bit levels and the space sigma in tenths of a pixel: 3
    // and 30 mean 30 levels and 3 pixels. At a max of 65535 the scale is 257, making the first
    // 7710. The diameter of -1 lets OpenCV derive the window from the space sigma.
    cv::bilateralFilter(f, out, -1, valueDomain * 10.0 * scale, spaceDomain / 10.0);
    Store(out, p);
    return kQuexOk;
  });
}

std::int32_t quex_clahe(void* dib, std::int32_t strength) {
  Pixels p = Wrap(dib);
  if (p.mat.empty() || p.mat.depth() != CV_8U || strength < 1) return kQuexInvalidArg;
  return Guarded([&] {
    // Strength counts tenths of the clip limit, so 20 gives 2.0. The picture is divided into 8 by
    // 8 tiles.
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(strength / 10.0, cv::Size(8, 8));
    if (p.mat.channels() == 1) {
      cv::Mat out = EmptyPicture();
      clahe->apply(p.mat, out);
      out.copyTo(p.mat);
      return kQuexOk;
    }
    cv::Mat lab = EmptyPicture(), out = EmptyPicture();
    cv::cvtColor(p.mat, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    // Only lightness is equalised; the two colour planes go back unchanged, which limits colour
    // shifts.
    clahe->apply(planes[0], planes[0]);
    cv::merge(planes, lab);
    cv::cvtColor(lab, out, cv::COLOR_Lab2BGR);
    out.copyTo(p.mat);
    return kQuexOk;
  });
}

std::int32_t quex_unsharp_mask(void* dib, std::int32_t radius, std::int32_t threshold, std::int32_t amount) {
  Pixels p = Wrap(dib);
  if (p.mat.empty() || radius < 1 || threshold < 0 || amount < 1) return kQuexInvalidArg;
  return Guarded([&] {
    pixoran::UnsharpMask(p.mat, static_cast<int>(p.max), radius, threshold, amount);
    return kQuexOk;
  });
}

std::int32_t quex_llc(void* dib, std::int32_t spread) {
  Pixels p = Wrap(dib);
  if (p.mat.empty() || spread < 1) return kQuexInvalidArg;
  return Guarded([&] {
    cv::Mat f = EmptyPicture(), grey = EmptyPicture(), mask = EmptyPicture();
    // Scaled to 0..1 because a power with a positive exponent maps that range into itself.
    p.mat.convertTo(f, CV_32F, 1.0 / p.max);
    if (f.channels() == 3) cv::cvtColor(f, grey, cv::COLOR_BGR2GRAY);
    else grey = f;
    // The inverted, blurred brightness sets each pixel's exponent: dark surroundings
    // lift the pixel, bright ones lower it.
    cv::GaussianBlur(1.0 - grey, mask, cv::Size(0, 0), spread);
    // 2^((128 - mask) / 128) with the mask in 0..1, as exp(ln 2 x (1 - 2 mask)).
    cv::Mat exponent = EmptyPicture();
    // A fully dark surround has mask 1 and exponent 0.5, lifting 0.25 to 0.5; a fully bright one
    // has mask 0 and exponent 2, lowering 0.25 to 0.0625. Mask 0.5 changes nothing.
    cv::exp((1.0 - 2.0 * mask) * std::log(2.0), exponent);
    std::vector<cv::Mat> planes;
    cv::split(f, planes);
    for (cv::Mat& plane : planes) {
      cv::Mat logs = EmptyPicture();
      // The floor avoids the log of zero. Even with exponent 0.5 it comes out as only 0.001 of the
      // range.
      cv::log(cv::max(plane, 1e-6), logs);
      cv::exp(logs.mul(exponent), plane);
    }
    cv::merge(planes, f);
    Store(f * p.max, p);
    return kQuexOk;
  });
}

}  // extern "C"

namespace {
// The photo module's colour filters take 8-bit pictures: deep colour is filtered at 8 bits
// and the change carried back onto the 16-bit samples, which keeps their fine levels.
template <typename Filter>
std::int32_t ColourFilter(void* dib, Filter filter) {
  Pixels p = Wrap(dib);
  if (p.mat.empty() || p.mat.channels() != 3) return kQuexInvalidArg;
  return Guarded([&] {
    if (p.mat.depth() == CV_8U) {
      cv::Mat out = EmptyPicture();
      filter(p.mat, out);
      out.copyTo(p.mat);
      return kQuexOk;
    }
    const double scale = 255.0 / p.max;
    cv::Mat small = EmptyPicture(), out = EmptyPicture(), f = EmptyPicture(), change = EmptyPicture();
    p.mat.convertTo(small, CV_8U, scale);
    filter(small, out);
    // The difference is taken in floating point because it is signed; 8-bit storage would turn
    // each darkening into 0.
    cv::subtract(out, small, change, cv::noArray(), CV_32F);
    p.mat.convertTo(f, CV_32F);
    // Dividing by the scale returns the change to the samples' own levels. At a max of 65535, a
    // change of -3 becomes -771, so 10000 turns into 9229.
    Store(f + change / scale, p);
    return kQuexOk;
  });
}
}  // namespace

extern "C" {

// Kind 1 selects the recursive filter and 2 normalised convolution. `range` is in hundredths: 40
// is passed on as 0.4.
std::int32_t quex_edgepreservingsmooth(void* dib, std::int32_t kind, std::int32_t spatial, std::int32_t range) {
  if (kind != 1 && kind != 2) return kQuexInvalidArg;
  return ColourFilter(dib, [&](const cv::Mat& in, cv::Mat& out) {
    cv::edgePreservingFilter(in, out, kind == 1 ? cv::RECURS_FILTER : cv::NORMCONV_FILTER, static_cast<float>(spatial),
                             range / 100.0f);
  });
}

std::int32_t quex_detailenhance(void* dib, std::int32_t spatial, std::int32_t range) {
  return ColourFilter(dib, [&](const cv::Mat& in, cv::Mat& out) {
    cv::detailEnhance(in, out, static_cast<float>(spatial), range / 100.0f);
  });
}

}
