/*
 * Averages the frames of a video or a SER sequence into a single 24-bit picture. StackVideo and
 * StackSerFile wrap their decoder in a `next` callback, and StackFrames pulls frames through it
 * into a FrameStacker until the callback answers false, cancel is set or memory runs out. The
 * first accepted frame fixes the size and becomes the reference; QuexMatcher shifts later ones
 * onto it before Accumulate adds them to per-channel sums. BuildResult divides those sums by the
 * stacked count, so it comes after the last Add.
 */
#include "compose/frame_stacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compose/video_input_module.h"
#include "platform/dynlib.h"

namespace lumavist::compose {
namespace {

// Below this phase-correlation peak the two frames are taken for different scenes.
constexpr double kMatchFloor = 0.05;

// The Mat over `pixels` borrows the caller's rows, and the const_cast is there because Mat takes a
// non-const pointer; nothing writes through it. The returned float image owns its data, so it
// stays valid when `pixels` is later overwritten.
cv::Mat Grey(const std::uint8_t* pixels, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(image::RowBytes(24, static_cast<std::uint32_t>(width)));
  const cv::Mat bgr(height, width, CV_8UC3, const_cast<std::uint8_t*>(pixels), stride);
  cv::Mat grey, f;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(f, CV_32F);
  return f;
}

// The video-input module's entry points, bound once; all null when it is missing.
struct VideoInput {
  // The pointer types are taken from the module's declarations, so a changed signature there shows
  // up when the calls are compiled.
  decltype(&lvi_open) open = nullptr;
  decltype(&lvi_frame_count) frameCount = nullptr;
  decltype(&lvi_read) read = nullptr;
  decltype(&lvi_close) close = nullptr;
  bool Ok() const { return open && frameCount && read && close; }
};

// The static is filled on the first call and kept, so a missing module is not looked for again in
// this process. If one entry point is absent, Ok() is false and VideoReader calls none of them.
const VideoInput& TheVideoInput() {
  static const VideoInput input = [] {
    VideoInput in;
    platform::DynamicLibrary lib("lumavist_video_input.dll");
    if (!lib.IsLoaded()) return in;
    in.open = lib.Function<decltype(&lvi_open)>("lvi_open");
    in.frameCount = lib.Function<decltype(&lvi_frame_count)>("lvi_frame_count");
    in.read = lib.Function<decltype(&lvi_read)>("lvi_read");
    in.close = lib.Function<decltype(&lvi_close)>("lvi_close");
    // OpenCV's threads and codecs outlive any unload: the module stays for the process.
    if (in.Ok()) lib.Leak();
    return in;
  }();
  return input;
}

// An open video of the module, closed with this object.
class VideoReader {
 public:
  // Without the module video_ stays null, so IsOpen() is false and the destructor has nothing to
  // close. FrameCount and Read call through the table unchecked and need IsOpen() to be true
  // first.
  explicit VideoReader(const std::filesystem::path& path) : input_(TheVideoInput()) {
    if (input_.Ok()) video_ = input_.open(path.c_str());
  }
  ~VideoReader() {
    if (video_) input_.close(video_);
  }
  // A copy would hold the same handle and close it twice.
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;
  bool IsOpen() const { return video_ != nullptr; }
  double FrameCount() const { return input_.frameCount(video_); }
  bool Read(LviFrame& frame) { return input_.read(video_, &frame) != 0; }

