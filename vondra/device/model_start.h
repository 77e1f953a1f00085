// What a device class is told when its camera starts streaming: the resolution the
// control layer settled on, the frame size a pipeline is built for and the exposure in
// force. The camera object fills it after preparing its pipeline.
#pragma once

#include <cstdint>

namespace vondra {

struct ModelStartRequest {
  std::uint8_t resolution = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t expoTime = 0;  // microseconds
  std::uint16_t gain = 0;      // percent
};

}  // namespace vondra
