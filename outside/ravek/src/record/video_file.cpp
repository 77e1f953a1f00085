#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "media/ffmpeg_parts.h"
#include "media/picture_scaler.h"
#include "ravek/ravek.h"
#include "record/record_file.h"

namespace ravek::record {
namespace {

HRESULT FromAv(int error) {
  return error == AVERROR(ENOSPC) || error == AVERROR(EFBIG) || error == AVERROR(EDQUOT) ? RAVEK_E_DISK_FULL : E_FAIL;
}

// MP4 files are written in fragments (an empty index up front, then a small index before
// every stretch of pictures), so a recording cut off by a full disk or a killed process
// still plays up to its last whole fragment. A fragment ends after this much time, or
// after its count of pictures: a few for the first (a recording killed at once keeps them),
// twice as many for each next one up to half a second of pictures.
constexpr auto kFragmentWall = std::chrono::seconds(1);
constexpr std::int32_t kFirstFragmentPictures = 4;

class VideoFile final : public RecordFile {
 public:
  ~VideoFile() override {
    Close();
    Free();
  }

  HRESULT Open(const std::filesystem::path& path, VideoKind kind, std::int32_t width, std::int32_t height,
               std::int32_t frameRate, std::int32_t quality, bool grey, const Mp4Options& mp4) {
    width_ = width;
    height_ = height;
    grey_ = grey;
    path_ = path;
    const char* container = kind == VideoKind::Avi ? "avi" : "mp4";
    if (avformat_alloc_output_context2(&format_, nullptr, container, path.c_str()) < 0 || !format_) return E_FAIL;
    const AVCodec* codec = nullptr;
    AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
    bool evenSides = true;
    if (kind == VideoKind::Mp4) {
      if (mp4.codec != 1) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
      if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (quality < 0) {
      codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
      pixels = grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGR24;
      evenSides = false;
    } else {
      codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
      pixels = AV_PIX_FMT_YUVJ420P;
    }
    if (!codec) return E_NOTIMPL;
    // 4:2:0 pictures need even sides; an odd last row or column is left out.
    const int outWidth = evenSides ? std::max(2, width & ~1) : width;
    const int outHeight = evenSides ? std::max(2, height & ~1) : height;
    stream_ = avformat_new_stream(format_, nullptr);
    encoder_ = avcodec_alloc_context3(codec);
    if (!stream_ || !encoder_) return E_OUTOFMEMORY;
    encoder_->width = outWidth;
    encoder_->height = outHeight;
    encoder_->pix_fmt = pixels;
    encoder_->time_base = AVRational{1, std::clamp(frameRate, 1, 1000)};
    encoder_->framerate = AVRational{std::clamp(frameRate, 1, 1000), 1};
    if (codec->id == AV_CODEC_ID_MJPEG) {
      // Quality 100 is the finest scale (2), 25 the coarsest used (31).
      const int scale = 2 + (100 - std::clamp(quality, 25, 100)) * 29 / 75;
      encoder_->flags |= AV_CODEC_FLAG_QSCALE;
      encoder_->global_quality = scale * FF_QP2LAMBDA;
      encoder_->color_range = AVCOL_RANGE_JPEG;
    } else if (codec->id != AV_CODEC_ID_RAWVIDEO) {
      encoder_->gop_size = 2 * encoder_->framerate.num;
      encoder_->max_b_frames = 0;  // every picture decodes in order; no edit list at the start
      const std::int32_t percent =
          mp4.bitratePercent > 0 ? std::clamp(mp4.bitratePercent, kMp4BitrateMin, kMp4BitrateMax) : 0;
      if (percent > 0) {
        // A chosen share of the default rate: the file grows with time, not with the scene.
        encoder_->bit_rate = Mp4DefaultBitrate(outWidth, outHeight, frameRate) * percent / 100;
        if (codec->id == AV_CODEC_ID_H264) av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);
      } else if (codec->id == AV_CODEC_ID_H264) {
        // Constant quality: the picture does not depend on the rate the camera runs at.
        av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);
        av_opt_set(encoder_->priv_data, "crf", "18", 0);
      } else {
        encoder_->flags |= AV_CODEC_FLAG_QSCALE;
        encoder_->global_quality = 3 * FF_QP2LAMBDA;
      }
      // Every picture leaves the encoder as it arrives: a look-ahead of frames held back
      // would be lost with the process, and a recording killed in its first second or so
      // would hold no picture at all.
      if (codec->id == AV_CODEC_ID_H264) av_opt_set(encoder_->priv_data, "tune", "zerolatency", 0);
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_, codec, nullptr) < 0) return E_FAIL;
    if (avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) return E_FAIL;
    stream_->time_base = encoder_->time_base;
    if (!(format_->oformat->flags & AVFMT_NOFILE)) {
      const int opened = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
      created_ = opened >= 0;
      if (opened < 0) return opened == AVERROR(EACCES) ? E_ACCESSDENIED : FromAv(opened);
    }
    fragmented_ = kind == VideoKind::Mp4;
    fragmentFrames_ = std::max(kFirstFragmentPictures, std::clamp(frameRate, 1, 1000) / 2);
    fragmentTarget_ = kFirstFragmentPictures;
    AVDictionary* muxer = nullptr;
    if (fragmented_) av_dict_set(&muxer, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    const int header = avformat_write_header(format_, &muxer);
    av_dict_free(&muxer);
    if (header < 0) return FromAv(header);
    headerWritten_ = true;
    if (fragmented_ && !EndFragment()) return failed_;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return E_OUTOFMEMORY;
    frame_->format = pixels;
    frame_->width = outWidth;
    frame_->height = outHeight;
    if (av_frame_get_buffer(frame_, 0) < 0) return E_OUTOFMEMORY;
    return S_OK;
  }

