#include "compose/edf_engine.h"

#include "compose/edf_fusion.h"

#include <new>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumavist::compose {

namespace code = edf_code;

void EdfEngine::Start() {
  std::lock_guard lock(mutex_);
  if (worker_.joinable()) return;
  stopping_ = false;
  worker_ = std::thread([this] { Worker(); });
}

void EdfEngine::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!worker_.joinable()) return;
    stopping_ = true;
    run_.store(0);
  }
  changed_.notify_all();
  worker_.join();
  std::lock_guard lock(mutex_);
  worker_ = std::thread();
  slot_.reset();
}

bool EdfEngine::Running() const {
  std::lock_guard lock(mutex_);
  return worker_.joinable() && !stopping_;
}

bool EdfEngine::PostImages(EdfImagesJob job) {
  if (!job.callback) return false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || (!busy_ && !slot_); });
    if (stopping_ || !worker_.joinable()) return false;
    slot_ = std::move(job);
    run_.store(1);
  }
  changed_.notify_all();
  return true;
}

void EdfEngine::CancelAndWait() {
  std::unique_lock lock(mutex_);
  run_.store(0);
  changed_.wait(lock, [this] { return stopping_ || (!busy_ && !slot_); });
}

void EdfEngine::Worker() {
  // Fusion is background work: it yields to the user interface and the cameras.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
  for (;;) {
    EdfImagesJob job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || slot_.has_value(); });
      if (!slot_) return;  // stopping with nothing posted
      job = std::move(*slot_);
      slot_.reset();
      busy_ = true;
      // A job posted just before the stop still ends, with cancellation.
      if (stopping_) run_.store(0);
    }
    Run(job);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
      run_.store(0);
    }
    changed_.notify_all();
  }
}

void EdfEngine::Run(const EdfImagesJob& job) {
  const auto w = static_cast<std::uint32_t>(job.width);
  const auto h = static_cast<std::uint32_t>(job.height);
  const auto end = [&](void* result, std::int32_t c) { job.callback(result, w, h, job.user, c); };
  const auto progress = [&](int percent) { job.callback(nullptr, 0, 0, job.user, percent); };
  const auto cancelled = [&] {
    if (edf::Running(&run_)) return false;
    end(nullptr, code::kCancelled);
    return true;
  };
  // A pass that stopped: cancelled, or a frame could not be had.
  const auto stopped = [&] {
    if (!cancelled()) end(nullptr, code::kOutOfMemory);
  };

  const edf::Method method = edf::MethodOf(job.mode);
  const edf::Registration registration = edf::RegistrationOf(job.mode);
  const std::size_t count = job.pixels.size();
  if (method == edf::Method::Matched || static_cast<std::int32_t>(method) > 3 ||
      registration == edf::Registration::ShiftScaleRotation)
    return end(nullptr, code::kNotBuilt);
  // The depth map keeps the frame index in 8 bits.
  if (count == 0 || count > kEdfMaxFrames || (method == edf::Method::DepthMap && count > 256))
    return end(nullptr, code::kTooManyFrames);
  if (job.width < 1 || job.height < 1 || job.output == nullptr) return end(nullptr, code::kBadImage);
  for (const std::uint8_t* p : job.pixels)
    if (p == nullptr) return end(nullptr, code::kBadImage);

  try {
    const edf::MemoryFrames frames(job.pixels, job.width, job.height);
    progress(2);
    if (cancelled()) return;
    // Each image is announced once, on the first pass that reads it.
    const auto taken = [&](std::size_t i) {
      job.callback(reinterpret_cast<void*>(i), 0, 0, job.user, code::kImageTaken);
      progress(static_cast<int>(2 + 16 * i / count));
    };
    edf::Shifts shifts;
    int base = 20;
    if (registration != edf::Registration::None) {
      shifts = edf::RegisterFrames(frames, &run_, [&](std::size_t done) { taken(done - 1); });
      if (shifts.size() != count) return stopped();
      progress(20);
      base = 30;
    } else {
      progress(20);
    }
    const bool announce = registration == edf::Registration::None;

    // One pass over the stack: frame i's per-frame step, progress from `from` to `to`.
    const auto pass = [&](int from, int to, const std::function<void(std::size_t, const cv::Mat&)>& step) {
      for (std::size_t i = 0; i < count; ++i) {
        if (!edf::Running(&run_)) return false;
        cv::Mat bgr;
        if (!edf::ReadAligned(frames, shifts, i, bgr)) return false;
        step(i, bgr);
        if (announce && from == base) job.callback(reinterpret_cast<void*>(i), 0, 0, job.user, code::kImageTaken);
        progress(from + static_cast<int>((to - from) * static_cast<long long>(i + 1) / static_cast<long long>(count)));
      }
      return true;
    };

    progress(base);
    cv::Mat result;
    if (method == edf::Method::DepthMap) {
      edf::DepthMapFusion fusion(job.width, job.height, count);
      const int middle = (base + 95) / 2;
      if (!pass(base, middle, [&](std::size_t, const cv::Mat& bgr) { fusion.Add(bgr); })) return stopped();
      const edf::DepthMap map = fusion.BuildMap(job.params);
      if (cancelled()) return;
      edf::DepthBlend blend(map.depth);
      if (!pass(middle, 95, [&](std::size_t i, const cv::Mat& bgr) { blend.Add(i, bgr); })) return stopped();
      result = blend.Finish();
    } else {
      edf::PyramidFusion fusion(method, job.width, job.height);
      if (!pass(base, 95, [&](std::size_t, const cv::Mat& bgr) { fusion.Add(bgr); })) return stopped();
      result = fusion.Finish(job.params);
    }
    if (cancelled()) return;
    progress(100);
    edf::ToDib24(result, job.output);
    end(job.output, code::kDone);
  } catch (const std::bad_alloc&) {
    end(nullptr, code::kOutOfMemory);
  } catch (const cv::Exception&) {
    // OpenCV reports a failed allocation as its own exception.
    end(nullptr, code::kOutOfMemory);
  }
}

}  // namespace lumavist::compose
