// The trailer the Sony CMOS cameras append to each frame: a sequence number and, on most
// models, a time stamp counted in the FPGA's own clock, at fixed distances from the end.
#pragma once

#include <cstdint>

#include "device/front_buffer.h"
#include "platform/event.h"

namespace vondra {

class CUsb;

struct FrameTrailer {
  std::uint32_t bytes = 0;          // trailer length after the pixel data
  std::uint32_t sequenceAt = 0;     // u32 sequence number, bytes before the end
  std::uint32_t timestampAt = 0;    // u64 time stamp, bytes before the end; 0: none
  double clocksPerMicrosecond = 1;  // the time stamp's clock
};

// Sequence number (flag 0x1) and time stamp (flag 0x2, when the trailer has one) from the
// trailer that ends at `end`.
void ApplyFrameTrailer(FrontBuffer& frame, const std::uint8_t* end, const FrameTrailer& trailer);

// One frame with its trailer (ReadFamilyFrame); only a complete frame (result 1) updates
// the frame information. The read's result.
int ReadTrailedFrame(CUsb& usb, FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs, const FrameTrailer& trailer);

}  // namespace vondra
