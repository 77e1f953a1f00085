// Writes small video files with FFmpeg's encoders for the engine's tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace ravek::testing {

struct VideoSpec {
  int width = 64;
  int height = 48;
  int fps = 25;
  int frames = 50;
  int gop = 10;                  // a key frame every `gop` frames
  std::string codec = "mpeg4";   // an encoder name of the FFmpeg libraries
  bool textured = false;         // a moving, detailed picture instead of flat grey levels
};

// Frame i is flat grey at FrameLevel(i) (luma), so a decoded picture names its frame.
int FrameLevel(int index);
// The frame index a decoded grey level stands for (nearest level).
int FrameOfLevel(int level);

// Writes the video; the container follows the file's extension. False with a reason.
bool MakeVideo(const std::string& path, const VideoSpec& spec, std::string* error);

}  // namespace ravek::testing
