#include "view/image_view_window.h"
#include "view/pixel_readout.h"
#include "view/live_arrow_keys.h"

#include <optional>
#include <utility>

#include <wx/utils.h>

#include "processing/enhance_commands.h"
#include "processing/image_commands.h"
#include "processing/graph_dialogs.h"
#include "processing/preview_dialog.h"
#include "processing/pseudo_color_dialog.h"
#include "processing/curve_dialog.h"
#include "processing/geometry_dialogs.h"
#include "processing/color_quantize.h"
#include "processing/quantize_dialog.h"
#include "processing/enhance_dialogs.h"
#include "processing/depth_classes.h"
#include "processing/filter_sheet_dialog.h"
#include "settings/user_folders.h"
#include "ui/message_box.h"

#include "measure/dialogs/kind_dialogs.h"
#include "measure/draw/wx_draw_targets.h"
#include "measure/kind_styles.h"
#include "measure/measurement_blob.h"
#include "measure/clipboard/object_clipboard.h"
#include "view/measurement_reaction.h"


#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/cursor.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/stopwatch.h>

#include "context/app_context.h"
#include "settings/calibration.h"
#include "settings/mul_div.h"
#include "shell/shell_message.h"
#include "shell/startup_state.h"
#include "ui/colorref.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/grid_merge.h"
#include "view/grid_overlay.h"
#include "view/render_nearest.h"
#include "view/render_overlays.h"
#include "view/ruler_ticks.h"
#include "view/status_texts.h"

namespace lumavist::view {

using image::BitmapInfoHeader;
using image::PackedDib;

namespace {

// Workspace colour around the picture.
wxColour WorkspaceColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE); }

std::uint32_t TickCount() { return static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetLo()); }

constexpr double kTiny = 0x1p-52;

// A COLORREF (0x00BBGGRR).

// The ROI outline colour; no profile value names one.
const wxColour kRoiColour(255, 255, 0);

wxPenStyle GridPenStyle(std::int32_t style) {
  switch (style) {
    case 1: return wxPENSTYLE_LONG_DASH;
    case 2: return wxPENSTYLE_DOT;
    case 3: return wxPENSTYLE_DOT_DASH;
    default: return wxPENSTYLE_SOLID;
  }
}

// The eight handle squares of a rectangle, drawn half-size `h` around corners and edge middles.
std::array<wxRect, 8> HandleSquares(const IntRect& r, std::int32_t h) {
  const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const IntPoint centres[8] = {{r.left, r.top},     {cx, r.top},    {r.right, r.top},   {r.right, cy},
                               {r.right, r.bottom}, {cx, r.bottom}, {r.left, r.bottom}, {r.left, cy}};
  std::array<wxRect, 8> out;
  for (int i = 0; i < 8; ++i) out[i] = wxRect(centres[i].x - h, centres[i].y - h, 2 * h + 1, 2 * h + 1);
  return out;
}

// The tools' bands on either drawing path: white dash-dot outlines, or dotted focus frames.
class DcBandPainter final : public measure::BandPainter {
 public:
  explicit DcBandPainter(wxDC& dc) : dc_(dc) {}
  void StrokeBand(const measure::IRect& b) override { Draw(b, wxPen(*wxWHITE, 1, wxPENSTYLE_DOT_DASH)); }
  void FocusBand(const measure::IRect& b) override { Draw(b, wxPen(*wxBLACK, 1, wxPENSTYLE_DOT)); }

 private:
  void Draw(const measure::IRect& band, const wxPen& pen) {
    const measure::IRect b = band.Normalized();
    dc_.SetPen(pen);
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawRectangle(b.left, b.top, b.right - b.left, b.bottom - b.top);
  }
  wxDC& dc_;
};

class GcBandPainter final : public measure::BandPainter {
 public:
  explicit GcBandPainter(wxGraphicsContext& gc) : gc_(gc) {}
  void StrokeBand(const measure::IRect& b) override { Draw(b, wxPen(*wxWHITE, 1, wxPENSTYLE_DOT_DASH)); }
  void FocusBand(const measure::IRect& b) override { Draw(b, wxPen(*wxBLACK, 1, wxPENSTYLE_DOT)); }

 private:
  void Draw(const measure::IRect& band, const wxPen& pen) {
    const measure::IRect b = band.Normalized();
    gc_.SetPen(pen);
    gc_.SetBrush(*wxTRANSPARENT_BRUSH);
    gc_.DrawRectangle(b.left + 0.5, b.top + 0.5, b.right - b.left, b.bottom - b.top);
  }
  wxGraphicsContext& gc_;
};

// Stock cursors stand for the sizing and cross cursors; drawn ones for the view's own.
wxCursor MakeViewCursor(ViewCursor c) {
  switch (c) {
    case ViewCursor::SizeAll: return wxCursor(wxCURSOR_SIZING);
    case ViewCursor::SizeNwse: return wxCursor(wxCURSOR_SIZENWSE);
    case ViewCursor::SizeNs: return wxCursor(wxCURSOR_SIZENS);
    case ViewCursor::SizeNesw: return wxCursor(wxCURSOR_SIZENESW);
    case ViewCursor::SizeWe: return wxCursor(wxCURSOR_SIZEWE);
    case ViewCursor::Cross: return wxCursor(wxCURSOR_CROSS);
    case ViewCursor::Track: return wxCursor(wxCURSOR_HAND);
    case ViewCursor::Panning: return wxCursor(wxCURSOR_SIZING);
    case ViewCursor::CountDelete: return wxCursor(wxCURSOR_NO_ENTRY);
    case ViewCursor::CountAdd: return wxCursor(wxCURSOR_BULLSEYE);
    case ViewCursor::CalibrationLine: return wxCursor(wxCURSOR_SIZING);
    case ViewCursor::SplitLine: return wxCursor(wxCURSOR_PENCIL);
    case ViewCursor::Pipette: return wxCursor(wxCURSOR_PAINT_BRUSH);
    default: return wxCursor(wxCURSOR_ARROW);
  }
}

}  // namespace

ImageViewWindow::ImageViewWindow(wxWindow* parent, AppContext& context, PackedDib document, const wxString& path,
                                 wxWindowID id, ViewKind kind)
    : wxScrolled<wxWindow>(parent, id, wxDefaultPosition, wxDefaultSize,
                           wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      context_(context),
      kind_(kind),
      image_(image::IsValidPackedDib(document) ? std::move(document) : PackedDib()),
      file_{.path = path, .hasFile = !path.empty() && !viewfile::IsUrl(path), .isUrl = viewfile::IsUrl(path)} {
  // A picture that exists only in memory (a capture, a merge, a result) is unsaved work.
  file_.imageModified =
      path.empty() && image_ && (kind_ == ViewKind::Image || kind_ == ViewKind::Stitch || kind_ == ViewKind::FocusStack);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(1, 1);
  // Scrolling moves the picture ourselves: the whole client is painted from the state.
  EnableScrolling(false, false);
  interpolation_ = ClampInterpolation(context_.settings.imageInterp);
  // The graphics-context path is the program's Direct2D switch.
  drawPath_ = context_.startup.direct2D ? DrawPath::GraphicsContext : DrawPath::DeviceContext;
  mouse_.mode = context_.view.lastMouseMode;
  if (IsLiveKind() && mouse_.mode == MouseMode::Pipette) mouse_.mode = MouseMode::Track;
  if (kind_ != ViewKind::Live && IsReticleMode(mouse_.mode)) mouse_.mode = MouseMode::Track;
  if (context_.profile) grid_.Load(*context_.profile);
  if (image_) greyRect_ = viewfile::CentreThird(image_.Header().biWidth, std::abs(image_.Header().biHeight));
  ApplyDisplaySize();
  EnableTouchEvents(wxTOUCH_ZOOM_GESTURE | wxTOUCH_PAN_GESTURES);

  Bind(wxEVT_PAINT, &ImageViewWindow::OnPaint, this);
  Bind(wxEVT_KEY_DOWN, &ImageViewWindow::OnKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &ImageViewWindow::OnWheel, this);
  Bind(wxEVT_MIDDLE_DOWN, &ImageViewWindow::OnMiddleDown, this);
  Bind(wxEVT_MOTION, &ImageViewWindow::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &ImageViewWindow::OnLeave, this);
  Bind(wxEVT_SIZE, &ImageViewWindow::OnSize, this);
  Bind(wxEVT_GESTURE_ZOOM, &ImageViewWindow::OnZoomGesture, this);
  Bind(wxEVT_GESTURE_PAN, &ImageViewWindow::OnPanGesture, this);
  Bind(wxEVT_LEFT_DOWN, &ImageViewWindow::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &ImageViewWindow::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &ImageViewWindow::OnCaptureLost, this);
  Bind(wxEVT_RIGHT_DOWN, &ImageViewWindow::OnRightDown, this);
  Bind(wxEVT_RIGHT_UP, &ImageViewWindow::OnRightUp, this);
  Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
    e.Skip();
    const std::uint32_t raw = e.GetRawKeyCode();
    if (raw == 0xffe1 || raw == 0xffe3) leftModifier_ = false;
    if (raw == 0xffe2 || raw == 0xffe4) rightModifier_ = false;
    // The tool sees the changed modifiers at once.
    if ((e.GetKeyCode() == WXK_SHIFT || e.GetKeyCode() == WXK_CONTROL) && mouse_.mode == MouseMode::Measure &&
        !context_.edition.switches.ascom && measurements_ && measurements_->CurrentLayer()) {
      const wxPoint pointer = ScreenToClient(wxGetMousePosition());
      const std::uint32_t flags =
          (e.ControlDown() ? measure::kButtonControl : 0u) | (e.ShiftDown() ? measure::kButtonShift : 0u);
      Tools().ModifierChanged(flags, {pointer.x, pointer.y});
    }
  });
  // Like the panes' update handlers: the active view refreshes them when the program is idle
  // (a layout built after an activation may have cleared them).
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    e.Skip();
    PushStatus();
    RecordMeasurementEdit();
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    PushStatus();
    // Focus comes with activation: the undo pane follows the view.
    if (context_.undo.ShownOwner() != this) context_.undo.ShowUndoHistory(this);
    if (context_.processing.histogramSource != this) UpdateHistogramPane(true);
    // The active view's set is the one the measurement panes show.
    if (measurements_) context_.measure.session.RefreshMeasurementPanes(&measureHandle_);
  });
  for (const wxEventTypeTag<wxScrollWinEvent>& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                           wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                           wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, [this](wxScrollWinEvent& e) {
      e.Skip();
      CallAfter([this] { OnScrollChanged(); });
    });

  // Scroll-bar arrows and page clicks move by a twentieth and a half of the visible page
  // (bound last, so it runs before the handler above, which it then lets run).
  for (const wxEventTypeTag<wxScrollWinEvent>& type : {wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                                                        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN})
    Bind(type, [this](wxScrollWinEvent& e) {
      const bool vertical = e.GetOrientation() == wxVERTICAL;
      const bool page = e.GetEventType() == wxEVT_SCROLLWIN_PAGEUP || e.GetEventType() == wxEVT_SCROLLWIN_PAGEDOWN;
      const bool back = e.GetEventType() == wxEVT_SCROLLWIN_LINEUP || e.GetEventType() == wxEVT_SCROLLWIN_PAGEUP;
      const wxSize c = GetClientSize();
      const std::int32_t step = ScrollStep(vertical ? c.y : c.x, page);
      if (step <= 0) return e.Skip();
      const IntPoint s = ScrollPosition();
      const std::int32_t delta = back ? -step : step;
      Scroll(vertical ? s.x : std::max(s.x + delta, 0), vertical ? std::max(s.y + delta, 0) : s.y);
      OnScrollChanged();
    });

  refreshLineProfile = [this] { RefreshProfileIfShown(); };
  Bind(shell::EVT_SHELL_MESSAGE, [this](shell::ShellMessageEvent& e) {
    if (e.Message() != shell::kMsgAbandonDrawing) return e.Skip();
    if (e.WParam() != shell::kAbandonKeepToolWindows) CloseViewToolWindows(context_);
    AbandonDrawing();
  });

  (IsLiveKind() ? context_.view.liveViews : context_.view.views).Add(this);
  MakeUndoHistory();
  EnsureMeasurePrompt();
  // The set's change callback marks the measurements modified; the title follows the first time.
  measurements_ = std::make_unique<measure::MeasurementSet>(context_.measure.session, &measureHandle_,
                                                            [this](measure::ViewHandle*) {
                                                              StoreMeasurementBlob();
                                                              measurementEditPending_ = true;
                                                              if (!file_.measurementsModified) {
                                                                file_.measurementsModified = true;
                                                                FileChanged();
                                                              }
                                                              return 0;
                                                            });
  SyncMeasurementImage();
}

void ImageViewWindow::StoreMeasurementBlob() {
  // The blob a save writes: the set with its layers while it has any or a resolution.
  const bool keep = !measurements_->Layers().empty() || measurements_->Resolution() > measure::kResolutionEpsilon;
  file_.blob = keep ? measure::MeasurementBlob(*measurements_, true) : std::vector<std::uint8_t>{};
  file_.layerCount = static_cast<std::uint32_t>(measurements_->Layers().size());
}

void ImageViewWindow::SyncMeasurementImage() {
  if (!measurements_) return;
  const PixelSize size = ImageSize();
  const measure::IRect bounds{0, 0, size.width, size.height};
  if (HasPicture() && !(measurements_->ImageBounds() == bounds)) measurements_->SetImageBounds(bounds);
  if (measurements_->Resolution() != resolution_) measurements_->SetResolution(resolution_);
  // Mean intensities are measured on the view's own image.
  const image::PackedDib* intensity = HasImage() && !context_.edition.switches.ascom ? &image_ : nullptr;
  if (measurements_->Image() != intensity) measurements_->SetImage(intensity);
}

void ImageViewWindow::PrepareMeasurementView() {
  const IntRect picture = PictureClientRect();
  measure::SelectionSet& sel = measurements_->Selection();
  if (sel.zoomNumerator != zoom_.numerator || sel.zoomDenominator != zoom_.denominator ||
      sel.scrollX != picture.left || sel.scrollY != picture.top) {
    sel.zoomNumerator = zoom_.numerator;
    sel.zoomDenominator = zoom_.denominator;
    sel.scrollX = picture.left;
    sel.scrollY = picture.top;
    measurements_->labelsDirty = true;
  }
}

void ImageViewWindow::DrawMeasurementsDeviceContext(wxDC& dc) {
  if (!measurements_ || measurements_->Layers().empty()) return;
  PrepareMeasurementView();
  const wxPoint origin = dc.GetDeviceOrigin();
  dc.SetDeviceOrigin(origin.x + measurements_->Selection().scrollX, origin.y + measurements_->Selection().scrollY);
  {
    measure::DcDrawTarget target(dc, GetFont());
    if (measure::CLayer* layer = measurements_->CurrentLayer()) layer->UpdateLabelRectsGdi(target);
    measurements_->DrawGdi(&target, std::nullopt);
  }
  dc.SetDeviceOrigin(origin.x, origin.y);
}

