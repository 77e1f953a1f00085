// The live stacker's thread and its C interface. The program's capture thread adds frames,
// the stacker's thread aligns and stacks them and calls back; one frame may wait between
// the two, and any further one is dropped and counted.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "../frame_slot.h"
#include "pixoran/livestack.h"
#include "pixoran/pixoran.h"
#include "stack_kernels.h"

namespace pixoran::livestack {
namespace {

// Bounds a frame to 16384 x 16384 x 3 = 805,306,368 bytes, which still fits a signed 32-bit
// integer.
constexpr std::int32_t kMaxSide = 16384;

// Control calls and frames come from the program's threads, while Process and the callback run on
// the slot's worker. The settings cross over as atomics, and the stack and its reference belong to
// the worker; Start touches them only while no worker runs. The callback must not stop or delete
// the stacker, since the worker would then have to join itself.
class LiveStacker {
 public:
  LiveStacker(bool average, bool deepSky, PixoranLiveStackCallback callback, void* context)
      : average_(average), deepSky_(deepSky), callback_(callback), context_(context) {}
  // Stops explicitly because slot_ is declared before the ring and the references and so is
  // destroyed after them; its own destructor would end the worker too late.
  ~LiveStacker() { Stop(); }

  void SetAlign(bool on) {
    // Counts changes instead of setting a flag, so switching off and on again between two frames
    // still restarts the stack. Setting the value it already has does nothing.
    if (align_.exchange(on) != on) alignChanges_.fetch_add(1);
  }
  void SetFrames(int n) { frames_.store(n); }
  int Frames() const { return frames_.load(); }

  // Begins with an empty stack and zero counters but keeps the alignment and frame settings. False
  // when already running.
  bool Start() {
    std::lock_guard lock(control_);
    if (running_) return false;
    stacked_ = failed_ = 0;
    ring_.Clear();
    ResetReference();
    running_ = slot_.Start([this](cv::Mat& frame) { Take(frame); });
    return running_;
  }

  // Waits for the frame in work, including its callback. Calling it again is harmless.
  void Stop() {
    std::lock_guard lock(control_);
    slot_.Stop();
    running_ = false;
  }

  std::int32_t Add(const std::uint8_t* rows, int width, int height) { return slot_.Offer(rows, width, height); }

  // The four values are read one after another, not as one snapshot. Added can exceed stacked plus
  // failed by frames waiting, in work or discarded by Stop.
  PixoranLiveStackCounts Counts() const { return {slot_.Added(), slot_.Dropped(), stacked_.load(), failed_.load()}; }

 private:
  // An exception leaving the worker's thread function would end the program, so a shortage of
  // memory is turned into a failed frame here.
  void Take(const cv::Mat& frame) {
    try {
      Process(frame);
    } catch (const cv::Exception&) {
      Report(frame, kLiveStackUnusable);  // out of memory on the way; the next frame tries again
    } catch (const std::bad_alloc&) {
      Report(frame, kLiveStackUnusable);
    }
  }

  void ResetReference() {
    referenceCentre_.reset();
    referenceStars_.clear();
  }

  // A failed frame leaves the stack as it is; the callback gets the frame's size, the current
  // stack count and a null picture.
  void Report(const cv::Mat& frame, std::int32_t status) {
    failed_.fetch_add(1);
    callback_(context_, frame.cols, frame.rows, ring_.Count(), status, nullptr);
  }

  void Process(const cv::Mat& frame) {
    // Settings are read once, so a change made during a frame applies from the next one.
    const int limit = frames_.load();
    const bool align = align_.load();
    const int changes = alignChanges_.load();
    // A new size or a change of alignment starts the stack afresh.
    if (changes != seenAlignChanges_ || (ring_.Count() > 0 && ring_.Size() != frame.size())) {
      seenAlignChanges_ = changes;
      ring_.Clear();
      ResetReference();
    }
    cv::Mat aligned = frame;
    if (align && deepSky_) {
      const std::vector<Star> stars = FindStars(GreyOf(frame));
      if (static_cast<int>(stars.size()) < kMinStars) return Report(frame, kLiveStackNoStars);
      if (referenceStars_.empty()) {
        // The first frame with enough stars is the reference and is stacked unmoved. Later frames
        // are matched to it rather than to their predecessor, so small errors do not add up.
        referenceStars_ = stars;
      } else {
        const std::optional<cv::Matx23d> move = MatchStars(referenceStars_, stars);
        if (!move) return Report(frame, kLiveStackNoMatches);
        aligned = Warped(frame, *move);
      }
    } else if (align) {
      const std::optional<cv::Point2d> centre = ObjectCentroid(frame);
      if (!centre) return Report(frame, kLiveStackUnusable);
      // With the reference at (100, 80) and the object now at (103, 78), the frame is shifted by
      // (-3, 2).
      if (!referenceCentre_) referenceCentre_ = centre;
      else aligned = Warped(frame, Translation(*referenceCentre_ - *centre));
    }
    ring_.Push(aligned, limit);
    ring_.Render(average_, stackedFrame_);
    // Counted before the callback, so Counts called from there includes this frame. The picture
    // handed over is stackedFrame_, which the next Render writes again; the callback must copy
    // what it wants to keep.
    stacked_.fetch_add(1);
    callback_(context_, stackedFrame_.cols, stackedFrame_.rows, ring_.Count(), kLiveStackNormal,
              stackedFrame_.data);
  }

