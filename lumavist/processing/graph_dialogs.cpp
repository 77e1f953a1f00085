/*
 * Draws the histogram and line profile of an image in two dialogs and carries out their commands.
 * The histogram dialog counts the picture once, then turns mouse positions over the bars into
 * levels for its readout and band. The profile dialog gets a source and a sampler from SetSource,
 * but fetches samples only in RefreshProfile, which feeds the graph, the exports and the log.
 * Toolbar commands run through RunCommand, and CommandEnabled is the one place that decides which
 * are allowed. An open log belongs to the source it was opened on and gets no records while
 * another one is set.
 */
#include "processing/graph_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
#include "ui/message_box.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"

namespace lumavist::processing {

namespace {

// The sunken frame of both panels around the button-face ground.
void DrawSunkenFrame(wxDC& dc, const wxSize& size) {
  // The lines take one pixel on each side, so the panels draw from 1 and have the size minus 2 to
  // fill: 198 rows in a height of 200.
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

// Draws through the same Render as the screen, so picture and panel match. A panel without an area
// gives an invalid bitmap.
template <typename Panel>
wxBitmap RenderPanel(const Panel& panel) {
  const wxSize size = panel.GetClientSize();
  if (size.x <= 0 || size.y <= 0) return {};
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC dc(bitmap);
  panel.Render(dc);
  // The bitmap must be let go by the memory DC before others use it.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Each channel is mirrored in 0 to 255, so 240 becomes 15; alpha is not carried over.
wxColour Inverted(const wxColour& c) { return {static_cast<unsigned char>(255 - c.Red()), static_cast<unsigned char>(255 - c.Green()), static_cast<unsigned char>(255 - c.Blue())}; }

}  // namespace

HistogramBarsPanel::HistogramBarsPanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  // The buffered paint DC needs this style; Render paints the whole ground itself, so nothing has
  // to be erased first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_CROSS));
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
  });
}

// Refresh(false) skips erasing the background, as Render covers the whole panel anyway.
void HistogramBarsPanel::SetBins(std::vector<std::uint64_t> bins) {
  bins_ = std::move(bins);
  Refresh(false);
}

// Both ends are columns counted from 0 inside the frame and may come in either order; a negative
// start means no band.
void HistogramBarsPanel::SetBand(int from, int to) {
  bandFrom_ = from;
  bandTo_ = to;
  Refresh(false);
}

wxBitmap HistogramBarsPanel::RenderBitmap() const { return RenderPanel(*this); }

