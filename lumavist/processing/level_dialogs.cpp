/*
 * Draws histograms with draggable level markers and puts them in a modal dialog whose edits, spins
 * and buttons act on the same markers. The markers inside the panel hold the levels: a drag
 * reports through the panel's callback, typing through the text event, and a spin by writing into
 * its edit. Level changes then go to the preview session as values read back from the markers.
 * Text the program writes for display must not raise a text event, or it would be handled as
 * typing.
 */
#include "processing/level_dialogs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "processing/depth_classes.h"
#include "processing/image_commands.h"

namespace lumavist::processing {
namespace {

// Lengths for 96 dpi, scaled before use. kLabelBox and kAxisBox equal the left and bottom margins
// that LevelPlotRect reserves and must change together with them; the marker tail has to fit into
// the bottom margin too.
constexpr int kMarkerGrip = 4, kTickLength = 6, kLabelBox = 72, kMarkerTail = 16, kAxisBox = 20;

std::uint64_t MaxOf(const std::vector<std::uint64_t>& bins) {
  return bins.empty() ? 0 : *std::max_element(bins.begin(), bins.end());
}

// A count on the logarithmic scale, in thousandths so that the curve keeps its steps.
std::uint64_t LogHeight(std::uint64_t count) {
  // log1p keeps an empty bin at 0, where a plain logarithm would have no finite value. A count of
  // 1 becomes 693 and a count of 100 becomes 4615.
  return static_cast<std::uint64_t>(std::llround(std::log1p(static_cast<double>(count)) * 1000.0));
}

}  // namespace

LevelEditorPanel::LevelEditorPanel(wxWindow* parent, LevelMarkers markers, std::function<void()> changed)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(520, 200), wxFULL_REPAINT_ON_RESIZE),
      markers_(markers),
      changed_(std::move(changed)),
      font_(wxFontInfo(8).Light()) {
  // wxAutoBufferedPaintDC needs this style; the panel then paints its whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &LevelEditorPanel::OnPaint, this);
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION}) Bind(type, &LevelEditorPanel::OnMouse, this);
  // The capture can be taken away without a button-up reaching the panel, so the drag is ended
  // here as well.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { markers_.Release(); });
}

void LevelEditorPanel::SetHistograms(StillHistograms histograms, int kind) {
  histograms_ = std::move(histograms);
  kind_ = kind;
  // No erase is needed, because Render fills the whole client area first.
  Refresh(false);
}

void LevelEditorPanel::SetLogarithmic(bool on) {
  log_ = on;
  Refresh(false);
}

int LevelEditorPanel::Scaled(int v) const { return LevelEditorScale(v, GetDPI().x); }

// Worked out from the current client size at every call, so hit tests and drawing agree after a
// resize or a change of dpi.
PlotRect LevelEditorPanel::Plot() const {
  const wxSize size = GetClientSize();
  return LevelPlotRect(size.x, size.y, GetDPI().x);
}

bool LevelEditorPanel::PressAt(int x, int y) {
  // With kind 0 no marker is drawn, so there is nothing to grab.
  if (kind_ == 0) return false;
  return markers_.Press(Plot(), Scaled(kMarkerGrip), x, y);
}

void LevelEditorPanel::DragTo(int x, int /*y*/) {
  // Motion that stays within one level ends here and costs neither a repaint nor a new preview.
  if (!markers_.MoveTo(Plot(), x)) return;
  Refresh(false);
  if (changed_) changed_();
}

void LevelEditorPanel::ReleaseAt() { markers_.Release(); }

void LevelEditorPanel::OnMouse(wxMouseEvent& event) {
  const wxPoint at = event.GetPosition();
  if (event.LeftDown()) {
    // The capture is taken only when the press grabbed something and no window holds it already.
    // The branches below rely on this: holding the capture is what marks a drag in progress.
    if (!wxWindow::GetCapture() && PressAt(at.x, at.y)) CaptureMouse();
  } else if (event.LeftUp()) {
    // wxWidgets allows ReleaseMouse only for the window that has the capture, whereas the markers
    // are released in either case.
    if (HasCapture()) ReleaseMouse();
    ReleaseAt();
  } else if (HasCapture()) {
    DragTo(at.x, at.y);
  } else {
    const LevelCursor cursor =
        kind_ == 0 ? LevelCursor::Arrow : markers_.CursorAt(Plot(), Scaled(kMarkerGrip), at.x, at.y);
    SetCursor(wxCursor(cursor == LevelCursor::SizeWE    ? wxCURSOR_SIZEWE
                       : cursor == LevelCursor::SizeAll ? wxCURSOR_SIZING
                                                        : wxCURSOR_ARROW));
  }
}

