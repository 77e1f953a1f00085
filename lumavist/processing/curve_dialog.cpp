/*
 * Turns mouse gestures and button clicks into edits of the session's CurveData and shows the
 * result. CurveField converts client pixels to levels, hands them to the CurveEditor and repaints;
 * a finished edit calls back into CurveDialog::Preview, which rebuilds the tables before the
 * session touches the image. Field, dialog, editor and session share one CurveData, so a button
 * handler changes the data first and then runs ShowState and Preview. RunCurveDialog only tells
 * whether OK closed the dialog.
 */
#include "processing/curve_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>

namespace lumavist::processing {
namespace {

// Indexed by channel number with the master first; the curve's pen and the channel buttons' text
// both use it.
const wxColour kChannelColours[4] = {*wxBLACK, *wxRED, wxColour(0, 160, 0), *wxBLUE};

}  // namespace

// One pixel per level plus the margin on both sides gives 256 + 2 * 2 = 260 pixels a side. The
// editor is held by reference and must outlive the field.
CurveField::CurveField(wxWindow* parent, CurveEditor& editor, std::function<void()> finished)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(256 + 2 * kMargin, 256 + 2 * kMargin)),
      editor_(editor), finished_(std::move(finished)) {
  // wxAutoBufferedPaintDC requires this style; OnPaint then has to cover the whole client area
  // itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CurveField::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    const wxPoint p = LevelsOf(e.GetPosition());
    PressAt(p.x, p.y);
    // Capture keeps moves and the release coming when the pointer leaves the field, so a drag can
    // deliver levels below 0 or above 255.
    if (!HasCapture()) CaptureMouse();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    // Only a drag that began with a press in this field counts, not a button held down on the way
    // in.
    if (!e.LeftIsDown() || !HasCapture()) return;
    const wxPoint p = LevelsOf(e.GetPosition());
    DragTo(p.x, p.y);
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    if (!HasCapture()) return;
    ReleaseMouse();
    ReleaseAt();
  });
  // wxWidgets expects a window that captures the mouse to handle losing it; the editor must not
  // stay in the pressed state.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { editor_.Release(); });
  Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
    const wxPoint p = LevelsOf(e.GetPosition());
    RightClickAt(p.x, p.y);
  });
}

// Flips y and removes the margin without clamping: client (2, 257) is level (0, 0), client (257,
// 2) is (255, 255), and client (0, 0) gives (-2, 257).
wxPoint CurveField::LevelsOf(const wxPoint& client) const {
  return {client.x - kMargin, 255 - (client.y - kMargin)};
}

void CurveField::PressAt(int x, int y) {
  editor_.Press(x, y);
  Refresh();
}

void CurveField::DragTo(int x, int y) {
  // The curve follows the drag; the image changes only when the button is released.
  editor_.Drag(x, y);
  Refresh();
}

void CurveField::ReleaseAt() {
  // Release comes first in the condition, so the press ends in the editor even when no callback is
  // set.
  if (editor_.Release() && finished_) finished_();
  Refresh();
}

void CurveField::RightClickAt(int x, int y) {
  if (editor_.RightClick(x, y) && finished_) finished_();
  Refresh();
}

void CurveField::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawRectangle(0, 0, size.x, size.y);
  const CurveData& data = editor_.data();
  if (data.grid) {
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    for (int k = 1; k < 8; ++k) {
      // Whole-number steps: at 260 pixels the step is 260 / 8 = 32, with lines at 32, 64 and so on
      // to 224.
      dc.DrawLine(k * (size.x / 8), 0, k * (size.x / 8), size.y);
      dc.DrawLine(0, k * (size.y / 8), size.x, k * (size.y / 8));
    }
  }
  const auto channel = static_cast<std::size_t>(data.channel);
  dc.SetPen(wxPen(kChannelColours[channel]));
  std::vector<wxPoint> line;
  if (data.mode == 1) {
    // Freehand tables hold output levels with 0 at the bottom, so y is flipped here; the table
    // from BuildChannelTable below is already in screen orientation and is drawn as it is.
    for (int i = 0; i < 256; ++i) line.emplace_back(kMargin + i, kMargin + 255 - data.freehand[channel][static_cast<std::size_t>(i)]);
  } else {
    for (const CurvePoint& p : data.points[channel])
      dc.DrawRectangle(kMargin + p.x - 2, kMargin + 255 - p.y - 3, 5, 5);
    // Traced afresh from the points on each paint, so the line follows a drag before BuildTables
    // has run. When the trace fails, only the point markers appear.
    if (const auto t = BuildChannelTable(data.points[channel]))
      for (int i = 0; i < 256; ++i) line.emplace_back(kMargin + i, kMargin + (*t)[static_cast<std::size_t>(i)]);
  }
  if (!line.empty()) dc.DrawLines(static_cast<int>(line.size()), line.data());
}

