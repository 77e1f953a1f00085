// The broadcast's encoder and muxers on FFmpeg (in the FFmpeg module). H.264 (ultrafast, no picture held back) where FFmpeg has the encoder, else MPEG-4
// part 2; both carry their parameter sets with every key picture, so a player can start
// at any key picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "broadcast/stream_encoder.h"
#include "core/frame.h"
#include "media/picture_scaler.h"
#include "platform/wintypes.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;

namespace ravek::broadcast {

class FfmpegStreamEncoder final : public StreamEncoder {
 public:
  FfmpegStreamEncoder() = default;
  ~FfmpegStreamEncoder() override;
  FfmpegStreamEncoder(const FfmpegStreamEncoder&) = delete;
  FfmpegStreamEncoder& operator=(const FfmpegStreamEncoder&) = delete;

  // Pictures become `width` x `height` (rounded down to even, at least 2).
  HRESULT Open(std::int32_t width, std::int32_t height, std::int32_t frameRate);
  // Encodes a Bgr24 or Grey8 picture of any size (scaled to the stream's) at `ptsMs`,
  // which must rise; `key` makes it a key picture. The packets ready go to `out`.
  HRESULT Encode(const Plane& picture, std::int64_t ptsMs, bool key, std::vector<PacketPtr>& out) override;

  const AVCodecContext* context() const { return encoder_; }
  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }
  std::string codecName() const override;
  bool IsKeyPacket(const AVPacket& packet) const override;
  std::unique_ptr<TsMuxer> OpenMuxer(std::string& out, HRESULT* result) const override;

 private:
  HRESULT Drain(std::vector<PacketPtr>& out);

  AVCodecContext* encoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  media::PictureScaler scaler_;
  std::int32_t width_ = 0, height_ = 0;
};

class FfmpegTsMuxer final : public TsMuxer {
 public:
  FfmpegTsMuxer() = default;
  ~FfmpegTsMuxer() override;
  FfmpegTsMuxer(const FfmpegTsMuxer&) = delete;
  FfmpegTsMuxer& operator=(const FfmpegTsMuxer&) = delete;

  HRESULT Open(const FfmpegStreamEncoder& encoder, std::string& out);
  HRESULT Write(const AVPacket& packet, std::string& out) override;

 private:
  static int Append(void* opaque, std::uint8_t* bytes, int size);

  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::string* target_ = nullptr;
  int streamDen_ = 90000;
  int streamNum_ = 1;
};

}  // namespace ravek::broadcast