void ImageViewWindow::DrawMeasurementsGraphicsContext(wxGraphicsContext& gc) {
  if (!measurements_ || measurements_->Layers().empty()) return;
  PrepareMeasurementView();
  gc.PushState();
  gc.Translate(measurements_->Selection().scrollX, measurements_->Selection().scrollY);
  measure::GcDrawTarget target(gc, GetFont());
  measurements_->UpdateLabelRectsD2D(target);
  measurements_->DrawD2D(&target);
  gc.PopState();
}

ImageViewWindow::~ImageViewWindow() {
  StopLiveDye();
  CloseLiveComposite();
  if (calibrateDialog_) calibrateDialog_->DetachView();
  // The automatic counting dialog goes before the history its count steps live in.
  if (countHooks_.dialogOpen && countHooks_.closeAutomatic) countHooks_.closeAutomatic();
  segmentation_.reset();
  // The profile dialog outlives views: it must not sample this one any more.
  if (auto* profile = static_cast<processing::ProfileDialog*>(context_.processing.profileDialog.get());
      profile && profile->Source() == this)
    profile->SetSource(nullptr, false, {});
  if (context_.processing.histogramSource == this) UpdateHistogramPane(false);
  context_.undo.DeleteUndoHistory(this);
  context_.view.views.Forget(this);
  context_.view.liveViews.Forget(this);
}

void ImageViewWindow::MakeUndoHistory() {
  if (!image_) return;
  undo::UndoCallbacks callbacks;
  callbacks.apply = [this](undo::UndoOwner, const undo::UndoEntry& entry) {
    if (entry.type != undo::UndoEntryType::Image) {
      // A step of the running count: its objects as they were after that split.
      if (segmentation_) segmentation_->SelectSplit(static_cast<std::int32_t>(entry.id));
      RefreshSegmentation(true);
      return undo::ApplyResult::Applied;
    }
    if (!entry.snapshot) return undo::ApplyResult::Nothing;
    // The whole block is copied, palette included.
    PackedDib copy = PackedDib::CopyOf(entry.snapshot.data(), entry.snapshot.size());
    if (!copy) return undo::ApplyResult::Failed;
    // Another image: a count of the old one ends (its entries lie after this one).
    if (segmentation_) ClearSegmentation();
    image_ = std::move(copy);
    SetImageModified(true);
    // The entry's image lies at its own origin: the objects move by the old origin less the
    // new one (TranslateAll(dx, dy) moves them by (-dx, -dy)), so they keep their place on
    // the picture.
    if (!(entry.origin == origin_)) {
      if (measurements_ && !context_.edition.switches.ascom)
        measurements_->TranslateAll(entry.origin.x - origin_.x, entry.origin.y - origin_.y);
      origin_ = entry.origin;
      if (!file_.measurementsModified) {
        file_.measurementsModified = true;
        FileChanged();
      }
    }
    DropCachedCopies();
    ApplyDisplaySize();
    ClampRoiToPicture();
    Refresh();
    return undo::ApplyResult::Applied;
  };
  callbacks.removed = [this](undo::UndoOwner, std::int32_t kind, std::uint32_t id) {
    if (kind != static_cast<std::int32_t>(undo::UndoEntryType::SegmentationSplit)) return;
    if (segmentation_) segmentation_->DeleteSplit(static_cast<std::int32_t>(id));
    RefreshSegmentation(true);
  };
  callbacks.restore = [this](undo::UndoOwner, const PackedDib& snapshot) {
    PackedDib copy = PackedDib::CopyOf(snapshot.data(), snapshot.size());
    if (!copy) return false;
    image_ = std::move(copy);
    SetImageModified(true);
    DropCachedCopies();
    ApplyDisplaySize();
    ClampRoiToPicture();
    Refresh();
    return true;
  };
  callbacks.snapshot = [this](undo::UndoOwner) { return PackedDib::CopyOf(image_.data(), image_.size()); };
  // The pane's open-copy: an untitled window with the entry's image and this view's resolution.
  callbacks.openCopy = [this](const PackedDib& snapshot) {
    PackedDib copy = PackedDib::CopyOf(snapshot.data(), snapshot.size());
    if (copy && context_.view.openImageWindow) context_.view.openImageWindow(std::move(copy), resolution_, false);
  };
  // Every entry carries the origin of its image, so stepping across a crop, also from an
  // entry made after it, moves the measurements by the right amount.
  callbacks.origin = [this](undo::UndoOwner) { return origin_; };
  // And the measurements as they are, so a step back also takes back what was measured since.
  callbacks.measurements = [this](undo::UndoOwner) {
    return measurements_ && !context_.edition.switches.ascom ? measure::MeasurementBlob(*measurements_, true)
                                                             : std::vector<std::uint8_t>{};
  };
  callbacks.restoreMeasurements = [this](undo::UndoOwner, const std::vector<std::uint8_t>& blob) {
    if (!measurements_ || context_.edition.switches.ascom) return false;
    if (measure::MeasurementBlob(*measurements_, true) == blob) return true;
    // An object half drawn or dragged belongs to the state being left.
    AbandonDrawing();
    // The history's own blobs: tried on a set of no window first, without boxes, so a state
    // that cannot be read back leaves the objects as they are.
    measure::MeasureSession& session = context_.measure.session;
    measure::Prompt* const prompt = std::exchange(session.prompt, nullptr);
    bool read = false;
    {
      measure::MeasurementSet trial(session, nullptr, {});
      read = measure::ReadMeasurementBlob(trial, blob);
    }
    read = read && measure::ReadMeasurementBlob(*measurements_, blob);
    session.prompt = prompt;
    if (!read) return false;
    measurementEditPending_ = false;  // this is the history's state, not a new edit
    if (!file_.measurementsModified) {
      file_.measurementsModified = true;
      FileChanged();
    }
    DropCachedCopies();
    Refresh(false);
    return true;
  };
  context_.undo.CreateUndoHistory(file_.path, this, std::move(callbacks));
  // The opening entry: an empty history keeps no snapshot of it until a command needs one.
  context_.undo.AddUndoEntry(this, ui::UiText("ids_open"), &image_, undo::UndoEntryType::Image, 0);
  // A view that gets an image is the active one: the undo pane shows its history.
  context_.undo.ShowUndoHistory(this);
  UpdateHistogramPane(true);
  // The measurements the window opens with are the opening entry's, taken once they are in.
  measurementEditPending_ = true;
}

void ImageViewWindow::RecordMeasurementEdit() {
  if (!measurementEditPending_ || !measurements_ || context_.edition.switches.ascom) return;
  // An edit is done when no drag runs and no object is still being drawn here.
  if (mouse_.HoldsCapture()) return;
  if (const auto& tools = context_.measure.drawingTools; tools && tools->drawingWindow == &toolWindow_) return;
  measurementEditPending_ = false;
  std::vector<std::uint8_t> now = measure::MeasurementBlob(*measurements_, true);
  if (now.empty()) return;
  const std::vector<std::uint8_t>* recorded = context_.undo.CurrentMeasurements(this);
  if (!recorded)
    context_.undo.SetCurrentMeasurements(this, std::move(now));
  else if (*recorded != now)
    context_.undo.AddMeasurementEntry(this, ui::UiText("ids_measurement"), std::move(now));
}

bool ImageViewWindow::NeedsSaving() const { return ViewNeedsSaving(*this, !context_.edition.switches.ascom); }

std::uint32_t ImageViewWindow::StateWord() const { return StateWordOf(file_, !IsLiveKind()); }

bool ImageViewWindow::IsMeasurementModified() const {
  return view::IsMeasurementModified(StateWordOf(file_, true), file_.layerCount > 0, !context_.edition.switches.ascom);
}

void ImageViewWindow::CollectMeasurementRows(std::vector<measure::ListTable>& tables) {
  measure::ListTable& table = tables.emplace_back();
  if (measurements_)
    measure::BuildSetListTable(*measurements_, context_.measure.styles.columns, context_.measure.definitions.rowTypes,
                               table);
}

bool ImageViewWindow::ReplacePixels(const PackedDib& source) {
  if (!image::CopyPixelsOver(image_, source)) return false;
  // The same picture with other pixels: cached intensities are stale.
  if (measurements_ && measurements_->Image()) measurements_->SetImage(measurements_->Image());
  DropCachedCopies();
  Refresh(false);
  return true;
}

bool ImageViewWindow::StartSegmentation() {
  if (segmentation_ || !image_ || !context_.count.start) return false;
  // The count's undo steps go back to the image as it is now.
  context_.undo.FillOpeningSnapshot(this);
  std::unique_ptr<count::SegmentationCount> started = context_.count.start(image_, context_.count.defaults);
  if (!started) return false;
  segmentation_ = std::move(started);
  const std::int32_t id = ++context_.view.splitCounter;
  segmentation_->AddSplit({}, id);
  context_.undo.AddUndoEntry(this, ui::UiText("ids_objcount"), nullptr, undo::UndoEntryType::SegmentationStart,
                             static_cast<std::uint32_t>(id));
  RecountInRoi();
  return true;
}

void ImageViewWindow::ClearSegmentation() {
  // The count goes first, so the split entries cut below have nothing left to undo in it.
  segmentation_.reset();
  context_.undo.CutAtSegmentationStart(this);
  selectedCountObjects_.clear();
  countHooks_.classes.clear();
  if (countHooks_.dialogOpen && countHooks_.closeAutomatic) countHooks_.closeAutomatic();
  if (context_.count.resultsChanged) context_.count.resultsChanged(this);
  Refresh(false);
}

void ImageViewWindow::RefreshSegmentation(bool clearSelection) {
  if (clearSelection) selectedCountObjects_.clear();
  RenderSegmentation();
  if (context_.count.resultsChanged) context_.count.resultsChanged(this);
}

void ImageViewWindow::RenderSegmentation() {
  if (segmentation_ && image_) {
    count::RenderStyle style;
    style.labelMethod = context_.count.defaults.label;
    style.labelType = context_.count.defaults.labeltype;
    style.selected = selectedCountObjects_;
    // Area and perimeter labels in the current length unit (pixels without a resolution).
    const auto& units = context_.measure.units;
    const double ratio = units.current >= 0 && static_cast<std::size_t>(units.current) < units.units.size()
                             ? units.units[static_cast<std::size_t>(units.current)].ratio
                             : -1;
    style.unitFactor = ratio > 0 && resolution_ > 0 ? ratio / resolution_ : 1.0;
    style.decimals = context_.measure.lengthDecimals;
    segmentation_->Render(image_, style);
  }
  DropCachedCopies();
  Refresh(false);
}

void ImageViewWindow::SetImageModified(bool modified) {
  if (kind_ != ViewKind::Image && kind_ != ViewKind::Stitch && kind_ != ViewKind::FocusStack) return;
  if (file_.imageModified == modified) return;
  file_.imageModified = modified;
  FileChanged();
}

void ImageViewWindow::FileChanged() {
  if (events_.titleChanged) events_.titleChanged();
}

void ImageViewWindow::ActivateFrame() {
  for (wxWindow* w = GetParent(); w; w = w->GetParent())
    if (auto* frame = dynamic_cast<wxAuiMDIChildFrame*>(w)) {
      frame->Activate();
      return;
    }
}

PixelSize ImageViewWindow::ImageSize() const {
  if (!HasPicture()) return {};
  if (IsLiveKind()) return liveSize_;
  const BitmapInfoHeader h = image_.Header();
  return {h.biWidth, std::abs(h.biHeight)};
}

IntRect ImageViewWindow::GetImageRect() const {
  if (!HasPicture()) return {};
  const wxSize c = GetClientSize();
  return ImageRect({c.x, c.y}, DisplaySize());
}

IntPoint ImageViewWindow::ScrollPosition() const {
  const wxPoint p = GetViewStart();
  return {p.x, p.y};
}

bool ImageViewWindow::HasPicture() const {
  if (IsLiveKind()) return capture_ && liveSize_.width > 0 && liveSize_.height > 0;
  return static_cast<bool>(image_);
}

IntRect ImageViewWindow::PictureClientRect() const {
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const PixelSize d = DisplaySize();
  return {r.left - s.x, r.top - s.y, r.left - s.x + d.width, r.top - s.y + d.height};
}

void ImageViewWindow::AttachCapture(RavekCapture* capture, PixelSize liveSize) {
  if (!IsLiveKind()) return;
  // A live dye ends with its capture, and the histogram pane lets its camera go while the
  // camera still exists.
  if (capture_ != capture) {
    StopLiveDye();
    CloseLiveComposite();
    ReleaseHistogramCamera();
  }
  capture_ = capture;
  liveSize_ = capture ? liveSize : PixelSize{};
  failedLiveDraws_ = 0;
  ApplyDisplaySize();
  ClampRoiToPicture();
  Refresh();
  StatusChanged();
}

void ImageViewWindow::ClampRoiToPicture() {
  if (mouse_.roi) mouse_.ClampRoi(ImageSize());
  RecountInRoi();
}

void ImageViewWindow::ApplyDisplaySize() {
  const PixelSize d = HasPicture() ? DisplaySize() : PixelSize{};
  SetVirtualSize(d.width, d.height);
  NotifyOrigin();
  SyncMeasurementImage();
}

void ImageViewWindow::NotifyOrigin() {
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  if (events_.originChanged) events_.originChanged({r.left - s.x, r.top - s.y});
}

void ImageViewWindow::DropCachedCopies() {
  copy_ = {};
  uploadStale_ = true;
}

void ImageViewWindow::ReplaceImage(PackedDib image) {
  if (segmentation_) ClearSegmentation();
  image_ = image::IsValidPackedDib(image) ? std::move(image) : PackedDib();
  // Another picture at the same place: the cached intensities are stale.
  if (measurements_ && measurements_->Image()) measurements_->SetImage(measurements_->Image());
  DropCachedCopies();
  ApplyDisplaySize();
  ClampRoiToPicture();
  Refresh();
}

void ImageViewWindow::SetZoom(ZoomFraction z) {
  z = ClampZoom(z);
  if (!HasPicture()) {
    zoom_ = z;
  } else {
    const wxSize c = GetClientSize();
    const PixelSize oldDisplay = DisplaySize();
    const IntPoint s = ScrollPosition();
    const PixelSize size = ImageSize();
    // The image point at the window centre, with the old zoom.
    const std::int32_t cx = c.x < oldDisplay.width ? settings::MulDiv(s.x + c.x / 2, zoom_.denominator, zoom_.numerator)
                                                   : size.width / 2;
    const std::int32_t cy = c.y < oldDisplay.height
                                ? settings::MulDiv(s.y + c.y / 2, zoom_.denominator, zoom_.numerator)
                                : size.height / 2;
    zoom_ = z;
    const PixelSize display = DisplaySize();
    if (!(display == oldDisplay)) {
      DropCachedCopies();
      SetVirtualSize(display.width, display.height);
      const std::int32_t nx =
          c.x < display.width ? std::max(settings::MulDiv(cx, z.numerator, z.denominator) - c.x / 2, 0) : 0;
      const std::int32_t ny =
          c.y < display.height ? std::max(settings::MulDiv(cy, z.numerator, z.denominator) - c.y / 2, 0) : 0;
      Scroll(nx, ny);
      lastScroll_ = ScrollPosition();
      NotifyOrigin();
      Refresh();
    }
  }
  if (events_.zoomChanged) events_.zoomChanged(zoom_);
  StatusChanged();
}

