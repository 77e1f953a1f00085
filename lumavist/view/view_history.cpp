#include "view/view_history.h"

#include <utility>

#include "context/app_context.h"
#include "measure/measurement_blob.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::view {

using image::PackedDib;

void ViewHistory::Make() {
  if (!view_.image_) return;
  undo::UndoCallbacks callbacks;
  callbacks.apply = [this](undo::UndoOwner, const undo::UndoEntry& entry) {
    if (entry.type != undo::UndoEntryType::Image) {
      // A step of the running count: its objects as they were after that split.
      if (view_.segmentation_) view_.segmentation_->SelectSplit(static_cast<std::int32_t>(entry.id));
      view_.RefreshSegmentation(true);
      return undo::ApplyResult::Applied;
    }
    if (!entry.snapshot) return undo::ApplyResult::Nothing;
    // The whole block is copied, palette included.
    PackedDib copy = PackedDib::CopyOf(entry.snapshot.data(), entry.snapshot.size());
    if (!copy) return undo::ApplyResult::Failed;
    // Another image: a count of the old one ends (its entries lie after this one).
    if (view_.segmentation_) view_.ClearSegmentation();
    view_.image_ = std::move(copy);
    view_.SetImageModified(true);
    // The entry's image lies at its own origin: the objects move by the old origin less the
    // new one (TranslateAll(dx, dy) moves them by (-dx, -dy)), so they keep their place on
    // the picture.
    if (!(entry.origin == view_.origin_)) {
      if (view_.measurements_ && !view_.context_.edition.switches.ascom)
        view_.measurements_->TranslateAll(entry.origin.x - view_.origin_.x, entry.origin.y - view_.origin_.y);
      view_.origin_ = entry.origin;
      if (!view_.file_.measurementsModified) {
        view_.file_.measurementsModified = true;
        view_.FileChanged();
      }
    }
    view_.DropCachedCopies();
    view_.ApplyDisplaySize();
    view_.ClampRoiToPicture();
    view_.Refresh();
    return undo::ApplyResult::Applied;
  };
  callbacks.removed = [this](undo::UndoOwner, std::int32_t kind, std::uint32_t id) {
    if (kind != static_cast<std::int32_t>(undo::UndoEntryType::SegmentationSplit)) return;
    if (view_.segmentation_) view_.segmentation_->DeleteSplit(static_cast<std::int32_t>(id));
    view_.RefreshSegmentation(true);
  };
  callbacks.restore = [this](undo::UndoOwner, const PackedDib& snapshot) {
    PackedDib copy = PackedDib::CopyOf(snapshot.data(), snapshot.size());
    if (!copy) return false;
    view_.image_ = std::move(copy);
    view_.SetImageModified(true);
    view_.DropCachedCopies();
    view_.ApplyDisplaySize();
    view_.ClampRoiToPicture();
    view_.Refresh();
    return true;
  };
  callbacks.snapshot = [this](undo::UndoOwner) { return PackedDib::CopyOf(view_.image_.data(), view_.image_.size()); };
  // The pane's open-copy: an untitled window with the entry's image and this view's resolution.
  callbacks.openCopy = [this](const PackedDib& snapshot) {
    PackedDib copy = PackedDib::CopyOf(snapshot.data(), snapshot.size());
    if (copy && view_.context_.view.openImageWindow) view_.context_.view.openImageWindow(std::move(copy), view_.resolution_, false);
  };
  // Every entry carries the origin of its image, so stepping across a crop, also from an
  // entry made after it, moves the measurements by the right amount.
  callbacks.origin = [this](undo::UndoOwner) { return view_.origin_; };
  // And the measurements as they are, so a step back also takes back what was measured since.
  callbacks.measurements = [this](undo::UndoOwner) {
    return view_.measurements_ && !view_.context_.edition.switches.ascom ? measure::MeasurementBlob(*view_.measurements_, true)
                                                             : std::vector<std::uint8_t>{};
  };
  callbacks.restoreMeasurements = [this](undo::UndoOwner, const std::vector<std::uint8_t>& blob) {
    if (!view_.measurements_ || view_.context_.edition.switches.ascom) return false;
    if (measure::MeasurementBlob(*view_.measurements_, true) == blob) return true;
    // An object half drawn or dragged belongs to the state being left.
    view_.AbandonDrawing();
    // The history's own blobs: tried on a set of no window first, without boxes, so a state
    // that cannot be read back leaves the objects as they are.
    measure::MeasureSession& session = view_.context_.measure.session;
    measure::Prompt* const prompt = std::exchange(session.prompt, nullptr);
    bool read = false;
    {
      measure::MeasurementSet trial(session, nullptr, {});
      read = measure::ReadMeasurementBlob(trial, blob);
    }
    read = read && measure::ReadMeasurementBlob(*view_.measurements_, blob);
    session.prompt = prompt;
    if (!read) return false;
    pending_ = false;  // this is the history's state, not a new edit
    if (!view_.file_.measurementsModified) {
      view_.file_.measurementsModified = true;
      view_.FileChanged();
    }
    view_.DropCachedCopies();
    view_.Refresh(false);
    return true;
  };
  view_.context_.undo.CreateUndoHistory(view_.file_.path, &view_, std::move(callbacks));
  // The opening entry: an empty history keeps no snapshot of it until a command needs one.
  view_.context_.undo.AddUndoEntry(&view_, ui::UiText("ids_open"), &view_.image_, undo::UndoEntryType::Image, 0);
  // A view that gets an image is the active one: the undo pane shows its history.
  view_.context_.undo.ShowUndoHistory(&view_);
  view_.UpdateHistogramPane(true);
  // The measurements the window opens with are the opening entry's, taken once they are in.
  pending_ = true;
}

void ViewHistory::RecordMeasurementEdit() {
  if (!pending_ || !view_.measurements_ || view_.context_.edition.switches.ascom) return;
  // An edit is done when no drag runs and no object is still being drawn here.
  if (view_.mouse_.HoldsCapture()) return;
  if (const auto& tools = view_.context_.measure.drawingTools; tools && tools->drawingWindow == &view_.toolWindow_) return;
  pending_ = false;
  std::vector<std::uint8_t> now = measure::MeasurementBlob(*view_.measurements_, true);
  if (now.empty()) return;
  const std::vector<std::uint8_t>* recorded = view_.context_.undo.CurrentMeasurements(&view_);
  if (!recorded)
    view_.context_.undo.SetCurrentMeasurements(&view_, std::move(now));
  else if (*recorded != now)
    view_.context_.undo.AddMeasurementEntry(&view_, ui::UiText("ids_measurement"), std::move(now));
}

}  // namespace lumavist::view
