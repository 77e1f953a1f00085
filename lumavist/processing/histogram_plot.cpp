/*
 * Turns per-channel level counts into what a histogram pane draws, prints and exports. The counts
 * are one flat array, channel after channel, each 2^bits entries long; functions that take `bits`
 * give back empty or false unless it is 1 to 16 and the pointer is set. Zoom and scroll sit in a
 * HistogramZoom owned by the caller: zooming and clamping change it, while curves, ticks and the
 * mouse lookup read it, so these three line up only when given the same zoom and plot rectangle.
 * Exports go out as one finished text or as a workbook, picked by the path's ending.
 */
#include "processing/histogram_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "office/new_workbook.h"
#include "office/package.h"
#include "platform/atomic_file.h"
#include "settings/mul_div.h"

namespace lumavist::processing {
namespace {

using settings::MulDiv;

// a × b / c rounded like MulDiv, with 64-bit operands: counts of big images times a zoom
// of 10000 do not fit in 32 bits.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  // Both factors are converted before the multiplication, so the product cannot overflow an
  // integer. llround takes halves away from zero: 5 × 1 / 2 gives 3.
  const long double q = static_cast<long double>(a) * static_cast<long double>(b) / static_cast<long double>(c);
  return static_cast<std::int64_t>(std::llround(q));
}

// Also the number of blocks in a counts array: channel k starts at counts + k * 2^bits.
std::size_t Channels(bool mono) { return mono ? 1 : 3; }

}  // namespace

// The division drops fractions, so a step in and a step out are not exact inverses: 225 goes in to
// 337, and 337 goes out to 224. The last step in is cut short: 8614 gives 10000, not 12921.
int HistogramZoomInStep(int zoom) { return std::min(kHistogramZoomMax, zoom * 3 / 2); }
int HistogramZoomOutStep(int zoom) { return std::max(kHistogramZoomMin, zoom * 2 / 3); }

void ClampHistogramScroll(HistogramZoom& z, int plotWidth, int plotHeight) {
  const auto clamp = [](int& scroll, int size, int zoom) {
    // The part of the zoomed plot that does not fit is the furthest scroll: 400 pixels at 150 %
    // make 600, so scroll ends at 200. At 100 % it is 0, which resets any scroll left over.
    const int top = MulDiv(size, zoom, 100) - size;
    scroll = std::max(scroll, 0);
    scroll = std::min(scroll, std::max(top, 0));
  };
  clamp(z.scrollX, plotWidth, z.zoomX);
  clamp(z.scrollY, plotHeight, z.zoomY);
}

bool ZoomHistogram(HistogramZoom& z, bool in, bool horizontal, int plotWidth, int plotHeight) {
  // References into `z`: the assignments below change the chosen axis only, and the other axis
  // keeps its zoom.
  int& zoom = horizontal ? z.zoomX : z.zoomY;
  int& scroll = horizontal ? z.scrollX : z.scrollY;
  const int size = horizontal ? plotWidth : plotHeight;
  if (in ? zoom >= kHistogramZoomMax : zoom <= kHistogramZoomMin) return false;
  const int next = in ? HistogramZoomInStep(zoom) : HistogramZoomOutStep(zoom);
  if (next == zoom) return false;
  // The middle of the plot, taken back to its position at 100 %. With 400 pixels, zoom 100 and
  // scroll 0 it is 200; at 150 that point lies at 300, so scroll becomes 300 - 200 = 100. This
  // must use the old zoom, hence `zoom` is assigned only afterwards.
  const int centre = MulDiv(size / 2 + scroll, 100, zoom);
  scroll = MulDiv(centre, next, 100) - size / 2;
  zoom = next;
  // Runs after the new zoom is stored, because the scroll limit is computed from it. Zooming out
  // near an end is where it moves the middle.
  ClampHistogramScroll(z, plotWidth, plotHeight);
  return true;
}

