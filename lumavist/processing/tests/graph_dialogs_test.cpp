// The graph windows: the Histogram dialog's curves and statistics, the profile dialog
// reading its followed view again on refresh, and the surface plot's grid of grey levels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <unistd.h>

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/settings.h>

#include "kernel_fixtures.h"
#include "processing/graph_dialogs.h"
#include "processing/histogram_feed.h"
#include "office/workbook.h"
#include "processing/filter_settings.h"
#include "processing/surface_canvas.h"
#include "quessel/quessel.h"
#include "testsupport/clipboard_lock.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "ui/message_box.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture on the clipboard; an empty one when there is none.
wxImage ClipboardPicture() {
  wxClipboardLocker lock;
  wxBitmapDataObject data;
  if (!lock || !wxTheClipboard->GetData(data)) return {};
  return data.GetBitmap().ConvertToImage();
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

// Luminance trunc(0.36 R + 0.53 G + 0.11 B): (200, 100, 50) counts at 130, grey 107 at 106;
// the channel choice shows that channel's bins over its ramp; only 1-, 4-, 8- and 24-bit
// images are counted.
TEST_F(GraphDialogs, HistogramShowsTheChosenChannel) {
  HistogramDialog dialog(frame_, ColourImage(2, 1, 24, {{200, 100, 50}, {10, 10, 10}}));
  EXPECT_EQ(dialog.Channel(), 0);
  EXPECT_EQ(dialog.Bars().Bins()[130], 1u);
  EXPECT_EQ(dialog.Bars().Bins()[10], 1u);
  EXPECT_EQ(dialog.PixelsText(), "Pixels: 2");
  dialog.ChooseChannel(1);
  EXPECT_EQ(dialog.Bars().Bins()[200], 1u);
  dialog.ChooseChannel(3);
  EXPECT_EQ(dialog.Bars().Bins()[50], 1u);
  HistogramDialog grey(frame_, GreyImage(2, 1, {107, 7}));
  EXPECT_EQ(grey.Bars().Bins()[106], 1u);
  EXPECT_EQ(grey.Bars().Bins()[107], 0u);
  grey.ChooseChannel(2);
  EXPECT_EQ(grey.Bars().Bins()[107], 1u);
  HistogramDialog deep(frame_, DeepGreyImage(3, 1, 16, {1, 2, 3}));
  EXPECT_EQ(deep.PixelsText(), "Pixels: 3");
  for (std::uint64_t n : deep.Bars().Bins()) EXPECT_EQ(n, 0u);
}

// The bar and ramp geometry by hand: inner width 256 maps column i to level i, inner width
// 128 to level 2i (so level 255 gets no column); the ramp likewise, 1024 columns to i / 4.
TEST(HistogramGeometry, BarsAndRampByHand) {
  std::vector<std::uint64_t> bins(256, 0);
  bins[0] = 4;
  bins[128] = 2;
  bins[255] = 1;
  const std::vector<int> wide = HistogramBarHeights(bins, 258, 102);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0], 100);
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[128], 50);
  EXPECT_EQ(wide[255], 25);
  const std::vector<int> narrow = HistogramBarHeights(bins, 130, 102);
  ASSERT_EQ(narrow.size(), 128u);
  EXPECT_EQ(narrow[64], 50);
  EXPECT_EQ(narrow[127], 0);
  EXPECT_EQ(HistogramBarHeights(std::vector<std::uint64_t>(256, 0), 258, 102), std::vector<int>(256, 0));
  EXPECT_EQ(HistogramRampLevel(37, 258), 37);
  EXPECT_EQ(HistogramRampLevel(37, 130), 74);
  EXPECT_EQ(HistogramRampLevel(37, 1026), 9);
  EXPECT_EQ(HistogramRampLevel(255, 1026), 63);
  EXPECT_EQ(HistogramRampColour(0, 9), (std::array<std::uint8_t, 3>{9, 9, 9}));
  EXPECT_EQ(HistogramRampColour(1, 9), (std::array<std::uint8_t, 3>{9, 0, 0}));
  EXPECT_EQ(HistogramRampColour(2, 9), (std::array<std::uint8_t, 3>{0, 9, 0}));
  EXPECT_EQ(HistogramRampColour(3, 9), (std::array<std::uint8_t, 3>{0, 0, 9}));
}

