// One still frame of a USB camera, from the grab to the finished image: the device reads
// a frame at the full size of the still resolution into a buffer of its own (the video
// front buffers are sized for the preview), then the static defects, the raw copy and
// the still pipeline run on it. The camera object serialises still captures, so one
// buffer per camera serves them all.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "vondra/vondra.h"

namespace platform {
class Event;
}

namespace vondra {

class PlBase;

class StillSnap {
 public:
  // Fills `result` (above 0 grabbed, 0 none because `stop` was set, negative an error),
  // with the raw pixel format and the frame information, and returns it. `output` with
  // `outputBits` 0 receives the raw data too; `rawCopy` always does.
  VondraStillResult* Snap(PlBase& control, VondraStillResult* result, void* output, void* rawCopy, int ispInUse,
                          int outputBits, platform::Event* stop, std::uint8_t resolution);

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> buffer_;
  std::uint32_t bufferBytes_ = 0;
};

}  // namespace vondra
