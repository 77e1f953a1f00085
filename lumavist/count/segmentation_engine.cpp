/*
 * Counts and measures objects in a picture: colour or brightness rules select pixels, connected
 * groups of them become objects, and each kept object gets an id, a centroid, an area, a perimeter
 * and a mean grey. Create copies the picture with its top row first and derives the grey planes
 * that Run reads. Run rebuilds the records, the label plane and the total area from the stored
 * classes, settings, region and active splits. Changing the classes, settings, region or choice of
 * splits ends in a full Run, while adding a split waits for the next one and deleting a class
 * edits the results in place. Result and Render read what the last Run left, matching label values
 * to record ids.
 */
#include "count/segmentation_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace lumavist::count {

namespace {

// Accepts 24-bit pixels and those stored in 48 bits, which Create maps to three 8-bit or three
// 16-bit channels.
bool IsCountBitCount(std::int32_t bits) { return bits == 24 || image::StorageBitsPerPixel(bits) == 48; }

// Pixels within [lo, hi] per channel; a reversed pair takes nothing.
void InRange(const cv::Mat& src, const std::array<double, 3>& lo, const std::array<double, 3>& hi, cv::Mat& mask) {
  // Both bounds are inclusive and follow the channel order of `src`: blue, green, red for the
  // picture, but value, saturation, hue for the converted planes.
  cv::inRange(src, cv::Scalar(lo[0], lo[1], lo[2]), cv::Scalar(hi[0], hi[1], hi[2]), mask);
}

// Fills what the mask encloses.
void FillHoles(cv::Mat& mask) {
  std::vector<std::vector<cv::Point>> contours;
  // Only the outermost contours are fetched, so filling them also covers shapes that lie inside a
  // hole.
  cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  cv::drawContours(mask, contours, -1, cv::Scalar(255), cv::FILLED);
}

std::array<double, 3> ColourOf(const SegmClassProps& p) {
  return {static_cast<double>(p.blue), static_cast<double>(p.green), static_cast<double>(p.red)};
}

// Adds the levels of three-channel pixels to `counts`: counts[k] takes channel order[k].
template <class Pixel>
void CountLevels(const cv::Mat& planes, std::array<int, 3> order, std::int32_t levelMax,
                 std::array<std::vector<std::uint32_t>, 3>& counts) {
  for (int row = 0; row < planes.rows; ++row) {
    const Pixel* p = planes.ptr<Pixel>(row);
    for (int col = 0; col < planes.cols; ++col)
      for (std::size_t k = 0; k < 3; ++k) {
        const double v = p[col][order[k]];
        // Rounding may land outside the table, so the level is clamped before it serves as an
        // index: with a maximum of 255, 254.6 counts as 255 and so does 255.7.
        const auto level = std::clamp(static_cast<std::int32_t>(std::lround(v)), 0, levelMax);
        ++counts[k][static_cast<std::size_t>(level)];
      }
  }
}

}  // namespace