// The drawn bars and ramp: black bars of the computed heights on the button face inside
// the frame, white while inside a dragged band; the ramp in the channel's colour.
TEST_F(GraphDialogs, HistogramBarsAndRampAsDrawn) {
  std::vector<std::uint8_t> levels(64, 0);
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = i < 32 ? 0 : 255;
  HistogramDialog dialog(frame_, GreyImage(8, 8, levels));
  dialog.ChooseChannel(1);
  const wxImage bars = dialog.Bars().RenderBitmap().ConvertToImage();
  const wxSize size = dialog.Bars().GetClientSize();
  ASSERT_EQ(bars.GetSize(), size);
  const std::vector<int> heights = HistogramBarHeights(dialog.Bars().Bins(), size.x, size.y);
  ASSERT_EQ(heights.front(), size.y - 2);  // level 0 holds the maximum
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const auto colourAt = [](const wxImage& i, int x, int y) { return Rgb{i.GetRed(x, y), i.GetGreen(x, y), i.GetBlue(x, y)}; };
  const Rgb black{0, 0, 0}, white{255, 255, 255}, ground{face.Red(), face.Green(), face.Blue()};
  EXPECT_EQ(colourAt(bars, 1, size.y - 2), black);
  EXPECT_EQ(colourAt(bars, 1, 1), black);  // the full-height bar
  EXPECT_EQ(colourAt(bars, size.x / 2, size.y - 2), ground);  // no pixels at middle levels
  const int last = static_cast<int>(heights.size());  // x of the column of level 255
  ASSERT_GT(heights.back(), 0);  // wide enough for a column of level 255
  EXPECT_EQ(colourAt(bars, last, size.y - 2), black);

  dialog.PressAt(0);
  dialog.DragTo(10);
  const wxImage band = dialog.Bars().RenderBitmap().ConvertToImage();
  EXPECT_EQ(colourAt(band, 1, size.y - 2), white);
  EXPECT_EQ(colourAt(band, 5, size.y - 2), (Rgb{static_cast<std::uint8_t>(255 - ground[0]),
                                                static_cast<std::uint8_t>(255 - ground[1]),
                                                static_cast<std::uint8_t>(255 - ground[2])}));
  dialog.Release();
  EXPECT_EQ(colourAt(dialog.Bars().RenderBitmap().ConvertToImage(), 5, size.y - 2), ground);

  const wxImage ramp = dialog.Ramp().RenderBitmap().ConvertToImage();
  const int rampWidth = dialog.Ramp().GetClientSize().x;
  for (int column : {0, rampWidth / 3, rampWidth - 3}) {
    const auto c = HistogramRampColour(1, HistogramRampLevel(column, rampWidth));
    EXPECT_EQ(colourAt(ramp, column + 1, 2), (Rgb{c[0], c[1], c[2]})) << column;
  }
  EXPECT_EQ(colourAt(ramp, rampWidth - 3 + 1, 2)[1], 0);  // red only
  EXPECT_GT(colourAt(ramp, rampWidth - 3 + 1, 2)[0], 200);
}