void ImageViewWindow::StatusChanged() {
  if (events_.statusChanged) events_.statusChanged();
  PushStatus();
}

void ImageViewWindow::FitZoom(FitMode mode) {
  const PixelSize size = ImageSize();
  if (size.width <= 0 || size.height <= 0) return;
  // The client size without scroll bars.
  wxSize c = GetClientSize();
  const std::int32_t vbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  const std::int32_t hbar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  if (HasScrollbar(wxHORIZONTAL) && GetScrollThumb(wxHORIZONTAL) < GetScrollRange(wxHORIZONTAL)) c.y += hbar;
  if (HasScrollbar(wxVERTICAL) && GetScrollThumb(wxVERTICAL) < GetScrollRange(wxVERTICAL)) c.x += vbar;
  const std::int32_t p = FitZoomPercent(mode, size.width, size.height, c.x, c.y, vbar, hbar);
  if (p <= 0) return;
  SetZoom({p, 100});
}

void ImageViewWindow::SetZoomPercent(std::int32_t percent) {
  if (!HasPicture()) return;
  if (percent < 0) {
    if (percent >= -3) FitZoom(static_cast<FitMode>(percent));
    return;
  }
  SetZoom({percent, 100});
}

bool ImageViewWindow::ActualSizeEnabled() const {
  if (IsLiveKind()) return capture_ && ravek_fsource(capture_);
  return HasImage() && zoom_.numerator != zoom_.denominator;
}

bool ImageViewWindow::ZoomStep(bool zoomIn) {
  // A live view steps only while its engine delivers pictures, not on a known size alone.
  if (IsLiveKind() ? !(capture_ && ravek_fsource(capture_)) : !HasPicture()) return false;
  const std::optional<ZoomFraction> next = NextZoomStep(zoom_, zoomIn);
  if (!next) return false;
  IntPoint centre;
  const bool remembered = ClientCentreToImage(centre);
  SetZoom(*next);
  if (remembered) CentreOnImagePoint(centre);
  return true;
}

bool ImageViewWindow::ClientCentreToImage(IntPoint& out) const {
  if (!HasPicture()) return false;
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const IntRect r = GetImageRect();
  const std::int32_t x = c.x / 2 + s.x, y = c.y / 2 + s.y;
  if (!r.Contains(x, y) || r.Width() == 0 || r.Height() == 0) return false;
  const PixelSize size = ImageSize();
  out = {static_cast<std::int32_t>(std::int64_t{x - r.left} * size.width / r.Width()),
         static_cast<std::int32_t>(std::int64_t{y - r.top} * size.height / r.Height())};
  return true;
}

void ImageViewWindow::CentreOnImagePoint(IntPoint p) {
  if (!HasPicture()) return;
  const wxSize c = GetClientSize();
  const PixelSize d = DisplaySize();
  const std::int32_t x =
      d.width > c.x ? std::max(settings::MulDiv(p.x, zoom_.numerator, zoom_.denominator) - c.x / 2, 0) : 0;
  const std::int32_t y =
      d.height > c.y ? std::max(settings::MulDiv(p.y, zoom_.numerator, zoom_.denominator) - c.y / 2, 0) : 0;
  if (x != 0 || y != 0) {
    Scroll(x, y);
    OnScrollChanged();
    Refresh();
  }
}

void ImageViewWindow::ScrollByDelta(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return;
  const IntPoint s = ScrollPosition();
  Scroll(std::max(s.x - dx, 0), std::max(s.y - dy, 0));
  OnScrollChanged();
  Refresh();
}

void ImageViewWindow::OnScrollChanged() {
  const IntPoint s = ScrollPosition();
  if (s == lastScroll_) return;
  lastScroll_ = s;
  NotifyOrigin();
  Refresh();
}

void ImageViewWindow::SetDrawPath(DrawPath path) {
  drawPath_ = path;
  DropCachedCopies();
  Refresh();
}

void ImageViewWindow::SetInterpolation(std::int32_t mode) {
  interpolation_ = ClampInterpolation(mode);
  DropCachedCopies();
  Refresh();
}

void ImageViewWindow::SetGridMode(GridMode mode) {
  grid_.SetMode(mode, context_.profile.get());
  NotifyGridChanged();
}

void ImageViewWindow::NotifyGridChanged() {
  Refresh();
  if (events_.gridChanged) events_.gridChanged();
}

void ImageViewWindow::SetDividedGrid(const GuideLine& record) {
  grid_.SetMode(GridMode::Divided, context_.profile.get());
  grid_.SetLines({record});
  if (context_.profile) grid_.SaveLines(*context_.profile);
  NotifyGridChanged();
}

double ImageViewWindow::CurrentUnitRatio() const {
  const measure::LengthUnitTable& units = context_.measure.units;
  return units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())
             ? units.units[static_cast<std::size_t>(units.current)].ratio
             : 0.0;
}

bool ImageViewWindow::CanMergeGrid() const {
  if (!CanEditImage() || !CanMergeGridInto(image_.Header().biBitCount)) return false;
  const GridMode m = grid_.Mode();
  return m == GridMode::Auto || ((m == GridMode::Manual || m == GridMode::Divided) && !grid_.Lines().empty());
}

bool ImageViewWindow::MergeGridToImage() {
  if (!CanMergeGrid()) return false;
  // The opening entry keeps the image as it was before the first change.
  context_.undo.FillOpeningSnapshot(this);
  const std::uint32_t colour = context_.settings.gridColour;
  bool painted = false;
  if (grid_.Mode() == GridMode::Auto) {
    // The on-screen spacing, taken as image pixels; rows from the top as on the screen.
    painted = BurnGridOffsets(image_, AutoGridOffsets(ImageSize(), zoom_, resolution_, CurrentUnitRatio(),
                                                      context_.startup.dpiY),
                              colour);
  } else {
    const double scale = context_.edition.switches.ascom
                             ? 0.0
                             : settings::CurrentCalibrationScale(context_.noseList.View(),
                                                                 context_.measure.magnifications.View(), 1, 1);
    painted = DrawGridLines(image_, grid_.Lines(), scale, colour);
  }
  if (!painted) return false;
  context_.undo.AddUndoEntry(this, ui::UiText("ids_gridm"), &image_, undo::UndoEntryType::Image, 0);
  DropCachedCopies();
  SetImageModified(true);
  if (measurements_ && !context_.edition.switches.ascom) measurements_->SetImage(&image_);
  Refresh(false);
  return true;
}

const GridPresets& ImageViewWindow::GridPresetsOfProgram() const { return context_.view.gridPresets; }

const measure::LengthUnitTable& ImageViewWindow::LengthUnits() const { return context_.measure.units; }

const measure::LengthUnitTable* ImageViewWindow::RulerMenuUnits() const {
  return context_.edition.switches.ascom ? nullptr : &context_.measure.units;
}

std::uint32_t ImageViewWindow::EndPointStyle() const { return context_.settings.endPoint; }

void ImageViewWindow::SetEndPointStyle(std::uint32_t style) {
  context_.settings.endPoint = style > 1 ? 0 : style;
  Refresh(false);
}

bool ImageViewWindow::ApplyGridPreset(std::size_t index) {
  const GridPreset* preset = context_.view.gridPresets.At(index);
  if (!preset) return false;
  grid_.SetMode(ModeForPreset(*preset), context_.profile.get());
  grid_.SetLines(preset->lines);
  if (context_.profile) grid_.SaveLines(*context_.profile);
  NotifyGridChanged();
  return true;
}

std::int32_t ImageViewWindow::ToClient(std::int32_t screen, bool vertical) const {
  const wxPoint p = ScreenToClient(vertical ? wxPoint(screen, 0) : wxPoint(0, screen));
  return vertical ? p.x : p.y;
}

std::vector<std::int32_t> ImageViewWindow::GuideScreenPositions(bool vertical) const {
  std::vector<std::int32_t> out;
  if (!HasPicture()) return out;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  for (std::size_t i : MarkedGuides(grid_.Lines(), vertical, ImageSize())) {
    const std::int32_t offset = settings::MulDiv(grid_.Lines()[i].count, zoom_.numerator, zoom_.denominator);
    const wxPoint client = vertical ? wxPoint(r.left - s.x + offset, 0) : wxPoint(0, r.top - s.y + offset);
    const wxPoint screen = ClientToScreen(client);
    out.push_back(vertical ? screen.x : screen.y);
  }
  return out;
}

std::optional<std::size_t> ImageViewWindow::GuideAt(std::size_t ordinal, bool vertical) const {
  const auto marked = MarkedGuides(grid_.Lines(), vertical, ImageSize());
  if (ordinal >= marked.size()) return std::nullopt;
  return marked[ordinal];
}

void ImageViewWindow::BeginGuideDrag(std::int32_t screen, bool vertical) {
  if (!HasPicture()) return;
  const IntPoint s = ScrollPosition();
  guideDrag_ = GuideDrag{ToClient(screen, vertical) + (vertical ? s.x : s.y), vertical};
  Refresh();
}

void ImageViewWindow::TrackGuideDrag(std::int32_t screen, bool vertical) {
  if (!guideDrag_) return;
  const IntPoint s = ScrollPosition();
  guideDrag_ = GuideDrag{ToClient(screen, vertical) + (vertical ? s.x : s.y), vertical};
  Refresh();
}

void ImageViewWindow::PlaceGuide(std::int32_t screen, std::optional<std::size_t> index, bool vertical) {
  guideDrag_.reset();
  if (image_) {
    const IntPoint s = ScrollPosition();
    const std::int32_t position = ToClient(screen, vertical) + (vertical ? s.x : s.y);
    if (view::PlaceGuide(grid_.MutableLines(), index, position, vertical, GetImageRect(), zoom_) && context_.profile)
      grid_.SaveLines(*context_.profile);
  }
  NotifyGridChanged();
}

void ImageViewWindow::SetMouseMode(MouseMode mode) {
  if (HasCapture()) ReleaseMouse();
  mouse_.SetMode(mode);
  context_.view.lastMouseMode = mode;
  shownCursor_ = ViewCursor::Unchanged;
  SetCursor(wxNullCursor);
}

void ImageViewWindow::SetRoi(std::optional<FloatRect> roi) {
  if (roi && !(roi->left < roi->right && roi->top < roi->bottom)) roi.reset();
  mouse_.roi = roi;
  RecountInRoi();
  Refresh();
  StatusChanged();
}

void ImageViewWindow::RecountInRoi() {
  if (!segmentation_) return;
  std::optional<count::SegmentationCount::Rect> rect;
  if (const auto& roi = mouse_.roi) rect = count::SegmentationCount::Rect{roi->left, roi->top, roi->right, roi->bottom};
  segmentation_->Recount(rect);
  // Another count: the ids the pane had selected name other objects now.
  RefreshSegmentation(true);
}

bool ImageViewWindow::NeedsOverlayPass() const {
  if (calibrateDialog_ || countHooks_.manual) return true;
  if (mouse_.roi || mouse_.Drag() == MouseDrag::RubberBand || mouse_.mode == MouseMode::Measure) return true;
  const GridMode mode = grid_.Mode();
  if (mode == GridMode::Auto) return true;
  if ((mode == GridMode::Manual || mode == GridMode::Divided) && (guideDrag_ || !grid_.Lines().empty()))
    return true;
  return false;
}

bool ImageViewWindow::SetResolution(double pixelsPerMetre) {
  if (!image_ || !(std::abs(pixelsPerMetre - resolution_) >= kTiny)) return false;
  resolution_ = pixelsPerMetre;
  SyncMeasurementImage();
  SetImageModified(true);
  if (events_.resolutionChanged) events_.resolutionChanged(resolution_);
  Refresh();
  StatusChanged();
  return true;
}

void ImageViewWindow::TakeOpenedResolution() {
  const bool changed = measurements_ && measurements_->Resolution() >= kTiny && measurements_->Resolution() != resolution_;
  if (changed) resolution_ = measurements_->Resolution();
  SyncMeasurementImage();
  if (!changed) return;
  if (events_.resolutionChanged) events_.resolutionChanged(resolution_);
  Refresh();
  StatusChanged();
}

