/*
 * Plays a video file or a network stream as BGR frames handed to a FrameSink. Start opens the
 * input on the caller's thread; Run then decodes on a thread of its own, waits until a file's
 * frame is due and delivers it, while streams and hook-paced files go out as they are decoded.
 * Other threads change flags, seek target and step count under mutex_ and wake Run; Seek and Step
 * also wait for its answer. Start and Stop touch the FFmpeg contexts only while that thread is not
 * running, so the contexts need no lock.
 */
#include "media/ffmpeg_source.h"
#include "media/ffmpeg_parts.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace ravek::media {
namespace {

using Clock = std::chrono::steady_clock;
// The unit of positions and durations as an FFmpeg time base: one second is 10,000,000 units.
constexpr AVRational kHundredNs{1, 10'000'000};
// How long a paced wait goes before it looks at the playback percentage again.
constexpr auto kPaceRecheck = std::chrono::milliseconds(100);

// How long a network stream may take to open before it counts as unreachable.
constexpr auto kOpenTimeout = std::chrono::seconds(10);
// How long a seek or a step may take before the caller goes on.
constexpr auto kCommandTimeout = std::chrono::seconds(10);

class FfmpegSource final : public Source {
 public:
  // `pace`: the playback percentage a file follows (null: as recorded).
  FfmpegSource(std::string url, bool network, int threads, bool lowDelay, const std::atomic<int>* pace)
      : url_(std::move(url)), network_(network), threads_(threads), lowDelay_(lowDelay), pace_(pace) {}
  ~FfmpegSource() override { Stop(); }

  HRESULT Start(FrameSink* sink, const StartOptions& options) override {
    // Ends an earlier run first, so the contexts and the thread object are free to be used again.
    Stop();
    // Stop has just set this flag, and left set it would abort the open at once.
    interrupt_ = false;
    const HRESULT hr = OpenInput();
    if (FAILED(hr)) {
      // A failed open can leave some of the contexts allocated; Close frees whichever exist.
      Close();
      return hr;
    }
    sink_ = sink;
    {
      std::lock_guard lock(mutex_);
      stop_ = false;
      paused_ = false;
      atEnd_ = false;
      pacedByHook_ = options.pacedByHook;
      seekTo_.reset();
      steps_ = 0;
    }
    thread_ = std::thread([this] { Run(); });
    return S_OK;
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      // Changed under the mutex, so Run cannot miss it between testing its condition and going to
      // sleep.
      stop_ = true;
    }
    // Makes a blocking FFmpeg read return, without which the join could wait on a silent network.
    // The contexts are freed only after the join, as Run uses them until then.
    interrupt_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    Close();
  }

  void Pause(bool paused) override {
    {
      std::lock_guard lock(mutex_);
      paused_ = paused;
      // The time spent paused must not count as playing time, or the frames after it would all be
      // overdue and rush past.
      if (!paused) reanchor_ = true;
    }
    wake_.notify_all();
  }

  bool IsFile() const override { return !network_; }
  Size VideoSize() const override {
    std::lock_guard lock(mutex_);
    return size_;
  }
  std::vector<RavekCapability> Capabilities() const override {
    std::lock_guard lock(mutex_);
    // No size is known before the first successful open, so there is nothing to list.
    if (size_.width <= 0) return {};
    RavekCapability c{};
    c.fourcc = fourcc_;
    c.width = size_.width;
    c.height = size_.height;
    // Describes the delivered BGR pictures, while the fourcc is that of the encoded stream.
    c.bitCount = 24;
    c.minFrameInterval = c.maxFrameInterval = frameInterval_;
    return {c};
  }
  std::int64_t Duration() const override { return duration_; }
  std::int64_t Position() const override { return position_; }
  bool AtEnd() const override {
    std::lock_guard lock(mutex_);
    return atEnd_;
  }
  std::int32_t GetSpeed() const override { return speed_; }
  HRESULT SetSpeed(std::int32_t speed) override {
    // The speed is a power of two: −4 plays at a sixteenth, 0 as recorded and 4 at sixteen times.
    if (speed < -4 || speed > 4) return E_INVALIDARG;
    {
      std::lock_guard lock(mutex_);
      speed_ = speed;
      // The new rate counts from the next frame on; with the old anchor it would be applied to
      // time already played.
      reanchor_ = true;
    }
    wake_.notify_all();
    return S_OK;
  }
  void SetPacedByHook(bool on) override {
    {
      std::lock_guard lock(mutex_);
      pacedByHook_ = on;
      reanchor_ = true;
    }
    wake_.notify_all();
  }