// Returns null for an empty or invalid bitmap, an unsupported bit count, a width that is not
// positive or a height of zero. The engine keeps its own copy of the pixels, so the bitmap need
// not outlive the call.
std::unique_ptr<SegmentationEngine> SegmentationEngine::Create(const image::PackedDib& image,
                                                               const settings::CountDefaults& settings) {
  if (!image || !image::IsValidPackedDib(image)) return nullptr;
  const image::BitmapInfoHeader h = image.Header();
  const std::int32_t bits = h.biBitCount;
  if (!IsCountBitCount(bits) || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
  const int w = h.biWidth, rows = std::abs(h.biHeight);
  const bool deep = bits != 24;
  std::unique_ptr<SegmentationEngine> e(new SegmentationEngine());
  e->bitCount_ = bits;
  e->levelMax_ = LevelMaximum(bits);
  e->settings_ = settings;
  const int type = deep ? CV_16UC3 : CV_8UC3;
  // This only wraps the bitmap's memory, with its row padding given by the stride. The const_cast
  // writes nothing, since the flip or clone below reads from it into `input_`.
  const cv::Mat stored(rows, w, type, const_cast<std::uint8_t*>(image.Pixels()), image.Stride());
  // Stored rows run from the bottom unless the height is negative.
  if (h.biHeight > 0)
    cv::flip(stored, e->input_, 0);
  else
    e->input_ = stored.clone();
  cv::Mat grey;
  cv::Mat asFloat;
  e->input_.convertTo(asFloat, CV_32FC3);
  // The weights follow the blue, green, red channel order and add up to 1, so grey keeps the
  // picture's own range. It stays in floating point for the intensity sums in Run.
  cv::transform(asFloat, e->grey_, cv::Matx13f(0.114f, 0.587f, 0.299f));
  // Otsu thresholding and the watershed work on 8 bits, so a grey of levelMax_ is scaled to 255.
  e->grey_.convertTo(e->grey8_, CV_8U, 255.0 / e->levelMax_);
  e->labels_ = cv::Mat::zeros(rows, w, CV_32S);
  e->total_ = static_cast<double>(w) * rows;
  return e;
}

// An empty `roi_` stands for the whole picture, which is why Roi stores an empty rectangle to
// reset it.
cv::Rect SegmentationEngine::WorkArea() const {
  const cv::Rect whole(0, 0, input_.cols, input_.rows);
  return roi_.area() > 0 ? (roi_ & whole) : whole;
}

// Splits the grey levels of `area` at Otsu's threshold: 0 takes the pixels at or below it, 1 those
// above it, 2 whichever side is smaller. The threshold comes from this area alone, so moving the
// region can change which pixels are taken.
void SegmentationEngine::OtsuMask(const cv::Rect& area, int which, cv::Mat& mask) const {
  const cv::Mat g = grey8_(area);
  if (which == 0) {
    cv::threshold(g, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    return;
  }
  // Mode 2 starts from the bright side too. If 60 of 100 pixels are bright, 120 exceeds 100 and
  // the mask is inverted to the 40 dark ones; an even split stays bright.
  cv::threshold(g, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  // Watershed: the smaller side of the threshold holds the objects.
  if (which == 2 && cv::countNonZero(mask) * 2 > static_cast<int>(mask.total())) cv::bitwise_not(mask, mask);
}

cv::Mat SegmentationEngine::ValueSaturationHue(const cv::Mat& bgr) const {
  cv::Mat f, hsv;
  // The floating-point HSV conversion expects channels from 0 to 1, so the picture's levels are
  // divided by their maximum first.
  bgr.convertTo(f, CV_32FC3, 1.0 / levelMax_);
  cv::cvtColor(f, hsv, cv::COLOR_BGR2HSV);  // H 0..360, S and V 0..1
  std::vector<cv::Mat> ch;
  cv::split(hsv, ch);
  // Hue is brought from degrees to the same 0..levelMax_ scale as the other two planes, so one
  // kind of range fits all three: with a maximum of 255, 180 degrees becomes 127.5.
  ch[0] *= levelMax_ / 360.0;
  ch[1] *= levelMax_;
  ch[2] *= levelMax_;
  // The planes in the order of the range pairs: value, saturation, hue.
  cv::Mat vsh;
  cv::merge(std::vector<cv::Mat>{ch[2], ch[1], ch[0]}, vsh);
  return vsh;
}

// Writes a mask the size of `area`, 255 where class `c` takes the pixel. Each branch has to set
// the whole mask, because Run hands in a buffer that still holds earlier contents.
void SegmentationEngine::ClassMask(const ClassSetup& c, const cv::Rect& area, cv::Mat& mask) const {
  const cv::Mat src = input_(area);
  const CountRange& r = c.method.range;
  switch (c.method.method) {
    case kMethodRgbHistogram:
      InRange(src, {double(r.bmin), double(r.gmin), double(r.rmin)}, {double(r.bmax), double(r.gmax), double(r.rmax)}, mask);
      return;
    case kMethodHsvHistogram:
      // Here the red pair of the range bounds value, the green pair saturation and the blue pair
      // hue, matching the plane order of ValueSaturationHue.
      InRange(ValueSaturationHue(src), {double(r.rmin), double(r.gmin), double(r.bmin)},
              {double(r.rmax), double(r.gmax), double(r.bmax)}, mask);
      return;
    case kMethodColourCube: {
      // `in` gathers the normal cubes and `out` the inverted ones; the result is `in` without
      // `out`, whatever order the cubes come in. With no normal cube the mask is empty, even if
      // there are inverted ones.
      cv::Mat in = cv::Mat::zeros(src.size(), CV_8U), out = cv::Mat::zeros(src.size(), CV_8U), m;
      for (const CountCube& cube : c.cubes) {
        const CountRange& b = cube.range;
        InRange(src, {double(b.bmin), double(b.gmin), double(b.rmin)}, {double(b.bmax), double(b.gmax), double(b.rmax)}, m);
        cv::bitwise_or(cube.invert ? out : in, m, cube.invert ? out : in);
      }
      cv::bitwise_not(out, out);
      cv::bitwise_and(in, out, mask);
      return;
    }
    case kMethodOtsuDark: OtsuMask(area, 0, mask); return;
    case kMethodOtsuBright: OtsuMask(area, 1, mask); return;
    case kMethodWatershed: OtsuMask(area, 2, mask); return;
    default:
      // An unknown method takes no pixels, so the class yields no objects and the run goes on.
      mask.create(src.size(), CV_8U);
      mask.setTo(0);
      return;
  }
}

// Recomputes everything from the stored state. Classes are handled in order and the earlier one
// wins a contested pixel, so their order affects the result.
void SegmentationEngine::Run() {
  const cv::Rect area = WorkArea();
  objects_.clear();
  total_ = static_cast<double>(area.area());
  // The classes write only their objects' labels, over nothing.
  ClearLabels();
  if (area.area() <= 0) return;
  // Pixels no class may take: the active split lines (cuts no object crosses), then the
  // objects of earlier classes. Left empty while there are none.
  cv::Mat taken;
  for (std::size_t s = 0; s < activeSplits_ && s < splits_.size(); ++s) {
    if (taken.empty()) taken = cv::Mat::zeros(area.size(), CV_8U);
    const auto& pts = splits_[s].points;
    // Split points are in picture coordinates and are shifted to the area's origin. The line must
    // be 4-connected: components are joined over diagonals as well, and a line with diagonal steps
    // would let an object leak across it.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
      cv::line(taken, pts[i] - area.tl(), pts[i + 1] - area.tl(), cv::Scalar(255), 1, cv::LINE_4);
    if (pts.size() == 1) cv::line(taken, pts[0] - area.tl(), pts[0] - area.tl(), cv::Scalar(255), 1, cv::LINE_4);
  }
  // The last enabled class has no successor, so marking its pixels as taken can be skipped.
  std::size_t lastEnabled = 0;
  for (std::size_t ci = 0; ci < classes_.size(); ++ci)
    if (classes_[ci].method.enable) lastEnabled = ci;
  // Ids start at 1 and run on across classes, because 0 in the label plane means no object.
  std::int32_t nextId = 1;
  const cv::Mat greyArea = grey_(area);
  // This is a view into `labels_`, so writing to it at area coordinates changes the full label
  // plane.
  cv::Mat labelsArea = labels_(area);
  std::vector<std::uint8_t> frame;  // one object in a one-pixel frame, for its contour
  for (std::size_t ci = 0; ci < classes_.size(); ++ci) {
    const ClassSetup& c = classes_[ci];
    if (!c.method.enable) continue;
    // The mask's buffer is kept from run to run, as the components' below.
    cv::Mat& mask = maskScratch_;
    ClassMask(c, area, mask);
    // Holes are filled before the taken pixels are removed; the other way round, filling could win
    // back a split line or an earlier class's object.
    if (settings_.withholes) FillHoles(mask);
    if (!taken.empty()) mask.setTo(0, taken);
    // The label buffer is kept from run to run: a 20-megapixel one is 80 MB to fault in.
    cv::Mat& comp = componentScratch_;
    cv::Mat stats, centroids;
    int n = 0;
    if (c.method.method == kMethodWatershed) {
      // Markers from the peaks of the distance transform, grown back over the mask. Each
      // blob's peaks are what lies above 0.7 of its own largest distance, so small objects
      // beside large ones keep their seeds and the neck between two touching discs, much
      // narrower than their radius, falls below it.
      cv::Mat dist, blobs;
      cv::distanceTransform(mask, dist, cv::DIST_L2, 5);
      const int blobCount = cv::connectedComponents(mask, blobs, 8, CV_32S);
      // One entry per blob label, with entry 0 for the background.
      std::vector<float> blobMax(static_cast<std::size_t>(blobCount), 0.0f);
      for (int y = 0; y < dist.rows; ++y) {
        const int* b = blobs.ptr<int>(y);
        const float* d = dist.ptr<float>(y);
        for (int x = 0; x < dist.cols; ++x) blobMax[b[x]] = std::max(blobMax[b[x]], d[x]);
      }
      cv::Mat peaks = cv::Mat::zeros(mask.size(), CV_8U);
      for (int y = 0; y < dist.rows; ++y) {
        const int* b = blobs.ptr<int>(y);
        const float* d = dist.ptr<float>(y);
        std::uint8_t* p = peaks.ptr<std::uint8_t>(y);
        // A blob whose largest distance is 10 is seeded where the distance is at least 7, while a
        // small one beside it with a largest distance of 3 is seeded from 2.1.
        for (int x = 0; x < dist.cols; ++x)
          if (b[x] > 0 && d[x] > 0 && d[x] >= 0.7f * blobMax[b[x]]) p[x] = 255;
      }
      cv::Mat markers;
      const int seeds = cv::connectedComponents(peaks, markers, 8, CV_32S);
      markers += 1;  // background 1, seeds 2..
      // Mask pixels that are not peaks become 0, the value the watershed treats as undecided and
      // floods. Everything outside the mask stays 1, so the ground is a marker of its own.
      markers.setTo(0, mask & ~peaks);
      cv::Mat bgr;
      // cv::watershed accepts only 8-bit pictures with three channels.
      cv::cvtColor(grey8_(area), bgr, cv::COLOR_GRAY2BGR);
      cv::watershed(bgr, markers);
      // The flood marks the rim where an object meets the ground as well: a rim pixel with
      // one object around it is that object's; only pixels between two objects stay cut.
      const cv::Mat flooded = markers.clone();
      // Neighbours are read from the untouched copy, so a rim pixel reassigned here cannot
      // influence the next one.
      for (int y = 0; y < markers.rows; ++y) {
        const std::uint8_t* m = mask.ptr<std::uint8_t>(y);
        int* out = markers.ptr<int>(y);
        for (int x = 0; x < markers.cols; ++x) {
          // The watershed writes -1 on boundaries; only those inside the mask are reconsidered.
          if (out[x] != -1 || !m[x]) continue;
          int only = 0;
          bool several = false;
          for (int dy = -1; dy <= 1 && !several; ++dy) {
            if (y + dy < 0 || y + dy >= markers.rows) continue;
            const int* row = flooded.ptr<int>(y + dy);
            for (int dx = -1; dx <= 1; ++dx) {
              if (x + dx < 0 || x + dx >= markers.cols) continue;
              const int k = row[x + dx];
              // Values up to 1 are boundary or ground. Neighbours 1, 3, 3 give the pixel to 3,
              // while 3 and 4 leave it at -1 as the cut between two objects.
              if (k <= 1 || k == only) continue;
              if (only) {
                several = true;
                break;
              }
              only = k;
            }
          }
          if (only && !several) out[x] = only;
        }
      }
      cv::Mat objects = (markers > 1) & mask;
      // Seed components stay separate: label the pixels by their seed.
      comp = cv::Mat::zeros(area.size(), CV_32S);
      markers.copyTo(comp, objects);
      // Shifts the markers back to component numbers: seed 2 becomes 1. Pixels without an object
      // drop to -1 and are set to 0 next.
      comp -= 1;
      comp.setTo(0, ~objects);
      n = seeds;
      // These tables are laid out as connectedComponentsWithStats would fill them, so the code
      // after the branch serves both methods.
      stats = cv::Mat::zeros(n, cv::CC_STAT_MAX, CV_32S);
      centroids = cv::Mat::zeros(n, 2, CV_64F);
      std::vector<double> sx(n, 0), sy(n, 0);
      for (int k = 1; k < n; ++k) {
        // Left and top start beyond any pixel, so the first pixel of the component replaces them.
        stats.at<int>(k, cv::CC_STAT_LEFT) = area.width;
        stats.at<int>(k, cv::CC_STAT_TOP) = area.height;
      }
      for (int y = 0; y < comp.rows; ++y)
        for (int x = 0; x < comp.cols; ++x) {
          const int k = comp.at<int>(y, x);
          if (k <= 0 || k >= n) continue;
          int* s = stats.ptr<int>(k);
          s[cv::CC_STAT_LEFT] = std::min(s[cv::CC_STAT_LEFT], x);
          s[cv::CC_STAT_TOP] = std::min(s[cv::CC_STAT_TOP], y);
          s[cv::CC_STAT_WIDTH] = std::max(s[cv::CC_STAT_WIDTH], x + 1);  // right edge for now
          s[cv::CC_STAT_HEIGHT] = std::max(s[cv::CC_STAT_HEIGHT], y + 1);
          ++s[cv::CC_STAT_AREA];
          sx[k] += x;
          sy[k] += y;
        }
      for (int k = 1; k < n; ++k) {
        int* s = stats.ptr<int>(k);
        // A seed without pixels would divide by zero below; its area of 0 makes the later loops
        // skip it.
        if (s[cv::CC_STAT_AREA] == 0) continue;
        // Turns the exclusive right edge into a width: left 3 and right edge 8 give 5.
        s[cv::CC_STAT_WIDTH] -= s[cv::CC_STAT_LEFT];
        s[cv::CC_STAT_HEIGHT] -= s[cv::CC_STAT_TOP];
        centroids.at<double>(k, 0) = sx[k] / s[cv::CC_STAT_AREA];
        centroids.at<double>(k, 1) = sy[k] / s[cv::CC_STAT_AREA];
      }
    } else {
      n = cv::connectedComponentsWithStats(mask, comp, stats, centroids, 8, CV_32S);
    }
    // Holds 0 for a dropped component, -1 for one waiting to be merged and the record id once it
    // is kept.
    std::vector<std::int32_t> idOf(n, 0);
    std::vector<std::size_t> recordOf(n, 0);  // index in objects_ of a kept component
    // With scene 2 the components of a class that pass the limits are merged into a single record.
    CountObjectRecord merged;
    double mergedX = 0, mergedY = 0;
    for (int k = 1; k < n; ++k) {
      const int* s = stats.ptr<int>(k);
      const int a = s[cv::CC_STAT_AREA];
      if (a <= 0) continue;
      const cv::Rect box(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]);
      // Drops objects touching the edge of the working area, which with a region set is not the
      // picture's edge. Merged counting ignores this setting.
      if (settings_.border && settings_.scene != 2 &&
          (box.x == 0 || box.y == 0 || box.x + box.width == area.width || box.y + box.height == area.height))
        continue;
      // Both limits are inclusive and count pixels. This cheap test comes before the contour is
      // traced.
      if (a < c.props.minArea || a > c.props.maxArea) continue;
      // The outer contour of the component, in a one-pixel frame so it closes.
      frame.assign(static_cast<std::size_t>(box.height + 2) * static_cast<std::size_t>(box.width + 2), 0);
      // Wraps `frame` without padding between rows, as OuterBorderLength expects. Only pixels of
      // component `k` are copied in, so a neighbour reaching into the same box does not disturb
      // the outline.
      cv::Mat one(box.height + 2, box.width + 2, CV_8U, frame.data());
      for (int y = 0; y < box.height; ++y) {
        const int* l = comp.ptr<int>(box.y + y) + box.x;
        std::uint8_t* f = one.ptr<std::uint8_t>(y + 1) + 1;
        for (int x = 0; x < box.width; ++x)
          if (l[x] == k) f[x] = 255;
      }
      // Followed here rather than by findContours, whose set-up costs more than the
      // following itself on the small objects a count finds by the thousand.
      const double perimeter = OuterBorderLength(frame.data(), box.width + 2, box.height + 2);
      if (perimeter < c.props.minPerimeter || perimeter > c.props.maxPerimeter) continue;
      // Centroids are relative to the working area; the records hold picture coordinates.
      const double cx = centroids.at<double>(k, 0) + area.x, cy = centroids.at<double>(k, 1) + area.y;
      if (settings_.scene == 2) {
        merged.area += a;
        merged.perimeter += perimeter;
        // Weights each centroid by its area: 10 pixels at x 5 and 30 at x 9 give 320 / 40 = 8.
        mergedX += cx * a;
        mergedY += cy * a;
        idOf[k] = -1;
        continue;
      }
      CountObjectRecord o;
      o.id = nextId++;
      o.classIndex = static_cast<std::int32_t>(ci);
      o.x = static_cast<float>(cx);
      o.y = static_cast<float>(cy);
      o.area = a;
      o.perimeter = perimeter;
      recordOf[k] = objects_.size();
      objects_.push_back(o);
      idOf[k] = o.id;
    }
    std::size_t mergedRecord = 0;
    // If no component passed, the class gets no record and uses up no id.
    if (settings_.scene == 2 && merged.area > 0) {
      merged.id = nextId++;
      merged.classIndex = static_cast<std::int32_t>(ci);
      merged.x = static_cast<float>(mergedX / merged.area);
      merged.y = static_cast<float>(mergedY / merged.area);
      mergedRecord = objects_.size();
      objects_.push_back(merged);
      // From here the merged components share one id, so their pixels carry the same label.
      for (auto& id : idOf)
        if (id == -1) id = merged.id;
    }
    // The labels, the intensity sums and what later classes may not take: each component's
    // pixels within its box, unless the boxes overlap so much (shapes nested in others)
    // that one pass over the whole area costs less.
    const bool later = ci < lastEnabled;
    if (later && taken.empty()) taken = cv::Mat::zeros(area.size(), CV_8U);
    std::vector<double> intensity(n, 0);
    double boxPixels = 0;
    for (int k = 1; k < n; ++k) {
      const int* s = stats.ptr<int>(k);
      if (s[cv::CC_STAT_AREA] > 0) boxPixels += static_cast<double>(s[cv::CC_STAT_WIDTH]) * s[cv::CC_STAT_HEIGHT];
    }
    // The box pass revisits pixels wherever boxes overlap, so the sum of the box areas is its
    // cost, compared with one visit to each pixel of the area.
    if (boxPixels <= static_cast<double>(area.area())) {
      for (int k = 1; k < n; ++k) {
        const int* s = stats.ptr<int>(k);
        const bool kept = idOf[k] > 0;
        // Components dropped by the limits or the border rule are still visited when a class
        // follows: they get no label, but their pixels are taken all the same.
        if (s[cv::CC_STAT_AREA] <= 0 || (!kept && !later)) continue;
        const cv::Rect box(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]);
        // ClearLabels relies on these boxes, in picture coordinates, to find the labels again in
        // the next run.
        if (kept) labelBoxes_.push_back(box + area.tl());
        double sum = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
          const int* l = comp.ptr<int>(y);
          const float* g = greyArea.ptr<float>(y);
          int* out = labelsArea.ptr<int>(y);
          std::uint8_t* t = later ? taken.ptr<std::uint8_t>(y) : nullptr;
          for (int x = box.x; x < box.x + box.width; ++x) {
            // Another component may reach into this box and is handled in its own turn.
            if (l[x] != k) continue;
            if (t) t[x] = 255;  // a later class never takes an earlier class's pixels
            if (kept) {
              out[x] = idOf[k];
              sum += g[x];
            }
          }
        }
        intensity[k] = sum;
      }
    } else {
      // No boxes are recorded on this path, so ClearLabels has to wipe the whole plane next time.
      labelsUntracked_ = true;
      for (int y = 0; y < comp.rows; ++y) {
        const int* l = comp.ptr<int>(y);
        const float* g = greyArea.ptr<float>(y);
        int* out = labelsArea.ptr<int>(y);
        std::uint8_t* t = later ? taken.ptr<std::uint8_t>(y) : nullptr;
        for (int x = 0; x < comp.cols; ++x) {
          const int k = l[x];
          if (k <= 0 || k >= n) continue;
          if (t) t[x] = 255;
          if (idOf[k] > 0) {
            out[x] = idOf[k];
            intensity[k] += g[x];
          }
        }
      }
    }
    double mergedIntensity = 0;
    for (int k = 1; k < n; ++k) {
      // Turns the grey sums into means. Kept components each have their own record, found through
      // `recordOf`; merged ones are added up and divided by their joint area.
      if (idOf[k] <= 0) continue;
      if (settings_.scene == 2) {
        mergedIntensity += intensity[k];
      } else {
        CountObjectRecord& o = objects_[recordOf[k]];
        o.intensity = intensity[k] / o.area;
      }
    }
    if (settings_.scene == 2 && merged.area > 0) objects_[mergedRecord].intensity = mergedIntensity / merged.area;
  }
}

