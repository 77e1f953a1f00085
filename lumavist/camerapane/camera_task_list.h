// The camera-list group of the camera pane: its rows drawn as task-pane tasks, each device a
// link with the camera icon that opens the device when clicked, between separators.
#pragma once

#include <functional>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/window.h>

#include "camerapane/camera_pane.h"

namespace lumavist::camerapane {

class CameraTaskList final : public wxWindow {
 public:
  explicit CameraTaskList(wxWindow* parent);

  void SetRows(std::vector<CameraListRow> rows);
  const std::vector<CameraListRow>& Rows() const { return rows_; }
  // Called with the command of a task the user clicked.
  void SetOnCommand(std::function<void(int command)> onCommand) { onCommand_ = std::move(onCommand); }
  // The row under the pointer, or -1.
  int HotRow() const { return hot_; }
  // The row at a point of the window, or -1; the rectangle of a row.
  int RowAt(const wxPoint& point) const;
  wxRect RowRect(int row) const;
  // What a click on `row` does: a task's command goes out; true when one did.
  bool Activate(int row);

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  int RowHeight(int row) const;
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void SetHot(int row);

  std::vector<CameraListRow> rows_;
  std::function<void(int)> onCommand_;
  wxBitmapBundle icon_;
  int hot_ = -1;
};

}  // namespace lumavist::camerapane
