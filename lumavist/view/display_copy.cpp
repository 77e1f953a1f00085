/*
 * Decides whether a view paints an image directly or through a copy, and builds that copy.
 * PrepareDisplayCopy asks ChooseDisplayCopy for a plan, keeps the copy it was handed if that still
 * fits, and otherwise converts deep or grey pixels first and resamples them through ResizeDibRect
 * second. The reuse test compares rectangle, kind and size, so new pixels or another interpolation
 * mode do not by themselves cause a rebuild.
 */
#include "view/display_copy.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace lumavist::view {

using image::BitmapInfoHeader;
using image::PackedDib;

std::int32_t ClampInterpolation(std::int32_t mode) { return std::clamp(mode, -1, 4); }

namespace {

bool IsDeep(std::uint16_t bits) { return bits == 30 || bits == 33 || bits == 36 || bits == 42 || bits == 48; }
// DIB rows are padded to a multiple of 4 bytes: a 24-bit row 5 pixels wide takes 15 bytes and is
// stored as 16, so 10 rows cost 160.
std::uint64_t Copy24Bytes(PixelSize s) { return std::uint64_t((s.width * 3 + 3) & ~3) * std::uint64_t(s.height); }
std::uint64_t Copy8Bytes(PixelSize s) { return std::uint64_t((s.width + 3) & ~3) * std::uint64_t(s.height); }

int CvInterpolation(std::int32_t mode, bool shrinking) {
  switch (mode) {
    case 1: return cv::INTER_NEAREST;
    case 2: return cv::INTER_LINEAR;
    case 3: return cv::INTER_CUBIC;
    case 4: return cv::INTER_AREA;
    // Mode 0 lands here too when ResizeDibRect is called directly, since that function does not
    // test for it.
    default: return shrinking ? cv::INTER_AREA : cv::INTER_LINEAR;
  }
}

}  // namespace

// Deep and 9 to 16 bit images get a copy in every case; interpolation and budget only decide
// whether it is resampled. 8 and 24 bit images get one only when resampling is wanted and fits.
// For example, 24 bits shown at 50 x 50 needs 152 x 50 = 7600 bytes: a budget of 7600 resamples,
// 7599 draws directly.
DisplayCopyPlan ChooseDisplayCopy(std::uint16_t bits, PixelSize source, PixelSize display, std::int32_t interp,
                                  std::uint64_t budget) {
  const bool sameSize = source == display;
  if (IsDeep(bits)) {
    if (interp != kInterpOff && !sameSize && Copy24Bytes(display) <= budget) return {DisplayCopyKind::Resampled, 24};
    return {DisplayCopyKind::WholeConverted, 24};
  }
  if (bits >= 9 && bits <= 16) {
    // There is no same-size test here, unlike the deep case: at 1:1 a grey image within budget is
    // still planned as Resampled, so its copy covers just the source rectangle.
    if (interp != kInterpOff && Copy8Bytes(display) <= budget) return {DisplayCopyKind::Resampled, 8};
    return {DisplayCopyKind::WholeConverted, 8};
  }
  if (sameSize) return {};
  if (bits == 24 && interp != kInterpOff && Copy24Bytes(display) <= budget) return {DisplayCopyKind::Resampled, 24};
  if (bits == 8 && interp != kInterpOff && Copy8Bytes(display) <= budget) return {DisplayCopyKind::Resampled, 8};
  return {};
}

