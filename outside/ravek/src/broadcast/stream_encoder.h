// The broadcast's video: pictures in, compressed packets out, once for every player; and
// for each player a transport-stream muxer that turns those packets into the bytes it is
// sent. The encoder lives in the FFmpeg module, loaded with the first broadcast.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "platform/wintypes.h"

struct AVPacket;

namespace ravek::broadcast {

using PacketPtr = std::shared_ptr<const AVPacket>;

// Time stamps of the packets: milliseconds.
inline constexpr int kTimeBaseDen = 1000;

// One player's transport stream: its head, then each packet, appended to a byte buffer.
class TsMuxer {
 public:
  virtual ~TsMuxer() = default;
  virtual HRESULT Write(const AVPacket& packet, std::string& out) = 0;
};

class StreamEncoder {
 public:
  virtual ~StreamEncoder() = default;
  // Encodes a Bgr24 or Grey8 picture of any size (scaled to the stream's) at `ptsMs`,
  // which must rise; `key` makes it a key picture. The packets ready go to `out`.
  virtual HRESULT Encode(const Plane& picture, std::int64_t ptsMs, bool key, std::vector<PacketPtr>& out) = 0;
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;
  // "h264" or "mpeg4".
  virtual std::string codecName() const = 0;
  virtual bool IsKeyPacket(const AVPacket& packet) const = 0;
  // A player's muxer of this encoder's packets, its head appended to `out`; null on failure.
  virtual std::unique_ptr<TsMuxer> OpenMuxer(std::string& out, HRESULT* result) const = 0;
};

// Pictures become `width` x `height` (rounded down to even, at least 2). Null with `result`
// set on failure (RAVEK_E_MODULE_MISSING without the FFmpeg module).
std::unique_ptr<StreamEncoder> OpenStreamEncoder(std::int32_t width, std::int32_t height, std::int32_t frameRate,
                                                 HRESULT* result);

}  // namespace ravek::broadcast
