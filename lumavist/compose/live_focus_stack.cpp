#include "compose/live_focus_stack.h"

#include <algorithm>
#include <new>

#include <opencv2/imgproc.hpp>

namespace lumavist::compose {

namespace {

// Local contrast: the squared Laplacian of the grey frame, summed over a 5 x 5 window so a
// single noisy pixel does not decide.
cv::Mat Energy(const cv::Mat& bgr) {
  cv::Mat grey, lap, energy;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::Laplacian(grey, lap, CV_32F, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
  cv::multiply(lap, lap, lap);
  cv::blur(lap, energy, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  return energy;
}

}  // namespace

bool LiveFocusStack::Start(int method, ResultNotify result, ErrorNotify error) {
  if (worker_.joinable()) return false;
  method_ = method == 1 ? 1 : 0;
  result_ = std::move(result);
  {
    std::lock_guard lock(compositeMutex_);
    composite_.release();
    best_.release();
    sum_.release();
    weight_.release();
  }
  error_ = std::move(error);
  depthRefused_.store(false);
  {
    std::lock_guard lock(pendingMutex_);
    stopping_ = false;
    hasPending_ = false;
    running_ = true;
  }
  worker_ = std::thread([this] { Worker(); });
  return true;
}

void LiveFocusStack::Stop() {
  {
    std::lock_guard lock(pendingMutex_);
    if (!worker_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  worker_ = std::thread();
  std::lock_guard lock(pendingMutex_);
  running_ = false;
}

void LiveFocusStack::FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                               std::int32_t bitsPerSample) {
  if (context == nullptr) return;
  static_cast<LiveFocusStack*>(context)->AddFrame(rows, width, height, bitsPerSample);
}

void LiveFocusStack::AddFrame(const std::uint8_t* rows, std::int32_t width, std::int32_t height,
                              std::int32_t bitsPerSample) {
  if (!intake_.load() || rows == nullptr || width < 1 || height < 1) return;
  const bool deep = bitsPerSample > 8 && bitsPerSample <= 16;
  if (bitsPerSample != 8 && !deep) {
    // Not a picture this stack can read: said once, not dropped frame after frame unseen.
    if (!depthRefused_.exchange(true) && error_) error_(kLiveEdfFrameDepth);
    return;
  }
  std::lock_guard lock(pendingMutex_);
  if (stopping_ || !running_) return;
  try {
    // The engine's buffer is only lent for the call. Deeper samples are scaled to the 8 bits
    // the composite keeps.
    if (deep)
      cv::Mat(height, width, CV_16UC3, const_cast<std::uint8_t*>(rows))
          .convertTo(pending_, CV_8UC3, 1.0 / static_cast<double>(1 << (bitsPerSample - 8)));
    else
      cv::Mat(height, width, CV_8UC3, const_cast<std::uint8_t*>(rows)).copyTo(pending_);
  } catch (const cv::Exception&) {
    return;
  }
  hasPending_ = true;
  wake_.notify_one();
}

void LiveFocusStack::Worker() {
  for (;;) {
    cv::Mat frame;
    {
      std::unique_lock lock(pendingMutex_);
      wake_.wait(lock, [this] { return stopping_ || hasPending_; });
      if (stopping_) return;
      std::swap(frame, pending_);
      hasPending_ = false;
    }
    // Nothing may leave this thread (it would end the program): a frame that fails is told
    // to the window and the next one is fused.
    int failure = 0;
    try {
      Fuse(frame);
      fused_.fetch_add(1);
      if (result_) result_();
    } catch (const std::bad_alloc&) {
      failure = kLiveEdfOutOfMemory;
    } catch (const cv::Exception&) {
      failure = kLiveEdfOutOfMemory;
    } catch (...) {
      failure = kLiveEdfFailed;
    }
    if (failure != 0) TellError(failure);
  }
}

void LiveFocusStack::TellError(int code) noexcept {
  try {
    if (error_) error_(code);
  } catch (...) {
    // The window cannot be told: the frame stays unfused and nothing more can be done here.
  }
}

void LiveFocusStack::Fuse(const cv::Mat& bgr) {
  const cv::Mat energy = Energy(bgr);
  std::lock_guard lock(compositeMutex_);
  // A new picture size (another region or binning) starts the composite again.
  if (composite_.size() != bgr.size()) {
    bgr.copyTo(composite_);
    if (method_ == 0) {
      energy.copyTo(best_);
    } else {
      cv::Mat colour;
      bgr.convertTo(colour, CV_32FC3);
      cv::Mat e3;
      cv::merge(std::vector<cv::Mat>{energy, energy, energy}, e3);
      sum_ = colour.mul(e3);
      weight_ = energy.clone();
    }
    return;
  }
  if (method_ == 0) {
    const cv::Mat better = energy > best_;
    bgr.copyTo(composite_, better);
    energy.copyTo(best_, better);
    return;
  }
  cv::Mat colour, e3;
  bgr.convertTo(colour, CV_32FC3);
  cv::merge(std::vector<cv::Mat>{energy, energy, energy}, e3);
  sum_ += colour.mul(e3);
  weight_ += energy;
  cv::Mat w3, mean;
  cv::merge(std::vector<cv::Mat>{weight_, weight_, weight_}, w3);
  cv::divide(sum_, cv::max(w3, 1e-6f), mean);
  // Where no frame had any contrast, the newest frame stands.
  mean.convertTo(composite_, CV_8UC3);
  bgr.copyTo(composite_, weight_ <= 1e-6f);
}

cv::Size LiveFocusStack::CompositeSize() const {
  std::lock_guard lock(compositeMutex_);
  return composite_.size();
}

bool LiveFocusStack::ReadData(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride) const {
  std::lock_guard lock(compositeMutex_);
  if (composite_.empty() || composite_.cols != width || composite_.rows != height) return false;
  for (int y = 0; y < height; ++y)
    std::copy_n(composite_.ptr<std::uint8_t>(y), static_cast<std::size_t>(width) * 3,
                pixels + stride * static_cast<std::size_t>(height - 1 - y));
  return true;
}

bool LiveFocusStack::ReadDataBgra(std::uint8_t* pixels, std::int32_t width, std::int32_t height) const {
  std::lock_guard lock(compositeMutex_);
  if (composite_.empty() || composite_.cols != width || composite_.rows != height) return false;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = composite_.ptr<std::uint8_t>(y);
    std::uint8_t* to = pixels + stride * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return true;
}

}  // namespace lumavist::compose
