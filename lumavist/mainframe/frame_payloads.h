// The payloads of the owned messages the main frame receives: a path, a camera record, a
// live capture failure, an image with its options.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include "image/packed_dib.h"
#include "mainframe/command_rules.h"
#include "mainframe/failure_boxes.h"
#include "shell_message.h"

namespace lumavist::mainframe {

using PathPayload = shell::ValuePayload<wxString>;
using CameraRecordPayload = shell::ValuePayload<CameraListEntry>;
using FailurePayload = shell::ValuePayload<LiveCaptureFailure>;

// An image handed to the frame (message 2028) with its options.
struct ImageBuffer {
  wxImage image;
  double resolution = 0;  // pixels per metre, 0 for none
  bool temporary = false;
};

using ImagePayload = shell::ValuePayload<ImageBuffer>;

// A result image handed to the frame (message 2028) as a packed image, with its resolution.
struct PackedImageBuffer {
  image::PackedDib image;
  double resolution = 0;  // pixels per metre, 0 for none
};
using PackedImagePayload = shell::ValuePayload<PackedImageBuffer>;

}  // namespace lumavist::mainframe
