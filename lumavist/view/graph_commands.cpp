// The view's graph commands (Histogram, Profile, Surface Plot) and the samples along its
// profile line.
#include <algorithm>
#include <utility>

#include "context/app_context.h"
#include "measure/measurement_set.h"
#include "processing/depth_classes.h"
#include "processing/graph_dialogs.h"
#include "processing/histogram_pane.h"
#include "processing/image_commands.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

namespace lumavist::view {
namespace {

constexpr std::int32_t kCmdSurfacePlot = 30915, kCmdProfile = 30916, kCmdHistogram = 30954;

}  // namespace

bool ImageViewWindow::GraphCommandEnabled(std::int32_t id) const {
  switch (id) {
    case kCmdHistogram: return HasImage() && !processing::IsDeepColourBits(image_.Header().biBitCount);
    case kCmdSurfacePlot: return HasImage() && image_.Header().biBitCount == 24;
    case kCmdProfile: return IsLiveKind() ? capture_ != nullptr : HasImage();
    default: return false;
  }
}

bool ImageViewWindow::RunGraphCommand(std::int32_t id) {
  switch (id) {
    case kCmdHistogram:
      // Also for deep colour when sent anyway: only the menu entry is disabled.
      if (!HasImage()) return false;
      processing::RunHistogramCommand(this, image_);
      return true;
    case kCmdSurfacePlot: {
      if (!HasImage() || image_.Header().biBitCount != 24) return false;
      // The plot works on a copy; without memory the command ends.
      const image::PackedDib copy = image::PackedDib::CopyOf(std::as_const(image_).data(), image_.size());
      if (!copy) return false;
      processing::SurfaceDialog dialog(this, copy,
                                       processing::ProcessingKey(context_.names.company, context_.names.application));
      dialog.ShowModal();
      return true;
    }
    case kCmdProfile: {
      if (!GraphCommandEnabled(kCmdProfile)) return false;
      wxWeakRef<wxDialog>& slot = context_.processing.profileDialog;
      if (!slot) {
        processing::ProfileDialogHooks hooks;
        hooks.pddllKey = processing::ProcessingKey(context_.names.company, context_.names.application);
        // The dialog outlives views: the copy opens through the program, not this view.
        hooks.openCopy = [&context = context_](image::PackedDib picture) {
          if (context.view.openImageWindow) context.view.openImageWindow(std::move(picture), 0, false);
        };
        slot = new processing::ProfileDialog(wxGetTopLevelParent(this), std::move(hooks));
      }
      auto* dialog = static_cast<processing::ProfileDialog*>(slot.get());
      if (dialog->Source() != this)
        dialog->SetSource(this, IsLiveKind(), [this](std::vector<processing::ProfileSample>& s) { return SampleProfile(s); });
      dialog->Show();
      dialog->RefreshProfile();
      return true;
    }
    default: return false;
  }
}

bool ImageViewWindow::ProfileShape(measure::ShapeInfo& shape) const {
  if (!measurements_ || measurements_->Selection().Selected().size() != 1) return false;
  // The shape asked for is the current one of the selection: the single selected object.
  measurements_->Selection().currentIndex = 0;
  return measurements_->GetCurrentShape(shape) >= 0 && processing::IsProfileShape(shape.code);
}

bool ImageViewWindow::HasProfileLine() const {
  measure::ShapeInfo shape;
  return ProfileShape(shape);
}

std::int32_t ImageViewWindow::SampleProfile(std::vector<processing::ProfileSample>& samples) const {
  samples.clear();
  measure::ShapeInfo shape;
  if (!ProfileShape(shape)) return -1;
  std::vector<processing::ProfilePoint> defining;
  if (shape.code == 2) {
    for (std::int32_t i = 0; i < std::min(shape.pointCount, 2); ++i)
      defining.push_back({shape.points[static_cast<std::size_t>(i)].x, shape.points[static_cast<std::size_t>(i)].y});
  } else {
    for (const auto& p : shape.outer) defining.push_back({p.x, p.y});
  }
  const std::vector<processing::ProfilePoint> points = processing::ShapeProfilePoints(shape.code, defining);
  if (points.size() < 2) return 0;
  if (HasImage()) return processing::SampleStillProfile(image_, points, samples);
  if (!IsLiveKind() || !capture_) return 0;
  // The live picture through the engine.
  std::vector<RavekPoint> at;
  at.reserve(points.size());
  for (const auto& p : points) at.push_back({p.x, p.y});
  std::vector<std::uint16_t> raw(3 * at.size());
  std::uint16_t maximum = 0;
  const std::int32_t n =
      ravek_get_pixel(capture_, at.data(), static_cast<std::int32_t>(at.size()), raw.data(), &maximum, nullptr);
  if (n <= 0) return 0;
  for (std::int32_t i = 0; i < n; ++i)
    samples.push_back({raw[3 * static_cast<std::size_t>(i)], raw[3 * static_cast<std::size_t>(i) + 1],
                       raw[3 * static_cast<std::size_t>(i) + 2]});
  return maximum;
}

void ImageViewWindow::UpdateHistogramPane(bool active) {
  auto* pane = static_cast<processing::HistogramPaneWindow*>(context_.processing.histogramPane.get());
  if (!pane) return;
  // Playback windows leave the pane as it is.
  if (kind_ == ViewKind::Playback) return;
  if (kind_ == ViewKind::Live) {
    // A camera of the camera library sends its own histograms; other cameras clear the pane.
    auto* camera = capture_ ? static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr)) : nullptr;
    if (active && pane->IsPaneShown()) pane->AttachCamera(camera, camera ? 1 : -1);
    else pane->AttachCamera(camera, 0);
    return;
  }
  // A hidden pane is handed the counts when it is shown again; a picture is not counted
  // for nothing meanwhile.
  if (!active || !pane->IsPaneShown() || !HasImage()) {
    if (context_.processing.histogramSource == this || active) {
      pane->Clear();
      context_.processing.histogramSource = nullptr;
    }
    return;
  }
  // A live camera still attached stops sending before the still counts replace its curves.
  if (vondra::ICam* attached = pane->AttachedCamera()) pane->AttachCamera(attached, 0);
  const processing::HistogramFeed feed = processing::CountHistogram(image_);
  pane->SetHistogramData(feed.depth, feed.mono, feed.counts);
  context_.processing.histogramSource = this;
}

void ImageViewWindow::ReleaseHistogramCamera() {
  auto* pane = static_cast<processing::HistogramPaneWindow*>(context_.processing.histogramPane.get());
  if (!pane || !capture_ || !pane->AttachedCamera()) return;
  auto* camera = static_cast<vondra::ICam*>(ravek_get_interface(capture_, nullptr));
  if (camera && pane->AttachedCamera() == camera) pane->AttachCamera(camera, 0);
}

void ImageViewWindow::RefreshProfileIfShown() {
  auto* dialog = static_cast<processing::ProfileDialog*>(context_.processing.profileDialog.get());
  if (dialog && dialog->IsShown() && dialog->Source() == this && HasProfileLine()) dialog->RefreshProfile();
}

}  // namespace lumavist::view
