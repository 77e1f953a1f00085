// The modal Curve dialog: the 256 x 256 curve field (points or freehand strokes), the
// channel and mode buttons, Grid, Reset, Apply, OK and Cancel. A finished edit previews on
// the view's image through the session.
#pragma once

#include <array>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "processing/curve.h"

class wxButton;
class wxCheckBox;
class wxToggleButton;

namespace lumavist::processing {

// The field: level x at left + x, output level y at top + 255 - y, inside a 2-pixel margin.
class CurveField : public wxPanel {
 public:
  CurveField(wxWindow* parent, CurveEditor& editor, std::function<void()> finished);
  // As a user would, in levels (y as the output level).
  void PressAt(int x, int y);
  void DragTo(int x, int y);
  void ReleaseAt();
  void RightClickAt(int x, int y);

 private:
  static constexpr int kMargin = 2;
  wxPoint LevelsOf(const wxPoint& client) const;
  void OnPaint(wxPaintEvent&);

  CurveEditor& editor_;
  std::function<void()> finished_;
};

class CurveDialog : public wxDialog {
 public:
  CurveDialog(wxWindow* parent, CurveSession& session);
  CurveField& Field() { return *field_; }
  void ChooseChannel(int channel);
  void ChooseMode(int mode);
  void PressReset();
  void PressApply();

 private:
  void Preview();
  void ShowState();

  CurveSession& session_;
  CurveEditor editor_;
  CurveField* field_ = nullptr;
  wxCheckBox* grid_ = nullptr;
  std::array<wxToggleButton*, 4> channels_{};
  std::array<wxToggleButton*, 2> modes_{};
};

// Runs the dialog modally; true for OK.
bool RunCurveDialog(wxWindow* parent, CurveSession& session);

}  // namespace lumavist::processing