// The readouts under the histogram: the level under the pointer with its count and
// cumulative share, and the range of a drag (100 -> 150 -> back past 100 to 80: 80...100).
TEST_F(GraphDialogs, HistogramReadoutsOfLevelsAndRanges) {
  std::vector<std::uint8_t> levels;
  for (int v : {80, 90, 100, 100, 150, 255, 255, 255}) levels.push_back(static_cast<std::uint8_t>(v));
  HistogramDialog dialog(frame_, GreyImage(8, 1, levels));
  const int width = dialog.Bars().GetClientSize().x - 2;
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
  ui::ScopedMessageBoxHook hints([](const ui::MessageBoxRequest&) { return wxOK; });  // the missing-line hint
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

// No line: the hint shows once per showing of the dialog, after the refresh; a profile in
// between uses it up, and hiding and showing the dialog again brings it back.
TEST_F(GraphDialogs, ProfileHintAboutAMissingLineShowsOncePerShowing) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  const auto pump = [] {
    for (int i = 0; i < 5; ++i) wxYield();
  };
  auto* dialog = new ProfileDialog(frame_);
  int source = 0;
  std::int32_t result = -1;
  dialog->SetSource(&source, false, [&](std::vector<ProfileSample>& out) {
    out = {{1, 1, 1}, {5, 5, 5}};
    return result;
  });
  dialog->Show();
  dialog->RefreshProfile();
  dialog->RefreshProfile();
  pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ui::UiText("ids_lptips"));
  EXPECT_NE(boxes[0].style & wxICON_INFORMATION, 0);
  dialog->Show();  // already shown: not a new showing
  dialog->RefreshProfile();
  pump();
  EXPECT_EQ(boxes.size(), 1u);
  dialog->Hide();
  dialog->Show();
  result = 255;  // a line first: the hint is not needed in this showing
  dialog->RefreshProfile();
  result = -1;
  dialog->RefreshProfile();
  pump();
  EXPECT_EQ(boxes.size(), 1u);
  dialog->Hide();
  dialog->Show();
  dialog->RefreshProfile();
  pump();
  EXPECT_EQ(boxes.size(), 2u);
  dialog->Destroy();
  pump();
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
  const lumavist::ui::CMFCToolBarEx& tools = *dialog->Tools();
  EXPECT_TRUE(tools.GetToolEnabled(kCmdProfileZoomInX));
  EXPECT_FALSE(tools.GetToolEnabled(kCmdProfileZoomOutX));
  EXPECT_TRUE(tools.GetToolEnabled(kCmdProfileReset)) << "reset follows the samples, not the zoom";
  graph.ZoomIn(true);
  EXPECT_EQ(graph.Model().First(), 124);
  EXPECT_EQ(graph.Model().Last(), 874);
  EXPECT_TRUE(tools.GetToolEnabled(kCmdProfileZoomOutX));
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

