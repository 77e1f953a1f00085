// The live window's capture session: the device it opens, the engine's session and the
// camera borrowed from it, the shown picture's geometry and what the source can do. It
// starts and ends the session, takes the frames and camera events the engine announces,
// follows its picture-size changes, and stops the session on a camera fault or the
// device's loss.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "capture/live_frame_slot.h"
#include "capture/vondra_camera_object.h"
#include "frames/library_session.h"
#include "frames/live_actions.h"
#include "frames/live_frame_host.h"
#include "frames/live_geometry.h"
#include "frames/live_overlays.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::capture {
struct TriggerStep;
}

namespace lumavist::frames {

class LiveWindow;

class LiveSession {
 public:
  LiveSession(LiveWindow& window, AppContext& context, const LiveFrameHost& host);

  RavekCapture* Capture() const { return capture_; }
  const LiveDevice& Device() const { return device_; }
  const wxString& DisplayName() const { return displayName_; }
  const LiveGeometry& Geometry() const { return geometry_; }
  LiveGeometry& Geometry() { return geometry_; }
  // The engine's session state (RAVEK_STATE_*), idle without a session.
  std::int32_t State() const;
  bool IsPreviewing() const;
  // Previewing or recording.
  bool Streaming() const;
  // The camera-library camera of a kind-1 session (null otherwise), and what the engine's
  // hooks read of it (any thread).
  capture::VondraCameraObject* LibraryCamera() const { return camera_.get(); }
  capture::CameraObject* CameraView() const { return cameraView_.load(); }
  // The network camera the camera pane was given (null otherwise).
  void* PaneNetworkCamera() const { return paneNetworkCamera_; }
  bool RoiSupported() const { return roiSupported_; }
  LibrarySessionFacts& LibraryFacts() { return libraryFacts_; }
  const LibrarySessionFacts& LibraryFacts() const { return libraryFacts_; }
  // The binning the engine was asked for (other than a camera-library camera's own).
  std::int32_t EngineBinning() const { return engineBinning_; }
  void SetEngineBinning(std::int32_t binning) { engineBinning_ = binning; }

  // What the overlays and the camera pane learn of the source.
  OverlayFacts Overlay() const;
  LiveSourceFacts SourceFacts() const;
  // The camera-library model's flags, the network camera's record flags, or the device
  // entry's.
  std::uint64_t SourceFlags() const;

  // Messages 1149 and 1150: ignored while a session runs or is frozen; otherwise the
  // current one ends and this source's starts (message 1130). A window's first camera
  // starts at once, so that its first exposure runs while the new window is laid out.
  void OpenDevice(const LiveDevice& device);
  void OpenVideo(const wxString& path, bool stream);
  // Message 1158: a broadcast's address (kind 5), the same way.
  void OpenBroadcast(const wxString& address);
  void Start();
  void End();
  // The window goes: the title and panes are left alone from now on.
  void SetDestroying() { destroying_ = true; }
  // Freeze and resume.
  void ToggleFreeze();

  void LoadGeometry();
  // Reads the geometry again; true when the shown picture changed, and then the view's
  // overlays drawn on the old picture are reset.
  bool RereadGeometry();
  // A network camera is borrowed again after a change of size or codec; the camera pane
  // takes the camera the engine hands out now when it is another one.
  void ReborrowNetworkCamera();

  // The engine's messages for the live view.
  void OnFrameShown(WPARAM wParam, LPARAM lParam);
  void OnCameraEvent(WPARAM code, LPARAM value);
  void OnLiveSizeChanged(WPARAM width, LPARAM height);
  void OnDeviceStatus(WPARAM bits);
  // Stops the session after a camera fault or its loss, the pane let go of the camera first.
  void StopOnFault(std::int32_t code);

  // New frames the engine announced to the view (2124 with a new frame), frames its
  // frame-ready hook saw (engine thread), and frames counted by a triggered run.
  std::uint64_t FramesAnnounced() const { return framesAnnounced_; }
  std::uint64_t FramesReady() const { return framesReady_.load(); }
  std::uint32_t TriggerFramesCounted() const { return triggerFrames_; }
  // The frame-ready hook is inside while the returned guard lives (engine thread).
  struct HookGuard {
    std::atomic<std::int32_t>& count;
    ~HookGuard() { --count; }
  };
  [[nodiscard]] HookGuard EnterFrameHook();

 private:
  void OpenAddress(const wxString& path, std::int32_t kind);
  void SetState(bool started);
  void BorrowCamera();
  void OnNewCameraFrame();
  void OnTriggerStep(const capture::TriggerStep& step);
  // A network camera's record flags (bit 0x8: its stills come through the network library).
  std::uint64_t ReadNetworkRecordFlags() const;

  LiveWindow& window_;
  AppContext& context_;
  const LiveFrameHost& host_;
  LiveDevice device_;
  wxString displayName_;
  RavekCapture* capture_ = nullptr;
  LiveGeometry geometry_;
  std::unique_ptr<capture::VondraCameraObject> camera_;
  // What the engine's hooks read (any thread); cleared before the session is freed.
  std::atomic<capture::CameraObject*> cameraView_{nullptr};
  bool roiSupported_ = false;
  bool hisTriggerSource_ = false;  // a his camera of a non-zero level
  std::int32_t hisLevel_ = 0;      // that level (0 for every other source)
  std::uint64_t networkFlags_ = 0; // a network camera's record flags, read when its session starts
  void* paneNetworkCamera_ = nullptr;
  LibrarySessionFacts libraryFacts_;
  std::int32_t engineBinning_ = 1;
  bool deviceGoneReported_ = false;
  bool destroying_ = false;
  bool hadSession_ = false;  // a session was started in this window
  std::uint64_t framesAnnounced_ = 0;
  std::atomic<std::uint64_t> framesReady_{0};
  // Raised while the frame-ready hook works on an engine thread.
  std::atomic<std::int32_t> inUse_{0};
  std::uint32_t triggerFrames_ = 0;
};

}  // namespace lumavist::frames
