// The image view window: one picture (a packed image) scrolled and zoomed in a client
// area, painted through a device context or a graphics context, with the zoom keys, wheel,
// middle button and gestures. The arithmetic lives in zoom.h, view_geometry.h and
// display_copy.h; this class holds the state and answers the toolkit's events.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <wx/scrolwin.h>

#include "context/counting.h"
#include "view/count_classes.h"
#include "view/manual_count_marks.h"
#include "image/packed_dib.h"
#include "measure/dialogs/calibrate_dialog.h"
#include "measure/measurement_set.h"
#include "measure/panes/list_exports.h"
#include "measure/tools/drawing_tools.h"
#include "processing/curve.h"
#include "processing/filter_sheet_model.h"
#include "processing/geometry_commands.h"
#include "processing/pseudo_color.h"
#include "processing/image_kernels.h"
#include "processing/preview_commands.h"
#include "processing/profile_sampling.h"
#include "ravek/ravek.h"
#include "undo/undo_history.h"
#include "view/display_copy.h"
#include "viewstate/grid.h"
#include "viewstate/image_view.h"
#include "view/mouse_machine.h"
#include "view/view_commands.h"
#include "view/view_events.h"
#include "viewstate/prompt_save_view.h"
#include "view/view_geometry.h"
#include "view/view_history.h"
#include "view/view_input.h"
#include "view/view_painter.h"
#include "view/view_tool_window.h"
#include "view/zoom.h"
#include "viewfile/view_file.h"
#include "image/image_info.h"

class wxGraphicsContext;
class wxMemoryDC;

namespace vondra {
class ICam;
}
namespace lumavist::compose {
class CDialogColorComposite;
struct CompositeSetup;
struct CameraExposure;
}  // namespace lumavist::compose

namespace lumavist {
struct AppContext;
}

