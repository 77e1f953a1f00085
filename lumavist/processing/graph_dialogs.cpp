#include "processing/graph_dialogs.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include "office/new_workbook.h"
#include "processing/dib_rows.h"
#include "processing/filter_settings.h"
#include "quessel/quessel.h"
#include "ui/ui_text.h"

namespace lumavist::processing {

namespace {

// The sunken frame of both panels around the button-face ground.
void DrawSunkenFrame(wxDC& dc, const wxSize& size) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.DrawLine(0, 0, size.x, 0);
  dc.DrawLine(0, 0, 0, size.y);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
  dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
  dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
}

template <typename Panel>
wxBitmap RenderPanel(const Panel& panel) {
  const wxSize size = panel.GetClientSize();
  if (size.x <= 0 || size.y <= 0) return {};
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC dc(bitmap);
  panel.Render(dc);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxColour Inverted(const wxColour& c) { return {static_cast<unsigned char>(255 - c.Red()), static_cast<unsigned char>(255 - c.Green()), static_cast<unsigned char>(255 - c.Blue())}; }

}  // namespace

HistogramBarsPanel::HistogramBarsPanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_CROSS));
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
  });
}

void HistogramBarsPanel::SetBins(std::vector<std::uint64_t> bins) {
  bins_ = std::move(bins);
  Refresh(false);
}

void HistogramBarsPanel::SetBand(int from, int to) {
  bandFrom_ = from;
  bandTo_ = to;
  Refresh(false);
}

wxBitmap HistogramBarsPanel::RenderBitmap() const { return RenderPanel(*this); }

void HistogramBarsPanel::Render(wxDC& dc) const {
  const wxSize size = GetClientSize();
  DrawSunkenFrame(dc, size);
  const std::vector<int> bars = HistogramBarHeights(bins_, size.x, size.y);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const int low = std::min(bandFrom_, bandTo_), high = std::max(bandFrom_, bandTo_);
  const bool band = bandFrom_ >= 0;
  if (band) {
    // The band over the inner height, ground and bars in inverted colours.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Inverted(face)));
    dc.DrawRectangle(std::max(1, low + 1), 1, std::max(1, high - low + 1), size.y - 2);
  }
  // Bars as one-pixel rectangles: filled areas cover whole pixels, lines need not.
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const int x = static_cast<int>(i) + 1, f = bars[i];
    if (f <= 0) continue;
    const bool inBand = band && x - 1 >= low && x - 1 <= high;
    dc.SetBrush(inBand ? *wxWHITE_BRUSH : *wxBLACK_BRUSH);
    dc.DrawRectangle(x, size.y - 1 - f, 1, f);
  }
}

HistogramRampPanel::HistogramRampPanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
  });
}

void HistogramRampPanel::SetChannel(int channel) {
  channel_ = channel;
  Refresh(false);
}

wxBitmap HistogramRampPanel::RenderBitmap() const { return RenderPanel(*this); }

void HistogramRampPanel::Render(wxDC& dc) const {
  const wxSize size = GetClientSize();
  DrawSunkenFrame(dc, size);
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (int i = 0; i < size.x - 2; ++i) {
    const auto c = HistogramRampColour(channel_, HistogramRampLevel(i, size.x));
    dc.SetBrush(wxBrush(wxColour(c[0], c[1], c[2])));
    dc.DrawRectangle(i + 1, 1, 1, size.y - 2);
  }
}

HistogramDialog::HistogramDialog(wxWindow* parent, const image::PackedDib& image)
    : wxDialog(parent, wxID_ANY, "Histogram", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      histograms_(HistogramCountDib(image)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Channel");
  const wxString channels[] = {ui::UiText("ids_pdluminosity"), ui::UiText("ids_red"), ui::UiText("ids_green"),
                               ui::UiText("ids_blue")};
  channel_ = new wxChoice(group->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, channels);
  channel_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { Show(e.GetSelection()); });
  group->Add(channel_, 0, wxEXPAND | wxALL, 4);
  top->Add(group, 0, wxEXPAND | wxALL, 8);
  bars_ = new HistogramBarsPanel(this, FromDIP(wxSize(420, 200)));
  top->Add(bars_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  ramp_ = new HistogramRampPanel(this, FromDIP(wxSize(420, 14)));
  top->Add(ramp_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  pixels_ = new wxStaticText(this, wxID_ANY,
                             wxString::Format("Pixels: %llu", static_cast<unsigned long long>(histograms_.pixels)));
  top->Add(pixels_, 0, wxEXPAND | wxALL, 8);
  readout_ = new wxStaticText(this, wxID_ANY, "");
  top->Add(readout_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  bars_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (e.LeftIsDown() && pressLevel_ >= 0) DragTo(e.GetX());
    else HoverAt(e.GetX());
  });
  bars_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    PressAt(e.GetX());
    if (!bars_->HasCapture()) bars_->CaptureMouse();
  });
  bars_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    if (bars_->HasCapture()) bars_->ReleaseMouse();
    Release();
  });
  bars_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
  bars_->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
    if (pressLevel_ < 0) readout_->SetLabel("");
  });
  top->Add(CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  ChooseChannel(0);
}

void HistogramDialog::ChooseChannel(int channel) {
  channel_->SetSelection(std::clamp(channel, 0, 3));
  Show(channel_->GetSelection());
}

int HistogramDialog::Channel() const { return channel_->GetSelection(); }

void HistogramDialog::Show(int channel) {
  bars_->SetBins(histograms_.bins[static_cast<std::size_t>(std::clamp(channel, 0, 3))]);
  ramp_->SetChannel(channel);
}

