// Image composition as the program uses it so far: the focus-stacking engine's start and
// stop, its size setting, the print mosaic sheet's notification target and the stops of
// live stitching and focus stacking.
#pragma once

#include <cstdint>

#include "platform/message_sink.h"

namespace lumavist::compose {

// The focus-stacking engine. It has no worker until composition exists; start and stop
// only keep the state.
class EdfEngine {
 public:
  void Start() { running_ = true; }
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

 private:
  bool running_ = false;
};

// EDF/Size (default 3) as a percentage: 0 40, 1 35, 2 30, 4 20, 5 15, 6 10, other 25.
std::int32_t EdfSizePercent(std::int32_t sizeSetting);

// Where the print mosaic sheet sends its notifications.
struct MosaicNotificationTarget {
  platform::HWND window = nullptr;
  std::uint32_t message = 0;
};

struct ComposeState {
  EdfEngine edf;
  MosaicNotificationTarget mosaicTarget;
};

inline void StopStitch() {}
inline void StopEdf() {}

}  // namespace lumavist::compose
