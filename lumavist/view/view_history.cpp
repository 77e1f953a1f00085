#include "view/view_history.h"

#include <utility>

#include "context/app_context.h"
#include "context/counting.h"
#include "measure/measurement_blob.h"
#include "processing/image_commands.h"
#include "ui/ui_text.h"
#include "viewfile/view_file.h"

namespace lumavist::view {

using image::PackedDib;

void ViewHistory::Make() {
  if (!view_.EditedImage()) return;
  undo::UndoCallbacks callbacks;
  callbacks.apply = [this](undo::UndoOwner, const undo::UndoEntry& entry) {
    if (entry.type != undo::UndoEntryType::Image) {
      // A step of the count (a count stepped back from comes back first): its objects as
      // they were after that split.
      view_.ResumeSegmentation();
      if (count::SegmentationCount* segmentation = view_.Segmentation())
        segmentation->SelectSplit(static_cast<std::int32_t>(entry.id));
      view_.RefreshSegmentation(true);
      return undo::ApplyResult::Applied;
    }
    if (!entry.snapshot) return undo::ApplyResult::Nothing;
    // The view shows the entry's own block, no copy: its next change is written into a block
    // of its own, so the entry stays as it is.
    PackedDib copy = entry.snapshot.Share();
    if (!copy) return undo::ApplyResult::Failed;
    // An image before the count (its steps lie after this entry): the count steps aside with
    // its steps kept, so Redo brings it back; an edit from here ends it.
    view_.SetSegmentationAside();
    view_.TakeHistoryImage(std::move(copy));
    // The entry's image lies at its own origin: the objects move by the old origin less the
    // new one (TranslateAll(dx, dy) moves them by (-dx, -dy)), so they keep their place on
    // the picture.
    if (const undo::ImageOrigin origin = view_.ImageOrigin(); !(entry.origin == origin)) {
      if (measure::MeasurementSet* set = view_.MeasurementsIfAny(); set && !view_.Context().edition.switches.ascom)
        set->TranslateAll(entry.origin.x - origin.x, entry.origin.y - origin.y);
      view_.SetImageOrigin(entry.origin);
      if (!view_.File().measurementsModified) {
        view_.File().measurementsModified = true;
        view_.FileChanged();
      }
    }
    view_.HistoryImageShown();
    return undo::ApplyResult::Applied;
  };
  callbacks.removed = [this](undo::UndoOwner, std::int32_t kind, std::uint32_t id) {
    // The start of a count set aside went with the redo tail: nothing can bring it back.
    if (kind == static_cast<std::int32_t>(undo::UndoEntryType::SegmentationStart)) view_.DropSegmentationSetAside();
    if (kind != static_cast<std::int32_t>(undo::UndoEntryType::SegmentationSplit)) return;
    if (count::SegmentationCount* segmentation = view_.Segmentation())
      segmentation->DeleteSplit(static_cast<std::int32_t>(id));
    view_.RefreshSegmentation(true);
  };
  // A picture-sized copy made by the pool's threads: a previewing dialog restores the picture
  // before every preview and writes into it at once.
  callbacks.restore = [this](undo::UndoOwner, const PackedDib& snapshot) {
    PackedDib copy = processing::SnapshotInParallel(snapshot);
    if (!copy) return false;
    view_.TakeHistoryImage(std::move(copy));
    view_.HistoryImageShown();
    return true;
  };
  // The opening entry shares the picture as it was opened; the first change writes a block of its own.
  callbacks.snapshot = [this](undo::UndoOwner) { return std::as_const(view_.EditedImage()).Share(); };
  // The pane's open-copy: an untitled window with the entry's image and this view's resolution.
  callbacks.openCopy = [this](const PackedDib& snapshot) {
    PackedDib copy = PackedDib::CopyOf(snapshot.data(), snapshot.size());
    if (copy && view_.Context().view.openImageWindow)
      view_.Context().view.openImageWindow(std::move(copy), view_.Resolution(), false);
  };
  // Every entry carries the origin of its image, so stepping across a crop, also from an
  // entry made after it, moves the measurements by the right amount.
  callbacks.origin = [this](undo::UndoOwner) { return view_.ImageOrigin(); };
  // And the measurements as they are, so a step back also takes back what was measured since.
  callbacks.measurements = [this](undo::UndoOwner) {
    measure::MeasurementSet* set = view_.MeasurementsIfAny();
    return set && !view_.Context().edition.switches.ascom ? measure::MeasurementBlob(*set, true)
                                                          : std::vector<std::uint8_t>{};
  };
  callbacks.restoreMeasurements = [this](undo::UndoOwner, const std::vector<std::uint8_t>& blob) {
    measure::MeasurementSet* set = view_.MeasurementsIfAny();
    if (!set || view_.Context().edition.switches.ascom) return false;
    if (measure::MeasurementBlob(*set, true) == blob) return true;
    // An object half drawn or dragged belongs to the state being left.
    view_.AbandonDrawing();
    // The history's own blobs: tried on a set of no window first, without boxes, so a state
    // that cannot be read back leaves the objects as they are.
    measure::MeasureSession& session = view_.Context().measure.session;
    measure::Prompt* const prompt = std::exchange(session.prompt, nullptr);
    bool read = false;
    {
      measure::MeasurementSet trial(session, nullptr, {});
      read = measure::ReadMeasurementBlob(trial, blob);
    }
    read = read && measure::ReadMeasurementBlob(*set, blob);
    session.prompt = prompt;
    if (!read) return false;
    pending_ = false;  // this is the history's state, not a new edit
    if (!view_.File().measurementsModified) {
      view_.File().measurementsModified = true;
      view_.FileChanged();
    }
    view_.MeasurementsShownAgain();
    return true;
  };
  undo::UndoHistories& histories = view_.Context().undo;
  histories.CreateUndoHistory(view_.File().path, view_.HistoryOwner(), std::move(callbacks));
  // The opening entry: an empty history keeps no snapshot of it until a command needs one.
  histories.AddUndoEntry(view_.HistoryOwner(), ui::UiText("ids_open"), &view_.EditedImage(), undo::UndoEntryType::Image, 0);
  // A view that gets an image is the active one: the undo pane shows its history.
  histories.ShowUndoHistory(view_.HistoryOwner());
  view_.UpdateHistogramPane(true);
  // The measurements the window opens with are the opening entry's, taken once they are in.
  pending_ = true;
}

void ViewHistory::RecordMeasurementEdit() {
  measure::MeasurementSet* set = view_.MeasurementsIfAny();
  if (!pending_ || !set || view_.Context().edition.switches.ascom) return;
  // An edit is done when no drag runs and no object is still being drawn here.
  if (view_.MeasurementEditUnderWay()) return;
  pending_ = false;
  std::vector<std::uint8_t> now = measure::MeasurementBlob(*set, true);
  if (now.empty()) return;
  undo::UndoHistories& histories = view_.Context().undo;
  const std::vector<std::uint8_t>* recorded = histories.CurrentMeasurements(view_.HistoryOwner());
  if (!recorded)
    histories.SetCurrentMeasurements(view_.HistoryOwner(), std::move(now));
  else if (*recorded != now)
    histories.AddMeasurementEntry(view_.HistoryOwner(), ui::UiText("ids_measurement"), std::move(now));
}

}  // namespace lumavist::view
