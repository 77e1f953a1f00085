// The histogram pane beside a simulated camera of the camera library: attached, it shows the
// camera's live histograms (the first announces the format, the next are drawn); hiding or
// pausing the pane stops them, showing or resuming starts them again; kind 0 stops them and
// keeps the last one; any other call empties the pane. Still counts drive the tool bar's
// enable rules, zoom, pan, the options kept in the profile, and the export file.
#include <gtest/gtest.h>

#include "office/workbook.h"

#include <chrono>
#include <numeric>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <fstream>
#include <sstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "processing/histogram_pane.h"
#include "settings/profile.h"
#include "testsupport/temp_dir.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"
#include "testsupport/scoped_env.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace {

using namespace lumavist::processing;

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    wxYield();
    wxMilliSleep(5);
  }
  return true;
}

TEST(HistogramPane, LiveHistogramsOfASimulatedCamera) {
  // Read by the library once a process, at the first enumeration.
  testsupport::ScopedEnv simulate{"VONDRA_SIMULATE", "usb/fps=30"};
  HVondra camera = Vondra_Open(nullptr);
  ASSERT_NE(camera, nullptr);
  // Push mode: every frame is taken, so the pipeline never waits for a pull.
  ASSERT_GE(Vondra_StartPushMode(camera, [](const void*, const VondraImageHeader*, int, void*) {}, nullptr), 0);
  int width = 0, height = 0;
  ASSERT_GE(Vondra_get_FinalSize(camera, &width, &height), 0);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "histogram");
  auto* pane = new HistogramPaneWindow(frame, wxID_ANY);
  frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  frame->GetSizer()->Add(pane, 1, wxEXPAND);
  frame->Show();
  PumpUntil([&] { return pane->IsShownOnScreen(); }, std::chrono::seconds(5));
  pane->AttachCamera(camera, 1);
  EXPECT_EQ(pane->AttachedCamera(), camera);
  ASSERT_TRUE(PumpUntil([&] { return pane->Shown().depth != 0; }, std::chrono::seconds(30)));
  const auto& shown = pane->Shown();
  EXPECT_EQ(shown.depth, 8u);
  ASSERT_EQ(shown.counts.size(), shown.mono ? 256u : 768u);
  // Every pixel of the frame counted once per channel.
  const std::uint64_t red = std::accumulate(shown.counts.begin(), shown.counts.begin() + 256, std::uint64_t{0});
  EXPECT_EQ(red, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));

  // Histograms stop arriving once the callback is removed; a call already under way may
  // still land, so the count is taken after a settling pause.
  const auto receivedSettled = [&] {
    PumpUntil([] { return false; }, std::chrono::seconds(0));
    wxMilliSleep(300);
    wxYield();
    return pane->Live().Received();
  };
  const auto stillStopped = [&](std::uint64_t received) {
    for (int i = 0; i < 10; ++i) {
      wxMilliSleep(60);
      wxYield();
    }
    return pane->Live().Received() == received;
  };
  const auto flowing = [&] {
    const std::uint64_t from = pane->Live().Received();
    return PumpUntil([&] { return pane->Live().Received() > from + 2; }, std::chrono::seconds(30));
  };
  // Hidden: the camera stops sending; shown again: it sends again.
  pane->Hide();
  EXPECT_FALSE(pane->IsPaneShown());
  EXPECT_TRUE(stillStopped(receivedSettled()));
  pane->Show();
  EXPECT_TRUE(pane->IsPaneShown());
  EXPECT_TRUE(flowing());
  // Paused: the last histogram stays; hiding and showing keeps the pause; resuming sends.
  ASSERT_TRUE(pane->CommandEnabled(kCmdHistPause));
  pane->RunCommand(kCmdHistPause);
  EXPECT_TRUE(pane->Paused());
  EXPECT_TRUE(pane->Tools()->GetToolToggled(kCmdHistPause));
  EXPECT_TRUE(stillStopped(receivedSettled()));
  EXPECT_EQ(pane->Shown().depth, 8u);
  pane->Hide();
  pane->Show();
  EXPECT_TRUE(pane->Paused());
  EXPECT_TRUE(stillStopped(receivedSettled()));
  pane->RunCommand(kCmdHistPause);
  EXPECT_FALSE(pane->Paused());
  EXPECT_TRUE(flowing());
  // Kind 0: the camera stops sending, the pane keeps the last histogram.
  pane->AttachCamera(camera, 0);
  EXPECT_EQ(pane->AttachedCamera(), nullptr);
  EXPECT_EQ(pane->Shown().depth, 8u);
  // Attached again, then a call of another kind: the pane empties.
  pane->AttachCamera(camera, 1);
  pane->AttachCamera(nullptr, -1);
  EXPECT_EQ(pane->AttachedCamera(), nullptr);
  EXPECT_EQ(pane->Shown().depth, 0u);
  Vondra_GetHistogramV2(camera, nullptr, nullptr);
  Vondra_Stop(camera);
  Vondra_Close(camera);
  frame->Destroy();
  wxYield();
}

