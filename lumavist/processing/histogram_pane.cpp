/*
 * Draws histogram curves and runs the tool bar, camera hookup, options and export around them.
 * Counts reach the drawing control in two ways: a still block is copied in whole, while live
 * counts land in shared buffers on the camera's thread and only a queued message touches the
 * window. Both meet in CurrentBuffer, which painting, statistics, command enabling and export
 * read, a null result meaning there is nothing to show. A format has to be set before counts are
 * pushed, because setting it sizes the buffer and resets the zoom. The pane decides when the
 * camera may send, from whether it is shown and not paused.
 */
#include "processing/histogram_pane.h"

#include <algorithm>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/wintypes.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"
#include "vondra/icam.h"

namespace lumavist::processing {
namespace {

// The constructor reads and ApplyOptions writes under this one section, so the two must keep
// sharing it for options to survive a restart.
constexpr char kSection[] = "Histogram";

// Asked of the system at each call rather than cached, so a changed colour scheme shows at the
// next paint.
wxColour TextColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT); }
wxColour WindowColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW); }

}  // namespace

// ---- control ---------------------------------------------------------------------------

HistogramCtrl::HistogramCtrl(wxWindow* parent, int id, const settings::Profile* profile)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      // Runs on the camera's pipeline thread: only queue the message for this window.
      live_([this](std::uint32_t bits, bool mono) { CallAfter([this, bits, mono] { OnLiveMessage(bits, mono); }); }) {
  // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system erasing the
  // background first, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Without a profile the member defaults stand: logarithmic scale and no statistics line.
  if (profile) {
    linear_ = profile->GetUInt(kSection, "Linear", 0) != 0;
    showStats_ = profile->GetUInt(kSection, "Var", 0) != 0;
  }
  labels_ = {ui::UiText("ids_smax").utf8_string(), ui::UiText("ids_smin").utf8_string(),
             ui::UiText("ids_savg").utf8_string(), ui::UiText("ids_sstd").utf8_string()};
  font_ = wxFont(wxFontInfo(7));
  // The axis strip is measured once, with the font the labels are drawn in. PlotLayout depends on
  // this height, so it has to be set before the first layout.
  wxClientDC dc(this);
  dc.SetFont(font_);
  axisHeight_ = dc.GetCharHeight() + FromDIP(4);
  Bind(wxEVT_PAINT, &HistogramCtrl::OnPaint, this);
  for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW})
    Bind(type, &HistogramCtrl::OnMouse, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    const HistogramLayout l = PlotLayout();
    // A smaller or larger plot changes how far the zoomed curve may scroll, so the old offset is
    // brought back into range before the repaint.
    ClampHistogramScroll(zoom_, l.plot.Width(), l.plot.Height());
    Refresh();
  });
}

void HistogramCtrl::SetFormat(std::uint32_t bits, bool mono, bool live) {
  // Only the low byte counts: 264 becomes 8, while 17 to 255 fall to 0 on the next line. This
  // bounds the shift below to 2^16 counters per channel.
  bits %= 256;
  if (bits > 16) bits = 0;  // no histogram is wider; such a format holds nothing
  // A still format passes 0 here, so the live buffers hold no format while still counts are shown.
  live_.SetFormat(live ? bits : 0, mono);
  still_.clear();
  // Zero-filled, so a paint before PushCounts finds valid memory. 8 bits mono gives 256 counters,
  // 10 bits colour gives 3 x 1024 = 3072. With live input or 0 bits it stays empty, which
  // CurrentBuffer reports as null.
  if (!live && bits) still_.assign((mono ? 1 : 3) * (std::size_t{1} << bits), 0);
  bits_ = bits;
  mono_ = mono;
  // Live with 0 bits is not live mode; the control is then simply empty.
  liveMode_ = live && bits;
  zoom_ = {};
  Refresh();
}

