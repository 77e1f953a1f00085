#include "processing/graph_dialogs.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include "office/new_workbook.h"
#include "processing/dib_rows.h"

namespace lumavist::processing {

CurvePanel::CurvePanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CurvePanel::OnPaint, this);
}

void CurvePanel::SetSeries(std::vector<Series> series, double top) {
  series_ = std::move(series);
  top_ = top > 0 ? top : 1;
  Refresh(false);
}

void CurvePanel::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const wxSize size = GetClientSize();
  const int left = FromDIP(4), bottom = size.y - FromDIP(4), top = FromDIP(4);
  const int width = std::max(1, size.x - 2 * left), height = std::max(1, bottom - top);
  std::size_t longest = 0;
  for (const Series& s : series_) longest = std::max(longest, s.values.size());
  if (longest < 2) return;
  for (const Series& s : series_) {
    std::vector<wxPoint> points;
    points.reserve(s.values.size());
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      const int x = left + static_cast<int>(static_cast<double>(i) * width / static_cast<double>(longest - 1));
      const int y = bottom - static_cast<int>(std::min(1.0, s.values[i] / top_) * height);
      points.emplace_back(x, y);
    }
    dc.SetPen(wxPen(s.colour, 1));
    dc.DrawLines(static_cast<int>(points.size()), points.data());
  }
}

namespace {

std::vector<double> AsDoubles(const std::vector<std::uint64_t>& bins) {
  return std::vector<double>(bins.begin(), bins.end());
}

const wxColour kChannelColours[4] = {*wxBLACK, *wxRED, wxColour(0, 160, 0), *wxBLUE};

}  // namespace

HistogramDialog::HistogramDialog(wxWindow* parent, const image::PackedDib& image)
    : wxDialog(parent, wxID_ANY, "Histogram", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      histograms_(CountStillHistograms(image)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const wxString channels[] = {"All", "Gray", "Red", "Green", "Blue"};
  channel_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 5, channels);
  channel_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { Show(e.GetSelection()); });
  top->Add(channel_, 0, wxALL, 8);
  curves_ = new CurvePanel(this, FromDIP(wxSize(420, 220)));
  top->Add(curves_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  stats_ = new wxStaticText(this, wxID_ANY, "");
  top->Add(stats_, 0, wxEXPAND | wxALL, 8);
  readout_ = new wxStaticText(this, wxID_ANY, "");
  top->Add(readout_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  curves_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (e.LeftIsDown() && pressLevel_ >= 0) DragTo(e.GetX());
    else HoverAt(e.GetX());
  });
  curves_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    PressAt(e.GetX());
    if (!curves_->HasCapture()) curves_->CaptureMouse();
  });
  curves_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    if (curves_->HasCapture()) curves_->ReleaseMouse();
    Release();
  });
  curves_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
  curves_->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
    if (pressLevel_ < 0) readout_->SetLabel("");
  });
  top->Add(CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // A grey image shows its one curve.
  ChooseChannel(histograms_.mono ? 1 : 0);
}

void HistogramDialog::ChooseChannel(int channel) {
  channel_->SetSelection(std::clamp(channel, 0, 4));
  Show(channel_->GetSelection());
}

void HistogramDialog::Show(int channel) {
  std::vector<CurvePanel::Series> series;
  double top = 0;
  for (int c = 0; c < 4; ++c) {
    if (channel != 0 && channel != c + 1) continue;
    if (histograms_.bins[static_cast<std::size_t>(c)].empty()) continue;
    series.push_back({AsDoubles(histograms_.bins[static_cast<std::size_t>(c)]), kChannelColours[c]});
    for (double v : series.back().values) top = std::max(top, v);
  }
  curves_->SetSeries(std::move(series), top);
  const LevelStatistics s = StatisticsOf(histograms_.bins[static_cast<std::size_t>(channel == 0 ? 0 : channel - 1)]);
  stats_->SetLabel(wxString::Format("Pixels: %llu   Mean: %.2f   Std Dev: %.2f   Min: %u   Max: %u",
                                    static_cast<unsigned long long>(histograms_.pixels), s.mean, s.deviation, s.min,
                                    s.max));
}

wxString HistogramDialog::StatisticsText() const { return stats_->GetLabel(); }

const std::vector<std::uint64_t>& HistogramDialog::ChosenBins() const {
  const int channel = channel_->GetSelection();
  return histograms_.bins[static_cast<std::size_t>(channel <= 0 ? 0 : channel - 1)];
}

// The inner width of the framed curve field.
int HistogramDialog::LevelAt(int x) const { return HistogramLevelAtX(x, curves_->GetClientSize().x - 2); }

void HistogramDialog::ShowReadout(const HistogramReadout& r) {
  readout_->SetLabel(wxString::Format("Level: %s   Count: %s   Percentile: %s", r.level, r.count, r.percentile));
}

void HistogramDialog::HoverAt(int x) { ShowReadout(HistogramLevelReadout(ChosenBins(), histograms_.pixels, LevelAt(x))); }

