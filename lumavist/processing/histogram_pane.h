// The histogram pane: the counts of the active view's still picture, or the live histograms
// of a camera of the camera library, as curves (one grey curve, or red, green and blue) on
// a linear or logarithmic scale, with a level axis, an optional statistics line, zoom and
// pan, and a tool bar (pause, options, reset, zoom, export).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "processing/histogram_feed.h"
#include "processing/histogram_plot.h"
#include "processing/live_histogram.h"

namespace vondra {
class ICam;
}
namespace lumavist::settings {
class Profile;
}
namespace lumavist::ui {
class CMFCToolBarEx;
}

class wxCheckBox;
class wxChoice;

namespace lumavist::processing {

// Commands of the pane's tool bar.
inline constexpr std::int32_t kCmdHistZoomInX = 31459, kCmdHistZoomOutX = 31460, kCmdHistZoomInY = 31461,
                              kCmdHistZoomOutY = 31462, kCmdHistOptions = 31469, kCmdHistReset = 31472,
                              kCmdHistPause = 31473, kCmdHistExport = 31659;

// The drawing control: still counts handed over once, or live counts through the buffers.
class HistogramCtrl final : public wxWindow {
 public:
  // Reads "Linear" and "Var" of section "Histogram" (logarithmic, no statistics without them).
  HistogramCtrl(wxWindow* parent, int id, const settings::Profile* profile);

  // A new format (still or live): drops every buffer, resets zoom and scroll. Bits 0 empties.
  void SetFormat(std::uint32_t bits, bool mono, bool live);
  // Still counts: copied into the shown buffer (2^bits per channel are read).
  void PushCounts(const std::uint32_t* counts);
  LiveHistogramBuffers& Live() { return live_; }
  // What the pipeline thread posted: a format to set (bits not 0) or "a histogram is ready".
  // Ignored while no camera is attached (a message may still be queued from one).
  void OnLiveMessage(std::uint32_t bits, bool mono);
  void SetLiveSource(bool attached) { liveSource_ = attached; }

  const std::vector<std::uint32_t>* CurrentBuffer() const;
  std::uint32_t Bits() const { return bits_; }
  bool Mono() const { return mono_; }
  bool IsLive() const { return liveMode_; }

  bool Linear() const { return linear_; }
  bool ShowStats() const { return showStats_; }
  void SetScale(bool linear, bool showStats);
  const HistogramZoom& Zoom() const { return zoom_; }
  void ZoomIn(bool horizontal) { StepZoom(true, horizontal); }
  void ZoomOut(bool horizontal) { StepZoom(false, horizontal); }
  void ResetZoom();

  HistogramLayout PlotLayout() const;
  // The curves and the statistics line as the next paint draws them (a ready live
  // histogram is taken by the paint first).
  std::vector<std::vector<PlotPoint>> Curves() const;
  std::string StatisticsText() const;
  // Test seam: the statistics line's labels.
  void SetStatisticsLabels(const StatisticsLabels& labels) { labels_ = labels; }

 private:
  void StepZoom(bool in, bool horizontal);
  void OnPaint(wxPaintEvent&);
  void OnMouse(wxMouseEvent& e);
  void PanTo(const wxPoint& p);
  int AxisHeight() const { return axisHeight_; }

  LiveHistogramBuffers live_;
  std::vector<std::uint32_t> still_;
  bool liveMode_ = false;
  bool liveSource_ = false;
  std::uint32_t bits_ = 0;
  bool mono_ = false;
  bool linear_ = false, showStats_ = false;
  HistogramZoom zoom_;
  bool panning_ = false;
  wxPoint anchor_, savedScroll_;
  wxPoint mouse_{INT32_MIN, INT32_MIN};
  int axisHeight_ = 0;
  wxFont font_;
  StatisticsLabels labels_;
};

class HistogramPaneWindow final : public wxPanel {
 public:
  HistogramPaneWindow(wxWindow* parent, int id, const settings::Profile* profile = nullptr);
  ~HistogramPaneWindow() override;
  // The counts a view hands over: 256 grey counters, or three blocks of 2^depth (red,
  // green, blue). Depth 0 clears the pane.
  void SetHistogramData(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts);
  void Clear() { SetHistogramData(0, true, {}); }
  // Kind 1 with a camera of the camera library: the pane shows that camera's live histograms
  // (registered with the camera while the pane is shown and not paused). Kind 0 with a
  // camera: the attachment ends and the camera stops sending; the last histogram stays.
  // Anything else ends the attachment without calling the camera and empties the pane.
  void AttachCamera(vondra::ICam* camera, std::int32_t kind);
  vondra::ICam* AttachedCamera() const { return camera_; }
  LiveHistogramBuffers& Live() { return ctrl_->Live(); }
  // The histogram shown now (depth 0 when none).
  HistogramFeed Shown() const;
  HistogramCtrl& Ctrl() { return *ctrl_; }
  ui::CMFCToolBarEx* Tools() const { return tools_; }

  bool IsPaneShown() const { return shown_; }
  bool Paused() const { return paused_; }
  bool CommandEnabled(std::int32_t id) const;
  // Runs a tool-bar command (the options and export commands ask through their dialogs).
  void RunCommand(std::int32_t id);
  // The options dialog's OK: the scale and the statistics line, kept in the profile.
  void ApplyOptions(bool linear, bool showStats);
  // The export command's file writing, after its dialog: text, or CSV and a workbook by the
  // ending. False when nothing was written; `why` then holds the workbook writer's reason.
  bool ExportTo(const wxString& path, std::string* why = nullptr) const;
  // Called when the pane is shown with no camera attached: the active view hands over its
  // histogram.
  void SetShownWithoutCamera(std::function<void()> hook) { shownWithoutCamera_ = std::move(hook); }

 private:
  void OnShown(bool shown);
  void RegisterCallback();
  void UpdateToolbar();
  void AdjustLayout();

  HistogramCtrl* ctrl_ = nullptr;
  ui::CMFCToolBarEx* tools_ = nullptr;
  const settings::Profile* profile_ = nullptr;
  vondra::ICam* camera_ = nullptr;  // borrowed; the engine owns it
  bool shown_ = false;
  bool paused_ = false;
  std::function<void()> shownWithoutCamera_;
};

// The options of the histogram pane: the vertical scale and the statistics line.
class HistogramOptionDialog final : public wxDialog {
 public:
  HistogramOptionDialog(wxWindow* parent, bool linear, bool showStats);
  bool Linear() const;
  bool ShowStats() const;
  wxChoice* Scale() const { return scale_; }
  wxCheckBox* Stats() const { return stats_; }

 private:
  wxChoice* scale_ = nullptr;
  wxCheckBox* stats_ = nullptr;
};

}  // namespace lumavist::processing
