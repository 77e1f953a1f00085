// Reading one frame from a USB camera's bulk IN pipe (`CUsb::UsbGrabFrame`, in
// usb_grab.cpp): the frame plan shared with the per-block check `CUsb::OnGrabPacket`.
//
// A frame is a run of bulk reads of `BlockSize` bytes. The plan says how many reads the
// frame takes and how long the last ones must be; every completed read is checked
// against it, so a short or long read (a lost packet, the tail of an earlier frame)
// makes the grab start the frame again from the reads still in flight. ReadFamilyFrame is
// the sized read every sensor family and stand-in device uses.
#pragma once

#include <array>
#include <cstdint>

namespace platform {
class Event;
}

namespace vondra {

inline constexpr std::uint32_t kGrabSlots = 26;

// Calc2630 layouts (the 2630 bridge), and the flag of a short tail that moved the end.
inline constexpr std::uint32_t kGrabKindExact = 1;      // size a multiple of the block: ends with a zero-length read
inline constexpr std::uint32_t kGrabKindWholeTail = 2;  // tail a multiple of 16 KiB: it ends the frame
inline constexpr std::uint32_t kGrabKindTail = 4;       // any other tail, then a zero-length read
inline constexpr std::uint32_t kGrabKindMoved = 8;      // a short tail moved the frame end
// A bridge tail short by at most this many bytes is accepted; the rest follows.
inline constexpr std::uint32_t kBridgeShortTailMax = 32;
inline constexpr std::uint32_t kBridgeTailUnit = 16384;

// Results of UsbGrabFrame.
inline constexpr int kGrabFrame = 1;
inline constexpr int kGrabNone = 0;
inline constexpr int kGrabFailed = -1;
inline constexpr int kGrabGone = -2;
inline constexpr int kGrabNoPacket = -3;

// Beyond this time-out the cancel step aborts the reads instead of waiting them out,
// and the final drain waits at most this long.
inline constexpr std::uint32_t kGrabDrainMs = 5000;

struct GrabPlan {
  std::uint8_t* Dest = nullptr;
  std::uint32_t Kind = 0;
  std::uint32_t Done = 0;        // blocks of the frame accepted so far
  std::uint32_t BlockCount = 0;  // blocks the frame consists of
  std::uint32_t FrameSize = 0;
  std::uint32_t Copied = 0;      // bytes copied so far (bridge layout)
  std::uint32_t BlockSize = 0;
  std::uint32_t LastBytes = 0;   // expected length of the final data block
  std::array<std::uint32_t, kGrabSlots> Lengths{};  // per slot, bytes of its last read
};

// The bridge's frame layout for `plan.FrameSize` and `plan.BlockSize`.
void Calc2630(GrabPlan& plan);

class CUsb;
struct FrontBuffer;
// One raw frame of `width` x `height` in the frame's format plus `trailerBytes`, read with
// UsbGrabFrame. A frame that would not fit the buffer is refused (-1) before anything is read.
int ReadFamilyFrame(CUsb& usb, FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                    std::uint32_t timeoutMs, std::uint32_t trailerBytes);

}  // namespace vondra