// The size copied comes from the last SetFormat, not from the caller, so the source must hold at
// least that many counters. In live mode or without a format the call does nothing. It does not
// repaint; the caller does.
void HistogramCtrl::PushCounts(const std::uint32_t* counts) {
  if (!counts || liveMode_ || still_.empty()) return;
  std::memcpy(still_.data(), counts, still_.size() * sizeof(std::uint32_t));
}

// Runs on the window's own thread through CallAfter, so it may change the format and zoom freely.
// A plain ready notice only asks for a repaint, and OnPaint then takes the new histogram.
void HistogramCtrl::OnLiveMessage(std::uint32_t bits, bool mono) {
  if (!liveSource_) return;
  if (bits != 0) SetFormat(bits, mono, true);
  else Refresh();
}

// Null in either mode means nothing to draw. The pointer refers to the control's own storage, so
// it should be fetched again after a format change and not kept.
const std::vector<std::uint32_t>* HistogramCtrl::CurrentBuffer() const {
  if (liveMode_) return live_.Current();
  return still_.empty() ? nullptr : &still_;
}

void HistogramCtrl::SetScale(bool linear, bool showStats) {
  linear_ = linear;
  showStats_ = showStats;
  const HistogramLayout l = PlotLayout();
  // Turning the statistics line on or off changes the plot's rectangle, so the scroll limits may
  // have moved even though the zoom has not.
  ClampHistogramScroll(zoom_, l.plot.Width(), l.plot.Height());
  Refresh();
}

void HistogramCtrl::StepZoom(bool in, bool horizontal) {
  if (!CurrentBuffer()) return;
  const HistogramLayout l = PlotLayout();
  // Repaints only when ZoomHistogram reports a change; at the end of the zoom range a further step
  // costs nothing.
  if (ZoomHistogram(zoom_, in, horizontal, l.plot.Width(), l.plot.Height())) Refresh();
}

void HistogramCtrl::ResetZoom() {
  zoom_ = {};
  Refresh();
}

HistogramLayout HistogramCtrl::PlotLayout() const {
  const wxSize size = GetClientSize();
  return LayoutHistogram(size.x, size.y, axisHeight_, showStats_);
}

std::vector<std::vector<PlotPoint>> HistogramCtrl::Curves() const {
  const std::vector<std::uint32_t>* counts = CurrentBuffer();
  // The same 16 DIP limit as in OnPaint. Below it the result is empty, and through that
  // StatisticsText is empty as well.
  if (!counts || GetClientSize().x < FromDIP(16)) return {};
  return HistogramCurves(counts->data(), bits_, mono_, linear_, PlotLayout().plot, zoom_);
}

std::string HistogramCtrl::StatisticsText() const {
  const std::vector<std::uint32_t>* counts = CurrentBuffer();
  if (!showStats_ || !counts || Curves().empty()) return {};
  const std::size_t levels = std::size_t{1} << bits_;
  // The number of levels follows from the depth, for example 256 for 8 bits. The result is
  // optional, since the pointer may not be on a level; the line is then made without one.
  const std::optional<std::uint32_t> level = HistogramLevelAt(mouse_.x, mouse_.y, levels, PlotLayout().plot, zoom_);
  return HistogramStatisticsLine(counts->data(), bits_, mono_, linear_, labels_, level);
}

void HistogramCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBrush(WindowColour());
  dc.SetPen(wxPen(TextColour()));
  dc.DrawRectangle(0, 0, size.x, size.y);
  // Must come before CurrentBuffer is read below, so that the curves, the axis and the statistics
  // of this paint all use the same histogram.
  if (liveMode_) live_.TakeReady();
  const HistogramLayout l = PlotLayout();
  const wxRect plot(l.plot.left, l.plot.top, l.plot.Width(), l.plot.Height());
  const std::vector<std::uint32_t>* counts = CurrentBuffer();
  if (counts && size.x >= FromDIP(16)) {
    const auto curves = Curves();
    {
      // The braces end the clipping before the axis labels and statistics, which lie outside the
      // plot and would otherwise be cut away.
      wxDCClipper clip(dc, plot);
      static const wxColour colours[3] = {wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(0, 0, 255)};
      for (std::size_t k = 0; k < curves.size(); ++k) {
        // A mono histogram takes the system text colour, so it contrasts with the window
        // background; colour curves come in the order red, green, blue.
        dc.SetPen(wxPen(mono_ ? TextColour() : colours[k], 1));
        std::vector<wxPoint> points;
        points.reserve(curves[k].size());
        for (const PlotPoint& p : curves[k]) points.emplace_back(p.x, p.y);
        dc.DrawLines(static_cast<int>(points.size()), points.data());
      }
    }
    // Narrower than this there is no room for labels, so only the curves and the frame are drawn.
    if (size.x > FromDIP(100)) {
      dc.SetFont(font_);
      dc.SetTextForeground(TextColour());
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetPen(wxPen(TextColour()));
      const std::size_t levels = std::size_t{1} << bits_;
      const wxString last = wxString::Format("%u", static_cast<unsigned>(levels - 1));
      // The width of the highest level's label, 255 for 8 bits, is handed to the tick layout and
      // also right-aligns that label at the plot's end.
      const int lastWidth = dc.GetTextExtent(last).x;
      const HistogramAxis axis =
          HistogramAxisTicks(levels, l.plot, zoom_, GetDPI().y > 0 ? GetDPI().y : 96, lastWidth);
      const int labelTop = l.plot.bottom + FromDIP(4);
      if (axis.zeroLabel) dc.DrawText("0", l.plot.left + 2, labelTop);
      if (axis.endLabel) dc.DrawText(last, l.plot.right - 2 - lastWidth, labelTop);
      for (const AxisTick& tick : axis.ticks) {
        dc.DrawLine(tick.x, l.plot.bottom, tick.x, l.plot.bottom + FromDIP(4));
        if (!tick.labelled) continue;
        const wxString text = wxString::Format("%u", tick.level);
        // Centred under its tick: a text 20 wide at tick 100 starts at 90.
        dc.DrawText(text, tick.x - dc.GetTextExtent(text).x / 2, labelTop);
      }
      if (const std::string line = StatisticsText(); !line.empty()) {
        const wxString text = wxString::FromUTF8(line);
        const wxSize extent = dc.GetTextExtent(text);
        // Centred in the client width and in the height of the statistics strip, which is taken to
        // begin at the top edge: in a window 300 wide, a text 200 wide starts at 50.
        dc.DrawText(text, (size.x - extent.x) / 2, (l.statistics.Height() - extent.y) / 2);
      }
    }
  }
  // The frame comes last, with a transparent brush, so it covers curve ends at the border without
  // wiping the plot.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(TextColour()));
  dc.DrawRectangle(plot);
}

void HistogramCtrl::PanTo(const wxPoint& p) {
  // Scroll is computed from the values saved at the button press, not from the previous move, so
  // clamping on the way adds no drift. With a saved 50 and an anchor at 200, dragging left to 180
  // gives 70. The vertical sign is the opposite: a saved 10, dragged from 100 down to 130, gives
  // 40.
  zoom_.scrollX = savedScroll_.x + anchor_.x - p.x;
  zoom_.scrollY = p.y + savedScroll_.y - anchor_.y;
  const HistogramLayout l = PlotLayout();
  ClampHistogramScroll(zoom_, l.plot.Width(), l.plot.Height());
}

