// Image stacking: the frames of a short video of a still scene, each aligned to the first,
// averaged pixel by pixel into one low-noise picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "image/packed_dib.h"
#include "image/ser_file.h"

namespace lumavist::compose {

// Moves `current` onto `reference` (24-bit bottom-up rows padded to 4 bytes, both width x
// height) by the whole-pixel translation phase correlation finds; edges repeat. Returns 0
// when aligned, -1 when the two do not match well enough (current is then left as it was).
// Whole pixels only: interpolated frames would blur the average.
int QuexMatcher(std::uint8_t* current, const std::uint8_t* reference, int width, int height);

class FrameStacker {
 public:
  enum class Outcome { kStacked, kUnmatched, kWrongFormat, kNoMemory };

  // Adds one frame (24-bit bottom-up rows): the first becomes the reference; later ones are
  // aligned to it and dropped when they do not match. A frame whose size or bit count differs
  // from the first one's is dropped (kWrongFormat): the sums are sized by the first frame.
  Outcome Add(const std::uint8_t* pixels, const image::BitmapInfoHeader& header);
  int Stacked() const { return stacked_; }
  // The average: each channel's sum divided by the frames stacked (integer division, at most
  // 255), under the first frame's header with no resolution; null before any frame or without
  // memory.
  image::PackedDib BuildResult() const;

 private:
  image::BitmapInfoHeader header_{};
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> reference_;
  std::vector<std::uint8_t> current_;
  std::vector<std::int32_t> blue_, green_, red_;
  int stacked_ = 0;
  void Accumulate(const std::uint8_t* pixels);
};

// Percent of a video done: position x 100 / duration, 100 above 100 or below 0.
int StackingPercent(std::int64_t position, std::int64_t duration);

enum class StackVideoError { kNone, kCannotStart, kTooFewFrames, kCancelled };
struct StackVideoOutcome {
  image::PackedDib result;
  StackVideoError error = StackVideoError::kNone;
  int stacked = 0;
  int dropped = 0;
};

// Decodes the video at `path` frame by frame (FFmpeg through OpenCV's video input) into the
// stacker; `progress` gets the percent after each frame and `cancel` is tested before each.
// Fewer than two stacked frames is kTooFewFrames.
StackVideoOutcome StackVideo(const std::filesystem::path& path, const std::function<void(int)>& progress,
                             const std::atomic<std::int32_t>* cancel);
// The same for a SER sequence: every frame read as 24 bits (deep samples reduced, Bayer frames
// demosaiced by `deBayer`, mono ones grey).
StackVideoOutcome StackSerFile(const std::filesystem::path& path, image::DeBayerV2Fn deBayer,
                               const std::function<void(int)>& progress, const std::atomic<std::int32_t>* cancel);

}  // namespace lumavist::compose