void ImageViewWindow::SetCalibrationName(const wxString& name) {
  auto& stored = measurements_->calibrationName;
  stored.fill(0);
  std::size_t n = 0;  // the last unit stays 0 to end the text; a pair is never split
  for (const wchar_t c : name.ToStdWstring()) {
    const auto code = static_cast<std::uint32_t>(c);
    const std::size_t need = code > 0xFFFF ? 2 : 1;
    if (n + need > stored.size() - 1) break;
    if (need == 2) {
      stored[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      stored[n++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      stored[n++] = static_cast<char16_t>(code);
    }
  }
}

void ImageViewWindow::MeasurementsCarriedIn() {
  StoreMeasurementBlob();
  if (measurements_->CountObjects() <= 0 && measure::CountKeptRecords(*measurements_) <= 0) return;
  if (file_.measurementsModified) return;
  file_.measurementsModified = true;
  FileChanged();
}

void ImageViewWindow::SetLiveResolution(double pixelsPerMetre) {
  if (!IsLiveKind() || !(std::abs(pixelsPerMetre - resolution_) >= kTiny)) return;
  resolution_ = pixelsPerMetre;
  // Measurements on the live picture and the blob a capture takes use the live calibration.
  SyncMeasurementImage();
  Refresh(false);
}

bool ImageViewWindow::SetHeaderDpiResolution(std::int32_t value) {
  if (!image_) return false;
  image::BitmapInfoHeader h = image_.Header();
  if (h.biXPelsPerMeter == value) return false;
  h.biXPelsPerMeter = value;
  h.biYPelsPerMeter = value;
  image_.SetHeader(h);
  SetImageModified(true);
  Refresh();
  return true;
}

std::array<wxString, 6> ImageViewWindow::StatusTexts() const {
  ViewStatus s;
  s.hasImage = HasImage();
  s.path = file_.path.utf8_string();
  s.zoom = zoom_;
  s.size = ImageSize();
  if (image_) {
    s.bitCount = image_.Header().biBitCount;
    s.resolution = resolution_;
  }
  s.roi = mouse_.roi;
  const measure::LengthUnitTable& units = context_.measure.units;
  s.pixelAbbreviation = units.units[0].abbreviation.utf8_string();
  if (units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(units.current)];
    s.unit = {unit.ratio <= 0, unit.ratio, unit.abbreviation.utf8_string()};
  }
  s.decimals = static_cast<std::uint32_t>(std::max(context_.measure.lengthDecimals, 0));
  if (s.resolution > 0) {
    // The magnification entry of this resolution, searched up to the first unnamed one.
    for (const settings::MagnificationEntry& entry : context_.measure.magnifications.entries) {
      if (entry.name.empty()) break;
      if (std::abs(entry.resolution - s.resolution) < 0x1p-52) {
        s.magnificationName = entry.name.utf8_string();
        break;
      }
    }
  }
  StatusLabels labels{ui::UiText("ids_zoom").utf8_string(),  ui::UiText("ids_mul").utf8_string(),
                      ui::UiText("ids_selection").utf8_string(), ui::UiText("ids_bpp").utf8_string(),
                      ui::UiText("ids_na").utf8_string(),    ui::UiText("ids_notcal").utf8_string()};
  const auto texts = ViewStatusTexts(s, labels);
  std::array<wxString, 6> out;
  for (std::size_t i = 0; i < texts.size(); ++i) out[i] = wxString::FromUTF8(texts[i]);
  return out;
}

wxString ImageViewWindow::UnitIndicator() const {
  const measure::LengthUnitTable& units = context_.measure.units;
  const std::int32_t current = units.current;
  // Live pictures: only the microscope edition scales them; the factor shows from |e| = 4.
  const bool live = IsLiveKind();
  if (current > 0 && current < static_cast<std::int32_t>(units.units.size()) && resolution_ > 0 &&
      !(live && context_.edition.switches.ascom)) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(current)];
    std::int32_t exponent = 0;
    if (settings::NiceScaleBarLength(exponent, unit.ratio, resolution_, zoom_.numerator, zoom_.denominator, 1.0,
                                     context_.startup.dpiY) > 0)
      return wxString::FromUTF8(UnitIndicatorText(unit.name.utf8_string(), exponent, live ? 4 : 3));
  }
  return units.units[0].name;
}

bool ImageViewWindow::IsActiveView() const {
  for (wxWindow* w = GetParent(); w; w = w->GetParent())
    if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(w)) {
      wxAuiMDIParentFrame* parent = child->GetMDIParentFrame();
      return parent && parent->GetActiveChild() == child;
    }
  return false;
}

void ImageViewWindow::PushStatus() {
  if (!context_.view.setStatusText || !IsActiveView()) return;
  const auto texts = StatusTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) context_.view.setStatusText(kViewStatusPanes[i], texts[i]);
  context_.view.setStatusText(kUnitIndicatorPane, UnitIndicator());
}

std::optional<CompositeSource> ImageViewWindow::GetCompositeSource() {
  if (!image_ || image_.Header().biBitCount != 24) return std::nullopt;
  return CompositeSource{this, &file_.path, &image_, resolution_};
}

std::optional<CompareSource> ImageViewWindow::GetCompareSource() {
  if (IsLiveKind()) return CompareSource{this, &file_.path, nullptr, true};
  if (!image_) return std::nullopt;
  return CompareSource{this, &file_.path, &image_, false};
}

void ImageViewWindow::OnActivateView() {
  context_.undo.ShowUndoHistory(this);
  UpdateHistogramPane(true);
  if (measurements_) context_.measure.session.RefreshMeasurementPanes(&measureHandle_);
  if (context_.view.activeViewIsLive != kActiveLiveUnset) context_.view.activeViewIsLive = IsLiveKind() ? 1 : 0;
  if (!countHooks_.manual && context_.count.viewActivated) context_.count.viewActivated(this);
  if (context_.count.resultViewActivated) context_.count.resultViewActivated(this);
  PushStatus();
}

void ImageViewWindow::OnSize(wxSizeEvent& event) {
  event.Skip();
  uploadStale_ = drawPath_ == DrawPath::GraphicsContext ? true : uploadStale_;
  NotifyOrigin();
  Refresh();
}

void ImageViewWindow::OnPaint(wxPaintEvent&) {
  const std::uint32_t start = TickCount();
  if (drawPath_ == DrawPath::GraphicsContext) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    PaintGraphicsContext(*gc);
    // Handing the finished frame to the window is this path's present.
    const std::uint32_t present = TickCount();
    gc->Flush();
    gc.reset();
    if (auto line = statistics_.RecordPresent(context_.startup.diagnosticLevel, present, TickCount()))
      shell::DiagnosticLine(1, wxString::FromUTF8(*line));
    WriteStatistics("OnDrawDX", start);
    return;
  }
  wxAutoBufferedPaintDC dc(this);
  PaintDeviceContext(dc);
  WriteStatistics("OnDraw", start);
}

void ImageViewWindow::PaintInto(wxMemoryDC& dc) {
  if (drawPath_ == DrawPath::GraphicsContext) {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) PaintGraphicsContext(*gc);
    return;
  }
  PaintDeviceContext(dc);
}

void ImageViewWindow::WriteStatistics(const char* name, std::uint32_t start) {
  if (auto line = statistics_.Record(context_.startup.diagnosticLevel, name, start, TickCount()))
    shell::DiagnosticLine(1, wxString::FromUTF8(*line));
}

void ImageViewWindow::PaintDeviceContext(wxDC& dc) {
  const wxSize c = GetClientSize();
  const IntRect client{0, 0, c.x, c.y};
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const DrawRects rects = HasPicture() ? ComputeDrawRects(ImageSize(), r, {c.x, c.y}, s, zoom_) : DrawRects{};
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  const bool drawsPicture = HasPicture() && destSize.width > 0 && destSize.height > 0;
  // Only the workspace around the picture is filled; the picture covers its own area.
  dc.SetBrush(wxBrush(WorkspaceColour()));
  dc.SetPen(*wxTRANSPARENT_PEN);
  const IntRect shown = drawsPicture ? IntRect{r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y} : IntRect{};
  for (const IntRect& band : BackgroundBands(client, shown, IntRect{}))
    dc.DrawRectangle(band.left, band.top, band.Width(), band.Height());
  if (!drawsPicture) return;
  if (IsLiveKind()) {
    DrawLiveDeviceContext(dc, r, rects);
    DrawMeasurementsDeviceContext(dc);  // measurements lie over the live picture as over an image
    if (liveOverlay_.deviceContext) liveOverlay_.deviceContext(dc, PictureClientRect());
    if (NeedsOverlayPass()) DrawOverlayDeviceContext(dc);
    return;
  }
  PrepareDisplayCopy(copy_, image_, rects.source, destSize, interpolation_,
                     context_.startup.displayCopyBudget);
  wxImage picture;
  if (copy_ && copy_.resampled)
    picture = RenderNearest(copy_.image, {0, 0, destSize.width, destSize.height}, destSize);
  else
    picture = RenderNearest(copy_ ? copy_.image : image_, rects.source, destSize);
  if (picture.IsOk())
    dc.DrawBitmap(wxBitmap(picture), r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y);
  DrawMeasurementsDeviceContext(dc);
  if (NeedsOverlayPass()) DrawOverlayDeviceContext(dc);
}

void ImageViewWindow::PaintGraphicsContext(wxGraphicsContext& gc) {
  const wxSize c = GetClientSize();
  gc.SetBrush(wxBrush(WorkspaceColour()));
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.DrawRectangle(0, 0, c.x, c.y);
  if (!HasPicture()) return;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const PixelSize size = ImageSize();
  const DrawRects rects = ComputeDrawRects(size, r, {c.x, c.y}, s, zoom_);
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  if (destSize.width <= 0 || destSize.height <= 0) return;
  if (IsLiveKind()) {
    DrawLiveGraphicsContext(gc, r);
    DrawMeasurementsGraphicsContext(gc);
    if (liveOverlay_.graphicsContext) liveOverlay_.graphicsContext(gc, PictureClientRect());
    if (NeedsOverlayPass()) DrawOverlayGraphicsContext(gc);
    return;
  }
  // Deep and 16-bit grey images are drawn from their whole converted copy.
  const std::uint16_t bits = image_.Header().biBitCount;
  const bool converts = bits > 8 && bits != 24 && bits != 32;
  if (converts && !copy_) PrepareDisplayCopy(copy_, image_, {0, 0, size.width, size.height}, size, kInterpOff, 0);
  const PackedDib& source = converts ? copy_.image : image_;
  if (!source) return;
  // The bitmap holds the visible part at display size (nearest pixels); it is made again
  // only when what is visible changed. The context's own scaling filters, so it draws 1:1.
  if (uploadStale_ || !uploaded_.IsOk() || !(uploadedRects_ == rects)) {
    const wxImage picture = RenderNearest(source, rects.source, destSize);
    uploaded_ = picture.IsOk() ? wxBitmap(picture) : wxBitmap();
    uploadedRects_ = rects;
    uploadStale_ = false;
  }
  if (uploaded_.IsOk())
    gc.DrawBitmap(uploaded_, r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y,
                  destSize.width, destSize.height);
  DrawMeasurementsGraphicsContext(gc);
  if (NeedsOverlayPass()) DrawOverlayGraphicsContext(gc);
}

void ImageViewWindow::DrawLiveDeviceContext(wxDC& dc, const IntRect& r, const DrawRects& rects) {
  const IntPoint s = ScrollPosition();
  // The destination on the DC: shifted by the image rectangle's origin less the scroll.
  const RavekRoiRect destination{r.left - s.x + rects.destination.left, r.top - s.y + rects.destination.top,
                                 r.left - s.x + rects.destination.right, r.top - s.y + rects.destination.bottom};
  const RavekRoiRect source{rects.source.left, rects.source.top, rects.source.right, rects.source.bottom};
  const RavekDrawRecord record{&destination, &destination, &source, liveSize_.width, liveSize_.height,
                               zoom_.numerator, zoom_.denominator, 1, 0};
  if (ravek_draw_gdi(capture_, &dc, &record, liveMeasures_ ? &liveRecord_ : nullptr) == 1) {
    // No frame yet: the picture's place is black.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(destination.left, destination.top, destination.right - destination.left,
                     destination.bottom - destination.top);
  }
}

void ImageViewWindow::DrawLiveGraphicsContext(wxGraphicsContext& gc, const IntRect& r) {
  const IntPoint s = ScrollPosition();
  const PixelSize d = DisplaySize();
  gc.PushState();
  gc.Translate(r.left - s.x, r.top - s.y);
  const RavekRoiRect destination{0, 0, d.width, d.height};
  const std::int32_t drawn = ravek_draw_dx(capture_, 0, &gc, &destination, liveSize_.width, liveSize_.height,
                                             liveMeasures_ ? &liveRecord_ : nullptr);
  gc.PopState();
  if (drawn != 0) {
    failedLiveDraws_ = 0;
    return;
  }
  // A failed live draw is tried again a few times, not for ever: the count starts over
  // only after a draw that worked.
  if (++failedLiveDraws_ <= kLiveDrawRetries) CallAfter([this] { Refresh(); });
}

ImageViewWindow::OverlayStrokes ImageViewWindow::BuildOverlay() const {
  OverlayStrokes o;
  if (!HasPicture()) return o;
  const wxSize c = GetClientSize();
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const std::int32_t ox = r.left - s.x, oy = r.top - s.y;
  const PixelSize d = DisplaySize();
  o.clip = {std::max(ox, 0), std::max(oy, 0), std::min(ox + d.width, c.x), std::min(oy + d.height, c.y)};
  if (o.clip.IsEmpty()) return o;
  GridOffsets grid;
  const GridMode mode = grid_.Mode();
  if (mode == GridMode::Auto) {
    grid = AutoGridOffsets(d, zoom_, resolution_, CurrentUnitRatio(), context_.startup.dpiY);
  } else if (mode == GridMode::Manual || mode == GridMode::Divided) {
    grid = GuideLineOffsets(grid_.Lines(), ImageSize(), zoom_, resolution_);
  }
  // Rows first, then columns; lines outside the visible part are left out.
  for (std::int32_t off : grid.rows)
    if (oy + off >= o.clip.top && oy + off < o.clip.bottom) o.grid.push_back({o.clip.left, oy + off, o.clip.right, oy + off});
  for (std::int32_t off : grid.columns)
    if (ox + off >= o.clip.left && ox + off < o.clip.right) o.grid.push_back({ox + off, o.clip.top, ox + off, o.clip.bottom});
  if (guideDrag_) {
    const std::int32_t p = guideDrag_->position;
    if (guideDrag_->vertical && p > r.left && p < r.right)
      o.dragLine = std::array<std::int32_t, 4>{p - s.x, o.clip.top, p - s.x, o.clip.bottom};
    else if (!guideDrag_->vertical && p > r.top && p < r.bottom)
      o.dragLine = std::array<std::int32_t, 4>{o.clip.left, p - s.y, o.clip.right, p - s.y};
  }
  std::optional<IntRect> roi;
  if (mouse_.roi)
    roi = RoiClientRect(*mouse_.roi, r, zoom_);
  else
    roi = mouse_.Band(r);
  if (roi && !roi->IsEmpty()) o.roi = IntRect{roi->left - s.x, roi->top - s.y, roi->right - s.x, roi->bottom - s.y};
  if (mouse_.crosshair && mouse_.mode == MouseMode::Measure)
    o.crosshair = CrosshairLines(*mouse_.crosshair, context_.settings.crossHair, PixelSize{o.clip.right, o.clip.bottom});
  if (calibrateDialog_) {
    const wxPoint a = ImageToClient(mouse_.calibration.x1, mouse_.calibration.y1);
    const wxPoint b = ImageToClient(mouse_.calibration.x2, mouse_.calibration.y2);
    o.calibration = std::array<std::int32_t, 4>{a.x, a.y, b.x, b.y};
    o.endLines = EndPointStyle() == 1;
    if (o.endLines) {
      const IntRect picture{r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y};
      o.calibrationEnds[0] = PerpendicularInRect(a.x, a.y, b.x - a.x, b.y - a.y, picture);
      o.calibrationEnds[1] = PerpendicularInRect(b.x, b.y, b.x - a.x, b.y - a.y, picture);
    }
    o.calibrationText = calibrateDialog_->FormatCalibrationText();
  }
  return o;
}

wxPoint ImageViewWindow::ImageToClient(double x, double y) const {
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const double scale = zoom_.denominator > 0 ? static_cast<double>(zoom_.numerator) / zoom_.denominator : 1.0;
  return {static_cast<int>(std::lround(r.left - s.x + x * scale)), static_cast<int>(std::lround(r.top - s.y + y * scale))};
}

namespace {
const wxColour kCalibrationColour(255, 40, 40);
}  // namespace