 private:
  const VideoInput& input_;
  void* video_ = nullptr;
};

}  // namespace

// The translation comes from the grey versions of both frames and is applied to the colour rows of
// `current` in place; `reference` is only read.
int QuexMatcher(std::uint8_t* current, const std::uint8_t* reference, int width, int height) {
  if (!current || !reference || width < 1 || height < 1) return -1;
  const cv::Mat a = Grey(reference, width, height), b = Grey(current, width, height);
  cv::Mat window;
  // The Fourier transform treats an image as periodic, so opposite edges would meet in a false
  // step; the window fades the borders to keep that step out of the correlation.
  cv::createHanningWindow(window, a.size(), CV_32F);
  double response = 0;
  const cv::Point2d shift = cv::phaseCorrelate(a, b, window, &response);
  // Written as a negated >= so that a NaN response is also refused.
  if (!(response >= kMatchFloor)) return -1;
  // Both frames are seen in their stored row order, so the shift moves the stored rows as they are.
  const int dx = static_cast<int>(std::lround(-shift.x)), dy = static_cast<int>(std::lround(-shift.y));
  // Frames already in place skip the copy and the warp.
  if (dx == 0 && dy == 0) return 0;
  const std::size_t stride = static_cast<std::size_t>(image::RowBytes(24, static_cast<std::uint32_t>(width)));
  cv::Mat frame(height, width, CV_8UC3, current, stride);
  // warpAffine cannot work in place, so it reads from a clone. Its destination `frame` already has
  // the right size and type, so the result lands directly in the caller's buffer.
  const cv::Mat moved = frame.clone();
  // The matrix maps source to destination. If the content of `current` lies 3 pixels right of the
  // reference, shift.x is about 3, dx is -3 and the picture moves 3 pixels left.
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
  cv::warpAffine(moved, frame, m, frame.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  return 0;
}

FrameStacker::Outcome FrameStacker::Add(const std::uint8_t* pixels, const image::BitmapInfoHeader& header) {
  if (!pixels || header.biBitCount != 24 || header.biWidth < 1 || header.biHeight == 0) return Outcome::kWrongFormat;
  const int width = header.biWidth, height = std::abs(header.biHeight);
  // An empty reference_ marks that no frame has been accepted yet. Everything sized by the frame
  // is allocated here, so later frames need no new buffers in this class.
  if (reference_.empty()) {
    const std::size_t stride = static_cast<std::size_t>(image::RowBytes(24, static_cast<std::uint32_t>(width)));
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    try {
      reference_.assign(pixels, pixels + stride * static_cast<std::size_t>(height));
      current_.resize(reference_.size());
      blue_.assign(area, 0);
      green_.assign(area, 0);
      red_.assign(area, 0);
    } catch (const std::bad_alloc&) {
      // Clearing reference_ returns the stacker to its state before any frame; a partly made set
      // of buffers would otherwise pass for a valid reference.
      reference_.clear();
      return Outcome::kNoMemory;
    }
    header_ = header;
    stride_ = stride;
    Accumulate(pixels);
    return Outcome::kStacked;
  }
  // This test must precede the copy below, which reads as many bytes as the first frame had.
  if (width != header_.biWidth || height != std::abs(header_.biHeight)) return Outcome::kWrongFormat;
  // Alignment rewrites its input, so it works on current_ and leaves the caller's pixels
  // untouched. An unmatched frame returns before Accumulate and leaves the sums and the count
  // unchanged.
  std::memcpy(current_.data(), pixels, current_.size());
  if (QuexMatcher(current_.data(), reference_.data(), width, height) < 0) return Outcome::kUnmatched;
  Accumulate(current_.data());
  return Outcome::kStacked;
}

// Counts the frame and adds its pixels; it relies on header_ and stride_ being set already. The
// sums have no row padding while the pixel rows do: at width 5 a row holds 15 bytes in a stride of
// 16, so `p` restarts from the stride and `i` simply runs on.
void FrameStacker::Accumulate(const std::uint8_t* pixels) {
  ++stacked_;
  const int width = header_.biWidth, height = std::abs(header_.biHeight);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = pixels + static_cast<std::size_t>(y) * stride_;
    for (int x = 0; x < width; ++x, ++i, p += 3) {
      blue_[i] += p[0];
      green_[i] += p[1];
      red_[i] += p[2];
    }
  }
}

image::PackedDib FrameStacker::BuildResult() const {
  // Also keeps the division in `mean` away from zero.
  if (stacked_ < 1) return {};
  image::BitmapInfoHeader h = header_;
  h.biXPelsPerMeter = 0;
  h.biYPelsPerMeter = 0;
  image::PackedDib out = image::NewPackedDib(h);
  if (!out) return out;
  const int width = h.biWidth, height = std::abs(h.biHeight);
  // The division truncates: samples 100, 101 and 101 sum to 302, and 302 / 3 gives 100.
  const auto mean = [this](std::int32_t sum) {
    return static_cast<std::uint8_t>(std::min<std::int32_t>(sum / stacked_, 255));
  };
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = out.Pixels() + static_cast<std::size_t>(y) * out.Stride();
    for (int x = 0; x < width; ++x, ++i, p += 3) {
      p[0] = mean(blue_[i]);
      p[1] = mean(green_[i]);
      p[2] = mean(red_[i]);
    }
  }
  return out;
}

// Position 30 of 120 gives 25. The duration may be an estimate, so position 130 of 120, which
// computes to 108, is reported as 100.
int StackingPercent(std::int64_t position, std::int64_t duration) {
  if (duration <= 0) return 100;
  const std::int64_t percent = position * 100 / duration;
  return percent > 100 || percent < 0 ? 100 : static_cast<int>(percent);
}

