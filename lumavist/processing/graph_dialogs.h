// The graph windows of the image view: the Histogram dialog of a still image (modal), the
// line-profile dialog (modeless, one per program, following one view at a time) and the
// surface plot of a 24-bit image (modal). They draw what they are handed; the view counts
// and samples.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/panel.h>

#include "image/packed_dib.h"
#include "platform/atomic_file.h"
#include "processing/histogram_feed.h"
#include "processing/profile_export.h"
#include "processing/profile_graph_panel.h"
#include "processing/profile_sampling.h"
#include "processing/surface_mesh.h"

class wxCheckBox;
class wxRadioBox;
class wxChoice;
class wxToggleButton;
class wxButton;
class wxSlider;
class wxStaticText;
class wxNotebook;

namespace lumavist::ui {
class CMFCToolBarEx;
}

namespace lumavist::processing {

// One channel's histogram as black bars in a sunken frame (HistogramBarHeights), with the
// band of a drag shown inverted.
class HistogramBarsPanel : public wxPanel {
 public:
  HistogramBarsPanel(wxWindow* parent, const wxSize& size);
  void SetBins(std::vector<std::uint64_t> bins);
  const std::vector<std::uint64_t>& Bins() const { return bins_; }
  // The inverted band between two client x; a negative `from` clears it.
  void SetBand(int from, int to);
  // The panel as drawn, into a bitmap of its client size or any device context.
  wxBitmap RenderBitmap() const;
  void Render(wxDC& dc) const;

 private:
  std::vector<std::uint64_t> bins_;
  int bandFrom_ = -1, bandTo_ = -1;
};

// The level ramp under the bars in the chosen channel's colour.
class HistogramRampPanel : public wxPanel {
 public:
  HistogramRampPanel(wxWindow* parent, const wxSize& size);
  void SetChannel(int channel);
  wxBitmap RenderBitmap() const;
  void Render(wxDC& dc) const;

 private:
  int channel_ = 0;
};

// Histogram: the luminance (0.36 R + 0.53 G + 0.11 B), red, green or blue histogram of the
// image as bars over a level ramp, the pixel count, and the level, count and cumulative
// share under the pointer or the count and share of a dragged range of levels.
class HistogramDialog : public wxDialog {
 public:
  HistogramDialog(wxWindow* parent, const image::PackedDib& image);
  // 0 luminance, 1 red, 2 green, 3 blue.
  void ChooseChannel(int channel);
  int Channel() const;
  const HistogramBarsPanel& Bars() const { return *bars_; }
  const HistogramRampPanel& Ramp() const { return *ramp_; }
  wxString PixelsText() const;
  // The pointer over the bars, in client x: hovering reads one level, a drag a range of
  // levels; the release clears the readout.
  void HoverAt(int x);
  void PressAt(int x);
  void DragTo(int x);
  void Release();
  wxString ReadoutText() const;

 private:
  void ShowChannel(int channel);
  const std::vector<std::uint64_t>& ChosenBins() const;
  void ShowReadout(const HistogramReadout& r);
  int LevelAt(int x) const;
  StillHistograms histograms_;
  wxChoice* channel_ = nullptr;
  HistogramBarsPanel* bars_ = nullptr;
  HistogramRampPanel* ramp_ = nullptr;
  wxStaticText* pixels_ = nullptr;
  wxStaticText* readout_ = nullptr;
  int pressLevel_ = -1, pressX_ = -1;
};
// Runs the Histogram dialog modally on the image.
void RunHistogramCommand(wxWindow* parent, const image::PackedDib& image);

// Commands of the profile dialog's tool bar.
inline constexpr std::int32_t kCmdProfileStatistics = 31454, kCmdProfileZoomInX = 31459, kCmdProfileZoomOutX = 31460,
                              kCmdProfileZoomInY = 31461, kCmdProfileZoomOutY = 31462, kCmdProfileCopy = 31463,
                              kCmdProfileSaveAs = 31464, kCmdProfileBackground = 31465, kCmdProfileExportText = 31466,
                              kCmdProfileCapture = 31467, kCmdProfileReset = 31468, kCmdProfileExportExcel = 31518,
                              kCmdProfileLog = 31687;

// What the profile dialog reaches outside itself.
struct ProfileDialogHooks {
  // Capture: a new image window with a copy of the graph's picture.
  std::function<void(image::PackedDib)> openCopy;
  // The processing settings key; its "Profile" sub-key keeps the statistics switch ("Stat").
  // Empty: the switch starts on and is not remembered.
  std::string pddllKey;
  // The file a command writes (kCmdProfileSaveAs, kCmdProfileExportText, kCmdProfileLog);
  // nothing when the user cancels. Empty: a save-file dialog asks.
  std::function<std::optional<std::filesystem::path>(std::int32_t command)> askPath;
  // The graph's new ground, offered the present one; nothing on cancel. Empty: a colour
  // dialog asks.
  std::function<std::optional<wxColour>(const wxColour& present)> askColour;
  // Shows a written workbook to the user; false when nothing could. Empty: the desktop's
  // spreadsheet program.
  std::function<bool(const std::filesystem::path&)> openWorkbook;
};

// The line profile: the red, green and blue values along the selected line of the view it
// follows (one curve when they agree), read again on RefreshProfile.
class ProfileDialog : public wxDialog {
 public:
  // Samples of the followed view: -1 no profile line, 0 no samples, else the largest value.
  using Sampler = std::function<std::int32_t(std::vector<ProfileSample>&)>;
  explicit ProfileDialog(wxWindow* parent, ProfileDialogHooks hooks = {});
  // Follows another source; `source` identifies it (the view), `live` whether it is live.
  void SetSource(const void* source, bool live, Sampler sampler);
  const void* Source() const { return source_; }
  bool Live() const { return live_; }
  void RefreshProfile();
  ProfileGraphPanel& Graph() { return *graph_; }
  wxString InfoText() const;
  // The tool bar (zoom, reset, pictures, exports, log, background, statistics) and its
  // commands, as its buttons run them.
  ui::CMFCToolBarEx* Tools() const { return tools_; }
  bool CommandEnabled(std::int32_t command) const;
  void RunCommand(std::int32_t command);
  // The graph drawn off screen (never read from the screen): onto the clipboard as a
  // picture, to a new image window, or to a PNG or BMP file chosen by its extension. False
  // when nothing was handed over or written.
  bool CopyGraph();
  bool CaptureGraph();
  bool SaveGraph(const std::filesystem::path& path) const;
  // The graph's ground; redrawn.
  void SetBackColour(const wxColour& colour);
  // The statistics line, remembered for the next dialog.
  void SetStatistics(bool show);

