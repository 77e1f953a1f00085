// The Range and Binary dialogs: the image's histograms in an editor with draggable level
// markers (a low and a high marker with the band between them, or one threshold marker),
// level edits with spins, and Best Fit / Reset / Invert. Every change of a level previews on
// the view's image through the session; OK leaves the levels in the session.
#pragma once

#include <array>
#include <functional>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "processing/histogram_feed.h"
#include "processing/level_editor.h"
#include "processing/preview_commands.h"

class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

namespace lumavist::processing {

class LevelEditorPanel : public wxPanel {
 public:
  // `changed` runs after a drag moved a level.
  LevelEditorPanel(wxWindow* parent, LevelMarkers markers, std::function<void()> changed);
  // 0 draws nothing, 1 the grey histogram in red, 4 grey black, red, green and blue on one scale.
  void SetHistograms(StillHistograms histograms, int kind);
  // Counts on a logarithmic scale (the height follows log(1 + count)); linear at first.
  void SetLogarithmic(bool on);
  bool Logarithmic() const { return log_; }
  LevelMarkers& Markers() { return markers_; }
  const LevelMarkers& Markers() const { return markers_; }
  PlotRect Plot() const;
  int Scaled(int v) const;
  // The gestures in client coordinates, as the mouse handlers run them.
  bool PressAt(int x, int y);
  void DragTo(int x, int y);
  void ReleaseAt();
  // The editor drawn into a bitmap of its client size.
  wxBitmap Snapshot() const;

 private:
  void Render(wxDC& dc) const;
  void DrawAxes(wxDC& dc, const PlotRect& plot, const std::array<CountLabel, 3>& labels) const;
  void DrawMarker(wxDC& dc, const PlotRect& plot, int x) const;
  void OnPaint(wxPaintEvent&);
  void OnMouse(wxMouseEvent& event);

  LevelMarkers markers_;
  std::function<void()> changed_;
  StillHistograms histograms_;
  int kind_ = 0;
  bool log_ = false;
  wxFont font_;
};

// Range (two levels) or Binary (one level), chosen by the session's command.
class LevelDialog : public wxDialog {
 public:
  LevelDialog(wxWindow* parent, PreviewSession& session);
  LevelEditorPanel& Editor() { return *editor_; }
  // As a user would: the text of level edit `which` (0 low or threshold, 1 high) changes.
  void TypeLevel(int which, const wxString& text);
  wxString LevelText(int which) const;
  void PressReset();
  void PressBestFit();
  void PressInvert();
  bool HasButton(const wxString& label) const;

 private:
  bool IsRange() const { return editor_->Markers().IsRange(); }
  PreviewValues Values() const;
  void OnLevelText(int which);
  void OnSpin(int which, wxSpinEvent& event);
  void WriteEdits();
  void LevelsChanged();

  PreviewSession& session_;
  LevelEditorPanel* editor_ = nullptr;
  std::array<wxTextCtrl*, 2> edits_{};
  std::array<wxSpinButton*, 2> spins_{};
  bool initialised_ = false;
};

// True when the session's command has a level dialog (Range, Binary).
bool HasLevelDialog(const PreviewSession& session);

}  // namespace lumavist::processing