struct PaneFixture {
  PaneFixture(const lumavist::settings::Profile* profile = nullptr) {
    frame = new wxFrame(nullptr, wxID_ANY, "histogram", wxDefaultPosition, wxSize(600, 300));
    pane = new HistogramPaneWindow(frame, wxID_ANY, profile);
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->GetSizer()->Add(pane, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
    PumpUntil([&] { return pane->IsShownOnScreen() && pane->Ctrl().GetClientSize().x > 200; }, std::chrono::seconds(5));
  }
  ~PaneFixture() {
    frame->Destroy();
    wxYield();
  }
  wxFrame* frame = nullptr;
  HistogramPaneWindow* pane = nullptr;
};

TEST(HistogramPane, ToolBarFollowsTheHistogramAndTheZoom) {
  PaneFixture f;
  HistogramPaneWindow& pane = *f.pane;
  const std::int32_t dataCommands[] = {kCmdHistZoomInX, kCmdHistZoomInY, kCmdHistReset, kCmdHistPause,
                                       kCmdHistExport};
  // Without a histogram only the options can be chosen.
  for (std::int32_t id : dataCommands) EXPECT_FALSE(pane.CommandEnabled(id)) << id;
  EXPECT_TRUE(pane.CommandEnabled(kCmdHistOptions));
  EXPECT_FALSE(pane.Tools()->GetToolEnabled(kCmdHistExport));

  std::vector<std::uint32_t> counts(256);
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::uint32_t>(i);
  pane.SetHistogramData(8, true, counts);
  for (std::int32_t id : dataCommands) EXPECT_TRUE(pane.CommandEnabled(id)) << id;
  EXPECT_TRUE(pane.Tools()->GetToolEnabled(kCmdHistExport));
  EXPECT_FALSE(pane.CommandEnabled(kCmdHistZoomOutX));  // at 100 %
  // Zoomed in to the maximum on X: zoom in off, zoom out on; Y untouched.
  int steps = 0;
  while (pane.CommandEnabled(kCmdHistZoomInX) && steps < 50) {
    pane.RunCommand(kCmdHistZoomInX);
    ++steps;
  }
  EXPECT_EQ(steps, 12);
  EXPECT_EQ(pane.Ctrl().Zoom().zoomX, kHistogramZoomMax);
  EXPECT_FALSE(pane.Tools()->GetToolEnabled(kCmdHistZoomInX));
  EXPECT_TRUE(pane.Tools()->GetToolEnabled(kCmdHistZoomOutX));
  EXPECT_TRUE(pane.CommandEnabled(kCmdHistZoomInY));
  pane.RunCommand(kCmdHistZoomOutX);
  EXPECT_EQ(pane.Ctrl().Zoom().zoomX, 6666);
  pane.RunCommand(kCmdHistReset);
  EXPECT_EQ(pane.Ctrl().Zoom().zoomX, 100);
  EXPECT_EQ(pane.Ctrl().Zoom().scrollX, 0);

  // The tips name the axis of each zoom button.
  EXPECT_EQ(pane.Tools()->GetToolShortHelp(kCmdHistZoomInX), "X " + lumavist::ui::UiText("ids_zoomin"));
  EXPECT_EQ(pane.Tools()->GetToolShortHelp(kCmdHistZoomOutY), "Y " + lumavist::ui::UiText("ids_zoomout"));
  EXPECT_EQ(pane.Tools()->GetToolShortHelp(kCmdHistReset), lumavist::ui::UiText("ids_pb11"));
  EXPECT_FALSE(lumavist::ui::UiText("ids_zoomin").empty());

  // A block shorter than its depth says empties the pane instead of being read past.
  pane.SetHistogramData(10, false, counts);
  EXPECT_EQ(pane.Shown().depth, 0u);
  EXPECT_FALSE(pane.CommandEnabled(kCmdHistExport));
}

TEST(HistogramPane, DragPansTheZoomedPlot) {
  PaneFixture f;
  HistogramCtrl& ctrl = f.pane->Ctrl();
  f.pane->SetHistogramData(8, true, std::vector<std::uint32_t>(256, 3));
  const auto send = [&](wxEventType type, int x, int y) {
    wxMouseEvent e(type);
    e.SetPosition({x, y});
    e.SetEventObject(&ctrl);
    ctrl.GetEventHandler()->ProcessEvent(e);
  };
  const HistogramLayout layout = ctrl.PlotLayout();
  const int x = (layout.plot.left + layout.plot.right) / 2, y = (layout.plot.top + layout.plot.bottom) / 2;
  // Not zoomed: a drag moves nothing.
  send(wxEVT_LEFT_DOWN, x, y);
  send(wxEVT_MOTION, x - 30, y);
  send(wxEVT_LEFT_UP, x - 30, y);
  EXPECT_EQ(ctrl.Zoom().scrollX, 0);
  f.pane->RunCommand(kCmdHistZoomInX);
  f.pane->RunCommand(kCmdHistZoomInY);
  const HistogramZoom before = ctrl.Zoom();
  send(wxEVT_LEFT_DOWN, x, y);
  send(wxEVT_MOTION, x - 30, y + 10);
  send(wxEVT_LEFT_UP, x - 30, y + 10);
  // Dragging left shows levels further right; dragging down shows higher counts.
  EXPECT_EQ(ctrl.Zoom().scrollX, before.scrollX + 30);
  EXPECT_EQ(ctrl.Zoom().scrollY, before.scrollY + 10);
  // Far beyond the end: held at the scroll limit.
  send(wxEVT_LEFT_DOWN, x, y);
  send(wxEVT_LEFT_UP, x - 5000, y);
  EXPECT_EQ(ctrl.Zoom().scrollX, layout.plot.Width() * 150 / 100 - layout.plot.Width());
}

TEST(HistogramPane, OptionsAreKeptAndChangeTheScale) {
  testsupport::TempDir dir{"histogram-pane"};
  testsupport::ScopedEnv hkcu{"VONDRA_HKCU_DIR", (dir.path() / "hkcu").string()};
  const lumavist::settings::Profile profile{"Software\\Varnoth\\Lumavist\\Lumavist"};
  std::vector<std::uint32_t> counts(256, 0);
  counts[10] = 100;
  counts[20] = 10;
  {
    PaneFixture f(&profile);
    HistogramCtrl& ctrl = f.pane->Ctrl();
    // Logarithmic and no statistics line without stored options.
    EXPECT_FALSE(ctrl.Linear());
    EXPECT_FALSE(ctrl.ShowStats());
    f.pane->SetHistogramData(8, true, counts);
    const int bottom = ctrl.PlotLayout().plot.bottom, height = ctrl.PlotLayout().plot.Height();
    EXPECT_EQ(ctrl.Curves()[0][20].y, static_cast<int>(bottom - height * 1.0 / 2.0 - 1));  // log 10 of log 100
    EXPECT_TRUE(ctrl.StatisticsText().empty());

    HistogramOptionDialog dialog(f.frame, ctrl.Linear(), ctrl.ShowStats());
    EXPECT_EQ(dialog.Scale()->GetSelection(), 1);
    EXPECT_EQ(dialog.Scale()->GetString(0), lumavist::ui::UiText("ids_linear"));
    EXPECT_FALSE(dialog.Stats()->GetValue());
    dialog.Scale()->SetSelection(0);
    dialog.Stats()->SetValue(true);
    f.pane->ApplyOptions(dialog.Linear(), dialog.ShowStats());
    EXPECT_TRUE(ctrl.Linear());
    // Linear: a tenth of the highest count is a tenth of the height (MulDiv rounding).
    // The statistics strip now takes the top of the plot.
    const int statsHeight = ctrl.PlotLayout().plot.Height();
    EXPECT_LT(statsHeight, height);
    EXPECT_EQ(ctrl.Curves()[0][20].y, bottom - (statsHeight * 10 + 50) / 100 - 1);
    EXPECT_EQ(ctrl.StatisticsText().rfind(lumavist::ui::UiText("ids_smax").utf8_string() + ": 20;", 0), 0u)
        << ctrl.StatisticsText();
  }
  EXPECT_EQ(profile.GetUInt("Histogram", "Linear", 7), 1u);
  EXPECT_EQ(profile.GetUInt("Histogram", "Var", 7), 1u);
  PaneFixture again(&profile);
  EXPECT_TRUE(again.pane->Ctrl().Linear());
  EXPECT_TRUE(again.pane->Ctrl().ShowStats());
}

TEST(HistogramPane, ExportWritesTheShownHistogram) {
  testsupport::TempDir dir{"histogram-export"};
  PaneFixture f;
  const wxString path = wxString::FromUTF8((dir.path() / "h.txt").string());
  EXPECT_FALSE(f.pane->ExportTo(path));  // nothing shown
  std::vector<std::uint32_t> counts(3 * 4096);
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::uint32_t>(i % 4096 + i / 4096 * 100000);
  f.pane->SetHistogramData(12, false, counts);
  ASSERT_TRUE(f.pane->ExportTo(path));
  std::ifstream in((dir.path() / "h.txt").string(), std::ios::binary);
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::uint32_t level = 0, r = 0, g = 0, b = 0;
    ASSERT_TRUE(fields >> level >> r >> g >> b) << line;
    EXPECT_EQ(level, n);
    EXPECT_EQ(r, n);
    EXPECT_EQ(g, n + 100000);
    EXPECT_EQ(b, n + 200000);
    ++n;
  }
  EXPECT_EQ(n, 4096u);
  // By the ending: a workbook whose row for level 7 holds the three counts.
  ASSERT_TRUE(f.pane->ExportTo(wxString::FromUTF8((dir.path() / "h.xlsx").string())));
  const office::Workbook book = office::Workbook::Open((dir.path() / "h.xlsx").string());
  EXPECT_EQ(book.GetRange(0, office::ParseRange("A9", "D9")),
            (std::vector<std::vector<std::string>>{{"7", "7", "100007", "200007"}}));
  // A folder that cannot be written: nothing breaks; the text form has no reason to give, the
  // workbook's writer gives one for the pane's box.
  std::string why;
  EXPECT_FALSE(f.pane->ExportTo(wxString::FromUTF8((dir.path() / "missing" / "h.txt").string()), &why));
  EXPECT_EQ(why, "");
  EXPECT_FALSE(f.pane->ExportTo(wxString::FromUTF8((dir.path() / "missing" / "h.xlsx").string()), &why));
  EXPECT_NE(why, "");
}

