// The live window on a 20-megapixel simulated camera offering 30 frames a second: frames
// the camera made, frames the window was told of, and frames it painted, each a second,
// with every frame made but not painted counted, and the process's CPU time (user and
// system) per painted frame. Needs an X display (run under Xvfb); pin it to four cores
// with taskset to see the rate on four cores. Then the live window on the camera library's
// simulated 20-megapixel camera (VONDRA_SIMULATE=usb-20mp, as fast as it reads) against a
// minimal host of the library that only counts its pushed frames, interleaved: "ratio" is
// the median of the pairs' painted / host rates.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/init.h>

#include "context/app_context.h"
#include "frames/video_frame.h"
#include "platform/heap_tuning.h"
#include "platform/utf16.h"
#include "ratio_report.h"
#include "ravek/ravek.h"
#include "shell/shell_message.h"
#include "sim/sim_uvc.h"
#include "view/image_view_window.h"
#include "vondra/vondra.h"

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

std::mutex g_hostMutex;
std::vector<std::chrono::steady_clock::time_point> g_hostFrames;

void LiveWindowCameraLibrary(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string library = BENCH_CAMERA_LIBRARY;
  const std::u16string libraryWide(library.begin(), library.end());
  RavekInitParams p{};
  p.cameraLibrary = libraryWide.c_str();
  p.msgCameraEvent = capture::kMsgEngineCameraEvent;
  p.msgSizeChanged = capture::kMsgEngineSizeChanged;
  p.msgFrameShown = capture::kMsgEngineFrameShown;
  p.msgStillReady = capture::kMsgEngineStillReady;
  p.msgDeviceStatus = capture::kMsgEngineDeviceStatus;
  p.frameReady = [] {};
  ravek_init(&p);
  RavekDeviceEntry* list = ravek_enum_device();
  std::u16string cameraId;
  for (const RavekDeviceEntry* e = list; e && e->id; ++e)
    if (e->kind == RAVEK_KIND_CAMERA_LIBRARY && cameraId.empty()) cameraId = e->id;
  ravek_free_dsvi(list);
  if (cameraId.empty()) {
    state.SkipWithError("the library's simulated camera is not listed (VONDRA_SIMULATE=usb-20mp)");
    ravek_fini();
    return;
  }
  AppContext context;
  auto* parent = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1600, 1000));
  parent->Show();
  constexpr auto kWindow = std::chrono::seconds(4);
  std::vector<double> ours, peer, ratios;
  for (auto _ : state) {
    // The window: opened, settled on its first painted frames, then painted frames counted.
    auto* frame = new frames::CVideoFrame(parent, context, {});
    frame->OpenDevice({wxString::FromUTF8(platform::Utf16ToUtf8(cameraId)), "20 MP", RAVEK_KIND_CAMERA_LIBRARY, 0, 0});
    Pump();
    view::ImageViewWindow* v = frame->LiveView();
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until && frame->Paints() < 3;) {
      Pump();
      v->Update();
    }
    const bool settled = frame->Paints() >= 3;
    const std::uint64_t paintedBefore = frame->Paints();
    auto begin = Clock::now();
    while (settled && Clock::now() - begin < kWindow) {
      Pump();
      v->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double oursFps = static_cast<double>(frame->Paints() - paintedBefore) /
                           std::chrono::duration<double>(Clock::now() - begin).count();
    frame->Destroy();
    for (int i = 0; i < 10; ++i) {
      Pump();
      wxTheApp->ProcessIdle();
    }
    if (!settled) {
      state.SkipWithError("the live window painted no frames within 60 s");
      break;
    }
    // The host: frames pushed within the same time, after its first two.
    {
      std::lock_guard lock(g_hostMutex);
      g_hostFrames.clear();
    }
    HVondra h = Vondra_Open(reinterpret_cast<const vondra_char16*>(cameraId.c_str()));
    const auto count = [](const void*, const VondraFrameInfo*, int, void*) {
      std::lock_guard lock(g_hostMutex);
      g_hostFrames.push_back(Clock::now());
    };
    if (!h || FAILED(Vondra_StartPushModeV4(h, count, nullptr, [](unsigned, void*) {}, nullptr))) {
      if (h) Vondra_Close(h);
      state.SkipWithError("the minimal host did not start the camera");
      break;
    }
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(g_hostMutex);
      if (g_hostFrames.size() >= 2 && g_hostFrames.back() - g_hostFrames[1] >= kWindow) break;
    }
    Vondra_Stop(h);
    Vondra_Close(h);
    double peerFps = 0;
    {
      std::lock_guard lock(g_hostMutex);
      if (g_hostFrames.size() >= 3)
        peerFps = static_cast<double>(g_hostFrames.size() - 2) /
                  std::chrono::duration<double>(g_hostFrames.back() - g_hostFrames[1]).count();
    }
    if (peerFps <= 0) {
      state.SkipWithError("the minimal host got no frames within 60 s");
      break;
    }
    ours.push_back(oursFps);
    peer.push_back(peerFps);
    ratios.push_back(oursFps / peerFps);
  }
  parent->Destroy();
  for (int i = 0; i < 10; ++i) {
    Pump();
    wxTheApp->ProcessIdle();
  }
  ravek_fini();
  state.counters["displayed_fps"] = bench::MedianOf(ours);
  state.counters["host_fps"] = bench::MedianOf(peer);
  state.counters["ratio"] = bench::MedianOf(ratios);
}
BENCHMARK(LiveWindowCameraLibrary)->Iterations(7)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The camera library reads its simulated cameras as it loads, before main: started
  // again with the variable set when it is not.
  if (!std::getenv("VONDRA_SIMULATE")) {
    setenv("VONDRA_SIMULATE", "usb-20mp", 1);
    execv("/proc/self/exe", argv);
  }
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