void HistogramBarsPanel::Render(wxDC& dc) const {
  const wxSize size = GetClientSize();
  DrawSunkenFrame(dc, size);
  // Entry i is the height of the bar in inner column i, drawn at x = i + 1 because of the frame.
  const std::vector<int> bars = HistogramBarHeights(bins_, size.x, size.y);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // Sorted here because a drag to the left ends below its start.
  const int low = std::min(bandFrom_, bandTo_), high = std::max(bandFrom_, bandTo_);
  const bool band = bandFrom_ >= 0;
  if (band) {
    // The band over the inner height, ground and bars in inverted colours.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Inverted(face)));
    // Both ends belong to the band: 10 to 20 starts at x 11 and is 11 wide, so it covers x 11 to
    // 21. A press without a drag still shows one column.
    dc.DrawRectangle(std::max(1, low + 1), 1, std::max(1, high - low + 1), size.y - 2);
  }
  // Bars as one-pixel rectangles: filled areas cover whole pixels, lines need not.
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const int x = static_cast<int>(i) + 1, f = bars[i];
    if (f <= 0) continue;
    // Uses the same columns as the rectangle above; otherwise bars at the band's edges would get
    // the wrong colour.
    const bool inBand = band && x - 1 >= low && x - 1 <= high;
    dc.SetBrush(inBand ? *wxWHITE_BRUSH : *wxBLACK_BRUSH);
    // Bars stand on the last row above the bottom line: with a height of 200, a bar of 50 covers
    // rows 149 to 198.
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

// The channel is only stored here; the colours are worked out anew at each paint.
void HistogramRampPanel::SetChannel(int channel) {
  channel_ = channel;
  Refresh(false);
}

wxBitmap HistogramRampPanel::RenderBitmap() const { return RenderPanel(*this); }

void HistogramRampPanel::Render(wxDC& dc) const {
  const wxSize size = GetClientSize();
  DrawSunkenFrame(dc, size);
  dc.SetPen(*wxTRANSPARENT_PEN);
  // One rectangle per inner column, so the ramp follows the panel's width when the dialog is
  // resized.
  for (int i = 0; i < size.x - 2; ++i) {
    const auto c = HistogramRampColour(channel_, HistogramRampLevel(i, size.x));
    dc.SetBrush(wxBrush(wxColour(c[0], c[1], c[2])));
    dc.DrawRectangle(i + 1, 1, 1, size.y - 2);
  }
}

// The counts are taken here and the picture is not used again, so later changes to it do not show
// in an open dialog.
HistogramDialog::HistogramDialog(wxWindow* parent, const image::PackedDib& image)
    : wxDialog(parent, wxID_ANY, "Histogram", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      histograms_(HistogramCountDib(image)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Channel");
  // The order is the index into the counted bins, from luminosity at 0 to blue at 3.
  const wxString channels[] = {ui::UiText("ids_pdluminosity"), ui::UiText("ids_red"), ui::UiText("ids_green"),
                               ui::UiText("ids_blue")};
  channel_ = new wxChoice(group->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, channels);
  channel_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ShowChannel(e.GetSelection()); });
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
  // The button alone is not enough: a mouse pressed elsewhere and moved in has no pressLevel_, and
  // so only hovers.
  bars_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (e.LeftIsDown() && pressLevel_ >= 0) DragTo(e.GetX());
    else HoverAt(e.GetX());
  });
  // The capture keeps the motion events coming when the drag leaves the panel, so the positions
  // may lie outside it and are clamped later.
  bars_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    PressAt(e.GetX());
    if (!bars_->HasCapture()) bars_->CaptureMouse();
  });
  // The capture is given back first, and only if held, since wxWidgets does not allow releasing a
  // mouse that is not captured.
  bars_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    if (bars_->HasCapture()) bars_->ReleaseMouse();
    Release();
  });
  // wxWidgets wants this event handled by a window that captures the mouse. The capture is gone
  // already, so only the selection is cleared.
  bars_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
  // During a drag the readout stays, because the selection goes on outside the panel.
  bars_->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
    if (pressLevel_ < 0) readout_->SetLabel("");
  });
  top->Add(CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // Fills the bars and the ramp for the first time, so it has to follow their creation.
  ChooseChannel(0);
}

// SetSelection sends no event, hence the direct call to ShowChannel. A channel of 7 selects 3, and
// -1 selects 0.
void HistogramDialog::ChooseChannel(int channel) {
  channel_->SetSelection(std::clamp(channel, 0, 3));
  ShowChannel(channel_->GetSelection());
}

int HistogramDialog::Channel() const { return channel_->GetSelection(); }

// Hands the bars a copy of the bins, from which ChosenBins later serves the readouts, so bars and
// numbers stay on the same channel.
void HistogramDialog::ShowChannel(int channel) {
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

// Reads a single level and leaves the band alone, unlike a press or a drag.
void HistogramDialog::HoverAt(int x) { ShowReadout(HistogramLevelReadout(ChosenBins(), histograms_.pixels, LevelAt(x))); }

// A pressLevel_ of 0 or more marks a press under way. Level and position are both kept: the
// readout counts levels, while the band is drawn in columns.
void HistogramDialog::PressAt(int x) {
  pressLevel_ = LevelAt(x);
  pressX_ = std::clamp(x, 0, bars_->GetClientSize().x - 2);
  bars_->SetBand(pressX_, pressX_);
  ShowReadout(HistogramRangeReadout(ChosenBins(), histograms_.pixels, pressLevel_, pressLevel_));
}

// The range goes from the pressed level to the current one, so after a drag to the left the first
// level may be the higher.
void HistogramDialog::DragTo(int x) {
  if (pressLevel_ < 0) return;
  bars_->SetBand(pressX_, std::clamp(x, 0, bars_->GetClientSize().x - 2));
  ShowReadout(HistogramRangeReadout(ChosenBins(), histograms_.pixels, pressLevel_, LevelAt(x)));
}

// Back to the state without a press: -1 for level and position, no band, empty readout. Running it
// a second time changes nothing more.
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
// Where the statistics switch is kept; the constructor reads it and SetStatistics writes it under
// the same two names.
constexpr const char* kProfileKey = "Profile";
constexpr const char* kStatisticsValue = "Stat";
}  // namespace

