// The live window's capture commands: Capture Image, Save As, Quick Save and the external
// program on the live picture, through a still where the source has a still path of its
// own (the engine's, or the network library's for a network camera that delivers its
// stills itself), and the picture made ready to save or to open in a new image window.
#include "frames/live_capture_commands.h"

#include <algorithm>
#include <filesystem>

#include <wx/aui/tabmdi.h>

#include "capture/capture_metadata.h"
#include "capture/roi_presets.h"
#include "context/app_context.h"
#include "frames/still_metadata.h"
#include "frames/child_frame.h"
#include "frames/view_report.h"
#include "frames/live_session.h"
#include "frames/live_window.h"
#include "image/image_info.h"
#include "measure/measurement.h"
#include "measure/measurement_blob.h"
#include "measure/measurement_set.h"
#include "platform/utf16.h"
#include "saving/raw_block.h"
#include "saving/save_job.h"
#include "settings/calibration.h"
#include "settings/mul_div.h"
#include "settings/profile.h"
#include "tarnelm/tarnelm.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/export_options_dialog.h"
#include "view/grid_merge.h"
#include "view/grid_overlay.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"
#include "view/render_overlays.h"
#include "viewfile/file_commands.h"
#include "saving/view_file_windows.h"
#include "viewfile/view_save.h"

