// The geometry and texts of the histogram pane's plot, apart from the window: zoom and
// scroll of each axis, the curve points on a linear or logarithmic scale, the level axis,
// the statistics line with the value under the mouse, and the text export.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumavist::processing {

inline constexpr int kHistogramZoomMin = 100, kHistogramZoomMax = 10000;  // per cent

struct PlotRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool StrictlyContains(int x, int y) const { return x > left && x < right && y > top && y < bottom; }
};
struct PlotPoint {
  int x = 0, y = 0;
  bool operator==(const PlotPoint&) const = default;
};

struct HistogramZoom {
  int zoomX = kHistogramZoomMin, zoomY = kHistogramZoomMin;
  int scrollX = 0, scrollY = 0;
  bool Zoomed() const { return zoomX > kHistogramZoomMin || zoomY > kHistogramZoomMin; }
};

// One step: in 150 %, out two thirds, within 100 .. 10000 (integer arithmetic).
int HistogramZoomInStep(int zoom);
int HistogramZoomOutStep(int zoom);
// Scroll limits of the zoomed plot (the lower bound wins when the plot is smaller).
void ClampHistogramScroll(HistogramZoom& zoom, int plotWidth, int plotHeight);
// A zoom step on one axis that keeps the level at the middle of the plot in the middle
// (unless the clamp moves it); false when the zoom stays as it is.
bool ZoomHistogram(HistogramZoom& zoom, bool in, bool horizontal, int plotWidth, int plotHeight);

// The client area: the statistics strip at the top (when shown), the axis strip at the
// bottom, the plot between.
struct HistogramLayout {
  PlotRect plot, statistics, axis;
};
HistogramLayout LayoutHistogram(int clientWidth, int clientHeight, int axisHeight, bool showStats);

// The x of level i at the zoom and scroll.
int HistogramLevelX(std::uint32_t level, std::size_t levels, const PlotRect& plot, const HistogramZoom& zoom);
// One polyline of 2^bits points per channel (red, green, blue, or one grey); empty when
// every count is 0 (linear) or at most 1 (logarithmic). All channels share one maximum.
std::vector<std::vector<PlotPoint>> HistogramCurves(const std::uint32_t* counts, std::uint32_t bits, bool mono,
                                                    bool linear, const PlotRect& plot, const HistogramZoom& zoom);

// Tick step in levels for f, the zoomed length of 100 levels in unscaled pixels.
std::uint32_t HistogramTickStep(double f);
struct AxisTick {
  int x = 0;
  std::uint32_t level = 0;
  bool labelled = true;
};
struct HistogramAxis {
  bool zeroLabel = false;  // "0" at the left end
  bool endLabel = false;   // the last level at the right end
  std::vector<AxisTick> ticks;
};
// `dpiY` the screen's vertical dots per inch; `endLabelWidth` the width of the last
// level's text, which keeps the last tick's label away from it.
HistogramAxis HistogramAxisTicks(std::size_t levels, const PlotRect& plot, const HistogramZoom& zoom, int dpiY,
                                 int endLabelWidth);

struct ChannelStats {
  std::uint32_t min = 0, max = 0;  // lowest and highest level with a count
  double mean = 0, deviation = 0;  // 0 for a channel without counts
};
ChannelStats HistogramChannelStats(const std::uint32_t* counts, std::size_t levels);

// The level under the mouse, when the mouse is known and strictly inside the plot.
std::optional<std::uint32_t> HistogramLevelAt(int mouseX, int mouseY, std::size_t levels, const PlotRect& plot,
                                              const HistogramZoom& zoom);
// Labels for max, min, mean and deviation, in this order.
using StatisticsLabels = std::array<std::string, 4>;
std::string HistogramStatisticsLine(const std::uint32_t* counts, std::uint32_t bits, bool mono, bool linear,
                                    const StatisticsLabels& labels, std::optional<std::uint32_t> level);

// One line per level: "level count" (mono) or "level red green blue", CR LF line ends.
std::string HistogramExportText(const std::uint32_t* counts, std::uint32_t bits, bool mono);
// The same as comma-separated values under a header row ("Level,Count" or
// "Level,Red,Green,Blue"), CR LF line ends.
std::string HistogramExportCsv(const std::uint32_t* counts, std::uint32_t bits, bool mono);
// False when the file cannot be written.
bool WriteHistogramExport(const std::filesystem::path& path, const std::uint32_t* counts, std::uint32_t bits,
                          bool mono);

// By the path's ending: ".csv" comma-separated values, ".xlsx" a workbook of one sheet with
// the header row and one row per level, anything else the text above. False when the file
// cannot be written; the workbook's writer then gives its reason in `why` (a missing
// spreadsheet module names itself), the text forms none.
bool WriteHistogramFile(const std::filesystem::path& path, const std::uint32_t* counts, std::uint32_t bits,
                        bool mono, std::string* why = nullptr);

}  // namespace lumavist::processing