namespace lumavist::view {

// View kinds of the image windows: image, live camera, playback, SER, live stitching,
// live focus stacking.
enum class ViewKind : std::int32_t { Image = 0, Live = 1, Playback = 2, Ser = 3, Stitch = 4, FocusStack = 5 };

// Status pane of the unit indicator (set with the view's panes).
inline constexpr std::int32_t kUnitIndicatorPane = 31259;

// A live camera's exposure, for the live colour composite: reads the automatic-exposure
// state and, with it off, time and gain (false on failure; what is not read stays); sets
// it back, time and gain clamped to the camera's ranges.
bool ReadCameraExposure(vondra::ICam& camera, compose::CameraExposure& exposure);
void SetCameraExposure(vondra::ICam& camera, const compose::CameraExposure& exposure);

class ImageViewWindow;
// What the composition front ends take from a view: the view, its path and its image (by
// address, so they see later changes), with the resolution in pixels per metre.
struct CompositeSource {
  ImageViewWindow* view = nullptr;
  const wxString* path = nullptr;
  image::PackedDib* image = nullptr;
  double resolution = 0;
};
// What the compare window takes: a live view is marked live and gives no image.
struct CompareSource {
  ImageViewWindow* view = nullptr;
  const wxString* path = nullptr;
  image::PackedDib* image = nullptr;
  bool live = false;
};

// The window implements the faces its pieces see (painter and overlays, input, history,
// tool window) privately: the pieces know those faces only.
class ImageViewWindow final : public wxScrolled<wxWindow>,
                              public ScopeView,
                              public PromptSaveView,
                              public measure::CalibrationView,
                              private PaintedView,
                              private InputView,
                              private HistoryView,
                              private ToolView {
 public:
  // Takes the document; an empty one makes a view without a picture.
  ImageViewWindow(wxWindow* parent, AppContext& context, image::PackedDib document, const wxString& path,
                  wxWindowID id = wxID_ANY, ViewKind kind = ViewKind::Image);
  ~ImageViewWindow() override;

  // ScopeView.
  // Empty while the view has no file: an untitled or named picture matches no path.
  wxString Path() const override { return file_.hasFile || file_.isUrl ? file_.path : wxString(); }
  void ActivateFrame() override;
  bool NeedsSaving() const override;

  // PromptSaveView. Live kinds hold no image of their own and never need saving.
  std::int32_t HeldKind() const override { return static_cast<std::int32_t>(kind_); }
  std::uint32_t StateWord() const override;
  bool HasMeasurementObjects() const override { return file_.layerCount > 0; }
  bool Save() override { return events_.save && events_.save(); }
  bool SaveForBatch() override { return events_.saveBatch ? events_.saveBatch() : Save(); }
  bool HasOwnFile() const override { return file_.hasFile; }
  wxString DisplayName() const override { return viewfile::TitleName(file_); }
  std::uint32_t UntitledNumber() const override { return file_.untitledNumber; }
  bool SaveAutoNamed(const wxString& folder, std::uint32_t number) override {
    return events_.saveNamed && events_.saveNamed(folder, number);
  }

  ViewKind Kind() const { return kind_; }
  // Live kinds show the capture engine's picture; the image kinds their own image.
  bool IsLiveKind() const override { return kind_ == ViewKind::Live || kind_ == ViewKind::Playback; }
  // While a live inset is set the image is still being made: it is not offered as an image.
  bool HasImage() const override { return image_ && !liveInset_; }
  // A picture to show: the image, or for live kinds a capture with a picture size.
  bool HasPicture() const override;
  // Live kinds: the capture engine's session that draws the picture, and the live picture
  // size; null detaches it.
  void AttachCapture(RavekCapture* capture, PixelSize liveSize);
  RavekCapture* LiveCapture() const override { return capture_; }
  // Live kinds: the live picture's size as shown (0 x 0 without a capture).
  PixelSize LivePictureSize() const { return liveSize_; }
  std::uint32_t FailedLiveDraws() const { return painter_.FailedLiveDraws(); }
  // Live kinds, and image windows a live camera feeds (live stitching): what is drawn over
  // the picture on each path, given the picture's rectangle in client pixels.
  using LiveOverlayPainter = ViewLiveOverlayPainter;
  void SetLiveOverlayPainter(LiveOverlayPainter painter) { liveOverlay_ = std::move(painter); }
  // Live kinds: the camera rectangles the mouse moves, kept by the live window.
  using LiveOverlayHooks = ViewLiveOverlayHooks;
  void SetLiveOverlayHooks(LiveOverlayHooks hooks) { overlayHooks_ = std::move(hooks); }
  // Image kinds: a picture that lives elsewhere (live stitching's canvas, in the stitcher)
  // while the view holds no image: the view has a picture of this size, which the live
  // overlay painter draws; an empty size, or an image put in, ends it.
  void SetStandInPicture(PixelSize size);
  // Image kinds: a live picture drawn over the image (null: none); the caller keeps it and
  // clears it before it goes.
  void SetLiveInset(ViewLiveInset* inset);
  ViewLiveInset* LiveInset() const override { return liveInset_; }
  // The shown picture's rectangle in client pixels (scrolling applied).
  IntRect PictureClientRect() const override;
  // Repaints asked for after failed live draws before waiting for the next frame.
  static constexpr std::uint32_t kLiveDrawRetries = ViewPainter::kLiveDrawRetries;
  // An image that may be edited: there is one, the view is not a SER view, no automatic
  // count runs on it and neither counting window (manual or automatic) is attached to it.
  bool CanEditImage() const {
    return HasImage() && kind_ != ViewKind::Ser && !segmentation_ && !countHooks_.manual && !countHooks_.dialogOpen;
  }
  // The Image and Process menu commands built on the command frame (Gray Scale, Invert,
  // flips, rotations, Auto Level and Contrast, Crop, Extract and Filter Color): whether one
  // is enabled, and running it. False when the image did not change.
  bool ImageCommandEnabled(std::int32_t id) const;
  bool RunImageCommand(std::int32_t id);
  // Extract Color and Filter Color with the channel the colour dialog gave.
  bool RunChannelCommand(std::int32_t id, processing::Channel channel);
  // A previewing adjustment (Color, HMS, Brightness/Contrast, Gamma, Range, Binary): its
  // slider dialog previews on this image; OK records one entry. `runDialog` stands in for
  // the modal dialog (true for OK); empty runs the dialog.
  bool RunPreviewCommand(std::int32_t id, const std::function<bool(processing::PreviewSession&)>& runDialog = {});
  // Pseudo Color: its dialog previews from its own copy of this image; OK records one entry.
  // `runDialog` stands in for the modal dialog (true for OK); empty runs the dialog.
  bool RunPseudoColorCommand(const std::function<bool(processing::PseudoColorSession&)>& runDialog = {});
  // Curve: its dialog previews finished edits on this image; Apply and OK record entries.
  bool RunCurveCommand(const std::function<bool(processing::CurveSession&)>& runDialog = {});
  // Rotate Arbitrary (asks the angle) and Image Size; `ask` stands in for their dialogs.
  bool RunRotateArbitraryCommand(const std::function<bool(processing::RotateChoice&)>& ask = {});
  bool RunImageSizeCommand(const std::function<bool(processing::ScaleForm&)>& ask = {});
  // Filters: the filter sheet on this image; each applied step is an undo entry. `runSheet`
  // stands in for the modal sheet (true: report the change).
  bool RunFilterCommand(const std::function<bool(processing::FilterSheetModel&)>& runSheet = {});
  // Color Quantize; `ask` stands in for its bit-count dialog.
  bool RunColorQuantizeCommand(const std::function<bool(std::uint32_t& bits)>& ask = {});
  // The enhancement commands that run an operation directly (and White Balance on the
  // selection); an image outside a command's rule may be refused with a message.
  bool EnhanceCommandEnabled(std::int32_t id) const;
  // The previewing ones run their slider dialog; `runDialog` stands in for it (true for OK).
  bool RunEnhanceCommand(std::int32_t id, const std::function<bool(processing::PreviewSession&)>& runDialog = {});
  // The graph commands: Histogram, Profile and Surface Plot.
  bool GraphCommandEnabled(std::int32_t id) const;
  bool RunGraphCommand(std::int32_t id);
  // Exactly one selected object of the current layer, and a line or an outline.
  bool HasProfileLine() const;
  // The colours along the profile line: -1 without one, 0 without samples, else the largest
  // value a sample can have (from the still image, or the live picture through the engine).
  std::int32_t SampleProfile(std::vector<processing::ProfileSample>& samples) const;
  // Dyeing: a still image tinted by a chosen colour (one undo entry), or every live frame
  // through the engine's frame hook, switched off by the same command. `colour` stands in
  // for the colour dialog (red | green << 8 | blue << 16).
  bool DyeCommandEnabled() const;
  bool RunDyeCommand(std::optional<std::int32_t> colour = std::nullopt);
  std::int32_t LiveDyeColour() const { return dye_.load(); }
  // Color Composite: every open image of this one's size that the composite can take opens
  // in the colour composite dialog; a live view opens the live composite over its frames
  // (ending its own dye). Not while a composite is open.
  bool CompositeCommandEnabled() const;
  bool RunCompositeCommand();
  // The colour composite of images over `views`, in their order: each image the composite
  // takes that has the first taken one's size becomes a channel, and its window refuses to
  // close until the composite does. False while a composite is open, when nothing was taken
  // or when the window could not be made (then nothing is locked).
  static bool OpenImageComposite(AppContext& context, wxWindow* owner, const std::vector<ImageViewWindow*>& views);
  // Whether a colour composite (of images or of a live picture) or a live dye window is open.
  static bool CompositeWindowOpen(const AppContext& context);
  // The live composite that follows this view's capture; null when none does.
  compose::CDialogColorComposite* LiveComposite() const;
  // The histogram pane follows the active view: its counts (still pictures), or cleared.
  void UpdateHistogramPane(bool active) override;
  // The histogram pane stops following this view's camera (before the session ends).
  void ReleaseHistogramCamera();
  // The profile dialog follows this view: read it again.
  void RefreshProfileIfShown();
  // Crop to the selection: the selection ends; the image origin grows by the corner.
  bool CropCommand();
  // Measurements changed and worth a question: never in the astronomy edition; for a view
  // opened from a file only while its set has a layer.
  bool IsMeasurementModified() const;
  // A processed picture of the same width, height and bit count replaces the image's
  // header, palette and rows (the composite engine's results); false otherwise.
  bool ReplacePixels(const image::PackedDib& source);
  // Image modified (set for kinds 0, 4 and 5 only).
  bool IsImageModified() const { return file_.imageModified; }
  void ClearModified() { SetImageModified(false); }
  // Sets the flag for kinds 0, 4 and 5; the title follows when it changed.
  void SetImageModified(bool modified);
  // The file behind the view and the image information its reader filled. Whoever
  // changes the path or a flag calls FileChanged so the title follows.
  viewfile::ViewFile& File() override { return file_; }
  const viewfile::ViewFile& File() const { return file_; }
  image::ImageInfo& Info() { return info_; }
  void FileChanged() override;
  // The image as Save writes it (a palette count may be completed). Every save takes it
  // here, so the file's measurement blob is made current with the set first.
  image::PackedDib& ImageForSave();
  // The shown picture's block for a reader to refill with the next frame before it hands
  // it back through ReplaceImage: only a SER view's, whose picture nobody edits; else null.
  image::PackedDib* RecyclableImage() { return kind_ == ViewKind::Ser && image_ ? &image_ : nullptr; }
  // Pixels per metre; 0 uncalibrated.
  double Resolution() const override { return resolution_; }
  // Ignored without an image or when it differs by less than 2^-52; marks the image modified.
  bool SetResolution(double pixelsPerMetre);
  // The calibration a file carried in its measurements becomes the view's; the image
  // stays unmodified. Below 2^-52 the set takes the view's instead.
  void TakeOpenedResolution();
  // The name the calibration is known by (a magnification entry's), cut to what the
  // measurement set keeps.
  void SetCalibrationName(const wxString& name);
  // The set was filled from elsewhere (the live view's objects carried into a capture):
  // the next save writes it, and objects carried in count as unsaved.
  void MeasurementsCarriedIn();
  // Live views: the shown picture's pixels per metre from the live calibration (0: none);
  // the grid follows it (the page's rulers take it from Resolution()).
  void SetLiveResolution(double pixelsPerMetre);
  // The engine's mean luminance and focus total of the last live draw, measured only while
  // asked for (a whole-frame pass per draw).
  void SetLiveMeasures(bool on) { painter_.SetLiveMeasures(on); }
  std::uint32_t LiveLuminance() const { return painter_.LiveRecord().luminance; }
  std::uint64_t LiveFocusTotal() const { return painter_.LiveRecord().focusTotal; }
  // Both header resolutions of the image take `value`; false when unchanged or without an image.
  bool SetHeaderDpiResolution(std::int32_t value);
  const image::PackedDib& Image() const override { return image_; }
  // The grey-calibration rectangle: the centre third of an opened or attached image.
  const viewfile::GreyRect& GreyCalibrationRect() const { return greyRect_; }
  void SetGreyCalibrationRect(const viewfile::GreyRect& rect) { greyRect_ = rect; }
  PixelSize ImageSize() const override;
  PixelSize DisplaySize() const override { return ScaledSize(ImageSize(), zoom_); }

  ZoomFraction Zoom() const override { return zoom_; }
  // Shows another picture in place of the current one (the next frame of a sequence);
  // the zoom stays. An invalid image leaves the view without a picture.
  void ReplaceImage(image::PackedDib image);
  // Clamped; keeps the picture's centre in place.
  void SetZoom(ZoomFraction z);
  void FitZoom(FitMode mode) override;
  // A negative percent is a fit mode. Nothing without a picture.
  void SetZoomPercent(std::int32_t percent) override;
  // Actual Size is offered for an image shown at another zoom than 1/1, and for a live
  // picture while the engine delivers pictures; its key obeys the same rule.
  bool ActualSizeEnabled() const override;
  // Zoom In / Zoom Out through the steps, keeping the point under the window centre.
  bool ZoomStep(bool zoomIn) override;

  IntRect GetImageRect() const override;
  IntPoint ScrollPosition() const override;
  bool ClientCentreToImage(IntPoint& out) const;
  void CentreOnImagePoint(IntPoint point);
  void ScrollByDelta(std::int32_t dx, std::int32_t dy) override;

  DrawPath GetDrawPath() const { return painter_.Path(); }
  void SetDrawPath(DrawPath path);
  void SetInterpolation(std::int32_t mode);
  const DisplayCopy& CurrentDisplayCopy() const { return painter_.Copy(); }
  // Bitmaps the painter has made for its picture (either path): one for each new size.
  std::uint32_t PaintBitmapsMade() const { return painter_.Buffer().BitmapsMade(); }

  GridState& Grid() { return grid_; }
  const GridState& Grid() const override { return grid_; }
  void SetGridMode(GridMode mode);
  // Grid mode 3 with the one repeating record, stored.
  void SetDividedGrid(const GuideLine& record);
  const GridPresets& GridPresetsOfProgram() const;
  // The program's length units (the rulers' unit menu).
  const measure::LengthUnitTable& LengthUnits() const;
  // The length units for the rulers' menu: the microscope edition only.
  const measure::LengthUnitTable* RulerMenuUnits() const;
  // Applies preset `index` of the program's list; false for an index beyond it.
  bool ApplyGridPreset(std::size_t index);
  // Merge to Image: an editable 24-bit or deep-colour image, in grid mode 1, or in mode 2
  // or 3 with guide lines.
  bool CanMergeGrid() const;
  // Burns the grid into the image (the automatic grid at its on-screen spacing taken as
  // image pixels, or the guide lines at their image positions), with an undo entry; false
  // when nothing was painted.
  bool MergeGridToImage();

  // Guides dragged from the rulers (screen coordinates on the moving axis).
  std::vector<std::int32_t> GuideScreenPositions(bool vertical) const;
  std::optional<std::size_t> GuideAt(std::size_t ordinal, bool vertical) const;
  void BeginGuideDrag(std::int32_t screen, bool vertical);
  void TrackGuideDrag(std::int32_t screen, bool vertical);
  void PlaceGuide(std::int32_t screen, std::optional<std::size_t> index, bool vertical);
  bool IsDraggingGuide() const { return guideDrag_.has_value(); }

  MouseMode GetMouseMode() const { return mouse_.mode; }
  void SetMouseMode(MouseMode mode);
  // The ROI in image pixels, when set.
  std::optional<FloatRect> Roi() const { return mouse_.roi; }
  void SetRoi(std::optional<FloatRect> roi);
  // The view's running segmentation (none: the ROI changes recount nothing).
  void SetSegmentation(std::unique_ptr<count::SegmentationCount> segmentation) {
    segmentation_ = std::move(segmentation);
  }
  bool IsActiveView() const;
  bool InInactiveWindow() const override;
  bool HasSegmentation() const { return segmentation_ != nullptr; }
  count::SegmentationCount* Segmentation() const override { return segmentation_.get(); }
  // Draws the count's current result into the image and repaints.
  void RenderSegmentation();
  // An automatic count of the image through the program's segmentation engine, with an
  // undo entry of its own ("ids_objcount"); nothing while one runs, without an image or
  // when the engine starts none. False when no count started.
  bool StartSegmentation();
  // Ends a running count, or one set aside by undo: the history loses the count's entries,
  // the count windows and the result list follow. Also right for a view without a count.
  void ClearSegmentation() override;
  void SetSegmentationAside() override;
  void ResumeSegmentation() override;
  void DropSegmentationSetAside() override;
  // The count's labels and results shown again (the result pane's selection dropped first
  // when asked).
  void RefreshSegmentation(bool clearSelection) override;
  // Ids of the count objects selected in the result pane.
  std::vector<std::int32_t>& SelectedCountObjects() { return selectedCountObjects_; }
  // The counting windows attached to the view (count_hooks.h).
  using CountHooks = ViewCountHooks;
  CountHooks& Counting() override { return countHooks_; }
  const CountHooks& Counting() const override { return countHooks_; }
  AppContext& Context() const override { return context_; }
  // The count result pane's split command; the mode commands turn it off.
  void SetSplitMode(bool on) { mouse_.splitMode = on; }
  bool SplitMode() const { return mouse_.splitMode; }
  // The image's offset against the coordinates it was opened with (a crop moves it). Undo
  // entries carry it; an undo step to another origin moves the measurements along.
  undo::ImageOrigin ImageOrigin() const override { return origin_; }
  void SetImageOrigin(undo::ImageOrigin origin) override { origin_ = origin; }
  // A colour-composite job writes into this view: its window refuses to close meanwhile.
  void SetCompositeLock(bool on) { compositeLock_ = on; }
  bool IsCompositeLocked() const { return compositeLock_; }
  // Counts again inside the ROI (the whole image without one) and repaints; nothing
  // without a segmentation.
  void RecountInRoi() override;
  // Whether the buffered pass with overlays is needed (ROI, grid, guides).
  bool NeedsOverlayPass() const override;

  // Texts of the status panes 149, 152, 154, 156, 158 and 283.
  std::array<wxString, 6> StatusTexts() const;
  // The unit indicator text of pane 31259.
  wxString UnitIndicator() const;
  // Puts the texts into the main frame's panes when this view's window is the active one.
  void PushStatus();
  // A 24-bit image's source for composition; none for other images and without one.
  std::optional<CompositeSource> GetCompositeSource();
  // Live views always; others with an image.
  std::optional<CompareSource> GetCompareSource();
  // The view became the active one: the undo pane shows its history, the measurement panes
  // its set, the live flag and the status texts follow it.
  void OnActivateView();

  // What a paint of the current path draws, into a memory DC of the client size (the
  // pixels a paint puts on the screen).
  void PaintInto(wxMemoryDC& dc) { painter_.PaintInto(dc); }

  ViewEvents& Events() override { return events_; }

  // The calibration dialog on this view with its line (raised when already open); nothing
  // without a picture.
  void OpenCalibration();
  // Calibrate is offered with a picture (a live view's capture, an image view's image) whose
  // rectangle is not empty, while no calibration dialog is open.
  bool CanCalibrate() const { return HasPicture() && !GetImageRect().IsEmpty() && !calibrateDialog_; }
  // The next OpenCalibration calibrates this objective instead of the magnification table.
  void SetObjectiveCalibration(std::optional<measure::ObjectiveCalibration> objective) {
    objectiveCalibration_ = std::move(objective);
  }
  measure::CalibrateDialog* CalibrationDialog() const override { return calibrateDialog_; }
  // Before a live window opens another source: the calibration dialog closes (unless it
  // shows a message box) and a reticle mouse mode ends in Track.
  void CloseCompanionWindows();
  // Before a counting or calibration window opens on any view: this view's calibration
  // dialog (unless it shows a message box), its counting windows and its grey calibration
  // close, except while a count runs a modal dialog for the view (its count-interaction flag
  // is clear).
  void CloseToolWindows();
  // The live picture's size, region, binning or rotation changed: what was drawn on the old
  // picture would frame other pixels. The selection and a drag end, the calibration and
  // automatic-count windows close as above, and a count counts the whole picture again.
  void ResetLiveOverlays();
  const CalibrationLine& CalibrationLineInImage() const { return mouse_.calibration; }
  // The mouse state machine and the facts it decides on now.
  const MouseMachine& Mouse() const override { return mouse_; }
  MouseFacts CurrentMouseFacts() const { return input_.CurrentFacts(); }
  // The facts with the live rectangles loaded into the state machine.
  MouseFacts PrepareMouse() { return input_.Prepare(); }
  // Measure mode with `kind`: Object Select (1) only with a layer, which it makes current;
  // false without a picture or when refused.
  bool SetMeasureKind(std::int32_t kind) override;
  // A set event of this view's measurements handed back by the application: a change of
  // the current layer ends the modes that no longer fit.
  void OnMeasurementEvent(std::int32_t event) override;
  // Resamples the line profile when its dialog is shown on this view; tests replace it.
  std::function<void()> refreshLineProfile;
  // Message 1144: every set's tools drop what they build and a drag ends without its point.
  void AbandonDrawing() override { input_.AbandonDrawing(); }
  std::int32_t CurrentMeasureKind() const override;
  // Command 32000 + i: the object-to-object kind on user object type i (nothing when the
  // list is shorter), then Measure mode.
  bool CustomObjectCommand(std::int32_t id);
  // The Custom popup's entries for this view.
  std::vector<ObjectTypeItem> CustomObjectItems() const;
  // Mode commands: Track, Pipette, Image Select (which also drops the ROI), Select All and
  // Select None, with their enable and check rules by command id.
  void ModeCommand(MouseMode mode);
  void SelectAllCommand();
  void SelectNoneCommand();
  CommandState ModeCommandState(std::int32_t id) const;
  KindFacts CurrentKindFacts() const;
  // Drawing order of the current layer (30950..30953) and whether it may change.
  void OrderCommand(std::int32_t id);
  // A scale bar at the image point under the window centre, then Object Select.
  bool ScaleBarCommand();
  // The image point under the client centre (scroll included).
  IntPoint ClientCentreImagePoint() const;
  bool CanReorder() const;
  // Layer menu: the facts of its rules, Combine and Uncombine (more than one selected
  // object), and the measurement file's import (the view's resolution kept) and export.
  LayerFacts CurrentLayerFacts() const;
  bool CombineCommand(bool combine);
  bool ImportMeasurements(const wxString& path);
  bool ExportMeasurements(const wxString& path) const;
  // The session's questions and refusals become message boxes unless someone answers them.
  void EnsureMeasurePrompt();
  // Edit commands: cut, copy, paste and delete (Shift: without asking).
  EditFacts CurrentEditFacts() const;
  bool EditCut();
  bool EditCopy();
  bool EditPaste();
  bool EditDelete(bool shift);
  // SER windows answer Delete themselves (the frame of the file).
  std::function<bool()> serDelete;
  std::function<std::int32_t()> serFrameCount;  // -1: no file open
  // Esc and message 1144: ends a drag without applying the last point.
  void CancelMouseDrag() { input_.CancelDrag(); }
  // The client point of the pointer crosshair while one is drawn.
  std::optional<IntPoint> Crosshair() const { return mouse_.crosshair; }
  // measure::CalibrationView.
  bool TakesResolution() const override;
  void ApplyResolution(double pixelsPerMetre) override;
  void RefreshCalibrationLine() override { Refresh(false); }
  std::uint32_t EndPointStyle() const override;
  void SetEndPointStyle(std::uint32_t style) override;
  void CalibrateDialogClosed() override;
  void SetShowingMessage(bool on) override { showingMessage_ = on; }
  // The measurements drawn on this view; in the session's set list while the view lives.
  measure::MeasurementSet& Measurements() { return *measurements_; }
  // Appends one table for a report: the list rows of every layer, in order, and whether
  // lengths are calibrated.
  void CollectMeasurementRows(std::vector<measure::ListTable>& tables);
  std::uint32_t DrawCount() const { return painter_.DrawCount(); }

 private:
  // The faces of the pieces (view_surface.h and the pieces' headers).
  wxScrolled<wxWindow>& Canvas() override { return *this; }
  measure::MeasurementSet* MeasurementsIfAny() override { return measurements_.get(); }
  const measure::MeasurementSet* MeasurementsIfAny() const override { return measurements_.get(); }
  std::optional<GuideDrag> DraggedGuide() const override { return guideDrag_; }
  PixelSize LiveSize() const override { return liveSize_; }
  const LiveOverlayPainter& LiveOverlay() const override { return liveOverlay_; }
  const LiveOverlayHooks& CameraRectHooks() const override { return overlayHooks_; }
  MouseMachine& MouseState() override { return mouse_; }
  const std::function<void()>& LineProfileRefresh() const override { return refreshLineProfile; }
  image::PackedDib& EditedImage() override { return image_; }
  undo::UndoOwner HistoryOwner() override { return this; }
  void TakeHistoryImage(image::PackedDib image) override;
  void HistoryImageShown() override;
  void MeasurementsShownAgain() override;
  bool MeasurementEditUnderWay() const override;
  void ForgetCursor() override { input_.ForgetCursor(); }
  measure::ViewHandle& MeasureHandle() override { return measureHandle_; }
  measure::ToolWindow& ToolTarget() override { return toolWindow_; }

  // Measure mode's input to the tool of the current kind.
  measure::ToolInput Tools() override { return toolWindow_.Input(); }
  measure::DrawingTools& DrawingTools() override { return toolWindow_.DrawingTools(); }
  void NotifyGridChanged();
  // Units per metre of the current length unit; 0 for the pixel unit.
  double CurrentUnitRatio() const override;
  void StatusChanged() override;
  std::int32_t ToClient(std::int32_t screen, bool vertical) const;
  void OnSize(wxSizeEvent& event);
  void OnScrollChanged() override;
  void ApplyDisplaySize();
  // The ROI after the picture changed size: clamped into it, dropped when it collapses;
  // the count follows.
  void ClampRoiToPicture();
  void NotifyOrigin();
  void DropCachedCopies() override;
  // The view as the image commands edit it, and its repaint after a preview.
  processing::CommandTarget CommandTargetOfView();
  void RedrawAfterPreview();
  // After a command: the size changed (display size, measurement bounds), and the pixels
  // changed (cached copies dropped, marked modified, intensities, redraw).
  void ImageLayoutChanged();
  void ImageEdited();
  // A step refused for want of memory for its picture: the user is told, nothing changed.
  void StepOutOfMemory();
  // The step through processing::ChangePicture; no memory for its picture is told.
  bool ChangeImage(const std::function<bool(image::PackedDib&)>& step);
  bool RunFramedCommand(std::int32_t id, const wxString& undoName,
                        const std::function<bool(image::PackedDib&)>& kernel);
  // The set's image size and resolution follow the picture's.
  void SyncMeasurementImage();
  // Keeps the file's blob and layer count in step with the set (its change callback).
  void StoreMeasurementBlob();
  // The shape of the single selected object when it is a line or an outline.
  bool ProfileShape(measure::ShapeInfo& shape) const;
  // The set drawn over the picture, its zoom and scroll kept to the view's.
  void PrepareMeasurementView() override;

  AppContext& context_;
  ViewKind kind_;
  image::PackedDib image_;
  undo::ImageOrigin origin_;
  viewfile::ViewFile file_;
  image::ImageInfo info_;
  viewfile::GreyRect greyRect_;
  ZoomFraction zoom_{1, 1};
  GridState grid_;
  ViewEvents events_;
  IntPoint lastScroll_{-1, -1};
  double resolution_ = 0;
  RavekCapture* capture_ = nullptr;
  // The live dye colour the engine's thread reads with every frame; -1 when no dye is on.
  std::atomic<std::int32_t> dye_{-1};
  void StopLiveDye();
  bool RunLiveCompositeCommand();
  void CloseLiveComposite();
  static compose::CompositeSetup CompositeSetupFor(const AppContext& context, wxWindow* owner);
  PixelSize liveSize_;
  LiveOverlayPainter liveOverlay_;
  LiveOverlayHooks overlayHooks_;
  ViewLiveInset* liveInset_ = nullptr;
  PixelSize standIn_;  // a picture drawn by its feeder, while image_ is empty
  std::unique_ptr<count::SegmentationCount> segmentation_;
  // The count while the history stands before its start (Redo brings it back).
  std::unique_ptr<count::SegmentationCount> segmentationAside_;
  // The count windows and lists after the count ended.
  void CountEnded();
  std::vector<std::int32_t> selectedCountObjects_;
  CountHooks countHooks_;
  bool compositeLock_ = false;
  measure::CalibrateDialog* calibrateDialog_ = nullptr;
  std::optional<measure::ObjectiveCalibration> objectiveCalibration_;
  bool showingMessage_ = false;
  // Mouse mode, ROI, calibration line and every drag.
  MouseMachine mouse_;
  // Document coordinate of a guide being dragged and its direction.
  std::optional<GuideDrag> guideDrag_;
  ViewMeasureHandle measureHandle_{*this};
  ViewToolWindow toolWindow_{*this};
  ViewPainter painter_{*this};
  ViewInput input_{*this};
  ViewHistory history_{*this};
  // Last: it goes first, while the window it repaints still exists.
  std::unique_ptr<measure::MeasurementSet> measurements_;
};

// CloseToolWindows on every open image view and live view.
void CloseViewToolWindows(AppContext& context);

}  // namespace lumavist::view
