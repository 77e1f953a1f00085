// The segmentation engine behind the automatic count: thresholds the view's image by the
// classes' methods, labels the connected objects, measures them and renders the result
// back into an image.
//
// How it segments (the callers fix only what they hand over and get back):
// - Pixels are read as blue, green, red samples (8 bits for 24-bit images, three 16-bit
//   samples for the deep-colour bit counts); the intensity of a pixel is its luminance
//   0.299 R + 0.587 G + 0.114 B in sample units.
// - RGB histogram: every channel within its [min, max]. HSV histogram: hue scaled to
//   0..level maximum (0..360 degrees), saturation and value in level units; the r pair
//   bounds the value, g the saturation, b the hue. Colour cube: inside any box that is not
//   inverted and inside no inverted box.
// - Otsu dark / bright: the intensity at or below / above Otsu's threshold (computed over
//   the counted area on 8-bit intensities). Watershed: the side of Otsu's threshold that
//   covers fewer pixels is the objects; touching objects are split by a watershed from the
//   peaks of their distance transform (at least 0.7 of the blob's largest value).
// - Classes claim pixels in class order: a pixel of an earlier class is not offered to a
//   later one. Disabled classes claim nothing.
// - Objects are 8-connected; split lines are 4-connected cuts, which 8-connected objects
//   cannot cross. Fill holes fills enclosed holes of each class; clean borders drops
//   objects touching the counted area's edge. Then the class's area and perimeter limits
//   (perimeter: the length of the outer contour) drop objects outside them.
// - Ids run from 1 in class order, then from the top row down, left to right.
// - Scenario 2 delivers one record per class that has pixels: its area, the centre of its
//   pixels and their mean intensity; 0 and 1 deliver one record per object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "view/count_classes.h"
#include "context/counting.h"
#include "image/packed_dib.h"
#include "settings/startup_settings.h"

namespace lumavist::count {

class SegmentationEngine final : public SegmentationCount {
 public:
  // Null for images that are not 24-bit or deep colour.
  static std::unique_ptr<SegmentationEngine> Create(const image::PackedDib& image,
                                                    const settings::CountDefaults& settings);

  // Segments with `count` classes (both arrays null when 0) and replaces the results.
  void Process(std::int32_t count, const SegmMethodParam* methods, const SegmClassProps* props);
  // Drops class `index` with its objects; later classes move down one. No new count.
  void DeleteClass(std::int32_t index);
  // Applies changed count settings and counts again.
  void SetSettings(const settings::CountDefaults& settings);
  // Recounts inside x0, y0, x1, y1 (pixels, rows from the bottom; all 0: the whole
  // image). True when the results changed.
  bool Roi(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

  // The results: the records as a malloc'd block the caller frees with free (also when
  // the count is 0), the reference area in *total; returns the record count.
  std::int32_t Result(double* total, CountObjectRecord** records) const;
  const std::vector<CountObjectRecord>& Objects() const { return objects_; }
  // The record id of each pixel (0 for none), rows from the top.
  const cv::Mat& Labels() const { return labels_; }
  double TotalArea() const { return total_; }
  std::int32_t BitCount() const { return bitCount_; }
  std::int32_t ClassCount() const { return static_cast<std::int32_t>(classes_.size()); }

  // SegmentationCount
  void Recount(const std::optional<Rect>& roi) override;
  std::array<std::int32_t, 3> ValuesAt(std::int32_t x, std::int32_t y, bool hsv, std::int32_t averaging) const override;
  std::array<std::vector<std::uint32_t>, 3> LevelCounts(bool hsv) const override;
  void AddSplit(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, std::int32_t id) override;
  void SelectSplit(std::int32_t id) override;
  void DeleteSplit(std::int32_t id) override;
  bool Render(image::PackedDib& target, const RenderStyle& style) const override;

 private:
  struct ClassSetup {
    SegmMethodParam method;
    std::vector<CountCube> cubes;
    SegmClassProps props;
  };
  struct Split {
    std::int32_t id;
    std::vector<cv::Point> points;  // rows from the top
  };
  SegmentationEngine() = default;
  void Run();
  // Zeroes the labels the last run wrote (where they were tracked, else all of them).
  void ClearLabels();
  void ClassMask(const ClassSetup& c, const cv::Rect& area, cv::Mat& mask) const;
  void OtsuMask(const cv::Rect& area, int which, cv::Mat& mask) const;  // 0 dark, 1 bright, 2 minority
  cv::Rect WorkArea() const;
  // Value, saturation and hue planes (32F, in levels) of BGR pixels.
  cv::Mat ValueSaturationHue(const cv::Mat& bgr) const;

  cv::Mat input_;   // BGR, 8U or 16U, rows from the top
  cv::Mat grey_;    // intensity, 32F, sample units
  cv::Mat grey8_;   // intensity scaled to 0..255
  std::int32_t bitCount_ = 24;
  std::int32_t levelMax_ = 255;
  settings::CountDefaults settings_;
  std::vector<ClassSetup> classes_;
  cv::Rect roi_;  // empty: the whole image
  std::vector<Split> splits_;
  std::size_t activeSplits_ = 0;
  // Results.
  cv::Mat labels_;  // 32S, the record id of each pixel, 0 for none
  std::vector<cv::Rect> labelBoxes_;  // where labels_ may hold ids, in image pixels
  bool labelsUntracked_ = false;      // ids may be anywhere
  cv::Mat componentScratch_;  // the components of one class, kept for its allocation
  cv::Mat maskScratch_;       // the pixels of one class, likewise
  std::vector<CountObjectRecord> objects_;
  double total_ = 0;
};

// The length of the outer border of the one 8-connected shape in `pixels` (non-zero bytes,
// `width` x `height`, rows `width` bytes apart, with a frame of zeros around the shape):
// the border followed as cv::findContours follows an outer border (Suzuki and Abe) and
// measured as cv::arcLength measures that closed contour, an axis step 1 and a diagonal step
// the single-precision root of 2. 0 for a single pixel.
double OuterBorderLength(const std::uint8_t* pixels, int width, int height);

// The engine as the program's CountState::start.
std::unique_ptr<SegmentationCount> StartSegmentationEngine(const image::PackedDib& image,
                                                           const settings::CountDefaults& settings);

}  // namespace lumavist::count
