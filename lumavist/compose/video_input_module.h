// The C face of the video-input module (liblumavist_video_input.so): OpenCV's video
// reading, in a module of its own so the program starts without OpenCV's video and
// image-file libraries and all they pull in. Loaded by the frame stacker on first use.
#pragma once

#include <cstddef>

extern "C" {

// A frame the module holds until the next read or the close.
struct LviFrame {
  const unsigned char* data;
  int cols, rows;
  std::size_t step;  // bytes from one row to the next
  int type;          // the OpenCV matrix type (CV_8UC3 for blue-green-red rows)
};

// Null when the file cannot be opened as a video.
void* lvi_open(const char* path);
// The frame count the container states (0 or less: unknown).
double lvi_frame_count(void* video);
// The next frame: 1, or 0 at the end of the video (or on a fault).
int lvi_read(void* video, LviFrame* frame);
void lvi_close(void* video);

}