ProfileDialog::ProfileDialog(wxWindow* parent, ProfileDialogHooks hooks)
    : wxDialog(parent, wxID_ANY, "Line Profile", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      hooks_(std::move(hooks)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // Locked, owned by the dialog, its commands to the dialog; the zoom tips name their axis.
  tools_ = new ui::CMFCToolBarEx(this, wxID_ANY, wxAUI_TB_HORIZONTAL | wxAUI_TB_PLAIN_BACKGROUND);
  const wxString zoomIn = ui::UiText("ids_zoomin"), zoomOut = ui::UiText("ids_zoomout");
  // The toolbar holds ids as unsigned, the dialog's commands are signed; the loop further down
  // casts them back.
  const auto button = [this](std::int32_t command, const wxString& text, const char* mark,
                             wxItemKind kind = wxITEM_NORMAL) {
    return ui::ToolBarButton{static_cast<std::uint32_t>(command), text, ui::MarkToolPicture(mark, this), kind};
  };
  ui::ToolBarResource resource;
  // The empty entries carry id 0 and stand for no command; the loops over the buttons pass over
  // them.
  resource.buttons = {
      button(kCmdProfileReset, wxString(), "1:1"),
      {},
      button(kCmdProfileZoomInX, "X " + zoomIn, "X+"),
      button(kCmdProfileZoomOutX, "X " + zoomOut, "X-"),
      button(kCmdProfileZoomInY, "Y " + zoomIn, "Y+"),
      button(kCmdProfileZoomOutY, "Y " + zoomOut, "Y-"),
      {},
      button(kCmdProfileCopy, wxString(), "Cp"),
      button(kCmdProfileCapture, wxString(), "Im"),
      button(kCmdProfileSaveAs, wxString(), "Sv"),
      {},
      button(kCmdProfileExportExcel, wxString(), "xls"),
      button(kCmdProfileExportText, wxString(), "txt"),
      button(kCmdProfileLog, wxString(), "Log", wxITEM_CHECK),
      {},
      button(kCmdProfileBackground, wxString(), "Bg"),
      {},
      button(kCmdProfileStatistics, wxString(), "St", wxITEM_CHECK),
  };
  // The table ends with the entry of id 0, so new tips go before it.
  static const ui::ToolTipKey kTips[] = {
      {static_cast<std::uint32_t>(kCmdProfileStatistics), "ids_stat"},
      {static_cast<std::uint32_t>(kCmdProfileCopy), "ids_copy"},
      {static_cast<std::uint32_t>(kCmdProfileSaveAs), "ids_saveas"},
      {static_cast<std::uint32_t>(kCmdProfileBackground), "ids_background"},
      {static_cast<std::uint32_t>(kCmdProfileExportText), "ids_export"},
      {static_cast<std::uint32_t>(kCmdProfileCapture), "ids_capture"},
      {static_cast<std::uint32_t>(kCmdProfileReset), "ids_pb11"},
      {static_cast<std::uint32_t>(kCmdProfileExportExcel), "ids_exportexcel"},
      {static_cast<std::uint32_t>(kCmdProfileLog), "ids_mexport"},
      {0, nullptr}};
  tools_->LoadToolBarWithTips(resource, true, kTips);
  tools_->SetOwner(this);
  top->Add(tools_, 0, wxEXPAND);
  for (const ui::ToolBarButton& b : resource.buttons) {
    if (b.id == 0) continue;
    const auto command = static_cast<std::int32_t>(b.id);
    // The command is captured by value, since the button list ends with this constructor. The
    // handlers use graph_, made further down, so no such event may be sent before that.
    Bind(wxEVT_TOOL, [this, command](wxCommandEvent&) { RunCommand(command); }, command);
    Bind(wxEVT_UPDATE_UI, [this, command](wxUpdateUIEvent& e) {
      e.Enable(CommandEnabled(command));
      // The check marks follow the real state, not the last click; the log's mark shows only while
      // its own source is set.
      if (command == kCmdProfileStatistics) e.Check(graph_->ShowStatistics());
      if (command == kCmdProfileLog) e.Check(LogOpen() && logSource_ == source_);
    }, command);
  }
  // A missing or unreadable switch counts as on.
  const bool statistics = FilterSettingsStore(hooks_.pddllKey).Read(kProfileKey, kStatisticsValue, 1) != 0;
  graph_ = new ProfileGraphPanel(this, FromDIP(wxSize(480, 260)), statistics);
  // A change of the visible range alters which zoom steps are still possible, so the buttons are
  // set again.
  graph_->OnRangesChanged([this] { UpdateToolbar(); });
  top->Add(graph_, 1, wxEXPAND | wxALL, 8);
  info_ = new wxStaticText(this, wxID_ANY, "");
  top->Add(info_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  UpdateToolbar();
  // Closing only hides: the dialog lives as long as the program.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // Hide goes through Show(false), so closing this way also ends the log. A close that cannot be
    // refused destroys the dialog.
    if (e.CanVeto()) {
      e.Veto();
      Hide();
    } else {
      Destroy();
    }
  });
}

