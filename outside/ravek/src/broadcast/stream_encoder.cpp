/*
 * Encodes pictures into packets once and wraps them as an MPEG transport stream separately for
 * each muxer, using FFmpeg. Encode scales a picture into one reused frame, sends it to the codec
 * and lets Drain collect the packets that are ready. OpenMuxer builds a muxer from the open
 * encoder's parameters; its Write copies a packet, converts its times and appends the resulting
 * bytes to the given string. An Open that fails midway leaves the FFmpeg objects it has stored to
 * the destructor.
 */
#include "broadcast/ffmpeg_encoder.h"

#include "media/ffmpeg_parts.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ravek::broadcast {
namespace {

constexpr AVRational kTimeBase{1, kTimeBaseDen};
constexpr int kIoBufferBytes = 64 * 1024;

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

FfmpegStreamEncoder::~FfmpegStreamEncoder() {
  av_frame_free(&frame_);
  avcodec_free_context(&encoder_);
}

HRESULT FfmpegStreamEncoder::Open(std::int32_t width, std::int32_t height, std::int32_t frameRate) {
  if (encoder_ || width <= 0 || height <= 0) return E_UNEXPECTED;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return E_NOTIMPL;
  // Chroma at half size needs even sides: 641 becomes 640, and 1 is first rounded to 0 and then
  // raised to 2.
  width_ = std::max(2, width & ~1);
  height_ = std::max(2, height & ~1);
  const int rate = std::clamp(frameRate, 1, 1000);
  encoder_ = avcodec_alloc_context3(codec);
  if (!encoder_) return E_OUTOFMEMORY;
  encoder_->width = width_;
  encoder_->height = height_;
  encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder_->time_base = kTimeBase;
  encoder_->framerate = AVRational{rate, 1};
  // A key picture every two seconds at least; a new player asks for one at once.
  encoder_->gop_size = 2 * rate;
  // B pictures refer to later ones, so the encoder would have to wait for those.
  encoder_->max_b_frames = 0;
  encoder_->thread_count = 1;  // frame threads would hold pictures back
  if (codec->id == AV_CODEC_ID_H264) {
    av_opt_set(encoder_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(encoder_->priv_data, "tune", "zerolatency", 0);
    av_opt_set(encoder_->priv_data, "crf", "20", 0);
    // A forced key picture must be an IDR picture, so that no later picture refers back past it
    // and a new player can start there.
    av_opt_set(encoder_->priv_data, "forced-idr", "1", 0);
  } else {
    // A fixed quantiser of 3 rather than a target bit rate.
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    encoder_->global_quality = 3 * FF_QP2LAMBDA;
  }
  if (avcodec_open2(encoder_, codec, nullptr) < 0) return E_FAIL;
  frame_ = av_frame_alloc();
  if (!frame_) return E_OUTOFMEMORY;
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = width_;
  frame_->height = height_;
  if (av_frame_get_buffer(frame_, 0) < 0) return E_OUTOFMEMORY;
  // The rows' padding is read by the encoder's vector code: never uninitialised memory.
  for (int plane = 0; plane < 3; ++plane)
    std::memset(frame_->data[plane], 0, static_cast<std::size_t>(frame_->linesize[plane]) *
                                            static_cast<std::size_t>(plane == 0 ? height_ : (height_ + 1) / 2));
  return S_OK;
}

std::string FfmpegStreamEncoder::codecName() const { return encoder_ && encoder_->codec ? encoder_->codec->name : ""; }

HRESULT FfmpegStreamEncoder::Encode(const Plane& picture, std::int64_t ptsMs, bool key, std::vector<PacketPtr>& out) {
  if (!encoder_) return E_UNEXPECTED;
  const bool grey = picture.kind == PixelKind::Grey8;
  if ((!grey && picture.kind != PixelKind::Bgr24) || picture.Empty()) return E_INVALIDARG;
  // The encoder may still hold a reference to the frame's buffers; av_frame_make_writable then
  // gives the frame its own copy, so that scaling does not overwrite a picture in use.
  if (av_frame_make_writable(frame_) < 0 || !scaler_.Scale(picture, frame_, SWS_BILINEAR)) return E_OUTOFMEMORY;
  frame_->pts = ptsMs;
  // NONE leaves the choice to the encoder, which then places key pictures by gop_size.
  frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(encoder_, frame_) < 0) return E_FAIL;
  return Drain(out);
}

HRESULT FfmpegStreamEncoder::Drain(std::vector<PacketPtr>& out) {
  for (;;) {
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    const int r = avcodec_receive_packet(encoder_, packet.get());
    // EAGAIN is the normal end: the encoder wants another picture before it gives more, so a call
    // can succeed without adding a packet.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return E_FAIL;
    out.emplace_back(packet.release(), PacketFree{});
  }
}

bool FfmpegStreamEncoder::IsKeyPacket(const AVPacket& packet) const { return (packet.flags & AV_PKT_FLAG_KEY) != 0; }

FfmpegTsMuxer::~FfmpegTsMuxer() {
  // The muxer first (it may still refer to its output), then the output it wrote through.
  if (format_) format_->pb = nullptr;
  avformat_free_context(format_);
  if (io_) {
    // The buffer is freed through io_, because FFmpeg may have replaced the one it was given;
    // avio_context_free does not free it.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

int FfmpegTsMuxer::Append(void* opaque, std::uint8_t* bytes, int size) {
  auto* self = static_cast<FfmpegTsMuxer*>(opaque);
  if (self->target_ && size > 0) self->target_->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  return size;
}

HRESULT FfmpegTsMuxer::Open(const FfmpegStreamEncoder& encoder, std::string& out) {
  if (format_ || !encoder.context()) return E_UNEXPECTED;
  if (avformat_alloc_output_context2(&format_, nullptr, "mpegts", nullptr) < 0 || !format_) return E_FAIL;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer) return E_OUTOFMEMORY;
  io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &FfmpegTsMuxer::Append, nullptr);
  if (!io_) {
    // The buffer belongs to io_ only once the context exists, so it is freed by hand here.
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.context()) < 0) return E_FAIL;
  stream->time_base = kTimeBase;
  // Nothing held for interleaving: each picture goes out as it comes.
  format_->max_delay = 0;
  // Set only for the length of a call that writes: the string belongs to the caller, and the muxer
  // keeps no pointer to it in between.
  target_ = &out;
  // Each picture's packet carries its length, so a player has it whole on its last byte
  // rather than when the next one begins.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "omit_video_pes_length", "0", 0);
  const int header = avformat_write_header(format_, &options);
  av_dict_free(&options);
  // Moves the header bytes out of the I/O buffer while the target is still set.
  avio_flush(io_);
  target_ = nullptr;
  if (header < 0) return E_FAIL;
  // Read after the header is written, since the muxer may replace the time base asked for with its
  // own.
  streamNum_ = stream->time_base.num;
  streamDen_ = stream->time_base.den;
  return S_OK;
}

