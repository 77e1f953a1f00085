// The four hooks the program hands the capture engine at its start, and what they reach
// of the program. The engine calls them on its own threads (the wait dialog hook too);
// none of them touches a window off the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/live_frame_slot.h"
#include "ravek/ravek.h"

namespace lumavist::mainframe {

// pixoran_demosaic(source, target, width, height, bits, bayer, 0, method) as the image-
// processing library exports it.
using PixoranDemosaicFn = std::intptr_t (*)(void* source, void* target, std::uint32_t second, std::uint32_t third,
                                            std::uint32_t sixth, std::int32_t first, std::int32_t zero,
                                            std::int32_t method);
// The camera pane's resolution list of a camera object (16-byte records).
using ResolutionListBuilder = std::function<std::vector<RavekRoiRect>(void* camera, std::int32_t a, std::int32_t b)>;
// Runs the modal wait dialog on the user-interface thread: duration and start tick.
using WaitDialogRunner = std::function<void(std::int32_t milliseconds, std::uint32_t startTick)>;

struct EngineHookServices {
  capture::LiveFrameSlot* liveFrame = nullptr;  // null: no frame gets the hooks
  PixoranDemosaicFn demosaic = nullptr;  // null until the image-processing library provides it
  ResolutionListBuilder resolutionList;  // empty: every list is empty
  WaitDialogRunner waitDialog;           // empty: the engine does not wait
  std::function<void*(std::size_t)> allocate = [](std::size_t n) { return ravek_malloc(n); };
  // How long an engine thread waits for the user-interface thread to run the wait dialog
  // beyond its duration; after that it goes on (the user-interface thread may be waiting
  // for the engine itself).
  std::uint32_t waitDialogGraceMs = 10000;
};

// Installs what the hooks reach (replacing what was there); Uninstall leaves them inert.
// The engine calls its hooks without a context of their own, so what they reach is held
// here for the one engine of the process.
void InstallEngineHookServices(EngineHookServices services);
void UninstallEngineHookServices();

// The demosaic method from the camera's option 18: 4 -> 2; 1 -> 1 when the sixth argument
// is 8; anything else 0.
std::int32_t DemosaicMethodFor(std::int32_t option, std::uint8_t sixth);

// The hooks.
void FrameReadyHook();
void ShowWaitDialog(std::int32_t milliseconds);
std::intptr_t DemosaicHook(std::int32_t first, std::uint32_t second, std::uint32_t third, void* fourth, void* fifth,
                           std::uint8_t sixth);
void* ResolutionListHook(void* camera, void* reserved, std::int32_t a, std::int32_t b);

}  // namespace lumavist::mainframe