// The graph as a picture, drawn off screen: on the clipboard, handed to a new window and
// saved as PNG and BMP, each on the chosen ground with the black grey curve; and the
// statistics switch remembered for the next dialog (missing counts as on).
TEST_F(GraphDialogs, ProfilePicturesAndRememberedStatistics) {
  testsupport::TempDir dir("profile-dialog");
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", dir.path().string());
  const std::string key = "SOFTWARE\\Company\\App\\pddll";
  std::vector<lumavist::image::PackedDib> captured;
  ProfileDialogHooks hooks;
  hooks.openCopy = [&](lumavist::image::PackedDib p) { captured.push_back(std::move(p)); };
  hooks.pddllKey = key;
  auto* dialog = new ProfileDialog(frame_, hooks);
  EXPECT_TRUE(dialog->Graph().ShowStatistics());
  int source = 0;
  std::vector<ProfileSample> samples;
  // A ramp that peaks inside the plot (sample 255 of 600).
  for (int i = 0; i < 600; ++i) {
    const auto v = static_cast<std::uint16_t>(i % 256);
    samples.push_back({v, v, v});
  }
  dialog->SetSource(&source, false, [&](std::vector<ProfileSample>& out) {
    out = samples;
    return 255;
  });
  dialog->RefreshProfile();
  dialog->SetStatistics(false);
  EXPECT_EQ(FilterSettingsStore(key).Read("Profile", "Stat"), 0);
  const wxColour ground(10, 200, 30);
  dialog->SetBackColour(ground);
  const ProfileGraphPanel& graph = dialog->Graph();
  const wxSize size = graph.GetClientSize();
  const PlotRect plot = graph.Model().Plot();
  const wxPoint at255(graph.Model().Curve(ProfileGraphModel::Grey)[255].x, plot.top + 1);
  // Ground at the corner, black on the curve where sample 255 reaches the top.
  const auto check = [&](auto colourAt, const char* where) {
    EXPECT_EQ(colourAt(0, 0), (Rgb{10, 200, 30})) << where;
    EXPECT_EQ(colourAt(size.x - 1, size.y - 1), (Rgb{10, 200, 30})) << where;
    int black = 0;
    for (int dx = -1; dx <= 1; ++dx) black += colourAt(at255.x + dx, at255.y) == Rgb{0, 0, 0};
    EXPECT_GT(black, 0) << where;
  };

  testsupport::HoldClipboardForThisProcess();
  ASSERT_TRUE(dialog->CopyGraph());
  const wxImage copy = ClipboardPicture();
  ASSERT_EQ(copy.GetSize(), size);
  check([&](int x, int y) { return Rgb{copy.GetRed(x, y), copy.GetGreen(x, y), copy.GetBlue(x, y)}; }, "clipboard");

  ASSERT_TRUE(dialog->CaptureGraph());
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].Header().biBitCount, 24);
  EXPECT_EQ(captured[0].Header().biWidth, size.x);
  check([&](int x, int y) { return ColourAt(captured[0], x, y); }, "capture");

  for (const char* name : {"graph.png", "graph.bmp"}) {
    const auto path = dir.path() / name;
    ASSERT_TRUE(dialog->SaveGraph(path)) << name;
    const std::string bytes = ReadAll(path);
    const std::string magic = std::string(name).ends_with(".png") ? "\x89PNG" : "BM";
    EXPECT_EQ(bytes.substr(0, magic.size()), magic) << name;
    QuesselOptions options{};
    void* block = Quessel_Open(path.string().c_str(), &options);
    ASSERT_NE(block, nullptr) << name;
    std::int32_t w = 0, h = 0;
    std::uint16_t bits = 0;
    std::memcpy(&w, static_cast<std::uint8_t*>(block) + 4, 4);
    std::memcpy(&h, static_cast<std::uint8_t*>(block) + 8, 4);
    std::memcpy(&bits, static_cast<std::uint8_t*>(block) + 14, 2);
    EXPECT_EQ(w, size.x) << name;
    EXPECT_EQ(h, size.y) << name;
    EXPECT_EQ(bits, 24) << name;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    const auto* rows = static_cast<const std::uint8_t*>(block) + 40;
    check([&](int x, int y) {
      const std::uint8_t* p = rows + stride * static_cast<std::size_t>(h - 1 - y) + 3 * static_cast<std::size_t>(x);
      return Rgb{p[2], p[1], p[0]};
    }, name);
    Quessel_Free(block);
  }
  dialog->Destroy();

  // The next dialog starts without the statistics line; switching it on is remembered too.
  auto* next = new ProfileDialog(frame_, hooks);
  EXPECT_FALSE(next->Graph().ShowStatistics());
  next->SetStatistics(true);
  EXPECT_EQ(FilterSettingsStore(key).Read("Profile", "Stat"), 1);
  next->Destroy();
  // Without a settings key the line is on and nothing is written.
  auto* bare = new ProfileDialog(frame_);
  EXPECT_TRUE(bare->Graph().ShowStatistics());
  EXPECT_FALSE(bare->CaptureGraph());
  bare->Destroy();
}

