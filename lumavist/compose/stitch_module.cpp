/*
 * Joins overlapping pictures into one panorama behind a small C interface. lsm_calls hands out a
 * static table holding Stitch, which wraps StitchViews so that standard exceptions become a result
 * code. StitchViews checks the arguments, settles the projection, sets up a cv::Stitcher from the
 * options, estimates the cameras on the matching copies and then composes from the pictures
 * themselves. Progress, cancelling and the finished panorama go through the host's callbacks,
 * which run on the calling thread.
 */
#include "compose/stitch_module.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/warpers.hpp>

namespace {

// Must be replaced by a real projection before Warper sees it, since Warper's default would
// silently take it for cylindrical.
constexpr int kAutomatic = 7;

// The caller's rows, not copied.
std::vector<cv::Mat> Views(const LsmPicture* pictures, int count) {
  std::vector<cv::Mat> out;
  for (int i = 0; i < count; ++i) {
    const LsmPicture& p = pictures[i];
    // The Mat neither owns nor frees these rows, so the caller's buffers must outlive the views.
    // The cast is there because cv::Mat takes no const data.
    out.emplace_back(p.rows, p.cols, CV_8UC3, const_cast<void*>(p.data), p.step);
  }
  return out;
}

bool Valid(const LsmPicture* pictures, int count) {
  for (int i = 0; i < count; ++i) {
    const LsmPicture& p = pictures[i];
    // A row needs cols x 3 bytes, so 100 columns need a step of at least 300; padding beyond that
    // is accepted. Widening before the multiplication keeps a very wide picture from overflowing
    // int.
    if (!p.data || p.cols <= 0 || p.rows <= 0 || p.step < static_cast<std::size_t>(p.cols) * 3) return false;
  }
  return true;
}

// Value 1 and any number without a case give the cylindrical warper.
cv::Ptr<cv::WarperCreator> Warper(int wraptype) {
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

// Value 2 and any number without a case give graph cut on colour alone.
cv::Ptr<cv::detail::SeamFinder> Seams(int kind) {
  using cv::detail::GraphCutSeamFinderBase;
  switch (kind) {
    case 0: return cv::makePtr<cv::detail::NoSeamFinder>();
    case 1: return cv::makePtr<cv::detail::VoronoiSeamFinder>();
    case 3: return cv::makePtr<cv::detail::GraphCutSeamFinder>(GraphCutSeamFinderBase::COST_COLOR_GRAD);
    default: return cv::makePtr<cv::detail::GraphCutSeamFinder>(GraphCutSeamFinderBase::COST_COLOR);
  }
}

cv::Ptr<cv::detail::ExposureCompensator> Exposure(int kind) {
  using cv::detail::ExposureCompensator;
  return ExposureCompensator::createDefault(kind == 0   ? ExposureCompensator::NO
                                            : kind == 1 ? ExposureCompensator::GAIN
                                                        : ExposureCompensator::GAIN_BLOCKS);
}

// Bands of the multi-band blend for a blend `strength` percent of a picture of `area` pixels;
// no blend at 0.
cv::Ptr<cv::detail::Blender> Blender(int strength, double area) {
  // The blend width grows with the side of the picture: 4,000,000 pixels at strength 5 give 2000 x
  // 5 / 100 = 100 pixels.
  const double width = std::sqrt(area) * strength / 100.0;
  if (width < 1) return cv::detail::Blender::createDefault(cv::detail::Blender::NO);
  // A width of 100 gives log2 = 6.64, rounded up to 7, less one: 6 bands. Widths from 1 to 2 would
  // come to 0 or less, hence the floor of one band.
  const int bands = std::max(1, static_cast<int>(std::ceil(std::log(width) / std::log(2.0))) - 1);
  return cv::makePtr<cv::detail::MultiBandBlender>(false, bands);
}

// The projection the pictures fit when the user left it to the stitcher: plane when placing
// them by shift, turn and scale explains their matches about as well as a perspective view
// does (a flat subject moved under the camera), else cylindrical (a camera turning about its
// centre). Matched on copies of about 0.6 megapixels, as the stitcher registers.
int FittingProjection(const std::vector<cv::Mat>& pictures, int features, float conf) {
  std::vector<cv::Mat> small(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The cap at 1 keeps small pictures from being enlarged: 6,000,000 pixels shrink to about
    // 0.316 of each side, 300,000 stay as they are.
    const double scale = std::min(1.0, std::sqrt(0.6e6 / static_cast<double>(pictures[i].total())));
    cv::resize(pictures[i], small[i], cv::Size(), scale, scale, cv::INTER_AREA);
  }
  std::vector<cv::detail::ImageFeatures> found;
  cv::detail::computeImageFeatures(cv::SIFT::create(features), small, found);
  for (std::size_t i = 0; i < found.size(); ++i) found[i].img_idx = static_cast<int>(i);
  std::vector<cv::detail::MatchesInfo> perspective, affine;
  cv::detail::BestOf2NearestMatcher(false, conf)(found, perspective);
  cv::detail::AffineBestOf2NearestMatcher(false, false, conf)(found, affine);
  const auto inliers = [](const std::vector<cv::detail::MatchesInfo>& pairs) {
    long long n = 0;
    // The matcher's table holds each matched pair in both directions, and unmatched entries with
    // index -1. Taking only the direction with the higher destination counts a pair once.
    for (const cv::detail::MatchesInfo& m : pairs)
      if (m.src_img_idx >= 0 && m.dst_img_idx > m.src_img_idx) n += m.num_inliers;
    return n;
  };
  const long long byPerspective = inliers(perspective), byAffine = inliers(affine);
  // With 1000 perspective inliers, 900 affine ones still choose the plane and 899 do not. Without
  // the test for zero, pictures with no matches at all would pass as 0 >= 0 and be called flat.
  return byAffine > 0 && 10 * byAffine >= 9 * byPerspective ? 0 : 1;
}

int StitchViews(const LsmPicture* picturesIn, const LsmPicture* matchingIn, int count, const LsmOptions* o,
                const LsmHost* host) {
  // The order matters: Valid reads the arrays, so the null and count tests come first.
  if (!picturesIn || !matchingIn || count < 2 || !o || !host || !host->report || !host->cancelled || !host->take ||
      !Valid(picturesIn, count) || !Valid(matchingIn, count))
    return kLsmBadArgument;
  const auto cancelled = [host] { return host->cancelled(host->context) != 0; };
  const std::vector<cv::Mat> pictures = Views(picturesIn, count);
  const std::vector<cv::Mat> matching = Views(matchingIn, count);
  int projection = o->projection;
  if (projection == kAutomatic) {
    try {
      projection = FittingProjection(matching, o->features, o->matchConfidence);
    } catch (const cv::Exception&) {
      projection = 1;  // the estimators below say whether the pictures join at all
    }
    // FittingProjection runs two matchers without asking about cancel, so a request made meanwhile
    // is picked up here.
    if (cancelled()) return kLsmNotStitched;
  }
  const bool flat = projection == 0;
  cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(flat ? cv::Stitcher::SCANS : cv::Stitcher::PANORAMA);
  stitcher->setFeaturesFinder(cv::SIFT::create(o->features));
  if (flat)
    stitcher->setFeaturesMatcher(cv::makePtr<cv::detail::AffineBestOf2NearestMatcher>(false, false, o->matchConfidence));
  else
    stitcher->setFeaturesMatcher(cv::makePtr<cv::detail::BestOf2NearestMatcher>(false, o->matchConfidence));
  stitcher->setPanoConfidenceThresh(o->panoConfidence);
  // SCANS mode brings its own affine estimator and bundle adjuster and leaves wave correction off,
  // so the bundleAdjust and direction options apply only to the other projections.
  if (!flat) {
    if (o->bundleAdjust == 1)
      stitcher->setBundleAdjuster(cv::makePtr<cv::detail::BundleAdjusterReproj>());
    else
      stitcher->setBundleAdjuster(cv::makePtr<cv::detail::BundleAdjusterRay>());
    // Direction 2 switches straightening off, and the kind set next then has no effect.
    stitcher->setWaveCorrection(o->direction != 2);
    stitcher->setWaveCorrectKind(o->direction == 1 ? cv::detail::WAVE_CORRECT_VERT : cv::detail::WAVE_CORRECT_HORIZ);
  }
  stitcher->setWarper(Warper(projection));
  stitcher->setSeamFinder(Seams(o->seamFinder));
  stitcher->setExposureCompensator(Exposure(o->exposureCompensation));
  stitcher->setBlender(Blender(o->blendStrength, o->largestArea));
  if (cancelled()) return kLsmNotStitched;

  try {
    // Pictures that cannot be joined end here as an ordinary result, without an exception.
    if (stitcher->estimateTransform(matching) != cv::Stitcher::OK) return kLsmNotStitched;
    host->report(host->context, 60);
    if (cancelled()) return kLsmNotStitched;
    cv::Mat pano;
    // Placed by the matching copies, drawn from the pictures as they are.
    if (stitcher->composePanorama(pictures, pano) != cv::Stitcher::OK || pano.empty()) return kLsmNotStitched;
    host->report(host->context, 95);
    if (cancelled()) return kLsmNotStitched;
    // The receiver reads the rows as 8-bit samples, so any other depth has to be converted before
    // they are handed over.
    if (pano.type() != CV_8UC3) pano.convertTo(pano, CV_8UC3);
    // This points into pano, which is released when the block ends; a receiver that wants the
    // panorama must copy it inside take.
    const LsmPicture out{pano.data, pano.cols, pano.rows, pano.step[0]};
    host->take(host->context, &out);
    return kLsmStitched;
  } catch (const std::exception&) {
    // Degenerate matches (all features on one line, say) throw inside the estimators, and
    // not only cv::Exception.
    return kLsmNotStitched;
  }
}

// Nothing the stitcher throws leaves the module.
int Stitch(const LsmPicture* pictures, const LsmPicture* matching, int count, const LsmOptions* options,
           const LsmHost* host) {
  // The views, warper and blender are made outside StitchViews' own try blocks, and
  // FittingProjection's handler takes only cv::Exception; what escapes there is caught here.
  try {
    return StitchViews(pictures, matching, count, options, host);
  } catch (const std::exception&) {
    return kLsmNotStitched;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const LsmCalls* lsm_calls(unsigned version) {
  // Being static, the table stays valid for as long as the module is loaded.
  static const LsmCalls calls{kLsmVersion, &Stitch};
  return version == kLsmVersion ? &calls : nullptr;
}

}
