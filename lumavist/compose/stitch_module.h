// The C face of the stitching module (liblumavist_stitch.so): OpenCV's panorama stitcher with
// its feature finder, matchers and estimators, in a module of its own so the program starts
// without OpenCV's stitching, calibration, feature and nearest-neighbour libraries. Loaded with
// the first panorama (compose/stitch_engine.cpp).
#pragma once

#include <cstddef>

extern "C" {

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kLsmVersion = 1;

// An 8-bit blue, green, red picture the caller keeps.
struct LsmPicture {
  const void* data;
  int cols, rows;
  std::size_t step;  // bytes from one row to the next
};

// The stitch as the module makes it (the caller brought the settings into their ranges).
struct LsmOptions {
  int projection;         // 0 plane .. 6 transverse mercator, 7 the one the pictures fit
  int features;           // features each picture contributes
  float matchConfidence;  // 0..1
  double panoConfidence;  // confidence a picture needs to join the panorama
  int bundleAdjust;       // 0 ray, 1 reprojection
  int direction;          // straightening: 0 horizontal, 1 vertical, 2 none
  int seamFinder;         // 0 none, 1 Voronoi, 2 graph cut on colour, 3 on colour and gradient
  int exposureCompensation;  // 0 none, 1 gain, 2 gain per block
  int blendStrength;      // percent of a picture's side
  double largestArea;     // pixels of the largest picture
};

// What the module tells the caller while it works, each with `context`.
struct LsmHost {
  void* context;
  void (*report)(void* context, int percent);
  int (*cancelled)(void* context);  // non-zero: stop
  void (*take)(void* context, const LsmPicture* panorama);  // the panorama, valid during the call
};

// What the calls answer.
enum LsmResult { kLsmStitched = 1, kLsmNotStitched = 0, kLsmBadArgument = -1 };

struct LsmCalls {
  unsigned version;  // kLsmVersion of the module's build
  // A panorama of `count` pictures, placed by the matching copies (as many, same sizes) and
  // drawn from the pictures; kLsmStitched after `take` had it.
  int (*stitch)(const LsmPicture* pictures, const LsmPicture* matching, int count, const LsmOptions* options,
                const LsmHost* host);
};

// The module's calls, or null when the caller asks for another version of the face.
const LsmCalls* lsm_calls(unsigned version);

}
