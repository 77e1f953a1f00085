// The open images that Stitch and HDR may combine, with the facts their result inherits.
#pragma once

#include <vector>

#include "compose/image_picks.h"

namespace lumavist {
struct AppContext;
}
namespace lumavist::view {
class ImageViewWindow;
}

namespace lumavist::mainframe {

struct OpenCandidates {
  std::vector<compose::PickEntry> entries;
  bool captured = false;   // every candidate is a capture with no file of its own
  double resolution = 0;   // the candidates' common resolution, 0 when they differ
};

// The image views among the open views, in their order.
std::vector<const view::ImageViewWindow*> OpenImageViews(const AppContext& context);
// The candidates among `views`: the first usable depth fixes the rest.
OpenCandidates StitchCandidates(const std::vector<const view::ImageViewWindow*>& views);

}  // namespace lumavist::mainframe
