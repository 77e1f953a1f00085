#include <gtest/gtest.h>

#include <cmath>

#include "frames/live_scale.h"

namespace lumavist::frames {
namespace {

LiveGeometry Geometry(std::int32_t w = 1000, std::int32_t h = 800) {
  LiveGeometry g;
  g.full = {w, h};
  g.video = {w, h};
  return g;
}

LiveScale Micrometres(double pixelsPerMetre) {
  LiveScale s;
  s.resolution = pixelsPerMetre;
  s.unitRatio = 1e6;  // micrometres per metre
  s.abbreviation = "um";
  return s;
}

TEST(LiveScale, Uncalibrated) {
  const LiveGeometry g = Geometry();
  EXPECT_FALSE(LiveIsUncalibrated(g, Micrometres(1e6)));
  EXPECT_TRUE(LiveIsUncalibrated(g, Micrometres(0)));
  LiveScale pixels = Micrometres(1e6);
  pixels.unitRatio = 0;
  EXPECT_TRUE(LiveIsUncalibrated(g, pixels));
  LiveScale astro = Micrometres(1e6);
  astro.astronomy = true;
  EXPECT_TRUE(LiveIsUncalibrated(g, astro));
  EXPECT_TRUE(LiveIsUncalibrated(LiveGeometry{}, Micrometres(1e6)));
  const LiveScaleBar none = FormatLiveScaleBar(g, Micrometres(0));
  EXPECT_EQ(none.length, 0);
  EXPECT_TRUE(none.text.empty());
}

TEST(LiveScale, LengthsToScreenPixels) {
  // One micrometre a pixel of the full sensor.
  const LiveScale s = Micrometres(1e6);
  struct Case {
    std::int32_t fullW, videoW, ratioN, ratioD, binning, binX, zoomN, zoomD;
    double offset, want;
  };
  const Case cases[] = {
      {1000, 1000, 0, 0, 1, 1, 1, 1, 0, 100},  // 100 um = 100 pixels
      {1000, 1000, 0, 0, 2, 1, 1, 1, 0, 50},   // camera binning halves it
      {1000, 1000, 0, 0, 1, 2, 1, 1, 0, 50},   // so does software binning
      {1000, 1000, 0, 0, 1, 1, 2, 1, 0, 200},  // zoom 2
      {1000, 1000, 0, 0, 1, 1, 1, 4, 5, 20},   // zoom 1/4, less the offset
      {2000, 1000, 0, 0, 1, 1, 1, 1, 0, 50},   // a preview of half the sensor's width
      {1000, 1000, 2, 1, 1, 1, 1, 1, 0, 50},   // the camera's ratio wins over the sizes
  };
  for (const Case& c : cases) {
    LiveGeometry g = Geometry(c.fullW, 800);
    g.video.width = c.videoW;
    g.ratioNumerator = c.ratioN;
    g.ratioDenominator = c.ratioD;
    g.binning = c.binning;
    g.binX = c.binX;
    g.zoomNumerator = c.zoomN;
    g.zoomDenominator = c.zoomD;
    EXPECT_DOUBLE_EQ(LiveLengthToScreen(g, s, 100, c.offset), c.want) << c.fullW << " " << c.binning << " " << c.zoomN;
  }
  // Vertical lengths use the heights and bin y.
  LiveGeometry g = Geometry(1000, 800);
  g.video.height = 400;
  g.binY = 2;
  EXPECT_DOUBLE_EQ(LiveLengthToScreenY(g, s, 100, 0), 25);
  EXPECT_DOUBLE_EQ(LiveLengthToScreen(g, s, 100, 0), 100);
}

TEST(LiveScale, ScaleBarTexts) {
  // 180 screen pixels stand for 0.5 um: the bar is 5/10 um.
  LiveGeometry g = Geometry();
  const LiveScaleBar fine = FormatLiveScaleBar(g, Micrometres(3.6e8));
  EXPECT_EQ(fine.text, "5/10(um)");
  EXPECT_NEAR(fine.length, 180, 0.01);
  // One um a pixel: a whole number of micrometres, with the blank when it is asked for.
  LiveScale s = Micrometres(1e6);
  const LiveScaleBar plain = FormatLiveScaleBar(g, s);
  ASSERT_FALSE(plain.text.empty());
  EXPECT_TRUE(plain.text.EndsWith("um"));
  EXPECT_FALSE(plain.text.Contains(" "));
  // Its length in pixels is the text's number of micrometres.
  long micrometres = 0;
  ASSERT_TRUE(plain.text.BeforeFirst('u').ToLong(&micrometres));
  EXPECT_DOUBLE_EQ(plain.length, static_cast<double>(micrometres));
  s.blank = true;
  EXPECT_EQ(FormatLiveScaleBar(g, s).text, wxString::Format("%ld um", micrometres));
  // The still: its own ratio of sizes, the length rounded.
  g.stillFull = {3000, 2400};
  g.still = {1000, 800};
  const LiveScaleBar still = FormatLiveScaleBar(g, Micrometres(1e6));
  EXPECT_FALSE(still.stillText.empty());
  EXPECT_EQ(still.stillLength, std::floor(still.stillLength));
}

TEST(LiveScale, TickLengths) {
  LiveGeometry g = Geometry();
  LiveScale none;
  // Uncalibrated at 96 DPI: the ruler's step at the zoom, on screen: 10 picture pixels at
  // 1/1 (100 pixels cover 100 on screen), 100 pixels (5 on screen) at 1/20.
  EXPECT_DOUBLE_EQ(LiveTickLength(g, none), 10);
  g.zoomDenominator = 20;
  EXPECT_DOUBLE_EQ(LiveTickLength(g, none), 5);
  // Calibrated: a tenth of the scale bar, on screen.
  g.zoomDenominator = 1;
  const LiveScale s = Micrometres(1e6);
  const LiveScaleBar bar = FormatLiveScaleBar(g, s);
  EXPECT_DOUBLE_EQ(LiveTickLength(g, s), bar.length / 10);
  // The bar follows the live zoom: 1 pixel per um, 180 screen pixels at 1/4 cover 720 um,
  // a 500 um bar, ticks of 50 um = 50 picture pixels = 12.5 on screen.
  g.zoomDenominator = 4;
  EXPECT_DOUBLE_EQ(LiveTickLength(g, s), 12.5);
  g.zoomNumerator = 2;
  g.zoomDenominator = 1;  // 90 um: a 50 um bar, 5 um ticks, 10 on screen
  EXPECT_DOUBLE_EQ(LiveTickLength(g, s), 10);
}

TEST(LiveScale, CalibrateGate) {
  LiveGeometry g = Geometry();
  EXPECT_EQ(LiveCalibrateGate(g, false).gate, CalibrateGate::Open);
  g.binning = 2;
  const CalibrateDecision binned = LiveCalibrateGate(g, false);
  EXPECT_EQ(binned.gate, CalibrateGate::RefuseBinning);
  EXPECT_EQ(binned.value, 2);
  g.binning = 2;
  g.binX = 3;
  EXPECT_EQ(LiveCalibrateGate(g, false).value, 6);
  g = Geometry();
  g.ratioNumerator = 1;
  g.ratioDenominator = 2;
  EXPECT_EQ(LiveCalibrateGate(g, true).gate, CalibrateGate::RefuseRatio);
  EXPECT_EQ(LiveCalibrateGate(g, false).gate, CalibrateGate::Open);
  g = Geometry();
  g.zoomNumerator = 2;
  g.zoomDenominator = 3;
  const CalibrateDecision small = LiveCalibrateGate(g, false);
  EXPECT_EQ(small.gate, CalibrateGate::AskZoom);
  EXPECT_EQ(small.value, 67);
}

}  // namespace
}  // namespace lumavist::frames
