// The live window's stills of a network camera that delivers them itself: the request to
// the network library, its callback (on the library's thread), and the still turned into
// a window, a Save As or a quick save on the user-interface thread.
#include "frames/video_frame.h"

#include "context/app_context.h"
#include "frames/still_grab.h"
#include "frames/still_metadata.h"
#include "measure/measurement_blob.h"
#include "measure/measurement_set.h"
#include "settings/calibration.h"
#include "settings/profile.h"
#include "tarnelm/tarnelm.h"
#include "ui/ui_text.h"
#include "view/mouse_machine.h"
#include "view/image_frame.h"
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
  // The message is posted even when no copy could be made, because the busy state set by
  // SnapNetworkStill is cleared in HandleNetworkStill, which copes with a still that has no data.
  std::optional<NetworkStill> copy = CopyNetworkStill(data, length, header);
  std::unique_ptr<shell::MessagePayload> payload;
  if (copy) payload = std::make_unique<shell::ValuePayload<NetworkStill>>(std::move(*copy));
  return shell::PostOwnedMessage(context, kMsgNetworkStill, 0, std::move(payload), purpose);
}

}  // namespace

// The answer is asked of the network library each time rather than remembered. Without an open
// capture, a library entry or a camera interface it is false.
bool CVideoFrame::NetworkStillFlag() const {
  if (device_.kind != RAVEK_KIND_NETWORK_CAMERA || !capture_ || !host_.networkEntry) return false;
  auto getDevice = reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device"));
  void* camera = ravek_get_interface(capture_, nullptr);
  if (!getDevice || !camera) return false;
  TarnelmDeviceInfo info{};
  // get_Device returns the address of the record it filled, so getting &info back is the test of
  // success. The flags are looked at only after that test.
  return getDevice(&info, camera) == &info && (info.flags & TARNELM_FLAG_STILL_CAPTURE) != 0;
}

// Zero means either that no flag is set or that the record could not be read; callers cannot tell
// the two apart.
std::uint64_t CVideoFrame::ReadNetworkRecordFlags() const {
  if (device_.kind != RAVEK_KIND_NETWORK_CAMERA || !capture_ || !host_.networkEntry) return 0;
  auto getDevice = reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device"));
  void* camera = ravek_get_interface(capture_, nullptr);
  if (!getDevice || !camera) return 0;
  TarnelmDeviceInfo info{};
  return getDevice(&info, camera) == &info ? info.flags : 0;
}

// The purpose travels through the library as a 32-bit number and comes back with the callback's
// message, so HandleNetworkStill knows what the still was wanted for. Nothing happens when the
// library or the camera is missing.
void CVideoFrame::SnapNetworkStill(LPARAM purpose) {
  auto capture = host_.networkEntry ? reinterpret_cast<CaptureFn>(host_.networkEntry("Capture")) : nullptr;
  void* camera = capture_ ? ravek_get_interface(capture_, nullptr) : nullptr;
  if (!capture || !camera) return;
  stillBusy_ = true;
  if (host_.paneState) host_.paneState(true, kPaneStillBusy);
  // A non-negative HRESULT means the request was taken, and the pane stays busy until
  // HandleNetworkStill runs. On failure the two steps above are undone here.
  if (capture(camera, FrameHandle(), &NetworkStillCallback, static_cast<std::int32_t>(purpose)) >= 0) return;
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
}

