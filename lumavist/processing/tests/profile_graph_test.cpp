// The profile graph's arithmetic: which new samples keep the user's zoom, zoom steps of a
// quarter with their minimum span, pans and wheel steps that stop at the bounds, tick steps
// by the screen density, the curve points and the statistics line.
#include <gtest/gtest.h>

#include "processing/profile_graph.h"

namespace {

using namespace lumavist::processing;

std::vector<ProfileSample> Ramp(std::size_t n, std::uint16_t top) {
  std::vector<ProfileSample> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint16_t>(i * top / (n > 1 ? n - 1 : 1));
    s[i] = {v, v, v};
  }
  return s;
}

const PlotRect kPlot{50, 10, 450, 310};  // 400 x 300

TEST(ProfileGraph, NewSamplesKeepOrResetTheRanges) {
  ProfileGraphModel g;
  g.SetPlot(kPlot, 96);
  EXPECT_TRUE(g.SetSamples(Ramp(1000, 255), 0, 7));
  EXPECT_EQ(g.Maximum(), 255);  // never set: 255
  EXPECT_EQ(g.Last(), 999);
  ASSERT_TRUE(g.ZoomIn(true));
  ASSERT_TRUE(g.ZoomIn(false));
  // Same count and maximum: the zoom stays.
  EXPECT_FALSE(g.SetSamples(Ramp(1000, 200), 255, 8));
  EXPECT_EQ(g.First(), 124);
  EXPECT_EQ(g.Low(), 31);
  EXPECT_EQ(g.Tag(), 8u);
  // Another count: whole profile, high end the maximum, low end kept.
  EXPECT_TRUE(g.SetSamples(Ramp(500, 200), 255, 9));
  EXPECT_EQ(g.First(), 0);
  EXPECT_EQ(g.Last(), 499);
  EXPECT_EQ(g.Low(), 31);
  EXPECT_EQ(g.High(), 255);
  // Too many samples: nothing changes.
  EXPECT_FALSE(g.SetSamples(std::vector<ProfileSample>(kProfileGraphMaxSamples + 1), 4095, 10));
  EXPECT_EQ(g.Count(), 500);
  EXPECT_EQ(g.Maximum(), 255);
  EXPECT_EQ(g.Tag(), 9u);
  // No samples: an empty graph that keeps the tag.
  EXPECT_TRUE(g.SetSamples({}, 0, 11));
  EXPECT_FALSE(g.HasSamples());
  EXPECT_EQ(g.Tag(), 9u);
  EXPECT_TRUE(g.Curve(ProfileGraphModel::Grey).empty());
}

TEST(ProfileGraph, ZoomPanAndWheel) {
  ProfileGraphModel g;
  g.SetPlot(kPlot, 96);
  g.SetSamples(Ramp(1000, 255), 255, 0);
  EXPECT_FALSE(g.CanZoomOut(true));
  // Each end a quarter of its way to the centre: 0..999 -> 124..874, 0..255 -> 31..223.
  ASSERT_TRUE(g.ZoomIn(true));
  EXPECT_EQ(g.First(), 124);
  EXPECT_EQ(g.Last(), 874);
  ASSERT_TRUE(g.ZoomIn(false));
  EXPECT_EQ(g.Low(), 31);
  EXPECT_EQ(g.High(), 223);
  // Wheel: a tenth of the span (19) up, then down again.
  g.Wheel(120);
  EXPECT_EQ(g.Low(), 50);
  EXPECT_EQ(g.High(), 242);
  g.Wheel(-120);
  EXPECT_EQ(g.Low(), 31);
  EXPECT_EQ(g.High(), 223);
  // A drag of the full plot width to the right shows lower samples and stops at 0.
  g.BeginPan();
  g.Pan(400, 0);
  EXPECT_EQ(g.First(), 0);
  EXPECT_EQ(g.Last(), 750);
  g.Pan(-400, 0);
  EXPECT_EQ(g.First(), 249);
  EXPECT_EQ(g.Last(), 999);
  // Down by a third of the plot: values up by 64, stopping at the maximum with the span kept.
  g.Pan(-400, 100);
  EXPECT_EQ(g.Low(), 63);
  EXPECT_EQ(g.High(), 255);
  // Zoom out of the samples: a quarter of the span (187), half each side: 249-93 .. 999.
  EXPECT_TRUE(g.CanZoomOut(true));
  g.ZoomOut(true);
  EXPECT_EQ(g.First(), 156);
  EXPECT_EQ(g.Last(), 999);
  g.ResetZoom();
  EXPECT_EQ(g.First(), 0);
  EXPECT_EQ(g.High(), 255);
  EXPECT_EQ(g.Low(), 0);

  // Small spans stop shrinking: on 0..255 a span of 6 or so cannot be narrowed.
  while (g.ZoomIn(false)) {
  }
  EXPECT_LE(g.High() - g.Low(), 7);
  EXPECT_FALSE(g.CanZoomIn(false));
  // On 0..65535 the span stays at least 655.
  ProfileGraphModel deep;
  deep.SetPlot(kPlot, 96);
  deep.SetSamples(Ramp(100, 65535), 65535, 0);
  while (deep.ZoomIn(false)) {
  }
  EXPECT_GE(deep.High() - deep.Low(), 655);
  EXPECT_LE(deep.High() - deep.Low(), 656);
  // One sample: no zoom at all.
  ProfileGraphModel one;
  one.SetPlot(kPlot, 96);
  one.SetSamples(Ramp(1, 255), 255, 0);
  EXPECT_FALSE(one.CanZoomIn(true));
  EXPECT_FALSE(one.CanZoomIn(false));
  EXPECT_TRUE(one.Curve(ProfileGraphModel::Grey).empty());
}