  HRESULT Seek(std::int64_t position) override {
    // A stream, or a file whose length is unknown, cannot be sought.
    if (network_ || duration_ <= 0) return E_NOTIMPL;
    if (position < 0) position = 0;
    if (position > duration_) position = duration_;
    return RunCommand([&] { seekTo_ = position; });
  }

  // Leaves playback paused and delivers one picture regardless of the clock. At the end of the
  // file the result is S_FALSE.
  HRESULT Step() override {
    return RunCommand([&] {
      paused_ = true;
      ++steps_;
    });
  }

 private:
  // Hands a command to the decoding thread and waits until it is done.
  template <typename Set>
  HRESULT RunCommand(Set set) {
    std::unique_lock lock(mutex_);
    // Refused before Start and after Stop, when no thread would answer.
    if (!thread_.joinable() || stop_) return E_UNEXPECTED;
    set();
    // The ticket is this command's number: ticket 6 waits until commandsDone_ is 6 or more. It is
    // drawn under the same lock as the change itself.
    const std::uint64_t ticket = ++commandsAsked_;
    wake_.notify_all();
    // Waiting releases the mutex, so Run can pick the command up. A timeout ends only the wait and
    // does not withdraw the command.
    if (!done_.wait_for(lock, kCommandTimeout, [&] { return commandsDone_ >= ticket || stop_; })) return RPC_E_TIMEOUT;
    return commandResult_;
  }

  // FFmpeg calls this while it blocks, and a 1 aborts the operation. The deadline counts only
  // while opening; later reads are cut off by Stop alone.
  static int Interrupt(void* opaque) {
    auto* self = static_cast<FfmpegSource*>(opaque);
    if (self->interrupt_) return 1;
    return self->opening_ && Clock::now() > self->openDeadline_ ? 1 : 0;
  }

