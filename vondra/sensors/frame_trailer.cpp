/*
 * Reads a frame through ReadFamilyFrame and, if it is complete, copies the sequence number and
 * optional time stamp from its trailer into the frame information.
 */
#include "sensors/frame_trailer.h"

#include <cstring>

#include "sensors/family_frame.h"

namespace vondra {

void ApplyFrameTrailer(FrontBuffer& frame, const std::uint8_t* end, const FrameTrailer& trailer) {
  std::uint32_t sequence = 0;
  // Offsets count back from the end, and memcpy copes with an unaligned address.
  std::memcpy(&sequence, end - trailer.sequenceAt, sizeof sequence);
  frame.info.v4.seq = sequence;
  frame.info.v4.flag |= 0x1;
  if (trailer.timestampAt == 0) return;
  std::uint64_t clocks = 0;
  std::memcpy(&clocks, end - trailer.timestampAt, sizeof clocks);
  // Clock counts become whole microseconds, fraction dropped: 1000 clocks at 54 per microsecond
  // give 18.
  frame.info.v4.timestamp = static_cast<std::uint64_t>(static_cast<double>(clocks) / trailer.clocksPerMicrosecond);
  frame.info.v4.flag |= 0x2;
}

int ReadTrailedFrame(CUsb& usb, FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs, const FrameTrailer& trailer) {
  const int result = ReadFamilyFrame(usb, frame, width, height, stop, timeoutMs, trailer.bytes);
  if (result != 1) return result;
  const std::uint64_t pixels =
      FrontBuffer::CalcBytes(frame, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  // The trailer directly follows the pixel bytes.
  ApplyFrameTrailer(frame, frame.data + pixels + trailer.bytes, trailer);
  return result;
}

}  // namespace vondra
