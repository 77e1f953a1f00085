/*
 * Turns one compressed JPEG picture at a time into packed BGR pixels, keeping the codec, packet,
 * frame and scaler from one call to the next. The first Decode opens the codec; after that a call
 * sends one packet, expects one frame back and converts it at its own size. The caller's picture
 * is replaced only once decoding and the scaler setup have succeeded.
 */
#include "media/ffmpeg_parts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace ravek::media {
namespace {

// Decodes motion-JPEG frames to BGR.
class FfmpegJpegDecoder final : public JpegDecoder {
 public:
  ~FfmpegJpegDecoder() override {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&ctx_);
  }
  bool Decode(const std::uint8_t* data, std::size_t size, Plane* out) override {
    if (!ctx_) {
      const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
      ctx_ = codec ? avcodec_alloc_context3(codec) : nullptr;
      if (!ctx_ || avcodec_open2(ctx_, codec, nullptr) < 0) return false;
      packet_ = av_packet_alloc();
      frame_ = av_frame_alloc();
      if (!packet_ || !frame_) return false;
    }
    // The packet borrows the caller's bytes without a buffer reference, so libavcodec makes its
    // own copy when it is sent.
    packet_->data = const_cast<std::uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    if (avcodec_send_packet(ctx_, packet_) < 0 || avcodec_receive_frame(ctx_, frame_) < 0) return false;
    // Keeps the context while size and pixel format stay the same and rebuilds it when a picture
    // differs, say 4:2:2 after 4:2:0.
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                frame_->width, frame_->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                nullptr);
    if (!sws_) return false;
    *out = Plane(PixelKind::Bgr24, frame_->width, frame_->height);
    std::uint8_t* dst[4] = {out->pixels.data(), nullptr, nullptr, nullptr};
    int stride[4] = {static_cast<int>(out->Stride()), 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
    av_frame_unref(frame_);
    return true;
  }

 private:
  AVCodecContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
};

}  // namespace

std::unique_ptr<JpegDecoder> NewFfmpegJpegDecoder() { return std::make_unique<FfmpegJpegDecoder>(); }

}  // namespace ravek::media