// Zeroes the labels of the previous run, touching only the recorded boxes when they are known to
// hold every label and cover less than the plane.
void SegmentationEngine::ClearLabels() {
  double covered = 0;
  // Overlapping boxes count more than once here, which can only tip the choice towards clearing
  // everything.
  for (const cv::Rect& box : labelBoxes_) covered += box.area();
  if (labelsUntracked_ || covered >= static_cast<double>(labels_.total()))
    labels_.setTo(0);
  else
    // Row by row: thousands of small boxes cost setTo's set-up each.
    for (const cv::Rect& box : labelBoxes_)
      for (int y = box.y; y < box.y + box.height; ++y)
        std::memset(labels_.ptr<std::int32_t>(y) + box.x, 0, static_cast<std::size_t>(box.width) * sizeof(std::int32_t));
  labelBoxes_.clear();
  labelsUntracked_ = false;
}

// Replaces all classes and counts again. A null array or a count of zero leaves no classes, and
// the run then empties the results.
void SegmentationEngine::Process(std::int32_t count, const SegmMethodParam* methods, const SegmClassProps* props) {
  classes_.clear();
  for (std::int32_t i = 0; i < count && methods && props; ++i) {
    ClassSetup c;
    c.method = methods[i];
    // The cubes are copied into the class because Run reads them again after later changes to
    // settings, region or splits.
    if (c.method.cubes && c.method.cubeCount > 0) c.cubes.assign(c.method.cubes, c.method.cubes + c.method.cubeCount);
    c.method.cubes = nullptr;  // the caller's array is gone after this call
    c.props = props[i];
    classes_.push_back(std::move(c));
  }
  Run();
}