PackedDib ResizeDibRect(const PackedDib& img, const IntRect& source, PixelSize size, std::int32_t interp) {
  if (!image::IsValidPackedDib(img) || size.width <= 0 || size.height <= 0 || source.IsEmpty()) return {};
  const BitmapInfoHeader h = img.Header();
  if (h.biCompression != image::kBiRgb) return {};
  int type = 0;
  switch (h.biBitCount) {
    case 8: type = CV_8UC1; break;
    case 24: type = CV_8UC3; break;
    case 32: type = CV_8UC4; break;
    default: return {};
  }
  const std::int32_t height = std::abs(h.biHeight);
  // Checked up front because the sub-matrix below is taken outside the try block, where OpenCV
  // would throw past this function for a rectangle beyond the image.
  if (source.left < 0 || source.top < 0 || source.right > h.biWidth || source.bottom > height) return {};
  BitmapInfoHeader out = h;
  out.biWidth = size.width;
  out.biHeight = size.height;
  // The source's byte count does not fit the new dimensions; zero is the value a header may carry
  // for uncompressed pixels.
  out.biSizeImage = 0;
  out.biClrUsed = h.biBitCount == 8 ? 256 : 0;
  PackedDib copy = image::NewPackedDib(out);
  if (!copy) return {};
  if (h.biBitCount == 8) std::memcpy(copy.Palette(), img.Palette(), image::PaletteBytes(8));
  // Rows are in memory order on both sides, so the orientation carries over.
  const cv::Mat whole(height, h.biWidth, type, const_cast<std::uint8_t*>(img.Pixels()), img.Stride());
  const cv::Mat part = whole(cv::Rect(source.left, source.top, source.Width(), source.Height()));
  // Wraps the copy's own buffer. cv::resize writes into a destination whose size and type already
  // match; with a mismatch it would allocate another one and leave the copy unfilled.
  cv::Mat target(size.height, size.width, type, copy.Pixels(), copy.Stride());
  // Width alone decides: 200 pixels shown on 100 count as shrinking, whatever the heights are.
  const bool shrinking = size.width < source.Width();
  try {
    cv::resize(part, target, target.size(), 0, 0, CvInterpolation(interp, shrinking));
  } catch (const cv::Exception&) {
    return {};
  }
  return copy;
}

void PrepareDisplayCopy(DisplayCopy& copy, const PackedDib& img, const IntRect& source, PixelSize display,
                        std::int32_t interp, std::uint64_t budget) {
  if (!image::IsValidPackedDib(img)) {
    copy = {};
    return;
  }
  const BitmapInfoHeader h = img.Header();
  const PixelSize whole{h.biWidth, std::abs(h.biHeight)};
  const DisplayCopyPlan plan =
      ChooseDisplayCopy(h.biBitCount, {source.Width(), source.Height()}, display, interp, budget);
  if (plan.kind == DisplayCopyKind::None) {
    copy = {};
    return;
  }
  const IntRect wanted = plan.kind == DisplayCopyKind::Resampled ? source : IntRect{0, 0, whole.width, whole.height};
  const bool wantResampled = plan.kind == DisplayCopyKind::Resampled;
  if (copy && copy.source == wanted && copy.resampled == wantResampled) {
    // A whole conversion does not depend on the display size, so scrolling and zooming keep it. A
    // resampled copy must also match the size, tested next.
    if (!wantResampled) return;
    const BitmapInfoHeader ch = copy.image.Header();
    if (ch.biWidth == display.width && std::abs(ch.biHeight) == display.height) return;
  }
  // Emptied before building, so every early return below leaves an empty copy instead of an
  // outdated one.
  copy = {};
  const bool converts = IsDeep(h.biBitCount) || (h.biBitCount >= 9 && h.biBitCount <= 16);
  PackedDib converted;
  if (converts) {
    converted = IsDeep(h.biBitCount) ? image::Dib48To24(&img) : image::DibToGray8(&img);
    if (!converted) return;
  }
  if (wantResampled) {
    PackedDib resized = ResizeDibRect(converts ? converted : img, source, display, interp);
    if (resized) {
      copy = {std::move(resized), source, true};
      return;
    }
    if (!converts) return;  // drawn directly
  }
  // Reached for a planned whole conversion, or when resampling converted pixels failed. In the
  // second case the copy is marked as not resampled, so the next call with the same plan does not
  // match it and tries again.
  copy = {std::move(converted), IntRect{0, 0, whole.width, whole.height}, false};
}

}  // namespace lumavist::view