// The source serves only as an identity, compared and never followed. The old samples stay in the
// graph and in the exports until RefreshProfile runs.
void ProfileDialog::SetSource(const void* source, bool live, Sampler sampler) {
  source_ = source;
  live_ = live;
  sampler_ = std::move(sampler);
}

void ProfileDialog::RefreshProfile() {
  std::vector<ProfileSample> samples;
  // A negative result means there is no line, 0 means nothing to show, and a positive one is the
  // maximum. A missing sampler counts as no line but brings no hint.
  const std::int32_t max = sampler_ ? sampler_(samples) : -1;
  // Cleared before the early returns, so that without a valid profile nothing can be exported or
  // logged.
  samples_.clear();
  max_ = 0;
  if (max < 0 && sampler_ && tipPending_) {
    // Switched off before the message is queued; further refreshes without a line do not queue
    // another.
    tipPending_ = false;
    // After the refresh that found no line, so the dialog is up behind the hint.
    CallAfter([this] { ui::ShowMessageBox(this, ui::UiText("ids_lptips"), wxOK | wxICON_INFORMATION, GetTitle()); });
  }
  // Once a profile has been seen, the hint is no longer due until the dialog is shown anew.
  if (max > 0) tipPending_ = false;
  if (max <= 0 || samples.empty()) {
    graph_->SetSamples({}, 0, 0);
    info_->SetLabel(max < 0 ? "No profile line selected" : "No samples");
    UpdateToolbar();
    return;
  }
  // Beyond the graph's limit the profile is not shown (nor exported).
  if (!graph_->SetSamples(samples, max, 0) && graph_->Model().Count() != static_cast<std::int32_t>(samples.size())) {
    // A false from the graph is not enough for this message: its model must also hold a different
    // number of samples than was given. samples_ stays empty here.
    info_->SetLabel("The line is too long to show its profile");
    UpdateToolbar();
    return;
  }
  // Both must be stored before AppendLog, which writes its record from them. With an open log on
  // this source, each successful refresh adds one record.
  samples_ = samples;
  max_ = max;
  AppendLog();
  UpdateToolbar();
  info_->SetLabel(wxString::Format("Points: %zu   Maximum: %d", samples.size(), max));
}

wxString ProfileDialog::InfoText() const { return info_->GetLabel(); }

bool ProfileDialog::Show(bool show) {
  // The log ends with the dialog.
  if (!show) CloseLog();
  // Only the step from hidden to shown makes the hint due, so IsShown has to be asked before the
  // base class changes it.
  if (show && !IsShown()) tipPending_ = true;
  return wxDialog::Show(show);
}

// Does not look at the samples, unlike the log case in CommandEnabled. With a log open on another
// source it is false.
bool ProfileDialog::LogAvailable() const { return live_ && source_ && (!LogOpen() || logSource_ == source_); }

