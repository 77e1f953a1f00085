#include "compose/stitch_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/warpers.hpp>

#include "settings/profile.h"

namespace lumavist::compose {
namespace {

using image::BitmapInfoHeader;
using image::PackedDib;

constexpr const char* kSection = "Stitch";

struct Key {
  const char* name;
  std::int32_t StitchSettings::*field;
  std::int32_t low, high;
};
// Profile order of the option pages: the first page's five, then the second page's four.
constexpr std::size_t kGeometricKeys = 5;
constexpr Key kKeys[] = {
    {"Direction", &StitchSettings::direction, 0, 2},
    {"Wraptype", &StitchSettings::wraptype, 0, 6},
    {"SeamFinder", &StitchSettings::seamFinder, 0, 3},
    {"ExposureCompensation", &StitchSettings::exposureCompensation, 0, 2},
    {"BundleAdjust", &StitchSettings::bundleAdjust, 0, 1},
    {"matchconf", &StitchSettings::matchconf, 1, 100},
    {"confthresh", &StitchSettings::confthresh, 1, 100},
    {"matchstrength", &StitchSettings::matchstrength, 0, 100},
    {"blendstrength", &StitchSettings::blendstrength, 0, 100},
};

bool Cancelled(const std::atomic<std::int32_t>* cancel) { return cancel && cancel->load() != 0; }

// A 24-bit BGR picture of a block (bottom-up rows turned top-down); empty when the block is
// not a picture the stitcher takes.
cv::Mat ToBgr(const PackedDib* image) {
  if (!image || !image::IsValidPackedDib(*image)) return {};
  const BitmapInfoHeader h = image->Header();
  const int w = h.biWidth, rows = std::abs(h.biHeight);
  const bool deep = image::StorageBitsPerPixel(h.biBitCount) == 48;
  const int type = h.biBitCount == 8    ? CV_8UC1
                   : h.biBitCount == 24 ? CV_8UC3
                   : h.biBitCount == 32 ? CV_8UC4
                   : deep               ? CV_16UC3
                                        : -1;
  if (type < 0) return {};
  const cv::Mat view(rows, w, type, const_cast<std::uint8_t*>(image->Pixels()), image->Stride());
  cv::Mat bgr;
  if (deep)  // three samples of bits / 3 significant bits each, brought down to 8
    view.convertTo(bgr, CV_8UC3, 1.0 / static_cast<double>(1 << (h.biBitCount / 3 - 8)));
  else if (type == CV_8UC1)
    cv::cvtColor(view, bgr, cv::COLOR_GRAY2BGR);
  else if (type == CV_8UC4)
    cv::cvtColor(view, bgr, cv::COLOR_BGRA2BGR);
  else
    bgr = view.clone();
  if (h.biHeight > 0) cv::flip(bgr, bgr, 0);
  return bgr;
}

PackedDib FromBgr(const cv::Mat& bgr) {
  BitmapInfoHeader h;
  h.biWidth = bgr.cols;
  h.biHeight = bgr.rows;
  h.biBitCount = 24;
  PackedDib out = image::NewPackedDib(h);
  if (!out) return out;
  const std::size_t stride = out.Stride();
  for (int y = 0; y < bgr.rows; ++y)
    std::memcpy(out.Pixels() + static_cast<std::size_t>(bgr.rows - 1 - y) * stride, bgr.ptr(y),
                static_cast<std::size_t>(bgr.cols) * 3);
  return out;
}

// The pictures as 24-bit BGR; empty when one cannot be read or their bit counts differ.
std::vector<cv::Mat> BgrPictures(std::span<const PackedDib* const> images) {
  std::vector<cv::Mat> out;
  int bitCount = -1;
  for (const PackedDib* image : images) {
    cv::Mat bgr = ToBgr(image);
    if (bgr.empty()) return {};
    const int bits = image->Header().biBitCount;
    if (bitCount >= 0 && bits != bitCount) return {};
    bitCount = bits;
    out.push_back(std::move(bgr));
  }
  return out;
}

cv::Ptr<cv::WarperCreator> Warper(std::int32_t wraptype) {
  switch (wraptype) {
    case 0: return cv::makePtr<cv::AffineWarper>();
    case 2: return cv::makePtr<cv::SphericalWarper>();
    case 3: return cv::makePtr<cv::FisheyeWarper>();
    case 4: return cv::makePtr<cv::StereographicWarper>();
    case 5: return cv::makePtr<cv::MercatorWarper>();
    case 6: return cv::makePtr<cv::TransverseMercatorWarper>();
    default: return cv::makePtr<cv::CylindricalWarper>();
  }
}

cv::Ptr<cv::detail::SeamFinder> Seams(std::int32_t kind) {
  using cv::detail::GraphCutSeamFinderBase;
  switch (kind) {
    case 0: return cv::makePtr<cv::detail::NoSeamFinder>();
    case 1: return cv::makePtr<cv::detail::VoronoiSeamFinder>();
    case 3: return cv::makePtr<cv::detail::GraphCutSeamFinder>(GraphCutSeamFinderBase::COST_COLOR_GRAD);
    default: return cv::makePtr<cv::detail::GraphCutSeamFinder>(GraphCutSeamFinderBase::COST_COLOR);
  }
}

cv::Ptr<cv::detail::ExposureCompensator> Exposure(std::int32_t kind) {
  using cv::detail::ExposureCompensator;
  return ExposureCompensator::createDefault(kind == 0   ? ExposureCompensator::NO
                                            : kind == 1 ? ExposureCompensator::GAIN
                                                        : ExposureCompensator::GAIN_BLOCKS);
}

// Bands of the multi-band blend for a blend `strength` percent of a picture of `area` pixels;
// no blend at 0.
cv::Ptr<cv::detail::Blender> Blender(std::int32_t strength, double area) {
  const double width = std::sqrt(area) * strength / 100.0;
  if (width < 1) return cv::detail::Blender::createDefault(cv::detail::Blender::NO);
  const int bands = std::max(1, static_cast<int>(std::ceil(std::log(width) / std::log(2.0))) - 1);
  return cv::makePtr<cv::detail::MultiBandBlender>(false, bands);
}

}  // namespace

StitchSettings ClampStitchSettings(StitchSettings s) {
  for (const Key& k : kKeys) s.*k.field = std::clamp(s.*k.field, k.low, k.high);
  s.featureKind = 0;
  return s;
}

StitchSettings ReadStitchSettings(const settings::Profile& profile) {
  StitchSettings s;
  for (const Key& k : kKeys) s.*k.field = profile.GetInt(kSection, k.name, s.*k.field);
  return ClampStitchSettings(s);
}

void StoreStitchSettings(const settings::Profile& profile, const StitchSettings& s, StitchKeys which) {
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const bool geometric = i < kGeometricKeys;
    if (which == StitchKeys::kAll || geometric == (which == StitchKeys::kGeometric))
      profile.WriteInt(kSection, kKeys[i].name, static_cast<std::uint32_t>(s.*kKeys[i].field));
  }
}

