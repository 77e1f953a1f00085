#include "compose/stitch_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "compose/stitch_module.h"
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
    {"Wraptype", &StitchSettings::wraptype, 0, kStitchProjectionAutomatic},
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

// The grey spread matching wants: pictures of a low-contrast subject (a stained section, a
// hazy sky) give the feature finder too few points above its contrast threshold.
constexpr double kMatchingSpread = 55.0;

// Copies of the pictures for matching only, stretched together so their grey spread is at
// least kMatchingSpread about mid-grey (one mapping for all keeps them alike); the pictures
// themselves, as they are, make the panorama.
std::vector<cv::Mat> MatchingCopies(const std::vector<cv::Mat>& pictures) {
  double sum = 0, squares = 0, count = 0;
  for (const cv::Mat& p : pictures) {
    cv::Mat grey;
    cv::cvtColor(p, grey, cv::COLOR_BGR2GRAY);
    cv::Scalar mean, deviation;
    cv::meanStdDev(grey, mean, deviation);
    const double n = static_cast<double>(grey.total());
    sum += mean[0] * n;
    squares += (deviation[0] * deviation[0] + mean[0] * mean[0]) * n;
    count += n;
  }
  const double mean = sum / count, spread = std::sqrt(std::max(0.0, squares / count - mean * mean));
  if (spread >= kMatchingSpread || spread < 1e-3) return pictures;
  const double gain = kMatchingSpread / spread;
  std::vector<cv::Mat> out(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i].convertTo(out[i], -1, gain, 128.0 - mean * gain);
  return out;
}

LsmPicture PictureOf(const cv::Mat& m) { return {m.data, m.cols, m.rows, m.step[0]}; }

}  // namespace

StitchModule::StitchModule(std::string name)
    : CallTableModule(std::move(name), "lsm_calls", kLsmVersion, "Stitching panoramas") {}

const StitchModule& TheStitchModule() {
  static const StitchModule module;
  return module;
}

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

const std::string& StitchModuleError() { return TheStitchModule().Error(); }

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
  const std::vector<cv::Mat> matching = MatchingCopies(pictures);
  report(5);

  // More features for a higher match strength: 500 at 0, 2,000 at the default 25, 6,500 at 100.
  const int features = 500 + 60 * s.matchstrength;
  const float conf = static_cast<float>(s.matchconf) / 100.0f;
  // The rest (the projection the pictures fit when left to the stitcher, features, matches,
  // estimators, warping, seams and blending) is the module's.
  const LsmCalls* calls = TheStitchModule().Calls();
  if (!calls) return {};
  std::vector<LsmPicture> drawn, placed;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    drawn.push_back(PictureOf(pictures[i]));
    placed.push_back(PictureOf(matching[i]));
  }
  const LsmOptions options{s.wraptype, features, conf, s.confthresh / 100.0, s.bundleAdjust, s.direction,
                           s.seamFinder, s.exposureCompensation, s.blendstrength, largestArea};
  struct Host {
    const StitchProgress& progress;
    const std::atomic<std::int32_t>* cancel;
    PackedDib out;
  } host{progress, cancel, {}};
  const LsmHost callbacks{&host,
                          [](void* h, int percent) {
                            if (static_cast<Host*>(h)->progress) static_cast<Host*>(h)->progress(percent);
                          },
                          [](void* h) { return Cancelled(static_cast<Host*>(h)->cancel) ? 1 : 0; },
                          [](void* h, const LsmPicture* pano) {
                            const cv::Mat view(pano->rows, pano->cols, CV_8UC3, const_cast<void*>(pano->data), pano->step);
                            static_cast<Host*>(h)->out = FromBgr(view);
                          }};
  if (calls->stitch(drawn.data(), placed.data(), static_cast<int>(drawn.size()), &options, &callbacks) != kLsmStitched)
    return {};
  if (host.out) report(100);
  return std::move(host.out);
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