// Removes a class without counting again: the remaining objects keep their ids and labels, and
// pixels the class had taken from later ones stay unassigned until the next Run.
void SegmentationEngine::DeleteClass(std::int32_t index) {
  if (index < 0 || index >= ClassCount()) return;
  classes_.erase(classes_.begin() + index);
  std::vector<std::int32_t> dropped;
  // The predicate also collects the ids it removes, so their labels can be cleared afterwards.
  std::erase_if(objects_, [&](const CountObjectRecord& o) {
    if (o.classIndex == index) dropped.push_back(o.id);
    return o.classIndex == index;
  });
  // Class indices are positions in `classes_`; after deleting class 1, the records of class 2 must
  // point to 1.
  for (CountObjectRecord& o : objects_)
    if (o.classIndex > index) --o.classIndex;
  if (!dropped.empty()) {
    // The binary search below needs sorted ids. forEach may use several threads, and each call
    // only reads `dropped` and writes its own pixel.
    std::sort(dropped.begin(), dropped.end());
    labels_.forEach<std::int32_t>([&](std::int32_t& v, const int*) {
      if (v > 0 && std::binary_search(dropped.begin(), dropped.end(), v)) v = 0;
    });
  }
}

void SegmentationEngine::SetSettings(const settings::CountDefaults& settings) {
  settings_ = settings;
  Run();
}