namespace lumavist::frames {
namespace {

using CaptureFn = HRESULT (*)(void*, void*, TarnelmStillCallback, std::int32_t);
using GetDeviceFn = void* (*)(void*, void*);
using DfcFn = HRESULT (*)(void*, void*, std::int32_t, std::int32_t);

// Runs on the network library's thread: copies what it was given (the library's buffers
// are valid during the call only) and hands the copy to the window that asked. A window
// that closed meanwhile refuses the message and the copy goes with it.
std::int32_t NetworkStillCallback(void* context, const void* data, std::uint64_t length, const void* header,
                                  std::int32_t purpose) {
  // The message is posted even when the copy failed, then with a null payload and the same
  // purpose. A request that ended without any message would leave stillBusy_ set, since
  // HandleNetworkStill is what clears it for a network still.
  std::optional<NetworkStill> copy = CopyNetworkStill(data, length, header);
  std::unique_ptr<shell::MessagePayload> payload;
  if (copy) payload = std::make_unique<shell::ValuePayload<NetworkStill>>(std::move(*copy));
  return shell::PostOwnedMessage(context, kMsgNetworkStill, 0, std::move(payload), purpose);
}


// The raw block written to `path`: FITS in the astronomy edition (the stretch of a Save
// As choice, else the stored one), else DNG or RAW by the name.
bool WriteRawBlock(AppContext& context, const image::PackedDib& block, const capture::CaptureMetadata& metadata,
                   const std::filesystem::path& path, const viewfile::SaveAsChoice* choice) {
  if (context.edition.switches.ascom) {
    saving::FitsKeywordSource fits;
    fits.model = &context.capture.metadata;
    // Quick save passes a null choice, so it takes the stored stretch, or 1 without a profile. A
    // Save As choice counts only if the FITS extras were actually chosen in it.
    const int stretch = choice && choice->extras.fitsChosen ? static_cast<int>(choice->extras.fitsStretch)
                        : context.profile ? context.profile->GetInt("Settings", "FitsStretch", 1)
                                          : 1;
    // WriteCaptureFits reports success as 0, which is turned into the true that the callers
    // expect.
    return saving::WriteCaptureFits(block, metadata, fits, 0, stretch, path) == 0;
  }
  saving::RawSettings raw;
  raw.stretch = static_cast<std::uint32_t>(context.settings.rawStretch);
  raw.byteOrder = static_cast<std::uint32_t>(context.settings.rawByteOrder);
  raw.layout = context.settings.rawHeaderLayout;
  // Starts zeroed, so a quick save, which has no choice to copy from, hands over neither a format
  // id nor an option value.
  QuesselOptions options{};
  if (choice) {
    if (choice->hasOptions) viewfile::PutOptionValue(options, choice->option);
    options.formatId = choice->formatId;
  }
  saving::SaveImageEnvironment library;
  library.metadata = &context.capture.metadata;
  library.captureMono = !context.profile || context.profile->GetInt("Settings", "CaptureMono", 1) != 0;
  return saving::SaveRawOrDng(block, metadata, options, raw, path, library);
}

}  // namespace

LiveCaptureCommands::LiveCaptureCommands(LiveWindow& window, LiveSession& session, AppContext& context,
                                         const LiveFrameHost& host)
    : window_(window), session_(session), context_(context), host_(host) {}

// The two branches end at different times. SnapStill only places a request, and the window opens
// later from OnStillReady or HandleNetworkStill; CaptureImage grabs the preview frame and opens
// the window before it returns.
void LiveCaptureCommands::CaptureStill() {
  if (NetworkStillFlag() || StillGrabNeeded())
    SnapStill(kStillToWindow);
  else
    CaptureImage(false);
}

// Three things ask for a still: the engine reports one for this source, the host insists on it, or
// a raw capture is wanted that the preview cannot deliver. The network library's own stills are
// not covered here, so callers test NetworkStillFlag first.
bool LiveCaptureCommands::StillGrabNeeded() const {
  if (!session_.Capture()) return false;
  if (ravek_has_still(session_.Capture()) != 0 || (host_.stillGrabNeeded && host_.stillGrabNeeded())) return true;
  return CaptureFormat() == kCaptureRaw && MosaicOnlyWithStills();
}

bool LiveCaptureCommands::MosaicOnlyWithStills() const {
  // The engine keeps a camera-library camera's raw mosaic only with a still.
  return session_.Capture() && session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY && !ravek_can_grab(session_.Capture(), kCaptureRaw);
}

// The host's answer is accepted only between the two RGB constants, so kCaptureRaw must keep a
// value within that range to get through. Anything outside, or no host callback, falls back to
// kCaptureRgb24.
std::int32_t LiveCaptureCommands::CaptureFormat() const {
  const std::int32_t format = host_.captureFormat ? host_.captureFormat() : kCaptureRgb24;
  return format >= kCaptureRgb24 && format <= kCaptureRgb48 ? format : kCaptureRgb24;
}

// Requests a still and returns without a picture. stillBusy_ then stays set until the answer has
// been dealt with, and meanwhile further requests are dropped silently, as they are during a batch
// or a time lapse. The purpose travels with the request, so that the handler knows whether to open
// a window or to save.
void LiveCaptureCommands::SnapStill(LPARAM purpose) {
  if (!session_.Capture() || stillBusy_ || window_.BatchOn() || window_.TimeLapseRunning()) return;
  if (NetworkStillFlag()) {
    SnapNetworkStill(purpose);
    return;
  }
  if (!StillGrabNeeded()) return;
  // Set before the request, so that the state is already right however soon the answer comes.
  stillBusy_ = true;
  if (host_.paneState) host_.paneState(true, kPaneStillBusy);
  if (ravek_grab_still(session_.Capture(), CaptureFormat() == kCaptureRaw ? 1 : 0, static_cast<std::int32_t>(purpose))) {
    window_.RestartExposureCountdown();
    return;
  }
  // The engine refused, so no answer will come to clear the flag and it has to be taken back here.
  // Otherwise later stills and saves would be turned away.
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
}

// Stricter than the test for a capture: only camera-library and UVC sources qualify, and the
// engine must be previewing from a source and not be capturing at that moment. Playback is ruled
// out as well.
bool LiveCaptureCommands::CanBroadcast() const {
  if (window_.IsPlayback() || !session_.Capture() || stillBusy_ || window_.BatchOn() || window_.TimeLapseRunning()) return false;
  if (session_.Device().kind != RAVEK_KIND_CAMERA_LIBRARY && session_.Device().kind != RAVEK_KIND_UVC) return false;
  return ravek_fpreviewing(session_.Capture()) && ravek_fsource(session_.Capture()) && !ravek_fcapturing(session_.Capture());
}

bool LiveCaptureCommands::CanCaptureImage() const {
  if (!session_.Capture() || stillBusy_ || window_.BatchOn() || window_.TimeLapseRunning()) return false;
  const std::int32_t format = CaptureFormat();
  // A RAW capture is saved at once: it needs the camera's raw format.
  if (format == kCaptureRaw && !session_.LibraryCamera()) return false;
  const bool stillNeeded = StillGrabNeeded();
  // A UVC camera that needs a still is refused while the engine is capturing; this has to come
  // before the general still test below.
  if (session_.Device().kind == RAVEK_KIND_UVC && stillNeeded && ravek_fcapturing(session_.Capture())) return false;
  // The order of these answers matters. A camera-library camera that needs a still is accepted
  // without asking the engine, other kinds are put to ravek_can_grab_still, and without a still
  // the engine is asked about the format itself.
  if (session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY && stillNeeded) return true;
  if (stillNeeded) return ravek_can_grab_still(session_.Capture()) != 0;
  return ravek_can_grab(session_.Capture(), format) != 0;
}

// Takes everything the crop calculation needs in one go, so that the grab can work from a plain
// value. The result is empty without an engine, when the still size cannot be read, or when a side
// is zero or negative.
std::optional<GrabCropInput> LiveCaptureCommands::GrabInputs(bool still, std::int32_t format, bool crop) const {
  if (!session_.Capture()) return std::nullopt;
  GrabCropInput in;
  in.still = still;
  in.format = format;
  in.crop = crop;
  // The preview size is kept beside the size of the picture to be grabbed. The two are equal for a
  // preview grab but can differ for a still, while the region taken from the view below belongs to
  // the preview.
  in.liveWidth = LiveImageWidth(session_.Geometry());
  in.liveHeight = LiveImageHeight(session_.Geometry());
  if (still) {
    if (!ravek_still_size(session_.Capture(), &in.width, &in.height)) return std::nullopt;
  } else {
    in.width = in.liveWidth;
    in.height = in.liveHeight;
  }
  if (in.width <= 0 || in.height <= 0) return std::nullopt;
  if (const view::ImageViewWindow* v = window_.LiveView())
    if (const std::optional<view::FloatRect> roi = v->Roi()) in.viewRoi = std::array<float, 4>{roi->left, roi->top, roi->right, roi->bottom};
  // A still taken at another resolution than the preview is cut to that resolution's
  // default region preset.
  if (still && session_.LibraryCamera() && session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY && format != kCaptureRaw && context_.profile) {
    const std::optional<capture::CameraVideo> video = session_.LibraryCamera()->Video();
    const std::optional<std::uint32_t> stillIndex = session_.LibraryCamera()->StillIndex();
    const VondraModel* model = session_.LibraryCamera()->query_Model();
    // The resolutions are compared by index. When the still uses the preview's own index,
    // stillPreset stays unset and no preset is loaded.
    if (video && stillIndex && model && video->index != *stillIndex) {
      const capture::RoiPresetList presets = capture::LoadRoiPresets(*context_.profile, *model, *stillIndex, 1, 1);
      if (const capture::RoiPreset* p = capture::FirstDefaultPreset(presets))
        in.stillPreset = std::array<std::int32_t, 4>{p->left, p->top, p->right, p->bottom};
    }
  }
  return in;
}

// Zero stands for no stored print resolution; a negative stored value is raised to zero later, in
// GrabFromEngine.
std::int32_t LiveCaptureCommands::CaptureDpi() const {
  return context_.profile ? context_.profile->GetInt("Settings", "CaptureDPI", 0) : 0;
}

// The grab itself, on any thread: it reads nothing of the window, only the inputs taken
// on the window's thread.
// The grab itself, on any thread: it reads nothing of the window, only the inputs taken
// on the window's thread.
image::PackedDib GrabFromEngine(RavekCapture* capture, GrabCropInput in, std::int32_t dpi, RavekGrabInfo* info) {
  // Tried once before any memory is taken: inputs that give no rectangle end here with an empty
  // picture, and the same call further down can then be dereferenced without another test.
  if (!capture || !GrabCropRect(in)) return {};
  // Room for the picture either way round (a turned still).
  const std::int32_t bits = GrabBitsPerPixel(in.format);
  // DIB rows are rounded up to 4 bytes, so the two orientations can need different room. A 24-bit
  // picture of 5 by 2 takes 2 rows of 16 bytes, 32 in all, but turned it takes 5 rows of 8, which
  // is 40. The larger one is allocated.
  const std::size_t bytes = std::max(GrabRowBytes(bits, in.width) * static_cast<std::size_t>(in.height),
                                     GrabRowBytes(bits, in.height) * static_cast<std::size_t>(in.width));
  // The size is handed to the engine as 32 bits. A larger value would be cut by the cast below and
  // no longer match the buffer.
  if (bytes > 0xFFFFFFFFu) return {};
  image::PackedDib full = image::PackedDib::Allocate(image::kInfoHeaderSize + bytes);
  if (!full) return {};
  std::optional<GrabRect> rect = GrabCropRect(in);
  // Left and top are passed as they are, right and bottom as distances from the far edges: with a
  // width of 1920 and rect->right at 1800, the engine gets 120.
  if (!ravek_grab(capture, full.data(), info, static_cast<std::uint32_t>(bytes), in.format, in.still ? 1 : 0,
                  rect->left, rect->top, in.width - rect->right, in.height - rect->bottom))
    return {};
  image::BitmapInfoHeader h = full.Header();
  // The engine's picture decides: a size it changed since the geometry was read is cropped
  // as that size.
  if (h.biWidth != in.width || std::abs(h.biHeight) != in.height) {
    // The height of a top-down DIB is negative, so its absolute value is used. The rectangle was
    // worked out for the old size and must be computed again, or it could reach outside the
    // picture that actually came back.
    in.width = h.biWidth;
    in.height = std::abs(h.biHeight);
    rect = GrabCropRect(in);
    if (!rect) return {};
  }
  // A picture's header keeps its print resolution in dots per inch, as the writers, the DPI
  // dialog and a file read back have it: "CaptureDPI" goes in unchanged.
  h.biXPelsPerMeter = h.biYPelsPerMeter = std::max(dpi, 0);
  full.SetHeader(h);
  // A raw mosaic is returned whole whatever the rectangle says, and so is a picture that the
  // rectangle covers completely. Anything else goes through CropGrab.
  if (in.format == kCaptureRaw || (rect->left <= 0 && rect->top <= 0 && rect->right >= in.width && rect->bottom >= in.height))
    return full;
  return CropGrab(full, *rect);
}

// Runs inputs, grab and metadata one after the other on the caller's thread. On failure the
// picture is empty and `metadata` is left as it was; a null `metadata` skips collecting it.
// CaptureImage asks for the crop, while the save, copy and merge paths take the whole frame.
image::PackedDib LiveCaptureCommands::GrabImage(bool still, std::int32_t format, capture::CaptureMetadata* metadata,
                                        bool crop) {
  const std::optional<GrabCropInput> in = GrabInputs(still, format, crop);
  if (!in) return {};
  RavekGrabInfo info{};
  image::PackedDib picture = GrabFromEngine(session_.Capture(), *in, CaptureDpi(), &info);
  if (picture && metadata)
    *metadata = CollectStillMetadata(context_, session_.Capture(), StillSource{session_.Device().kind, session_.Device().family, session_.Device().name}, info, still);
  return picture;
}

// Draws into `picture` in place and returns the measurements that should travel beside it as data.
// The objects are either burnt in or returned, not both. For a still, and in the astronomy
// edition, the measurement part is skipped, so the blob comes back empty and only the grid may be
// drawn.
std::vector<std::uint8_t> LiveCaptureCommands::ApplyCaptureOverlays(image::PackedDib& picture, bool still) {
  std::vector<std::uint8_t> blob;
  view::ImageViewWindow* live = window_.LiveView();
  settings::Profile* profile = context_.profile.get();
  if (!live || !picture) return blob;
  const bool astronomy = context_.edition.switches.ascom;
  const measure::LengthUnitTable& units = context_.measure.units;
  // Index 0 is treated like one outside the table: both give a ratio of 0.0, so only later entries
  // supply a ratio of their own.
  const double unitRatio = units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())
                               ? units.units[static_cast<std::size_t>(units.current)].ratio
                               : 0.0;
  if (!still && !astronomy) {
    const std::int32_t mode = profile ? profile->GetInt("Settings", "CaptureWithMeasurement", 1) : 1;
    measure::MeasurementSet& set = live->Measurements();
    const bool deep = image::StorageBitsPerPixel(picture.Header().biBitCount) == 48;
    if (mode != 0) {
      // 1: the objects (the calibration alone without any); 2 and others: the calibration.
      blob = measure::CaptureMeasurementBlob(set, mode == 1, unitRatio, astronomy);
    } else if (!deep && set.CountObjects() > 0) {
      const std::int32_t height = std::abs(picture.Header().biHeight);
      view::ExportChoices choices = view::ReadExportChoices(profile);
      // Cancelling the question about the export choices only leaves the objects out. The capture
      // itself goes on, with the grid if that is switched on.
      bool go = true;
      if (view::ExportAsksFirst(profile)) {
        const std::optional<view::ExportChoices> asked = view::AskExportChoices(&window_.Window(), profile, height);
        go = asked.has_value();
        if (asked) choices = *asked;
      }
      if (go) {
        image::PackedDib burnt =
            view::RenderWithOverlays(picture, &set, view::ExportOptionsOf(choices, height),
                                     measure::LabelFont(context_.measure));
        // Replaced only when the rendering produced something, so a failed one leaves the grabbed
        // picture intact.
        if (burnt) picture = std::move(burnt);
      }
    }
  }
  // The grid, for every capture and both editions, when asked.
  if (profile && profile->GetInt("Settings", "CaptureWithGrid", 0) != 0 &&
      view::CanMergeGridInto(picture.Header().biBitCount)) {
    const view::GridState& grid = live->Grid();
    const std::uint32_t colour = context_.settings.gridColour;
    // An automatic grid has its offsets worked out afresh for the size of this picture, from the
    // live view's zoom and resolution. Manual and divided grids draw the lines stored in the grid
    // state, and nothing is drawn when that list is empty.
    if (grid.Mode() == view::GridMode::Auto) {
      const image::BitmapInfoHeader h = picture.Header();
      view::BurnGridOffsets(picture,
                            view::AutoGridOffsets({h.biWidth, std::abs(h.biHeight)}, live->Zoom(), live->Resolution(),
                                                  unitRatio, context_.startup.dpiY),
                            colour);
    } else if ((grid.Mode() == view::GridMode::Manual || grid.Mode() == view::GridMode::Divided) &&
               !grid.Lines().empty()) {
      // The scale is taken for the picture being captured, with `still` choosing the pair, because
      // a still's size can differ from that of the preview on which the lines were placed.
      const auto [first, second] = CaptureScalePair(session_.Geometry(), still);
      const double scale = astronomy ? 0.0
                                     : settings::CurrentCalibrationScale(context_.noseList.View(),
                                                                         context_.measure.magnifications.View(),
                                                                         first, second);
      view::DrawGridLines(picture, grid.Lines(), scale, colour);
    }
  }
  return blob;
}