TEST(HistogramPane, FirstLiveHistogramSetsTheFormatTheSecondIsDrawn) {
  PaneFixture f;
  HistogramCtrl& ctrl = f.pane->Ctrl();
  ctrl.SetLiveSource(true);
  ctrl.SetFormat(1, true, true);  // provisional, as for a camera whose output is wider than 8 bits
  std::vector<std::uint32_t> counts(1024, 2);
  LiveHistogramBuffers::Callback(counts.data(), 10 | 0x8000, &ctrl.Live());
  ASSERT_TRUE(PumpUntil([&] { return ctrl.Bits() == 10; }, std::chrono::seconds(10)));
  EXPECT_TRUE(ctrl.Mono());
  EXPECT_EQ(ctrl.CurrentBuffer(), nullptr);  // the first histogram is not drawn
  counts[5] = 99;
  LiveHistogramBuffers::Callback(counts.data(), 10 | 0x8000, &ctrl.Live());
  ASSERT_TRUE(PumpUntil([&] { return ctrl.CurrentBuffer() != nullptr; }, std::chrono::seconds(10)));
  EXPECT_EQ(ctrl.CurrentBuffer()->at(5), 99u);
  // Once no camera is attached, a message still queued from it changes nothing.
  ctrl.SetLiveSource(false);
  LiveHistogramBuffers::Callback(counts.data(), 12, &ctrl.Live());
  for (int i = 0; i < 5; ++i) wxYield();
  EXPECT_EQ(ctrl.Bits(), 10u);
}

}  // namespace