TEST(ProfileGraph, TickStepsTicksAndCurve) {
  struct Case {
    std::int32_t extent, span;
    int dpi;
    std::int32_t step;
  };
  const Case cases[] = {{400, 999, 96, 200}, {300, 255, 96, 50}, {400, 999, 192, 500}, {300, 6553, 96, 2000},
                        {1000, 5, 96, 1},    {100, 100000, 96, 10000}};
  for (const Case& c : cases) EXPECT_EQ(ChooseTickStep(c.extent, c.span, c.dpi), c.step) << c.extent << " " << c.span;

  ProfileGraphModel g;
  g.SetPlot(kPlot, 96);
  g.SetSamples({{0, 0, 0}, {100, 100, 100}, {200, 200, 200}, {50, 50, 50}}, 200, 0);
  // 3 samples over 400 pixels: step 1; 200 levels over 300 pixels: c = 150, step 50.
  EXPECT_EQ(g.SampleStep(), 1);
  EXPECT_EQ(g.ValueStep(), 50);
  const auto xs = g.SampleTicks();
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_EQ(xs[1].at, 50 + 133);
  EXPECT_EQ(xs[2].at, 50 + 267);
  const auto ys = g.ValueTicks();
  ASSERT_EQ(ys.size(), 5u);
  EXPECT_EQ(ys[1].at, 310 - 75);
  EXPECT_EQ(ys[4].value, 200u);
  const auto curve = g.Curve(ProfileGraphModel::Grey);
  ASSERT_EQ(curve.size(), 4u);
  EXPECT_EQ(curve[0], (PlotPoint{50, 310}));
  EXPECT_EQ(curve[1], (PlotPoint{50 + 133, 160}));
  EXPECT_EQ(curve[2], (PlotPoint{50 + 266, 10}));
  EXPECT_EQ(curve[3], (PlotPoint{450, 235}));
}

TEST(ProfileGraph, StatisticsOfEverySample) {
  const std::array<std::string, 4> labels{"Max", "Min", "Mean", "Std"};
  ProfileGraphModel g;
  g.SetSamples({{10, 10, 10}, {20, 20, 20}, {3, 3, 3}, {3, 3, 3}}, 255, 0);
  EXPECT_FALSE(g.IsColour());
  // Mean 9, deviation sqrt((1 + 121 + 36 + 36) / 4) = 6.96
  EXPECT_EQ(g.StatisticsLine(labels), "Max: 20; Min: 3; Mean: 9.00; Std: 6.96");
  // One coloured sample: four values each (red, green, blue, grey); grey of (100, 0, 0) is 29.
  g.SetSamples({{100, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 255, 0);
  EXPECT_TRUE(g.IsColour());
  EXPECT_EQ(g.StatisticsLine(labels),
            "Max: 100, 0, 0, 29; Min: 0, 0, 0, 0; Mean: 25.00, 0.00, 0.00, 7.25; Std: 43.30, 0.00, 0.00, 12.56");
  // Zoomed in, the line still counts every sample.
  g.SetPlot(kPlot, 96);
  g.ZoomIn(true);
  EXPECT_NE(g.StatisticsLine(labels).find("Mean: 25.00"), std::string::npos);
}

}  // namespace
