// The graph windows: the Histogram dialog's curves and statistics, the profile dialog
// reading its followed view again on refresh, and the surface plot's grid of grey levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <unistd.h>

#include <wx/frame.h>

#include "kernel_fixtures.h"
#include "processing/graph_dialogs.h"
#include "processing/histogram_feed.h"
#include "office/workbook.h"
#include "processing/surface_canvas.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GraphDialogs : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, "host"); }
  void TearDown() override { frame_->Destroy(); }
  wxFrame* frame_ = nullptr;
};

TEST(StillHistogramCounts, EveryFormatByItsRule) {
  // 24 bits: grey (30 R + 59 G + 11 B) / 100 and the three channels.
  StillHistograms h = CountStillHistograms(ColourImage(2, 1, 24, {{200, 100, 50}, {10, 10, 10}}));
  EXPECT_EQ(h.pixels, 2u);
  EXPECT_FALSE(h.mono);
  EXPECT_EQ(h.bins[0][124], 1u);
  EXPECT_EQ(h.bins[0][10], 1u);
  EXPECT_EQ(h.bins[1][200], 1u);
  EXPECT_EQ(h.bins[2][100], 1u);
  EXPECT_EQ(h.bins[3][50], 1u);
  // Palette images through their entries; 16-bit grey by its top 8 bits; 48 bits likewise.
  h = CountStillHistograms(PaletteImage(3, 1, 4, {{1, 2, 3}, {9, 9, 9}}, {1, 1, 0}));
  EXPECT_EQ(h.bins[1][9], 2u);
  EXPECT_EQ(h.bins[3][3], 1u);
  h = CountStillHistograms(DeepGreyImage(2, 1, 16, {0x1234, 0xFF00}));
  EXPECT_TRUE(h.mono);
  EXPECT_EQ(h.bins[0][0x12], 1u);
  EXPECT_EQ(h.bins[2][0xFF], 1u);
  h = CountStillHistograms(DeepColourImage(1, 1, 36, {{{4095, 16, 0}}}));
  EXPECT_EQ(h.bins[1][255], 1u);
  EXPECT_EQ(h.bins[2][1], 1u);
  const LevelStatistics s = StatisticsOf({0, 2, 0, 2});
  EXPECT_DOUBLE_EQ(s.mean, 2);
  EXPECT_DOUBLE_EQ(s.deviation, 1);
  EXPECT_EQ(s.min, 1u);
  EXPECT_EQ(s.max, 3u);
}

TEST_F(GraphDialogs, HistogramShowsTheChosenChannel) {
  HistogramDialog dialog(frame_, ColourImage(2, 1, 24, {{200, 100, 50}, {10, 10, 10}}));
  // A colour image opens on all four curves over one scale.
  ASSERT_EQ(dialog.Curves().series().size(), 4u);
  EXPECT_EQ(dialog.Curves().top(), 1);
  dialog.ChooseChannel(2);
  ASSERT_EQ(dialog.Curves().series().size(), 1u);
  EXPECT_EQ(dialog.Curves().series()[0].values[200], 1);
  EXPECT_TRUE(dialog.StatisticsText().Contains("Mean: 105.00"));
  // A grey image opens on its grey curve.
  HistogramDialog grey(frame_, GreyImage(2, 1, {7, 7}));
  ASSERT_EQ(grey.Curves().series().size(), 1u);
  EXPECT_EQ(grey.Curves().series()[0].values[7], 2);
}