CurveDialog::CurveDialog(wxWindow* parent, CurveSession& session)
    : wxDialog(parent, wxID_ANY, "Curve"), session_(session), editor_(session.data()) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  field_ = new CurveField(this, editor_, [this] { Preview(); });
  left->Add(field_, 0);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  grid_ = new wxCheckBox(this, wxID_ANY, "Grid");
  grid_->SetValue(session_.data().grid);
  grid_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    session_.data().grid = grid_->GetValue();
    field_->Refresh();
  });
  row->Add(grid_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  const char* names[4] = {"M", "R", "G", "B"};
  for (int k = 0; k < 4; ++k) {
    channels_[static_cast<std::size_t>(k)] = new wxToggleButton(this, wxID_ANY, names[k], wxDefaultPosition, wxSize(28, 24));
    channels_[static_cast<std::size_t>(k)]->SetForegroundColour(kChannelColours[k]);
    channels_[static_cast<std::size_t>(k)]->Bind(wxEVT_TOGGLEBUTTON, [this, k](wxCommandEvent&) { ChooseChannel(k); });
    row->Add(channels_[static_cast<std::size_t>(k)], 0, wxRIGHT, 2);
  }
  row->AddStretchSpacer();
  const char* modeNames[2] = {"Points", "Pencil"};
  for (int m = 0; m < 2; ++m) {
    modes_[static_cast<std::size_t>(m)] = new wxToggleButton(this, wxID_ANY, modeNames[m]);
    modes_[static_cast<std::size_t>(m)]->Bind(wxEVT_TOGGLEBUTTON, [this, m](wxCommandEvent&) { ChooseMode(m); });
    row->Add(modes_[static_cast<std::size_t>(m)], 0, wxLEFT, 2);
  }
  left->Add(row, 0, wxEXPAND | wxTOP, 4);
  top->Add(left, 0, wxALL, 8);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto* reset = new wxButton(this, wxID_ANY, "Reset");
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressReset(); });
  // This handler does not skip the event, so the dialog's own Apply handling does not run. OK and
  // Cancel have no handler here: wxDialog ends the modal loop for their standard ids.
  auto* apply = new wxButton(this, wxID_APPLY, "Apply");
  apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressApply(); });
  buttons->Add(reset, 0, wxBOTTOM, 6);
  buttons->Add(apply, 0, wxBOTTOM, 6);
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxBOTTOM, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
  top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  // Must come last, since ShowState uses the field and all the toggle buttons.
  ShowState();
}

// Sets the buttons from the data. A toggle button flips itself when clicked, so clicking the
// active channel or mode would leave it up without this call.
void CurveDialog::ShowState() {
  const CurveData& d = session_.data();
  for (int k = 0; k < 4; ++k) {
    channels_[static_cast<std::size_t>(k)]->SetValue(d.channel == k);
    // A grey image has only the master curve.
    channels_[static_cast<std::size_t>(k)]->Enable(!d.grey || k == 0);
  }
  for (int m = 0; m < 2; ++m) modes_[static_cast<std::size_t>(m)]->SetValue(d.mode == m);
  field_->Refresh();
}

// When a trace fails the session's preview is skipped and the image keeps its last look.
void CurveDialog::Preview() {
  if (editor_.BuildTables()) session_.Preview();
}

void CurveDialog::ChooseChannel(int channel) {
  if (!session_.data().grey) {
    session_.data().channel = channel;
    Preview();
  }
  // Runs for a refused channel too, to put the toggle buttons back in step with the data.
  ShowState();
}

void CurveDialog::ChooseMode(int mode) {
  // Points and freehand tables are stored separately, so changing the mode swaps which tables
  // apply and loses neither.
  session_.data().mode = mode;
  ShowState();
  Preview();
}

void CurveDialog::PressReset() {
  editor_.Reset();
  ShowState();
  Preview();
}

void CurveDialog::PressApply() { session_.Apply(); }

bool RunCurveDialog(wxWindow* parent, CurveSession& session) {
  CurveDialog dialog(parent, session);
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace lumavist::processing