void HistogramCtrl::OnMouse(wxMouseEvent& e) {
  const wxPoint p = e.GetPosition();
  const HistogramLayout l = PlotLayout();
  if (e.GetEventType() == wxEVT_LEAVE_WINDOW) {
    // With the mouse captured a drag may run outside the window, so leaving must not end it or
    // clear the state.
    if (panning_) return;
    // These coordinates stand for no pointer, the same value the member starts with.
    mouse_ = {INT32_MIN, INT32_MIN};
    Refresh();
    return;
  }
  if (e.GetEventType() == wxEVT_LEFT_DOWN) {
    // At normal zoom there is nothing to pan, so the press is passed on to default handling.
    if (!zoom_.Zoomed()) {
      e.Skip();
      return;
    }
    mouse_ = {INT32_MIN, INT32_MIN};
    if (wxRect(l.plot.left, l.plot.top, l.plot.Width(), l.plot.Height()).Contains(p)) {
      // PanTo measures from these two values, so both are stored before panning_ lets motion
      // events call it.
      savedScroll_ = {zoom_.scrollX, zoom_.scrollY};
      anchor_ = p;
      panning_ = true;
      // Capture keeps motion and the button release coming here when the pointer leaves the
      // window.
      if (!HasCapture()) CaptureMouse();
      SetCursor(wxCursor(wxCURSOR_SIZING));
    }
    Refresh();
    return;
  }
  if (e.GetEventType() == wxEVT_LEFT_UP) {
    if (!panning_) {
      e.Skip();
      return;
    }
    panning_ = false;
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxCursor(wxCURSOR_HAND));
    // Applies the release position too, as the last motion event may have been somewhere else.
    PanTo(p);
    mouse_ = p;
    Refresh();
    return;
  }
  // Motion.
  if (panning_) PanTo(p);
  else SetCursor(zoom_.Zoomed() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  // Stored during a drag as well, so the statistics line can follow the level under the pointer.
  mouse_ = p;
  Refresh();
}

// ---- pane ------------------------------------------------------------------------------

HistogramPaneWindow::HistogramPaneWindow(wxWindow* parent, int id, const settings::Profile* profile)
    : wxPanel(parent, id), profile_(profile) {
  // Locked, owned by the pane, its commands to the pane; the zoom tips name their axis.
  tools_ = new ui::CMFCToolBarEx(this, wxID_ANY, wxAUI_TB_VERTICAL | wxAUI_TB_PLAIN_BACKGROUND);
  const wxString zoomIn = ui::UiText("ids_zoomin"), zoomOut = ui::UiText("ids_zoomout");
  ui::ToolBarResource resource;
  resource.buttons = {
      {static_cast<std::uint32_t>(kCmdHistPause), wxString(), ui::MarkToolPicture("||", this), wxITEM_CHECK},
      {},
      {static_cast<std::uint32_t>(kCmdHistOptions), wxString(), ui::MarkToolPicture("...", this)},
      {},
      {static_cast<std::uint32_t>(kCmdHistReset), wxString(), ui::MarkToolPicture("1:1", this)},
      {},
      {static_cast<std::uint32_t>(kCmdHistZoomInX), "X " + zoomIn, ui::MarkToolPicture("X+", this)},
      {static_cast<std::uint32_t>(kCmdHistZoomOutX), "X " + zoomOut, ui::MarkToolPicture("X-", this)},
      {static_cast<std::uint32_t>(kCmdHistZoomInY), "Y " + zoomIn, ui::MarkToolPicture("Y+", this)},
      {static_cast<std::uint32_t>(kCmdHistZoomOutY), "Y " + zoomOut, ui::MarkToolPicture("Y-", this)},
      {},
      {static_cast<std::uint32_t>(kCmdHistExport), wxString(), ui::MarkToolPicture("txt", this)},
  };
  static const ui::ToolTipKey kTips[] = {{static_cast<std::uint32_t>(kCmdHistOptions), "ids_options"},
                                         {static_cast<std::uint32_t>(kCmdHistReset), "ids_pb11"},
                                         {static_cast<std::uint32_t>(kCmdHistPause), "ids_pause"},
                                         {static_cast<std::uint32_t>(kCmdHistExport), "ids_export"},
                                         {0, nullptr}};
  // Tight buttons: all eight fit beside the plot at the pane's usual height.
  tools_->SetToolBorderPadding(1);
  tools_->SetToolSeparation(5);
  tools_->LoadToolBarWithTips(resource, true, kTips);
  // Sends the buttons' commands to the pane, where the handlers bound below receive them.
  tools_->SetOwner(this);
  ctrl_ = new HistogramCtrl(this, 1, profile);

  for (std::int32_t cmd : {kCmdHistZoomInX, kCmdHistZoomOutX, kCmdHistZoomInY, kCmdHistZoomOutY, kCmdHistReset,
                           kCmdHistPause, kCmdHistOptions, kCmdHistExport}) {
    Bind(wxEVT_TOOL, [this, cmd](wxCommandEvent&) { RunCommand(cmd); }, cmd);
    // Evaluated in the toolkit's update cycle, so buttons follow changes that do not call
    // UpdateToolbar, such as a live format arriving.
    Bind(wxEVT_UPDATE_UI, [this, cmd](wxUpdateUIEvent& e) {
      e.Enable(CommandEnabled(cmd));
      if (cmd == kCmdHistPause) e.Check(paused_);
    }, cmd);
  }
  Bind(wxEVT_SIZE, [this](wxSizeEvent&) { AdjustLayout(); });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // One pixel around the control, in the margin AdjustLayout leaves free.
    dc.DrawRectangle(ctrl_->GetRect().Inflate(1));
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    e.Skip();
    // Only the pane's own visibility counts here, not that of another window whose event arrives
    // at this handler.
    if (e.GetEventObject() == this) OnShown(e.IsShown());
  });
  shown_ = IsShown();
  AdjustLayout();
  UpdateToolbar();
}

