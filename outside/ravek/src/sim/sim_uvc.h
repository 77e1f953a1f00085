// The simulated UVC camera: an in-process device that streams a known colour scene, for
// tests and for machines without a camera. Devices are attached by a test, or listed in
// VONDRA_SIMULATE as "uvc[:count][/option...]" with the options fps=<n>, size=<w>x<h>
// (repeatable; the first is the default), still=<w>x<h> (repeatable), codec=<fourcc>
// (repeatable; the pixel formats it offers, the first is the default; RGB for code 0),
// grey, bayer, deep, gone=<frames>, busy and his=<level> (a his-family camera of that level).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/sim_controls.h"
#include "core/frame.h"
#include "core/source.h"

namespace ravek::sim {

struct SimUvcConfig {
  std::string name = "Simulated UVC Camera";
  std::vector<Size> sizes = {{640, 480}, {1280, 720}, {320, 240}};
  std::vector<Size> stillSizes;  // empty: no still path of its own
  std::uint32_t fps = 15;        // 0: as fast as frames can be made (stamped by the wall clock)
  bool grey = false;             // a mono sensor
  bool bayer = false;            // also the RGGB mosaic of each frame
  bool deep = false;             // also 16-bit samples
  std::uint64_t goneAfter = 0;   // unplugged after this many frames in all (0: never)
  bool busy = false;             // another program holds the device
  std::vector<SimControl> controls = SimControls::Webcam();  // its V4L2 controls
  std::int32_t family = 0;       // 1 vreld, 2 his, 3 quib: a family camera with its properties
  std::int32_t hisLevel = 11;    // a his camera's level: 40 and above pick focus zones
  // The pixel formats it offers, each at every size; the first is the one it starts with.
  // Empty: Y800 for a mono sensor, else YUY2. An MJPG stream carries its colour at half the
  // horizontal resolution (4:2:2), as webcams' motion JPEG does; the others are exact.
  std::vector<std::uint32_t> codecs;
};

inline constexpr std::uint32_t kCodeRgb = 0;
inline constexpr std::uint32_t kCodeYuy2 = 0x32595559u;  // "YUY2"
inline constexpr std::uint32_t kCodeMjpg = 0x47504A4Du;  // "MJPG"
inline constexpr std::uint32_t kCodeY800 = 0x30303859u;  // "Y800"

// The scene every simulated frame shows: channels that differ and change across the
// picture. A 16-pixel block in the top 16 rows moves with the frame number.
void SceneBgr(std::int32_t x, std::int32_t y, std::uint8_t bgr[3]);
inline constexpr std::int32_t kMovingBlockRows = 16;

// Attaches a device; the device-list message follows. Returns its id.
std::string Attach(SimUvcConfig config);
// Unplugs it: a session streaming from it ends as a device that is gone.
bool Detach(const std::string& id);
// Removes every simulated UVC device (tests).
void DetachAll();
// Attaches the devices VONDRA_SIMULATE lists, once per process.
void AttachFromEnvironment();
// Parses VONDRA_SIMULATE's uvc entries (other kinds are the camera library's).
std::vector<SimUvcConfig> ParseSimulate(std::string_view text, std::vector<std::string>* problems);

struct Listed {
  std::string id;
  std::string name;
  std::int32_t family = 0;
};
std::vector<Listed> List();

// A source for a device id; null when no such device is attached.
std::unique_ptr<Source> Open(const std::string& id);
// The device announces `bits` (its own status notices: 0x400 its button was pressed) with
// its next frame; false for an unknown device.
bool AnnounceDeviceNotice(const std::string& id, std::uint32_t bits);
// Frames the device made since it was attached (0 for an unknown id).
std::uint64_t FramesMade(const std::string& id);
// Regions the device was asked to take since it was attached (0 for an unknown id).
std::uint32_t RegionWrites(const std::string& id);
// The device's controls (null for an unknown id).
std::shared_ptr<SimControls> ControlsOf(const std::string& id);
// Whether `id` names a simulated UVC device (attached or not).
bool IsSimulatedId(std::string_view id);

}  // namespace ravek::sim