HistogramLayout LayoutHistogram(int clientWidth, int clientHeight, int axisHeight, bool showStats) {
  HistogramLayout l;
  const int top = showStats ? axisHeight : 0;
  l.statistics = {0, 0, clientWidth, top};
  // The bottom never rises above the top, so a client area too low for its strips gives a plot of
  // height 0, not a negative one. With 300 pixels and strips of 20, the plot runs from 20 to 280.
  l.plot = {0, top, clientWidth, std::max(top, clientHeight - axisHeight)};
  l.axis = {0, l.plot.bottom, clientWidth, clientHeight};
  return l;
}

// Level 0 lies on the left edge when unscrolled, and the divisor is `levels`, not levels - 1, so
// the last level stays short of the right edge: with 256 levels on 512 pixels at 100 %, level 128
// is at 256 and level 255 at 510.
int HistogramLevelX(std::uint32_t level, std::size_t levels, const PlotRect& plot, const HistogramZoom& z) {
  return static_cast<int>(MulDiv64(static_cast<std::int64_t>(level) * z.zoomX, plot.Width(),
                                   static_cast<std::int64_t>(levels) * 100)) +
         plot.left - z.scrollX;
}

std::vector<std::vector<PlotPoint>> HistogramCurves(const std::uint32_t* counts, std::uint32_t bits, bool mono,
                                                    bool linear, const PlotRect& plot, const HistogramZoom& z) {
  if (!counts || bits == 0 || bits > 16) return {};
  const std::size_t n = std::size_t{1} << bits, c = Channels(mono);
  std::vector<std::vector<PlotPoint>> curves(c, std::vector<PlotPoint>(n));
  std::vector<int> xs(n);
  // The x positions depend on the level alone, so they are computed once and shared by all
  // channels.
  for (std::size_t i = 0; i < n; ++i) xs[i] = HistogramLevelX(static_cast<std::uint32_t>(i), n, plot, z);
  if (linear) {
    // The maximum spans every channel, which keeps the curves comparable with each other. When it
    // is 0 there is nothing to scale by.
    const std::uint32_t vmax = *std::max_element(counts, counts + c * n);
    if (vmax == 0) return {};
    for (std::size_t k = 0; k < c; ++k)
      for (std::size_t i = 0; i < n; ++i) {
        // Height 200, bottom 220, maximum 1000 and zoom 100 put a count of 500 at h = 100, so y =
        // 119. A count of 0 lies at bottom - 1, the last row inside the plot. A positive scrollY
        // moves the curve down and brings peaks that the zoom pushed over the top back into view.
        const std::int64_t h =
            MulDiv64(plot.Height(), static_cast<std::int64_t>(counts[k * n + i]) * z.zoomY, std::int64_t{vmax} * 100);
        curves[k][i] = {xs[i], static_cast<int>(z.scrollY + plot.bottom - h - 1)};
      }
    return curves;
  }
  std::vector<double> logs(c * n);
  // log10 of 0 is not finite and log10 of 1 is 0, so both counts sit on the base line.
  for (std::size_t j = 0; j < c * n; ++j) logs[j] = counts[j] > 1 ? std::log10(static_cast<double>(counts[j])) : 0.0;
  const double lmax = *std::max_element(logs.begin(), logs.end());
  if (!(lmax > 0)) return {};
  for (std::size_t k = 0; k < c; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      // The same geometry as the linear branch, but on logarithms and truncated instead of
      // rounded. A count of 100 under a maximum of 10000 reaches half the height, 2 / 4.
      const double y =
          plot.bottom - plot.Height() * logs[k * n + i] / lmax * z.zoomY / 100.0 + z.scrollY - 1;
      curves[k][i] = {xs[i], static_cast<int>(std::trunc(y))};
    }
  return curves;
}