// Limits counting to a rectangle whose corners may come in any order, with y measured from the
// bottom edge. In a picture 100 rows high, y from 10 to 30 becomes rows 70 up to but not including
// 90. Four zeros select the whole picture.
bool SegmentationEngine::Roi(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  cv::Rect next;
  if (x0 != 0 || y0 != 0 || x1 != 0 || y1 != 0) {
    // Bottom-up rows: y0 is the image height less the bottom edge.
    next = cv::Rect(cv::Point(std::min(x0, x1), input_.rows - std::max(y0, y1)),
                    cv::Point(std::max(x0, x1), input_.rows - std::min(y0, y1))) &
           cv::Rect(0, 0, input_.cols, input_.rows);
    // A rectangle wholly outside the picture, or one covering all of it, is stored as empty and so
    // also means the whole picture.
    if (next.area() <= 0 || next.size() == input_.size()) next = {};
  }
  roi_ = next;
  Run();
  return true;
}

// Takes a rectangle measured from the top; a missing one, or one that is empty after rounding,
// resets to the whole picture.
void SegmentationEngine::Recount(const std::optional<Rect>& roi) {
  if (!roi) {
    Roi(0, 0, 0, 0);
    return;
  }
  // Halves round upwards for either sign: 2.5 gives 3 and -2.5 gives -2.
  const auto r = [](float v) { return static_cast<std::int32_t>(std::floor(v + 0.5f)); };
  const std::int32_t left = r(roi->left), top = r(roi->top), right = r(roi->right), bottom = r(roi->bottom);
  if (left >= right || top >= bottom) {
    Roi(0, 0, 0, 0);
    return;
  }
  // Roi measures from the bottom, so the edges are turned over and swap roles: with 100 rows, top
  // 70 and bottom 90 become 10 and 30.
  Roi(left, input_.rows - bottom, right, input_.rows - top);
}