HistogramPaneWindow::~HistogramPaneWindow() {
  // The camera holds a pointer to the buffers inside ctrl_, a child destroyed after this body has
  // run, so the registration must end first.
  if (camera_) camera_->GetHistogramV2(nullptr, nullptr);
}

void HistogramPaneWindow::AdjustLayout() {
  const wxSize client = GetClientSize();
  const int w = tools_->GetBestSize().x;
  tools_->SetSize(0, 0, w, client.y);
  // Leaves a pixel free on each side for the frame. With a client of 300 x 200 and a tool bar 30
  // wide, the control starts at x 31 and measures 268 x 198. The lower bound of 0 prevents
  // negative sizes in a tiny pane.
  ctrl_->SetSize(w + 1, 1, std::max(0, client.x - w - 2), std::max(0, client.y - 2));
  Refresh();
}

// Brings the camera's registration in line with shown_ and paused_; call it after changing either.
// A hidden or paused pane withdraws the callback, so the camera does no histogram work for it.
void HistogramPaneWindow::RegisterCallback() {
  if (!camera_) return;
  if (shown_ && !paused_) camera_->GetHistogramV2(&LiveHistogramBuffers::Callback, &ctrl_->Live());
  else camera_->GetHistogramV2(nullptr, nullptr);
}

void HistogramPaneWindow::AttachCamera(vondra::ICam* camera, std::int32_t kind) {
  if (kind == 1 && camera) {
    camera_ = camera;
    ctrl_->SetLiveSource(true);
    int wide = 0;
    if (SUCCEEDED(camera->get_Option(6, &wide))) {
      int chrome = 0;
      // The test is for S_OK exactly, because SUCCEEDED would also accept S_FALSE, a success code
      // that means no. Failing that, a nonzero chrome setting makes it mono.
      const bool mono = camera->get_MonoMode() == S_OK || (SUCCEEDED(camera->get_Chrome(&chrome)) && chrome != 0);
      // A provisional format: no camera sends 0 or 1 bits, so the first histogram announces
      // the real one and the next is drawn.
      ctrl_->SetFormat(static_cast<std::uint32_t>(wide), mono, true);
    }
    // Comes after the format is set, so the buffers are not reset once counts may already be
    // arriving.
    RegisterCallback();
    UpdateToolbar();
    return;
  }
  if (kind == 0 && camera) {
    if (camera_) {
      camera_ = nullptr;
      // Messages still queued from the camera's thread are dropped from here on, so they cannot
      // change the picture that stays.
      ctrl_->SetLiveSource(false);
      camera->GetHistogramV2(nullptr, nullptr);
    }
    return;
  }
  if (camera_) {
    // The camera may already be gone on this path, so the pointer is only forgotten, never used.
    camera_ = nullptr;
    ctrl_->SetLiveSource(false);
    ctrl_->SetFormat(0, false, false);
    UpdateToolbar();
  }
}

