// Packed pictures into FFmpeg frames of another size or pixel format. swscale's vector
// loads read past the end of a packed picture's last row, so the picture is copied into a
// padded frame first and never read in place.
#pragma once

#include "core/frame.h"

struct AVFrame;
struct SwsContext;

namespace ravek::media {

class PictureScaler {
 public:
  PictureScaler() = default;
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Converts a Bgr24 or Grey8 `picture` into `out` (allocated and writable, of its own size
  // and format) with the swscale `flags`. False for another kind or when memory runs out.
  bool Scale(const Plane& picture, AVFrame* out, int flags);

 private:
  AVFrame* input_ = nullptr;
  SwsContext* scaler_ = nullptr;
};

}  // namespace ravek::media
