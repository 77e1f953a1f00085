// A camera device answered through the GenICam features of its description: the Cam,
// control-layer and I/O-line operations of the camera object, each read or written as a
// feature through the camera's register port. The GenTL and PCIe device classes derive
// from it and supply the description and the ports; nothing here knows the transport.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "control/pl_base.h"
#include "device/cam.h"
#include "device/io_usb.h"
#include "gentl/cam_xml.h"
#include "gentl/register_access.h"

namespace vondra {

class TLDevice : public Cam, public PlBase, public CIo {
 public:
  using EventFn = std::function<void(std::uint32_t code, std::uint32_t length, const void* data)>;

  TLDevice(const CameraModel* model, Implcfg* store, const DllCfg& config);
  ~TLDevice() override;
  TLDevice(const TLDevice&) = delete;
  TLDevice& operator=(const TLDevice&) = delete;

  // Where device events go with their payload (the camera object's event entry), stored by
  // the open before any thread runs.
  void SetEventHook(EventFn events) { events_ = std::move(events); }
  // A device event from any of the camera's threads; only logged before the hook is set.
  void RaiseEvent(std::uint32_t code, std::uint32_t length = 0, const void* data = nullptr);

  // The camera's description, held for the caller's whole operation; empty once the camera
  // is released (every feature operation then answers E_UNEXPECTED).
  virtual std::shared_ptr<const TLCamXml> Description() const = 0;

