// The live window's capture commands: Capture Image, Save As, Quick Save and the external
// program on the live picture. A source with a still path of its own grabs a still first
// (the engine's, or the network library's for a network camera that delivers its stills
// itself) and the command goes on when it arrives; any other source has its newest frame
// taken at once. The picture is cropped, stamped and given the live calibration and
// measurements before it is saved or opened in a new image window.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <wx/longlong.h>
#include <wx/string.h>

#include "frames/live_frame_host.h"
#include "frames/network_still.h"
#include "frames/still_grab.h"
#include "image/packed_dib.h"
#include "view/zoom.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::capture {
struct CaptureMetadata;
}

namespace lumavist::viewfile {
struct ViewFile;
}

namespace lumavist::frames {

class LiveWindow;
class LiveSession;

// The grab itself, on any thread: it reads nothing of the window, only the inputs taken on
// the window's thread.
image::PackedDib GrabFromEngine(RavekCapture* capture, GrabCropInput in, std::int32_t dpi, RavekGrabInfo* info);

class LiveCaptureCommands {
 public:
  LiveCaptureCommands(LiveWindow& window, LiveSession& session, AppContext& context, const LiveFrameHost& host);

  // Capture Image: a separate still is asked for where one is needed (the window opens when
  // it arrives), else the picture on screen opens at once.
  void CaptureStill();
  // Asks the camera for a still for `purpose`; refused while one is pending or a batch
  // recording runs, and when no separate still is needed.
  void SnapStill(LPARAM purpose);
  // The engine answered with the still it was asked for.
  void OnStillReady(LPARAM purpose);
  bool StillBusy() const { return stillBusy_; }
  // A still is on its way (a time-lapse step's), or none is (a still asked of an ended
  // session never comes).
  void SetStillBusy(bool busy) { stillBusy_ = busy; }
  bool StillGrabNeeded() const;
  // A RAW grab of a live frame cannot be had: the session gives the mosaic with stills only.
  bool MosaicOnlyWithStills() const;
  // The camera pane's capture format (0 RGB24, 1 RAW, 2 RGB48).
  std::int32_t CaptureFormat() const;
  // The enabling tests of Capture Image, Save and Save As, and of Start/Stop Broadcast.
  bool CanCaptureImage() const;
  bool CanBroadcast() const;

  // Grabs the picture (or the still that arrived), cropped to the region of interest, and
  // opens it in a new image window with the live calibration and measurements.
  view::ImageViewWindow* CaptureImage(bool still);
  // A new image window of a capture: its facts, the measurement blob, the calibration and
  // zoom (none: fit); with "FousNew" 0 the window active before stays active.
  view::ImageViewWindow* OpenCaptureWindow(image::PackedDib picture, const capture::CaptureMetadata& metadata,
                                           const std::vector<std::uint8_t>& blob, double resolution,
                                           std::optional<view::ZoomFraction> zoom);
  // The picture of a capture in `format`: the still or the live picture, cropped when
  // `crop` to the view's region (scaled to a still) or to the default region preset of
  // the still resolution, "CaptureDPI" stamped, the capture facts into `metadata`.
  image::PackedDib GrabImage(bool still, std::int32_t format, capture::CaptureMetadata* metadata, bool crop);
  // What a grab reads of the window (the picture sizes and the view's region); nothing
  // without a session or a picture size.
  std::optional<GrabCropInput> GrabInputs(bool still, std::int32_t format, bool crop) const;
  std::int32_t CaptureDpi() const;
  // Pixels per metre of a grab: the current calibration for the still's or the frame's size
  // (0 in the astronomy edition or uncalibrated).
  double GrabResolution(bool still) const;
  // The calibration that goes with a background capture (microscope edition), or none.
  std::vector<std::uint8_t> CalibrationBlobOfCapture(bool still = false) const;
  // What a capture of the live view carries: measurements burnt in or handed over as a
  // blob, and the grid burnt in when asked. The blob (empty: none) for the new window.
  std::vector<std::uint8_t> ApplyCaptureOverlays(image::PackedDib& picture, bool still);

  // Save As (purpose 1) or Quick Save (2) of the live picture: a source with a still path
  // of its own grabs a still (the save follows when it arrives), any other has its newest
  // frame saved now, both through the views' saving.
  void SaveFromLive(LPARAM purpose);
  void SaveAsLive();
  void QuickSave();
  // "Externa&l Application": the live picture quick-saved, then opened by the external
  // program (a still is asked for first where one is needed).
  void OpenInExternalApplication();
  // Grabs the frame (or the still) in the capture format and runs Save As on it: a RAW
  // grab keeps the camera's mosaic, an RGB48 grab its 16-bit samples; with
  // "CaptureWithMeasurement" 0 an RGB24 preview grab carries the view's measurements
  // burnt in. True when written.
  bool CaptureAndSaveAs(bool still);
  const wxString& LastQuickSave() const { return lastQuickSave_; }
  // A quick save's status text "<quick save>: <path>", its folder and time; a null path
  // clears the folder.
  void SetQuickSaveStatus(const wxString* path);
  const wxString& QuickSaveStatus() const { return quickSaveStatus_; }
  const wxString& QuickSaveFolder() const { return quickSaveFolder_; }
  wxLongLong QuickSaveTick() const { return quickSaveTick_; }

  // A RAW grab saved at once under the name the user gives: FITS in the astronomy edition,
  // ".dng" through the image-file library, any other name as a RAW file; a failed write
  // shows "ids_savefilefail3". True when written.
  bool SaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata);
  // A RAW grab quick-saved in the quick-save folder under an automatic RAW name (after the
  // rename dialog when it is on): written as SaveRawCapture writes. A folder that cannot be
  // made writes nothing and says nothing; a failed write shows "ids_savefilefail3". The
  // path written, or nothing.
  std::optional<wxString> QuickSaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata);

  // The current frame with the view's measurements burnt in; null when no frame could be
  // grabbed or the export options were cancelled. The frame's capture facts go to
  // `metadata` when given.
  image::PackedDib RenderFrameWithMeasurements(capture::CaptureMetadata* metadata);
  // Deep Copy and Merge to Image of the current frame with the view's measurements.
  bool DeepCopyFrame();
  bool MergeFrameToImage();

  // A network camera whose record says its stills come through the network library's
  // capture call (bit 0x8 of its flag word).
  bool NetworkStillFlag() const;
  // Message 2137: a still the network camera delivered, for `purpose` (0 a new window,
  // 1 Save As, 2 quick save, 3 quick save and the external program). The still-busy state
  // ends here in every case.
  void HandleNetworkStill(const NetworkStill& still, LPARAM purpose);
  // The network library's capture call for `purpose`; the still comes as message 2137.
  void SnapNetworkStill(LPARAM purpose);

 private:
  bool QuickSaveGrab(bool still);
  // A grabbed picture made ready to save: measurements burnt in or carried as the file's
  // blob as the settings say, the live calibration as its resolution. False on Cancel.
  bool PrepareCapture(image::PackedDib& picture, viewfile::ViewFile& file, bool still, std::int32_t format);

  LiveWindow& window_;
  LiveSession& session_;
  AppContext& context_;
  const LiveFrameHost& host_;
  bool stillBusy_ = false;
  wxString lastQuickSave_;
  wxString quickSaveStatus_;
  wxString quickSaveFolder_;
  wxLongLong quickSaveTick_ = 0;
};

}  // namespace lumavist::frames