void ImageViewWindow::DrawCalibrationDeviceContext(wxDC& dc, const OverlayStrokes& o) {
  if (!o.calibration) return;
  const auto& l = *o.calibration;
  const std::int32_t h = context_.view.metrics.handleDrawSize;
  dc.SetPen(wxPen(kCalibrationColour, 1));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawLine(l[0], l[1], l[2], l[3]);
  if (o.endLines) {
    dc.SetPen(wxPen(kCalibrationColour, 1, wxPENSTYLE_DOT));
    for (const auto& end : o.calibrationEnds)
      if (end) dc.DrawLine((*end)[0], (*end)[1], (*end)[2], (*end)[3]);
    dc.SetPen(wxPen(kCalibrationColour, 1));
  } else {
    dc.DrawRectangle(l[0] - h / 2, l[1] - h / 2, h, h);
    dc.DrawRectangle(l[2] - h / 2, l[3] - h / 2, h, h);
  }
  if (o.calibrationText.empty()) return;
  dc.SetTextForeground(kCalibrationColour);
  dc.DrawText(o.calibrationText, (l[0] + l[2]) / 2 + h, (l[1] + l[3]) / 2 + h);
}

void ImageViewWindow::DrawCalibrationGraphicsContext(wxGraphicsContext& gc, const OverlayStrokes& o) {
  if (!o.calibration) return;
  const auto& l = *o.calibration;
  const std::int32_t h = context_.view.metrics.handleDrawSize;
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetPen(wxPen(kCalibrationColour, 1));
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  gc.StrokeLine(l[0] + 0.5, l[1] + 0.5, l[2] + 0.5, l[3] + 0.5);
  if (o.endLines) {
    gc.SetPen(wxPen(kCalibrationColour, 1, wxPENSTYLE_DOT));
    for (const auto& end : o.calibrationEnds)
      if (end) gc.StrokeLine((*end)[0] + 0.5, (*end)[1] + 0.5, (*end)[2] + 0.5, (*end)[3] + 0.5);
    gc.SetPen(wxPen(kCalibrationColour, 1));
  } else {
    gc.DrawRectangle(l[0] - h / 2 + 0.5, l[1] - h / 2 + 0.5, h - 1, h - 1);
    gc.DrawRectangle(l[2] - h / 2 + 0.5, l[3] - h / 2 + 0.5, h - 1, h - 1);
  }
  if (o.calibrationText.empty()) return;
  gc.SetFont(GetFont(), kCalibrationColour);
  gc.DrawText(o.calibrationText, (l[0] + l[2]) / 2 + h, (l[1] + l[3]) / 2 + h);
}

void ImageViewWindow::OpenCalibration() {
  if (calibrateDialog_) {
    calibrateDialog_->Raise();
    return;
  }
  if (!HasPicture() || GetImageRect().IsEmpty()) return;
  // A line measured on a shrunk picture is less exact: the user is asked first (live
  // views ask in their frame, with their own gates).
  if (!IsLiveKind() && zoom_.numerator < zoom_.denominator) {
    const double percent = 100.0 * zoom_.numerator / zoom_.denominator;
    if (ui::ShowMessageBox(wxGetTopLevelParent(this), wxString::Format(ui::UiText("ids_videozoomfloat"), percent),
                           wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
      return;
  }
  // The counting and calibration windows of every view close first.
  CloseViewToolWindows(context_);
  // A line across the middle of the visible part to start with.
  const wxSize client = GetClientSize();
  mouse_.calibration = InitialCalibrationLine(GetImageRect(), ScrollPosition(), {client.x, client.y}, zoom_);
  measure::CalibrateHooks hooks;
  hooks.tableChanged = [this] {
    if (events_.calibrationTableChanged) events_.calibrationTableChanged();
  };
  hooks.objectiveCleared = [this] { context_.noseList.current = -1; };
  calibrateDialog_ =
      measure::OpenCalibrateDialog(this, context_.measure, context_.profile.get(), *this,
                                   std::exchange(objectiveCalibration_, std::nullopt), hooks);
  calibrateDialog_->SetMeasuredLine(mouse_.calibration.x1, mouse_.calibration.y1, mouse_.calibration.x2,
                                    mouse_.calibration.y2);
  Refresh(false);
}

bool ImageViewWindow::TakesResolution() const {
  return kind_ == ViewKind::Image || kind_ == ViewKind::Stitch || kind_ == ViewKind::FocusStack;
}

void ImageViewWindow::ApplyResolution(double pixelsPerMetre) { SetResolution(pixelsPerMetre); }

void ImageViewWindow::CalibrateDialogClosed() {
  calibrateDialog_ = nullptr;
  mouse_.calibrationPart = -1;
  showingMessage_ = false;
  if (mouse_.Drag() == MouseDrag::CalibrationLine) {
    mouse_.DropDrag();
    if (HasCapture()) ReleaseMouse();
  }
  Refresh(false);
}

std::optional<count::MarkDrawing> ImageViewWindow::CountMarkDrawing() const {
  if (!countHooks_.manual || countHooks_.manual->categories.empty()) return std::nullopt;
  count::MarkDrawing how;
  const ZoomFraction z = Zoom();
  how.zoomNumerator = static_cast<std::int32_t>(z.numerator);
  how.zoomDenominator = static_cast<std::int32_t>(z.denominator);
  how.showSequence = countHooks_.showSequence;
  how.dpiX = how.dpiY = static_cast<std::int32_t>(96 * context_.view.metrics.dpiScale + 0.5);
  const wxPoint origin = ImageToClient(0, 0);
  how.origin = origin;
  return how;
}

void ImageViewWindow::DrawOverlayDeviceContext(wxDC& dc) {
  const OverlayStrokes o = BuildOverlay();
  if (o.clip.IsEmpty()) return;
  wxDCClipper clipper(dc, wxRect(o.clip.left, o.clip.top, o.clip.Width(), o.clip.Height()));
  const auto& st = context_.settings;
  const wxPen gridPen(ui::ToWxColour(st.gridColour), std::max(st.gridPixel, 1), GridPenStyle(st.gridStyle));
  dc.SetPen(gridPen);
  for (const auto& l : o.grid) dc.DrawLine(l[0], l[1], l[2], l[3]);
  if (o.dragLine) dc.DrawLine((*o.dragLine)[0], (*o.dragLine)[1], (*o.dragLine)[2], (*o.dragLine)[3]);
  DrawCalibrationDeviceContext(dc, o);
  if (o.crosshair) {
    dc.SetPen(*wxBLACK_PEN);
    for (const auto& l : *o.crosshair) dc.DrawLine(l[0], l[1], l[2], l[3]);
  }
  if (const std::optional<count::MarkDrawing> how = CountMarkDrawing())
    count::DrawMarksGdi(dc, countHooks_.manual->categories, *how);
  {
    DcBandPainter painter(dc);
    PaintToolBand(painter, false);
  }
  if (!o.roi) return;
  dc.DestroyClippingRegion();
  const IntRect& q = *o.roi;
  dc.SetPen(wxPen(kRoiColour, 1, wxPENSTYLE_DOT));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawLine(q.left, q.top, q.right, q.top);
  dc.DrawLine(q.right, q.top, q.right, q.bottom);
  dc.DrawLine(q.right, q.bottom, q.left, q.bottom);
  dc.DrawLine(q.left, q.bottom, q.left, q.top);
  dc.SetPen(wxPen(kRoiColour, 1));
  for (const wxRect& square : HandleSquares(q, context_.view.metrics.handleDrawSize)) dc.DrawRectangle(square);
}

void ImageViewWindow::DrawOverlayGraphicsContext(wxGraphicsContext& gc) {
  const OverlayStrokes o = BuildOverlay();
  if (o.clip.IsEmpty()) return;
  const auto& st = context_.settings;
  gc.PushState();
  gc.Clip(o.clip.left, o.clip.top, o.clip.Width(), o.clip.Height());
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetPen(wxPen(ui::ToWxColour(st.gridColour), 1, GridPenStyle(st.gridStyle)));
  // Half-pixel centres so one-pixel lines cover whole pixels.
  for (const auto& l : o.grid) gc.StrokeLine(l[0] + 0.5, l[1] + 0.5, l[2] + 0.5, l[3] + 0.5);
  if (o.dragLine)
    gc.StrokeLine((*o.dragLine)[0] + 0.5, (*o.dragLine)[1] + 0.5, (*o.dragLine)[2] + 0.5, (*o.dragLine)[3] + 0.5);
  DrawCalibrationGraphicsContext(gc, o);
  if (o.crosshair) {
    gc.SetPen(*wxBLACK_PEN);
    for (const auto& l : *o.crosshair) gc.StrokeLine(l[0] + 0.5, l[1] + 0.5, l[2] + 0.5, l[3] + 0.5);
  }
  if (const std::optional<count::MarkDrawing> how = CountMarkDrawing())
    count::DrawMarksGc(gc, countHooks_.manual->categories, *how);
  {
    GcBandPainter painter(gc);
    PaintToolBand(painter, true);
  }
  gc.PopState();
  if (!o.roi) return;
  const IntRect& q = *o.roi;
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  gc.SetAntialiasMode(wxANTIALIAS_NONE);
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  gc.SetPen(wxPen(highlight, 1, wxPENSTYLE_DOT));
  gc.DrawRectangle(q.left + 0.5, q.top + 0.5, q.Width(), q.Height());
  gc.SetPen(wxPen(highlight, 1));
  for (const wxRect& square : HandleSquares(q, context_.view.metrics.handleDrawSize))
    gc.DrawRectangle(square.x + 0.5, square.y + 0.5, square.width - 1, square.height - 1);
}

MouseFacts ImageViewWindow::CurrentMouseFacts() const {
  MouseFacts f;
  f.hasContent = HasPicture();
  f.liveView = IsLiveKind();
  f.astronomy = context_.edition.switches.ascom;
  f.scroll = ScrollPosition();
  f.imageRect = GetImageRect();
  f.zoom = zoom_;
  f.picture = ImageSize();
  const wxSize client = GetClientSize();
  const PixelSize display = DisplaySize();
  f.hasScrollBars = display.width > client.x || display.height > client.y;
  const wxWindow* holder = wxWindow::GetCapture();
  f.otherCapture = holder != nullptr && holder != this;
  f.handleHalf = context_.view.metrics.handleSize;
  f.calibrationHalf = context_.view.metrics.lineEndSize;
  f.dragThreshold = {std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_X, this), 1),
                     std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this), 1)};
  f.calibrationOpen = calibrateDialog_ != nullptr;
  f.hasLayers = measurements_ && !measurements_->Layers().empty();
  f.hasCurrentLayer = measurements_ && measurements_->CurrentLayer() != nullptr;
  f.crosshairStyle = context_.settings.crossHair;
  if (IsLiveKind()) {
    // A live picture goes out only through the live window, and only while the engine can grab.
    const bool can = events_.dragOut && capture_;
    f.canDragStill = can && ravek_can_grab_still(capture_) != 0;
    f.canDragFrame = can && ravek_can_grab(capture_, 0) != 0;
  }
  if (const auto& tools = context_.measure.drawingTools) {
    f.measureKind = tools->currentKind;
    f.toolObjectInProgress = tools->SelectToolForKind().object != nullptr;
  }
  PointerConsumers& c = f.consumers;
  c.manual = countHooks_.manual;
  c.countDialogOpen = countHooks_.dialogOpen;
  c.countHistogramOpen = countHooks_.histogramOpen;
  c.colourPick = countHooks_.colourPick;
  if (segmentation_) {
    const count::SegmentationCount* seg = segmentation_.get();
    c.segmentAt = [seg](IntPoint p) { return seg->ValuesAt(p.x, p.y); };
  }
  c.dpiScale = context_.view.metrics.dpiScale;
  c.pickFocusZone = overlayHooks_.pickFocusZone;
  return f;
}

MouseFacts ImageViewWindow::PrepareMouse() {
  MouseFacts f = CurrentMouseFacts();
  if (!overlayHooks_.load) return f;
  std::array<OverlayState, kOverlaySlots> loaded{};
  overlayHooks_.load(loaded, f.camera);
  for (std::size_t i = 0; i < kOverlaySlots; ++i) {
    mouse_.overlays[i].shown = loaded[i].shown;
    mouse_.overlays[i].rect = loaded[i].rect;
  }
  return f;
}

void ImageViewWindow::ShowCursor(ViewCursor cursor) {
  if (cursor == ViewCursor::Unchanged || cursor == shownCursor_) return;
  shownCursor_ = cursor;
  SetCursor(MakeViewCursor(cursor));
}

measure::DrawingTools& ImageViewWindow::DrawingTools() {
  auto& tools = context_.measure.drawingTools;
  if (!tools) {
    tools = std::make_shared<measure::DrawingTools>(context_.measure.session);
    tools->rubberBandInPaint = 1;  // no XOR band outside the paint
    const measure::StyleDefaults& styles = context_.measure.styles;
    tools->rectDefaults = [&styles](std::int32_t subtype) { return measure::RectDefaultsOf(styles, subtype); };
    tools->textDefaults = [&styles] { return measure::TextDefaultsOf(styles.text); };
    tools->circleStyle = [&state = context_.measure](std::int32_t subtype) {
      return measure::CircleStyleOf(state.styles, subtype);
    };
    tools->polyStyle = [&state = context_.measure](std::int32_t category) {
      return measure::PolyDefaultsOf(state.styles, category, state.session.labelColor);
    };
  }
  return *tools;
}

measure::ToolWindow* ImageViewWindow::MeasureViewHandle::ToolTarget() { return &window_.toolWindow_; }

measure::ToolInput ImageViewWindow::Tools() { return measure::ToolInput(DrawingTools(), toolWindow_); }

bool ImageViewWindow::SetMeasureKind(std::int32_t kind) {
  if (!HasPicture() || !measurements_) return false;
  // Object Select needs a layer to select in.
  if (kind == measure::kKindSelect && measurements_->Layers().empty()) return false;
  if (HasCapture()) ReleaseMouse();
  mouse_.SetMode(MouseMode::Measure);
  context_.view.lastMouseMode = MouseMode::Measure;
  shownCursor_ = ViewCursor::Unchanged;
  DrawingTools().SetActiveKind(kind);
  if (kind == measure::kKindSelect && !measurements_->CurrentLayer()) measurements_->SetCurrentLayer(0);
  Refresh(false);
  return true;
}

bool ImageViewWindow::CustomObjectCommand(std::int32_t id) {
  const auto& types = context_.measure.definitions.objectTypes;
  const std::int32_t index = id - kCmdFirstObjectType;
  if (index < 0 || id > kCmdLastObjectType || !types || static_cast<std::size_t>(index) >= types->size()) return false;
  if (HasCapture()) ReleaseMouse();
  DrawingTools().StartObjectType(index, (*types)[static_cast<std::size_t>(index)].name);
  mouse_.SetMode(MouseMode::Measure);
  shownCursor_ = ViewCursor::Unchanged;
  return true;
}

