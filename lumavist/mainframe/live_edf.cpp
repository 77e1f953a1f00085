#include "mainframe/live_edf.h"

#include "frames/child_frame.h"
#include "mainframe/status_layout.h"
#include "ravek/ravek.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

bool LiveEdfSession::Start(view::ImageViewWindow& live, view::ImageViewWindow& result, int method,
                           LiveEdfInsetSettings inset) {
  if (Running()) return false;
  RavekCapture* capture = live.LiveCapture();
  const image::BitmapInfoHeader h = result.Image().Header();
  if (!capture || !result.HasImage() || h.biBitCount != 24) return false;
  buffer_ = image::PackedDib::CopyOf(result.Image().data(), result.Image().size());
  if (!buffer_) return false;
  // The graphics path takes each composite through the upload queue; the device-context
  // path copies it into the image on this thread.
  inset_ = std::make_unique<LiveEdfInset>(live, inset.corner, inset.size,
                                          result.GetDrawPath() == view::DrawPath::GraphicsContext);
  liveFramePosted_.store(false);
  questionOpen_ = false;
  if (!stack_.Start(method,
                    [this] {
                      inset_->UploadFrom(stack_);
                      post_(kMsgLiveEdfResult, kLiveEdfComposite);
                    },
                    [this](int code) { post_(kMsgLiveEdfError, static_cast<WPARAM>(code)); })) {
    inset_.reset();
    return false;
  }
  stack_.SetIntake(true);
  if (ravek_frame_pre(capture, 1, &LiveEdfSession::FrameHook, this) < 0) {
    stack_.Stop();
    inset_.reset();
    return false;
  }
  capture_ = capture;
  liveView_ = &live;
  result_ = &result;
  inset_->closeQuestion = [this](bool open) { OnCloseQuestion(open); };
  result.SetLiveInset(inset_.get());
  // While it stacks the window has the focus-stacking status panes.
  if (frames::CChildFrame* child = frames::ChildFrameOf(&result)) child->SetStatusKind(frames::FrameKind::Edf);
  return true;
}

void LiveEdfSession::FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                               std::int32_t bitsPerSample) {
  auto* self = static_cast<LiveEdfSession*>(context);
  if (!self) return;
  compose::LiveFocusStack::FrameHook(&self->stack_, rows, width, height, bitsPerSample);
  if (!self->liveFramePosted_.exchange(true)) self->post_(kMsgLiveEdfResult, kLiveEdfLiveFrame);
}

void LiveEdfSession::Stop() {
  if (!Running()) return;
  // The hook first: once the removal returns no frame reaches the worker.
  ravek_frame_pre(capture_, 0, &LiveEdfSession::FrameHook, nullptr);
  stack_.Stop();
  capture_ = nullptr;
  liveView_ = nullptr;
  // The last composite becomes the window's image; without the inset the window offers it
  // as an image, and the thumbnail window lists it.
  if (inset_) {
    inset_->StopUploads();
    lastCorner_ = inset_->Inset().Corner();
  }
  ShowComposite();
  if (view::ImageViewWindow* view = ResultView()) {
    view->SetLiveInset(nullptr);
    if (frames::CChildFrame* child = frames::ChildFrameOf(view)) child->SetStatusKind(frames::FrameKind::Image);
  }
  inset_.reset();
  lastResult_ = result_.get();
  result_ = nullptr;
  buffer_ = image::PackedDib();
}

view::ImageViewWindow* LiveEdfSession::ResultView() const {
  return dynamic_cast<view::ImageViewWindow*>(result_.get());
}

view::ImageViewWindow* LiveEdfSession::LastResultView() const {
  return dynamic_cast<view::ImageViewWindow*>(lastResult_.get());
}

void LiveEdfSession::ShowLiveFrame() {
  liveFramePosted_.store(false);
  if (view::ImageViewWindow* view = ResultView()) view->Refresh(false);
}

void LiveEdfSession::SetInsetSize(std::int32_t storedSize) {
  if (!inset_) return;
  inset_->Inset().SetStoredSize(storedSize);
  if (view::ImageViewWindow* view = ResultView()) view->Refresh(false);
}

void LiveEdfSession::OnCloseQuestion(bool open) {
  if (!Running()) return;
  questionOpen_ = open;
  if (!open) {
    stack_.SetIntake(intakeBeforeQuestion_);
    return;
  }
  intakeBeforeQuestion_ = stack_.Intake();
  stack_.SetIntake(false);
  ShowComposite();
}

bool LiveEdfSession::ShowComposite() {
  view::ImageViewWindow* view = ResultView();
  if (!view || !buffer_) return false;
  // Nothing fused yet: the window keeps the picture it opened with.
  const cv::Size size = stack_.CompositeSize();
  if (size.empty()) return true;
  // Drawn through a device context now (the drawing switch changed): the image must follow.
  if (inset_ && inset_->Uploads() && view->GetDrawPath() != view::DrawPath::GraphicsContext) inset_->StopUploads();
  if (inset_ && inset_->Uploads() && !questionOpen_) {
    // The fusion thread handed the composite over; the view draws it from the queue. While
    // the close question is open the image itself must be the composite (it may be saved).
    inset_->UploadMissed(stack_);
    view->Refresh(false);
    return true;
  }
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
