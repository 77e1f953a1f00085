// Live focus stacking: preview frames of a live camera, taken while the user turns the
// focus, fused one by one into a composite that is sharp wherever some frame was. The
// capture engine's hook only copies the newest frame (a frame that arrives while the worker
// is busy replaces the one waiting); the worker fuses it and announces the new composite.
// Three threads meet here: the capture engine's (FrameHook), the worker, and the user
// interface (Start, Stop, ReadData, the intake switch). No window is needed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

namespace lumavist::compose {

// The error the worker reports when memory runs out (the window shows "ids_memory").
inline constexpr int kLiveEdfOutOfMemory = 2;
// Reported once when the camera's pictures have a sample depth the stack cannot read.
inline constexpr int kLiveEdfFrameDepth = 3;
// Any other failure of a frame (the window shows "ids_errgeneric").
inline constexpr int kLiveEdfFailed = 4;

class LiveFocusStack {
 public:
  // Called on the worker: a new composite, or an error code. Both must only post.
  using ResultNotify = std::function<void()>;
  using ErrorNotify = std::function<void(int code)>;

  LiveFocusStack() = default;
  LiveFocusStack(const LiveFocusStack&) = delete;
  LiveFocusStack& operator=(const LiveFocusStack&) = delete;
  ~LiveFocusStack() { Stop(); }

  // Method 0 (and 2) keeps each pixel from the frame with the most local contrast there;
  // method 1 averages the frames weighted by their local contrast. False when running.
  bool Start(int method, ResultNotify result, ErrorNotify error);
  // Ends the worker; once it returns no notification runs. Remove the engine's hook first.
  void Stop();
  bool Started() const { return worker_.joinable(); }

  // Frames are taken while the intake is on (Freeze turns it off).
  void SetIntake(bool on) { intake_.store(on); }
  bool Intake() const { return intake_.load(); }

  // The capture engine's hook: top-down, packed BGR rows of 8 bits a sample, or of three
  // 16-bit samples a pixel with 9 to 16 significant bits (scaled to the composite's 8 bits).
  static void FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                        std::int32_t bitsPerSample);
  // Copies a frame for the worker (any thread); a frame waiting unfused is replaced. Another
  // depth is reported once through the error notification (kLiveEdfFrameDepth).
  void AddFrame(const std::uint8_t* rows, std::int32_t width, std::int32_t height, std::int32_t bitsPerSample = 8);

  // The composite into bottom-up 24-bit rows of `stride` bytes; false before the first frame
  // or when the size differs. Only the pixels of each row are written.
  bool ReadData(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride) const;
  // The same as packed bottom-up 32-bit rows (blue, green, red, 255).
  bool ReadDataBgra(std::uint8_t* pixels, std::int32_t width, std::int32_t height) const;
  std::uint64_t FramesFused() const { return fused_.load(); }
  // The composite's width and height (0 x 0 before the first frame).
  cv::Size CompositeSize() const;

 private:
  void Worker();
  void TellError(int code) noexcept;
  void Fuse(const cv::Mat& bgr);

  int method_ = 0;
  ResultNotify result_;
  ErrorNotify error_;
  std::atomic<bool> intake_{true};
  std::atomic<std::uint64_t> fused_{0};
  std::atomic<bool> depthRefused_{false};

  std::mutex pendingMutex_;
  std::condition_variable wake_;
  cv::Mat pending_;  // the newest frame not fused yet
  bool hasPending_ = false;
  bool stopping_ = false;
  bool running_ = false;  // between Start and the end of Stop
  std::thread worker_;

  mutable std::mutex compositeMutex_;
  cv::Mat composite_;  // CV_8UC3, top-down
  cv::Mat best_;       // method 0: the energy each pixel was taken at (CV_32F)
  cv::Mat sum_;        // method 1: energy-weighted sum (CV_32FC3)
  cv::Mat weight_;     // method 1: energy sum (CV_32F)
};

}  // namespace lumavist::compose