std::vector<ObjectTypeItem> ImageViewWindow::CustomObjectItems() const {
  std::vector<std::string> names;
  if (const auto& types = context_.measure.definitions.objectTypes)
    for (const measure::ObjectType& t : *types) names.push_back(t.name);
  const auto& tools = context_.measure.drawingTools;
  const std::string* active = tools && tools->objectType >= 0 ? &tools->objectTypeName : nullptr;
  return ObjectTypeItems(names, measurements_ && measurements_->CurrentLayer(), mouse_.mode == MouseMode::Measure,
                         active);
}

void ImageViewWindow::OnMeasurementEvent(std::int32_t event) {
  const bool current = measurements_ && measurements_->CurrentLayer();
  const bool countRoi = segmentation_ && mouse_.roi.has_value();
  const MeasurementReaction r = ReactToMeasurementEvent(event, current, mouse_.mode, countRoi);
  if (r.endMode) SetMouseMode(MouseMode::Track);
  if (r.dropCountRoi) {
    mouse_.roi.reset();
    RecountInRoi();
    StatusChanged();
  }
  if (r.dropCache) DropCachedCopies();
  if (r.repaint) Refresh(false);
  if (r.refreshProfile && refreshLineProfile) refreshLineProfile();
}

std::int32_t ImageViewWindow::CurrentMeasureKind() const {
  return context_.measure.drawingTools ? context_.measure.drawingTools->currentKind : measure::kKindNone;
}

void ImageViewWindow::PaintToolBand(measure::BandPainter& painter, bool graphics) {
  if (mouse_.mode != MouseMode::Measure || !context_.measure.drawingTools || !measurements_) return;
  measure::ToolInput input = Tools();
  if (graphics) input.PaintD2D(painter);
  else input.PaintGdi(painter);
}

measure::IRect ImageViewWindow::ViewToolWindow::ClientRect() const {
  const wxSize c = view_.GetClientSize();
  return {0, 0, c.x, c.y};
}

void ImageViewWindow::ViewToolWindow::Beep() { wxBell(); }

void ImageViewWindow::ViewToolWindow::SetCursor(measure::ToolCursor cursor, std::int32_t handle) {
  const measure::MeasureCursors& cursors = view_.context_.measure.cursors;
  view_.shownCursor_ = ViewCursor::Unchanged;
  switch (cursor) {
    case measure::ToolCursor::Measure:
      if (cursors.loaded) measure::SetToolCursor(&view_, cursors, view_.context_.measure.CursorStyle());
      else view_.SetCursor(wxCursor(wxCURSOR_CROSS));
      return;
    case measure::ToolCursor::Handle:
      if (cursors.loaded && handle >= 1 && handle <= 8) view_.SetCursor(cursors.handle[handle]);
      else if (cursors.loaded && handle == measure::kMoveCursorSlot) view_.SetCursor(cursors.move);
      else if (cursors.loaded && handle == measure::kPointCursorSlot) view_.SetCursor(cursors.point);
      else view_.SetCursor(wxCursor(wxCURSOR_SIZING));
      return;
    case measure::ToolCursor::Label:
      view_.SetCursor(cursors.loaded ? cursors.label : wxCursor(wxCURSOR_SIZING));
      return;
    case measure::ToolCursor::Move: view_.SetCursor(cursors.loaded ? cursors.move : wxCursor(wxCURSOR_SIZING)); return;
    default: view_.SetCursor(wxCursor(wxCURSOR_ARROW)); return;
  }
}

void ImageViewWindow::ViewToolWindow::CaptureMouse() {
  if (!view_.HasCapture()) view_.CaptureMouse();
}

void ImageViewWindow::ViewToolWindow::ReleaseMouse() {
  if (view_.HasCapture()) view_.ReleaseMouse();
}

void ImageViewWindow::ApplyMouse(const MouseEffects& e, IntPoint client, std::uint32_t flags) {
  if (e.release && HasCapture()) ReleaseMouse();
  if (e.capture && !HasCapture()) CaptureMouse();
  ShowCursor(e.cursor);
  if (e.scrollBy.x != 0 || e.scrollBy.y != 0) ScrollByDelta(e.scrollBy.x, e.scrollBy.y);
  if ((e.calibrationMoved || e.calibrationEnded) && calibrateDialog_)
    calibrateDialog_->SetMeasuredLine(mouse_.calibration.x1, mouse_.calibration.y1, mouse_.calibration.x2,
                                      mouse_.calibration.y2);
  if (e.modeChanged) {
    context_.view.lastMouseMode = *e.modeChanged;
    if (events_.gridChanged) events_.gridChanged();
  }
  if (e.dragOut) {
    if (events_.dragOut) {
      events_.dragOut(*e.dragOut);
    } else if (image_) {
      // The whole picture as a bitmap; a failed conversion drops the drag silently.
      const wxImage picture = PictureToWxImage(image_);
      if (picture.IsOk()) {
        wxBitmapDataObject data{wxBitmap(picture)};
        wxDropSource source(data, this);
        source.DoDragDrop(wxDrag_AllowMove);
      }
    }
  }
  if (overlayHooks_.store && e.repaint &&
      (mouse_.Drag() == MouseDrag::Overlay || mouse_.Drag() == MouseDrag::Grey || e.release || !e.sends.empty())) {
    for (std::size_t i = 0; i < kOverlaySlots; ++i)
      if (mouse_.overlays[i].shown) overlayHooks_.store(static_cast<OverlaySlot>(i), mouse_.overlays[i].rect);
  }
  if (overlayHooks_.send)
    for (const OverlaySend& send : e.sends) overlayHooks_.send(send.slot, send.final);
  if (e.objectSelect) {
    // Right press in Track: Object Select, which the view refuses without a layer.
    if (!SetMeasureKind(measure::kKindSelect)) mouse_.SetMode(MouseMode::Track);
  }
  if (e.tool != ToolCall::None && measurements_) {
    PrepareMeasurementView();  // the set maps client points with the view's zoom and scroll
    measure::ToolInput input = Tools();
    const measure::IPoint p{client.x, client.y};
    switch (e.tool) {
      case ToolCall::ButtonDown: input.LeftDown(flags, p); break;
      case ToolCall::ButtonUp: {
        input.LeftUp(flags, p);
        // Kinds whose release may change what a line profile samples.
        static constexpr std::int32_t kProfileKinds[] = {1, 5, 8, 19, 20, 24, 25, 27, 28, 29, 30, 34};
        const std::int32_t kind = CurrentMeasureKind();
        if (refreshLineProfile && std::find(std::begin(kProfileKinds), std::end(kProfileKinds), kind) !=
                                      std::end(kProfileKinds))
          refreshLineProfile();
        break;
      }
      case ToolCall::Move: input.Move(flags, p); break;
      case ToolCall::Cancel: input.RightDown(flags, p); break;
      case ToolCall::RightButtonUp: input.RightUp(flags, p); break;
      default: break;
    }
  }
  if (e.countChanged && countHooks_.manualChanged) countHooks_.manualChanged();
  if (e.pickedColour && countHooks_.pickedColour) countHooks_.pickedColour(*e.pickedColour);
  if (e.pixelColour && countHooks_.pixelColour) countHooks_.pixelColour(*e.pixelColour);
  if (e.splitSegment) DrawSplitSegment();
  if (e.splitCommit) CommitSplit(*e.splitCommit);
  if (e.recount) RecountInRoi();
  if (e.roiChanged) StatusChanged();
  if ((e.roiChanged || e.cameraRoiResized) && events_.roiChanged) events_.roiChanged();
  if (e.repaint || e.recount || e.roiChanged) Refresh(false);
}

void ImageViewWindow::DrawSplitSegment() {
  const auto& points = mouse_.splitPoints;
  if (points.size() < 2 || !image_) return;
  // The cut is a one-pixel line of value 0 through the picture (rows from the bottom, as stored).
  const IntPoint a = points[points.size() - 2], b = points.back();
  const std::int32_t bytes = image_.Header().biBitCount / 8;
  if (bytes < 1 || bytes > 4) return;
  const std::int32_t w = image_.Header().biWidth, h = std::abs(image_.Header().biHeight);
  const std::int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  for (std::int32_t i = 0; i <= steps; ++i) {
    const std::int32_t x = steps == 0 ? a.x : a.x + static_cast<std::int32_t>(std::lround(double(b.x - a.x) * i / steps));
    const std::int32_t y = steps == 0 ? a.y : a.y + static_cast<std::int32_t>(std::lround(double(b.y - a.y) * i / steps));
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    std::fill_n(image_.Pixels() + static_cast<std::ptrdiff_t>(y) * image_.Stride() + x * bytes, bytes, std::uint8_t{0});
  }
  DropCachedCopies();
}

void ImageViewWindow::CommitSplit(const std::vector<IntPoint>& points) {
  const std::int32_t id = ++context_.view.splitCounter;
  if (segmentation_) {
    std::vector<std::pair<std::int32_t, std::int32_t>> cut;
    for (const IntPoint& p : points) cut.emplace_back(p.x, p.y);
    segmentation_->AddSplit(cut, id);
    RecountInRoi();
    // The split renumbers the objects: a selection would now point at others.
    RefreshSegmentation(true);
  }
  context_.undo.AddUndoEntry(this, ui::UiText("ids_objsplit"), nullptr, undo::UndoEntryType::SegmentationSplit,
                             static_cast<std::uint32_t>(id));
}

void ImageViewWindow::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  const wxPoint c = event.GetPosition();
  std::uint32_t flags = kMouseLeft;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  const MouseEffects e = mouse_.LeftDown(PrepareMouse(), {c.x, c.y}, flags);
  ApplyMouse(e, {c.x, c.y}, flags);
  if (e.defaultProcessing) event.Skip();
}

void ImageViewWindow::OnLeftUp(wxMouseEvent& event) {
  const wxPoint c = event.GetPosition();
  std::uint32_t flags = 0;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(mouse_.LeftUp(PrepareMouse(), {c.x, c.y}, flags, true), {c.x, c.y}, flags);
  event.Skip();
}

void ImageViewWindow::OnRightDown(wxMouseEvent& event) {
  const wxPoint c = event.GetPosition();
  // Shift or Control with the right button removes a polygon vertex: the tool needs them.
  std::uint32_t flags = kMouseRight;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(mouse_.RightDown(PrepareMouse(), {c.x, c.y}, flags), {c.x, c.y}, flags);
  event.Skip();
}

void ImageViewWindow::OnRightUp(wxMouseEvent& event) {
  const wxPoint c = event.GetPosition();
  std::uint32_t flags = kMouseRight;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(mouse_.RightUp(PrepareMouse(), {c.x, c.y}, flags), {c.x, c.y}, flags);
  event.Skip();
}

void ImageViewWindow::CancelMouseDrag() {
  if (!mouse_.HoldsCapture()) return;
  const wxPoint c = ScreenToClient(wxGetMousePosition());
  MouseEffects e = mouse_.LeftUp(PrepareMouse(), {c.x, c.y}, 0, false);
  e.release = true;
  e.repaint = true;
  ApplyMouse(e, {c.x, c.y}, 0);
}

void ImageViewWindow::AbandonDrawing() {
  if (!context_.edition.switches.ascom) {
    measure::DrawingTools& tools = DrawingTools();
    for (measure::MeasurementSet* set : context_.measure.session.Sets()) tools.ResetTools(set, nullptr);
    tools.drawingWindow = nullptr;
  }
  // The tools have let go already: the release reaches no tool.
  if (!mouse_.HoldsCapture()) return;
  const wxPoint c = ScreenToClient(wxGetMousePosition());
  MouseEffects e = mouse_.LeftUp(PrepareMouse(), {c.x, c.y}, 0, false);
  e.release = true;
  e.repaint = true;
  e.tool = ToolCall::None;
  ApplyMouse(e, {c.x, c.y}, 0);
}

void ImageViewWindow::OnCaptureLost(wxMouseCaptureLostEvent&) { CancelMouseDrag(); }

void ImageViewWindow::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const std::int32_t pageY = std::max(c.y / 2, 1), lineY = std::max(c.y / 20, 1), lineX = std::max(c.x / 20, 1);
  auto scrollTo = [this](std::int32_t x, std::int32_t y) {
    Scroll(std::max(x, 0), std::max(y, 0));
    OnScrollChanged();
  };
  if (key == WXK_ESCAPE && mouse_.HoldsCapture()) {
    CancelMouseDrag();
    return;
  }
  // Which side's Control or Shift is down, for the calibration nudge (X keysyms).
  const std::uint32_t raw = event.GetRawKeyCode();
  if (raw == 0xffe1 || raw == 0xffe3) leftModifier_ = true;
  if (raw == 0xffe2 || raw == 0xffe4) rightModifier_ = true;
  const bool arrow = key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN;
  const std::int32_t dx = key == WXK_LEFT ? -1 : key == WXK_RIGHT ? 1 : 0;
  const std::int32_t dy = key == WXK_UP ? -1 : key == WXK_DOWN ? 1 : 0;
  if (calibrateDialog_ && arrow && (ctrl || event.ShiftDown())) {
    // A left-hand modifier picks the first end, a right-hand one the second.
    const std::int32_t part = leftModifier_ || !rightModifier_ ? 0 : 1;
    if (MoveCalibrationLine(part, dx, dy, mouse_.calibration, ImageSize()))
      calibrateDialog_->SetMeasuredLine(mouse_.calibration.x1, mouse_.calibration.y1, mouse_.calibration.x2,
                                        mouse_.calibration.y2);
    Refresh(false);
    return;
  }
  // The tool keys need a current layer only; the modifier's synthetic move, Measure mode too.
  if (!context_.edition.switches.ascom && measurements_ && measurements_->CurrentLayer()) {
    PrepareMeasurementView();
    const wxPoint pointer = ScreenToClient(wxGetMousePosition());
    const std::uint32_t flags = (ctrl ? measure::kButtonControl : 0u) | (event.ShiftDown() ? measure::kButtonShift : 0u);
    if (key == WXK_SHIFT || key == WXK_CONTROL) {
      if (mouse_.mode == MouseMode::Measure) Tools().ModifierChanged(flags, {pointer.x, pointer.y});
      return;
    }
    const std::int32_t code = key == WXK_DELETE ? measure::kKeyDelete
                              : key == 'A'      ? measure::kKeyA
                              : key == WXK_LEFT ? measure::kKeyLeft
                              : key == WXK_UP   ? measure::kKeyUp
                              : key == WXK_RIGHT ? measure::kKeyRight
                              : key == WXK_DOWN ? measure::kKeyDown
                                                : 0;
    if (code != 0 && Tools().KeyDown(code, event.IsAutoRepeat() ? 2 : 1, flags, {pointer.x, pointer.y}) != 0) {
      if (refreshLineProfile) refreshLineProfile();
      return;
    }
  }
  if (IsLiveKind() && capture_ && arrow && (ctrl || event.ShiftDown())) {
    switch (LiveArrowKey(dx != 0, ctrl, event.ShiftDown(), ravek_water_can(capture_) != FALSE,
                         ravek_markergeo_can(capture_) != FALSE)) {
      case LiveArrowAction::TurnWatermark: ravek_water_rotate(capture_, dx * kWatermarkTurnStep); Refresh(false); return;
      case LiveArrowAction::MoveMarker: ravek_markergeo_move(capture_, dx, dy); Refresh(false); return;
      case LiveArrowAction::MoveWatermark: ravek_water_move(capture_, dx, dy); Refresh(false); return;
      case LiveArrowAction::None: break;
    }
  }
  switch (key) {
    case WXK_PAGEUP: scrollTo(s.x, s.y - pageY); return;
    case WXK_PAGEDOWN: scrollTo(s.x, s.y + pageY); return;
    case WXK_UP: scrollTo(s.x, s.y - lineY); return;
    case WXK_DOWN: scrollTo(s.x, s.y + lineY); return;
    case WXK_LEFT: scrollTo(s.x - lineX, s.y); return;
    case WXK_RIGHT: scrollTo(s.x + lineX, s.y); return;
    case WXK_HOME: scrollTo(s.x, 0); return;
    case WXK_END: scrollTo(s.x, DisplaySize().height); return;
    case WXK_NUMPAD_MULTIPLY: SetZoomPercent(static_cast<std::int32_t>(FitMode::Window)); return;
    case WXK_NUMPAD_DIVIDE:
      if (ActualSizeEnabled()) SetZoomPercent(100);
      return;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      case '0': case WXK_NUMPAD0: SetZoomPercent(static_cast<std::int32_t>(FitMode::Window)); return;
      case '1': case WXK_NUMPAD1: SetZoomPercent(100); return;
      case '2': case WXK_NUMPAD2: SetZoomPercent(50); return;
      case '3': case WXK_NUMPAD3: SetZoomPercent(33); return;
      case '4': case WXK_NUMPAD4: SetZoomPercent(25); return;
      case '5': case WXK_NUMPAD5: SetZoomPercent(20); return;
      case '+': case '=': case WXK_NUMPAD_ADD: ZoomStep(true); return;
      case '-': case WXK_NUMPAD_SUBTRACT: ZoomStep(false); return;
      default: break;
    }
  }
  // Digits, plus and minus without Ctrl do nothing.
  if ((key >= '0' && key <= '9') || key == '+' || key == '-' || key == '=' ||
      (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) || key == WXK_NUMPAD_ADD || key == WXK_NUMPAD_SUBTRACT)
    return;
  event.Skip();
}

