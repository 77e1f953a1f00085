/*
 * Converts between levels 0 to 255 and plot pixels, and moves one or two level markers by gesture
 * or by number, without touching a window. A gesture starts with Press, which records the grabbed
 * part and the pointer limits that later MoveTo calls clamp to. The mutators that take a drag or a
 * single typed level report whether anything changed, so callers can skip needless work. Changes
 * to a range put the smaller level in low_, swapping the two where necessary.
 */
#include "processing/level_editor.h"

#include <algorithm>
#include <utility>

namespace lumavist::processing {
namespace {

constexpr int kTopLevel = 255;

// There are 255 steps between 256 levels, so level 255 falls on the right edge.
double Unit(const PlotRect& plot) { return plot.Width() / 255.0; }
int ClampLevel(int v) { return std::clamp(v, 0, kTopLevel); }
bool InRows(const PlotRect& plot, int y) { return y >= plot.top && y <= plot.bottom; }

}  // namespace

int LevelEditorScale(int v, int dpi) {
  if (dpi <= 0) dpi = 96;
  // Adding 48 rounds halves up: 3 at 144 dpi is 4.5 and becomes 5. The wider type keeps the
  // product from overflowing.
  return static_cast<int>((static_cast<long long>(v) * dpi + 48) / 96);
}

PlotRect LevelPlotRect(int width, int height, int dpi) {
  return {LevelEditorScale(72, dpi), LevelEditorScale(6, dpi), width - LevelEditorScale(16, dpi),
          height - LevelEditorScale(20, dpi)};
}

int LevelToX(const PlotRect& plot, int level) { return plot.left + static_cast<int>(level * Unit(plot)); }

// Both conversions cut off fractions, so a round trip can lose a level: in a plot 432 wide, level
// 1 lies one pixel in and reads back as 0. The result is not limited to 0 to 255; callers clamp
// it.
int LevelAtX(const PlotRect& plot, int x) {
  const double u = Unit(plot);
  return u > 0 ? static_cast<int>((x - plot.left) / u) : 0;
}

std::vector<PlotPoint> LevelHistogramCurve(const std::uint64_t* counts, std::uint64_t max, const PlotRect& plot) {
  // An empty histogram becomes a flat baseline, which also avoids dividing by zero below.
  if (max == 0) return {{plot.left, plot.bottom}, {plot.right, plot.bottom}};
  std::vector<PlotPoint> points;
  points.reserve(256);
  const double height = plot.Height(), width = plot.Width();
  for (int i = 0; i < 256; ++i) {
    const double c = static_cast<double>(counts[i]);
    points.push_back({plot.left + static_cast<int>(i * width / 255.0),
                      plot.bottom - static_cast<int>(c * height / static_cast<double>(max))});
  }
  return points;
}

std::array<CountLabel, 3> LevelCountLabels(std::uint64_t max, const PlotRect& plot) {
  const int q = plot.Height() / 4;
  // The middle label sits at twice the whole-number quarter, exactly where the panel draws its
  // tick.
  return {{{plot.top, std::to_string(max)}, {plot.top + 2 * q, std::to_string(max / 2)}, {plot.bottom, "0"}}};
}

bool LevelMarkers::OnMarker(const PlotRect& plot, int grip, int level, int x, int y) const {
  const int at = LevelToX(plot, level);
  // The right end is exclusive: a grip of 4 covers at - 4 to at + 3.
  return InRows(plot, y) && x >= at - grip && x < at + grip;
}

LevelCursor LevelMarkers::CursorAt(const PlotRect& plot, int grip, int x, int y) const {
  // Markers are tested before the band, since their grips overlap it.
  if (OnMarker(plot, grip, low_, x, y) || (range_ && OnMarker(plot, grip, high_, x, y))) return LevelCursor::SizeWE;
  if (range_ && InRows(plot, y) && x >= LevelToX(plot, std::min(low_, high_)) &&
      x < LevelToX(plot, std::max(low_, high_)))
    return LevelCursor::SizeAll;
  return LevelCursor::Arrow;
}

bool LevelMarkers::Press(const PlotRect& plot, int grip, int x, int y) {
  if (drag_ != Drag::None) return false;
  // A marker keeps the pointer inside the plot (one pixel more on the right).
  minX_ = plot.left;
  maxX_ = plot.right + 1;
  // The low marker wins where both coincide. Pulling it to the right still works, because MoveTo
  // swaps the roles.
  if (OnMarker(plot, grip, low_, x, y)) {
    drag_ = Drag::Low;
    return true;
  }
  if (!range_) return false;
  if (OnMarker(plot, grip, high_, x, y)) {
    drag_ = Drag::High;
    return true;
  }
  if (high_ < low_) std::swap(low_, high_);
  if (!InRows(plot, y) || x < LevelToX(plot, low_) || x >= LevelToX(plot, high_)) return false;
  // The band moves as far as neither level leaves 0..255.
  const double u = Unit(plot);
  drag_ = Drag::Band;
  startX_ = x;
  startLow_ = low_;
  startHigh_ = high_;
  // With 2 pixels per level, levels 10 and 200 and a press at 300, the pointer may run from 279 to
  // 413. The spare pixels make up for truncation, and MoveTo limits the levels exactly.
  minX_ = x - static_cast<int>(low_ * u) - 1;
  maxX_ = x + static_cast<int>((256 - high_) * u) + 1;
  return true;
}

bool LevelMarkers::MoveTo(const PlotRect& plot, int x) {
  if (drag_ == Drag::None) return false;
  x = std::clamp(x, minX_, maxX_);
  const int oldLow = low_, oldHigh = high_;
  const int v = ClampLevel(LevelAtX(plot, x));
  switch (drag_) {
    case Drag::Low:
      if (!range_) {
        low_ = high_ = v;
      } else if (v > high_) {
        // Past the high marker the roles swap and the pointer keeps the marker it holds.
        low_ = high_;
        // With levels 50 and 100, dragging the low marker to 120 leaves 100 and 120, and the drag
        // goes on as the high one.
        high_ = v;
        drag_ = Drag::High;
      } else {
        low_ = v;
      }
      break;
    case Drag::High:
      if (v < low_) {
        high_ = low_;
        low_ = v;
        drag_ = Drag::Low;
      } else {
        high_ = v;
      }
      break;
    case Drag::Band: {
      const double u = Unit(plot);
      // The band keeps its width: it stops when its outer level reaches 0 or 255.
      const int delta = std::clamp(u > 0 ? static_cast<int>((x - startX_) / u) : 0, -startLow_, kTopLevel - startHigh_);
      low_ = startLow_ + delta;
      high_ = startHigh_ + delta;
      break;
    }
    case Drag::None: break;
  }
  return low_ != oldLow || high_ != oldHigh;
}

bool LevelMarkers::SetLevel(int which, int value) {
  if (value < 0 || value > kTopLevel) return false;
  // A threshold ignores `which` and keeps both fields equal.
  if (!range_) {
    if (value == low_) return false;
    low_ = high_ = value;
    return true;
  }
  int& level = which == 0 ? low_ : high_;
  if (value == level) return false;
  level = value;
  if (high_ < low_) std::swap(low_, high_);
  return true;
}

void LevelMarkers::SetLevels(int low, int high) {
  // Out-of-range numbers are clamped here, whereas SetLevel refuses them.
  low_ = ClampLevel(low);
  high_ = range_ ? ClampLevel(high) : low_;
  if (high_ < low_) std::swap(low_, high_);
}

}  // namespace lumavist::processing
