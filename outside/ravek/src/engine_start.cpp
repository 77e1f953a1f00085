/*
 * Keeps the engine's start record and device watcher between ravek_init and ravek_fini, and calls
 * the program's hooks from that record. A hook call takes a shared pointer to the record under
 * g_mutex and runs after the lock is released, so the hook may call back into the engine and the
 * record stays alive meanwhile. ravek_fini goes in a fixed order: watcher, sessions, camera
 * libraries, then the record. The block functions share one layout, a size header in front of the
 * bytes the caller sees.
 */
#include "ravek/engine_start.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api/handles.h"
#include "camlib/vondra_source.h"
#include "hotplug/device_watcher.h"
#include "netcam/tarnelm_source.h"
#include "platform/message_sink.h"

namespace ravek {
namespace {

// Guards the start record, the events factory and the watcher.
std::mutex g_mutex;
// Non-null means the engine is started. The record is const once stored, so a reader can use its
// pointer without the lock.
std::shared_ptr<const EngineStart> g_start;
std::unique_ptr<DeviceEvents> (*g_eventsFactory)() = &MakeUdevEvents;
// Started with the engine when the program has a main window to tell.
std::unique_ptr<DeviceWatcher> g_watcher;

// A null text becomes an empty one, and the copy lets the program free its own after ravek_init.
std::u16string CopyText(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

std::shared_ptr<EngineStart> CopyRecord(const RavekInitParams& p) {
  auto s = std::make_shared<EngineStart>();
  s->profileRoot = p.profileRoot;
  s->company = CopyText(p.company);
  s->application = CopyText(p.application);
  s->version = CopyText(p.version);
  s->cameraLibrary = CopyText(p.cameraLibrary);
  s->networkLibrary = CopyText(p.networkLibrary);
  s->msgCameraEvent = p.msgCameraEvent;
  s->msgSizeChanged = p.msgSizeChanged;
  s->msgCaptureState = p.msgCaptureState;
  s->msgDarkFieldProgress = p.msgDarkFieldProgress;
  s->msgFlatFieldProgress = p.msgFlatFieldProgress;
  s->msgFrameShown = p.msgFrameShown;
  s->msgStillReady = p.msgStillReady;
  s->msgDeviceStatus = p.msgDeviceStatus;
  s->msgDeviceListChanged = p.msgDeviceListChanged;
  s->astronomy = p.astronomy != 0;
  s->networkCameras = p.networkCameras != 0;
  s->gige = p.gige != 0;
  s->uvc = p.uvc != 0;
  s->mainWindow = p.mainWindow;
  s->direct2D = p.direct2D != 0;
  s->rgbGain = p.rgbGain != 0;
  s->enumName = p.enumName != 0;
  // The hooks are taken as plain pointers and must stay callable until ravek_fini is done.
  s->dorvil = p.dorvil;
  s->frameReady = p.frameReady;
  s->waitDialog = p.waitDialog;
  s->demosaic = p.demosaic;
  s->resolutionList = p.resolutionList;
  return s;
}

}  // namespace

std::shared_ptr<const EngineStart> CurrentStart() {
  std::lock_guard lock(g_mutex);
  return g_start;
}

void CallFrameReady() {
  if (auto s = CurrentStart(); s && s->frameReady) s->frameReady();
}

void CallWaitDialog(std::int32_t milliseconds) {
  if (auto s = CurrentStart(); s && s->waitDialog) s->waitDialog(milliseconds);
}

// An empty result means there is no record or no hook, which keeps it apart from a 0 that the hook
// itself returned.
std::optional<std::intptr_t> CallDemosaic(std::int32_t first, std::uint32_t second, std::uint32_t third, void* fourth,
                                          void* fifth, std::uint8_t sixth) {
  auto s = CurrentStart();
  if (!s || !s->demosaic) return std::nullopt;
  return s->demosaic(first, second, third, fourth, fifth, sixth);
}

std::vector<RavekRoiRect> CallResolutionList(void* camera, std::int32_t a, std::int32_t b) {
  std::vector<RavekRoiRect> list;
  auto s = CurrentStart();
  if (!s || !s->resolutionList) return list;
  // The hook's block must come from ravek_malloc: its length is read from the header, and
  // FreeBlock steps back over that header.
  void* block = s->resolutionList(camera, nullptr, a, b);
  if (!block) return list;
  // The division drops an incomplete last entry, so a block of three and a half rectangles gives
  // three.
  list.resize(BlockSize(block) / sizeof(RavekRoiRect));
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!list.empty()) std::memcpy(list.data(), block, list.size() * sizeof(RavekRoiRect));
  FreeBlock(block);
  return list;
}

bool PostDeviceListChanged(std::uint32_t code) {
  auto s = CurrentStart();
  if (!s || !s->mainWindow) return false;
  return platform::PostToTarget(s->mainWindow, s->msgDeviceListChanged, code, 0) != FALSE;
}

// Null brings back the udev source. The factory is used in ravek_init, so a watcher that already
// runs keeps its events.
void SetDeviceEventsFactory(std::unique_ptr<DeviceEvents> (*factory)()) {
  std::lock_guard lock(g_mutex);
  g_eventsFactory = factory ? factory : &MakeUdevEvents;
}

// Blocks carry their requested size in a header in front of them, aligned for any type.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

std::size_t BlockSize(const void* block) {
  if (!block) return 0;
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const unsigned char*>(block) - kBlockHeader, sizeof size);
  return size;
}