// The first row whose bound is not below f wins, so the rows must stay in rising order of `upTo`.
// f = 200 gives 100 and anything just above it gives 50; beyond 20000 every level gets a tick.
std::uint32_t HistogramTickStep(double f) {
  static constexpr struct {
    double upTo;
    std::uint32_t step;
  } kSteps[] = {{2, 5000}, {4, 2000},  {10, 1000}, {50, 500},    {80, 200},    {200, 100},
                {400, 50}, {800, 20},  {1000, 10}, {10000, 5},   {20000, 2}};
  for (const auto& s : kSteps)
    if (f <= s.upTo) return s.step;
  return 1;
}

HistogramAxis HistogramAxisTicks(std::size_t levels, const PlotRect& plot, const HistogramZoom& z, int dpiY,
                                 int endLabelWidth) {
  HistogramAxis axis;
  if (levels == 0 || dpiY <= 0) return axis;
  // MulDiv(100, 96, dpiY) takes the screen's scaling out, so tick density follows the apparent
  // size. 256 levels on 512 pixels at 100 % and 96 dpi give f = 200 and a step of 100.
  const double f = MulDiv(100, 96, dpiY) * static_cast<double>(plot.Width()) * z.zoomX / (levels * 100.0);
  const std::uint32_t s = HistogramTickStep(f);
  axis.zeroLabel = z.scrollX == 0;
  // True once the right edge of the view reaches the end of the zoomed plot: 512 pixels at 150 %
  // make 768, so scrollX must be at least 256.
  axis.endLabel = plot.Width() + z.scrollX >= plot.Width() * static_cast<std::int64_t>(z.zoomX) / 100;
  // Starts at the first step because level 0 is covered by `zeroLabel`. Ticks scrolled out on the
  // left are skipped without ending the loop, since later ones may be in view.
  for (std::uint64_t u = s; u < levels; u += s) {
    const int x = HistogramLevelX(static_cast<std::uint32_t>(u), levels, plot, z);
    if (x < plot.left || x > plot.right) continue;
    AxisTick tick{x, static_cast<std::uint32_t>(u), true};
    // Only the last tick can collide with the end label. It keeps its mark and loses its text:
    // level 200 at x = 400 with a label width of 30 gives 530, which is past a right edge of 512.
    if (axis.endLabel && u + s >= levels && x + endLabelWidth + 100 >= plot.right) tick.labelled = false;
    axis.ticks.push_back(tick);
  }
  return axis;
}

// Two passes, because the deviation needs the finished mean. It divides by the total count, not
// total - 1: two counts at level 10 and two at 20 give mean 15 and deviation 5.
ChannelStats HistogramChannelStats(const std::uint32_t* counts, std::size_t levels) {
  ChannelStats s;
  double total = 0, sum = 0;
  bool any = false;
  for (std::size_t i = 0; i < levels; ++i) {
    if (!counts[i]) continue;
    // The flag marks the first used level; `min` itself cannot, since 0 is both its default and a
    // valid level.
    if (!any) s.min = static_cast<std::uint32_t>(i);
    any = true;
    s.max = static_cast<std::uint32_t>(i);
    total += counts[i];
    sum += static_cast<double>(i) * counts[i];
  }
  if (total <= 0) return s;
  s.mean = sum / total;
  double spread = 0;
  for (std::size_t i = 0; i < levels; ++i) {
    const double d = static_cast<double>(i) - s.mean;
    spread += d * d * counts[i];
  }
  s.deviation = std::sqrt(spread / total);
  return s;
}