  HRESULT Write(const Plane& picture, std::uint64_t /*timestampUs*/) override {
    if (failed_ != S_OK) return failed_;
    if (!format_ || closed_) return E_UNEXPECTED;
    const bool grey = picture.kind == PixelKind::Grey8;
    if (picture.width != width_ || picture.height != height_ || grey != grey_ ||
        (!grey && picture.kind != PixelKind::Bgr24))
      return E_INVALIDARG;
    if (av_frame_make_writable(frame_) < 0 || !scaler_.Scale(picture, frame_, SWS_POINT)) return failed_ = E_OUTOFMEMORY;
    frame_->pts = next_++;
    HRESULT hr = Encode(frame_);
    if (SUCCEEDED(hr)) written_ += picture.pixels.size();
    // Pictures count once the encoder has handed them on: an empty fragment keeps nothing.
    if (SUCCEEDED(hr) && fragmented_ && sinceFragment_ > 0 &&
        (sinceFragment_ >= fragmentTarget_ || std::chrono::steady_clock::now() - fragmentStart_ >= kFragmentWall) &&
        !EndFragment())
      hr = failed_;
    return hr;
  }

  HRESULT Close() override {
    if (!format_ || closed_) return failed_;
    closed_ = true;
    HRESULT hr = failed_;
    if (headerWritten_) {
      if (hr == S_OK) hr = Encode(nullptr);
      // The trailer writes the index (AVI) or the last fragment and the fragments' table
      // (MP4). After a failed MP4 write it is left out: the file ends with its last whole
      // fragment instead.
      if (!fragmented_ || hr == S_OK)
        if (const int r = av_write_trailer(format_); r < 0 && hr == S_OK) hr = FromAv(r);
    }
    if (format_->pb) {
      if (format_->pb->error < 0 && hr == S_OK) hr = FromAv(format_->pb->error);
      avio_closep(&format_->pb);
    }
    if (fragmented_ && FAILED(hr) && wholeBytes_ > 0) {
      // Cut after the closing flush, so no buffered byte lands past the cut.
      std::error_code ec;
      std::filesystem::resize_file(path_, wholeBytes_, ec);
    }
    return hr;
  }