void LevelEditorPanel::OnPaint(wxPaintEvent&) {
  // A paint handler must create its paint DC even when there is little to draw.
  wxAutoBufferedPaintDC dc(this);
  Render(dc);
}

wxBitmap LevelEditorPanel::Snapshot() const {
  const wxSize size = GetClientSize();
  // A bitmap needs at least one pixel each way, which a collapsed panel would not supply.
  wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
  wxMemoryDC dc(bitmap);
  Render(dc);
  // The bitmap must leave the DC before it is handed out, as a selected bitmap is not free for
  // other use.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Draws from the stored state alone into whatever DC it is given, so the screen and Snapshot show
// the same picture. Later items cover earlier ones: background, axes, curves, then markers.
void LevelEditorPanel::Render(wxDC& dc) const {
  const wxSize size = GetClientSize();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(0, 0, size.x, size.y);
  if (kind_ != 1 && kind_ != 4) return;
  const PlotRect plot = Plot();
  dc.SetFont(font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(*wxBLACK);
  // One maximum scales all the curves. For kind 4 it is the largest count of the four histograms,
  // so their heights can be compared with each other.
  std::uint64_t max = MaxOf(histograms_.bins[0]);
  if (kind_ == 4) {
    for (const auto& bins : histograms_.bins) max = std::max(max, MaxOf(bins));
    // Four empty histograms: no axes and no markers.
    if (max == 0) return;
  }
  // The middle label arrives as half the maximum and is replaced on the logarithmic scale. For a
  // maximum of 9999 it then reads 99 instead of 4999, since log(100) is half of log(10000).
  std::array<CountLabel, 3> labels = LevelCountLabels(max, plot);
  // Half way up a logarithmic scale stands the count whose log is half the top's.
  if (log_) labels[1].text = std::to_string(std::llround(std::expm1(std::log1p(static_cast<double>(max)) / 2.0)));
  DrawAxes(dc, plot, labels);
  const auto curve = [&](const std::vector<std::uint64_t>& bins, const wxColour& colour) {
    // LevelHistogramCurve reads 256 counts through a bare pointer, so a shorter histogram is left
    // out.
    if (bins.size() < 256) return;
    std::vector<std::uint64_t> heights;
    if (log_) std::transform(bins.begin(), bins.end(), std::back_inserter(heights), LogHeight);
    // Counts and maximum pass through the same LogHeight, so the fullest bin still reaches the top
    // of the plot.
    const std::vector<PlotPoint> points =
        log_ ? LevelHistogramCurve(heights.data(), LogHeight(max), plot) : LevelHistogramCurve(bins.data(), max, plot);
    std::vector<wxPoint> line;
    line.reserve(points.size());
    for (const PlotPoint& p : points) line.emplace_back(p.x, p.y);
    dc.SetPen(wxPen(colour));
    dc.DrawLines(static_cast<int>(line.size()), line.data());
  };
  if (kind_ == 1) {
    curve(histograms_.bins[0], *wxRED);
  } else {
    const std::array<wxColour, 4> colours{*wxBLACK, *wxRED, wxColour(0, 128, 0), *wxBLUE};
    for (std::size_t c = 0; c < 4; ++c) curve(histograms_.bins[c], colours[c]);
  }
  DrawMarker(dc, plot, markers_.LowMarkX(plot));
  if (markers_.IsRange()) DrawMarker(dc, plot, markers_.HighMarkX(plot));
}

void LevelEditorPanel::DrawAxes(wxDC& dc, const PlotRect& plot, const std::array<CountLabel, 3>& labels) const {
  dc.SetPen(*wxBLACK_PEN);
  const int tick = Scaled(kTickLength), q = plot.Height() / 4;
  // Only the upper four ticks use the whole-number quarter; the bottom one is drawn apart because
  // four quarters can fall short. A height of 203 gives steps of 50, which would end 3 pixels
  // above the axis.
  for (int i = 0; i < 4; ++i) dc.DrawLine(plot.left, plot.top + i * q, plot.left - tick, plot.top + i * q);
  dc.DrawLine(plot.left, plot.bottom, plot.left - tick, plot.bottom);
  const int h = dc.GetTextExtent("100").y;
  for (const CountLabel& label : labels) {
    // The box ends at the outer end of the ticks, so right-aligned text does not run into them.
    const wxRect box(plot.left - Scaled(kLabelBox), label.y - h / 2, Scaled(kLabelBox) - tick, h);
    dc.DrawLabel(label.text, box, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
  }
  const int boxWidth = dc.GetTextExtent("100").x;
  for (int level = 0; level <= 250; level += 50) {
    const int x = LevelToX(plot, level);
    dc.DrawLine(x, plot.bottom, x, plot.bottom + tick);
    // Ticks stand at each 50 levels, but only 0, 100 and 200 carry a number.
    if (level % 100 != 0) continue;
    const wxRect box(x - boxWidth / 2, plot.bottom + tick, boxWidth, Scaled(kAxisBox) - tick);
    dc.DrawLabel(wxString::Format("%d", level), box, wxALIGN_CENTER);
  }
}

void LevelEditorPanel::DrawMarker(wxDC& dc, const PlotRect& plot, int x) const {
  // Drawn over a fresh picture each time (no inverting pen on every backend).
  const int bottom = plot.bottom + Scaled(kMarkerTail);
  dc.SetPen(wxPen(wxColour(0, 255, 0)));
  dc.DrawLine(x, plot.top, x, bottom);
  dc.SetPen(wxPen(wxColour(0, 0, 255)));
  // The second line stays within the grip at 96 dpi, which covers x - 4 to x + 3. The tail below
  // the plot is only drawn: presses count within the plot's rows.
  dc.DrawLine(x + 3, plot.top, x + 3, bottom);
}

bool HasLevelDialog(const PreviewSession& session) {
  return session.spec().id == kCmdRange || session.spec().id == kCmdBinary;
}

LevelDialog::LevelDialog(wxWindow* parent, PreviewSession& session)
    : wxDialog(parent, wxID_ANY, session.spec().id == kCmdRange ? "Range" : "Binary", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      session_(session) {
  const bool range = session_.spec().id == kCmdRange;
  const PreviewValues& start = session_.values();
  // A session without values starts at level 0, and a missing second value repeats the first.
  const int low = start.empty() ? 0 : start[0];
  const int high = start.size() > 1 ? start[1] : low;
  // The panel comes before the other controls because IsRange, Values and WriteEdits all read its
  // markers.
  editor_ = new LevelEditorPanel(this, range ? LevelMarkers::Range(low, high) : LevelMarkers::Threshold(low),
                                 [this] { LevelsChanged(); });
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const std::array<const char*, 2> names = range ? std::array<const char*, 2>{"Low:", "High:"}
                                                 : std::array<const char*, 2>{"Level:", ""};
  // Binary creates one edit and one spin. The second slots stay null, which the methods that use
  // them have to test.
  for (int i = 0; i < (range ? 2 : 1); ++i) {
    row->Add(new wxStaticText(this, wxID_ANY, names[static_cast<std::size_t>(i)]), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* edit = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(56, -1), 0,
                                wxTextValidator(wxFILTER_DIGITS));
    // Digits and length are limited while typing, but 256 to 999 can still be entered, so
    // OnLevelText checks the range itself.
    edit->SetMaxLength(3);
    edit->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { OnLevelText(i); });
    auto* spin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetRange(0, 255);
    spin->Bind(wxEVT_SPIN, [this, i](wxSpinEvent& e) { OnSpin(i, e); });
    edits_[static_cast<std::size_t>(i)] = edit;
    spins_[static_cast<std::size_t>(i)] = spin;
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  }
  const auto button = [this, row](const char* label, std::function<void()> action) {
    auto* b = new wxButton(this, wxID_ANY, label);
    // The handler owns its copy of the action, which therefore lives as long as the button.
    b->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
    row->Add(b, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    return b;
  };
  if (range) button("Reset", [this] { PressReset(); });
  if (session_.spec().bestFit) button("Best Fit", [this] { PressBestFit(); });
  if (range && session_.spec().invert) button("Invert", [this] { PressInvert(); });
  top->Add(row, 0, wxALL, 8);
  top->Add(editor_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  if (!range) SetMinSize(wxSize(550, 160));
  // These handlers do not skip the event, so wxDialog's own handling of the buttons, with its
  // validation step, does not run.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });

  const image::PackedDib& original = session_.Original();
  // The counts come from the original rather than the previewed image, so the curves stay put
  // while levels change.
  editor_->SetHistograms(CountStillHistograms(original), IsGreyPalette(original) ? 1 : 4);
  WriteEdits();
  // From here on text events count as edits. This must precede the opening Best Fit, which works
  // on the finished dialog.
  initialised_ = true;
  // Binary opens on the automatic level, previewed at once.
  if (session_.spec().bestFitAtOpen) PressBestFit();
}

PreviewValues LevelDialog::Values() const {
  const LevelMarkers& m = editor_->Markers();
  return IsRange() ? PreviewValues{m.Low(), m.High()} : PreviewValues{m.Low()};
}

void LevelDialog::WriteEdits() {
  const LevelMarkers& m = editor_->Markers();
  const std::array<int, 2> levels{m.Low(), m.High()};
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    if (!edits_[i]) continue;
    // ChangeValue: the program's own text is not a user's edit.
    edits_[i]->ChangeValue(wxString::Format("%d", levels[i]));
    spins_[i]->SetValue(levels[i]);
  }
}

void LevelDialog::LevelsChanged() {
  // The session gets the levels first, then the controls follow. Drags and Reset come through
  // here; typing has its own path so that the edit in use is not rewritten needlessly.
  session_.Change(Values());
  WriteEdits();
}

void LevelDialog::OnLevelText(int which) {
  if (!initialised_) return;
  wxTextCtrl* edit = edits_[static_cast<std::size_t>(which)];
  const wxString text = edit->GetValue().Left(16);
  // An emptied edit is a step on the way to a new number, so the levels and the preview stay as
  // they are.
  if (text.empty()) return;
  long value = 0;
  // Text that does not parse counts as 0, which is a valid level.
  if (!text.ToLong(&value)) value = 0;
  LevelMarkers& m = editor_->Markers();
  const int current = which == 0 ? m.Low() : m.High();
  // An impossible number is replaced by the level in force: 300 typed over a low of 40 turns back
  // into 40, without a further text event.
  if (value < 0 || value > 255) {
    edit->ChangeValue(wxString::Format("%d", current));
    return;
  }
  // An unchanged level stops here. Otherwise SetLevel may reorder the pair: with 50 and 100,
  // typing 120 as the low gives 100 and 120, so the low no longer equals the typed value.
  if (!m.SetLevel(which, static_cast<int>(value))) return;
  editor_->Refresh(false);
  // A low typed above the high swapped the two: both edits show the new order.
  if ((which == 0 ? m.Low() : m.High()) != value)
    WriteEdits();
  else
    spins_[static_cast<std::size_t>(which)]->SetValue(static_cast<int>(value));
  session_.Change(Values());
}

void LevelDialog::OnSpin(int which, wxSpinEvent& event) {
  // SetValue, unlike ChangeValue, raises the text event, so OnLevelText applies the spin's number
  // as if it had been typed.
  edits_[static_cast<std::size_t>(which)]->SetValue(wxString::Format("%d", event.GetPosition()));
}

void LevelDialog::TypeLevel(int which, const wxString& text) {
  if (which < 0 || which > 1 || !edits_[static_cast<std::size_t>(which)]) return;
  edits_[static_cast<std::size_t>(which)]->SetValue(text);
}

wxString LevelDialog::LevelText(int which) const {
  // at() throws for an index other than 0 or 1; a missing second edit gives an empty string.
  const wxTextCtrl* edit = edits_.at(static_cast<std::size_t>(which));
  return edit ? edit->GetValue() : wxString();
}

void LevelDialog::PressReset() {
  LevelMarkers& m = editor_->Markers();
  // When the full range is already set, no new preview is made.
  if (m.Low() == 0 && m.High() == 255) return;
  m.SetLevels(0, 255);
  editor_->Refresh(false);
  LevelsChanged();
}

void LevelDialog::PressBestFit() {
  if (!session_.spec().bestFit) return;
  const PreviewValues fit = session_.spec().bestFit(session_.Original());
  if (fit.empty()) return;
  // A fit with a single value serves as both levels, which suits the threshold marker.
  editor_->Markers().SetLevels(fit[0], fit.size() > 1 ? fit[1] : fit[0]);
  // Best Fit always shows its levels on the image, also when they are the current ones.
  if (!session_.Change(Values())) session_.Preview();
  WriteEdits();
  editor_->Refresh(false);
}

// Only the session acts here; markers and edits keep their levels.
void LevelDialog::PressInvert() { session_.PreviewInverted(); }

bool LevelDialog::HasButton(const wxString& label) const {
  // Looking at direct children is enough, because the constructor gives its buttons the dialog as
  // parent.
  for (const wxWindow* child : GetChildren())
    if (const auto* b = dynamic_cast<const wxButton*>(child); b && b->GetLabel() == label) return true;
  return false;
}

}  // namespace lumavist::processing