void HistogramPaneWindow::SetHistogramData(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts) {
  // The range is checked before the shift, so an odd depth gives 0 levels and clears the pane.
  // Depth 8 mono needs 256 counters and depth 10 colour 3072; a longer block is accepted and its
  // tail ignored.
  const std::size_t levels = depth >= 1 && depth <= 16 ? std::size_t{1} << depth : 0;
  // A block shorter than the depth says clears the pane rather than read past it.
  if (!levels || counts.size() < (mono ? 1 : 3) * levels) {
    ctrl_->SetFormat(0, false, false);
  } else {
    // This order matters: SetFormat sizes and zeroes the buffer that PushCounts then fills.
    ctrl_->SetFormat(depth, mono, false);
    ctrl_->PushCounts(counts.data());
  }
  ctrl_->Refresh();
  UpdateToolbar();
}

HistogramFeed HistogramPaneWindow::Shown() const {
  const std::vector<std::uint32_t>* counts = ctrl_->CurrentBuffer();
  if (!counts) return {};
  // The counts are copied, so the caller's result is unaffected by later histograms.
  return {ctrl_->Bits(), ctrl_->Mono(), *counts};
}

bool HistogramPaneWindow::CommandEnabled(std::int32_t id) const {
  // Zooming needs only a buffer; reset, pause and export also need a depth. Options stay available
  // on an empty pane.
  const bool data = ctrl_->CurrentBuffer() != nullptr, format = ctrl_->Bits() != 0;
  const HistogramZoom& z = ctrl_->Zoom();
  switch (id) {
    case kCmdHistZoomInX: return data && z.zoomX < kHistogramZoomMax;
    case kCmdHistZoomOutX: return data && z.zoomX > kHistogramZoomMin;
    case kCmdHistZoomInY: return data && z.zoomY < kHistogramZoomMax;
    case kCmdHistZoomOutY: return data && z.zoomY > kHistogramZoomMin;
    case kCmdHistReset:
    case kCmdHistPause:
    case kCmdHistExport: return data && format;
    case kCmdHistOptions: return true;
    default: return false;
  }
}

void HistogramPaneWindow::RunCommand(std::int32_t id) {
  // Checked again here because callers can run a command directly, without passing a disabled
  // button.
  if (!CommandEnabled(id)) return;
  switch (id) {
    case kCmdHistZoomInX: ctrl_->ZoomIn(true); break;
    case kCmdHistZoomOutX: ctrl_->ZoomOut(true); break;
    case kCmdHistZoomInY: ctrl_->ZoomIn(false); break;
    case kCmdHistZoomOutY: ctrl_->ZoomOut(false); break;
    case kCmdHistReset: ctrl_->ResetZoom(); break;
    case kCmdHistPause:
      paused_ = !paused_;
      // While paused the control keeps the last histogram.
      RegisterCallback();
      break;
    case kCmdHistOptions: {
      HistogramOptionDialog dialog(this, ctrl_->Linear(), ctrl_->ShowStats());
      // Cancelling leaves the scale and the profile as they were.
      if (dialog.ShowModal() != wxID_OK) break;
      ApplyOptions(dialog.Linear(), dialog.ShowStats());
      break;
    }
    case kCmdHistExport: {
      const wxString filter = wxString::Format("%s|%s|*.*",
                                               "TXT Files|*.txt|CSV Files|*.csv|Excel Workbooks|*.xlsx",
                                               ui::UiText("ids_allfiles"));
      wxFileDialog dialog(this, wxString(), wxString(), wxString(), filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dialog.ShowModal() != wxID_OK) break;
      wxString path = dialog.GetPath();
      const char* endings[] = {".txt", ".csv", ".xlsx"};
      // The first three filters match the endings by index, so "report" under filter 1 becomes
      // "report.csv". The fourth, all files, adds nothing, and an extension typed by the user is
      // kept.
      if (wxFileName(path).GetExt().empty() && dialog.GetFilterIndex() >= 0 && dialog.GetFilterIndex() < 3)
        path += endings[dialog.GetFilterIndex()];
      // A text file that cannot be written is let go silently; the workbook's writer says
      // why it wrote nothing (its module may be missing, which no other folder mends).
      std::string why;
      if (!ExportTo(path, &why) && !why.empty())
        ui::ShowMessageBox(this, wxString::FromUTF8(why), wxOK | wxICON_EXCLAMATION);
      break;
    }
    default: break;
  }
  UpdateToolbar();
}