  HRESULT OpenInput() {
    if (!network_) {
      // Missing is missing; a file the program may not read is not.
      std::error_code ec;
      const std::filesystem::file_status status = std::filesystem::status(url_, ec);
      // A path inside a folder that may not be searched fails here with a permission error, and is
      // reported as denied rather than missing.
      if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return E_ACCESSDENIED;
      // A folder or a device counts as not found too; only a regular file is opened.
      if (!std::filesystem::is_regular_file(status)) return RAVEK_E_FILE_NOT_FOUND;
      if (::access(url_.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM)) return E_ACCESSDENIED;
    }
    // Allocated by hand so the interrupt callback is in place before the open can block.
    fmt_ = avformat_alloc_context();
    if (!fmt_) return E_OUTOFMEMORY;
    fmt_->interrupt_callback = {&FfmpegSource::Interrupt, this};
    opening_ = true;
    openDeadline_ = Clock::now() + kOpenTimeout;
    // Streams may use only network protocols: an address cannot open a local file or
    // run a device through a protocol the caller did not mean.
    AVDictionary* options = nullptr;
    if (network_) av_dict_set(&options, "protocol_whitelist", kStreamProtocols, 0);
    int rc = avformat_open_input(&fmt_, url_.c_str(), nullptr, &options);
    // The open leaves the options it did not use in the dictionary, so it is freed on success and
    // on failure.
    av_dict_free(&options);
    if (rc < 0) {
      opening_ = false;
      fmt_ = nullptr;  // freed by the failed open
      if (network_) return RAVEK_E_UNREACHABLE;
      if (rc == AVERROR(EACCES) || rc == AVERROR(EPERM)) return E_ACCESSDENIED;
      return rc == AVERROR(ENOENT) ? RAVEK_E_FILE_NOT_FOUND : RAVEK_E_UNKNOWN_FILE_TYPE;
    }
    // Reads ahead to learn the stream's properties, which can block as well; opening_ is still
    // set, so the one deadline covers both steps.
    rc = avformat_find_stream_info(fmt_, nullptr);
    opening_ = false;
    if (rc < 0) return network_ ? RAVEK_E_UNREACHABLE : RAVEK_E_INVALID_FILE_FORMAT;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return RAVEK_E_UNSUPPORTED_STREAM;
    AVStream* st = fmt_->streams[stream_];
    dec_ = avcodec_alloc_context3(codec);
    if (!dec_ || avcodec_parameters_to_context(dec_, st->codecpar) < 0) return RAVEK_E_UNSUPPORTED_STREAM;
    dec_->thread_count = threads_;
    // Frame threads hold pictures back by one per thread: a live broadcast decodes on one.
    if (lowDelay_) {
      dec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
      dec_->thread_type = FF_THREAD_SLICE;
    }
    if (avcodec_open2(dec_, codec, nullptr) < 0) return RAVEK_E_UNSUPPORTED_STREAM;
    if (dec_->width <= 0 || dec_->height <= 0) return RAVEK_E_INVALID_FILE_FORMAT;
    packet_ = av_packet_alloc();
    decoded_ = av_frame_alloc();
    if (!packet_ || !decoded_) return E_OUTOFMEMORY;

    timeBase_ = st->time_base;
    // Many streams do not start at timestamp 0. Convert subtracts this value and DoSeek adds it,
    // so positions outside begin at 0.
    startPts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    std::int64_t duration = 0;
    if (!network_) {
      // The video stream's own length is preferred and the container's is the fallback. For a
      // network stream it stays 0.
      if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        duration = av_rescale_q(st->duration, timeBase_, kHundredNs);
      } else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) {
        duration = av_rescale_q(fmt_->duration, AVRational{1, AV_TIME_BASE}, kHundredNs);
      }
    }
    duration_ = duration;
    // A file that names no picture (a recording killed before its first fragment) is said
    // to be empty rather than played as a black video of no frames.
    if (!network_ && duration == 0 && st->nb_frames == 0) {
      // A frame count of 0 can also mean unknown, so the file is read until a packet of the video
      // stream turns up.
      bool any = false;
      while (!any && av_read_frame(fmt_, packet_) >= 0) {
        any = packet_->stream_index == stream_;
        av_packet_unref(packet_);
      }
      if (!any) return RAVEK_E_EMPTY_FILE;
      // The check above used up packets, so reading goes back to the start.
      av_seek_frame(fmt_, stream_, startPts_, AVSEEK_FLAG_BACKWARD);
      avcodec_flush_buffers(dec_);
    }
    const AVRational rate = av_guess_frame_rate(fmt_, st, nullptr);
    std::lock_guard lock(mutex_);
    size_ = {dec_->width, dec_->height};
    fourcc_ = st->codecpar->codec_tag;
    // Turns a rate into the time between frames: 25 per second gives 400,000 units. An unknown
    // rate gives 0.
    frameInterval_ = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kHundredNs) : 0;
    position_ = 0;
    draining_ = false;
    return S_OK;
  }

  // Also runs after a partial open or twice in a row, since the FFmpeg free calls used here accept
  // null.
  void Close() {
    sws_freeContext(sws_);
    // sws_freeContext does not clear the pointer itself, and Convert would hand the freed context
    // back to FFmpeg.
    sws_ = nullptr;
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    avcodec_free_context(&dec_);
    if (fmt_) avformat_close_input(&fmt_);
    fmt_ = nullptr;
  }

  // The next decoded picture; null at the end of the stream or on a read error
  // (`failed` then tells which).
  FramePtr DecodeNext(bool* failed) {
    *failed = false;
    // Takes finished pictures out first and feeds a packet only when the decoder asks for more.
    // One packet may give no picture or several, so the two sides are not counted against each
    // other.
    for (;;) {
      const int got = avcodec_receive_frame(dec_, decoded_);
      if (got == 0) {
        FramePtr frame = Convert();
        av_frame_unref(decoded_);
        if (frame) return frame;
        // A picture that could not be converted is passed over and the next one is tried.
        continue;
      }
      if (got == AVERROR_EOF) return nullptr;
      if (got != AVERROR(EAGAIN)) {
        *failed = true;
        return nullptr;
      }
      if (draining_) return nullptr;
      const int rc = av_read_frame(fmt_, packet_);
      if (rc < 0) {
        // On a network a read error is a failure. In a file it is handled like the end, so the
        // pictures still inside the decoder are shown first.
        if (rc != AVERROR_EOF && network_) {
          *failed = true;
          return nullptr;
        }
        draining_ = true;
        // The null packet tells the decoder that no more input comes; it then gives out the
        // pictures it held back and finally reports the end.
        avcodec_send_packet(dec_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(dec_, packet_);  // a damaged packet is skipped
      av_packet_unref(packet_);
    }
  }

  FramePtr Convert() {
    const int w = decoded_->width, h = decoded_->height;
    if (w <= 0 || h <= 0) return nullptr;
    // The converter is kept between frames and replaced only when size or pixel format changes, so
    // a stream may change its size midway.
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(decoded_->format), w, h, AV_PIX_FMT_BGR24,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return nullptr;
    auto frame = std::make_shared<Frame>();
    frame->picture = Plane(PixelKind::Bgr24, w, h);
    std::uint8_t* dst[4] = {frame->picture.pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(frame->picture.Stride()), 0, 0, 0};
    sws_scale(sws_, decoded_->data, decoded_->linesize, 0, h, dst, dstStride);
    std::int64_t pts = decoded_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = decoded_->pts;
    // With a start of 90,000 and a time base of 1/90,000, timestamp 99,000 becomes 0.1 s, or
    // 1,000,000 units. A picture without a timestamp takes the position last delivered.
    frame->position = pts == AV_NOPTS_VALUE ? position_.load() : av_rescale_q(pts - startPts_, timeBase_, kHundredNs);
    frame->seq = ++seq_;
    // Ten units make one microsecond; a position before the start counts as 0, because the field
    // is unsigned.
    frame->timestampUs = static_cast<std::uint64_t>(frame->position > 0 ? frame->position / 10 : 0);
    {
      std::lock_guard lock(mutex_);
      size_ = {w, h};
    }
    return frame;
  }

  void Deliver(const FramePtr& frame) {
    // Stored before the sink is called, so Position already names this frame inside OnFrame.
    position_ = frame->position;
    sink_->OnFrame(frame);
  }

  void ReachedEnd(bool failed) {
    {
      std::lock_guard lock(mutex_);
      // Puts Run to sleep without ending it, so a file can still be sought back. Clearing the
      // pause alone does not resume play; DoSeek is what clears atEnd_.
      atEnd_ = true;
      paused_ = true;
    }
    sink_->OnEnded(failed ? (network_ ? RAVEK_E_UNREACHABLE : RAVEK_E_INVALID_FILE_FORMAT) : S_OK, false);
  }

  // Seeks to the key frame before `target` and decodes up to the frame shown at it.
  HRESULT DoSeek(std::int64_t target) {
    const std::int64_t ts = av_rescale_q(target, kHundredNs, timeBase_) + startPts_;
    if (av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) return E_FAIL;
    // Drops pictures decoded at the old place, which would otherwise come out first after the
    // seek.
    avcodec_flush_buffers(dec_);
    // After a seek from the end there are packets to read again.
    draining_ = false;
    {
      std::lock_guard lock(mutex_);
      atEnd_ = false;
    }
    // The frame shown at `target` is the last one that starts at or before it.
    FramePtr shown;
    bool failed = false;
    for (;;) {
      FramePtr next = DecodeNext(&failed);
      if (!next) break;
      // With frames at 0, 400,000 and 800,000 and a target of 500,000, the frame at 400,000 is
      // delivered and the one at 800,000 is kept in pending_ for play to go on with. If the first
      // frame is already past the target, it is shown itself.
      if (shown && next->position > target) {
        pending_ = next;
        break;
      }
      shown = std::move(next);
      if (shown->position >= target) break;
    }
    if (!shown) return E_FAIL;
    Deliver(shown);
    return S_OK;
  }

  void FinishCommand(HRESULT hr) {
    std::lock_guard lock(mutex_);
    commandResult_ = hr;
    commandsDone_ = commandsAsked_;
    done_.notify_all();
  }

  int Pace() const { return pace_ ? pace_->load() : kDefaultPlaybackPercent; }

  void Run() {
    // The anchor ties one frame's position to a moment on the steady clock. Later frames are timed
    // from it, so small delays do not add up.
    Clock::time_point anchorWall = Clock::now();
    std::int64_t anchorPos = 0;
    int anchorPercent = kDefaultPlaybackPercent;
    bool anchored = false;
    for (;;) {
      std::optional<std::int64_t> seekTo;
      bool step = false, hookPaced = false;
      double rate = 1;
      int percent = kDefaultPlaybackPercent;
      {
        std::unique_lock lock(mutex_);
        // Seeks and steps are served while paused or at the end; plain decoding needs neither to
        // be the case.
        wake_.wait(lock, [&] { return stop_ || seekTo_ || steps_ > 0 || (!paused_ && !atEnd_); });
        if (stop_) break;
        if (seekTo_) {
          // One command is taken per pass, and a seek goes before waiting steps.
          seekTo = seekTo_;
          seekTo_.reset();
        } else if (steps_ > 0) {
          --steps_;
          step = true;
        }
        hookPaced = pacedByHook_;
        percent = Pace();
        // Speed and percentage multiply: speed 1 doubles and 50 percent halves, which gives a rate
        // of 1.
        rate = std::ldexp(1.0, speed_) * percent / 100.0;
        if (reanchor_) {
          anchored = false;
          reanchor_ = false;
        }
      }
      if (seekTo) {
        // The kept picture belongs to the old place; DoSeek may leave a new one in its stead.
        pending_.reset();
        const HRESULT hr = DoSeek(*seekTo);
        anchored = false;
        FinishCommand(hr);
        continue;
      }
      bool failed = false;
      // A picture kept from an interrupted wait or a seek comes before anything newly decoded, so
      // none is lost or out of order.
      FramePtr frame = pending_ ? std::move(pending_) : DecodeNext(&failed);
      pending_.reset();
      if (!frame) {
        ReachedEnd(failed);
        // A step at the end must be answered too, or its caller would wait for the full timeout.
        if (step) FinishCommand(S_FALSE);
        continue;
      }
      if (step) {
        Deliver(frame);
        anchored = false;
        FinishCommand(S_OK);
        continue;
      }
      // Streams arrive at the sender's own pace, and with hook pacing no clock is kept here.
      if (!hookPaced && !network_) {
        if (!anchored || percent != anchorPercent) {
          anchorWall = Clock::now();
          anchorPos = frame->position;
          anchorPercent = percent;
          anchored = true;
        }
        // A frame 10,000,000 units after the anchor at rate 2 is due half a second after it. A
        // frame already overdue is delivered at once and not dropped.
        const auto due = anchorWall + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>((frame->position - anchorPos) / 1e7 / rate));
        bool interrupted = false, repaced = false;
        {
          std::unique_lock lock(mutex_);
          // In slices, so a new playback percentage takes effect within one of them.
          while (!interrupted && !repaced && Clock::now() < due) {
            // The mutex is released during the wait, so other threads can set the flags tested
            // here.
            interrupted = wake_.wait_until(lock, std::min(due, Clock::now() + kPaceRecheck),
                                           [&] { return stop_ || seekTo_ || steps_ > 0 || paused_ || reanchor_; });
            repaced = Pace() != percent;
          }
        }
        if (interrupted || repaced) {
          // Interrupted or paced anew: keep the picture for when play goes on.
          pending_ = frame;
          continue;
        }
      }
      Deliver(frame);
    }
  }

  const std::string url_;
  const bool network_;
  const int threads_;
  const bool lowDelay_;
  const std::atomic<int>* const pace_;
  FrameSink* sink_ = nullptr;
  std::thread thread_;

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* decoded_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  AVRational timeBase_{1, 1};
  std::int64_t startPts_ = 0;
  bool draining_ = false;
  // Set by DoSeek and by an interrupted wait, and used up at the next pass of Run.
  FramePtr pending_;  // decoded but not yet shown (decoding thread only)
  std::uint32_t seq_ = 0;

  // Atomic because Stop sets it from another thread while Interrupt reads it during an FFmpeg
  // call.
  std::atomic<bool> interrupt_{false};
  std::atomic<bool> opening_{false};
  Clock::time_point openDeadline_;

  // The plain fields below are written under this mutex. wake_ tells Run that something changed,
  // and done_ tells a waiting RunCommand that its command is finished.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stop_ = false;
  bool paused_ = false;
  bool atEnd_ = false;
  bool pacedByHook_ = false;
  bool reanchor_ = false;
  std::int32_t speed_ = 0;
  std::optional<std::int64_t> seekTo_;
  int steps_ = 0;
  std::uint64_t commandsAsked_ = 0;
  std::uint64_t commandsDone_ = 0;
  HRESULT commandResult_ = S_OK;
  Size size_;
  std::uint32_t fourcc_ = 0;
  std::int64_t frameInterval_ = 0;
  std::atomic<std::int64_t> duration_{0};
  std::atomic<std::int64_t> position_{0};
};

}  // namespace

std::unique_ptr<Source> OpenFfmpegFile(const std::string& path, int decodeThreads, const std::atomic<int>* pace) {
  return std::make_unique<FfmpegSource>(path, false, decodeThreads, false, pace);
}

std::unique_ptr<Source> OpenFfmpegStream(const std::string& url, int decodeThreads, bool lowDelay) {
  // A stream gets no playback percentage, since Run does not pace it.
  return std::make_unique<FfmpegSource>(url, true, decodeThreads, lowDelay, nullptr);
}

}  // namespace ravek::media
