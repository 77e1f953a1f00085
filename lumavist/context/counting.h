// Counting as the program uses it so far: the counting defaults the views share, filled
// from the profile at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/packed_dib.h"
#include "settings/startup_settings.h"

class wxWindow;

namespace lumavist::count {

class SegmentationCount;

// A manual-count category as remembered between views: no marks.
struct RememberedCategory {
  std::string name;  // UTF-8
  std::uint32_t colour = 0;
  std::uint8_t size = 3;
  std::uint8_t shape = 0;
};

struct CountState {
  settings::CountDefaults defaults;
  // The segmentation engine: starts an automatic count of an image with the counting
  // defaults; null (or a null answer) when no count can run. Unset while the program has
  // no engine, so StartSegmentation does nothing.
  std::function<std::unique_ptr<SegmentationCount>(const image::PackedDib&, const settings::CountDefaults&)> start;
  // The categories of the last list a manual count handed back; a view with none starts
  // with these.
  std::vector<RememberedCategory> rememberedManual;
  // Told of every image or live view that becomes active (the open manual count follows).
  std::function<void(wxWindow* view)> viewActivated;
  wxWindow* manualWindow = nullptr;  // the open manual count window, at most one
  wxWindow* manualView = nullptr;    // the view that window counts on
  // Told when a view's count results changed or its count ended (the result pane reloads
  // when it shows that view).
  std::function<void(wxWindow* view)> resultsChanged;
  // Told of every view that becomes active (the result pane shows a still image view's
  // count, and nothing for a live view).
  std::function<void(wxWindow* view)> resultViewActivated;
};

// How a count is drawn into the image: the label method (0 inverted, 1 in the class's
// label colour, 2 only the selected objects' ids) and type (0 id, 1 area, 2 perimeter,
// both times the unit factor), with the selected object ids.
struct RenderStyle {
  std::int32_t labelMethod = 0;
  std::int32_t labelType = 0;
  double unitFactor = 1;
  std::int32_t decimals = 2;
  std::vector<std::int32_t> selected;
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
  // The colour at an image pixel (row from the top) in levels: red, green, blue, or with
  // `hsv` hue, saturation, value; averaged over a square of 1, 3 or 5 pixels a side
  // (`averaging` 0, 1, 2) cut to the image. A negative first value off the image.
  virtual std::array<std::int32_t, 3> ValuesAt(std::int32_t, std::int32_t, bool /*hsv*/, std::int32_t /*averaging*/) const {
    return {-1, -1, -1};
  }
  // The counts of every level 0..level maximum of the whole image, red (value) first, then
  // green (saturation), then blue (hue); empty when not known.
  virtual std::array<std::vector<std::uint32_t>, 3> LevelCounts(bool /*hsv*/) const { return {}; }
  // Cuts touching objects along a line (image pixels, row from the bottom); `id` names the
  // split for undo.
  virtual void AddSplit(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, std::int32_t id) = 0;
  // Undo of the count: shows the objects as they were after split `id` (the count's own
  // start included), or forgets split `id` for good.
  virtual void SelectSplit(std::int32_t) {}
  virtual void DeleteSplit(std::int32_t) {}
  // Writes the image with the count drawn over it into `target` (the image the count
  // started on, same size and bit count). False when nothing was written.
  virtual bool Render(image::PackedDib&, const RenderStyle&) const { return false; }
};

}  // namespace lumavist::count