// The profile dialog's tool bar as its buttons are pressed: the buttons in order with their
// tips, which of them a profile enables, and each command's effect on the graph, the
// settings and the files it writes (read back).
TEST_F(GraphDialogs, ProfileToolBarButtonsRunTheirCommands) {
  testsupport::TempDir dir("profile-tools");
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", dir.path().string());
  const std::string key = "SOFTWARE\\Company\\App\\pddll";
  std::vector<lumavist::image::PackedDib> captured;
  std::vector<std::int32_t> asked;
  std::vector<std::filesystem::path> opened;
  ProfileDialogHooks hooks;
  hooks.openCopy = [&](lumavist::image::PackedDib p) { captured.push_back(std::move(p)); };
  hooks.pddllKey = key;
  hooks.askPath = [&](std::int32_t command) -> std::optional<std::filesystem::path> {
    asked.push_back(command);
    switch (command) {
      case kCmdProfileSaveAs: return dir.path() / "graph.bmp";
      case kCmdProfileExportText: return dir.path() / ("profile" + std::to_string(asked.size()) + ".txt");
      case kCmdProfileLog: return dir.path() / "log.txt";
      default: return std::nullopt;
    }
  };
  hooks.askColour = [](const wxColour& present) -> std::optional<wxColour> {
    EXPECT_EQ(present, *wxWHITE);
    return wxColour(10, 200, 30);
  };
  hooks.openWorkbook = [&](const std::filesystem::path& path) {
    opened.push_back(path);
    return true;
  };
  auto* dialog = new ProfileDialog(frame_, hooks);
  lumavist::ui::CMFCToolBarEx& tools = *dialog->Tools();
  // A press of a button: the bar's command event, which the bar hands to the dialog.
  const auto press = [&](std::int32_t command) {
    ASSERT_TRUE(tools.GetToolEnabled(command)) << command;
    wxCommandEvent click(wxEVT_TOOL, command);
    click.SetEventObject(&tools);
    tools.ProcessWindowEvent(click);
  };

  const std::vector<std::uint32_t> order{kCmdProfileReset,      0, kCmdProfileZoomInX, kCmdProfileZoomOutX,
                                         kCmdProfileZoomInY,    kCmdProfileZoomOutY, 0, kCmdProfileCopy,
                                         kCmdProfileCapture,    kCmdProfileSaveAs,   0, kCmdProfileExportExcel,
                                         kCmdProfileExportText, kCmdProfileLog,      0, kCmdProfileBackground,
                                         0,                     kCmdProfileStatistics};
  EXPECT_EQ(tools.ButtonOrder(), order);
  using lumavist::ui::UiText;
  const std::pair<std::int32_t, wxString> tips[] = {
      {kCmdProfileZoomInX, "X " + UiText("ids_zoomin")},  {kCmdProfileZoomOutX, "X " + UiText("ids_zoomout")},
      {kCmdProfileZoomInY, "Y " + UiText("ids_zoomin")},  {kCmdProfileZoomOutY, "Y " + UiText("ids_zoomout")},
      {kCmdProfileStatistics, "Statistics"},              {kCmdProfileCopy, "Copy"},
      {kCmdProfileSaveAs, "Save As"},                     {kCmdProfileBackground, "Background"},
      {kCmdProfileExportText, "Export..."},               {kCmdProfileCapture, "Capture"},
      {kCmdProfileReset, "Normal Speed"},                 {kCmdProfileExportExcel, "Export to Excel"},
      {kCmdProfileLog, "Profile Log"}};
  for (const auto& [command, tip] : tips) EXPECT_EQ(tools.GetToolShortHelp(command), tip) << command;
  EXPECT_EQ(tools.GetToolShortHelp(kCmdProfileZoomInX), "X Zoom In");

  // Which buttons are enabled: without a profile, with one of a still view, with one of a
  // live view.
  const auto enabled = [&] {
    std::vector<std::int32_t> on;
    for (std::uint32_t id : order)
      if (id != 0 && tools.GetToolEnabled(static_cast<int>(id))) on.push_back(static_cast<std::int32_t>(id));
    return on;
  };
  const std::vector<std::int32_t> always{kCmdProfileCopy, kCmdProfileCapture, kCmdProfileSaveAs, kCmdProfileBackground,
                                         kCmdProfileStatistics};
  EXPECT_EQ(enabled(), always);
  EXPECT_TRUE(tools.GetToolToggled(kCmdProfileStatistics)) << "a missing switch counts as on";

  int still = 0, live = 0;
  std::vector<ProfileSample> samples;
  for (int i = 0; i < 1000; ++i) {
    const auto v = static_cast<std::uint16_t>(i % 256);
    samples.push_back({v, v, v});
  }
  std::int32_t result = 255;
  const auto sampler = [&](std::vector<ProfileSample>& out) {
    out = samples;
    return result;
  };
  dialog->SetSource(&still, false, sampler);
  dialog->RefreshProfile();
  EXPECT_EQ(enabled(), (std::vector<std::int32_t>{kCmdProfileReset, kCmdProfileZoomInX, kCmdProfileZoomInY,
                                                  kCmdProfileCopy, kCmdProfileCapture, kCmdProfileSaveAs,
                                                  kCmdProfileExportExcel, kCmdProfileExportText,
                                                  kCmdProfileBackground, kCmdProfileStatistics}));

  // Zoom: in by a quarter of the span at either end; out by a quarter of the span, half of
  // it (750 / 4 / 2 = 93) at either end; reset to the whole profile.
  const ProfileGraphModel& graph = dialog->Graph().Model();
  // Pressed through the tool bar's own event, like the others: a real pointer click on the
  // suite's shared screen can land on another program's window lying over the dialog.
  const auto settle = [](const std::function<bool()>& done) {
    return testsupport::PumpUntil(done, std::chrono::seconds(20), {.rounds = 1, .nap = std::chrono::milliseconds(5)});
  };
  dialog->Show();
  ASSERT_TRUE(settle([&] { return tools.IsShownOnScreen() && tools.GetToolRect(kCmdProfileZoomInX).width > 0; }));
  press(kCmdProfileZoomInX);
  EXPECT_TRUE(settle([&] { return graph.First() != 0; }));
  EXPECT_EQ(graph.First(), 124);
  EXPECT_EQ(graph.Last(), 874);
  EXPECT_TRUE(tools.GetToolEnabled(kCmdProfileZoomOutX));
  press(kCmdProfileZoomOutX);
  EXPECT_EQ(graph.First(), 31);
  EXPECT_EQ(graph.Last(), 967);
  const std::int32_t low = graph.Low(), high = graph.High();
  press(kCmdProfileZoomInY);
  EXPECT_LT(graph.High() - graph.Low(), high - low);
  EXPECT_TRUE(tools.GetToolEnabled(kCmdProfileZoomOutY));
  press(kCmdProfileZoomInX);
  press(kCmdProfileReset);
  EXPECT_EQ(graph.First(), 0);
  EXPECT_EQ(graph.Last(), 999);
  EXPECT_EQ(graph.Low(), low);
  EXPECT_EQ(graph.High(), high);
  EXPECT_FALSE(tools.GetToolEnabled(kCmdProfileZoomOutX));
  EXPECT_FALSE(tools.GetToolEnabled(kCmdProfileZoomOutY));

  // Statistics: off, remembered; on again.
  press(kCmdProfileStatistics);
  EXPECT_FALSE(dialog->Graph().ShowStatistics());
  EXPECT_FALSE(tools.GetToolToggled(kCmdProfileStatistics));
  EXPECT_EQ(FilterSettingsStore(key).Read("Profile", "Stat"), 0);
  press(kCmdProfileStatistics);
  EXPECT_TRUE(dialog->Graph().ShowStatistics());
  EXPECT_TRUE(tools.GetToolToggled(kCmdProfileStatistics));
  EXPECT_EQ(FilterSettingsStore(key).Read("Profile", "Stat"), 1);

  // Background, then the pictures on that ground: clipboard, a new image, a BMP file.
  press(kCmdProfileBackground);
  EXPECT_EQ(dialog->Graph().BackColour(), wxColour(10, 200, 30));
  const wxSize size = dialog->Graph().GetClientSize();
  testsupport::HoldClipboardForThisProcess();
  press(kCmdProfileCopy);
  const wxImage copy = ClipboardPicture();
  ASSERT_EQ(copy.GetSize(), size);
  EXPECT_EQ((Rgb{copy.GetRed(0, 0), copy.GetGreen(0, 0), copy.GetBlue(0, 0)}), (Rgb{10, 200, 30}));
  press(kCmdProfileCapture);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].Header().biWidth, size.x);
  EXPECT_EQ(ColourAt(captured[0], 0, 0), (Rgb{10, 200, 30}));
  press(kCmdProfileSaveAs);
  const std::string bmp = ReadAll(dir.path() / "graph.bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");

  // Exports: a grey profile's text asks for no columns; a colour one asks, and the ticked
  // columns are written (brightness 0.587 x 10 + 0.299 x 200 = 65.67 gives 65).
  samples = {{1, 1, 1}, {128, 128, 128}};
  dialog->RefreshProfile();
  press(kCmdProfileExportText);
  EXPECT_EQ(ReadAll(dir.path() / "profile2.txt"), "0\r\n127\r\n");
  samples = {{200, 10, 0}, {0, 0, 255}};
  dialog->RefreshProfile();
  struct Channels final : wxModalDialogHook {
    int shown = 0;
    Channels() { Register(); }
    ~Channels() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
      auto* channels = dynamic_cast<ChannelDialog*>(dialog);
      if (!channels) return wxID_CANCEL;
      ++shown;
      channels->Tick(1, false);
      channels->Tick(2, false);
      return wxID_OK;
    }
    void Exit(wxDialog*) override {}
  };
  {
    Channels channels;
    press(kCmdProfileExportText);
    EXPECT_EQ(channels.shown, 1);
  }
  EXPECT_EQ(ReadAll(dir.path() / "profile3.txt"), "200\t65\r\n0\t29\r\n");
  press(kCmdProfileExportExcel);
  ASSERT_EQ(opened.size(), 1u);
  const office::Workbook sheet = office::Workbook::Open(opened[0].string());
  EXPECT_EQ(sheet.GetRange(0, office::ParseRange("A1", "D2")),
            (std::vector<std::vector<std::string>>{{"200", "10", "0", "65"}, {"0", "0", "255", "29"}}));
  std::filesystem::remove(opened[0]);

  // The log: offered on a live view only; pressed while it runs; every refresh of that view
  // adds a record; another view can't close it; pressing again closes it.
  EXPECT_FALSE(tools.GetToolEnabled(kCmdProfileLog));
  samples = {{2, 2, 2}, {128, 128, 128}};
  dialog->SetSource(&live, true, sampler);
  dialog->RefreshProfile();
  press(kCmdProfileLog);
  EXPECT_TRUE(dialog->LogOpen());
  EXPECT_TRUE(tools.GetToolToggled(kCmdProfileLog));
  dialog->RefreshProfile();
  dialog->SetSource(&still, true, sampler);
  dialog->RefreshProfile();
  EXPECT_FALSE(tools.GetToolEnabled(kCmdProfileLog));
  EXPECT_FALSE(tools.GetToolToggled(kCmdProfileLog));
  dialog->SetSource(&live, true, sampler);
  dialog->RefreshProfile();
  press(kCmdProfileLog);
  EXPECT_FALSE(dialog->LogOpen());
  EXPECT_FALSE(tools.GetToolToggled(kCmdProfileLog));
  const std::string written = ReadAll(dir.path() / "log.txt");
  const std::string one = "20260101T00:00:00.000: 1,127\r\n";
  EXPECT_EQ(written.size(), 3 * one.size()) << written;
  EXPECT_EQ(asked, (std::vector<std::int32_t>{kCmdProfileSaveAs, kCmdProfileExportText, kCmdProfileExportText,
                                              kCmdProfileLog}));

  // A line without samples empties the graph and disables reset, exports and log.
  result = 0;
  dialog->RefreshProfile();
  EXPECT_EQ(enabled(), always);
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