void FreeBlock(void* block) {
  if (block) std::free(static_cast<unsigned char*>(block) - kBlockHeader);
}

}  // namespace ravek

extern "C" {

// Returns S_OK for the first start, and S_FALSE when the engine already runs, in which case the
// earlier record stays in force.
HRESULT ravek_init(const RavekInitParams* params) {
  if (!params) return E_POINTER;
  auto start = ravek::CopyRecord(*params);
  std::unique_ptr<ravek::DeviceWatcher> watcher;
  {
    std::lock_guard lock(ravek::g_mutex);
    // Test and store happen under one lock, so of two calls at once just one starts the engine.
    if (ravek::g_start) return S_FALSE;
    if (start->mainWindow) watcher = std::make_unique<ravek::DeviceWatcher>(ravek::g_eventsFactory());
    ravek::g_start = std::move(start);
  }
  // Without udev the program still learns of the engine's own devices; it is not fatal.
  if (watcher) watcher->Start();
  std::lock_guard lock(ravek::g_mutex);
  ravek::g_watcher = std::move(watcher);
  return S_OK;
}

void ravek_fini(void) {
  std::unique_ptr<ravek::DeviceWatcher> watcher;
  {
    std::lock_guard lock(ravek::g_mutex);
    // Moved out so that the join below runs without g_mutex; an event callback waiting for that
    // mutex would otherwise block the join for good.
    watcher = std::move(ravek::g_watcher);
  }
  watcher.reset();  // joins its thread: no device message after this
  // Sessions the program did not free are stopped first, so no hook runs afterwards.
  ravek::FreeAllSessions();
  ravek::camlib::ReleaseLibrary();
  ravek::netcam::ReleaseLibrary();
  std::lock_guard lock(ravek::g_mutex);
  // The record goes last, since hooks and messages read it until the sessions are gone.
  ravek::g_start.reset();
}

void* ravek_malloc(std::size_t bytes) {
  // Without this test the sum with the header could wrap round to a tiny block. A request for 0
  // bytes still gives a usable pointer with size 0.
  if (bytes > SIZE_MAX - ravek::kBlockHeader) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(ravek::kBlockHeader + bytes));
  if (!raw) return nullptr;
  std::memcpy(raw, &bytes, sizeof bytes);
  return raw + ravek::kBlockHeader;
}

}  // extern "C"
