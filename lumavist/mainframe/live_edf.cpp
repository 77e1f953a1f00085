#include "mainframe/live_edf.h"

#include "ravek/ravek.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

bool LiveEdfSession::Start(view::ImageViewWindow& live, view::ImageViewWindow& result, int method) {
  if (Running()) return false;
  RavekCapture* capture = live.LiveCapture();
  const image::BitmapInfoHeader h = result.Image().Header();
  if (!capture || !result.HasImage() || h.biBitCount != 24) return false;
  buffer_ = image::PackedDib::CopyOf(result.Image().data(), result.Image().size());
  if (!buffer_) return false;
  if (!stack_.Start(method, [this] { post_(kMsgLiveEdfResult, 0); },
                    [this](int code) { post_(kMsgLiveEdfError, static_cast<WPARAM>(code)); }))
    return false;
  stack_.SetIntake(true);
  if (ravek_frame_pre(capture, 1, compose::LiveFocusStack::FrameHook, &stack_) < 0) {
    stack_.Stop();
    return false;
  }
  capture_ = capture;
  liveView_ = &live;
  result_ = &result;
  return true;
}

void LiveEdfSession::Stop() {
  if (!Running()) return;
  // The hook first: once the removal returns no frame reaches the worker.
  ravek_frame_pre(capture_, 0, compose::LiveFocusStack::FrameHook, nullptr);
  stack_.Stop();
  capture_ = nullptr;
  liveView_ = nullptr;
  ShowComposite();
  result_ = nullptr;
  buffer_ = image::PackedDib();
}

view::ImageViewWindow* LiveEdfSession::ResultView() const {
  return dynamic_cast<view::ImageViewWindow*>(result_.get());
}

bool LiveEdfSession::ShowComposite() {
  view::ImageViewWindow* view = ResultView();
  if (!view || !buffer_) return false;
  // Nothing fused yet: the window keeps the picture it opened with.
  const cv::Size size = stack_.CompositeSize();
  if (size.empty()) return true;
  image::BitmapInfoHeader h = buffer_.Header();
  if (h.biWidth != size.width || h.biHeight != size.height) {
    // The live picture changed its size (region, binning): the window takes the new size.
    h.biWidth = size.width;
    h.biHeight = size.height;
    image::PackedDib resized = image::NewPackedDib(h);
    if (!resized || !stack_.ReadData(resized.Pixels(), size.width, size.height, resized.Stride())) return true;
    buffer_ = image::PackedDib::CopyOf(resized.data(), resized.size());
    view->ReplaceImage(std::move(resized));
    return static_cast<bool>(buffer_);
  }
  if (!stack_.ReadData(buffer_.Pixels(), h.biWidth, h.biHeight, buffer_.Stride())) return true;
  if (!view->ReplacePixels(buffer_)) return false;
  view->Refresh(false);
  return true;
}

void LiveEdfSession::Detach(const void* viewOrCapture) {
  if (!Running() || !viewOrCapture) return;
  // A result window that is going takes no last composite.
  if (viewOrCapture == static_cast<const void*>(ResultView())) result_ = nullptr;
  if (viewOrCapture == capture_ || viewOrCapture == liveView_ || !result_) Stop();
}

}  // namespace lumavist::mainframe