// There is no early return here on purpose of the last two lines: every outcome, including an
// empty or undecodable still, has to reach them so that the busy state ends.
void CVideoFrame::HandleNetworkStill(const NetworkStill& still, LPARAM purpose) {
  image::PackedDib picture = still.data.empty() ? image::PackedDib{} : DecodeNetworkStill(still, DecodeJpegWithLibrary);
  void* camera = capture_ && device_.kind == RAVEK_KIND_NETWORK_CAMERA ? ravek_get_interface(capture_, nullptr) : nullptr;
  // The capture is looked up again because it may have been closed or changed between the request
  // and this message. Without a network camera the picture skips the corrections.
  if (picture && camera) {
    // The camera's still settings as they are now, then its own correction.
    NetworkStillSettings settings;
    if (host_.networkParam) {
      // A parameter that cannot be read counts as off, so the picture is left as it came in that
      // respect.
      const auto on = [&](std::uint32_t id) {
        std::int32_t v = 0;
        return SUCCEEDED(host_.networkParam(camera, id, &v)) && v != 0;
      };
      settings.grey = on(128);
      settings.negative = on(131);
      settings.flipMode1 = on(130);
      settings.flipMode2 = on(129);
    }
    // The correction gets the pixel buffer itself and runs before the flips and colour changes of
    // ApplyNetworkStillSettings. The height is made positive because a DIB stored top-down has a
    // negative biHeight.
    if (auto dfc = host_.networkEntry ? reinterpret_cast<DfcFn>(host_.networkEntry("Dfc")) : nullptr)
      dfc(camera, picture.Pixels(), picture.Header().biWidth, std::abs(picture.Header().biHeight));
    ApplyNetworkStillSettings(picture, settings);
  }
  if (picture && capture_) {
    const image::BitmapInfoHeader h = picture.Header();
    // A still can be wider than the live video, so the calibration is looked up for the still's
    // own width and not for the video's.
    const auto [first, second] = NetworkStillScalePair(geometry_, h.biWidth);
    const bool astronomy = context_.edition.switches.ascom;
    // A scale of 0 stands for no calibration; the scale > 0 tests below then leave out the
    // resolution and the calibration blob.
    const double scale = astronomy ? 0.0
                                   : settings::CurrentCalibrationScale(context_.noseList.View(),
                                                                       context_.measure.magnifications.View(), first,
                                                                       second);
    // A 3840 x 2160 still over 1920 x 1080 video gives true. A top-down still of 1920 x -1080
    // gives false, since only the size counts.
    const bool stillSize = h.biWidth != geometry_.video.width || std::abs(h.biHeight) != geometry_.video.height;
    std::vector<std::uint8_t> blob = ApplyCaptureOverlays(picture, stillSize);
    const capture::CaptureMetadata metadata =
        CollectStillMetadata(context_, capture_, StillSource{device_.kind, device_.family, device_.name}, RavekGrabInfo{}, false);
    if (purpose == kStillToWindow) {
      // Without a live view the zoom stays unset, which differs from passing a zoom of some
      // default value.
      std::optional<view::ZoomFraction> zoom;
      if (LiveView()) zoom = LiveView()->Zoom();
      OpenCaptureWindow(std::move(picture), metadata, blob, scale, zoom);
    } else if (purpose == kStillSaveAs || purpose == kStillQuickSave || purpose == kStillQuickSaveExternal) {
      viewfile::ViewFile file;
      file.captureFlag = true;
      file.imageModified = true;
      if (scale > 0) {
        image::BitmapInfoHeader stamped = picture.Header();
        // The header fields hold whole pixels per metre, so the scale is rounded to the nearest:
        // 2500.6 becomes 2501. The header is a copy and takes effect only through SetHeader.
        stamped.biXPelsPerMeter = stamped.biYPelsPerMeter = static_cast<std::int32_t>(scale + 0.5);
        picture.SetHeader(stamped);
      }
      image::ImageInfo info;
      image::CopyCaptureInfo(info, &metadata);
      viewfile::WindowSaveServices services(this, context_);
      if (purpose == kStillSaveAs) {
        // The live measurements go with a still of the preview's size.
        file.blob = std::move(blob);
        viewfile::SaveViewAs(file, picture, info, viewfile::SaveSettingsOf(context_), services);
      } else {
        // A quick-saved still carries the calibration alone.
        if (!astronomy && scale > 0 && LiveView()) {
          measure::MeasurementSet calibration(LiveView()->Measurements().Session(), nullptr, nullptr);
          calibration.SetResolution(scale);
          file.blob = measure::MeasurementBlob(calibration, false);
        }
        // The path is used only after a successful save; a failed one changes no status and starts
        // no program.
        if (viewfile::QuickSaveView(file, picture, info, viewfile::SaveSettingsOf(context_), services)) {
          SetQuickSaveStatus(&file.path);
          if (purpose == kStillQuickSaveExternal && !context_.settings.externalProgram.empty())
            viewfile::StartExternalApplication(context_.settings.externalProgram, file.path);
        }
      }
    }
  }
  stillBusy_ = false;
  if (host_.paneState) host_.paneState(false, kPaneStillBusy);
}

