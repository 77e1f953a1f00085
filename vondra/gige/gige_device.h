// `GImpl`: the device class of a GigE camera, over its connection `GCam`. Device
// operations become camera commands; streaming runs the stream engine, whose complete
// frames are gathered into the camera object's front buffers. `ImplG` is the camera
// object: `BaseImpl` with a `GImpl` and its control layer, so a GigE camera takes the same
// pipeline and delivery modes as a USB camera.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "gige/gige_manager.h"

namespace vondra {

class Implcfg;
struct FrontBuffer;

namespace gige {

class GImpl : public Cam {
 public:
  using GetFront = std::function<FrontBuffer*(FrontBuffer*)>;
  using ReleaseFront = std::function<void(FrontBuffer*, bool)>;
  using EventSink = std::function<void(std::uint32_t code, std::uint32_t length, const void* data)>;

  GImpl(std::shared_ptr<GCam> connection, const CameraModel* model, Implcfg* store);
  ~GImpl() override;

  // What the camera object gives the device: its front buffers and its event entry, and
  // the control layer's current resolution, format and per-frame hook.
  void Attach(GetFront getFront, ReleaseFront release, EventSink events, PlBase* control);

  // ---- value routines ----
  HRESULT putval(std::uint32_t code, std::uint32_t value);
  HRESULT putvals(std::uint32_t code, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2, std::uint32_t v3);
  HRESULT query(std::uint32_t code, std::uint32_t value, std::uint32_t* out);
  HRESULT getval(std::uint32_t code, std::uint32_t* out);
  HRESULT put(std::uint32_t code, std::uint32_t v0 = 0, std::uint32_t v1 = 0, std::uint32_t extra = 0);

  // ---- Cam ----
  std::uint32_t GetCaps() override;
  bool IsOpen() override { return true; }
  HRESULT Open(const char16_t* path) override;
  void Close() override;
  void Release() override { Close(); }
  int Stream(FrontBuffer* buffers, std::uint32_t count) override;
  HRESULT Cycle(FrontBuffer*, std::uint32_t) override { return E_UNEXPECTED; }  // no packet filter driver
  HRESULT InterruptGrab(bool enter) override;
  HRESULT DeviceReset() override { return put(3, 1); }
  HRESULT IspEnable(bool on) override { return put(61, on ? 1 : 0); }
  HRESULT SetExpoTime(std::uint32_t microseconds) override { return put(code::kExpoTime, microseconds); }
  HRESULT SetExpoGain(std::uint16_t gain) override { return put(code::kExpoGain, gain); }
  HRESULT SetExpoBoth(std::uint32_t microseconds, std::uint16_t gain) override { return put(47, microseconds, gain); }
  HRESULT SetStreamSpeed(std::uint32_t speed) override { return put(15, speed & 0xFFFF); }
  std::uint32_t ReadDefectTable(std::vector<std::uint8_t>& table) override;
  int PrepareStream() override { return put(code::kPrepareStream, 1); }
  void SetTriggerMode(std::uint8_t previousMode) override;
  HRESULT SoftwareTrigger(std::uint16_t count) override { return put(code::kSoftwareTrigger, count); }
  RoiRect AlignRoi(const RoiRect& requested) override;
  HRESULT SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) override;
  HRESULT ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT GetEEPROMSize() override;
  HRESULT RwcFlash(std::uint32_t action, std::uint32_t address, std::uint32_t length, std::uint8_t* buffer) override;
  HRESULT GetSensorTemperature(std::int16_t* tenths) override;
  HRESULT IspSetWB(std::int32_t r, std::int32_t g, std::int32_t b) override {
    return putvals(48, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b), 0);
  }
  HRESULT IspSetBB(std::uint16_t r, std::uint16_t g, std::uint16_t b) override { return putvals(49, r, g, b, 0); }
  HRESULT IspSetMatrix(const double matrix[9]) override;
  HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t w, std::uint16_t y, std::uint16_t h) override {
    return putvals(44, x, y, w, h);
  }
  HRESULT IspSetAERect(std::uint16_t x, std::uint16_t w, std::uint16_t y, std::uint16_t h) override {
    return putvals(45, x, y, w, h);
  }
  HRESULT IspSetABBRect(std::uint16_t x, std::uint16_t w, std::uint16_t y, std::uint16_t h) override {
    return putvals(46, x, y, w, h);
  }
  HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) override;
  HRESULT Pause(bool on) override;
  HRESULT Flush() override;
  HRESULT SetRealtime(std::uint32_t mode) override;
  HRESULT SetSharpen(std::uint32_t strength, std::uint32_t, std::uint32_t) override;
  HRESULT SetOverclock(std::uint32_t value) override;
  std::uint32_t GetOverclockMax() override;
  HRESULT SetSequencerNumber(std::uint32_t count) override;
  HRESULT GetHwEvent(std::uint16_t) override { return E_NOTIMPL; }
  HRESULT SetHwEvent(std::uint16_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT SetTestPattern(std::uint16_t pattern) override;
  HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) override { return put(code::kWriteReg, reg, value); }
  HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) override;
  HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length) override;
  HRESULT ReadUART(std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT QueryByName(const char* name, void* out) override;
  HRESULT PutByName(const char* name, const void* data, std::uint32_t value) override;
  std::uint32_t GetStreamHint() override { return 0; }

  // I/O lines: odd types read, even types write (0x2058 to 0x207e).
  HRESULT IoControl(std::uint32_t line, std::uint32_t type, std::int32_t value, std::int32_t* out);
  // Named query with an explicit buffer size.
  HRESULT QueryByNameSized(const char* name, void* out, std::size_t length);

  // ---- frames (stream thread) ----
  // The frame length to keep for `received` bytes (image plus trailer), or 0 when the
  // frame fits neither form; `extra` gets the trailer's length.
  static std::uint32_t FixExtraBytes(std::uint64_t image, std::uint32_t extraBytes, std::uint64_t received,
                                     std::uint32_t* extra);
  void OnPacketFrame(PacketBuf* const* packets, std::uint32_t count);
  std::shared_ptr<GCam> Connection() const { return connection_; }
  std::uint32_t EffectiveWaitPercent() const;
  std::int32_t waitPercentOption = -1;

 private:
  bool HasParam(std::uint32_t code) const { return record_.Param(code) != nullptr; }
  HRESULT ReadBlocks(std::uint32_t para, std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);

  std::shared_ptr<GCam> connection_;
  CameraRecord record_;
  Implcfg* store_;
  GetFront getFront_;
  ReleaseFront release_;
  EventSink events_;
  PlBase* control_ = nullptr;
  std::uint8_t lineValue_ = 255;
  bool opened_ = false;
  std::vector<std::uint8_t> defectCache_;
};

// The camera object of a GigE camera.
class ImplG final : public BaseImpl, public GImpl, public PlBase {
 public:
  ImplG(std::shared_ptr<GCam> connection, const CameraModel* model, std::unique_ptr<Implcfg> store,
        const DllCfg& config);
  HRESULT StartCamera(std::uint8_t resolution, HRESULT openResult) override;
  void StopCamera() override;
};

// A GigE camera object for `id` from `manager`, or null when no camera matches.
BaseImpl* NewGigeCamera(GMngr& manager, const std::string& id, const char16_t* params, const DllCfg& config,
                        std::uint32_t traceWord, const std::string& appName);

}  // namespace gige
}  // namespace vondra