// The inverse of HistogramLevelX, rounded to the nearest level. A mouse coordinate of 0 or less
// stands for an unknown position. The strict containment test also rules out a plot of width 0
// before the division.
std::optional<std::uint32_t> HistogramLevelAt(int mouseX, int mouseY, std::size_t levels, const PlotRect& plot,
                                              const HistogramZoom& z) {
  if (mouseX <= 0 || mouseY <= 0 || !plot.StrictlyContains(mouseX, mouseY) || levels == 0) return std::nullopt;
  const std::int64_t level = MulDiv64(mouseX + z.scrollX - plot.left, static_cast<std::int64_t>(levels) * 100,
                                      static_cast<std::int64_t>(plot.Width()) * z.zoomX);
  // Rounding can land one past the end: x = 511 on 512 pixels with 256 levels gives 255.5, so 256,
  // which is no level.
  if (level < 0 || level >= static_cast<std::int64_t>(levels)) return std::nullopt;
  return static_cast<std::uint32_t>(level);
}

// `level` is used as an index unchecked, so it must be below 2^bits, as HistogramLevelAt ensures
// when called with that many levels.
std::string HistogramStatisticsLine(const std::uint32_t* counts, std::uint32_t bits, bool mono, bool linear,
                                    const StatisticsLabels& labels, std::optional<std::uint32_t> level) {
  if (!counts || bits == 0 || bits > 16) return {};
  const std::size_t n = std::size_t{1} << bits, c = Channels(mono);
  ChannelStats st[3];
  for (std::size_t k = 0; k < c; ++k) st[k] = HistogramChannelStats(counts + k * n, n);
  // Matches the logarithmic curve, so the number shown is the height drawn: 0 and 1 both read
  // 0.00, and 1000 reads 3.00.
  const auto logOf = [](std::uint32_t v) { return v >= 2 ? std::log10(static_cast<double>(v)) : 0.0; };
  const char* mx = labels[0].c_str();
  const char* mn = labels[1].c_str();
  const char* av = labels[2].c_str();
  const char* sd = labels[3].c_str();
  char out[512];
  if (mono) {
    const int used = std::snprintf(out, sizeof out, "%s: %u; %s: %u; %s: %.2f; %s: %.2f", mx, st[0].max, mn,
                                   st[0].min, av, st[0].mean, sd, st[0].deviation);
    std::string line(out, static_cast<std::size_t>(std::max(used, 0)));
    if (level) {
      const std::uint32_t y = counts[*level];
      if (linear) std::snprintf(out, sizeof out, "; X: %u, Y: %u", *level, y);
      else std::snprintf(out, sizeof out, "; X: %u, Y: %.2f", *level, logOf(y));
      line += out;
    }
    return line;
  }
  std::snprintf(out, sizeof out,
                "%s: %u, %u, %u; %s: %u, %u, %u; %s: %.2f, %.2f, %.2f; %s: %.2f, %.2f, %.2f", mx, st[0].max,
                st[1].max, st[2].max, mn, st[0].min, st[1].min, st[2].min, av, st[0].mean, st[1].mean, st[2].mean, sd,
                st[0].deviation, st[1].deviation, st[2].deviation);
  std::string line = out;
  // `out` can be reused here because the first part has already been copied into `line`.
  if (level) {
    const std::uint32_t r = counts[*level], g = counts[n + *level], b = counts[2 * n + *level];
    if (linear) std::snprintf(out, sizeof out, "; X: %u; Y: %u, %u, %u", *level, r, g, b);
    else std::snprintf(out, sizeof out, "; X: %u; Y: %.2f, %.2f, %.2f", *level, logOf(r), logOf(g), logOf(b));
    line += out;
  }
  return line;
}

namespace {

// One line per level: the level and its count(s), separated by `separator`, CR LF ends.
std::string HistogramLines(const std::uint32_t* counts, std::uint32_t bits, bool mono, char separator) {
  if (!counts || bits == 0 || bits > 16) return {};
  const std::size_t n = std::size_t{1} << bits;
  std::string text;
  text.reserve(n * (mono ? 16 : 36));
  // The longest line has a 5-digit level, three separators with 10-digit counts and CR LF: 40
  // characters, well within the buffer.
  char line[64];
  for (std::size_t i = 0; i < n; ++i) {
    if (mono)
      std::snprintf(line, sizeof line, "%u%c%u\r\n", static_cast<unsigned>(i), separator, counts[i]);
    else
      std::snprintf(line, sizeof line, "%u%c%u%c%u%c%u\r\n", static_cast<unsigned>(i), separator, counts[i], separator,
                    counts[n + i], separator, counts[2 * n + i]);
    text += line;
  }
  return text;
}

}  // namespace

