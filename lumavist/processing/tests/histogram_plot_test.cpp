// The histogram pane's plot without a window: zoom steps and the kept centre, scroll
// limits, curve points on both scales (checked against the pixel rule, big counts
// included), the level axis, the statistics line and the text export.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "office/workbook.h"
#include "processing/histogram_plot.h"

namespace {

using namespace lumavist::processing;

TEST(HistogramPlot, ZoomStepsAndLimits) {
  const int in[] = {150, 225, 337, 505, 757, 1135, 1702, 2553, 3829, 5743, 8614, 10000};
  int zoom = 100;
  for (int expected : in) EXPECT_EQ(zoom = HistogramZoomInStep(zoom), expected);
  const int out[] = {6666, 4444, 2962, 1974, 1316, 877, 584, 389, 259, 172, 114, 100};
  for (int expected : out) EXPECT_EQ(zoom = HistogramZoomOutStep(zoom), expected);

  HistogramZoom z;
  EXPECT_FALSE(ZoomHistogram(z, false, true, 400, 200));  // already at 100
  z.zoomY = kHistogramZoomMax;
  EXPECT_FALSE(ZoomHistogram(z, true, false, 400, 200));  // already at the maximum
}

TEST(HistogramPlot, ZoomKeepsTheMiddleLevelAndClampsTheScroll) {
  const PlotRect plot{0, 0, 512, 200};
  HistogramZoom z;
  const std::size_t levels = 256;
  // The readout needs a point strictly inside the plot; MulDiv rounds, hence the 1 level.
  const auto middle = [&] { return static_cast<int>(*HistogramLevelAt(plot.Width() / 2, 100, levels, plot, z)); };
  const int before = middle();
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(ZoomHistogram(z, true, true, plot.Width(), plot.Height()));
    EXPECT_NEAR(middle(), before, 1) << "zoom " << z.zoomX;
  }
  z = {};
  ZoomHistogram(z, true, true, plot.Width(), plot.Height());
  EXPECT_EQ(z.scrollX, 128);  // centre 256 at 150 % is 384, less half the width
  EXPECT_EQ(z.zoomY, 100);    // the other axis is left alone

  // At the right end, zooming out cannot keep the middle: the clamp moves it.
  z = {400, 100, 1536, 0};
  ASSERT_TRUE(ZoomHistogram(z, false, true, plot.Width(), plot.Height()));
  EXPECT_EQ(z.zoomX, 266);
  EXPECT_EQ(z.scrollX, 850);  // MulDiv(512, 266, 100) - 512; the kept centre would be 936

  // Scroll limits per axis, the lower bound first.
  struct Case {
    HistogramZoom in;
    int scrollX, scrollY;
  } cases[] = {{{100, 100, 40, -3}, 0, 0}, {{200, 300, 9999, 9999}, 512, 400}, {{200, 300, -5, 17}, 0, 17}};
  for (const Case& c : cases) {
    HistogramZoom clamped = c.in;
    ClampHistogramScroll(clamped, plot.Width(), plot.Height());
    EXPECT_EQ(clamped.scrollX, c.scrollX);
    EXPECT_EQ(clamped.scrollY, c.scrollY);
  }
}

TEST(HistogramPlot, LinearCurvesFollowThePixelRule) {
  const PlotRect plot{10, 20, 266, 120};  // 256 wide, 100 high
  std::vector<std::uint32_t> counts(256, 0);
  counts[0] = 50;
  counts[1] = 100;
  counts[255] = 25;
  auto curves = HistogramCurves(counts.data(), 8, true, true, plot, {});
  ASSERT_EQ(curves.size(), 1u);
  ASSERT_EQ(curves[0].size(), 256u);
  // x = level + left at 100 %; y = bottom - height * count / max - 1.
  EXPECT_EQ(curves[0][0], (PlotPoint{10, 69}));
  EXPECT_EQ(curves[0][1], (PlotPoint{11, 19}));
  EXPECT_EQ(curves[0][2], (PlotPoint{12, 119}));
  EXPECT_EQ(curves[0][255], (PlotPoint{265, 94}));
  // Zoomed and scrolled vertically: the scroll moves every point down.
  curves = HistogramCurves(counts.data(), 8, true, true, plot, {100, 200, 0, 50});
  EXPECT_EQ(curves[0][0].y, 50 + 120 - 100 - 1);

  // Counts of a big picture at the largest zoom do not wrap around.
  std::vector<std::uint32_t> big(256, 0);
  big[0] = 4'000'000'000u;
  big[1] = 1'000'000'000u;
  curves = HistogramCurves(big.data(), 8, true, true, plot, {100, kHistogramZoomMax, 0, 0});
  EXPECT_EQ(curves[0][0].y, 120 - 10000 - 1);
  EXPECT_EQ(curves[0][1].y, 120 - 2500 - 1);

  // Nothing to draw when every count is 0; a wrong depth reads nothing.
  std::vector<std::uint32_t> zero(3 * 256, 0);
  EXPECT_TRUE(HistogramCurves(zero.data(), 8, false, true, plot, {}).empty());
  EXPECT_TRUE(HistogramCurves(counts.data(), 17, true, true, plot, {}).empty());
}