// Gives the calibrated resolution for a preview grab or a still. Zero means no calibration, which
// is what the astronomy edition gets, and callers store or stamp the value only when it is
// positive.
double LiveCaptureCommands::GrabResolution(bool still) const {
  if (context_.edition.switches.ascom) return 0.0;
  const auto [first, second] = CaptureScalePair(session_.Geometry(), still);
  return settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View(), first,
                                           second);
}

// Grabs, draws the overlays and opens the result in a window of its own. A null result is not
// necessarily a failure: a raw capture also returns null after its save, because it opens no
// window.
view::ImageViewWindow* LiveCaptureCommands::CaptureImage(bool still) {
  capture::CaptureMetadata metadata{};
  const std::int32_t format = CaptureFormat();
  image::PackedDib picture = GrabImage(still, format, &metadata, true);
  if (!picture) return nullptr;
  if (format == kCaptureRaw) {
    // No window: the picture is saved under a name the user gives, then let go.
    SaveRawCapture(picture, metadata);
    return nullptr;
  }
  std::vector<std::uint8_t> blob = ApplyCaptureOverlays(picture, still);
  const double resolution = GrabResolution(still);
  // A frame grab opens at the live zoom; a still fits the window.
  std::optional<view::ZoomFraction> liveZoom;
  if (!still && window_.LiveView()) liveZoom = window_.LiveView()->Zoom();
  return OpenCaptureWindow(std::move(picture), metadata, blob, resolution, liveZoom);
}