bool ProfileDialog::CopyGraph() {
  const wxBitmap bitmap = graph_->RenderBitmap();
  // The toolkit's bitmap data goes to the clipboard as PNG, which needs the PNG handler.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // Without a picture the clipboard is not even opened, so its present content stays.
  if (!bitmap.IsOk() || !wxTheClipboard->Open()) return false;
  // The clipboard takes over the data object, which must not be deleted here.
  const bool placed = wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
  wxTheClipboard->Close();
  return placed;
}

// The hook receives the picture by move and owns it from then on. Without a hook nothing is drawn.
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
  // Quessel_Save reports success with a value other than 0, the reverse of the log calls below.
  return Quessel_Save(path.string().c_str(), picture.data(), &options) != 0;
}

std::optional<std::filesystem::path> ProfileDialog::AskPath(std::int32_t command) {
  // The hook replaces the file dialog entirely; its path is returned as it is, with no extension
  // added.
  if (hooks_.askPath) return hooks_.askPath(command);
  const bool picture = command == kCmdProfileSaveAs;
  // For a picture the filter positions are 0 PNG, 1 bitmap, 2 all files; the extension chosen
  // below relies on this order.
  const wxString filter = wxString::Format("%s|%s|*.*", picture ? "PNG Files|*.png|Bitmap Files|*.bmp" : "Text Files|*.txt",
                                           ui::UiText("ids_allfiles"));
  const wxString title = picture ? ui::UiText("ids_saveas") : command == kCmdProfileLog ? wxString("Profile Log")
                                                                                          : wxString("Export Profile");
  wxFileDialog ask(this, title, "", "", filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (ask.ShowModal() != wxID_OK) return std::nullopt;
  std::filesystem::path path = ask.GetPath().utf8_string();
  // SaveGraph takes the format from the extension, so a bare name needs one: "graph" under the
  // bitmap filter becomes "graph.bmp", under the other two "graph.png".
  if (!path.has_extension()) path += !picture ? ".txt" : ask.GetFilterIndex() == 1 ? ".bmp" : ".png";
  return path;
}

// A cancelled choice gives no path and ends without a message.
void ProfileDialog::OnSaveAs() {
  const std::optional<std::filesystem::path> path = AskPath(kCmdProfileSaveAs);
  if (path && !SaveGraph(*path))
    wxMessageBox("The graph could not be saved as " + wxString::FromUTF8(path->string()) + ".", GetTitle(),
                 wxOK | wxICON_WARNING, this);
}

// An invalid colour is ignored and the graph keeps its ground.
void ProfileDialog::SetBackColour(const wxColour& colour) {
  if (colour.IsOk()) graph_->SetBackColour(colour);
}

// A cancel leaves chosen empty, so the colour is not touched.
void ProfileDialog::OnBackground() {
  std::optional<wxColour> chosen;
  if (hooks_.askColour) {
    chosen = hooks_.askColour(graph_->BackColour());
  } else {
    wxColourData data;
    data.SetColour(graph_->BackColour());
    wxColourDialog ask(this, &data);
    if (ask.ShowModal() == wxID_OK) chosen = ask.GetColourData().GetColour();
  }
  if (chosen) SetBackColour(*chosen);
}

// Stored at once, so the next dialog built with the same key starts with this choice.
void ProfileDialog::SetStatistics(bool show) {
  graph_->SetShowStatistics(show);
  FilterSettingsStore(hooks_.pddllKey).Write(kProfileKey, kStatisticsValue, show ? 1 : 0);
  UpdateToolbar();
}

// The toolbar, the update events and RunCommand all ask here, so a new command needs its case here
// as well as in RunCommand; an unknown one stays disabled. In the zoom calls true is the X axis
// and false the Y axis.
bool ProfileDialog::CommandEnabled(std::int32_t command) const {
  const ProfileGraphModel& m = graph_->Model();
  switch (command) {
    case kCmdProfileZoomInX: return m.CanZoomIn(true);
    case kCmdProfileZoomOutX: return m.CanZoomOut(true);
    case kCmdProfileZoomInY: return m.CanZoomIn(false);
    case kCmdProfileZoomOutY: return m.CanZoomOut(false);
    case kCmdProfileReset: return m.HasSamples();
    case kCmdProfileExportText:
    case kCmdProfileExportExcel: return !samples_.empty();
    // Opens on a live view with a profile; closes only from the view it logs.
    case kCmdProfileLog: return LogOpen() ? logSource_ == source_ : !samples_.empty() && source_ && live_;
    case kCmdProfileStatistics:
    case kCmdProfileCopy:
    case kCmdProfileCapture:
    case kCmdProfileSaveAs:
    case kCmdProfileBackground: return true;
    default: return false;
  }
}

void ProfileDialog::RunCommand(std::int32_t command) {
  // Checked again because a command can also arrive without its button.
  if (!CommandEnabled(command)) return;
  switch (command) {
    case kCmdProfileZoomInX: graph_->ZoomIn(true); break;
    case kCmdProfileZoomOutX: graph_->ZoomOut(true); break;
    case kCmdProfileZoomInY: graph_->ZoomIn(false); break;
    case kCmdProfileZoomOutY: graph_->ZoomOut(false); break;
    case kCmdProfileReset: graph_->ResetZoom(); break;
    case kCmdProfileStatistics: SetStatistics(!graph_->ShowStatistics()); break;
    case kCmdProfileBackground: OnBackground(); break;
    case kCmdProfileCopy: CopyGraph(); break;
    case kCmdProfileCapture: CaptureGraph(); break;
    case kCmdProfileSaveAs: OnSaveAs(); break;
    case kCmdProfileExportText: OnExportText(); break;
    case kCmdProfileExportExcel: OnExportWorkbook(); break;
    case kCmdProfileLog: OnToggleLog(); break;
    default: break;
  }
  // A click flips a check button by itself. If the log's file choice was then cancelled, this puts
  // the button back.
  UpdateToolbar();
}

// Needs graph_, so it may first be called after the panel is made.
void ProfileDialog::UpdateToolbar() {
  for (const std::uint32_t id : tools_->ButtonOrder())
    if (id != 0) tools_->EnableTool(static_cast<int>(id), CommandEnabled(static_cast<std::int32_t>(id)));
  tools_->ToggleTool(kCmdProfileStatistics, graph_->ShowStatistics());
  tools_->ToggleTool(kCmdProfileLog, LogOpen() && logSource_ == source_);
  tools_->Refresh();
}

// The exports take samples_, the whole profile, whatever part of it the graph is zoomed to.
bool ProfileDialog::ExportText(const std::filesystem::path& path, const ProfileColumns& columns) const {
  return !samples_.empty() && WriteProfileText(path, samples_, max_, columns);
}

bool ProfileDialog::ExportWorkbook(const std::filesystem::path& path, std::string* why) const {
  return !samples_.empty() && WriteProfileWorkbook(path, samples_, max_, why);
}

void ProfileDialog::OnExportText() {
  if (samples_.empty()) return;
  ProfileColumns columns;
  // Only a colour profile has channels to choose from; otherwise the default columns are used and
  // no dialog appears.
  if (IsColourProfile(samples_)) {
    ChannelDialog channels(this);
    if (channels.ShowModal() != wxID_OK) return;
    columns = channels.Columns();
  }
  const std::optional<std::filesystem::path> path = AskPath(kCmdProfileExportText);
  if (path && !ExportText(*path, columns))
    wxMessageBox("The profile could not be written to " + wxString::FromUTF8(path->string()) + ". Choose another folder.",
                 GetTitle(), wxOK | wxICON_WARNING, this);
}

void ProfileDialog::OnExportWorkbook() {
  if (samples_.empty()) return;
  wxBusyCursor wait;
  // A new workbook in the temporary folder, opened by the desktop's spreadsheet program.
  static int serial = 0;
  // The process id and a running number keep the names apart between program runs and repeated
  // exports: process 4321 writes profile-4321-1.xlsx, then profile-4321-2.xlsx.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("profile-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".xlsx");
  std::string why;
  if (!ExportWorkbook(path, &why)) {
    // The writer's reason when it has one: a missing spreadsheet module is not a full folder.
    wxMessageBox(why.empty() ? wxString("The spreadsheet could not be written to the temporary folder.")
                             : wxString::FromUTF8(why),
                 GetTitle(), wxOK | wxICON_WARNING, this);
    return;
  }
  // The file is left in place when no program opens it, as the message tells the user where it is.
  const bool shown = hooks_.openWorkbook ? hooks_.openWorkbook(path) : office::OpenWithDesktopProgram(path.string());
  if (!shown)
    wxMessageBox("No program for spreadsheets was found. The profile was saved as " + wxString::FromUTF8(path.string()),
                 GetTitle(), wxOK | wxICON_INFORMATION, this);
}

// Only one log can be open at a time, and only on a live source.
bool ProfileDialog::OpenLog(const std::filesystem::path& path) {
  if (LogOpen() || !live_ || !source_) return false;
  if (log_.Open(path.string()) != 0) return false;
  // Must be set before the first record, because WriteLogRecord writes only when the two sources
  // agree. If that record fails, it has closed the log again. Without samples the log opens empty.
  logSource_ = source_;
  if (WriteLogRecord() != 0) return false;  // the caller says the log could not be opened
  UpdateToolbar();
  return true;
}

// Does nothing when there is no log, so Show can call it at every hide.
void ProfileDialog::CloseLog() {
  // A log that ended on a failed write is closed already; its source is let go here.
  if (!LogOpen() && logSource_ == nullptr) return;
  log_.Close();
  logSource_ = nullptr;
  UpdateToolbar();
}

// Returns 0 also when there was nothing to write: no log, another source, or no samples. Otherwise
// it is the error number from the log, which AppendLog turns into text.
int ProfileDialog::WriteLogRecord() {
  if (!LogOpen() || logSource_ != source_ || samples_.empty()) return 0;
  // The live picture's samples carry no frame tag.
  const int error = log_.Append(ProfileLogRecord(LogStampNow(), 0, samples_, max_));
  // A record that cannot be written ends the log; the records before it stay whole.
  if (error != 0) CloseLog();
  return error;
}

void ProfileDialog::AppendLog() {
  // The path is copied first, since a failed write closes the log before the message is built.
  const std::string path = log_.Path();
  if (const int error = WriteLogRecord(); error != 0)
    wxMessageBox("The log " + wxString::FromUTF8(path) + " stopped: " + wxString::FromUTF8(std::strerror(error)) +
                     ". The records before are kept.",
                 GetTitle(), wxOK | wxICON_WARNING, this);
}

// While the log belongs to another source, a click neither closes it nor opens a second one.
void ProfileDialog::OnToggleLog() {
  if (LogOpen()) {
    if (logSource_ == source_) CloseLog();
    return;
  }
  const std::optional<std::filesystem::path> path = AskPath(kCmdProfileLog);
  if (path && !OpenLog(*path))
    wxMessageBox("The log could not be opened as " + wxString::FromUTF8(path->string()) + ". Choose another folder.",
                 GetTitle(), wxOK | wxICON_WARNING, this);
}

ChannelDialog::ChannelDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Select Color") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // The order must match Columns, which reads the boxes by position.
  const std::array<const char*, 4> names{"Red", "Green", "Blue", "Brightness"};
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new wxCheckBox(this, wxID_ANY, names[i]);
    boxes_[i]->SetValue(true);
    boxes_[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateOk(); });
    top->Add(boxes_[i], 0, wxALL, 6);
  }
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // The button exists only once the sizer has been created. The SetValue calls above send no
  // event, so UpdateOk cannot run before ok_ is set.
  ok_ = static_cast<wxButton*>(FindWindow(wxID_OK));
}

// Boxes are 0 to 3, other numbers are ignored. SetValue sends no event, so OK is updated by hand.
void ChannelDialog::Tick(int box, bool on) {
  if (box < 0 || box > 3) return;
  boxes_[static_cast<std::size_t>(box)]->SetValue(on);
  UpdateOk();
}

// At least one channel must stay ticked, or the export would have no column to write.
void ChannelDialog::UpdateOk() { ok_->Enable(Columns().Any()); }
bool ChannelDialog::OkEnabled() const { return ok_->IsEnabled(); }

ProfileColumns ChannelDialog::Columns() const {
  return {boxes_[0]->GetValue(), boxes_[1]->GetValue(), boxes_[2]->GetValue(), boxes_[3]->GetValue()};
}

}  // namespace lumavist::processing
