// The live stitcher's thread and its C interface. The capture thread adds frames, the
// stitcher's thread matches and pastes them and calls back; while it works, further frames
// are dropped and counted. The canvas (tiles where frames lie) is written only by the
// stitcher's thread, under the canvas lock that readers of the canvas take.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include <opencv2/imgproc.hpp>

#include <fstream>
#include <string>

#include <unistd.h>

#include "../frame_slot.h"
#include "../packed.h"
#include "../picture_memory.h"
#include "pixoran/livestitch.h"
#include "pixoran/pixoran.h"
#include "tiled_canvas.h"

namespace pixoran::livestitch {
namespace {

constexpr std::int32_t kMaxSide = 16384;
// The canvas's sides stay where an image's may be, with room to count in.
constexpr std::uint64_t kMaxCanvasSide = 1u << 30;
constexpr double kMinOverlap = 0.1;   // of the frame's area, for a match to count
constexpr double kMinDetail = 2.0;    // grey deviation below which a frame is flat
constexpr int kFineSide = 512;        // the overlap's centre that the fine step and the quality read
constexpr int kSearchSide = 256;      // and that the whole-pixel search reads
constexpr int kReducedSides[] = {128, 192, 256, 384, 512};

struct Settings {
  int width = 0, height = 0;
  int background = 0;
  int reducedSide = 256;
  double lowMatch = 0.5, sureMatch = 0.7;
  bool globalShutter = false;
  std::uint64_t memoryLimit = 0;  // bytes the canvas's tiles may hold
};

// The memory the machine can give the canvas: half of what it has available now (the rest
// stays for the finished picture's rows, the program and its other windows), at most the
// operator's cap in megabytes from PIXORAN_STITCH_MEMORY_MB.
std::uint64_t CanvasMemoryLimit() {
  std::uint64_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string key; meminfo >> key;) {
    std::uint64_t kib = 0;
    meminfo >> kib;
    if (key == "MemAvailable:") {
      available = kib * 1024;
      break;
    }
    meminfo.ignore(64, '\n');
  }
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
  std::uint64_t limit = available / 2;
  if (const char* cap = std::getenv("PIXORAN_STITCH_MEMORY_MB"); cap && *cap) {
    char* end = nullptr;
    const unsigned long long mb = std::strtoull(cap, &end, 10);
    if (end && *end == '\0' && mb > 0) limit = std::min<std::uint64_t>(limit, mb << 20);
  }
  return limit;
}

cv::Mat Grey(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::Mat f;
  grey.convertTo(f, CV_32F);
  return f;
}

// Normalised correlation of two grey patches of one size; 0 for flat ones.
double Correlation(const cv::Mat& a, const cv::Mat& b) {
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(a, ma, sa);
  cv::meanStdDev(b, mb, sb);
  if (sa[0] < 1e-6 || sb[0] < 1e-6) return 0;
  cv::Mat da = a - ma[0], db = b - mb[0];
  return da.dot(db) / (sa[0] * sb[0] * static_cast<double>(a.total()));
}

// The shift t that moves `reference` onto `moved` (moved(u) ~ reference(u + t)). OpenCV
// multiplies inputs of a size it needs not pad by the window in place: it gets copies.
cv::Point2d ShiftBetween(const cv::Mat& reference, const cv::Mat& moved) {
  cv::Mat window;
  cv::createHanningWindow(window, reference.size(), CV_32F);
  const cv::Point2d s = cv::phaseCorrelate(reference.clone(), moved.clone(), window);
  return {-s.x, -s.y};
}

class LiveStitcher {
 public:
  LiveStitcher(const Settings& s, PixoranStitchProgress progress, PixoranStitchStatus status, void* context)
      : s_(s), progress_(progress), status_(status), context_(context) {}
  ~LiveStitcher() { Stop(); }

  bool Start() {
    std::lock_guard lock(control_);
    if (started_) return false;
    {
      std::lock_guard canvas(canvasMutex_);
      canvas_.Reset(4 * s_.width, 4 * s_.height, s_.background);
    }
    pos_ = {2 * s_.width, 4 * s_.height - 2 * s_.height - s_.height};
    started_ = slot_.Start([this](cv::Mat& frame) { Take(frame); });
    return started_;
  }

