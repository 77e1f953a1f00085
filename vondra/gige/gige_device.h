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
#include "device/io_usb.h"
#include "gige/gige_manager.h"

namespace vondra {

class Implcfg;
struct FrontBuffer;

namespace gige {

class GImpl : public Cam, public IoLineOwner {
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
  HRESULT GetHwEvent(std::uint16_t event) override;
  HRESULT SetHwEvent(std::uint16_t event, std::uint32_t on) override;
  // Cooling, heating, light source, sensor modes.
  HRESULT SetBinSkipMode(std::int32_t mode) override { return put(25, static_cast<std::uint32_t>(mode)); }
  HRESULT SetHeat(std::uint32_t level) override { return PutIf(32, level & 0xFFFF); }
  HRESULT SetTec(bool on) override;
  HRESULT SetTecTarget(std::int16_t target) override;
  HRESULT SetFan(std::uint32_t level) override { return PutIf(4124, level & 0xFFFF); }
  HRESULT SetConversionGain(std::uint32_t value) override;
  HRESULT SetBlackLevel(std::uint32_t value) override { return PutIf(18, value & 0xFFFF); }
  HRESULT SetLowNoise(bool on) override;
  HRESULT GetTecVoltage(std::uint32_t* voltage) override;
  HRESULT SetTecVoltageMax(std::uint32_t voltage) override { return PutIf(4127, voltage); }
  HRESULT SetLightSource(std::uint32_t level) override;
  HRESULT SetHdrKb(double k, std::uint16_t b) override;
  HRESULT SetHdrThreshold(std::uint16_t threshold) override { return put(56, threshold); }
  HRESULT SetHdrGain(std::uint16_t high, std::uint16_t low) override;
  HRESULT SetDenoise(std::uint32_t level) override { return PutIf(21, level & 0xFF); }
  HRESULT SetHwPercent(std::uint32_t percent) override { return PutIf(24, percent & 0xFF); }
  HRESULT SetAntiShutter(std::uint8_t mode) override { return PutIf(26, mode); }
  HRESULT SetGlobalReset(bool on) override { return PutIf(23, on ? 1 : 0); }
  HRESULT SetLowPower(bool on) override { return PutIf(67, on ? 1 : 0); }
  HRESULT SetReadoutMode(std::uint32_t mode) override { return PutIf(71, mode & 0xFF); }
  HRESULT SetTailLight(bool on) override { return PutIf(72, on ? 1 : 0); }
  HRESULT SetCDS(std::uint32_t value) override { return PutIf(81, value & 0xFF); }
  HRESULT SetTriggerCancelMode(std::uint32_t mode) override { return PutIf(85, mode & 0xFF); }
  HRESULT SetMechanicalShutter(std::uint32_t mode) override { return PutIf(86, mode & 0xFF); }
  HRESULT SetBitRange(std::uint32_t value) override { return PutIf(88, value & 0xFF); }
  HRESULT SetModeSeqTimestamp(std::uint32_t mode) override { return PutIf(89, mode & 0xFF); }
  HRESULT ResetSensor() override { return PutIf(64, 1); }
  HRESULT ResetSeqTimestamp(std::uint32_t value) override { return PutIf(84, value); }
  HRESULT SetParam65(std::uint32_t value) override;
  HRESULT ResetDefect() override;
  HRESULT SetHwDefect(std::uint32_t enableAndLevel) override { return put(66, (enableAndLevel & 0xFF) * 2); }
  HRESULT SetVoltageBias(std::uint32_t value) override { return put(91, value & 0xFFFF); }
  HRESULT GetPower(std::uint32_t* milliwatts) override { return getval(34, milliwatts); }
  HRESULT GetChamberHT(std::int32_t* value) override;
  HRESULT GetEnvHT(std::int32_t* value) override;
  HRESULT GetUptime(std::uint32_t* seconds) override;
  std::vector<std::uint32_t> GetExcludedPixelFormats() override;
  std::vector<std::uint32_t> GetPixelFormats() override;
  // Frame rate and bandwidth (precise-rate models).
  std::uint32_t GetPreciseMax() override;
  std::uint32_t GetPreciseMin() override;
  HRESULT SetPrecise(std::uint32_t value) override;
  HRESULT SetBandwidth(std::uint32_t value, bool reapply) override;
  // Delays (0x2052 for the line post delay sits between the exposure pre and line pre codes).
  HRESULT SetExposurePostDelay(std::uint32_t us) override { return PutDelay(0x2050, us); }
  HRESULT SetExposurePreDelay(std::uint32_t us) override { return PutDelay(0x2051, us); }
  HRESULT SetLinePostDelay(std::uint32_t us) override { return PutDelay(0x2052, us); }
  HRESULT SetLinePreDelay(std::uint32_t us) override { return PutDelay(0x2053, us); }
  // Sequencer and lanes.
  HRESULT GetSequencerMode(std::uint32_t* mode) override;
  HRESULT SetSequencerMode(std::uint32_t mode) override { return PutIf(8276, mode & 0xFF); }
  HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) override;
  HRESULT SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent) override;
  std::vector<std::uint32_t> GetLaneList() override;
  HRESULT SetLane(std::uint32_t index) override { return put(90, index & 0xFF); }
  std::uint32_t GetOption134() override;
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
  // ---- IoLineOwner: the camera object reaches the lines through the commands above ----
  std::unique_ptr<CIo> MakeIo(IoRegisterPort port) override;
  unsigned IoLineCount() const override { return record_.ioctrol; }
  // Named query with an explicit buffer size.
  HRESULT QueryByNameSized(const char* name, void* out, std::size_t length);

  // ---- frames (stream thread) ----
  // The frame length to keep for `received` bytes (image plus trailer), or 0 when the
  // frame fits neither form; `extra` gets the trailer's length.
  static std::uint32_t FixExtraBytes(std::uint64_t image, std::uint32_t extraBytes, std::uint64_t received,
                                     std::uint32_t* extra);
  void OnPacketFrame(PacketBuf* const* packets, std::uint32_t count);
  std::shared_ptr<GCam> Connection() const { return connection_; }
  const CameraRecord& Record() const { return record_; }
  std::uint32_t EffectiveWaitPercent() const;
  std::int32_t waitPercentOption = -1;

 private:
  bool HasParam(std::uint32_t code) const { return record_.Param(code) != nullptr; }
  bool ModelFlag(int bit) const { return Model && (Model->flags >> bit) & 1; }
  // Put `code` with value0 when the camera has parameter `code`, else E_NOTIMPL.
  HRESULT PutIf(std::uint32_t code, std::uint32_t value) { return HasParam(code) ? put(code, value) : E_NOTIMPL; }
  HRESULT PutDelay(std::uint32_t code, std::uint32_t value) { return (GetCaps() & 0x200) ? put(code, value) : E_NOTIMPL; }
  // Precise frame rate: the current resolution entry, the sensor clock, the value a
  // per-format list gives for the current format, and the clocks of one line.
  const ResolutionRecord& CurrentResolution() const;
  std::uint32_t Clock() const;
  std::uint32_t Pick(const std::vector<std::uint32_t>& list) const;
  bool DeepFormat() const;
  const ModeEntry* LowNoiseMode() const;
  std::uint32_t LineClocks() const;
  HRESULT ReadBlocks(std::uint32_t para, std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);

  std::shared_ptr<GCam> connection_;
  CameraRecord record_;
  Implcfg* store_;
  GetFront getFront_;
  ReleaseFront release_;
  EventSink events_;
  PlBase* control_ = nullptr;
  std::uint8_t lineValue_ = 255;
  bool lowNoise_ = false;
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