// The readouts under the histogram: the level under the pointer with its count and
// cumulative share, and the range of a drag (100 -> 150 -> back past 100 to 80: 80...100).
TEST_F(GraphDialogs, HistogramReadoutsOfLevelsAndRanges) {
  std::vector<std::uint8_t> levels;
  for (int v : {80, 90, 100, 100, 150, 255, 255, 255}) levels.push_back(static_cast<std::uint8_t>(v));
  HistogramDialog dialog(frame_, GreyImage(8, 1, levels));
  const int width = dialog.Curves().GetClientSize().x - 2;
  // The x whose level is v.
  const auto xOf = [width](int v) {
    for (int x = 0; x <= width; ++x)
      if (HistogramLevelAtX(x, width) == v) return x;
    return width;
  };
  dialog.HoverAt(xOf(100));
  EXPECT_EQ(dialog.ReadoutText(), "Level: 100   Count: 2   Percentile: 50.00 %");
  dialog.HoverAt(width + 40);
  EXPECT_EQ(dialog.ReadoutText(), "Level: 255   Count: 3   Percentile: 100.00 %");
  dialog.PressAt(xOf(100));
  EXPECT_EQ(dialog.ReadoutText(), "Level: 100...100   Count: 2   Percentile: 25.00 %");
  dialog.DragTo(xOf(150));
  EXPECT_EQ(dialog.ReadoutText(), "Level: 100...150   Count: 3   Percentile: 37.50 %");
  dialog.DragTo(xOf(80));
  EXPECT_EQ(dialog.ReadoutText(), "Level: 80...100   Count: 4   Percentile: 50.00 %");
  dialog.Release();
  EXPECT_EQ(dialog.ReadoutText(), "");
}

TEST_F(GraphDialogs, ProfileReadsItsSourceOnRefresh) {
  auto* dialog = new ProfileDialog(frame_);
  int source = 0;
  std::vector<ProfileSample> next = {{1, 1, 1}, {5, 5, 5}};
  std::int32_t result = 255;
  dialog->SetSource(&source, false, [&](std::vector<ProfileSample>& out) {
    out = next;
    return result;
  });
  EXPECT_EQ(dialog->Source(), &source);
  dialog->RefreshProfile();
  // Grey samples: one curve.
  const ProfileGraphModel& graph = dialog->Graph().Model();
  EXPECT_FALSE(graph.IsColour());
  EXPECT_EQ(graph.Values(ProfileGraphModel::Red), (std::vector<std::int32_t>{1, 5}));
  EXPECT_EQ(graph.Maximum(), 255);
  next = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  result = 65535;
  dialog->RefreshProfile();
  EXPECT_TRUE(graph.IsColour());
  EXPECT_EQ(graph.Values(ProfileGraphModel::Blue), (std::vector<std::int32_t>{3, 6, 9}));
  EXPECT_EQ(graph.Maximum(), 65535);
  result = -1;
  dialog->RefreshProfile();
  EXPECT_FALSE(graph.HasSamples());
  EXPECT_EQ(dialog->InfoText(), "No profile line selected");
  dialog->Destroy();
}