void HistogramDialog::PressAt(int x) {
  pressLevel_ = LevelAt(x);
  ShowReadout(HistogramRangeReadout(ChosenBins(), histograms_.pixels, pressLevel_, pressLevel_));
}

void HistogramDialog::DragTo(int x) {
  if (pressLevel_ < 0) return;
  ShowReadout(HistogramRangeReadout(ChosenBins(), histograms_.pixels, pressLevel_, LevelAt(x)));
}

void HistogramDialog::Release() {
  pressLevel_ = -1;
  readout_->SetLabel("");
}

wxString HistogramDialog::ReadoutText() const { return readout_->GetLabel(); }

void RunHistogramCommand(wxWindow* parent, const image::PackedDib& image) {
  HistogramDialog dialog(parent, image);
  dialog.ShowModal();
}

ProfileDialog::ProfileDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Line Profile", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  graph_ = new ProfileGraphPanel(this, FromDIP(wxSize(480, 260)), false);
  graph_->OnRangesChanged([this] { UpdateButtons(); });
  top->Add(graph_, 1, wxEXPAND | wxALL, 8);
  info_ = new wxStaticText(this, wxID_ANY, "");
  top->Add(info_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  auto* view = new wxBoxSizer(wxHORIZONTAL);
  const auto zoomButton = [this, view](const char* label, const char* tip, std::function<void()> action) {
    auto* b = new wxButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    b->SetToolTip(tip);
    b->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
    view->Add(b, 0, wxRIGHT, 2);
    return b;
  };
  zoom_[0] = zoomButton("X+", "Zoom in on the samples", [this] { graph_->ZoomIn(true); });
  zoom_[1] = zoomButton("X-", "Zoom out of the samples", [this] { graph_->ZoomOut(true); });
  zoom_[2] = zoomButton("Y+", "Zoom in on the values", [this] { graph_->ZoomIn(false); });
  zoom_[3] = zoomButton("Y-", "Zoom out of the values", [this] { graph_->ZoomOut(false); });
  zoom_[4] = zoomButton("1:1", "Show the whole profile", [this] { graph_->ResetZoom(); });
  statistics_ = new wxCheckBox(this, wxID_ANY, "Statistics");
  statistics_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { graph_->SetShowStatistics(e.IsChecked()); });
  view->Add(statistics_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  copy_ = new wxButton(this, wxID_ANY, "Copy");
  copy_->SetToolTip("Copy the graph to the clipboard as a picture");
  copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyGraph(); });
  view->Add(copy_, 0, wxLEFT, 8);
  top->Add(view, 0, wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  exportText_ = new wxButton(this, wxID_ANY, "Export Text...");
  exportText_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportText(); });
  exportBook_ = new wxButton(this, wxID_ANY, "Export to Spreadsheet");
  exportBook_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportWorkbook(); });
  logButton_ = new wxToggleButton(this, wxID_ANY, "Log...");
  logButton_->SetToolTip("Write every new profile of the live picture to a text file");
  logButton_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnToggleLog(); });
  for (wxWindow* w : {static_cast<wxWindow*>(exportText_), static_cast<wxWindow*>(exportBook_),
                      static_cast<wxWindow*>(logButton_)})
    buttons->Add(w, 0, wxRIGHT, 4);
  buttons->AddStretchSpacer();
  auto* close = new wxButton(this, wxID_CANCEL, "Close");
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });
  buttons->Add(close);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  UpdateButtons();
  // Closing only hides: the dialog lives as long as the program.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) {
      e.Veto();
      Hide();
    } else {
      Destroy();
    }
  });
}

void ProfileDialog::SetSource(const void* source, bool live, Sampler sampler) {
  source_ = source;
  live_ = live;
  sampler_ = std::move(sampler);
}

void ProfileDialog::RefreshProfile() {
  std::vector<ProfileSample> samples;
  const std::int32_t max = sampler_ ? sampler_(samples) : -1;
  samples_.clear();
  max_ = 0;
  if (max <= 0 || samples.empty()) {
    graph_->SetSamples({}, 0, 0);
    info_->SetLabel(max < 0 ? "No profile line selected" : "No samples");
    UpdateButtons();
    return;
  }
  // Beyond the graph's limit the profile is not shown (nor exported).
  if (!graph_->SetSamples(samples, max, 0) && graph_->Model().Count() != static_cast<std::int32_t>(samples.size())) {
    info_->SetLabel("The line is too long to show its profile");
    UpdateButtons();
    return;
  }
  samples_ = samples;
  max_ = max;
  AppendLog();
  UpdateButtons();
  info_->SetLabel(wxString::Format("Points: %zu   Maximum: %d", samples.size(), max));
}

wxString ProfileDialog::InfoText() const { return info_->GetLabel(); }

bool ProfileDialog::ZoomEnabled(std::size_t button) const { return zoom_.at(button)->IsEnabled(); }

bool ProfileDialog::Show(bool show) {
  // The log ends with the dialog.
  if (!show) CloseLog();
  return wxDialog::Show(show);
}

bool ProfileDialog::LogAvailable() const { return live_ && source_ && (!LogOpen() || logSource_ == source_); }