  const bool average_, deepSky_;
  const PixoranLiveStackCallback callback_;
  void* const context_;
  std::atomic<bool> align_{false};
  std::atomic<int> alignChanges_{0};
  std::atomic<int> frames_{10};
  std::atomic<std::int64_t> stacked_{0}, failed_{0};

  std::mutex control_;  // start and stop
  bool running_ = false;
  FrameSlot slot_{true};  // one frame may wait while the stacker works

  // The stacker thread's own.
  FrameRing ring_;
  cv::Mat stackedFrame_;
  std::optional<cv::Point2d> referenceCentre_;
  std::vector<Star> referenceStars_;
  // The value of alignChanges_ that the current stack was built under.
  int seenAlignChanges_ = 0;
};

}  // namespace
}  // namespace pixoran::livestack

struct PixoranLiveStack {
  pixoran::livestack::LiveStacker stacker;
};

extern "C" {

// Returns null for an unknown mode or type, a missing callback or a lack of memory. The new stack
// is idle, with alignment off and 10 frames, until it is started.
PixoranLiveStack* pixoran_livestack_new(std::int32_t mode, std::int32_t type, PixoranLiveStackCallback callback,
                                        void* context) {
  if ((mode != kLiveStackAdditive && mode != kLiveStackAverage) || (type != kLiveStackPlanet && type != kLiveStackDeepSky) ||
      !callback)
    return nullptr;
  return new (std::nothrow)
      PixoranLiveStack{{mode == kLiveStackAverage, type == kLiveStackDeepSky, callback, context}};
}

std::int32_t pixoran_livestack_setalign(PixoranLiveStack* stack, std::int32_t on) {
  if (!stack) return kQuexInvalidArg;
  stack->stacker.SetAlign(on != 0);
  return kQuexOk;
}

std::int32_t pixoran_livestack_setnum(PixoranLiveStack* stack, std::int32_t frames) {
  if (!stack || frames < 1 || frames > kLiveStackMaxFrames) return kQuexInvalidArg;
  stack->stacker.SetFrames(frames);
  return kQuexOk;
}

std::int32_t pixoran_livestack_getnum(const PixoranLiveStack* stack) {
  return stack ? stack->stacker.Frames() : kQuexInvalidArg;
}

std::int32_t pixoran_livestack_start(PixoranLiveStack* stack) {
  if (!stack) return kQuexInvalidArg;
  try {
    // Fails when already running; a thread the system cannot create arrives as std::system_error
    // and gives the same code.
    return stack->stacker.Start() ? kQuexOk : kQuexFail;
  } catch (const std::system_error&) {
    return kQuexFail;
  }
}

// The rows are copied before the call returns, so the caller may reuse them. They must be packed
// without padding: a width of 5 takes 15 bytes per row.
std::int32_t pixoran_livestack_add(PixoranLiveStack* stack, const std::uint8_t* rows, std::int32_t width,
                                   std::int32_t height) {
  using pixoran::livestack::kMaxSide;
  if (!stack || !rows || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return kQuexInvalidArg;
  try {
    return stack->stacker.Add(rows, width, height);
  } catch (const cv::Exception&) {
    return kQuexOutOfMemory;
  }
}

std::int32_t pixoran_livestack_stop(PixoranLiveStack* stack) {
  if (!stack) return kQuexInvalidArg;
  stack->stacker.Stop();
  return kQuexOk;
}

std::int32_t pixoran_livestack_counts(const PixoranLiveStack* stack, PixoranLiveStackCounts* counts) {
  if (!stack || !counts) return kQuexInvalidArg;
  *counts = stack->stacker.Counts();
  return kQuexOk;
}

// Accepts null. Otherwise the destructor waits for the frame in work before the memory goes.
void pixoran_livestack_delete(PixoranLiveStack* stack) { delete stack; }

}
