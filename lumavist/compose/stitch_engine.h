// Panoramas and exposure merges of several pictures, on OpenCV's stitching and photo
// modules. Window-free: the stitch and HDR jobs of the program run these on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "image/packed_dib.h"
#include "platform/call_table_module.h"

// The stitching module's table of calls (compose/stitch_module.h).
extern "C" struct LsmCalls;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::compose {

// The projection left to the stitcher: plane or cylindrical, whichever the pictures fit.
inline constexpr std::int32_t kStitchProjectionAutomatic = 7;

// The ten stitch options in the order the jobs carry them; ranges and defaults are those of
// the "Stitch" profile section.
struct StitchSettings {
  std::int32_t direction = 0;    // straightening: 0 horizontal, 1 vertical, 2 none
  std::int32_t matchconf = 65;   // 1..100: feature match confidence in hundredths
  std::int32_t confthresh = 100;  // 1..100: confidence a picture needs to join the panorama, in hundredths
  std::int32_t matchstrength = 25;  // 0..100: how many features each picture contributes
  std::int32_t blendstrength = 5;   // 0..100: width of the multi-band blend, percent of a picture's side
  std::int32_t wraptype = kStitchProjectionAutomatic;  // projection: plane, cylindrical, spherical,
                                 // fisheye, stereographic, mercator, transverse mercator, automatic
  std::int32_t featureKind = 0;  // always 0: no control or key sets it
  std::int32_t seamFinder = 2;   // 0 none, 1 Voronoi, 2 graph cut on colour, 3 graph cut on colour and gradient
  std::int32_t exposureCompensation = 2;  // 0 none, 1 gain, 2 gain per block
  std::int32_t bundleAdjust = 0;          // 0 ray, 1 reprojection
  friend bool operator==(const StitchSettings&, const StitchSettings&) = default;
};

// Each value brought into its range (below the range: the lower bound, above: the upper);
// the feature kind is always 0.
StitchSettings ClampStitchSettings(StitchSettings s);
// The "Stitch" section of the profile, clamped; defaults for missing keys.
StitchSettings ReadStitchSettings(const settings::Profile& profile);
// Which keys a store writes: all, or those of one option page.
enum class StitchKeys { kAll, kGeometric, kStrengths };
void StoreStitchSettings(const settings::Profile& profile, const StitchSettings& s, StitchKeys which = StitchKeys::kAll);

// Percent 0..100 of a running stitch.
using StitchProgress = std::function<void(int percent)>;

// A panorama of two or more pictures of one bit count (8-bit grey, 24 or 32-bit colour, or
// 16 bits a sample of 10 to 16 significant bits), 24-bit; null when the pictures do not match well enough, on a bad input
// (a picture below kMinStitchSide either way among them), or when `cancel`
// (polled between the stages) becomes non-zero. The plane projection treats the pictures as
// views of one flat subject moved under the camera (a slide, a wafer, a map): the pictures are
// placed by an affine model with no perspective, so straight lines stay straight and scale is
// kept. The other projections model a camera turning about its centre; the automatic one
// takes plane when the pictures' matches fit it about as well as a perspective view, else
// cylindrical. Pictures of low contrast are matched on contrast-stretched copies.
// The least width and height of a picture the stitch takes.
inline constexpr int kMinStitchSide = 32;
bool LargeEnoughToStitch(const image::PackedDib& picture);

// The module's name as the program looks it up.
inline constexpr const char* kStitchModuleName = "lumavist_stitch.dll";

// OpenCV's stitcher comes from a module loaded with the first panorama (liblumavist_stitch.so),
// so the program starts without it.
class StitchModule : public platform::CallTableModule<LsmCalls> {
 public:
  explicit StitchModule(std::string name = kStitchModuleName);
};

// The program's module, by its own name.
const StitchModule& TheStitchModule();

// Why panoramas cannot be made (their module cannot be loaded), in words for the user; empty
// while they can. Loads the module on the first call.
const std::string& StitchModuleError();

image::PackedDib QuexStitch(const StitchSettings& settings, std::span<const image::PackedDib* const> images,
                            const StitchProgress& progress, const std::atomic<std::int32_t>* cancel);

// One displayable 24-bit picture from two or more exposures of one scene, size and bit count
// (those QuexStitch takes), by exposure fusion (no exposure times are known); null on a bad input.
image::PackedDib QuexHdr(std::span<const image::PackedDib* const> images);

}  // namespace lumavist::compose
