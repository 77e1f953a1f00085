#include "frames/still_metadata.h"

#include <memory>

#include "capture/metadata_collect.h"
#include "capture/vondra_camera_facts.h"
#include "context/app_context.h"
#include "settings/profile.h"

namespace lumavist::frames {

capture::CaptureMetadata CollectStillMetadata(const AppContext& context, RavekCapture* session, std::int32_t kind,
                                              const RavekGrabInfo& grab, bool still) {
  capture::CaptureMetadata metadata{};
  capture::CollectContext ctx;
  ctx.model = &context.capture.metadata;
  ctx.still = still;
  ctx.currentTarget = context.settings.currentTarget == "NA" ? wxString() : context.settings.currentTarget;
  if (context.profile) ctx.imageType = context.profile->GetString("Settings", "ImageType", "Light Frame");
  // The session's camera object stays the engine's; it is only read here.
  std::unique_ptr<capture::LibraryCameraFacts> camera;
  if (kind == RAVEK_KIND_CAMERA_LIBRARY && session) camera = capture::VondraCameraFactsOf(ravek_get_interface(session, nullptr));
  ctx.libraryCamera = camera.get();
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