// Returns the number of records. If `records` is given, it receives a malloc'd copy that the
// caller must release with free; without it, only the count and the total are delivered.
std::int32_t SegmentationEngine::Result(double* total, CountObjectRecord** records) const {
  if (total) *total = total_;
  if (!records) return static_cast<std::int32_t>(objects_.size());
  // Callers free the block also for 0 records.
  const std::size_t bytes = std::max<std::size_t>(1, objects_.size() * sizeof(CountObjectRecord));
  *records = static_cast<CountObjectRecord*>(std::malloc(bytes));
  // On a failed allocation the count is 0, so the caller does not read through the null pointer;
  // the total has already been written.
  if (!*records) return 0;
  if (!objects_.empty()) std::memcpy(*records, objects_.data(), objects_.size() * sizeof(CountObjectRecord));
  return static_cast<std::int32_t>(objects_.size());
}

// Gives red, green, blue or hue, saturation, value at a pixel counted from the top left, and -1
// three times outside the picture.
std::array<std::int32_t, 3> SegmentationEngine::ValuesAt(std::int32_t x, std::int32_t y, bool hsv,
                                                         std::int32_t averaging) const {
  if (x < 0 || y < 0 || x >= input_.cols || y >= input_.rows) return {-1, -1, -1};
  const int r = std::clamp(averaging, 0, 2);
  // The radius of 0, 1 or 2 gives a square of 1, 3 or 5 pixels a side, cut at the picture's edge:
  // radius 2 in a corner averages 3 by 3.
  const cv::Rect square = cv::Rect(x - r, y - r, 2 * r + 1, 2 * r + 1) & cv::Rect(0, 0, input_.cols, input_.rows);
  const cv::Scalar mean = cv::mean(input_(square));  // blue, green, red
  if (!hsv) {
    const auto level = [&](int c) { return static_cast<std::int32_t>(std::lround(mean[c])); };
    return {level(2), level(1), level(0)};
  }
  // Colours are averaged before the conversion, since hue is circular and the mean of two reds
  // near 0 and 360 degrees would come out as cyan.
  const cv::Mat pixel(1, 1, CV_32FC3, cv::Scalar(mean[0], mean[1], mean[2]));
  const cv::Vec3f vsh = ValueSaturationHue(pixel).at<cv::Vec3f>(0, 0);
  const auto level = [&](int c) { return std::clamp(static_cast<std::int32_t>(std::lround(vsh[c])), 0, levelMax_); };
  return {level(2), level(1), level(0)};
}

// Counts the levels of the whole picture, regardless of the region. The tables come as red, green,
// blue or as value, saturation, hue, the latter being the reverse of the order in ValuesAt.
std::array<std::vector<std::uint32_t>, 3> SegmentationEngine::LevelCounts(bool hsv) const {
  std::array<std::vector<std::uint32_t>, 3> counts;
  // Levels run from 0 to levelMax_ inclusive, hence one entry more than the maximum.
  for (auto& c : counts) c.assign(static_cast<std::size_t>(levelMax_) + 1, 0);
  if (hsv)
    CountLevels<cv::Vec3f>(ValueSaturationHue(input_), {0, 1, 2}, levelMax_, counts);
  else if (input_.depth() == CV_8U)
    CountLevels<cv::Vec3b>(input_, {2, 1, 0}, levelMax_, counts);
  else
    CountLevels<cv::Vec3w>(input_, {2, 1, 0}, levelMax_, counts);
  return counts;
}

