// What an image view tells its frame: zoom, origin, pointer, status, resolution, grid and
// title changes, the frame's saves, and the live window's drag-out, ROI and frame grab.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <wx/string.h>

#include "image/image_info.h"
#include "image/packed_dib.h"
#include "view/view_geometry.h"
#include "view/zoom.h"

namespace lumavist::view {

// What the view tells its frame.
struct ViewEvents {
  std::function<void(ZoomFraction)> zoomChanged;                // rulers rescale, zoom text
  std::function<void(IntPoint)> originChanged;                  // image corner from the view's corner
  std::function<void(std::optional<IntPoint>)> pointerMoved;    // view client point, none outside
  std::function<void()> statusChanged;                          // status texts changed
  std::function<void(double)> resolutionChanged;                // pixels per metre
  std::function<void()> gridChanged;                            // mode or guides: rulers repaint
  std::function<void()> titleChanged;                           // path or a modified flag changed
  std::function<void()> calibrationTableChanged;                // a calibration was stored in the table
  std::function<bool()> save;                                   // the frame's Save: false when nothing was saved
  std::function<bool()> saveBatch;                              // the frame's Batch Save of a view with a file
  std::function<bool(const wxString&, std::uint32_t)> saveNamed;  // the frame's automatic-name save in a folder
  std::function<void(bool)> dragOut;  // live views: drag the live picture out (true: a still)
  std::function<void()> roiChanged;   // the mouse changed the ROI or the camera-ROI overlay
  // Live views: the frame now, 24-bit, with its capture facts when asked; empty when none.
  std::function<image::PackedDib(image::ImageInfo*)> grabFrame;
  std::function<void()> closeGreyCalibration;  // live views: grey calibration ends with the tool windows
};

}  // namespace lumavist::view
