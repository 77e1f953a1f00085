#include "view/image_view_window.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <wx/aui/tabmdi.h>
#include <wx/event.h>
#include <wx/settings.h>

#include "context/app_context.h"
#include "measure/measurement_blob.h"
#include "processing/graph_dialogs.h"
#include "settings/calibration.h"
#include "shell/shell_message.h"
#include "shell/startup_state.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/ruler_ticks.h"
#include "view/status_texts.h"

namespace lumavist::view {

using image::BitmapInfoHeader;
using image::PackedDib;

namespace {

constexpr double kTiny = 0x1p-52;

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
  painter_.SetInterpolation(ClampInterpolation(context_.settings.imageInterp));
  // The graphics-context path is the program's Direct2D switch.
  painter_.SetPath(context_.startup.direct2D ? DrawPath::GraphicsContext : DrawPath::DeviceContext);
  mouse_.mode = context_.view.lastMouseMode;
  if (IsLiveKind() && mouse_.mode == MouseMode::Pipette) mouse_.mode = MouseMode::Track;
  if (kind_ != ViewKind::Live && IsReticleMode(mouse_.mode)) mouse_.mode = MouseMode::Track;
  if (context_.profile) grid_.Load(*context_.profile);
  if (image_) greyRect_ = viewfile::CentreThird(image_.Header().biWidth, std::abs(image_.Header().biHeight));
  ApplyDisplaySize();
  EnableTouchEvents(wxTOUCH_ZOOM_GESTURE | wxTOUCH_PAN_GESTURES);

  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { painter_.OnPaint(); });
  Bind(wxEVT_SIZE, &ImageViewWindow::OnSize, this);
  input_.BindEvents();
  // Like the panes' update handlers: the active view refreshes them when the program is idle
  // (a layout built after an activation may have cleared them).
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    e.Skip();
    PushStatus();
    history_.RecordMeasurementEdit();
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
    input_.AbandonDrawing();
  });

  (IsLiveKind() ? context_.view.liveViews : context_.view.views).Add(this);
  history_.Make();
  EnsureMeasurePrompt();
  // The set's change callback marks the measurements modified; the title follows the first time.
  measurements_ = std::make_unique<measure::MeasurementSet>(context_.measure.session, &measureHandle_,
                                                            [this](measure::ViewHandle*) {
                                                              StoreMeasurementBlob();
                                                              history_.MeasurementsEdited();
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

image::PackedDib& ImageViewWindow::ImageForSave() {
  // The blob taken at the set's last change notice can be behind it: an object-to-object
  // measurement adds its last member after the drawing tool's notice. A blob the set could
  // not read stays as it came while the set holds neither layers nor a calibration.
  if (!measurements_->Layers().empty() || measurements_->Resolution() > measure::kResolutionEpsilon)
    StoreMeasurementBlob();
  return image_;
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

ImageViewWindow::~ImageViewWindow() {
  StopLiveDye();
  CloseLiveComposite();
  if (context_.compose.liveDetach) context_.compose.liveDetach(this);
  liveInset_ = nullptr;
  if (calibrateDialog_) calibrateDialog_->DetachView();
  // The automatic counting dialog goes before the history its count steps live in. Called
  // through a copy: closing the dialog clears the hook it is called through.
  if (countHooks_.dialogOpen && countHooks_.closeAutomatic) std::function<void()>(countHooks_.closeAutomatic)();
  segmentation_.reset();
  // The profile dialog outlives views: it must not sample this one any more.
  if (auto* profile = static_cast<processing::ProfileDialog*>(context_.processing.profileDialog.get());
      profile && profile->Source() == this)
    profile->SetSource(nullptr, false, {});
  if (context_.processing.histogramSource == this) UpdateHistogramPane(false);
  context_.undo.DeleteUndoHistory(this);
  context_.view.views.Forget(this);
  context_.view.liveViews.Forget(this);
  context_.view.watchers.Notify(this, true);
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
  if (!image_.MakeOwn() || !image::CopyPixelsOver(image_, source)) return false;
  // The same picture with other pixels: cached intensities are stale.
  if (measurements_ && measurements_->Image()) measurements_->SetImage(measurements_->Image());
  DropCachedCopies();
  Refresh(false);
  return true;
}

bool ImageViewWindow::StartSegmentation() {
  if (segmentation_ || !image_ || !context_.count.start) return false;
  // A count stepped back from ends (its steps leave the redo tail); the count windows stay
  // with the new one.
  if (segmentationAside_) {
    segmentationAside_.reset();
    context_.undo.CutAtSegmentationStart(this);
  }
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
  segmentationAside_.reset();
  context_.undo.CutAtSegmentationStart(this);
  CountEnded();
}

void ImageViewWindow::SetSegmentationAside() {
  if (!segmentation_) return;
  segmentationAside_ = std::move(segmentation_);
  selectedCountObjects_.clear();
  if (context_.count.resultsChanged) context_.count.resultsChanged(this);
}

void ImageViewWindow::ResumeSegmentation() {
  if (!segmentation_ && segmentationAside_) segmentation_ = std::move(segmentationAside_);
}

void ImageViewWindow::DropSegmentationSetAside() {
  if (!segmentationAside_) return;
  segmentationAside_.reset();
  CountEnded();
}

void ImageViewWindow::CountEnded() {
  selectedCountObjects_.clear();
  countHooks_.classes.clear();
  if (countHooks_.dialogOpen && countHooks_.closeAutomatic) std::function<void()>(countHooks_.closeAutomatic)();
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
  context_.view.watchers.Notify(this, false);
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
  if (!image_) return standIn_;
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
  return static_cast<bool>(image_) || standIn_.width > 0;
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
    if (capture_ && context_.compose.liveDetach) context_.compose.liveDetach(capture_);
    ReleaseHistogramCamera();
  }
  capture_ = capture;
  liveSize_ = capture ? liveSize : PixelSize{};
  painter_.ResetFailedLiveDraws();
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
  painter_.DropCachedCopies();
  // The picture changed: the thumbnail and compare windows follow.
  context_.view.watchers.Notify(this, false);
}

void ImageViewWindow::TakeHistoryImage(PackedDib image) {
  image_ = std::move(image);
  SetImageModified(true);
}

void ImageViewWindow::HistoryImageShown() {
  DropCachedCopies();
  ApplyDisplaySize();
  ClampRoiToPicture();
  Refresh();
}

void ImageViewWindow::MeasurementsShownAgain() {
  DropCachedCopies();
  Refresh(false);
}

bool ImageViewWindow::MeasurementEditUnderWay() const {
  if (mouse_.HoldsCapture()) return true;
  const auto& tools = context_.measure.drawingTools;
  return tools && tools->drawingWindow == &toolWindow_;
}

void ImageViewWindow::ReplaceImage(PackedDib image) {
  if (segmentation_ || segmentationAside_) ClearSegmentation();
  image_ = image::IsValidPackedDib(image) ? std::move(image) : PackedDib();
  if (image_) standIn_ = {};
  // Another picture at the same place: the cached intensities are stale.
  if (measurements_ && measurements_->Image()) measurements_->SetImage(measurements_->Image());
  DropCachedCopies();
  ApplyDisplaySize();
  ClampRoiToPicture();
  Refresh();
}

void ImageViewWindow::SetStandInPicture(PixelSize size) {
  if (IsLiveKind()) return;
  standIn_ = size.width > 0 && size.height > 0 ? size : PixelSize{};
  DropCachedCopies();
  ApplyDisplaySize();
  Refresh(false);
}

void ImageViewWindow::SetLiveInset(ViewLiveInset* inset) {
  if (inset == liveInset_) return;
  liveInset_ = inset;
  // Whether the view offers an image changed: the thumbnail window follows.
  DropCachedCopies();
  StatusChanged();
  Refresh(false);
}

void ImageViewWindow::SetDrawPath(DrawPath path) {
  painter_.SetPath(path);
  DropCachedCopies();
  Refresh();
}

void ImageViewWindow::SetInterpolation(std::int32_t mode) {
  painter_.SetInterpolation(ClampInterpolation(mode));
  DropCachedCopies();
  Refresh();
}

const measure::LengthUnitTable& ImageViewWindow::LengthUnits() const { return context_.measure.units; }

const measure::LengthUnitTable* ImageViewWindow::RulerMenuUnits() const {
  return context_.edition.switches.ascom ? nullptr : &context_.measure.units;
}

std::uint32_t ImageViewWindow::EndPointStyle() const { return context_.settings.endPoint; }

void ImageViewWindow::SetEndPointStyle(std::uint32_t style) {
  context_.settings.endPoint = style > 1 ? 0 : style;
  Refresh(false);
}

void ImageViewWindow::SetMouseMode(MouseMode mode) {
  if (HasCapture()) ReleaseMouse();
  mouse_.SetMode(mode);
  context_.view.lastMouseMode = mode;
  input_.ForgetCursor();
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
  const std::optional<FloatRect>& roi = mouse_.roi;
  if (countHooks_.roiSwitch && roi) rect = count::SegmentationCount::Rect{roi->left, roi->top, roi->right, roi->bottom};
  segmentation_->Recount(rect);
  // Another count: the ids the pane had selected name other objects now.
  RefreshSegmentation(true);
  // The switch is on but there is nothing to keep to: the user is to draw the rectangle.
  if (countHooks_.roiSwitch && !roi && mouse_.mode != MouseMode::ImageSelect) SetMouseMode(MouseMode::ImageSelect);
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
  // The history may share the picture: the new header goes into a block of the view's own.
  if (!image_.MakeOwn()) return false;
  image_.SetHeader(h);
  SetImageModified(true);
  Refresh();
  return true;
}

std::array<wxString, 6> ImageViewWindow::StatusTexts() const {
  ViewStatus s;
  // A picture still being made live is described like an image.
  s.hasImage = static_cast<bool>(image_);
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

namespace {

// The document window around a view, with the main window it belongs to (null when none).
std::pair<wxAuiMDIChildFrame*, wxAuiMDIParentFrame*> DocumentWindowOf(const wxWindow& view) {
  for (wxWindow* w = view.GetParent(); w; w = w->GetParent())
    if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(w)) return {child, child->GetMDIParentFrame()};
  return {nullptr, nullptr};
}

}  // namespace

bool ImageViewWindow::IsActiveView() const {
  const auto [child, parent] = DocumentWindowOf(*this);
  return parent && parent->GetActiveChild() == child;
}

bool ImageViewWindow::InInactiveWindow() const {
  const auto [child, parent] = DocumentWindowOf(*this);
  return parent && parent->GetActiveChild() != child;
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
  painter_.ClientResized();
  NotifyOrigin();
  Refresh();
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
  if (countHooks_.dialogOpen && countHooks_.closeAutomatic) std::function<void()>(countHooks_.closeAutomatic)();
  // Copied first: closing the window clears the hook it is called through.
  if (countHooks_.manual && countHooks_.closeManual) std::function<void()>(countHooks_.closeManual)();
  if (events_.closeGreyCalibration) events_.closeGreyCalibration();
}

void ImageViewWindow::ResetLiveOverlays() {
  CloseToolWindows();
  input_.CancelDrag();
  SetRoi(std::nullopt);
}

void CloseViewToolWindows(AppContext& context) {
  // Copied: a closing window may not change the lists, but a view's hooks may reach them.
  std::vector<ScopeView*> views = context.view.views.All();
  const std::vector<ScopeView*>& live = context.view.liveViews.All();
  views.insert(views.end(), live.begin(), live.end());
  for (ScopeView* v : views)
    if (auto* view = dynamic_cast<ImageViewWindow*>(v)) view->CloseToolWindows();
}

}  // namespace lumavist::view
