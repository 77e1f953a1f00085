// The live window on a 20-megapixel simulated camera offering 30 frames a second: frames
// the camera made, frames the window was told of, and frames it painted, each a second,
// with every frame made but not painted counted, and the process's CPU time (user and
// system) per painted frame. Needs an X display (run under Xvfb); pin it to four cores
// with taskset to see the rate on four cores.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/init.h>

#include "context/app_context.h"
#include "frames/video_frame.h"
#include "platform/heap_tuning.h"
#include "ravek/ravek.h"
#include "shell/shell_message.h"
#include "sim/sim_uvc.h"
#include "view/image_view_window.h"

namespace {

using namespace lumavist;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Pump() {
  shell::ShellMessageRouter::Queue().Pump();
  wxTheApp->ProcessPendingEvents();
  wxYield();
}

void LiveWindowTwentyMegapixels(benchmark::State& state) {
  const auto fps = static_cast<std::uint32_t>(state.range(0));
  const auto path = static_cast<view::DrawPath>(state.range(1));
  platform::MessageQueue mainQueue;
  RavekInitParams p{};
  p.msgCameraEvent = capture::kMsgEngineCameraEvent;
  p.msgSizeChanged = capture::kMsgEngineSizeChanged;
  p.msgFrameShown = capture::kMsgEngineFrameShown;
  p.msgStillReady = capture::kMsgEngineStillReady;
  p.msgDeviceStatus = capture::kMsgEngineDeviceStatus;
  p.uvc = 1;
  p.frameReady = [] {};
  ravek_init(&p);
  ravek::sim::SimUvcConfig c;
  c.sizes = {{5472, 3648}};
  c.fps = fps;
  const std::string id = ravek::sim::Attach(c);

  AppContext context;
  auto* parent = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1600, 1000));
  parent->Show();
  auto* frame = new frames::CVideoFrame(parent, context, {});
  frame->OpenDevice({wxString::FromUTF8(id), "20 MP", RAVEK_KIND_UVC, 0, 0});
  Pump();
  view::ImageViewWindow* v = frame->LiveView();
  v->SetDrawPath(path);
  // Settle: the first frames painted at the fit zoom (the scene of a large picture is made
  // once first, which takes a while on a busy machine). A row whose window never paints a
  // frame says so instead of reporting rates of nothing.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until && (frame->FramesAnnounced() < 3 || frame->Paints() < 3);) {
    Pump();
    v->Update();
  }
  const bool settled = frame->FramesAnnounced() >= 3 && frame->Paints() >= 3;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1); std::chrono::steady_clock::now() < until;)
    Pump();

  std::uint64_t made = 0, announced = 0, painted = 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    if (!settled) {
      state.SkipWithError("the live window painted no frames within 60 s");
      break;
    }
    const std::uint64_t madeBefore = ravek::sim::FramesMade(id);
    const std::uint64_t announcedBefore = frame->FramesAnnounced();
    const std::uint64_t paintedBefore = frame->Paints();
    const double cpuBefore = CpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(5)) {
      Pump();
      v->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cpu += CpuSeconds() - cpuBefore;
    made += ravek::sim::FramesMade(id) - madeBefore;
    announced += frame->FramesAnnounced() - announcedBefore;
    painted += frame->Paints() - paintedBefore;
  }
  frame->Destroy();
  parent->Destroy();
  for (int i = 0; i < 10; ++i) {
    Pump();
    wxTheApp->ProcessIdle();
  }
  ravek::sim::Detach(id);
  ravek_fini();
  if (!settled || seconds <= 0) return;
  state.counters["offered_fps"] = static_cast<double>(made) / seconds;
  state.counters["announced_fps"] = static_cast<double>(announced) / seconds;
  state.counters["displayed_fps"] = static_cast<double>(painted) / seconds;
  state.counters["undisplayed"] = static_cast<double>(made > painted ? made - painted : 0);
  state.counters["cpu_ms_per_displayed"] = painted ? cpu * 1000 / static_cast<double>(painted) : 0;
}
BENCHMARK(LiveWindowTwentyMegapixels)
    ->ArgsProduct({{30}, {0, 1}})
    ->ArgNames({"fps", "graphics_context"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // As the program does at start-up.
  platform::KeepLargeBlocksInHeap();
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