wxString HistogramDialog::PixelsText() const { return pixels_->GetLabel(); }

const std::vector<std::uint64_t>& HistogramDialog::ChosenBins() const { return bars_->Bins(); }

// The inner width of the framed bars.
int HistogramDialog::LevelAt(int x) const { return HistogramLevelAtX(x, bars_->GetClientSize().x - 2); }

void HistogramDialog::ShowReadout(const HistogramReadout& r) {
  readout_->SetLabel(wxString::Format("Level: %s   Count: %s   Percentile: %s", r.level, r.count, r.percentile));
}

void HistogramDialog::HoverAt(int x) { ShowReadout(HistogramLevelReadout(ChosenBins(), histograms_.pixels, LevelAt(x))); }

void HistogramDialog::PressAt(int x) {
  pressLevel_ = LevelAt(x);
  pressX_ = std::clamp(x, 0, bars_->GetClientSize().x - 2);
  bars_->SetBand(pressX_, pressX_);
  ShowReadout(HistogramRangeReadout(ChosenBins(), histograms_.pixels, pressLevel_, pressLevel_));
}

void HistogramDialog::DragTo(int x) {
  if (pressLevel_ < 0) return;
  bars_->SetBand(pressX_, std::clamp(x, 0, bars_->GetClientSize().x - 2));
  ShowReadout(HistogramRangeReadout(ChosenBins(), histograms_.pixels, pressLevel_, LevelAt(x)));
}

void HistogramDialog::Release() {
  pressLevel_ = -1;
  pressX_ = -1;
  bars_->SetBand(-1, -1);
  readout_->SetLabel("");
}

wxString HistogramDialog::ReadoutText() const { return readout_->GetLabel(); }

void RunHistogramCommand(wxWindow* parent, const image::PackedDib& image) {
  HistogramDialog dialog(parent, image);
  dialog.ShowModal();
}

namespace {
constexpr const char* kProfileKey = "Profile";
constexpr const char* kStatisticsValue = "Stat";
}  // namespace

ProfileDialog::ProfileDialog(wxWindow* parent, ProfileDialogHooks hooks)
    : wxDialog(parent, wxID_ANY, "Line Profile", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      hooks_(std::move(hooks)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // A missing or unreadable switch counts as on.
  const bool statistics = FilterSettingsStore(hooks_.pddllKey).Read(kProfileKey, kStatisticsValue, 1) != 0;
  graph_ = new ProfileGraphPanel(this, FromDIP(wxSize(480, 260)), statistics);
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
  statistics_->SetValue(statistics);
  statistics_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetStatistics(e.IsChecked()); });
  view->Add(statistics_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  const auto pictureButton = [this, view](const char* label, const char* tip, std::function<void()> action) {
    auto* b = new wxButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    b->SetToolTip(tip);
    b->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
    view->Add(b, 0, wxLEFT, 4);
    return b;
  };
  copy_ = pictureButton("Copy", "Copy the graph to the clipboard as a picture", [this] { CopyGraph(); });
  pictureButton("Capture", "Open the graph as a new image", [this] { CaptureGraph(); })->Enable(!!hooks_.openCopy);
  pictureButton("Save As...", "Save the graph as a PNG or BMP picture", [this] { OnSaveAs(); });
  pictureButton("Background...", "Choose the graph's background colour", [this] { OnBackground(); });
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

bool ProfileDialog::CopyGraph() {
  const wxBitmap bitmap = graph_->RenderBitmap();
  // The toolkit's bitmap data goes to the clipboard as PNG, which needs the PNG handler.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!bitmap.IsOk() || !wxTheClipboard->Open()) return false;
  const bool placed = wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
  wxTheClipboard->Close();
  return placed;
}

bool ProfileDialog::CaptureGraph() {
  if (!hooks_.openCopy) return false;
  image::PackedDib picture = graph_->CreateImage();
  if (!picture) return false;
  hooks_.openCopy(std::move(picture));
  return true;
}

bool ProfileDialog::SaveGraph(const std::filesystem::path& path) const {
  const image::PackedDib picture = graph_->CreateImage();
  if (!picture) return false;
  // The library chooses the format from the name's extension.
  QuesselOptions options{};
  return Quessel_Save(path.string().c_str(), picture.data(), &options) != 0;
}

void ProfileDialog::OnSaveAs() {
  wxFileDialog ask(this, "Save Graph", "", "", "PNG Files|*.png|Bitmap Files|*.bmp|All Files (*.*)|*.*",
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (ask.ShowModal() != wxID_OK) return;
  std::filesystem::path path = ask.GetPath().utf8_string();
  if (!path.has_extension()) path += ask.GetFilterIndex() == 1 ? ".bmp" : ".png";
  if (!SaveGraph(path))
    wxMessageBox("The graph could not be saved as " + wxString::FromUTF8(path.string()) + ".", GetTitle(),
                 wxOK | wxICON_WARNING, this);
}

void ProfileDialog::SetBackColour(const wxColour& colour) {
  if (colour.IsOk()) graph_->SetBackColour(colour);
}

void ProfileDialog::OnBackground() {
  wxColourData data;
  data.SetColour(graph_->BackColour());
  wxColourDialog ask(this, &data);
  if (ask.ShowModal() == wxID_OK) SetBackColour(ask.GetColourData().GetColour());
}

void ProfileDialog::SetStatistics(bool show) {
  statistics_->SetValue(show);
  graph_->SetShowStatistics(show);
  FilterSettingsStore(hooks_.pddllKey).Write(kProfileKey, kStatisticsValue, show ? 1 : 0);
  UpdateButtons();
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