  void Stop() {
    std::lock_guard lock(control_);
    slot_.Stop();
  }

  std::int32_t Add(const std::uint8_t* rows, int width, int height) {
    if (width != s_.width || height != s_.height) return kQuexInvalidArg;
    return slot_.Offer(rows, width, height);
  }

  std::int32_t Read(std::uint8_t* pixels, int dw, int dh, int sx, int sy, int sw, int sh) const {
    std::lock_guard lock(canvasMutex_);
    if (canvas_.Empty() || dw < 1 || dh < 1 || sw < 1 || sh < 1 || sx < 0 || sy < 0 || sx + sw > canvas_.Cols() ||
        sy + sh > canvas_.Rows())
      return kQuexInvalidArg;
    const int top = canvas_.Rows() - sy - sh;
    const std::size_t stride = (static_cast<std::size_t>(dw) * 3 + 3) / 4 * 4;
    std::vector<int> columns(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x)
      columns[static_cast<std::size_t>(x)] = sx + static_cast<int>(static_cast<std::int64_t>(x) * sw / dw);
    for (int y = 0; y < dh; ++y) {
      const int cy = top + static_cast<int>(static_cast<std::int64_t>(y) * sh / dh);
      canvas_.ReadRow(cy, columns.data(), dw, pixels + stride * static_cast<std::size_t>(dh - 1 - y));
    }
    return kQuexOk;
  }

  // The finished picture, read out of the canvas once: each row of tiles goes as soon as its
  // rows are copied, so the canvas and the picture are never both whole in memory. The
  // canvas is empty afterwards.
  void* TakeResult(bool autoCrop) {
    std::lock_guard lock(canvasMutex_);
    if (!placedAny_ || canvas_.Empty()) return nullptr;
    const cv::Rect area = autoCrop ? bounds_ : cv::Rect(0, 0, canvas_.Cols(), canvas_.Rows());
    const std::size_t stride = (static_cast<std::size_t>(area.width) * 3 + 3) / 4 * 4;
    const std::uint64_t bytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(area.height);
    if (bytes > 0xFFFFFFFFull) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::calloc(1, sizeof(Header) + bytes));
    if (!block) return nullptr;
    const Header h{40, area.width, area.height, 1, 24, 0, static_cast<std::uint32_t>(bytes), 0, 0, 0, 0};
    std::memcpy(block, &h, sizeof h);
    std::vector<int> columns(static_cast<std::size_t>(area.width));
    for (int x = 0; x < area.width; ++x) columns[static_cast<std::size_t>(x)] = area.x + x;
    // Bottom-up rows: the canvas's lowest row first, upward.
    for (int y = area.height - 1; y >= 0; --y) {
      const int cy = area.y + y;
      canvas_.ReadRow(cy, columns.data(), area.width, block + sizeof h + stride * static_cast<std::size_t>(area.height - 1 - y));
      if (canvas_.TopOfTileRow(cy)) canvas_.ReleaseTileRow(cy);
    }
    canvas_.Clear();
    return block;
  }

  PixoranStitchCounts Counts() const {
    return {slot_.Added(),       slot_.Dropped(),        placed_.load(), lost_.load(),
            canvasBytes_.load(), s_.memoryLimit,         pictureBytes_.load(), kStitchMaxPictureBytes,
            tooLarge_.load() ? 1 : 0};
  }

 private:
  void Take(const cv::Mat& frame) {
    try {
      Process(frame);
    } catch (const cv::Exception&) {
      status_(context_, kStitchStatusOutOfMemory);
    } catch (const std::bad_alloc&) {
      status_(context_, kStitchStatusOutOfMemory);
    }
  }

  struct Match {
    std::int32_t state = kStitchLost;
    double quality = 0;
    cv::Point position;  // top-down canvas position of the frame's top-left corner
  };