TEST(HistogramPlot, LogarithmicCurvesShareOneMaximum) {
  const PlotRect plot{10, 20, 266, 120};
  std::vector<std::uint32_t> counts(3 * 256, 0);
  counts[0] = 100;        // red, level 0: the largest, log 2
  counts[256 + 0] = 10;   // green, level 0: log 1
  counts[256 + 1] = 1;    // green, level 1: on the baseline like 0
  counts[512 + 2] = 2;    // blue, level 2
  const auto curves = HistogramCurves(counts.data(), 8, false, false, plot, {});
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[0][0].y, 19);   // 120 - 100 * 2 / 2 - 1
  EXPECT_EQ(curves[1][0].y, 69);   // 120 - 100 * 1 / 2 - 1
  EXPECT_EQ(curves[1][1].y, 119);  // count 1
  EXPECT_EQ(curves[2][1].y, 119);  // count 0
  EXPECT_EQ(curves[2][2].y, static_cast<int>(std::trunc(120 - 100 * std::log10(2.0) / 2 - 1)));
  EXPECT_EQ(curves[2][2].x, 12);
  // Only counts of 0 and 1: no curve on the logarithmic scale.
  std::vector<std::uint32_t> ones(256, 1);
  EXPECT_TRUE(HistogramCurves(ones.data(), 8, true, false, plot, {}).empty());
  EXPECT_FALSE(HistogramCurves(ones.data(), 8, true, true, plot, {}).empty());
}

TEST(HistogramPlot, LevelAxis) {
  const struct {
    double f;
    std::uint32_t step;
  } steps[] = {{1, 5000},   {2, 5000},   {2.5, 2000}, {4, 2000}, {9, 1000},     {50, 500},     {80, 200},
               {150, 100},  {400, 50},   {700, 20},   {1000, 10}, {10000, 5},    {20000, 2},    {20001, 1}};
  for (const auto& s : steps) EXPECT_EQ(HistogramTickStep(s.f), s.step) << s.f;

  // 256 levels on 256 pixels at 400 %: f = 400, a tick every 50 levels, 4 pixels a level.
  const PlotRect plot{10, 0, 266, 100};
  HistogramAxis axis = HistogramAxisTicks(256, plot, {400, 100, 0, 0}, 96, 20);
  EXPECT_TRUE(axis.zeroLabel);
  EXPECT_FALSE(axis.endLabel);  // the right end is scrolled out of view
  ASSERT_EQ(axis.ticks.size(), 1u);
  EXPECT_EQ(axis.ticks[0].x, 210);
  EXPECT_EQ(axis.ticks[0].level, 50u);
  EXPECT_TRUE(axis.ticks[0].labelled);
  // Scrolled to the right end: the end label shows, "0" does not, and the last tick gives
  // way to the end label.
  axis = HistogramAxisTicks(256, plot, {400, 100, 768, 0}, 96, 20);
  EXPECT_FALSE(axis.zeroLabel);
  EXPECT_TRUE(axis.endLabel);
  ASSERT_EQ(axis.ticks.size(), 2u);
  EXPECT_EQ(axis.ticks[0].level, 200u);
  EXPECT_EQ(axis.ticks[0].x, 42);
  EXPECT_TRUE(axis.ticks[0].labelled);
  EXPECT_EQ(axis.ticks[1].level, 250u);
  EXPECT_FALSE(axis.ticks[1].labelled);
  // At twice the DPI the same plot counts as half as long: f = 200, a tick every 100.
  axis = HistogramAxisTicks(256, plot, {400, 100, 768, 0}, 192, 20);
  ASSERT_EQ(axis.ticks.size(), 1u);
  EXPECT_EQ(axis.ticks[0].level, 200u);
}