void ProfileDialog::CopyGraph() {
  const wxBitmap bitmap = graph_->RenderBitmap();
  if (!bitmap.IsOk() || !wxTheClipboard->Open()) return;
  wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
  wxTheClipboard->Close();
}

void ProfileDialog::UpdateButtons() {
  const ProfileGraphModel& m = graph_->Model();
  const std::array<bool, 5> can{m.CanZoomIn(true), m.CanZoomOut(true), m.CanZoomIn(false), m.CanZoomOut(false),
                                m.CanZoomOut(true) || m.CanZoomOut(false)};
  for (std::size_t i = 0; i < zoom_.size(); ++i) zoom_[i]->Enable(can[i]);
  copy_->Enable(!samples_.empty());
  exportText_->Enable(!samples_.empty());
  exportBook_->Enable(!samples_.empty());
  logButton_->Enable(LogAvailable() && (LogOpen() || !samples_.empty()));
  logButton_->SetValue(LogOpen());
}

bool ProfileDialog::ExportText(const std::filesystem::path& path, const ProfileColumns& columns) const {
  return !samples_.empty() && WriteProfileText(path, samples_, max_, columns);
}

bool ProfileDialog::ExportWorkbook(const std::filesystem::path& path) const {
  return !samples_.empty() && WriteProfileWorkbook(path, samples_, max_);
}

void ProfileDialog::OnExportText() {
  if (samples_.empty()) return;
  ProfileColumns columns;
  if (IsColourProfile(samples_)) {
    ChannelDialog channels(this);
    if (channels.ShowModal() != wxID_OK) return;
    columns = channels.Columns();
  }
  wxFileDialog ask(this, "Export Profile", "", "", "Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (ask.ShowModal() != wxID_OK) return;
  if (!ExportText(ask.GetPath().utf8_string(), columns))
    wxMessageBox("The profile could not be written to " + ask.GetPath() + ". Choose another folder.", GetTitle(),
                 wxOK | wxICON_WARNING, this);
}

void ProfileDialog::OnExportWorkbook() {
  if (samples_.empty()) return;
  wxBusyCursor wait;
  // A new workbook in the temporary folder, opened by the desktop's spreadsheet program.
  static int serial = 0;
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("profile-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".xlsx");
  if (!ExportWorkbook(path)) {
    wxMessageBox("The spreadsheet could not be written to the temporary folder.", GetTitle(), wxOK | wxICON_WARNING,
                 this);
    return;
  }
  if (!office::OpenWithDesktopProgram(path.string()))
    wxMessageBox("No program for spreadsheets was found. The profile was saved as " + wxString::FromUTF8(path.string()),
                 GetTitle(), wxOK | wxICON_INFORMATION, this);
}

bool ProfileDialog::OpenLog(const std::filesystem::path& path) {
  if (LogOpen() || !live_ || !source_) return false;
  log_.open(path, std::ios::binary | std::ios::trunc);
  if (!log_) {
    log_ = std::ofstream();
    return false;
  }
  logSource_ = source_;
  AppendLog();
  UpdateButtons();
  return true;
}

void ProfileDialog::CloseLog() {
  if (!LogOpen()) return;
  log_.close();
  logSource_ = nullptr;
  UpdateButtons();
}

void ProfileDialog::AppendLog() {
  if (!LogOpen() || logSource_ != source_ || samples_.empty()) return;
  // The live picture's samples carry no frame tag.
  const std::string record = ProfileLogRecord(LogStampNow(), 0, samples_, max_);
  log_.write(record.data(), static_cast<std::streamsize>(record.size()));
  log_.flush();
}

void ProfileDialog::OnToggleLog() {
  if (LogOpen()) {
    if (logSource_ == source_) CloseLog();
    UpdateButtons();
    return;
  }
  wxFileDialog ask(this, "Profile Log", "", "", "Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (ask.ShowModal() != wxID_OK || !OpenLog(ask.GetPath().utf8_string())) UpdateButtons();
}

ChannelDialog::ChannelDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Select Color") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const std::array<const char*, 4> names{"Red", "Green", "Blue", "Brightness"};
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new wxCheckBox(this, wxID_ANY, names[i]);
    boxes_[i]->SetValue(true);
    boxes_[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateOk(); });
    top->Add(boxes_[i], 0, wxALL, 6);
  }
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  ok_ = static_cast<wxButton*>(FindWindow(wxID_OK));
}

void ChannelDialog::Tick(int box, bool on) {
  if (box < 0 || box > 3) return;
  boxes_[static_cast<std::size_t>(box)]->SetValue(on);
  UpdateOk();
}

void ChannelDialog::UpdateOk() { ok_->Enable(Columns().Any()); }
bool ChannelDialog::OkEnabled() const { return ok_->IsEnabled(); }

ProfileColumns ChannelDialog::Columns() const {
  return {boxes_[0]->GetValue(), boxes_[1]->GetValue(), boxes_[2]->GetValue(), boxes_[3]->GetValue()};
}

}  // namespace lumavist::processing