// Opens the window first and fills it afterwards, so the picture is given away by the time the
// capture facts, measurements and calibration are attached. Both the frame grab path and the
// network still path end here.
view::ImageViewWindow* LiveCaptureCommands::OpenCaptureWindow(image::PackedDib picture, const capture::CaptureMetadata& metadata,
                                                      const std::vector<std::uint8_t>& blob, double resolution,
                                                      std::optional<view::ZoomFraction> zoom) {
  const bool activateNew = !context_.profile || context_.profile->GetInt("Settings", "FousNew", 1) != 0;
  auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(window_.Window().GetMDIParentFrame());
  if (!parent) return nullptr;
  // Noted before the new window exists, because opening it can change the active child. When the
  // profile says that new captures should not take the focus, this one is activated again at the
  // end.
  wxAuiMDIChildFrame* before = parent->GetActiveChild();
  // The main frame's own image window, so that it tracks the new window as the active one.
  view::ImageViewWindow* window =
      context_.view.openImageWindow
          ? dynamic_cast<view::ImageViewWindow*>(context_.view.openImageWindow(std::move(picture), resolution, true))
          : view::OpenImageWindow(parent, context_, std::move(picture), wxString());
  if (!window) return nullptr;
  image::CopyCaptureInfo(window->Info(), &metadata);
  if (!blob.empty()) measure::ReadMeasurementBlob(window->Measurements(), blob);
  // Set after the blob has been read, so that the resolution computed for this very grab is the
  // one that stands in the window.
  if (resolution > 0) {
    window->SetResolution(resolution);
    if (const wxString* name =
            settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View()))
      window->SetCalibrationName(*name);
  }
  // What the set now holds, objects and calibration, is what a save of the capture writes.
  window->MeasurementsCarriedIn();
  // A fraction with a zero or negative part is ignored, since it cannot describe a zoom; the
  // window then keeps the one it opened with.
  if (zoom && zoom->numerator > 0 && zoom->denominator > 0) window->SetZoom(*zoom);
  if (!activateNew && before) before->Activate();
  // Told last, when the window already has its measurements, calibration and zoom.
  if (host_.captureOpened) host_.captureOpened(window);
  return window;
}