  // ---- features ----
  std::uint32_t GetCaps() override;
  HRESULT PutRoi(const RoiRect& rect) override;
  // Several regions: the grid the camera object split them into (as PutRoi).
  HRESULT PutRoiN(const RoiRect* list, std::uint32_t count, const RoiRect& combined) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  void PresetPixelFormat(std::uint8_t oldFormat) override;
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetExpoBoth(std::uint32_t microseconds, std::uint16_t gainPercent) override;
  HRESULT SoftwareTrigger(std::uint16_t count) override;
  // "TriggerMode" from the trigger mode, then "SoftwareTriggerAlwaysEnable" from the
  // software-trigger-always flag; a missing feature is logged and does not stop the other.
  void SetTriggerMode(std::uint8_t previousMode) override;
  // Regions of a grid are taken as they are (every step 1); the camera object splits them.
  HRESULT CombineRoiN(const RoiRect* list, std::uint32_t count, RoiRect& combined) override;
  // "LowNoise" from the pipeline's low-noise state (the argument is the same state).
  HRESULT SetLowNoise(bool on) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  HRESULT DeviceReset() override;
  std::uint32_t GetPreciseMax() override;
  std::uint32_t GetPreciseMin() override;
  HRESULT SetPrecise(std::uint32_t value) override;
  HRESULT SetSequencerNumber(std::uint32_t count) override;
  HRESULT RwcFlash(std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t*) override { return E_INVALIDARG; }
  HRESULT SetHeat(std::uint32_t level) override { return TLWriteIntegral("Heat", level & 0xFFFF, 16); }
  HRESULT SetTec(bool on) override { return TLWriteBool("TECEnable", on); }
  HRESULT SetTecTarget(std::int16_t target) override { return TLWriteSigned("TECTarget", target); }
  HRESULT SetFan(std::uint32_t level) override { return TLWriteIntegral("Fan", level & 0xFFFF, 16); }
  HRESULT SetBlackLevel(std::uint32_t value) override { return TLWriteIntegral("BlackLevel", value & 0xFFFF, 16); }
  HRESULT SetHwPercent(std::uint32_t percent) override { return TLWriteIntegral("HwPercent", percent & 0xFF, 8); }
  HRESULT SetAntiShutter(std::uint8_t mode) override { return TLWriteBool("AntiShutter", mode != 0); }
  HRESULT GetPower(std::uint32_t* milliwatts) override;
  HRESULT SetGlobalReset(bool on) override { return TLWriteBool("GlobalReset", on); }
  HRESULT SetSequencerMode(std::uint32_t mode) override { return TLWriteSigned("SequencerMode", mode & 0xFF); }
  HRESULT GetChamberHT(std::int32_t* value) override { return ReadIntegralSigned("ChamberHT", value); }
  HRESULT GetEnvHT(std::int32_t* value) override { return ReadIntegralSigned("EnvHT", value); }
  HRESULT SetTecVoltageMax(std::uint32_t voltage) override { return TLWriteIntegral("TecVoltage", voltage, 32); }
  HRESULT SetLightSource(std::uint32_t level) override { return TLWriteIntegral("LightSource", level & 0xFFFF, 16); }
  HRESULT SetHdrThreshold(std::uint16_t threshold) override { return TLWriteIntegral("HdrThreshold", threshold, 16); }
  HRESULT SetOverclock(std::uint32_t value) override { return TLWriteIntegral("OverClock", value & 0xFF, 8); }
  HRESULT SetBitRange(std::uint32_t value) override { return TLWriteIntegral("BitRange", value & 0xFF, 8); }
  HRESULT SetLowPower(bool on) override { return TLWriteBool("LowPower", on); }
  HRESULT SetHwDefect(std::uint32_t value) override { return TLWriteBool("HwDefect", (value & 0xFF) != 0); }
  HRESULT SetTailLight(bool on) override { return TLWriteBool("TailLight", on); }
  HRESULT SetCDS(std::uint32_t value) override { return TLWriteBool("CDS", (value & 0xFF) != 0); }
  HRESULT SetMechanicalShutter(std::uint32_t mode) override { return TLWriteBool("MechanicalShutter", (mode & 0xFF) != 0); }
  HRESULT GetUptime(std::uint32_t* seconds) override { return ReadIntegral("Uptime", seconds); }
  HRESULT SetLane(std::uint32_t index) override { return TLWriteIntegral("Lane", index & 0xFF, 8); }
  HRESULT SetVoltageBias(std::uint32_t value) override { return TLWriteIntegral("VoltageBias", value & 0xFFFF, 16); }
  HRESULT SetConversionGain(std::uint32_t mode) override;
  HRESULT SetSharpen(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold) override;
  HRESULT SetDenoise(std::uint32_t level) override;
  HRESULT SetExposurePostDelay(std::uint32_t us) override { return WriteDelay("ExposurePostDelay", us); }
  HRESULT SetExposurePreDelay(std::uint32_t us) override { return WriteDelay("ExposurePreDelay", us); }
  HRESULT SetLinePostDelay(std::uint32_t us) override { return WriteDelay("LinePostDelay", us); }
  HRESULT SetLinePreDelay(std::uint32_t us) override { return WriteDelay("LinePreDelay", us); }
  HRESULT GetSequencerMode(std::uint32_t* mode) override;
  HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) override;
  HRESULT SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent) override;
  HRESULT GetTecVoltage(std::uint32_t* voltage) override;
  HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length) override;
  HRESULT ReadUART(std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT SetHdrKb(double k, std::uint16_t b) override;
  std::uint32_t GetOverclockMax() override;
  HRESULT ResetDefect() override;
  HRESULT SetReadoutMode(std::uint32_t mode) override;
  std::uint32_t RealExpoTime(std::uint32_t microseconds) override;
  std::vector<std::uint32_t> GetLaneList() override;
  // "cti" answers 1 and "revision" S_OK; "productiondate", "hwversion" and "fpgaversion"
  // copy the description's text into the 64-byte identity buffer (a longer text is refused);
  // "ctipath" answers E_NOTIMPL, since a path may not fit any buffer the caller could know.
  HRESULT QueryByName(const char* name, void* out) override;
  // "name": the camera's user name (the text at `data`).
  HRESULT PutByName(const char* name, const void* data, std::uint32_t value) override;
  std::vector<std::uint32_t> GetBinValues() override;
  HRESULT SetBinning(std::uint32_t value, std::uint32_t method) override;

  // Operations that need byte-block writes or hardware these cameras do not have.
  HRESULT IspEnable(bool on) override { return TLWriteBool("ISP", on); }
  std::uint32_t ReadDefectTable(std::vector<std::uint8_t>&) override { return 0; }
  HRESULT SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) override;
  HRESULT ReadEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT WriteEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT GetEEPROMSize() override { return E_NOTIMPL; }
  HRESULT IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) override;
  HRESULT IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) override;
  HRESULT IspSetMatrix(const double matrix[9]) override;
  HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override {
    return WriteRect("AwbRect", x, width, y, height);
  }
  HRESULT IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override {
    return WriteRect("AeRect", x, width, y, height);
  }
  HRESULT IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override {
    return WriteRect("AbbRect", x, width, y, height);
  }
  HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) override;
  HRESULT Pause(bool on) override { return TLWriteSigned("Pause", on ? 1 : 0); }
  HRESULT Flush() override { return TLWriteCommand("Flush"); }
  HRESULT SetRealtime(std::uint32_t mode) override { return TLWriteBool("Realtime", (mode & 0xFF) != 0); }
  HRESULT GetHwEvent(std::uint16_t event) override;
  HRESULT SetHwEvent(std::uint16_t event, std::uint32_t on) override;
  HRESULT SetTestPattern(std::uint16_t pattern) override { return TLWriteSigned("TestPattern", pattern); }

  // ---- I/O lines: odd codes read and even codes write one feature, per line or global ----
  HRESULT IoControl(unsigned line, unsigned type, int input, int* out) override;
  // The trigger source of line 0 (the low byte of `type`).
  HRESULT SetLineType(int type) override;
  // Two bytes of the "UART" feature; the count read or the failure.
  HRESULT ReadUART(std::uint16_t* out) override;

  // ---- feature writers ----
  // Enumeration entry by name, mirrored to the grabber's matching feature.
  HRESULT TLWriteEnum(const char* feature, const char* entry);
  HRESULT TLWriteCommand(const char* feature);
  // Integer write of the given width, mirrored to the grabber's matching feature.
  HRESULT TLWriteIntegral(const char* feature, std::uint64_t value, int widthBits);
  // A signed value, sign-extended for 8-byte registers, mirrored like TLWriteIntegral.
  HRESULT TLWriteSigned(const char* feature, std::int32_t value) {
    return TLWriteIntegral(feature, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), 64);
  }
  HRESULT TLWriteBool(const char* feature, bool on);
  // `length` bytes written whole at the feature's address (the node's own length is not used).
  HRESULT TLWriteData(const char* feature, const void* bytes, std::uint32_t length);
  HRESULT ReadIntegral(const char* feature, std::uint32_t* value);
  HRESULT ReadIntegralSigned(const char* feature, std::int32_t* value);
  // "PixelFormat" from the control layer's format when the camera offers more than one.
  virtual HRESULT ApplyPixelFormat();
  HRESULT WriteRoi(const RoiRect& rect);


 protected:
  virtual PortReadFn ReadPort() = 0;
  virtual PortWriteFn WritePort() = 0;
  // A second description (a frame grabber in front of the camera) whose matching feature
  // receives every integer and entry write too; none by default.
  virtual std::shared_ptr<const TLXml> MirrorDescription() const { return nullptr; }
  virtual PortWriteFn MirrorWritePort() { return {}; }
  // True while a stream engine runs: the pixel format is then left alone.
  virtual bool Streaming() const = 0;

 private:
  HRESULT WriteDelay(const char* feature, std::uint32_t value);
  // A grid of regions: its column and row counts, then each column's offset and width and
  // each row's offset and height, MultiROIInc apart.
  HRESULT WriteRegionGrid(const TLCamXml& xml, const std::vector<RoiRect>& columns, const std::vector<RoiRect>& rows);
  // A 32-bit write at an address offset, mirrored like TLWriteIntegral.
  HRESULT TLWriteIntegralAt(const char* feature, std::uint32_t value, std::uint32_t offset);
  HRESULT WriteRect(const char* feature, std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height);

  EventFn events_;
};

// The entry `entry` of enumeration `feature` of `doc` written through `port`.
HRESULT WriteEnumEntry(const TLXml& doc, const char* feature, const char* entry, const PortWriteFn& port);
// The GenICam name of a library pixel format with a Bayer pattern (4: monochrome); null
// for a combination without one.
const char* PfncPixelFormatName(std::uint8_t format, std::uint8_t bayer);

}  // namespace vondra