// The profile's exports from the dialog: the text and the workbook of the shown samples,
// the log of a live source (a record when it opens and one per refresh of that source,
// none for another view, closed with the dialog), and the channel choice.
TEST_F(GraphDialogs, ProfileExportsAndLog) {
  auto* dialog = new ProfileDialog(frame_);
  int live = 0, other = 0;
  std::vector<ProfileSample> samples = {{1, 1, 1}, {128, 128, 128}};
  const auto sampler = [&](std::vector<ProfileSample>& out) {
    out = samples;
    return 255;
  };
  const auto folder = std::filesystem::temp_directory_path() / std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const auto text = folder / "graph_dialogs_profile.txt", book = folder / "graph_dialogs_profile.xlsx",
             log = folder / "graph_dialogs_log.txt";
  // Nothing shown: nothing written.
  EXPECT_FALSE(dialog->ExportText(text, {}));
  dialog->SetSource(&other, false, sampler);
  dialog->RefreshProfile();
  EXPECT_FALSE(dialog->LogAvailable());
  EXPECT_FALSE(dialog->OpenLog(log));
  ASSERT_TRUE(dialog->ExportText(text, {}));
  EXPECT_EQ(ReadAll(text), "0\r\n127\r\n");
  samples = {{200, 10, 0}, {0, 0, 255}};
  dialog->RefreshProfile();
  ASSERT_TRUE(dialog->ExportWorkbook(book));
  const office::Workbook sheet = office::Workbook::Open(book.string());
  EXPECT_EQ(sheet.GetRange(0, office::ParseRange("A1", "D2")),
            (std::vector<std::vector<std::string>>{{"200", "10", "0", "65"}, {"0", "0", "255", "29"}}));

  samples = {{2, 2, 2}, {128, 128, 128}};
  dialog->SetSource(&live, true, sampler);
  dialog->RefreshProfile();
  EXPECT_TRUE(dialog->LogAvailable());
  ASSERT_TRUE(dialog->OpenLog(log));
  dialog->RefreshProfile();
  dialog->SetSource(&other, true, sampler);
  EXPECT_FALSE(dialog->LogAvailable());
  dialog->RefreshProfile();
  dialog->SetSource(&live, true, sampler);
  dialog->RefreshProfile();
  dialog->Hide();
  EXPECT_FALSE(dialog->LogOpen());
  dialog->RefreshProfile();
  const std::string written = ReadAll(log);
  const std::regex record(R"(\d{8}T\d\d:\d\d:\d\d\.\d{3}: 1,127\r\n)");
  std::size_t records = 0;
  for (auto it = std::sregex_iterator(written.begin(), written.end(), record); it != std::sregex_iterator(); ++it)
    ++records;
  EXPECT_EQ(records, 3u) << written;
  EXPECT_EQ(written.size(), 3 * std::string("20260101T00:00:00.000: 1,127\r\n").size());
  std::filesystem::remove_all(folder);
  dialog->Destroy();

  ChannelDialog channels(frame_);
  EXPECT_TRUE(channels.OkEnabled());
  for (int box = 0; box < 4; ++box) channels.Tick(box, false);
  EXPECT_FALSE(channels.OkEnabled());
  channels.Tick(2, true);
  EXPECT_TRUE(channels.OkEnabled());
  const ProfileColumns columns = channels.Columns();
  EXPECT_FALSE(columns.red);
  EXPECT_TRUE(columns.blue);
  EXPECT_FALSE(columns.brightness);
}

// The profile graph in its dialog: the zoom buttons follow the ranges, a drag across the
// plot pans, and the copy is the graph drawn off screen (white ground, black grey curve).
TEST_F(GraphDialogs, ProfileGraphZoomPanAndImage) {
  auto* dialog = new ProfileDialog(frame_);
  int source = 0;
  std::vector<ProfileSample> samples;
  for (int i = 0; i < 1000; ++i) samples.push_back({static_cast<std::uint16_t>(i % 256), static_cast<std::uint16_t>(i % 256), static_cast<std::uint16_t>(i % 256)});
  dialog->SetSource(&source, false, [&](std::vector<ProfileSample>& out) {
    out = samples;
    return 255;
  });
  dialog->RefreshProfile();
  ProfileGraphPanel& graph = dialog->Graph();
  EXPECT_TRUE(dialog->ZoomEnabled(0));
  EXPECT_FALSE(dialog->ZoomEnabled(1));
  EXPECT_FALSE(dialog->ZoomEnabled(4));
  graph.ZoomIn(true);
  EXPECT_EQ(graph.Model().First(), 124);
  EXPECT_EQ(graph.Model().Last(), 874);
  EXPECT_TRUE(dialog->ZoomEnabled(1));
  EXPECT_TRUE(dialog->ZoomEnabled(4));
  // A drag to the right by the whole plot shows the start of the profile, span kept.
  const PlotRect plot = graph.Model().Plot();
  graph.PressAt(plot.left + 1, plot.top + 1);
  graph.DragTo(plot.right + 50, plot.top + 1);
  graph.ReleaseAt(plot.right + 50, plot.top + 1);
  EXPECT_EQ(graph.Model().First(), 0);
  EXPECT_EQ(graph.Model().Last(), 750);
  // The same profile again keeps the view.
  dialog->RefreshProfile();
  EXPECT_EQ(graph.Model().Last(), 750);

  const lumavist::image::PackedDib shot = graph.CreateImage();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot.Header().biBitCount, 24);
  EXPECT_EQ(shot.Header().biWidth, graph.GetClientSize().x);
  EXPECT_EQ(ColourAt(shot, 0, 0), (Rgb{255, 255, 255}));
  // Sample 255 is at the top of the plot: the grey curve passes there in black.
  const auto at255 = graph.Model().Curve(ProfileGraphModel::Grey)[255];
  EXPECT_EQ(at255.y, plot.top);
  int black = 0;
  for (int dx = -1; dx <= 1; ++dx) black += ColourAt(shot, at255.x + dx, plot.top + 1) == Rgb{0, 0, 0};
  EXPECT_GT(black, 0);
  dialog->Destroy();
}