void LiveCaptureCommands::OnStillReady(LPARAM purpose) {
  // The engine answered with the still it was asked for.
  const bool still = true;
  // A pending time-lapse still comes first, whatever the purpose says. Otherwise the purpose given
  // to SnapStill picks the same action that SaveFromLive or CaptureStill would have run on a
  // preview frame, now with the still.
  if (window_.TimeLapseStillPending())
    window_.SaveTimeLapseStill();
  else if (purpose == kStillQuickSave || purpose == kStillQuickSaveExternal) {
    // The external program starts only after a successful save. After a failed one, lastQuickSave_
    // would still name an earlier picture and the program would open that.
    if (QuickSaveGrab(still) && purpose == kStillQuickSaveExternal && !context_.settings.externalProgram.empty())
      viewfile::StartExternalApplication(context_.settings.externalProgram, lastQuickSave_);
  } else if (purpose == kStillSaveAs)
    CaptureAndSaveAs(still);
  else if (purpose == kStillToWindow)
    CaptureImage(still);
  // Cleared only after the save or the new window is done, and on failure or cancel too. Until
  // then SnapStill and SaveFromLive turn requests away, so a second still cannot start while a
  // Save As dialog is open.
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
  window_.RestartExposureCountdown();
}

// A camera with its own still path grabs a still first; the save follows when it is ready.
void LiveCaptureCommands::SaveFromLive(LPARAM purpose) {
  // Common entry of Save As, Quick Save and the external program. Unlike SnapStill it also demands
  // a running preview.
  if (!session_.Capture() || !session_.IsPreviewing() || stillBusy_) return;
  if (NetworkStillFlag() || StillGrabNeeded()) {
    // Only the request is made here. The purpose goes along, and the handler of the answer carries
    // out the save.
    SnapStill(purpose);
    return;
  }
  if (purpose == kStillQuickSave || purpose == kStillQuickSaveExternal) {
    if (QuickSaveGrab(false) && purpose == kStillQuickSaveExternal && !context_.settings.externalProgram.empty())
      viewfile::StartExternalApplication(context_.settings.externalProgram, lastQuickSave_);
  } else {
    CaptureAndSaveAs(false);
  }
}

void LiveCaptureCommands::SaveAsLive() { SaveFromLive(kStillSaveAs); }

// Readies the picture and the file record for both Save As and Quick Save. Burning comes before
// stamping the resolution, because the burnt picture replaces the grabbed one and the stamp must
// land in the header that is written. False comes back only when the burning produced nothing, and
// the callers then save nothing.
bool LiveCaptureCommands::PrepareCapture(image::PackedDib& picture, viewfile::ViewFile& file, bool still,
                                 std::int32_t format) {
  view::ImageViewWindow* live = window_.LiveView();
  // A preview grab without a measurement blob carries the measurements in its pixels
  // (an 8-bit picture only: drawing would cut a 48-bit one down).
  settings::Profile* profile = context_.profile.get();
  const std::int32_t withMeasurement = profile ? profile->GetInt("Settings", "CaptureWithMeasurement", 1) : 1;
  if (!still && withMeasurement == 0 && live && format == kCaptureRgb24) {
    image::PackedDib burnt = RenderViewMeasurements(&window_.Window(), context_, *live, picture);
    if (!burnt) return false;
    picture = std::move(burnt);
  }
  // The grab's resolution is the current calibration for the grab's own size: a still can
  // be larger than the shown preview, so the live view's resolution would be wrong for it.
  const double resolution = GrabResolution(still);
  // Overwrites the CaptureDPI value that GrabFromEngine put in the header; an uncalibrated grab
  // keeps that value. Adding 0.5 before the cast rounds to the nearest whole number, so 2834.6
  // becomes 2835.
  if (resolution > 0) {
    image::BitmapInfoHeader h = picture.Header();
    h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<std::int32_t>(resolution + 0.5);
    picture.SetHeader(h);
  }
  file.captureFlag = true;
  file.stillGrab = still;
  file.imageModified = true;
  // The file carries the measurements of a preview grab (the calibration alone when they
  // were burnt in), and a still the calibration of its own size.
  if (live && !context_.edition.switches.ascom) {
    if (!still)
      file.blob = measure::SaveMeasurementBlob(live->Measurements(), true, withMeasurement, false);
    // Catches two cases: a still, which took no live measurements above, and a preview grab whose
    // blob came back empty. Both then carry the calibration alone, if there is one.
    if (file.blob.empty()) file.blob = CalibrationBlobOfCapture(still);
    // The layers are counted only in mode 1; in the other modes layerCount keeps its default.
    if (!still && withMeasurement == 1)
      file.layerCount = static_cast<std::uint32_t>(live->Measurements().Layers().size());
  }
  return true;
}

