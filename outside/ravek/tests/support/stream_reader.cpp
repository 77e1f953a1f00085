/*
 * Pulls network video through FFmpeg and hands it out one decoded picture at a time. Open must
 * succeed before Next: it sets up the demuxer and the decoder, and Next then feeds packets of the
 * chosen stream to the decoder until Take finds a finished picture. Both set a deadline that
 * FFmpeg checks through Interrupt, so that a silent server can't block the caller for good.
 */
#include "stream_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace ravek::testing {

StreamReader::~StreamReader() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
  if (format_) avformat_close_input(&format_);
}

// FFmpeg calls this while it waits on the network; a 1 makes the blocked call give up with an
// error.
int StreamReader::Interrupt(void* self) {
  return std::chrono::steady_clock::now() > static_cast<StreamReader*>(self)->deadline_ ? 1 : 0;
}

bool StreamReader::Open(const std::string& url, std::chrono::milliseconds timeout) {
  deadline_ = std::chrono::steady_clock::now() + timeout;
  format_ = avformat_alloc_context();
  if (!format_) return false;
  format_->interrupt_callback = {&StreamReader::Interrupt, this};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "http,tcp", 0);
  const int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    // A failed open has already freed the context, so the destructor must not get it.
    format_ = nullptr;
    return false;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream_ < 0 || !codec) return false;
  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_ || avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar) < 0) return false;
  // Frame threading would hold pictures back in the decoder and make decodedAt late.
  decoder_->thread_count = 1;
  decoder_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(decoder_, codec, nullptr) < 0) return false;
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  return packet_ && frame_;
}

std::string StreamReader::codec() const { return decoder_ && decoder_->codec ? decoder_->codec->name : ""; }

std::optional<DecodedPicture> StreamReader::Take() {
  if (avcodec_receive_frame(decoder_, frame_) != 0) return std::nullopt;
  DecodedPicture p;
  p.decodedAt = std::chrono::steady_clock::now();
  p.width = frame_->width;
  p.height = frame_->height;
  p.bgr.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  // Both sizes are equal, so this only converts the pixel format, into rows without padding as
  // At() expects.
  SwsContext* sws = sws_getContext(p.width, p.height, static_cast<AVPixelFormat>(frame_->format), p.width, p.height,
                                   AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
  std::uint8_t* out[1] = {p.bgr.data()};
  const int stride[1] = {p.width * 3};
  sws_scale(sws, frame_->data, frame_->linesize, 0, p.height, out, stride);
  sws_freeContext(sws);
  const AVStream* st = format_->streams[stream_];
  const std::int64_t pts = frame_->best_effort_timestamp;
  // With a time base of 1/90000, 180000 becomes 2000 ms.
  p.ptsMs = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, st->time_base, AVRational{1, 1000});
  av_frame_unref(frame_);
  return p;
}

std::optional<DecodedPicture> StreamReader::Next(std::chrono::milliseconds timeout) {
  if (!decoder_) return std::nullopt;
  deadline_ = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Asked before reading on, since one packet can leave several pictures in the decoder.
    if (auto picture = Take()) return picture;
    if (av_read_frame(format_, packet_) < 0) return std::nullopt;
    if (packet_->stream_index == stream_) avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
  }
}

}  // namespace ravek::testing