TEST(HistogramPlot, StatisticsLine) {
  std::vector<std::uint32_t> counts(3 * 256, 0);
  counts[2] = 1;
  counts[4] = 3;
  counts[256] = 5;  // green: everything at level 0
  const ChannelStats red = HistogramChannelStats(counts.data(), 256);
  EXPECT_EQ(red.min, 2u);
  EXPECT_EQ(red.max, 4u);
  EXPECT_DOUBLE_EQ(red.mean, 3.5);
  EXPECT_DOUBLE_EQ(red.deviation, std::sqrt(0.75));
  const ChannelStats blue = HistogramChannelStats(counts.data() + 512, 256);
  EXPECT_EQ(blue.max, 0u);
  EXPECT_EQ(blue.mean, 0.0);  // no counts: no division by zero

  const StatisticsLabels labels{"Max", "Min", "Avg", "Std"};
  const struct {
    bool mono, linear;
    std::optional<std::uint32_t> level;
    const char* line;
  } cases[] = {
      {true, true, std::nullopt, "Max: 4; Min: 2; Avg: 3.50; Std: 0.87"},
      {true, true, 4u, "Max: 4; Min: 2; Avg: 3.50; Std: 0.87; X: 4, Y: 3"},
      {true, false, 4u, "Max: 4; Min: 2; Avg: 3.50; Std: 0.87; X: 4, Y: 0.48"},
      {true, false, 2u, "Max: 4; Min: 2; Avg: 3.50; Std: 0.87; X: 2, Y: 0.00"},  // count 1
      {false, true, std::nullopt,
       "Max: 4, 0, 0; Min: 2, 0, 0; Avg: 3.50, 0.00, 0.00; Std: 0.87, 0.00, 0.00"},
      {false, true, 0u,
       "Max: 4, 0, 0; Min: 2, 0, 0; Avg: 3.50, 0.00, 0.00; Std: 0.87, 0.00, 0.00; X: 0; Y: 0, 5, 0"},
      {false, false, 0u,
       "Max: 4, 0, 0; Min: 2, 0, 0; Avg: 3.50, 0.00, 0.00; Std: 0.87, 0.00, 0.00; X: 0; Y: 0.00, 0.70, 0.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HistogramStatisticsLine(counts.data(), 8, c.mono, c.linear, labels, c.level), c.line);

  // The level under the mouse: strictly inside the plot, at the zoom and scroll.
  const PlotRect plot{10, 20, 266, 120};
  EXPECT_EQ(HistogramLevelAt(110, 50, 256, plot, {}), 100u);
  EXPECT_EQ(HistogramLevelAt(110, 50, 256, plot, {200, 100, 56, 0}), 78u);
  EXPECT_EQ(HistogramLevelAt(10, 50, 256, plot, {}), std::nullopt);   // on the edge
  EXPECT_EQ(HistogramLevelAt(110, 120, 256, plot, {}), std::nullopt);
  EXPECT_EQ(HistogramLevelAt(INT32_MIN, INT32_MIN, 256, plot, {}), std::nullopt);
}

TEST(HistogramPlot, ExportWritesOneLinePerLevel) {
  const std::uint32_t mono[4] = {5, 0, 7, 1};
  EXPECT_EQ(HistogramExportText(mono, 2, true), "0 5\r\n1 0\r\n2 7\r\n3 1\r\n");

  const auto path = std::filesystem::temp_directory_path() / ("histogram-export-" + std::to_string(::getpid()) + ".txt");
  struct Case {
    std::uint32_t bits;
    bool mono;
    std::size_t lines, numbers;
  } cases[] = {{12, false, 4096, 4}, {8, true, 256, 2}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> counts((c.mono ? 1 : 3) << c.bits);
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::uint32_t>(i * 7 + 1);
    ASSERT_TRUE(WriteHistogramExport(path, counts.data(), c.bits, c.mono));
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t n = 0;
    const std::size_t levels = std::size_t{1} << c.bits;
    while (std::getline(in, line)) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\r');  // CR LF line ends
      std::istringstream fields(line);
      std::vector<std::uint64_t> values;
      for (std::uint64_t v; fields >> v;) values.push_back(v);
      ASSERT_EQ(values.size(), c.numbers);
      EXPECT_EQ(values[0], n);
      for (std::size_t k = 1; k < c.numbers; ++k) EXPECT_EQ(values[k], counts[(k - 1) * levels + n]);
      ++n;
    }
    EXPECT_EQ(n, c.lines);
  }
  std::filesystem::remove(path);
  // A folder that does not exist: false, nothing thrown.
  EXPECT_FALSE(WriteHistogramExport(path.parent_path() / "no-such-folder" / "h.txt", mono, 2, true));
}

// The same counts as comma-separated values and as a workbook read back through the
// package reader, chosen by the file's ending.
TEST(HistogramPlot, CsvAndWorkbookExports) {
  const std::uint32_t mono[4] = {5, 0, 7, 1};
  EXPECT_EQ(HistogramExportCsv(mono, 2, true), "Level,Count\r\n0,5\r\n1,0\r\n2,7\r\n3,1\r\n");
  const std::uint32_t colour[12] = {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400};
  EXPECT_EQ(HistogramExportCsv(colour, 2, false).substr(0, 34), "Level,Red,Green,Blue\r\n0,1,10,100\r\n");

  std::string name = "histogram-files-";
  name.append(std::to_string(::getpid()));
  const auto folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(WriteHistogramFile(folder / "h.CSV", mono, 2, true));
  std::ifstream csv(folder / "h.CSV", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(csv), {}), HistogramExportCsv(mono, 2, true));
  ASSERT_TRUE(WriteHistogramFile(folder / "h.xlsx", colour, 2, false));
  const office::Workbook book = office::Workbook::Open((folder / "h.xlsx").string());
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Histogram"}));
  EXPECT_EQ(book.GetRange(0, office::ParseRange("A1", "D3")),
            (std::vector<std::vector<std::string>>{{"Level", "Red", "Green", "Blue"}, {"0", "1", "10", "100"},
                                                   {"1", "2", "20", "200"}}));
  EXPECT_EQ(book.GetCell(0, {3, 4}), "400");
  EXPECT_EQ(book.GetCell(0, {0, 5}), "");
  EXPECT_FALSE(WriteHistogramFile(folder / "missing" / "h.xlsx", colour, 2, false));
  std::filesystem::remove_all(folder);
}

}  // namespace
