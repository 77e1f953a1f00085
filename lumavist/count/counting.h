// Counting as the program uses it so far: the counting defaults the views share, filled
// from the profile at start-up.
#pragma once

#include <optional>

#include "settings/startup_settings.h"

namespace lumavist::count {

struct CountState {
  settings::CountDefaults defaults;
};

// A view's running segmentation, as the view's ROI commands reach it: counts again inside
// a rectangle of image pixels (left, top, right, bottom), or the whole image without one,
// and refreshes its result list.
class SegmentationCount {
 public:
  struct Rect {
    float left, top, right, bottom;
  };
  virtual ~SegmentationCount() = default;
  virtual void Recount(const std::optional<Rect>& roi) = 0;
};

// Refills the count result list (no result pane yet).
inline void FillCountResultList() {}

}  // namespace lumavist::count
