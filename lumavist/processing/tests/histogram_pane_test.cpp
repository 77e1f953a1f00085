// The histogram pane beside a simulated camera of the camera library: attached, it shows the
// camera's live histograms (the first announces the format, the next are drawn); kind 0
// stops them and keeps the last one; any other call empties the pane.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "processing/histogram_pane.h"
#include "testsupport/scoped_env.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace {

using lumavist::processing::HistogramPaneWindow;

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
  ASSERT_GE(Vondra_StartPullModeWithCallback(camera, nullptr, nullptr), 0);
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

}  // namespace