// Grabs the whole frame and asks the user for a name. A raw capture leaves early through
// SaveRawCapture, since it has its own dialog request and takes neither measurements nor a stamped
// resolution. False covers a failed grab and an unsuccessful save alike.
bool LiveCaptureCommands::CaptureAndSaveAs(bool still) {
  capture::CaptureMetadata metadata{};
  const std::int32_t format = CaptureFormat();
  image::PackedDib picture = GrabImage(still, format, &metadata, false);
  if (!picture) return false;
  if (format == kCaptureRaw) return SaveRawCapture(picture, metadata);
  viewfile::ViewFile file;
  if (!PrepareCapture(picture, file, still, format)) return false;
  image::ImageInfo info;
  image::CopyCaptureInfo(info, &metadata);
  viewfile::WindowSaveServices services(&window_.Window(), context_);
  return viewfile::SaveViewAs(file, picture, info, viewfile::SaveSettingsOf(context_), services);
}

void LiveCaptureCommands::QuickSave() { SaveFromLive(kStillQuickSave); }

// Saves without the Save As dialog and reports whether a file was written. The status and
// lastQuickSave_ change only on success, which the callers rely on when they hand lastQuickSave_
// to the external program.
bool LiveCaptureCommands::QuickSaveGrab(bool still) {
  capture::CaptureMetadata metadata{};
  const std::int32_t format = CaptureFormat();
  image::PackedDib picture = GrabImage(still, format, &metadata, false);
  if (!picture) return false;
  if (format == kCaptureRaw) {
    const std::optional<wxString> path = QuickSaveRawCapture(picture, metadata);
    if (path) SetQuickSaveStatus(&*path);
    return path.has_value();
  }
  viewfile::ViewFile file;
  if (!PrepareCapture(picture, file, still, format)) return false;
  image::ImageInfo info;
  image::CopyCaptureInfo(info, &metadata);
  viewfile::WindowSaveServices services(&window_.Window(), context_);
  if (!viewfile::QuickSaveView(file, picture, info, viewfile::SaveSettingsOf(context_), services)) return false;
  // Read only now, because nothing here sets the path before QuickSaveView has run.
  SetQuickSaveStatus(&file.path);
  return true;
}


// Takes a preview frame in kCaptureRgb24 whatever capture format is selected, since the
// measurements are drawn into its pixels and a raw or 48-bit frame would not suit that. The frame
// is not cropped, and `metadata` may be null.
image::PackedDib LiveCaptureCommands::RenderFrameWithMeasurements(capture::CaptureMetadata* metadata) {
  view::ImageViewWindow* view = window_.LiveView();
  if (!view || !session_.Capture()) return {};
  const image::PackedDib frame = GrabImage(false, kCaptureRgb24, metadata, false);
  return RenderViewMeasurements(&window_.Window(), context_, *view, frame);
}

bool LiveCaptureCommands::DeepCopyFrame() { return PutPictureOnClipboard(RenderFrameWithMeasurements(nullptr)); }

// Does nothing unless the live view holds at least one object, as there would be nothing to merge.
// True means that the new window really opened.
bool LiveCaptureCommands::MergeFrameToImage() {
  view::ImageViewWindow* view = window_.LiveView();
  if (!view || view->Measurements().CountObjects() <= 0 || !context_.view.openImageWindow) return false;
  capture::CaptureMetadata metadata{};
  image::PackedDib picture = RenderFrameWithMeasurements(&metadata);
  if (!picture) return false;
  // A grabbed frame carries no resolution of its own; its capture facts go with it.
  auto* window = dynamic_cast<view::ImageViewWindow*>(context_.view.openImageWindow(std::move(picture), 0.0, false));
  if (window) image::CopyCaptureInfo(window->Info(), &metadata);
  return window != nullptr;
}

std::vector<std::uint8_t> LiveCaptureCommands::CalibrationBlobOfCapture(bool still) const {
  // Microscope edition: the resolution of the grab and the current magnification's name go
  // with the picture; the astronomy edition keeps none.
  const double scale = GrabResolution(still);
  // The limit is 2 to the power -52, about 2.2e-16, so a zero scale gives no blob. Written as a
  // negated comparison, it also stops a NaN, which a plain "less or equal" test would let through.
  if (!(scale > 0x1p-52)) return {};
  // A temporary set that exists only to be written out, so the live view's own measurements are
  // not touched.
  measure::MeasurementSet set(context_.measure.session, nullptr, nullptr);
  set.SetResolution(scale);
  if (const wxString* name =
          settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View()))
    platform::CopyToField(std::span<char16_t>(set.calibrationName), platform::Utf8ToUtf16(name->utf8_string()));
  return measure::MeasurementBlob(set, true);
}