  // `grey` is the new frame's; previousGrey_ the last placed frame's, which the canvas
  // holds where that frame lies.
  Match Locate(const cv::Mat& grey) const {
    Match m;
    m.position = pos_;
    const cv::Mat& previous = previousGrey_;
    // Coarse: both reduced so the longer side is the precision's length.
    const double scale = std::max(1.0, static_cast<double>(std::max(s_.width, s_.height)) / s_.reducedSide);
    const cv::Size small(std::max(8, static_cast<int>(std::lround(s_.width / scale))),
                         std::max(8, static_cast<int>(std::lround(s_.height / scale))));
    cv::Mat a, b;
    cv::resize(previous, a, small, 0, 0, cv::INTER_AREA);
    cv::resize(grey, b, small, 0, 0, cv::INTER_AREA);
    cv::Scalar mean, deviation;
    cv::meanStdDev(b, mean, deviation);
    if (deviation[0] < kMinDetail) {
      m.state = kStitchFlat;
      return m;
    }
    const cv::Point2d coarse = ShiftBetween(a, b);
    cv::Point t(static_cast<int>(std::lround(coarse.x * s_.width / small.width)),
                static_cast<int>(std::lround(coarse.y * s_.height / small.height)));
    // The overlap with the previous frame at a shift, cut to its centre: the residual shift
    // after the coarse step is a few pixels, so the centre decides as well as the whole.
    const cv::Rect whole(0, 0, s_.width, s_.height);
    const auto overlapAt = [&](cv::Point at, int side) -> std::optional<cv::Rect> {
      const cv::Rect overlap = whole & cv::Rect(at, grey.size());
      if (overlap.area() < kMinOverlap * s_.width * s_.height) return std::nullopt;
      const int w = std::min(overlap.width, side), h = std::min(overlap.height, side);
      return cv::Rect(overlap.x + (overlap.width - w) / 2, overlap.y + (overlap.height - h) / 2, w, h);
    };
    // Fine: phase correlation at full size, twice (the second settles rounding).
    for (int pass = 0; pass < 2; ++pass) {
      const std::optional<cv::Rect> r = overlapAt(t, kFineSide);
      if (!r) return m;
      const cv::Point2d fine = ShiftBetween(previous(*r), grey(*r - t));
      const cv::Point step(static_cast<int>(std::lround(fine.x)), static_cast<int>(std::lround(fine.y)));
      if (step == cv::Point()) break;
      t += step;
    }
    // Phase correlation may round a shift of whole pixels the wrong way: the neighbours whose
    // overlap correlates better win, until none does.
    const auto correlationAt = [&](cv::Point at, int side) {
      const std::optional<cv::Rect> r = overlapAt(at, side);
      return r ? Correlation(previous(*r), grey(*r - at)) : -2.0;
    };
    double best = correlationAt(t, kSearchSide);
    if (best < -1.0) return m;
    for (int round = 0; round < 4; ++round) {
      cv::Point next = t;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const double c = correlationAt(t + cv::Point(dx, dy), kSearchSide);
          if (c > best + 1e-9) best = c, next = t + cv::Point(dx, dy);
        }
      if (next == t) break;
      t = next;
    }
    m.quality = std::clamp(correlationAt(t, kFineSide), 0.0, 1.0);
    m.position = pos_ + t;
    if (m.quality < s_.lowMatch) {
      m.state = kStitchLost;
      m.position = pos_;
      return m;
    }
    m.state = m.quality >= s_.sureMatch ? kStitchMatched : kStitchUncertain;
    // A rolling shutter skews a frame that moved fast: its place is less sure.
    if (!s_.globalShutter && (std::abs(t.x) > s_.width / 4 || std::abs(t.y) > s_.height / 4))
      m.state = kStitchUncertain;
    return m;
  }

  // Grows the canvas so a frame at `at` keeps half a frame from every edge; false when its
  // sides would pass what an image can hold. `at` follows the move of the old content.
  // Growing moves the canvas's origin: no pixel is copied.
  bool Grow(cv::Point& at, bool& resized) {
    const int w = s_.width, h = s_.height;
    const int left = at.x < w / 2 ? std::max(w, w / 2 - at.x) : 0;
    const int top = at.y < h / 2 ? std::max(h, h / 2 - at.y) : 0;
    const int rightGap = canvas_.Cols() - (at.x + w), bottomGap = canvas_.Rows() - (at.y + h);
    const int right = rightGap < w / 2 ? std::max(w, w / 2 - rightGap) : 0;
    const int bottom = bottomGap < h / 2 ? std::max(h, h / 2 - bottomGap) : 0;
    if (left + top + right + bottom == 0) return true;
    const std::uint64_t cols = static_cast<std::uint64_t>(canvas_.Cols()) + left + right;
    const std::uint64_t rows = static_cast<std::uint64_t>(canvas_.Rows()) + top + bottom;
    if (cols > kMaxCanvasSide || rows > kMaxCanvasSide) return false;
    status_(context_, kStitchStatusExpanding);
    expanding_ = true;
    {
      std::lock_guard lock(canvasMutex_);
      canvas_.Grow(left, top, right, bottom);
      bounds_ += cv::Point(left, top);
    }
    pos_ += cv::Point(left, top);
    at += cv::Point(left, top);
    resized = true;
    return true;
  }

  // Whether a frame at `place` keeps the canvas within the memory it may have and the
  // finished picture within what an image holds (rows of 4-byte multiples, under 4 GiB).
  bool Fits(const cv::Rect& place) {
    const cv::Rect picture = placedAny_ ? (bounds_ | place) : place;
    const std::uint64_t pictureBytes = (static_cast<std::uint64_t>(picture.width) * 3 + 3) / 4 * 4 *
                                       static_cast<std::uint64_t>(picture.height);
    const std::uint64_t canvasBytes = canvas_.Bytes() + canvas_.BytesToPaste(place);
    pictureBytes_.store(pictureBytes);
    return canvasBytes <= s_.memoryLimit && pictureBytes <= kStitchMaxPictureBytes;
  }

  void Process(const cv::Mat& frame) {
    ++looked_;
    if (expanding_) {
      expanding_ = false;
      status_(context_, kStitchStatusIdle);
    }
    const cv::Mat grey = Grey(frame);
    Match m;
    if (!placedAny_) {
      cv::Scalar mean, deviation;
      cv::meanStdDev(grey, mean, deviation);
      m.state = deviation[0] < kMinDetail ? kStitchFlat : kStitchMatched;
      m.quality = 1;
      m.position = pos_;
    } else {
      m = Locate(grey);
    }
    bool changed = false, resized = false;
    if (m.state == kStitchMatched || m.state == kStitchUncertain) {
      bool fits = Grow(m.position, resized);
      const cv::Rect place(m.position, frame.size());
      fits = fits && Fits(place);
      if (!fits) {
        tooLarge_.store(true);
        status_(context_, kStitchStatusTooLarge);
        return;
      }
      {
        std::lock_guard lock(canvasMutex_);
        canvas_.Paste(frame, m.position);
        bounds_ = placedAny_ ? (bounds_ | place) : place;
        placedAny_ = true;
        canvasBytes_.store(canvas_.Bytes());
      }
      pos_ = m.position;
      previousGrey_ = grey;
      placed_.fetch_add(1);
      changed = true;
    } else {
      lost_.fetch_add(1);
    }
    const cv::Point live = changed ? m.position : pos_;
    progress_(context_, static_cast<std::int32_t>(placed_.load()), static_cast<std::int32_t>(slot_.Dropped()),
              canvas_.Cols(), canvas_.Rows(), s_.width, s_.height, looked_, live.x, canvas_.Rows() - live.y - s_.height,
              m.state, static_cast<float>(m.quality), changed ? 1 : 0, resized ? 1 : 0);
  }

  const Settings s_;
  const PixoranStitchProgress progress_;
  const PixoranStitchStatus status_;
  void* const context_;
  std::atomic<std::int64_t> placed_{0}, lost_{0};
  // What the limits are measured by: the tiles' memory, the finished picture's size, and
  // whether a frame was turned away for them.
  std::atomic<std::uint64_t> canvasBytes_{0}, pictureBytes_{0};
  std::atomic<bool> tooLarge_{false};

  std::mutex control_;  // start and stop
  bool started_ = false;  // a stitcher starts once
  FrameSlot slot_{false};  // a frame that comes while one is matched is dropped

  // Written by the stitcher's thread only, under canvasMutex_ (read by others under it).
  mutable std::mutex canvasMutex_;
  TiledCanvas canvas_;
  cv::Rect bounds_;  // of the pasted frames
  bool placedAny_ = false;

  // The stitcher's thread's own.
  cv::Point pos_;  // top-down position of the last placed frame
  cv::Mat previousGrey_;  // that frame in grey (CV_32F)
  std::int32_t looked_ = 0;
  bool expanding_ = false;
};

}  // namespace
}  // namespace pixoran::livestitch