// The light sliders follow the light switch and set the view; the switch is remembered under
// "3DDlg" for the next plot (missing counts as off); false colour puts the light out without
// forgetting it.
TEST_F(GraphDialogs, SurfaceLightSlidersAndRememberedLight) {
  testsupport::TempDir dir("surface-dialog");
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", dir.path().string());
  const std::string key = "SOFTWARE\\Company\\App\\pddll";
  frame_->Show();
  const PackedDib picture = ColourImage(40, 30, 24, std::vector<Rgb>(40 * 30, Rgb{120, 60, 30}));
  auto* dialog = new SurfaceDialog(frame_, picture, key);
  dialog->Show();
  // The pages open collapsed behind ">>".
  EXPECT_FALSE(dialog->Expanded());
  const int collapsed = dialog->GetSize().x;
  dialog->SetExpanded(true);
  EXPECT_TRUE(dialog->Expanded());
  EXPECT_GT(dialog->GetSize().x, collapsed);
  dialog->ChoosePage(1);
  EXPECT_EQ(dialog->Page(), 1);
  EXPECT_FALSE(dialog->View().lighting);
  EXPECT_FALSE(dialog->LightSlidersEnabled());
  EXPECT_EQ(dialog->LightText(0), "1.00");
  EXPECT_EQ(dialog->LightText(3), "20");
  dialog->MoveLightSlider(0, 25);  // off: ignored
  EXPECT_FLOAT_EQ(dialog->View().ambient, 1.0f);
  dialog->SetLighting(true);
  EXPECT_EQ(FilterSettingsStore(key).Read("3DDlg", "EnableLight"), 1);
  EXPECT_TRUE(dialog->LightSlidersEnabled());
  dialog->MoveLightSlider(0, 25);
  dialog->MoveLightSlider(1, 10);
  dialog->MoveLightSlider(5, 7);
  EXPECT_FLOAT_EQ(dialog->View().ambient, 0.25f);
  EXPECT_FLOAT_EQ(dialog->View().specular, 0.2f);
  EXPECT_FLOAT_EQ(dialog->View().light[2], 7.0f);
  EXPECT_EQ(dialog->LightText(0), "0.25");
  EXPECT_EQ(dialog->LightText(1), "0.20");
  EXPECT_EQ(dialog->LightText(5), "7");
  // The axis rulers: grey bands (0.46875 of white) appear only with them.
  const auto greyPixels = [&] {
    wxYield();
    const wxImage shot = dialog->Canvas().RenderImage();
    int n = 0;
    for (int y = 0; y < shot.GetHeight(); ++y)
      for (int x = 0; x < shot.GetWidth(); ++x)
        n += std::abs(shot.GetRed(x, y) - 120) <= 2 && shot.GetRed(x, y) == shot.GetGreen(x, y) &&
             shot.GetGreen(x, y) == shot.GetBlue(x, y);
    return shot.IsOk() ? n : -1;
  };
  ASSERT_EQ(greyPixels(), 0) << "no OpenGL context, or grey without rulers";
  dialog->SetAxes(true);
  EXPECT_EQ(FilterSettingsStore(key).Read("3DDlg", "Axis"), 1);
  EXPECT_GT(greyPixels(), 20);
  dialog->Destroy();

  auto* next = new SurfaceDialog(frame_, picture, key);
  EXPECT_TRUE(next->View().axes);
  EXPECT_TRUE(next->View().lighting);
  EXPECT_TRUE(next->View().trueColour);
  next->SetTrueColour(false);
  EXPECT_FALSE(next->View().lighting);
  EXPECT_FALSE(next->LightSlidersEnabled());
  EXPECT_EQ(FilterSettingsStore(key).Read("3DDlg", "EnableLight"), 1);
  next->SetLighting(false);
  EXPECT_EQ(FilterSettingsStore(key).Read("3DDlg", "EnableLight"), 0);
  next->Destroy();
}

}  // namespace