void ImageViewWindow::OnWheel(wxMouseEvent& event) {
  if (!context_.settings.ctrlZoom || event.ControlDown()) {
    if (event.GetWheelRotation() > 0)
      ZoomStep(true);
    else if (event.GetWheelRotation() < 0)
      ZoomStep(false);
    return;
  }
  event.Skip();
  CallAfter([this] { OnScrollChanged(); });
}

void ImageViewWindow::OnMiddleDown(wxMouseEvent& event) {
  if (event.ShiftDown() || event.ControlDown())
    SetZoomPercent(100);
  else
    FitZoom(FitMode::Window);
}

void ImageViewWindow::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const wxPoint c = event.GetPosition();
  std::uint32_t flags = event.LeftIsDown() ? kMouseLeft : 0;
  if (event.ShiftDown()) flags |= kMouseShift;
  if (event.ControlDown()) flags |= kMouseControl;
  ApplyMouse(mouse_.Move(PrepareMouse(), {c.x, c.y}, flags, true), {c.x, c.y}, flags);
  if (mouse_.mode == MouseMode::Pipette) ShowPixelReadout({c.x, c.y});
  if (!events_.pointerMoved) return;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const wxPoint p = event.GetPosition();
  if (r.Contains(p.x + s.x, p.y + s.y))
    events_.pointerMoved(IntPoint{p.x, p.y});
  else
    events_.pointerMoved(std::nullopt);
}

void ImageViewWindow::CloseCompanionWindows() {
  // A dialog in the middle of a message box stays until the box ends.
  if (calibrateDialog_ && !showingMessage_) {
    measure::CalibrateDialog* dialog = calibrateDialog_;
    CalibrateDialogClosed();
    dialog->DetachView();
  }
  if (IsReticleMode(mouse_.mode)) ModeCommand(MouseMode::Track);
}

void ImageViewWindow::CloseToolWindows() {
  if (!countHooks_.interaction) return;
  if (calibrateDialog_ && !showingMessage_) {
    measure::CalibrateDialog* dialog = calibrateDialog_;
    CalibrateDialogClosed();
    dialog->DetachView();
  }
  if (countHooks_.dialogOpen && countHooks_.closeAutomatic) countHooks_.closeAutomatic();
  // Copied first: closing the window clears the hook it is called through.
  if (countHooks_.manual && countHooks_.closeManual) std::function<void()>(countHooks_.closeManual)();
  if (events_.closeGreyCalibration) events_.closeGreyCalibration();
}

void CloseViewToolWindows(AppContext& context) {
  // Copied: a closing window may not change the lists, but a view's hooks may reach them.
  std::vector<ScopeView*> views = context.view.views.All();
  const std::vector<ScopeView*>& live = context.view.liveViews.All();
  views.insert(views.end(), live.begin(), live.end());
  for (ScopeView* v : views)
    if (auto* view = dynamic_cast<ImageViewWindow*>(v)) view->CloseToolWindows();
}

void ImageViewWindow::ShowPixelReadout(IntPoint client) {
  if (IsLiveKind() || !HasImage() || !context_.view.setStatusText) return;
  std::string text;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const std::int64_t docX = client.x + s.x - r.left, docY = client.y + s.y - r.top;
  if (docX >= 0 && docY >= 0 && zoom_.numerator > 0)
    text = PixelReadoutText(image_, static_cast<std::int32_t>(docX * zoom_.denominator / zoom_.numerator),
                            static_cast<std::int32_t>(docY * zoom_.denominator / zoom_.numerator),
                            ui::UiText("ids_gray").ToStdString());
  context_.view.setStatusText(kPanePixelReadout, wxString::FromUTF8(text));
}

void ImageViewWindow::OnLeave(wxMouseEvent& event) {
  event.Skip();
  if (events_.pointerMoved) events_.pointerMoved(std::nullopt);
}

void ImageViewWindow::OnZoomGesture(wxZoomGestureEvent& event) {
  if (event.IsGestureStart()) {
    lastGestureFactor_ = event.GetZoomFactor();
    return;
  }
  // The toolkit gives a scale factor; the change of the finger distance is taken as that
  // change over half the screen height.
  const std::int32_t screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y, this);
  const std::int32_t change =
      static_cast<std::int32_t>((event.GetZoomFactor() - lastGestureFactor_) * screen / 2);
  // The reference moves only when a step is taken: a slow pinch whose every message stays
  // under a step still adds up, while a small wobble changes nothing.
  if (const auto percent = PinchZoomPercent(zoom_, change, screen)) {
    lastGestureFactor_ = event.GetZoomFactor();
    SetZoomPercent(*percent);
  }
}

void ImageViewWindow::OnPanGesture(wxPanGestureEvent& event) {
  const wxPoint delta = event.GetDelta();
  if (delta.x == 0 && delta.y == 0) {
    event.Skip();
    return;
  }
  ScrollByDelta(delta.x, delta.y);
}

}  // namespace lumavist::view

namespace lumavist::view {

void ImageViewWindow::ModeCommand(MouseMode mode) {
  if (!HasPicture()) return;
  if (mode == MouseMode::Pipette && IsLiveKind()) return;
  if (mouse_.mode != mode) {
    SetMouseMode(mode);
    if (mode == MouseMode::ImageSelect && !context_.edition.switches.ascom && measurements_)
      measurements_->SetCurrentLayer(-1);
    if (events_.gridChanged) events_.gridChanged();
    Refresh(false);
  }
  // Image Select chosen again, or anew, starts without a ROI.
  if (mode == MouseMode::ImageSelect && mouse_.roi) SetRoi(std::nullopt);
}

void ImageViewWindow::SelectAllCommand() {
  if (!HasPicture()) return;
  if (context_.edition.switches.ascom || !measurements_ || !measurements_->CurrentLayer()) {
    const PixelSize p = ImageSize();
    SetRoi(FloatRect{0, 0, static_cast<float>(p.width), static_cast<float>(p.height)});
    return;
  }
  measurements_->CurrentLayer()->SelectAll();
}

void ImageViewWindow::SelectNoneCommand() {
  if (measurements_ && measurements_->CurrentLayer() && !measurements_->Selection().Selected().empty())
    measurements_->Selection().SelectObject(nullptr, true, false, false);
  if (mouse_.roi) SetRoi(std::nullopt);
}

CommandState ImageViewWindow::ModeCommandState(std::int32_t id) const {
  CommandState s;
  const bool content = HasPicture();
  const bool layerless = context_.edition.switches.ascom || !measurements_ || !measurements_->CurrentLayer();
  const bool layerObjects = measurements_ && measurements_->CurrentLayer() &&
                            !measurements_->CurrentLayer()->Objects().empty();
  switch (id) {
    case kCmdTrack:
      s = {content, content && mouse_.mode == MouseMode::Track};
      break;
    case kCmdPipette:
      s = {content && !IsLiveKind(), content && !IsLiveKind() && mouse_.mode == MouseMode::Pipette};
      break;
    case kCmdImageSelect:
      s = {content, content && mouse_.mode == MouseMode::ImageSelect};
      break;
    case kCmdSelectAll: s.enabled = layerless ? content : layerObjects; break;
    case kCmdSelectNone: s.enabled = layerless ? mouse_.roi.has_value() : layerObjects; break;
    default: break;
  }
  return s;
}

KindFacts ImageViewWindow::CurrentKindFacts() const {
  KindFacts f;
  f.content = HasPicture();
  f.imageBoundsEmpty = !measurements_ || measurements_->ImageBounds().IsEmpty();
  f.hasLayers = measurements_ && !measurements_->Layers().empty();
  f.mode = mouse_.mode;
  f.currentKind = CurrentMeasureKind();
  return f;
}

bool ImageViewWindow::CanReorder() const {
  return !context_.edition.switches.ascom && measurements_ && measurements_->CurrentLayer() &&
         measurements_->CanReorder();
}

void ImageViewWindow::OrderCommand(std::int32_t id) {
  if (!CanReorder()) return;
  measure::CLayer& layer = *measurements_->CurrentLayer();
  switch (id) {
    case kCmdOrderTop: layer.BringToTop(); break;
    case kCmdOrderBottom: layer.SendToBottom(); break;
    case kCmdOrderUp: layer.MoveUp(); break;
    case kCmdOrderDown: layer.MoveDown(); break;
    default: return;
  }
  Refresh(false);
}

EditFacts ImageViewWindow::CurrentEditFacts() const {
  EditFacts f;
  f.astronomy = context_.edition.switches.ascom;
  f.hasCurrentLayer = measurements_ && measurements_->CurrentLayer();
  f.hasLayers = measurements_ && !measurements_->Layers().empty();
  f.selectedCount = measurements_ ? static_cast<std::int32_t>(measurements_->Selection().Selected().size()) : 0;
  f.liveView = IsLiveKind();
  f.hasImage = HasImage();
  // Copying a live frame needs the frame's grab, which the live window does not offer the view.
  f.canGrab = false;
  f.clipboardHasObjects = measure::ToolkitObjectClipboard::CanPaste();
  f.serView = kind_ == ViewKind::Ser;
  const std::int32_t frames = serFrameCount ? serFrameCount() : -1;
  f.serOpen = frames >= 0;
  f.serFrames = std::max(frames, 0);
  return f;
}

namespace {

// The measurement session's questions and refusals as message boxes over the main window.
class MessageBoxPrompt final : public measure::Prompt {
 public:
  explicit MessageBoxPrompt(wxString caption) : caption_(std::move(caption)) {}
  bool AskYesNo(std::string_view key) override {
    return ui::ShowMessageBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ui::UiText(key),
                              wxYES_NO | wxICON_QUESTION, caption_) == wxYES;
  }
  void ShowError(std::string_view key) override {
    ui::ShowMessageBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ui::UiText(key),
                       wxOK | wxICON_EXCLAMATION, caption_);
  }
  void ShowCount(std::string_view key, std::int64_t count) override {
    ui::ShowMessageBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                       wxString::Format(ui::UiText(key), static_cast<int>(count)),
                       wxOK | wxICON_INFORMATION, caption_);
  }

 private:
  wxString caption_;
};

measure::ObjectClipboard& SessionClipboard(measure::MeasureState& state) {
  if (!state.objectClipboard) state.objectClipboard = std::make_shared<measure::ToolkitObjectClipboard>();
  if (!state.session.clipboard) state.session.clipboard = state.objectClipboard.get();
  return *state.session.clipboard;
}

}  // namespace

void ImageViewWindow::EnsureMeasurePrompt() {
  measure::MeasureState& state = context_.measure;
  measure::InstallKindDialogs(state.session);
  if (state.session.prompt) return;
  state.messagePrompt = std::make_shared<MessageBoxPrompt>(context_.names.application);
  state.session.prompt = state.messagePrompt.get();
}

bool ImageViewWindow::EditCut() {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).cut.enabled) return false;
  SessionClipboard(context_.measure);
  const bool cut = measurements_->CurrentLayer()->DeleteSelection(true, false);
  Refresh(false);
  return cut;
}

bool ImageViewWindow::EditCopy() {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).copy.enabled) return false;
  if (IsLayerMode(f)) {
    measure::CLayer& layer = *measurements_->CurrentLayer();
    std::vector<measure::Mobj*> objects = measurements_->Selection().Selected();
    if (objects.empty())
      for (const auto& o : layer.Objects()) objects.push_back(o.get());
    return !objects.empty() && SessionClipboard(context_.measure).CopyObjects(objects);
  }
  if (!image_) return false;
  const PixelSize p = ImageSize();
  IntRect r = CopyRectangle(mouse_.roi, p, IsLiveKind());
  r.left = std::clamp(r.left, 0, p.width);
  r.right = std::clamp(r.right, r.left, p.width);
  r.top = std::clamp(r.top, 0, p.height);
  r.bottom = std::clamp(r.bottom, r.top, p.height);
  if (r.IsEmpty()) return false;
  const wxImage whole = PictureToWxImage(image_);
  // The toolkit hands bitmaps to other programs as PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!whole.IsOk() || !wxTheClipboard->Open()) return false;
  const wxImage part = whole.GetSubImage(wxRect(r.left, r.top, r.Width(), r.Height()));
  wxTheClipboard->Clear();
  const bool placed = part.IsOk() && wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(part)));
  wxTheClipboard->Close();
  return placed;
}

