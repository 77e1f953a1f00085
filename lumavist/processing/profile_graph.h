// The line profile's graph apart from the window: the samples (red, green, blue and their
// grey), the visible sample and value ranges with zoom on each axis, drag panning and
// wheel scrolling, the tick steps, the curve points and the statistics line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "processing/histogram_plot.h"
#include "processing/profile_sampling.h"

namespace lumavist::processing {

inline constexpr std::int32_t kProfileGraphMaxSamples = 524288;

// Units per tick so that ticks fall about 50 to 100 (96-dpi) pixels apart: `extent` pixels
// show `span` units on a screen of `dpi` dots per inch.
std::int32_t ChooseTickStep(std::int32_t extent, std::int32_t span, int dpi);

struct GraphTick {
  int at = 0;  // x of a sample tick, y of a value tick
  std::uint32_t value = 0;
};

class ProfileGraphModel {
 public:
  enum Channel { Red = 0, Green = 1, Blue = 2, Grey = 3 };

  // New samples. False with nothing changed above kProfileGraphMaxSamples; maximum 0 keeps
  // the previous maximum. The same count and maximum keep the visible ranges (false);
  // otherwise the whole profile shows up to the maximum (the value low end stays) and true.
  bool SetSamples(const std::vector<ProfileSample>& samples, std::int32_t maximum, std::uint64_t tag);
  // The samples, full-scale maximum and tag as stored.
  std::vector<ProfileSample> Samples() const;
  std::int32_t Maximum() const { return maximum_; }
  std::uint64_t Tag() const { return tag_; }
  std::int32_t Count() const { return count_; }
  bool HasSamples() const { return count_ > 0; }
  bool IsColour() const;
  const std::vector<std::int32_t>& Values(Channel c) const { return values_[c]; }

  // The plot rectangle (client coordinates) and the screen's vertical density.
  void SetPlot(const PlotRect& plot, int dpi);
  const PlotRect& Plot() const { return plot_; }

  std::int32_t First() const { return first_; }
  std::int32_t Last() const { return last_; }
  std::int32_t Low() const { return low_; }
  std::int32_t High() const { return high_; }
  std::int32_t SampleStep() const { return stepX_; }
  std::int32_t ValueStep() const { return stepY_; }

  // `horizontal`: the sample axis; else the value axis. ZoomIn is false when the ends stay.
  bool ZoomIn(bool horizontal);
  void ZoomOut(bool horizontal);
  bool CanZoomIn(bool horizontal) const;
  bool CanZoomOut(bool horizontal) const;
  void ResetZoom();

  // A drag from the press (BeginPan) by (dx, dy) pixels: right shows lower samples, down
  // higher values; each stops at its bounds keeping its span.
  void BeginPan();
  void Pan(int dx, int dy);
  // The wheel: a tenth of the value span up (delta > 0) or down.
  void Wheel(int delta);

  // Whether the ranges give something to draw (ticks, curves and statistics).
  bool Drawable() const;
  std::vector<GraphTick> SampleTicks() const;
  std::vector<GraphTick> ValueTicks() const;
  std::vector<PlotPoint> Curve(Channel c) const;
  // Maximum, minimum, mean and deviation of every sample (not only the visible ones), the
  // four channels in colour or the grey alone. `labels` in that order.
  std::string StatisticsLine(const std::array<std::string, 4>& labels) const;

 private:
  bool ZoomEnds(bool horizontal, std::int32_t lo, std::int32_t hi, bool store);
  void UpdateSteps();

  std::array<std::vector<std::int32_t>, 4> values_;
  std::int32_t count_ = 0, lastIndex_ = 0, maximum_ = 255;
  std::uint64_t tag_ = 0;
  std::int32_t first_ = 0, last_ = 0, low_ = 0, high_ = 255;
  std::int32_t stepX_ = -1, stepY_ = -1;
  std::array<std::int32_t, 4> panStart_{};
  PlotRect plot_;
  int dpi_ = 96;
};

}  // namespace lumavist::processing