// A null path shows the status text with an empty name and clears the folder, while lastQuickSave_
// keeps its former value.
void CVideoFrame::SetQuickSaveStatus(const wxString* path) {
  if (path) {
    lastQuickSave_ = *path;
    quickSaveStatus_ = statusText_ = wxString::Format("%s: %s", ui::UiText("ids_quicksave"), *path);
    quickSaveFolder_ = viewfile::ContainingFolder(*path);
  } else {
    quickSaveStatus_ = statusText_ = wxString::Format("%s: %s", ui::UiText("ids_quicksave"), wxString());
    quickSaveFolder_.clear();
  }
  quickSaveTick_ = wxGetLocalTimeMillis();
  if (context_.view.setStatusText) context_.view.setStatusText(kPaneLiveStatus, statusText_);
}

// The point is in pixels of the live image. False means that the click chose no zone, and in that
// case neither the window's zone nor the camera is changed.
bool CVideoFrame::PickNetworkFocusZone(view::IntPoint p) {
  void* camera = ravek_get_interface(capture_, nullptr);
  auto getDevice = host_.networkEntry ? reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device")) : nullptr;
  using PutParaFn = HRESULT (*)(void*, std::uint32_t, std::int32_t);
  auto putPara = host_.networkEntry ? reinterpret_cast<PutParaFn>(host_.networkEntry("put_Para")) : nullptr;
  if (!camera || !getDevice || !putPara || !host_.networkParam) return false;
  TarnelmDeviceInfo info{};
  if (getDevice(&info, camera) != &info) return false;
  // Parameter 27 is the focus zone, the same number that is written below; its maximum determines
  // the columns and rows.
  const std::optional<ZoneGrid> grid = NetworkFocusZoneGrid(info.parameters[27].unsupported != 0, info.parameters[27].maximum);
  if (!grid || (host_.afGroupCollapsed && host_.afGroupCollapsed())) return false;
  const bool control = (info.flags & kNetworkFlagFocusControl) != 0;
  std::int32_t mode = -1;
  // The flag decides which parameter holds the focus mode. The mode starts at -1, so a call that
  // succeeds without writing a value is refused too.
  if (FAILED(host_.networkParam(camera, control ? 42 : 26, &mode)) || mode < 0) return false;
  if (!view::FocusPickAllowed(control, mode)) return false;
  const view::PixelSize picture{LiveImageWidth(geometry_), LiveImageHeight(geometry_)};
  // The far edges are outside: in an image 1920 wide, x = 1919 is accepted and 1920 is not.
  if (p.x < 0 || p.y < 0 || p.x >= picture.width || p.y >= picture.height) return false;
  const std::int32_t zone = view::FocusZoneAt(p, picture, grid->columns, grid->rows);
  if (zone < 0) return false;
  SetFocusZoneGrid(grid->columns, grid->rows);
  PickFocusZone(zone);
  putPara(camera, 27, zone);  // the camera's answer is not looked at
  return true;
}

void CVideoFrame::LoadNetworkFocusZone() {
  void* camera = capture_ ? ravek_get_interface(capture_, nullptr) : nullptr;
  auto getDevice = host_.networkEntry ? reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device")) : nullptr;
  if (!camera || !getDevice || !host_.networkParam) return;
  TarnelmDeviceInfo info{};
  // One of the three bits 0x100, 0x8000 and 0x10000 is enough to go on.
  if (getDevice(&info, camera) != &info || (info.flags & 0x18100u) == 0) return;
  if (const std::optional<ZoneGrid> grid =
          NetworkFocusZoneGrid(info.parameters[27].unsupported != 0, info.parameters[27].maximum))
    SetFocusZoneGrid(grid->columns, grid->rows);
  std::int32_t zone = -1;
  // A failed read keeps the zone the window already had.
  if (SUCCEEDED(host_.networkParam(camera, 27, &zone))) focusZone_ = zone;
}

// This only asks for the save. For a network still the program is started in HandleNetworkStill
// once the file is written, and the setting is tested again there because it may have changed
// meanwhile.
void CVideoFrame::OpenInExternalApplication() {
  if (context_.settings.externalProgram.empty()) return;
  SaveFromLive(kStillQuickSaveExternal);
}

}  // namespace lumavist::frames
