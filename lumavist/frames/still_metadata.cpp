/*
 * Gathers the facts about a grabbed picture into one CaptureMetadata. The user's fields, the
 * current target and the image type go into a collect context; the kind of the source decides
 * which camera reader is built over the open session, and the engine's grab information supplies
 * exposure, gain, time stamp and sequence. CollectImageMetadata then fills the result from all of
 * it in one call.
 */
#include "frames/still_metadata.h"

#include <memory>

#include "capture/engine_camera_facts.h"
#include "capture/metadata_collect.h"
#include "capture/vondra_camera_facts.h"
#include "context/app_context.h"
#include "settings/profile.h"

namespace lumavist::frames {

capture::CaptureMetadata CollectStillMetadata(const AppContext& context, RavekCapture* session,
                                              const StillSource& source, const RavekGrabInfo& grab, bool still) {
  capture::CaptureMetadata metadata{};
  capture::CollectContext ctx;
  ctx.model = &context.capture.metadata;
  ctx.still = still;
  // A stored target of "NA" means no target, so it is passed on as an empty string.
  ctx.currentTarget = context.settings.currentTarget == "NA" ? wxString() : context.settings.currentTarget;
  if (context.profile) ctx.imageType = context.profile->GetString("Settings", "ImageType", "Light Frame");
  // The session's camera object stays the engine's; it is only read here.
  std::unique_ptr<capture::LibraryCameraFacts> camera;
  std::unique_ptr<capture::NetworkCameraFacts> network;
  std::unique_ptr<capture::V4l2CameraFacts> uvc;
  if (session && source.kind == RAVEK_KIND_CAMERA_LIBRARY) {
    camera = capture::VondraCameraFactsOf(ravek_get_interface(session, nullptr));
  } else if (session && source.kind == RAVEK_KIND_NETWORK_CAMERA) {
    // The engine's camera is the network library's handle; the program bound the library.
    const shell::NetworkLibraryEntryPoints& lib = context.startup.network;
    capture::NetworkLibraryCalls calls;
    calls.getPara = reinterpret_cast<decltype(calls.getPara)>(lib.Get("get_Para"));
    calls.getChrome = reinterpret_cast<decltype(calls.getChrome)>(lib.Get("get_Chrome"));
    calls.getDevice = reinterpret_cast<decltype(calls.getDevice)>(lib.Get("get_Device"));
    network = std::make_unique<capture::NetworkLibraryFacts>(calls, ravek_get_interface(session, nullptr));
  } else if (session && source.kind == RAVEK_KIND_UVC) {
    uvc = std::make_unique<capture::EngineUvcFacts>(session, source.name, source.family);
  }
  // At most one of the three is set; without a session, or for another kind, all stay null. The
  // context only borrows them, so their owners are declared at function level to outlive the
  // collect call below.
  ctx.libraryCamera = camera.get();
  ctx.networkCamera = network.get();
  ctx.v4l2Camera = uvc.get();
  capture::GrabFacts facts;
  facts.validity = grab.flag;
  facts.timeStamp = grab.timestamp;
  facts.sequence = grab.seq;
  facts.exposureMicroseconds = grab.exposureUs;
  facts.gain = grab.gain;
  capture::CollectImageMetadata(ctx, &metadata, &facts);
  return metadata;
}

}  // namespace lumavist::frames