bool LargeEnoughToStitch(const PackedDib& picture) {
  if (!picture) return false;
  const image::BitmapInfoHeader h = picture.Header();
  return h.biWidth >= kMinStitchSide && (h.biHeight >= kMinStitchSide || h.biHeight <= -kMinStitchSide);
}

PackedDib QuexStitch(const StitchSettings& raw, std::span<const PackedDib* const> images,
                     const StitchProgress& progress, const std::atomic<std::int32_t>* cancel) {
  const auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  report(0);
  if (images.size() < 2) return {};
  const StitchSettings s = ClampStitchSettings(raw);
  const std::vector<cv::Mat> pictures = BgrPictures(images);
  if (pictures.empty() || Cancelled(cancel)) return {};
  // Features cannot be found in a picture of a few pixels; the finder fails on it with
  // errors of its own.
  for (const cv::Mat& p : pictures)
    if (p.cols < kMinStitchSide || p.rows < kMinStitchSide) return {};
  double largestArea = 0;
  for (const cv::Mat& p : pictures) largestArea = std::max(largestArea, static_cast<double>(p.total()));
  report(5);

  const bool flat = s.wraptype == 0;
  cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(flat ? cv::Stitcher::SCANS : cv::Stitcher::PANORAMA);
  // More features for a higher match strength: 500 at 0, 2,000 at the default 25, 6,500 at 100.
  const int features = 500 + 60 * s.matchstrength;
  stitcher->setFeaturesFinder(cv::SIFT::create(features));
  const float conf = static_cast<float>(s.matchconf) / 100.0f;
  if (flat)
    stitcher->setFeaturesMatcher(cv::makePtr<cv::detail::AffineBestOf2NearestMatcher>(false, false, conf));
  else
    stitcher->setFeaturesMatcher(cv::makePtr<cv::detail::BestOf2NearestMatcher>(false, conf));
  stitcher->setPanoConfidenceThresh(s.confthresh / 100.0);
  if (!flat) {
    if (s.bundleAdjust == 1)
      stitcher->setBundleAdjuster(cv::makePtr<cv::detail::BundleAdjusterReproj>());
    else
      stitcher->setBundleAdjuster(cv::makePtr<cv::detail::BundleAdjusterRay>());
    stitcher->setWaveCorrection(s.direction != 2);
    stitcher->setWaveCorrectKind(s.direction == 1 ? cv::detail::WAVE_CORRECT_VERT : cv::detail::WAVE_CORRECT_HORIZ);
  }
  stitcher->setWarper(Warper(s.wraptype));
  stitcher->setSeamFinder(Seams(s.seamFinder));
  stitcher->setExposureCompensator(Exposure(s.exposureCompensation));
  stitcher->setBlender(Blender(s.blendstrength, largestArea));
  if (Cancelled(cancel)) return {};

  try {
    if (stitcher->estimateTransform(pictures) != cv::Stitcher::OK) return {};
    report(60);
    if (Cancelled(cancel)) return {};
    cv::Mat pano;
    if (stitcher->composePanorama(pano) != cv::Stitcher::OK || pano.empty()) return {};
    report(95);
    if (Cancelled(cancel)) return {};
    if (pano.type() != CV_8UC3) pano.convertTo(pano, CV_8UC3);
    PackedDib out = FromBgr(pano);
    if (out) report(100);
    return out;
  } catch (const std::exception&) {
    // Degenerate matches (all features on one line, say) throw inside the estimators, and
    // not only cv::Exception.
    return {};
  }
}

PackedDib QuexHdr(std::span<const PackedDib* const> images) {
  if (images.size() < 2) return {};
  const std::vector<cv::Mat> exposures = BgrPictures(images);
  if (exposures.empty()) return {};
  for (const cv::Mat& e : exposures)
    if (e.size() != exposures.front().size()) return {};
  try {
    cv::Mat fused;
    cv::createMergeMertens()->process(exposures, fused);
    cv::Mat out;
    fused.convertTo(out, CV_8UC3, 255.0);  // saturating
    return FromBgr(out);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace lumavist::compose
