/*
 * Encodes synthetic test videos whose pictures can be told apart after decoding. MakeVideo draws
 * each frame, sends it to the encoder and lets Drain move the finished packets into the container
 * that the path's name selects. In plain videos the grey level carries the frame number, which
 * FrameLevel sets and FrameOfLevel reads back.
 */
#include "video_maker.h"

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace ravek::testing {

// Frame 0 gives 20 and frame 49 gives 216; frame 50 starts again at 20, so a level tells the frame
// only modulo 50.
int FrameLevel(int index) { return 20 + 4 * (index % 50); }
// Rounding absorbs small coding errors: levels 58 to 61 all give frame 10, whose exact level is
// 60.
int FrameOfLevel(int level) { return static_cast<int>(std::lround((level - 20) / 4.0)); }

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool Drain(AVCodecContext* enc, AVFormatContext* out, AVStream* st, AVPacket* pkt) {
  for (;;) {
    const int rc = avcodec_receive_packet(enc, pkt);
    // The encoder wants more input, or is fully flushed; neither is a failure.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    // The encoder counts in frames, the container in its own unit: at 25 fps and a 1/90000 time
    // base, 10 becomes 36000.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(out, pkt) < 0) return false;
  }
}

}  // namespace

bool MakeVideo(const std::string& path, const VideoSpec& spec, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
  if (!codec) return Fail(error, "no encoder " + spec.codec);
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()) < 0 || !out)
    return Fail(error, "no container for " + path);
  AVStream* st = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  bool ok = st && enc && frame && pkt;
  if (ok) {
    enc->width = spec.width;
    enc->height = spec.height;
    enc->time_base = AVRational{1, spec.fps};
    enc->framerate = AVRational{spec.fps, 1};
    enc->gop_size = spec.gop;
    enc->max_b_frames = 0;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->thread_count = 1;
    if (spec.codec == "mpeg4") {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = FF_QP2LAMBDA * 2;
    } else {
      av_opt_set(enc->priv_data, "preset", "veryfast", 0);
    }
    // Such containers store the codec headers once, outside the packets; the flag must be set
    // before the encoder opens.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
    if (!ok && error) *error = "the encoder did not open";
  }
  if (ok) {
    st->time_base = enc->time_base;
    ok = (out->oformat->flags & AVFMT_NOFILE) || avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(out, nullptr) >= 0;
    if (!ok && error) *error = "cannot write " + path;
  }
  if (ok) {
    frame->format = enc->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  for (int i = 0; ok && i < spec.frames; ++i) {
    // The encoder may still hold the last frame's buffer, so drawing into it could alter a picture
    // not yet encoded.
    ok = av_frame_make_writable(frame) >= 0;
    if (!ok) break;
    for (int y = 0; y < spec.height; ++y) {
      std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
      if (!spec.textured) {
        std::memset(row, FrameLevel(i), static_cast<std::size_t>(spec.width));
        continue;
      }
      // Seeded from row and frame number, so the same spec draws the same pictures.
      std::uint32_t noise = static_cast<std::uint32_t>(y * 2654435761u + i * 40503u);
      for (int x = 0; x < spec.width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        // The pattern moves 3 pixels left and 2 rows down per frame; the noise adds 0 to 15. At x
        // 10, y 4, frame 1 the pattern is 13 ^ 2 = 15.
        row[x] = static_cast<std::uint8_t>(((x + 3 * i) ^ (y - 2 * i)) + (noise >> 28));
      }
    }
    // Chroma planes have half the size each way, and 128 is colourless.
    for (int y = 0; y < spec.height / 2; ++y) {
      std::memset(frame->data[1] + y * frame->linesize[1], 128, static_cast<std::size_t>(spec.width / 2));
      std::memset(frame->data[2] + y * frame->linesize[2], 128, static_cast<std::size_t>(spec.width / 2));
    }
    frame->pts = i;
    ok = avcodec_send_frame(enc, frame) >= 0 && Drain(enc, out, st, pkt);
  }
  // A null frame flushes the encoder; the trailer must follow the last packet.
  if (ok) ok = avcodec_send_frame(enc, nullptr) >= 0 && Drain(enc, out, st, pkt) && av_write_trailer(out) >= 0;
  if (!ok && error && error->empty()) *error = "encoding failed";
  if (out && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  return ok;
}

}  // namespace ravek::testing