namespace {

// One 24-bit bottom-up frame after another into the stacker; `next` answers false at the end.
StackVideoOutcome StackFrames(const std::function<bool(image::PackedDib&)>& next, std::int64_t duration,
                              const std::function<void(int)>& progress, const std::atomic<std::int32_t>* cancel) {
  StackVideoOutcome outcome;
  FrameStacker stacker;
  image::PackedDib frame;
  for (std::int64_t read = 0;; ++read) {
    if (cancel && cancel->load() != 0) {
      outcome.error = StackVideoError::kCancelled;
      return outcome;
    }
    if (!next(frame)) break;
    // A null frame means one that could not be decoded or converted; it counts as dropped and the
    // run goes on.
    if (!frame || frame.Header().biBitCount != 24) {
      ++outcome.dropped;
    } else {
      const FrameStacker::Outcome added = stacker.Add(frame.Pixels(), frame.Header());
      // Add reports this only while setting up its buffers for a reference, so no frame has been
      // stacked at this point.
      if (added == FrameStacker::Outcome::kNoMemory) {
        outcome.error = StackVideoError::kCannotStart;
        return outcome;
      }
      if (added != FrameStacker::Outcome::kStacked) ++outcome.dropped;
    }
    if (progress) progress(StackingPercent(read + 1, duration));
  }
  outcome.stacked = stacker.Stacked();
  // The count includes the reference, so at least one further frame must have matched it.
  if (outcome.stacked < 2) {
    outcome.error = StackVideoError::kTooFewFrames;
    return outcome;
  }
  outcome.result = stacker.BuildResult();
  if (!outcome.result) outcome.error = StackVideoError::kCannotStart;
  return outcome;
}

}  // namespace

StackVideoOutcome StackVideo(const std::filesystem::path& path, const std::function<void(int)>& progress,
                             const std::atomic<std::int32_t>* cancel) {
  StackVideoOutcome outcome;
  if (!std::filesystem::is_regular_file(path)) {
    outcome.error = StackVideoError::kCannotStart;
    return outcome;
  }
  VideoReader video(path);
  if (!video.IsOpen()) {
    outcome.error = StackVideoError::kCannotStart;
    return outcome;
  }
  const double frames = video.FrameCount();
  // Without a usable frame count, 100 is assumed for the progress alone; the end of the run is
  // decided by Read.
  const std::int64_t duration = frames >= 1 ? static_cast<std::int64_t>(frames) : 100;
  LviFrame decoded{};
  const auto next = [&](image::PackedDib& frame) {
    if (!video.Read(decoded)) return false;
    // A frame of another pixel type is passed on as null with true, so it is dropped without
    // ending the video.
    if (decoded.type != CV_8UC3) {
      frame = image::PackedDib();
      return true;
    }
    // The stacker takes bottom-up rows padded to 4 bytes, as every picture of the program.
    image::BitmapInfoHeader h;
    // The positive height marks bottom-up rows, hence the copy below writes decoded row 0 to the
    // last stored row. Source and target strides may differ, so just the cols * 3 picture bytes of
    // a row are copied.
    h.biWidth = decoded.cols;
    h.biHeight = decoded.rows;
    h.biBitCount = 24;
    frame = image::NewPackedDibReusing(h, &frame);
    if (!frame) return true;
    const std::size_t stride = frame.Stride();
    for (int y = 0; y < decoded.rows; ++y)
      std::memcpy(frame.Pixels() + static_cast<std::size_t>(decoded.rows - 1 - y) * stride,
                  decoded.data + static_cast<std::size_t>(y) * decoded.step, static_cast<std::size_t>(decoded.cols) * 3);
    return true;
  };
  return StackFrames(next, duration, progress, cancel);
}

StackVideoOutcome StackSerFile(const std::filesystem::path& path, image::DeBayerV2Fn deBayer,
                               const std::function<void(int)>& progress, const std::atomic<std::int32_t>* cancel) {
  StackVideoOutcome outcome;
  image::SerFile ser;
  if (!std::filesystem::is_regular_file(path) || image::SerOpen(path, ser) != 0 || ser.header.frameCount <= 0) {
    outcome.error = StackVideoError::kCannotStart;
    return outcome;
  }
  const std::int64_t count = ser.header.frameCount;
  std::int64_t read = 0;
  const auto next = [&](image::PackedDib& frame) {
    // The header's count ends the sequence, not a failed read.
    if (read == count) return false;
    // Frame i by its own index (~i), so one unreadable frame does not shift the rest.
    image::PackedDib got = image::SerReadFrameTo24(ser, ~static_cast<std::int32_t>(read), deBayer, &frame);
    // Advances even when the frame could not be read, otherwise the same frame would be asked for
    // again without end.
    ++read;
    if (got) frame = std::move(got);
    else frame = image::PackedDib();
    return true;
  };
  return StackFrames(next, count, progress, cancel);
}

}  // namespace lumavist::compose