struct PixoranStitch {
  pixoran::livestitch::LiveStitcher stitcher;
};

extern "C" {

PixoranStitch* pixoran_stitch_newV3(std::int32_t mode, std::int32_t globalShutter, std::int32_t width,
                                    std::int32_t height, std::int32_t background, std::int32_t precision,
                                    std::int32_t threshold, PixoranStitchProgress progress,
                                    PixoranStitchStatus status, void* context) {
  using namespace pixoran::livestitch;
  if (mode != 0 || !progress || !status || width < 2 || height < 2 || width > kMaxSide || height > kMaxSide)
    return nullptr;
  Settings s;
  s.memoryLimit = CanvasMemoryLimit();
  s.width = width;
  s.height = height;
  s.background = std::clamp(background, 0, 2);
  s.reducedSide = kReducedSides[std::clamp(precision, 0, 4)];
  s.lowMatch = 0.3 + 0.1 * std::clamp(threshold, 0, 4);
  s.sureMatch = s.lowMatch + 0.2;
  s.globalShutter = globalShutter != 0;
  return new (std::nothrow) PixoranStitch{{s, progress, status, context}};
}

std::int32_t pixoran_stitch_start(PixoranStitch* stitch) {
  if (!stitch) return kQuexInvalidArg;
  try {
    return stitch->stitcher.Start() ? kQuexOk : kQuexFail;
  } catch (const std::system_error&) {
    return kQuexFail;
  } catch (const cv::Exception&) {
    return kQuexOutOfMemory;
  }
}

std::int32_t pixoran_stitch_addframe(PixoranStitch* stitch, const std::uint8_t* rows, std::int32_t width,
                                     std::int32_t height, std::int32_t bitsPerSample, std::int32_t /*reserved*/) {
  if (!stitch || !rows || bitsPerSample != 8) return kQuexInvalidArg;
  try {
    return stitch->stitcher.Add(rows, width, height);
  } catch (const cv::Exception&) {
    return kQuexOutOfMemory;
  }
}

std::int32_t pixoran_stitch_readdata(PixoranStitch* stitch, std::uint8_t* pixels, std::int32_t destWidth,
                                     std::int32_t destHeight, std::int32_t sourceX, std::int32_t sourceY,
                                     std::int32_t sourceWidth, std::int32_t sourceHeight) {
  if (!stitch || !pixels) return kQuexInvalidArg;
  return stitch->stitcher.Read(pixels, destWidth, destHeight, sourceX, sourceY, sourceWidth, sourceHeight);
}

void* pixoran_stitch_stop(PixoranStitch* stitch, std::int32_t keepResult, std::int32_t autoCrop) {
  if (!stitch) return nullptr;
  stitch->stitcher.Stop();
  return keepResult ? stitch->stitcher.TakeResult(autoCrop != 0) : nullptr;
}

std::int32_t pixoran_stitch_counts(const PixoranStitch* stitch, PixoranStitchCounts* counts) {
  if (!stitch || !counts) return kQuexInvalidArg;
  *counts = stitch->stitcher.Counts();
  return kQuexOk;
}

void pixoran_stitch_delete(PixoranStitch* stitch) { delete stitch; }

}