void HistogramPaneWindow::ApplyOptions(bool linear, bool showStats) {
  ctrl_->SetScale(linear, showStats);
  // The options still take effect without a profile; they are just not stored.
  if (!profile_) return;
  profile_->WriteInt(kSection, "Linear", linear ? 1 : 0);
  profile_->WriteInt(kSection, "Var", showStats ? 1 : 0);
}

bool HistogramPaneWindow::ExportTo(const wxString& path, std::string* why) const {
  const std::vector<std::uint32_t>* counts = ctrl_->CurrentBuffer();
  // Returns without touching `why`, so RunCommand shows no message for this case.
  if (!counts || !ctrl_->Bits()) return false;
  return WriteHistogramFile(std::filesystem::path(path.utf8_string()), counts->data(), ctrl_->Bits(), ctrl_->Mono(),
                            why);
}

void HistogramPaneWindow::OnShown(bool shown) {
  shown_ = shown;
  // With a camera, showing or hiding only switches its callback. Without one, becoming visible
  // asks the hook for the active view's counts; hiding does nothing.
  if (camera_) RegisterCallback();
  else if (shown && shownWithoutCamera_) shownWithoutCamera_();
}

void HistogramPaneWindow::UpdateToolbar() {
  // The options command is left out, as CommandEnabled never turns it off.
  for (std::int32_t cmd : {kCmdHistZoomInX, kCmdHistZoomOutX, kCmdHistZoomInY, kCmdHistZoomOutY, kCmdHistReset,
                           kCmdHistPause, kCmdHistExport})
    tools_->EnableTool(cmd, CommandEnabled(cmd));
  tools_->ToggleTool(kCmdHistPause, paused_);
  tools_->Refresh();
}

// ---- options ---------------------------------------------------------------------------

HistogramOptionDialog::HistogramOptionDialog(wxWindow* parent, bool linear, bool showStats)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_histogram"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "IDD_HISTOGRAM_OPTION") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Y axis:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  scale_ = new wxChoice(this, 1143);
  scale_->Append(ui::UiText("ids_linear"));
  scale_->Append(ui::UiText("ids_log"));
  // The index follows the order of the two Append calls, and Linear() reads it back as 0, so the
  // three must change together.
  scale_->SetSelection(linear ? 0 : 1);
  row->Add(scale_, 1);
  top->Add(row, 0, wxEXPAND | wxALL, 8);
  stats_ = new wxCheckBox(this, 1059, "Show Avg and Std, etc");
  stats_->SetValue(showStats);
  top->Add(stats_, 0, wxLEFT | wxRIGHT, 8);
  top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
}

bool HistogramOptionDialog::Linear() const { return scale_->GetSelection() == 0; }
bool HistogramOptionDialog::ShowStats() const { return stats_->GetValue(); }

}  // namespace lumavist::processing
