// The broadcast's video: pictures in, compressed packets out, once for every player; and
// for each player a transport-stream muxer that turns those packets into the bytes it is
// sent. H.264 (ultrafast, no picture held back) where FFmpeg has the encoder, else MPEG-4
// part 2; both carry their parameter sets with every key picture, so a player can start
// at any key picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "media/picture_scaler.h"
#include "platform/wintypes.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;

namespace ravek::broadcast {

using PacketPtr = std::shared_ptr<const AVPacket>;

// Time stamps of the packets: milliseconds.
inline constexpr int kTimeBaseDen = 1000;

class StreamEncoder {
 public:
  StreamEncoder() = default;
  ~StreamEncoder();
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  // Pictures become `width` x `height` (rounded down to even, at least 2).
  HRESULT Open(std::int32_t width, std::int32_t height, std::int32_t frameRate);
  // Encodes a Bgr24 or Grey8 picture of any size (scaled to the stream's) at `ptsMs`,
  // which must rise; `key` makes it a key picture. The packets ready go to `out`.
  HRESULT Encode(const Plane& picture, std::int64_t ptsMs, bool key, std::vector<PacketPtr>& out);

  const AVCodecContext* context() const { return encoder_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // "h264" or "mpeg4".
  std::string codecName() const;

 private:
  HRESULT Drain(std::vector<PacketPtr>& out);

  AVCodecContext* encoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  media::PictureScaler scaler_;
  std::int32_t width_ = 0, height_ = 0;
};

bool IsKeyPacket(const AVPacket& packet);

// One player's transport stream: its head, then each packet, appended to a byte buffer.
class TsMuxer {
 public:
  TsMuxer() = default;
  ~TsMuxer();
  TsMuxer(const TsMuxer&) = delete;
  TsMuxer& operator=(const TsMuxer&) = delete;

  HRESULT Open(const StreamEncoder& encoder, std::string& out);
  HRESULT Write(const AVPacket& packet, std::string& out);

 private:
  static int Append(void* opaque, std::uint8_t* bytes, int size);

  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::string* target_ = nullptr;
  int streamDen_ = 90000;
  int streamNum_ = 1;
};

}  // namespace ravek::broadcast