  // The exports of the shown profile; false when there are no samples or the file cannot
  // be written.
  bool ExportText(const std::filesystem::path& path, const ProfileColumns& columns) const;
  bool ExportWorkbook(const std::filesystem::path& path, std::string* why = nullptr) const;
  // The log of a live profile: every refresh of the source that opened it adds a record.
  bool OpenLog(const std::filesystem::path& path);
  void CloseLog();
  bool LogOpen() const { return log_.IsOpen(); }
  bool LogAvailable() const;
  // Hiding the dialog ends the log.
  bool Show(bool show = true) override;

 private:
  std::optional<std::filesystem::path> AskPath(std::int32_t command);
  void OnSaveAs();
  void OnBackground();
  void OnExportText();
  void OnExportWorkbook();
  void OnToggleLog();
  // Writes the current samples to the open log: 0, or the errno that closed it.
  int WriteLogRecord();
  // The same, saying so when the log had to stop.
  void AppendLog();
  void UpdateToolbar();

  ProfileDialogHooks hooks_;
  const void* source_ = nullptr;
  bool live_ = false;
  Sampler sampler_;
  // The hint about a missing line shows once per showing of the dialog.
  bool tipPending_ = true;
  ui::CMFCToolBarEx* tools_ = nullptr;
  ProfileGraphPanel* graph_ = nullptr;
  wxStaticText* info_ = nullptr;
  std::vector<ProfileSample> samples_;
  std::int32_t max_ = 0;
  platform::RecordLog log_;
  const void* logSource_ = nullptr;
};

// The columns of a colour profile's text export; OK only while one is ticked.
class ChannelDialog : public wxDialog {
 public:
  explicit ChannelDialog(wxWindow* parent);
  void Tick(int box, bool on);  // 0 red, 1 green, 2 blue, 3 brightness
  bool OkEnabled() const;
  ProfileColumns Columns() const;

 private:
  void UpdateOk();
  std::array<wxCheckBox*, 4> boxes_{};
  wxButton* ok_ = nullptr;
};

// The surface plot of a 24-bit image: the OpenGL surface with turn and tilt sliders, the
// axis rulers, the render mode, sampling steps, true colour, light and its six sliders, and
// Reset. A left drag turns and
// tilts, a right drag pans, the wheel zooms.
class SurfaceCanvas;
class SurfaceDialog : public wxDialog {
 public:
  // `pddllKey`: the processing settings key, whose "3DDlg" sub-key keeps "EnableLight".
  SurfaceDialog(wxWindow* parent, const image::PackedDib& image24, std::string pddllKey = {});
  SurfaceCanvas& Canvas() { return *canvas_; }
  SurfaceView& View() { return view_; }
  const SurfaceSource& Source() const { return source_; }
  // As a user would.
  void ChooseMode(int mode);
  void SetSteps(int rows, int columns);
  void SetTrueColour(bool on);
  void SetLighting(bool on);
  // The axis rulers shown or not (remembered as "Axis").
  void SetAxes(bool on);
  // ">>" shows the render and light pages beside the surface, "<<" hides them again.
  void SetExpanded(bool on);
  bool Expanded() const;
  void ChoosePage(int page);  // 0 render, 1 light
  int Page() const;
  // Light slider 0-5 (ambient, specular, shininess, x, y, z) moved to `position`.
  void MoveLightSlider(int slider, int position);
  wxString LightText(int slider) const;
  bool LightSlidersEnabled() const;
  void PressReset();
  // The controls show the view (after a drag, a mode switch or Reset).
  void ShowView();
  wxString AngleText(bool tilt) const;
  bool LightEnabled() const;
  bool PolygonEnabled() const;

 private:
  void Changed(bool rebuild);

  SurfaceSource source_;
  SurfaceView view_;
  SurfaceCanvas* canvas_ = nullptr;
  wxSlider* turn_ = nullptr;
  wxSlider* tilt_ = nullptr;
  wxStaticText* turnText_ = nullptr;
  wxStaticText* tiltText_ = nullptr;
  wxRadioBox* mode_ = nullptr;
  wxCheckBox* polygon_ = nullptr;
  wxCheckBox* trueColour_ = nullptr;
  wxCheckBox* light_ = nullptr;
  wxCheckBox* axes_ = nullptr;
  wxButton* expand_ = nullptr;
  wxNotebook* pages_ = nullptr;
  wxSlider* rowStep_ = nullptr;
  wxSlider* columnStep_ = nullptr;
  std::array<wxSlider*, 6> lightSliders_{};
  std::array<wxStaticText*, 6> lightTexts_{};
  std::string pddllKey_;
};

}  // namespace lumavist::processing