HRESULT FfmpegTsMuxer::Write(const AVPacket& packet, std::string& out) {
  if (!format_) return E_UNEXPECTED;
  // The server hands the same packet to several players' muxers, so the rescaling below must not
  // touch the original.
  std::unique_ptr<AVPacket, PacketFree> copy(av_packet_clone(&packet));
  if (!copy) return E_OUTOFMEMORY;
  av_packet_rescale_ts(copy.get(), kTimeBase, AVRational{streamNum_, streamDen_});
  copy->stream_index = 0;
  target_ = &out;
  const int r = av_write_frame(format_, copy.get());
  avio_flush(io_);
  target_ = nullptr;
  return r < 0 ? E_FAIL : S_OK;
}

std::unique_ptr<TsMuxer> FfmpegStreamEncoder::OpenMuxer(std::string& out, HRESULT* result) const {
  auto muxer = std::make_unique<FfmpegTsMuxer>();
  const HRESULT hr = muxer->Open(*this, out);
  if (result) *result = hr;
  if (FAILED(hr)) return nullptr;
  return muxer;
}

std::unique_ptr<StreamEncoder> OpenFfmpegEncoder(std::int32_t width, std::int32_t height, std::int32_t frameRate,
                                                 HRESULT* result) {
  auto encoder = std::make_unique<FfmpegStreamEncoder>();
  const HRESULT hr = encoder->Open(width, height, frameRate);
  // E_NOTIMPL here means FFmpeg has neither an H.264 nor an MPEG-4 encoder.
  if (result) *result = hr;
  if (FAILED(hr)) return nullptr;
  return encoder;
}

}  // namespace ravek::broadcast