// Asks the camera for its device information on each call. A missing host callback, entry point or
// camera interface counts as no, which sends the caller on to the engine's own still or a preview
// grab.
bool LiveCaptureCommands::NetworkStillFlag() const {
  if (session_.Device().kind != RAVEK_KIND_NETWORK_CAMERA || !session_.Capture() || !host_.networkEntry) return false;
  auto getDevice = reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device"));
  void* camera = ravek_get_interface(session_.Capture(), nullptr);
  if (!getDevice || !camera) return false;
  TarnelmDeviceInfo info{};
  // Only a return of the very buffer that was passed in counts as success, and the flags are
  // looked at after that test.
  return getDevice(&info, camera) == &info && (info.flags & TARNELM_FLAG_STILL_CAPTURE) != 0;
}


// The counterpart of the engine request in SnapStill. The frame handle is passed as the context,
// which NetworkStillCallback receives and posts its message to, and the purpose comes back the
// same way.
void LiveCaptureCommands::SnapNetworkStill(LPARAM purpose) {
  auto capture = host_.networkEntry ? reinterpret_cast<CaptureFn>(host_.networkEntry("Capture")) : nullptr;
  void* camera = session_.Capture() ? ravek_get_interface(session_.Capture(), nullptr) : nullptr;
  if (!capture || !camera) return;
  // Set before the call because the callback runs on another thread and may post its answer before
  // Capture returns. A negative result means the request was not taken, and the flag is taken back
  // below.
  stillBusy_ = true;
  if (host_.paneState) host_.paneState(true, kPaneStillBusy);
  if (capture(camera, window_.FrameHandle(), &NetworkStillCallback, static_cast<std::int32_t>(purpose)) >= 0) return;
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
}

// Finishes a network still on the window's side: decode, correct, overlay, then open or save
// according to the purpose. Empty or undecodable data gives an empty picture, which skips all of
// that and goes straight to clearing the busy state.
void LiveCaptureCommands::HandleNetworkStill(const NetworkStill& still, LPARAM purpose) {
  image::PackedDib picture = still.data.empty() ? image::PackedDib{} : DecodeNetworkStill(still, DecodeJpegWithLibrary);
  void* camera = session_.Capture() && session_.Device().kind == RAVEK_KIND_NETWORK_CAMERA ? ravek_get_interface(session_.Capture(), nullptr) : nullptr;
  if (picture && camera) {
    // The camera's still settings as they are now, then its own correction.
    NetworkStillSettings settings;
    if (host_.networkParam) {
      // A parameter that cannot be read counts as off, so that setting leaves the picture as it
      // is.
      const auto on = [&](std::uint32_t id) {
        std::int32_t v = 0;
        return SUCCEEDED(host_.networkParam(camera, id, &v)) && v != 0;
      };
      settings.grey = on(128);
      settings.negative = on(131);
      settings.flipMode1 = on(130);
      settings.flipMode2 = on(129);
    }
    // The correction works on the decoded pixels in place, before grey, negative and the flips are
    // applied, so it meets the picture in the orientation in which it was decoded. A library
    // without this entry skips the step.
    if (auto dfc = host_.networkEntry ? reinterpret_cast<DfcFn>(host_.networkEntry("Dfc")) : nullptr)
      dfc(camera, picture.Pixels(), picture.Header().biWidth, std::abs(picture.Header().biHeight));
    ApplyNetworkStillSettings(picture, settings);
  }
  if (picture && session_.Capture()) {
    const image::BitmapInfoHeader h = picture.Header();
    const auto [first, second] = NetworkStillScalePair(session_.Geometry(), h.biWidth);
    const bool astronomy = context_.edition.switches.ascom;
    const double scale = astronomy ? 0.0
                                   : settings::CurrentCalibrationScale(context_.noseList.View(),
                                                                       context_.measure.magnifications.View(), first,
                                                                       second);
    // Decides how the overlays treat the picture. With a 1920 by 1080 preview, a still of 1920 by
    // 1080 gives false and is handled like a preview grab, measurements included; one of 3840 by
    // 2160 gives true and can receive only the grid.
    const bool stillSize = h.biWidth != session_.Geometry().video.width || std::abs(h.biHeight) != session_.Geometry().video.height;
    std::vector<std::uint8_t> blob = ApplyCaptureOverlays(picture, stillSize);
    const capture::CaptureMetadata metadata =
        CollectStillMetadata(context_, session_.Capture(), StillSource{session_.Device().kind, session_.Device().family, session_.Device().name}, RavekGrabInfo{}, false);
    if (purpose == kStillToWindow) {
      std::optional<view::ZoomFraction> zoom;
      if (window_.LiveView()) zoom = window_.LiveView()->Zoom();
      OpenCaptureWindow(std::move(picture), metadata, blob, scale, zoom);
    } else if (purpose == kStillSaveAs || purpose == kStillQuickSave || purpose == kStillQuickSaveExternal) {
      viewfile::ViewFile file;
      file.captureFlag = true;
      file.imageModified = true;
      // Same stamping as in PrepareCapture, done here because this path does not go through it:
      // the scale was already worked out from the decoded picture's width.
      if (scale > 0) {
        image::BitmapInfoHeader stamped = picture.Header();
        stamped.biXPelsPerMeter = stamped.biYPelsPerMeter = static_cast<std::int32_t>(scale + 0.5);
        picture.SetHeader(stamped);
      }
      image::ImageInfo info;
      image::CopyCaptureInfo(info, &metadata);
      viewfile::WindowSaveServices services(&window_.Window(), context_);
      if (purpose == kStillSaveAs) {
        // The live measurements go with a still of the preview's size.
        file.blob = std::move(blob);
        viewfile::SaveViewAs(file, picture, info, viewfile::SaveSettingsOf(context_), services);
      } else {
        // A quick-saved still carries the calibration alone.
        if (!astronomy && scale > 0 && window_.LiveView()) {
          // A fresh set on the live view's session: only the resolution is put in, so none of the
          // live objects reach the file.
          measure::MeasurementSet calibration(window_.LiveView()->Measurements().Session(), nullptr, nullptr);
          calibration.SetResolution(scale);
          file.blob = measure::MeasurementBlob(calibration, false);
        }
        if (viewfile::QuickSaveView(file, picture, info, viewfile::SaveSettingsOf(context_), services)) {
          SetQuickSaveStatus(&file.path);
          // Reached only after a successful save, so the program is given the file just written.
          if (purpose == kStillQuickSaveExternal && !context_.settings.externalProgram.empty())
            viewfile::StartExternalApplication(context_.settings.externalProgram, file.path);
        }
      }
    }
  }
  // Every way through the handler arrives here, including a still that could not be decoded, so
  // the next request is accepted again.
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
}