std::string HistogramExportText(const std::uint32_t* counts, std::uint32_t bits, bool mono) {
  return HistogramLines(counts, bits, mono, ' ');
}

std::string HistogramExportCsv(const std::uint32_t* counts, std::uint32_t bits, bool mono) {
  std::string lines = HistogramLines(counts, bits, mono, ',');
  // Empty means refused input, since valid input has at least two levels. Returning before the
  // header is added lets WriteText recognise the refusal.
  if (lines.empty()) return {};
  std::string text(mono ? "Level,Count\r\n" : "Level,Red,Green,Blue\r\n");
  text.append(lines);
  return text;
}

bool WriteHistogramExport(const std::filesystem::path& path, const std::uint32_t* counts, std::uint32_t bits,
                          bool mono) {
  const std::string text = HistogramExportText(counts, bits, mono);
  // Refused input stops here, so a file already at the path is not replaced by an empty one.
  if (text.empty()) return false;
  return platform::ReplaceFileAtomically(path.string(),
                                         {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) == 0;
}

namespace {

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  if (text.empty()) return false;
  return platform::ReplaceFileAtomically(path.string(),
                                         {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) == 0;
}

// Cells are addressed as {column, row}. Only DocumentError is turned into false with a reason;
// other exceptions pass to the caller. Refused input returns false and leaves `why` untouched.
bool WriteHistogramWorkbook(const std::filesystem::path& path, const std::uint32_t* counts, std::uint32_t bits,
                            bool mono, std::string* why) {
  if (!counts || bits == 0 || bits > 16) return false;
  const std::size_t n = std::size_t{1} << bits;
  try {
    office::NewWorkbook book(path.string());
    const int sheet = book.AddSheet("Histogram");
    const std::vector<const char*> header = mono ? std::vector<const char*>{"Level", "Count"}
                                                 : std::vector<const char*>{"Level", "Red", "Green", "Blue"};
    for (std::size_t c = 0; c < header.size(); ++c) book.Put(sheet, {static_cast<int>(c), 0}, std::string(header[c]));
    for (std::size_t i = 0; i < n; ++i) {
      // Row 0 holds the header, so level i goes to row i + 1; 16 bits fill 65537 rows.
      const int row = static_cast<int>(i) + 1;
      book.Put(sheet, {0, row}, static_cast<double>(i));
      for (std::size_t c = 0; c + 1 < header.size(); ++c)
        book.Put(sheet, {static_cast<int>(c) + 1, row}, static_cast<double>(counts[c * n + i]));
    }
    // Inside the try, so that a DocumentError raised while closing also counts as a failed export.
    book.Close();
    return true;
  } catch (const office::DocumentError& e) {
    if (why) *why = e.what();
    return false;
  }
}

// Compares the whole extension with its dot, so `ending` must be lower case and start with one. A
// file named just ".csv" has no extension and does not match.
bool EndsWith(const std::filesystem::path& path, const char* ending) {
  std::string e = path.extension().string();
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return e == ending;
}

}  // namespace

bool WriteHistogramFile(const std::filesystem::path& path, const std::uint32_t* counts, std::uint32_t bits,
                        bool mono, std::string* why) {
  if (EndsWith(path, ".xlsx")) return WriteHistogramWorkbook(path, counts, bits, mono, why);
  if (EndsWith(path, ".csv")) return WriteText(path, HistogramExportCsv(counts, bits, mono));
  return WriteHistogramExport(path, counts, bits, mono);
}

}  // namespace lumavist::processing
