// The histogram editors of Range and Binary apart from the window: the plot rectangle, the
// level under the pointer, the curves and count labels, and the marker gestures (one
// threshold marker, or a low and a high marker with the band between them).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "processing/histogram_plot.h"

namespace lumavist::processing {

// v scaled from 96 dots per inch to `dpi`, rounded to nearest.
int LevelEditorScale(int v, int dpi);
// The plot inside a client area of w x h: margins 72 left, 6 top, 16 right, 20 bottom (scaled).
PlotRect LevelPlotRect(int width, int height, int dpi);
// x of level v: left + trunc(v * width / 255).
int LevelToX(const PlotRect& plot, int level);
// The level under x (not clamped): trunc((x - left) * 255 / width).
int LevelAtX(const PlotRect& plot, int x);

// The polyline of one histogram of 256 counts on a scale topped by `max`; a flat line along
// the bottom when `max` is 0.
std::vector<PlotPoint> LevelHistogramCurve(const std::uint64_t* counts, std::uint64_t max, const PlotRect& plot);
// The count axis labels: the maximum at the top, half of it (integer) in the middle, 0 at the bottom.
struct CountLabel {
  int y = 0;
  std::string text;
};
std::array<CountLabel, 3> LevelCountLabels(std::uint64_t max, const PlotRect& plot);

enum class LevelCursor { Arrow, SizeWE, SizeAll };

// The markers and their drags. A threshold editor has one level (low == high); a range
// editor keeps low <= high after every gesture.
class LevelMarkers {
 public:
  enum class Drag { None, Low, High, Band };
  static LevelMarkers Threshold(int level) { return LevelMarkers(level, level, false); }
  static LevelMarkers Range(int low, int high) { return LevelMarkers(low, high, true); }

  bool IsRange() const { return range_; }
  int Low() const { return low_; }
  int High() const { return high_; }
  Drag Dragging() const { return drag_; }
  // x of the green line of each marker (the blue one is 3 to its right); with equal levels
  // the high marker sits one level higher so that both stay visible.
  int LowMarkX(const PlotRect& plot) const { return LevelToX(plot, low_) - 2; }
  int HighMarkX(const PlotRect& plot) const { return LevelToX(plot, high_ == low_ ? high_ + 1 : high_) - 2; }

  // `grip` is the scaled half width of a marker's zone (4 at 96 dpi).
  LevelCursor CursorAt(const PlotRect& plot, int grip, int x, int y) const;
  // Left button: a marker (or, for a range, the band between them) starts a drag.
  bool Press(const PlotRect& plot, int grip, int x, int y);
  // The pointer while dragging (clamped as a confined cursor would be); true when a level changed.
  bool MoveTo(const PlotRect& plot, int x);
  void Release() { drag_ = Drag::None; }
  // A typed level: 0 the low (or threshold) level, 1 the high. False when it is already the
  // level or out of 0..255; a low above the high swaps them.
  bool SetLevel(int which, int value);
  // Reset and Best Fit.
  void SetLevels(int low, int high);

 private:
  LevelMarkers(int low, int high, bool range) : low_(low), high_(high), range_(range) {}
  bool OnMarker(const PlotRect& plot, int grip, int level, int x, int y) const;

  int low_ = 0, high_ = 255;
  bool range_ = false;
  Drag drag_ = Drag::None;
  int startX_ = 0, startLow_ = 0, startHigh_ = 0;
  int minX_ = 0, maxX_ = 0;  // where the pointer is kept during the drag
};

}  // namespace lumavist::processing