// Keeps the path, status text, folder and time of the quick save together and shows the text at
// once. A null path empties the folder and the name in the text but leaves lastQuickSave_ alone.
void LiveCaptureCommands::SetQuickSaveStatus(const wxString* path) {
  if (path) {
    lastQuickSave_ = *path;
    quickSaveStatus_ = wxString::Format("%s: %s", ui::UiText("ids_quicksave"), *path);
    quickSaveFolder_ = viewfile::ContainingFolder(*path);
  } else {
    quickSaveStatus_ = wxString::Format("%s: %s", ui::UiText("ids_quicksave"), wxString());
    quickSaveFolder_.clear();
  }
  quickSaveTick_ = wxGetLocalTimeMillis();
  window_.ShowLiveStatus(quickSaveStatus_);
}

void LiveCaptureCommands::OpenInExternalApplication() {
  // Tested before anything is grabbed, so no file is saved for a program that is not set. The
  // setting is tested again after the save, since a still can arrive much later than this call.
  if (context_.settings.externalProgram.empty()) return;
  SaveFromLive(kStillQuickSaveExternal);
}

// Turns the grab into a raw block in the camera's own format and asks for a name. False covers a
// missing raw format, a cancelled dialog and a failed write; only the last shows a message.
bool LiveCaptureCommands::SaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata) {
  std::uint32_t fourcc = 0, bits = 0;
  if (!session_.LibraryCamera() || !session_.LibraryCamera()->RawFormat(fourcc, bits)) return false;
  // Depths up to 8 are passed as 0 and larger ones as they are, so 8 gives 0 and 12 gives 12. The
  // dialog is told the storage depth instead, which is 16 for the 12-bit case.
  const image::PackedDib block = saving::RawBlockFromGrab(grab, fourcc, bits > 8 ? bits : 0);
  if (!block || !context_.view.saveAsDialog) return false;
  const bool astronomy = context_.edition.switches.ascom;
  viewfile::SaveAsRequest request;
  // The request holds only the address, so the block must outlive the dialog; it is needed again
  // for the write.
  request.image = &block;
  request.bitDepth = bits > 8 ? 16 : 8;
  // The RAW type chosen last time, else the RAW capture type.
  wxString remembered = context_.profile ? context_.profile->GetString("titleext", "rawsave") : wxString();
  // Cuts at the first space and keeps the whole text when there is none. An empty result falls
  // through to the configured extension and finally to "dng"; the astronomy edition uses "fit"
  // regardless.
  remembered = remembered.BeforeFirst(' ');
  request.defaultExtension = astronomy              ? wxString("fit")
                             : !remembered.empty()  ? remembered
                             : !context_.settings.rawExtension.empty() ? context_.settings.rawExtension.BeforeFirst(' ')
                                                    : wxString("dng");
  const std::optional<viewfile::SaveAsChoice> choice = context_.view.saveAsDialog->Run(&window_.Window(), request);
  if (!choice || choice->path.empty()) return false;
  const bool written = WriteRawBlock(context_, block, metadata, std::filesystem::path(choice->path.utf8_string()), &*choice);
  if (!written) ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_savefilefail3"), wxICON_ERROR | wxOK);
  return written;
}

// The raw side of QuickSaveGrab: it returns the path written, from which the caller sets the
// status. No path, a name the user declines and a failed write all give an empty result, and only
// the failed write shows a message.
std::optional<wxString> LiveCaptureCommands::QuickSaveRawCapture(const image::PackedDib& grab,
                                                         const capture::CaptureMetadata& metadata) {
  std::uint32_t fourcc = 0, bits = 0;
  if (!session_.LibraryCamera() || !session_.LibraryCamera()->RawFormat(fourcc, bits)) return std::nullopt;
  const image::PackedDib block = saving::RawBlockFromGrab(grab, fourcc, bits > 8 ? bits : 0);
  if (!block) return std::nullopt;
  viewfile::WindowSaveServices services(&window_.Window(), context_);
  std::optional<wxString> path = services.RawQuickSavePath();
  // Settled before the write, so that refusing the name leaves the disk untouched.
  if (!path || !services.ConfirmQuickSaveName(*path)) return std::nullopt;
  // The null choice makes WriteRawBlock fall back on the stored settings, since no dialog was
  // shown.
  if (!WriteRawBlock(context_, block, metadata, std::filesystem::path(path->utf8_string()), nullptr)) {
    ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_savefilefail3"), wxICON_ERROR | wxOK);
    return std::nullopt;
  }
  return path;
}

}  // namespace lumavist::frames
