// The image view's undo history: the callbacks through which the history steps the view's
// image, origin, count splits and measurements back and forth, and the recording of
// finished measurement edits as entries.
#pragma once

#include "image/packed_dib.h"
#include "undo/undo_history.h"

namespace lumavist {
struct AppContext;
}
namespace lumavist::count {
class SegmentationCount;
}
namespace lumavist::measure {
class MeasurementSet;
}
namespace lumavist::viewfile {
struct ViewFile;
}

namespace lumavist::view {

// What the history steps and reads on the view.
class HistoryView {
 public:
  virtual ~HistoryView() = default;
  virtual AppContext& Context() const = 0;
  // The view as the owner of its undo history.
  virtual undo::UndoOwner HistoryOwner() = 0;
  virtual image::PackedDib& EditedImage() = 0;
  // An image of the history replaces the view's (marked modified); once the history has
  // moved the measurements along, HistoryImageShown lays it out and repaints.
  virtual void TakeHistoryImage(image::PackedDib image) = 0;
  virtual void HistoryImageShown() = 0;
  // The measurements were read back: the picture is drawn again.
  virtual void MeasurementsShownAgain() = 0;
  virtual measure::MeasurementSet* MeasurementsIfAny() = 0;
  virtual viewfile::ViewFile& File() = 0;
  virtual void FileChanged() = 0;
  virtual undo::ImageOrigin ImageOrigin() const = 0;
  virtual void SetImageOrigin(undo::ImageOrigin origin) = 0;
  virtual double Resolution() const = 0;
  virtual count::SegmentationCount* Segmentation() const = 0;
  virtual void RefreshSegmentation(bool clearSelection) = 0;
  virtual void ClearSegmentation() = 0;
  // The history stepped back before the count: the count is kept aside, not shown or
  // listed. Resume takes it back (nothing without one); Drop ends it once its start entry
  // has left the history.
  virtual void SetSegmentationAside() = 0;
  virtual void ResumeSegmentation() = 0;
  virtual void DropSegmentationSetAside() = 0;
  virtual void UpdateHistogramPane(bool active) = 0;
  virtual void AbandonDrawing() = 0;
  // A drag runs or an object is still being drawn on the view: an edit is not done yet.
  virtual bool MeasurementEditUnderWay() const = 0;
};

class ViewHistory {
 public:
  explicit ViewHistory(HistoryView& view) : view_(view) {}
  ViewHistory(const ViewHistory&) = delete;
  ViewHistory& operator=(const ViewHistory&) = delete;

  // Views with an image: the history with its opening entry, shown in the undo pane.
  void Make();
  // The measurements changed since the history last looked at them.
  void MeasurementsEdited() { pending_ = true; }
  // A measurement edit that is done becomes an undo entry; the first look takes the
  // measurements the window opened with as the opening entry's.
  void RecordMeasurementEdit();

 private:
  HistoryView& view_;
  bool pending_ = false;
};

}  // namespace lumavist::view