bool ImageViewWindow::EditPaste() {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).paste.enabled) return false;
  const bool layerMode = IsLayerMode(f);
  if (!measure::ToolkitObjectClipboard::Paste(*measurements_)) return false;
  // A paste into a picture without layers made the first one: the objects are to be handled.
  if (!layerMode) SetMeasureKind(measure::kKindSelect);
  Refresh(false);
  return true;
}

bool ImageViewWindow::EditDelete(bool shift) {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).del.enabled) return false;
  if (f.serView) return serDelete && serDelete();
  const bool deleted = measurements_->CurrentLayer()->DeleteSelection(false, !shift);
  Refresh(false);
  return deleted;
}

IntPoint ImageViewWindow::ClientCentreImagePoint() const {
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const IntRect r = GetImageRect();
  if (zoom_.numerator <= 0) return {};
  return {settings::MulDiv(c.x / 2 + s.x - r.left, zoom_.denominator, zoom_.numerator),
          settings::MulDiv(c.y / 2 + s.y - r.top, zoom_.denominator, zoom_.numerator)};
}

bool ImageViewWindow::ScaleBarCommand() {
  if (context_.edition.switches.ascom || !HasPicture() || !measurements_ || measurements_->ImageBounds().IsEmpty())
    return false;
  const IntPoint p = ClientCentreImagePoint();
  if (!measurements_->AddScaleBar({p.x, p.y})) return false;
  SetMeasureKind(measure::kKindSelect);
  Refresh(false);
  return true;
}

LayerFacts ImageViewWindow::CurrentLayerFacts() const {
  LayerFacts f;
  if (!measurements_) return f;
  f.layerCount = static_cast<std::int32_t>(measurements_->Layers().size());
  f.currentIndex = measurements_->CurrentIndex();
  f.objectCount = measurements_->CountObjects();
  if (const measure::CLayer* layer = measurements_->CurrentLayer()) {
    const auto& selected = measurements_->Selection().Selected();
    f.selectedCount = static_cast<std::int32_t>(selected.size());
    f.selectedGrouped = std::any_of(selected.begin(), selected.end(),
                                    [&](const measure::Mobj* o) { return layer->FindGroupOf(o) != nullptr; });
    f.canUncombine = layer->CanUncombine();
  }
  return f;
}

bool ImageViewWindow::CombineCommand(bool combine) {
  const LayerFacts f = CurrentLayerFacts();
  // Both need more than one selected object.
  if (f.currentIndex < 0 || f.selectedCount <= 1) return false;
  if (!LayerCommandEnabled(combine ? kCmdCombine : kCmdUncombine, f)) return false;
  measurements_->CurrentLayer()->CombineSelection(combine);
  Refresh(false);
  return true;
}

bool ImageViewWindow::ImportMeasurements(const wxString& path) {
  if (!measurements_) return false;
  const bool read = measure::ImportMeasurementFile(*measurements_, std::filesystem::path(path.utf8_string()));
  Refresh(false);
  return read;
}

bool ImageViewWindow::ExportMeasurements(const wxString& path) const {
  return measurements_ && measure::ExportMeasurementFile(*measurements_, std::filesystem::path(path.utf8_string()));
}

}  // namespace lumavist::view

namespace lumavist::view {

void ImageViewWindow::ImageLayoutChanged() {
  if (segmentation_) ClearSegmentation();
  DropCachedCopies();
  ApplyDisplaySize();
  Refresh();
}

void ImageViewWindow::ImageEdited() {
  if (segmentation_) ClearSegmentation();
  DropCachedCopies();
  SetImageModified(true);
  if (measurements_ && !context_.edition.switches.ascom) measurements_->SetImage(&image_);
  Refresh(false);
  StatusChanged();
  RefreshProfileIfShown();
  if (context_.undo.ShownOwner() == this) UpdateHistogramPane(true);
}

bool ImageViewWindow::ImageCommandEnabled(std::int32_t id) const {
  const processing::ImageCommand* command = processing::FindImageCommand(id);
  if (!command) return false;
  // Only the commands this view runs itself answer enabled; the dialogs and routines
  // of the others are not here yet.
  const bool built = command->runs == processing::Runner::Kernel || id == processing::kCmdExtractColor ||
                     id == processing::kCmdFilterColor || id == processing::kCmdPseudoColor ||
                     id == processing::kCmdCurve || id == processing::kCmdRotateArbitrary ||
                     id == processing::kCmdImageSize || id == processing::kCmdColorQuantize ||
                     id == processing::kCmdFilter ||
                     processing::FindPreviewSpec(id);
  if (!built) return false;
  const bool lines = !grid_.Lines().empty();
  return processing::CommandEnabled(
      *command, processing::FactsOf(image_, CanEditImage(), mouse_.roi.has_value(),
                                    static_cast<std::int32_t>(grid_.Mode()), lines));
}


processing::CommandTarget ImageViewWindow::CommandTargetOfView() {
  return {context_.undo, this, image_, [this] { ImageLayoutChanged(); }, [this] { ImageEdited(); }};
}

// A previewing dialog changed the picture: the cached display copies are stale.
void ImageViewWindow::RedrawAfterPreview() {
  DropCachedCopies();
  Refresh(false);
  Update();
}

bool ImageViewWindow::RunFramedCommand(std::int32_t id, const wxString& undoName,
                                       const std::function<bool(image::PackedDib&)>& kernel) {
  const processing::ImageCommand* command = processing::FindImageCommand(id);
  if (!command || !CanEditImage()) return false;
  processing::CommandTarget target = CommandTargetOfView();
  return processing::RunKernelCommand(target, *command, undoName, kernel);
}

bool ImageViewWindow::RunImageCommand(std::int32_t id) {
  if (id == processing::kCmdCrop) return CropCommand();
  const auto kernel = processing::DirectKernel(
      id, processing::ProcessingKey(context_.names.company, context_.names.application));
  if (!kernel) return false;
  return RunFramedCommand(id, processing::UndoNameOf(id), kernel);
}

bool ImageViewWindow::RunChannelCommand(std::int32_t id, processing::Channel channel) {
  if (id != processing::kCmdExtractColor && id != processing::kCmdFilterColor) return false;
  const bool extract = id == processing::kCmdExtractColor;
  return RunFramedCommand(id, processing::UndoNameOf(id, channel), [extract, channel](image::PackedDib& image) {
    return extract ? processing::DibExtractColor(image, channel) : processing::DibFilterColor(image, channel);
  });
}

bool ImageViewWindow::RunPreviewCommand(std::int32_t id,
                                        const std::function<bool(processing::PreviewSession&)>& runDialog) {
  if (!ImageCommandEnabled(id)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  // A preview redraws the view over its new pixels (a Binary preview changes the depth).
  const auto redraw = [this] { RedrawAfterPreview(); };
  if (runDialog) return processing::RunPreviewCommand(target, id, redraw, runDialog);
  return processing::RunPreviewCommand(target, id, redraw, [this](processing::PreviewSession& session) {
    return processing::RunPreviewDialog(this, session);
  });
}

bool ImageViewWindow::RunPseudoColorCommand(
    const std::function<bool(processing::PseudoColorSession&)>& runDialog) {
  if (!ImageCommandEnabled(processing::kCmdPseudoColor)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const auto redraw = [this] { RedrawAfterPreview(); };
  if (runDialog) return processing::RunPseudoColorCommand(target, redraw, runDialog);
  return processing::RunPseudoColorCommand(target, redraw, [this](processing::PseudoColorSession& session) {
    return processing::RunPseudoColorDialog(this, session, context_.profile.get());
  });
}

bool ImageViewWindow::RunCurveCommand(const std::function<bool(processing::CurveSession&)>& runDialog) {
  if (!ImageCommandEnabled(processing::kCmdCurve)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const auto redraw = [this] { RedrawAfterPreview(); };
  if (runDialog) return processing::RunCurveCommand(target, redraw, runDialog);
  return processing::RunCurveCommand(target, redraw, [this](processing::CurveSession& session) {
    return processing::RunCurveDialog(this, session);
  });
}

bool ImageViewWindow::RunRotateArbitraryCommand(const std::function<bool(processing::RotateChoice&)>& ask) {
  if (!ImageCommandEnabled(processing::kCmdRotateArbitrary)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const std::string key = processing::ProcessingKey(context_.names.company, context_.names.application);
  if (ask) return processing::RunRotateCommand(target, 50, key, ask);
  return processing::RunRotateCommand(target, 50, key, [this](processing::RotateChoice& choice) {
    return processing::RunRotateDialog(this, choice);
  });
}

bool ImageViewWindow::RunImageSizeCommand(const std::function<bool(processing::ScaleForm&)>& ask) {
  if (!ImageCommandEnabled(processing::kCmdImageSize)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const std::string key = processing::ProcessingKey(context_.names.company, context_.names.application);
  // The resample may take a moment on a large picture.
  std::optional<wxBusyCursor> wait;
  const auto run = [this, &wait](processing::ScaleForm& form) {
    if (!processing::RunScaleDialog(this, form)) return false;
    wait.emplace();
    return true;
  };
  return processing::RunImageSizeCommand(target, key, ask ? ask : run);
}

bool ImageViewWindow::RunColorQuantizeCommand(const std::function<bool(std::uint32_t& bits)>& ask) {
  if (!ImageCommandEnabled(processing::kCmdColorQuantize)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  std::optional<wxBusyCursor> wait;
  return processing::RunColorQuantizeCommand(target, ask ? ask : [this, &wait](std::uint32_t& bits) {
    if (!processing::RunQuantizeDialog(this, bits)) return false;
    wait.emplace();
    return true;
  });
}

bool ImageViewWindow::RunFilterCommand(const std::function<bool(processing::FilterSheetModel&)>& runSheet) {
  const processing::ImageCommand* command = processing::FindImageCommand(processing::kCmdFilter);
  if (!ImageCommandEnabled(processing::kCmdFilter) || !processing::CommandAccepts(command->accept, image_)) return false;
  processing::KeepOriginalImage(context_.undo, this);
  processing::FilterSheetTarget target;
  target.image = &image_;
  target.redraw = [this] { RedrawAfterPreview(); };
  target.commit = [this](const wxString& label) {
    context_.undo.AddUndoEntry(this, label, &image_, undo::UndoEntryType::Image, 0);
  };
  target.dropNewest = [this] { context_.undo.DropNewestUndoEntry(this); };
  processing::FilterSheetModel model(std::move(target),
                                     processing::ProcessingKey(context_.names.company, context_.names.application),
                                     settings::UserDataFolderPath(context_.names.company, context_.names.application));
  const bool changed = runSheet ? runSheet(model) : processing::RunFilterSheet(this, model);
  if (!changed) return false;
  ImageEdited();
  return true;
}

bool ImageViewWindow::CropCommand() {
  if (!CanEditImage() || !mouse_.roi) return false;
  const FloatRect sel = *mouse_.roi;
  const auto rect = processing::CropRectFromSelection(sel.left, sel.top, sel.right, sel.bottom);
  if (!rect) return false;
  // The selection ends whatever follows.
  SetRoi(std::nullopt);
  if (rect->left < 0 || rect->top < 0) return false;
  processing::KeepOriginalImage(context_.undo, this);
  if (!processing::DibCrop(image_, *rect)) return false;
  // The new entry carries the summed origin.
  origin_.x += rect->left;
  origin_.y += rect->top;
  // TranslateAll(dx, dy) moves every object by (-dx, -dy); the entry keeps them moved.
  if (measurements_ && !context_.edition.switches.ascom) measurements_->TranslateAll(rect->left, rect->top);
  context_.undo.AddUndoEntry(this, processing::UndoNameOf(processing::kCmdCrop), &image_,
                             undo::UndoEntryType::Image, 0);
  ImageLayoutChanged();
  ImageEdited();
  return true;
}

bool ImageViewWindow::EnhanceCommandEnabled(std::int32_t id) const {
  const processing::EnhanceCommand* command = processing::FindEnhanceCommand(id);
  // The direct operations and the dialogs the processing library has filters for.
  if (!command || (!command->direct && !processing::FindEnhanceSpec(id))) return false;
  if (command->microscopeOnly && context_.edition.switches.ascom) return false;
  if (id == processing::kCmdWhiteBalance && !context_.capture.awbOnce) return false;
  return processing::EnhanceEnabled(*command,
                                    processing::FactsOf(image_, CanEditImage(), mouse_.roi.has_value(), 0, false),
                                    processing::IsGreyPalette(image_));
}

bool ImageViewWindow::RunEnhanceCommand(std::int32_t id,
                                        const std::function<bool(processing::PreviewSession&)>& runDialog) {
  const processing::EnhanceCommand* command = processing::FindEnhanceCommand(id);
  if (!command || !CanEditImage()) return false;
  processing::CommandTarget target = CommandTargetOfView();
  processing::EnhanceOutcome outcome;
  if (!command->direct) {
    if (!processing::FindEnhanceSpec(id)) return false;
    const auto redraw = [this] {
      DropCachedCopies();
      Refresh(false);
      Update();
    };
    const auto failed = [this](std::int32_t result) {
      if (const char* key = processing::ProcessingErrorKey(result))
        ui::ShowMessageBox(this, ui::UiText(key), wxOK | wxICON_WARNING);
    };
    const auto dialog = runDialog ? runDialog : [this](processing::PreviewSession& session) {
      return processing::RunPreviewDialog(this, session);
    };
    outcome = processing::RunEnhanceDialogCommand(target, *command, redraw, failed, dialog);
    if (outcome.kind == processing::EnhanceOutcome::RefusedWithMessage)
      ui::ShowMessageBox(this, ui::UiText("ids_unsupportformat"), wxOK | wxICON_INFORMATION);
    return outcome.kind == processing::EnhanceOutcome::Done;
  }
  if (id == processing::kCmdWhiteBalance) {
    if (!mouse_.roi) return false;
    const FloatRect sel = *mouse_.roi;
    wxBusyCursor wait;
    outcome = processing::RunWhiteBalance(target, context_.capture.awbOnce, sel.left, sel.top, sel.right, sel.bottom);
    return outcome.kind == processing::EnhanceOutcome::Done;
  }
  {
    // The wait cursor while the library works (Deinterlace is quick and shows none).
    std::optional<wxBusyCursor> wait;
    if (id != processing::kCmdDeinterlace) wait.emplace();
    outcome = processing::RunEnhanceCommand(target, *command, processing::DirectOperation(id));
  }
  if (outcome.kind == processing::EnhanceOutcome::RefusedWithMessage) {
    ui::ShowMessageBox(this, ui::UiText("ids_unsupportformat"), wxOK | wxICON_INFORMATION);
  } else if (outcome.kind == processing::EnhanceOutcome::Failed) {
    if (const char* key = processing::ProcessingErrorKey(outcome.result))
      ui::ShowMessageBox(this, ui::UiText(key), wxOK | wxICON_WARNING);
  }
  return outcome.kind == processing::EnhanceOutcome::Done;
}

}  // namespace lumavist::view
