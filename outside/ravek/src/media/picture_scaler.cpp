/*
 * Copies a packed picture into a padded frame, then has swscale convert that frame to the output's
 * size and format. The padded frame and the scaler context are kept between calls and replaced
 * when the picture or the output changes.
 */
#include "media/picture_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace ravek::media {

PictureScaler::~PictureScaler() {
  sws_freeContext(scaler_);
  av_frame_free(&input_);
}

bool PictureScaler::Scale(const Plane& picture, AVFrame* out, int flags) {
  const bool grey = picture.kind == PixelKind::Grey8;
  if ((!grey && picture.kind != PixelKind::Bgr24) || picture.Empty() || !out) return false;
  const AVPixelFormat format = grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGR24;
  // One buffer serves as long as width, height and format repeat. Its rows are aligned to 64
  // bytes: a grey picture 100 wide has 100-byte rows here but 128-byte rows in the frame.
  if (!input_ || input_->width != picture.width || input_->height != picture.height || input_->format != format) {
    av_frame_free(&input_);
    input_ = av_frame_alloc();
    if (!input_) return false;
    input_->format = format;
    input_->width = picture.width;
    input_->height = picture.height;
    if (av_frame_get_buffer(input_, 64) < 0) {
      av_frame_free(&input_);
      return false;
    }
  }
  const int stride = static_cast<int>(picture.Stride());
  av_image_copy_plane(input_->data[0], input_->linesize[0], picture.pixels.data(), stride, stride, picture.height);
  // Returns the same context for equal parameters, else frees the old one, so the result must
  // replace `scaler_` even when it is null.
  scaler_ = sws_getCachedContext(scaler_, picture.width, picture.height, format, out->width, out->height,
                                 static_cast<AVPixelFormat>(out->format), flags, nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  sws_scale(scaler_, input_->data, input_->linesize, 0, picture.height, out->data, out->linesize);
  return true;
}

}  // namespace ravek::media