// Stores a split and makes it the last active one, but does not count; the cut shows after the
// next Run.
void SegmentationEngine::AddSplit(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, std::int32_t id) {
  // A new split after stepping back replaces the steps that were undone.
  splits_.resize(std::min(activeSplits_, splits_.size()));
  Split s{id, {}};
  // Points count pixels from the bottom, so with 100 rows y 0 is row 99. Roi works with edges
  // instead and has no such -1.
  for (const auto& [x, y] : points) s.points.emplace_back(x, input_.rows - 1 - y);
  splits_.push_back(std::move(s));
  activeSplits_ = splits_.size();
}

// Makes the splits up to and including this one active and keeps the later ones stored, which
// allows stepping back and forth. An unknown id changes nothing.
void SegmentationEngine::SelectSplit(std::int32_t id) {
  const auto it = std::find_if(splits_.begin(), splits_.end(), [&](const Split& s) { return s.id == id; });
  if (it == splits_.end()) return;
  activeSplits_ = static_cast<std::size_t>(it - splits_.begin()) + 1;
  Run();
}

void SegmentationEngine::DeleteSplit(std::int32_t id) {
  const auto it = std::find_if(splits_.begin(), splits_.end(), [&](const Split& s) { return s.id == id; });
  if (it == splits_.end()) return;
  const auto index = static_cast<std::size_t>(it - splits_.begin());
  splits_.erase(it);
  // Keeps the same splits active: with 2 active, deleting the first leaves 1, while deleting the
  // third, already inactive, leaves 2.
  if (activeSplits_ > index) --activeSplits_;
  Run();
}

// Draws objects and labels onto a copy of the picture and stores it in `target`. A target of
// another bit count or size is refused and left untouched.
bool SegmentationEngine::Render(image::PackedDib& target, const RenderStyle& style) const {
  if (!target) return false;
  const image::BitmapInfoHeader h = target.Header();
  if (h.biBitCount != bitCount_ || h.biWidth != input_.cols || std::abs(h.biHeight) != input_.rows) return false;
  cv::Mat out = input_.clone();
  // Colour of each record id.
  std::int32_t maxId = 0;
  for (const CountObjectRecord& o : objects_) maxId = std::max(maxId, o.id);
  // Indexed directly by record id, so colouring a pixel needs no search through the records.
  std::vector<cv::Scalar> colourOf(static_cast<std::size_t>(maxId) + 1);
  for (const CountObjectRecord& o : objects_)
    if (o.classIndex >= 0 && o.classIndex < ClassCount()) {
      const auto c = ColourOf(classes_[o.classIndex].props);
      colourOf[o.id] = cv::Scalar(c[0], c[1], c[2]);
    }
  const bool deep = out.depth() != CV_8U;
  if (settings_.os == 1 || settings_.os == 0) {
    for (int y = 0; y < out.rows; ++y) {
      const int* l = labels_.ptr<int>(y);
      const int* up = y > 0 ? labels_.ptr<int>(y - 1) : nullptr;
      const int* down = y + 1 < out.rows ? labels_.ptr<int>(y + 1) : nullptr;
      for (int x = 0; x < out.cols; ++x) {
        const int id = l[x];
        if (id <= 0 || id > maxId) continue;
        // Outline: a pixel with a 4-neighbour outside its object (the image edge counts).
        if (settings_.os == 0) {
          // The order of the tests matters: the edge checks come first, so no neighbour outside
          // the picture is read.
          const bool edge = x == 0 || x + 1 == out.cols || !up || !down || l[x - 1] != id || l[x + 1] != id ||
                            up[x] != id || down[x] != id;
          if (!edge) continue;
        }
        const cv::Scalar& c = colourOf[id];
        if (deep)
          out.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<std::uint16_t>(c[0]), cv::saturate_cast<std::uint16_t>(c[1]),
                                              cv::saturate_cast<std::uint16_t>(c[2]));
        else
          out.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<std::uint8_t>(c[0]), cv::saturate_cast<std::uint8_t>(c[1]),
                                              cv::saturate_cast<std::uint8_t>(c[2]));
      }
    }
  }
  // Labels: the texts of one colour go into one mask, drawn in one step.
  const bool haveSelection = !style.selected.empty();
  // The text grows with the shorter side: 2400 pixels give a scale of 2, while 300 would give 0.25
  // and is raised to 0.35.
  const double fontScale = std::max(0.35, std::min(out.cols, out.rows) / 1200.0);
  const int thickness = std::max(1, static_cast<int>(std::lround(fontScale)));
  const bool byClass = style.labelMethod == 1;
  // A mask is as large as the picture, so it is allocated only once a label needs it; the empty
  // ones are skipped when drawing.
  std::vector<cv::Mat> masks(byClass ? classes_.size() : 1);
  for (const CountObjectRecord& o : objects_) {
    // Method 2 labels only selected objects, and always with their ids. For the other methods a
    // selection, if there is one, narrows the labels too.
    if (style.labelMethod == 2 && !haveSelection) break;
    if (haveSelection && std::find(style.selected.begin(), style.selected.end(), o.id) == style.selected.end()) continue;
    if (byClass && (o.classIndex < 0 || o.classIndex >= ClassCount())) continue;
    char text[64];
    const int decimals = std::clamp(style.decimals, 0, 6);
    // Area scales with the square of the unit factor: 200 pixels at a factor of 0.5 give 50,
    // whereas the perimeter below is multiplied once.
    if (style.labelType == 1 && style.labelMethod != 2)
      std::snprintf(text, sizeof text, "%.*f", decimals, o.area * style.unitFactor * style.unitFactor);
    else if (style.labelType == 2 && style.labelMethod != 2)
      std::snprintf(text, sizeof text, "%.*f", decimals, o.perimeter * style.unitFactor);
    else
      std::snprintf(text, sizeof text, "%d", o.id);
    int base = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, fontScale, thickness, &base);
    // putText takes the lower left corner of the text, so half its width to the left and half its
    // height down centres it on the centroid.
    const cv::Point at(static_cast<int>(std::lround(o.x)) - size.width / 2,
                       static_cast<int>(std::lround(o.y)) + size.height / 2);
    cv::Mat& mask = masks[byClass ? static_cast<std::size_t>(o.classIndex) : 0];
    if (mask.empty()) mask = cv::Mat::zeros(out.size(), CV_8U);
    cv::putText(mask, text, at, cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(255), thickness, cv::LINE_8);
  }
  for (std::size_t m = 0; m < masks.size(); ++m) {
    if (masks[m].empty()) continue;
    if (style.labelMethod == 0) {
      // Inverted against the picture, readable on any colour.
      cv::Mat inverted;
      // The inversion goes to a separate buffer and only the text pixels are copied back; with a
      // maximum of 255, a level of 200 turns into 55.
      cv::subtract(cv::Scalar::all(levelMax_), out, inverted);
      inverted.copyTo(out, masks[m]);
    } else if (byClass) {
      const std::uint32_t lc = classes_[m].props.labelColour;
      const double scale = LevelScale(bitCount_);
      // The low byte of the label colour is red and the third byte blue, while the picture's
      // channels run blue, green, red.
      out.setTo(cv::Scalar(((lc >> 16) & 255) * scale, ((lc >> 8) & 255) * scale, (lc & 255) * scale), masks[m]);
    } else {
      out.setTo(cv::Scalar::all(levelMax_), masks[m]);
    }
  }
  // Wraps the target's own memory. Size and type match after the checks above, so the flip or copy
  // writes straight into it instead of allocating a new buffer.
  cv::Mat stored(out.rows, out.cols, out.type(), target.Pixels(), target.Stride());
  if (h.biHeight > 0)
    cv::flip(out, stored, 0);
  else
    out.copyTo(stored);
  return true;
}

