// The graph windows of the image view: the Histogram dialog of a still image (modal), the
// line-profile dialog (modeless, one per program, following one view at a time) and the
// surface plot of a 24-bit image (modal). They draw what they are handed; the view counts
// and samples.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "image/packed_dib.h"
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

namespace lumavist::processing {

// Curves over a common scale: x from 0 to the longest series, y from 0 to `top`.
class CurvePanel : public wxPanel {
 public:
  struct Series {
    std::vector<double> values;
    wxColour colour;
  };
  CurvePanel(wxWindow* parent, const wxSize& size);
  void SetSeries(std::vector<Series> series, double top);
  const std::vector<Series>& series() const { return series_; }
  double top() const { return top_; }

 private:
  void OnPaint(wxPaintEvent&);
  std::vector<Series> series_;
  double top_ = 1;
};

// Histogram: grey, red, green and blue curves of the image, a channel choice and the
// statistics of the chosen channel.
class HistogramDialog : public wxDialog {
 public:
  HistogramDialog(wxWindow* parent, const image::PackedDib& image);
  // 0 all, 1 grey, 2 red, 3 green, 4 blue.
  void ChooseChannel(int channel);
  wxString StatisticsText() const;
  const CurvePanel& Curves() const { return *curves_; }
  // The pointer over the curves, in client x: hovering reads one level, a drag a range of
  // levels; the release clears the readout.
  void HoverAt(int x);
  void PressAt(int x);
  void DragTo(int x);
  void Release();
  wxString ReadoutText() const;

 private:
  void Show(int channel);
  const std::vector<std::uint64_t>& ChosenBins() const;
  void ShowReadout(const HistogramReadout& r);
  int LevelAt(int x) const;
  StillHistograms histograms_;
  wxChoice* channel_ = nullptr;
  CurvePanel* curves_ = nullptr;
  wxStaticText* stats_ = nullptr;
  wxStaticText* readout_ = nullptr;
  int pressLevel_ = -1;
};
// Runs the Histogram dialog modally on the image.
void RunHistogramCommand(wxWindow* parent, const image::PackedDib& image);

// The line profile: the red, green and blue values along the selected line of the view it
// follows (one curve when they agree), read again on RefreshProfile.
class ProfileDialog : public wxDialog {
 public:
  // Samples of the followed view: -1 no profile line, 0 no samples, else the largest value.
  using Sampler = std::function<std::int32_t(std::vector<ProfileSample>&)>;
  explicit ProfileDialog(wxWindow* parent);
  // Follows another source; `source` identifies it (the view), `live` whether it is live.
  void SetSource(const void* source, bool live, Sampler sampler);
  const void* Source() const { return source_; }
  bool Live() const { return live_; }
  void RefreshProfile();
  ProfileGraphPanel& Graph() { return *graph_; }
  wxString InfoText() const;
  // The drawn graph onto the clipboard as a picture.
  void CopyGraph();
  bool ZoomEnabled(std::size_t button) const;  // X+, X-, Y+, Y-, 1:1

  // The exports of the shown profile; false when there are no samples or the file cannot
  // be written.
  bool ExportText(const std::filesystem::path& path, const ProfileColumns& columns) const;
  bool ExportWorkbook(const std::filesystem::path& path) const;
  // The log of a live profile: every refresh of the source that opened it adds a record.
  bool OpenLog(const std::filesystem::path& path);
  void CloseLog();
  bool LogOpen() const { return log_.is_open(); }
  bool LogAvailable() const;
  // Hiding the dialog ends the log.
  bool Show(bool show = true) override;

 private:
  void OnExportText();
  void OnExportWorkbook();
  void OnToggleLog();
  void AppendLog();
  void UpdateButtons();

  const void* source_ = nullptr;
  bool live_ = false;
  Sampler sampler_;
  ProfileGraphPanel* graph_ = nullptr;
  wxStaticText* info_ = nullptr;
  std::array<wxButton*, 5> zoom_{};
  wxCheckBox* statistics_ = nullptr;
  wxButton* copy_ = nullptr;
  wxButton* exportText_ = nullptr;
  wxButton* exportBook_ = nullptr;
  wxToggleButton* logButton_ = nullptr;
  std::vector<ProfileSample> samples_;
  std::int32_t max_ = 0;
  std::ofstream log_;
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
// render mode, sampling steps, true colour and light, and Reset. A left drag turns and
// tilts, a right drag pans, the wheel zooms.
class SurfaceCanvas;
class SurfaceDialog : public wxDialog {
 public:
  SurfaceDialog(wxWindow* parent, const image::PackedDib& image24);
  SurfaceCanvas& Canvas() { return *canvas_; }
  SurfaceView& View() { return view_; }
  const SurfaceSource& Source() const { return source_; }
  // As a user would.
  void ChooseMode(int mode);
  void SetSteps(int rows, int columns);
  void SetTrueColour(bool on);
  void SetLighting(bool on);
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
  wxSlider* rowStep_ = nullptr;
  wxSlider* columnStep_ = nullptr;
};

}  // namespace lumavist::processing
