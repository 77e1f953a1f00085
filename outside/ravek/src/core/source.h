// A capture source as a session drives it: a device of some kind or a video file. The
// session calls every operation from the user-interface thread; the source calls its
// sink from its own threads, and never after Stop returned.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "controls/control_device.h"
#include "controls/family_properties.h"
#include "core/frame.h"
#include "platform/wintypes.h"
#include "ravek/ravek.h"

namespace ravek {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A new picture of the live stream (or of a file in playback).
  virtual void OnFrame(FramePtr frame) = 0;
  // A still the session asked for with Source::RequestStill.
  virtual void OnStill(FramePtr frame) = 0;
  // A device event to hand to the view (camera events of the camera library).
  virtual void OnEvent(std::int32_t code, std::intptr_t value) = 0;
  // The stream ended by itself: device gone, end of file, read error.
  virtual void OnEnded(HRESULT why, bool deviceGone) = 0;
  // The device's own status notices (the low bits of the device-status message).
  virtual void OnDeviceNotice(std::uint32_t bits) { (void)bits; }
};

// A source's streaming thread: whatever `body` throws ends the stream through the sink
// (E_OUTOFMEMORY, or E_FAIL) instead of leaving the thread, which would end the program.
template <class Body>
void RunStream(FrameSink* sink, Body&& body) noexcept {
  HRESULT why = S_OK;
  try {
    body();
    return;
  } catch (const std::bad_alloc&) {
    why = E_OUTOFMEMORY;
  } catch (...) {
    why = E_FAIL;
  }
  try {
    if (sink) sink->OnEnded(why, false);
  } catch (...) {
    // The session cannot be told either; the stream has ended all the same.
  }
}

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct StartOptions {
  std::int32_t bufferCount = 4;  // device buffers
  bool pacedByHook = false;      // files: no clock pacing (frame-rate control on)
  bool deepOutput = false;       // 16-bit samples wanted (deep stills and grabs), where the device has them
};

class Source {
 public:
  virtual ~Source() = default;

  // Opens the device or file and starts delivering to `sink`. A failure leaves nothing open.
  virtual HRESULT Start(FrameSink* sink, const StartOptions& options) = 0;
  // Stops delivering and closes; when it returns the sink is not called any more.
  virtual void Stop() = 0;
  // Freeze or pause (true) and resume (false). Live sources may keep streaming: the
  // session drops what arrives while frozen.
  virtual void Pause(bool paused) { (void)paused; }

  virtual bool IsFile() const { return false; }
  virtual Size VideoSize() const = 0;
  virtual Size StillSize() const { return {}; }
  virtual bool HasStill() const { return false; }
  virtual std::vector<RavekCapability> Capabilities() const { return {}; }
  virtual std::vector<RavekCapability> StillCapabilities() const { return {}; }
  // Next still with `RequestStill`: false when the source has no still path of its own
  // (the session then takes the next live frame).
  virtual bool RequestStill(bool raw) { (void)raw; return false; }

  virtual HRESULT SelectSize(std::int32_t index, bool still) { (void)index; (void)still; return E_NOTIMPL; }
  virtual HRESULT GetRoi(std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h) {
    (void)x; (void)y; (void)w; (void)h;
    return E_NOTIMPL;
  }
  virtual HRESULT PutRoi(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    (void)x; (void)y; (void)w; (void)h;
    return E_NOTIMPL;
  }
  // Kind 2: an index into the camera's codec list; devices: a four-character code of their
  // capability records, which also becomes the pixel format of the size in use.
  virtual HRESULT PutCodec(std::int32_t codec) { (void)codec; return E_NOTIMPL; }
  // The pixel format the stream delivers now.
  virtual std::uint32_t Fourcc() const { return 0; }
  // 16-bit samples wanted or not while streaming (see StartOptions::deepOutput); S_FALSE
  // when the source delivers as it did.
  virtual HRESULT PutDeepOutput(bool deep) { (void)deep; return S_FALSE; }
  virtual HRESULT PutTriggerMode(std::int32_t mode) { return mode == 0 ? S_OK : E_NOTIMPL; }
  // Whether the camera's stills go through its image signal processor.
  virtual bool StillThroughIsp() const { return false; }
  virtual void* Interface() const { return nullptr; }
  // The device's V4L2 controls; null when it has none.
  virtual std::shared_ptr<ControlDevice> Controls() { return nullptr; }
  // The properties of a camera family (vreld, his, quib); null for a plain camera.
  virtual std::shared_ptr<FamilyProperties> Family() { return nullptr; }

  // Playback (video files).
  virtual std::int64_t Duration() const { return 0; }
  virtual std::int64_t Position() const { return 0; }
  virtual HRESULT Seek(std::int64_t position) { (void)position; return E_NOTIMPL; }
  virtual HRESULT SetSpeed(std::int32_t speed) { (void)speed; return E_NOTIMPL; }
  virtual std::int32_t GetSpeed() const { return 0; }
  virtual HRESULT Step() { return E_NOTIMPL; }
  virtual bool AtEnd() const { return false; }
  virtual void SetPacedByHook(bool on) { (void)on; }
};

}  // namespace ravek