// Follows the outer border of a shape from pixel centre to pixel centre, adding 1 for a straight
// step and the root of 2 for a diagonal one. The shape should have a clear one-pixel frame, as the
// search for a start skips the outermost pixels. A single pixel or an empty picture gives 0, and a
// block of 2 by 2 pixels gives 4.
double OuterBorderLength(const std::uint8_t* pixels, int width, int height) {
  if (width < 3 || height < 3) return 0;
  // Directions 0..7 counterclockwise on the screen from "right"; odd ones are diagonal.
  static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  // Outside the picture counts as clear, should a shape touch its edge after all.
  const auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height &&
           pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0;
  };
  // The first pixel in raster order starts the outer border (its left neighbour is clear).
  int x0 = -1, y0 = -1;
  for (int y = 1; y < height - 1 && x0 < 0; ++y)
    for (int x = 1; x < width - 1; ++x)
      if (set(x, y)) {
        x0 = x;
        y0 = y;
        break;
      }
  if (x0 < 0) return 0;
  // The last pixel of the border: the first set neighbour clockwise from the left one.
  int s = 4;
  do {
    // Counting down turns clockwise. The search ends at the first set neighbour or back at 4, the
    // left one, which is known to be clear.
    s = (s - 1) & 7;
  } while (!set(x0 + kDx[s], y0 + kDy[s]) && s != 4);
  if (s == 4) return 0;  // a single pixel
  const int x1 = x0 + kDx[s], y1 = y0 + kDy[s];
  // Each step searches counterclockwise from the pixel it came from, until the step from the
  // last pixel back to the first.
  std::int64_t axis = 0, diagonal = 0;
  int x3 = x0, y3 = y0;
  for (;;) {
    // Starting just past the direction it came from, the search ends at the latest on the previous
    // pixel. A line one pixel wide is therefore walked out and back: two pixels side by side give
    // a length of 2.
    int k = s, x4 = 0, y4 = 0;
    do {
      k = (k + 1) & 7;
      x4 = x3 + kDx[k];
      y4 = y3 + kDy[k];
    } while (!set(x4, y4));
    ++((k & 1) ? diagonal : axis);
    // Reaching the first pixel is not enough to stop, because a border can pass through it several
    // times where the shape is thin; the step must also come from the last pixel.
    if (x4 == x0 && y4 == y0 && x3 == x1 && y3 == y1) break;
    x3 = x4;
    y3 = y4;
    // The opposite direction points back to the pixel just left: after a step to the right, 0, it
    // is 4.
    s = (k + 4) & 7;
  }
  // arcLength adds the steps' single-precision lengths in double: exact in any order.
  return static_cast<double>(axis) + static_cast<double>(diagonal) * static_cast<double>(std::sqrt(2.0f));
}

// Hands out the engine through the SegmentationCount interface, or null where Create refuses the
// picture.
std::unique_ptr<SegmentationCount> StartSegmentationEngine(const image::PackedDib& image,
                                                           const settings::CountDefaults& settings) {
  return SegmentationEngine::Create(image, settings);
}

}  // namespace lumavist::count