  std::uint64_t BytesWritten() const override {
    return format_ && format_->pb ? static_cast<std::uint64_t>(avio_tell(format_->pb)) : written_;
  }

 private:
  HRESULT Encode(AVFrame* frame) {
    if (const int r = avcodec_send_frame(encoder_, frame); r < 0) return failed_ = FromAv(r);
    for (;;) {
      const int r = avcodec_receive_packet(encoder_, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
      if (r < 0) return failed_ = FromAv(r);
      // Each picture lasts one tick of the file's rate. Without it the muxer guesses the
      // last picture of a fragment from the one before; a fragment of one picture (the
      // first picture late, a camera slower than a fragment's wall time) gets none, and the
      // next picture takes its time: players show one picture fewer.
      if (packet_->duration <= 0) packet_->duration = 1;
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      const int w = av_interleaved_write_frame(format_, packet_);
      if (w < 0 || (format_->pb && format_->pb->error < 0))
        return failed_ = FromAv(w < 0 ? w : format_->pb->error);
      ++sinceFragment_;
    }
  }

  // Writes the pictures encoded so far as one fragment and hands them to the system; the
  // file is whole up to here. False (failed_ set) when the write failed.
  bool EndFragment() {
    if (const int r = av_write_frame(format_, nullptr); r < 0) {
      failed_ = FromAv(r);
      return false;
    }
    avio_flush(format_->pb);
    if (format_->pb->error < 0) {
      failed_ = FromAv(format_->pb->error);
      return false;
    }
    wholeBytes_ = static_cast<std::uint64_t>(avio_tell(format_->pb));
    if (sinceFragment_ > 0) fragmentTarget_ = std::min(fragmentTarget_ * 2, fragmentFrames_);
    sinceFragment_ = 0;
    fragmentStart_ = std::chrono::steady_clock::now();
    return true;
  }

  void Free() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&encoder_);
    if (format_) {
      if (format_->pb) avio_closep(&format_->pb);
      avformat_free_context(format_);
      format_ = nullptr;
    }
  }

  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  media::PictureScaler scaler_;
  std::filesystem::path path_;
  std::int32_t width_ = 0, height_ = 0;
  bool grey_ = false;
  bool headerWritten_ = false;

 public:
  bool created_ = false;  // the file was made (and is removed again when the open fails)

 private:
  bool closed_ = false;
  bool fragmented_ = false;
  std::int32_t fragmentFrames_ = 15;  // pictures of a full fragment: half a second at the file's rate
  std::int32_t fragmentTarget_ = kFirstFragmentPictures;  // pictures of the fragment being written
  std::int32_t sinceFragment_ = 0;  // pictures the encoder handed on since the last fragment
  std::chrono::steady_clock::time_point fragmentStart_ = std::chrono::steady_clock::now();
  std::uint64_t wholeBytes_ = 0;  // the file up to the end of its last whole fragment
  std::int64_t next_ = 0;
  std::uint64_t written_ = 0;
  HRESULT failed_ = S_OK;
};

}  // namespace

std::unique_ptr<RecordFile> CreateFfmpegVideo(const std::filesystem::path& path, VideoKind kind, std::int32_t width,
                                              std::int32_t height, std::int32_t frameRate, std::int32_t quality,
                                              bool grey, HRESULT* result, const Mp4Options& mp4) {
  auto file = std::make_unique<VideoFile>();
  const HRESULT hr = width > 0 && height > 0 ? file->Open(path, kind, width, height, frameRate, quality, grey, mp4)
                                             : E_INVALIDARG;
  if (result) *result = hr;
  if (FAILED(hr)) {
    const bool created = file->created_;
    file.reset();
    std::error_code ec;
    if (created) std::filesystem::remove(path, ec);
    return nullptr;
  }
  return file;
}

}  // namespace ravek::record