// The surface plot: the whole picture at step 1 (no coarse grid), the controls' couplings,
// a drag that turns and tilts, Reset, and the surface drawn by OpenGL in its pixel colour.
TEST_F(GraphDialogs, SurfacePlotControlsAndRendering) {
  std::vector<Rgb> pixels(200 * 150, Rgb{200, 0, 0});
  frame_->Show();
  auto* dialog = new SurfaceDialog(frame_, ColourImage(200, 150, 24, pixels));
  dialog->Show();
  EXPECT_EQ(dialog->AngleText(false), "10");
  EXPECT_EQ(dialog->AngleText(true), "-44");
  EXPECT_EQ(dialog->Canvas().Mesh().quads.size(), 19u * 14u);
  dialog->SetSteps(1, 1);
  EXPECT_EQ(dialog->Canvas().Mesh().positions.size(), 200u * 150u);
  EXPECT_EQ(dialog->Canvas().Mesh().quads.size(), 199u * 149u);
  dialog->ChooseMode(0);
  EXPECT_FALSE(dialog->PolygonEnabled());
  EXPECT_EQ(dialog->Canvas().Mesh().polylines.size(), 150u);
  dialog->ChooseMode(1);
  EXPECT_TRUE(dialog->View().fill);
  // False colour takes the light away; the light brings true colour back.
  dialog->SetTrueColour(false);
  EXPECT_FALSE(dialog->LightEnabled());
  EXPECT_EQ(dialog->Canvas().Mesh().colours[0], (Vec3{1, 1, 0}));  // brightest channel 200: yellow
  dialog->SetLighting(true);
  EXPECT_TRUE(dialog->View().trueColour);
  EXPECT_TRUE(dialog->LightEnabled());
  // A left drag 20 right and 6 down: turn 10 - 20, tilt -44 - 6.
  dialog->Canvas().LeftDown(100, 100);
  dialog->Canvas().MoveTo(120, 106);
  dialog->Canvas().ButtonsUp();
  EXPECT_EQ(dialog->AngleText(false), "-10");
  EXPECT_EQ(dialog->AngleText(true), "-50");
  dialog->PressReset();
  EXPECT_EQ(dialog->AngleText(false), "10");
  EXPECT_EQ(dialog->View().rowStep, 10);
  EXPECT_FALSE(dialog->View().lighting);

  wxYield();
  const wxImage shot = dialog->Canvas().RenderImage();
  ASSERT_TRUE(shot.IsOk()) << "no OpenGL context";
  // White ground at the corner, the red surface in the middle.
  EXPECT_EQ(shot.GetRed(1, 1), 255);
  EXPECT_EQ(shot.GetGreen(1, 1), 255);
  const int cx = shot.GetWidth() / 2, cy = shot.GetHeight() / 2;
  EXPECT_NEAR(shot.GetRed(cx, cy), 200, 2);
  EXPECT_EQ(shot.GetGreen(cx, cy), 0);
  EXPECT_EQ(shot.GetBlue(cx, cy), 0);
  dialog->Destroy();

  SurfaceDialog none(frame_, GreyImage(2, 1, {1, 2}));
  EXPECT_TRUE(none.Canvas().Mesh().positions.empty());
}

}  // namespace
