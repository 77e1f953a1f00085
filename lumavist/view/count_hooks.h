// The counting windows attached to an image view, as the mouse and the image commands meet
// them: the manual count, the automatic counting dialog, the colour pick and where picked
// colours and pixel values go.
#pragma once

#include <functional>
#include <vector>

#include "view/count_classes.h"
#include "view/manual_count_marks.h"
#include "view/mouse_machine.h"

namespace lumavist::view {

// The manual count attached (its marks are drawn over the picture; no editing meanwhile),
// whether an automatic counting dialog is open on the view (no editing either), the
// colour-pick flag, and where a picked colour and the pixel values under the pointer go.
struct ViewCountHooks {
  ManualCount* manual = nullptr;
  std::function<void()> manualChanged;  // the count's list follows
  bool showSequence = false;            // the marks are numbered in placing order
  bool interaction = true;              // cleared while a count's modal step runs for the view
  bool dialogOpen = false;
  bool histogramOpen = false;
  bool colourPick = false;
  // How the picked colour and the pointer's values are read: averaged over a square of 1, 3
  // or 5 pixels (0, 1, 2), as hue, saturation, value when `hsvValues`.
  std::int32_t averaging = 0;
  bool hsvValues = false;
  // The count result pane's ROI switch: on, the count keeps to the selected rectangle.
  bool roiSwitch = false;
  std::function<void(const SegmentValues&)> pickedColour;  // the colour-cube dialog, when open
  std::function<void(const SegmentValues&)> pixelColour;   // -1s outside the picture
  // The view's own manual-count categories and marks; a manual-count window takes them
  // over (exchanged, never copied) while it is attached and hands them back.
  ManualCount own;
  // Closes the automatic counting dialog on this view (the count it showed ended).
  std::function<void()> closeAutomatic;
  // Closes the manual count window attached to this view (its marks stay with the view).
  std::function<void()> closeManual;
  // The automatic count's classes: class i of the segmentation is element i. They stay
  // with the view when its counting dialog closes and go when the count ends.
  std::vector<count::CountAutoClass> classes;
};
}  // namespace lumavist::view
