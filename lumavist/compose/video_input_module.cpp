/*
 * Wraps an OpenCV capture in C functions around an opaque pointer: lvi_open allocates it, counting
 * and reading use it, lvi_close frees it, and standard exceptions while reading or counting become
 * 0.
 */
#include "compose/video_input_module.h"

#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace {

struct Video {
  cv::VideoCapture capture;
  // Kept beside the capture because lvi_read hands out a pointer into these pixels, not a copy; a
  // local matrix would free them on return.
  cv::Mat frame;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* lvi_open(const char* path) {
  if (!path) return nullptr;
  try {
    auto* video = new Video;
    if (video->capture.open(path, cv::CAP_FFMPEG)) return video;
    delete video;
  } catch (const std::exception&) {
  }
  return nullptr;
}

__attribute__((visibility("default"))) double lvi_frame_count(void* video) {
  try {
    return video ? static_cast<Video*>(video)->capture.get(cv::CAP_PROP_FRAME_COUNT) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

__attribute__((visibility("default"))) int lvi_read(void* video, LviFrame* frame) {
  if (!video || !frame) return 0;
  auto* v = static_cast<Video*>(video);
  try {
    // Returning here leaves *frame unwritten, so callers must check the result first.
    if (!v->capture.read(v->frame) || v->frame.empty()) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  *frame = {v->frame.data, v->frame.cols, v->frame.rows, v->frame.step, v->frame.type()};
  return 1;
}

// Deleting null does nothing, so a failed open's result may be passed.
__attribute__((visibility("default"))) void lvi_close(void* video) { delete static_cast<Video*>(video); }

}
