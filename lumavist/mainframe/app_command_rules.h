// The enable rules of the application's Mosaic, EDF and Stitch commands, as plain functions of
// what the open views and the live window show.
#pragma once

#include <cstddef>
#include <vector>

namespace lumavist::mainframe {

// What the rules read of one open view.
struct OpenImageFacts {
  bool holdsImage = false;
  bool deepColor = false;  // 30, 33, 36, 42 or 48 bits
  bool rgb24 = false;      // a 24-bit image
};

// Mosaic (30920): enabled as soon as one view holds an image that is not deep colour.
bool MosaicEnabled(const std::vector<OpenImageFacts>& views);

struct EdfFacts {
  bool liveEdfRunning = false;     // the camera pane runs live extended depth of field
  bool liveWindowActive = false;   // the active document window is a live window
  bool liveStitchRunning = false;  // the camera pane runs live stitching
  bool canCaptureImage = false;    // the live window can capture an image now
};

// EDF (31078): always while live EDF runs (the command then stops it); over an active live
// window when no live stitching runs and it can capture; otherwise with more than one
// 24-bit image open.
bool EdfEnabled(const EdfFacts& facts, const std::vector<OpenImageFacts>& views);

// Stitch (30244): always while live stitching runs (the command then stops it); over an
// active live window when no live focus stacking runs and it can capture; otherwise with at
// least two open images to stitch.
bool StitchEnabled(const EdfFacts& facts, std::size_t candidates);

}  // namespace lumavist::mainframe
