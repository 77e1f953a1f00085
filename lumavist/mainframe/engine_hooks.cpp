/*
 * Answers the capture engine's callbacks from a shared set of services that can be replaced or
 * removed while calls are running. Each hook first takes its own reference to the current set and
 * returns at once when the part it needs is missing. The wait dialog alone crosses to the
 * user-interface thread, through a small hand-over record that both threads share.
 */
#include "mainframe/engine_hooks.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <wx/app.h>
#include <wx/thread.h>

#include "platform/clock.h"
#include "capture/camera_object.h"
#include "vondra/options.h"

namespace lumavist::mainframe {
namespace {

// Guards the pointer below, not the services it points to; it is released before a hook uses them.
std::mutex g_mutex;
std::shared_ptr<const EngineHookServices> g_services;

// Returning a shared pointer keeps the set alive for the whole hook call, even if it is
// uninstalled meanwhile.
std::shared_ptr<const EngineHookServices> Services() {
  std::lock_guard lock(g_mutex);
  return g_services;
}

struct WaitHandOver {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
};

}  // namespace

void InstallEngineHookServices(EngineHookServices services) {
  auto next = std::make_shared<const EngineHookServices>(std::move(services));
  std::lock_guard lock(g_mutex);
  g_services = std::move(next);
}

void UninstallEngineHookServices() {
  std::lock_guard lock(g_mutex);
  g_services.reset();
}

std::int32_t DemosaicMethodFor(std::int32_t option, std::uint8_t sixth) {
  if (option == 4) return 2;
  if (option == 1 && sixth == 8) return 1;
  return 0;
}

void FrameReadyHook() {
  const auto services = Services();
  if (!services || !services->liveFrame) return;
  if (auto frame = services->liveFrame->Acquire()) frame->OnFrameReady();
}

void ShowWaitDialog(std::int32_t milliseconds) {
  const auto services = Services();
  if (!services || !services->waitDialog) return;
  // Taken before the move to the other thread, so the dialog can count time spent in the queue.
  const std::uint32_t start = platform::GetTickCount();
  // On this thread the dialog must run directly: waiting for a queued call would block the loop
  // that has to run it.
  if (wxIsMainThread()) {
    services->waitDialog(milliseconds, start);
    return;
  }
  // Windows belong to the user-interface thread: run the dialog there and wait for it.
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (!app) return;
  // Shared ownership lets the queued call run after the waiting thread has given up and returned.
  auto handOver = std::make_shared<WaitHandOver>();
  app->CallAfter([services, handOver, milliseconds, start] {
    {
      std::lock_guard lock(handOver->mutex);
      // A dialog that has not started when the wait ends is skipped.
      if (handOver->abandoned) return;
    }
    // The mutex is not held while the dialog runs, otherwise the waiting thread could not
    // reacquire it at its time limit.
    services->waitDialog(milliseconds, start);
    std::lock_guard lock(handOver->mutex);
    handOver->finished = true;
    handOver->done.notify_all();
  });
  std::unique_lock lock(handOver->mutex);
  // With the default grace, 3000 gives a limit of 13000 ms; a negative duration counts as 0 and
  // gives 10000.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::max(milliseconds, 0)) + services->waitDialogGraceMs;
  if (!platform::CurrentClock().WaitFor(lock, handOver->done, limit, [&] { return handOver->finished; }))
    handOver->abandoned = true;
}

std::intptr_t DemosaicHook(std::int32_t first, std::uint32_t second, std::uint32_t third, void* fourth, void* fifth,
                           std::uint8_t sixth) {
  const auto services = Services();
  if (!services || !services->demosaic) return 0;
  // Stays 0 without a frame or camera, when drawing goes through Direct2D, or when the option
  // cannot be read.
  std::int32_t method = 0;
  if (services->liveFrame) {
    // The lease keeps the frame, and with it its camera, until the option is read.
    auto frame = services->liveFrame->Acquire();
    if (frame && frame->Camera() && !frame->DrawsThroughDirect2D()) {
      std::int32_t option = 0;
      if (SUCCEEDED(frame->Camera()->get_Option(VONDRA_OPTION_DEMOSAIC, &option)))
        method = DemosaicMethodFor(option, sixth);
    }
  }
  return services->demosaic(fourth, fifth, second, third, sixth, first, 0, method);
}

void* ResolutionListHook(void* camera, void* /*reserved*/, std::int32_t a, std::int32_t b) {
  const auto services = Services();
  if (!services || !services->resolutionList) return nullptr;
  const std::vector<RavekRoiRect> list = services->resolutionList(camera, a, b);
  if (list.empty()) return nullptr;
  // The engine receives a plain block, not the vector, which ends with this call. Three 16-byte
  // records need 48 bytes.
  void* block = services->allocate(list.size() * sizeof(RavekRoiRect));
  if (!block) return nullptr;
  std::memcpy(block, list.data(), list.size() * sizeof(RavekRoiRect));
  return block;
}

}  // namespace lumavist::mainframe
