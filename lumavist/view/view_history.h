// The image view's undo history: the callbacks through which the history steps the view's
// image, origin, count splits and measurements back and forth, and the recording of
// finished measurement edits as entries.
#pragma once

namespace lumavist::view {

class ImageViewWindow;

class ViewHistory {
 public:
  explicit ViewHistory(ImageViewWindow& view) : view_(view) {}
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
  ImageViewWindow& view_;
  bool pending_ = false;
};

}  // namespace lumavist::view
