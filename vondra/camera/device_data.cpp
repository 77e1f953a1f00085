// Identity, device data and named values of the camera object: model name and flags,
// version texts, the EEPROM windows, read and write by name, capability queries by name,
// the analog-offset block, the transfer statistics, mode times, raw format, pixel size and
// the pixel-format lists. Names the camera object does not know go to the device.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "camera/ad_offset.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cusb.h"
#include "device/device_caps.h"
#include "kernels/bayer.h"
#include "pipeline/pipeline_model.h"
#include "platform/utf16.h"

namespace vondra {

namespace {

namespace mf = model_flag;

// The raw window of a USB camera's EEPROM: bytes 72 to 191; the user window starts at 192.
constexpr std::uint32_t kRawWindowStart = 72;
constexpr std::uint32_t kUserWindowStart = 192;
// The lens controller's window on USB cameras.
constexpr std::uint32_t kLensWindowStart = 106;
// The top bit marks an address as a position on the chip itself. read_EEPROM and write_EEPROM
// strip the bit and then leave out the user-window shift.
constexpr std::uint32_t kDirectAddress = 0x80000000u;

// Raw bits of the pixel formats 0 to 19.
constexpr std::uint8_t kRawBits[20] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12, 12, 11, 16, 16, 16, 16, 16, 10};

// Splits formats 0 to 19 into those whose colour code depends on the pixel position and the
// fixed-layout ones, 5 to 11. Formats of 20 and above are not mosaic either, so RawFourCC ends up
// returning 0 for them on colour sensors.
bool IsMosaicFormat(std::uint8_t format) {
  return format <= 4 || format == 12 || format == 13 || (format >= 14 && format <= 19);
}

}  // namespace

// ---- identity -------------------------------------------------------------------------------------

HRESULT BaseImpl::get_ModelName(char* buffer) {
  if (buffer == nullptr) return E_POINTER;
  const std::string name = platform::Utf16ToUtf8(model_->name ? std::u16string(model_->name) : std::u16string());
  // No capacity is passed in, so the caller's buffer must hold the UTF-8 name and its terminating
  // zero. A model without a name gives an empty string.
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return S_OK;
}

HRESULT BaseImpl::get_ModelFlags(std::uint64_t* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = model_->flags;
  return S_OK;
}

HRESULT BaseImpl::get_FwVersion(char* buffer) {
  if (buffer == nullptr) return E_POINTER;
  // query_Name has no branch of its own for this name, so the request passes the open check and is
  // answered by the device.
  return query_Name("fwversion", buffer, 0);
}

HRESULT BaseImpl::get_HwVersion(char* buffer) {
  if (buffer == nullptr) return E_POINTER;
  return query_Name("hwversion", buffer, 0);
}

HRESULT BaseImpl::get_ProductionDate(char* buffer) {
  if (buffer == nullptr) return E_POINTER;
  // Unlike the firmware and hardware versions, this text is built by query_Name itself on USB
  // cameras, from the serial number.
  return query_Name("productiondate", buffer, 0);
}

HRESULT BaseImpl::get_FpgaVersion(char* buffer) {
  if (buffer == nullptr) return E_POINTER;
  return query_Name("fpgaversion", buffer, 0);
}

HRESULT BaseImpl::get_Revision(std::uint16_t* revision) {
  if (revision == nullptr) return E_POINTER;
  *revision = static_cast<std::uint16_t>(query_Name("revision", nullptr, 0));
  return S_OK;
}

// ---- EEPROM windows -------------------------------------------------------------------------------

HRESULT BaseImpl::read_EEPROM(int address, std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  const std::uint32_t raw = static_cast<std::uint32_t>(address);
  // On USB cameras a plain address counts from the user window: 0x10 becomes chip address 0xD0 (16
  // + 192 = 208). With the direct bit set, 0x80000010 becomes 0x10. On other transports a plain
  // address is used unchanged.
  const std::uint32_t at = (raw & kDirectAddress) ? (raw & ~kDirectAddress) : raw + (usbTransport_ ? kUserWindowStart : 0);
  const HRESULT hr = device_->ReadEEPROM(at, buffer, length);
  VONDRA_LOG_DEBUG("%s: addr = 0x%04x, bufferlen = %u, hr = %d", "read_EEPROM", at, length, static_cast<int>(hr));
  return hr;
}

HRESULT BaseImpl::write_EEPROM(int address, const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  const std::uint32_t raw = static_cast<std::uint32_t>(address);
  // This must stay the same mapping as in read_EEPROM, or data written at an address could not be
  // read back from that address.
  const std::uint32_t at = (raw & kDirectAddress) ? (raw & ~kDirectAddress) : raw + (usbTransport_ ? kUserWindowStart : 0);
  const HRESULT hr = device_->WriteEEPROM(at, buffer, length);
  VONDRA_LOG_DEBUG("%s: addr = 0x%04x, bufferlen = %u, hr = %d", "write_EEPROM", at, length, static_cast<int>(hr));
  return hr;
}

HRESULT BaseImpl::RdEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  // The raw window holds 120 bytes and must not run into the user window. Address 100 with length
  // 20 just fits (100 + 20 + 72 = 192), while length 21 is refused. The 64-bit sum keeps a huge
  // address from wrapping round to a small one. Other transports have neither the shift nor this
  // limit.
  if (usbTransport_ && (static_cast<std::uint64_t>(address) + length + kRawWindowStart > kUserWindowStart))
    return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return device_->ReadEEPROM(address + (usbTransport_ ? kRawWindowStart : 0), buffer, length);
}

HRESULT BaseImpl::WrEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  // The same limit as in RdEEPROM; here it keeps a raw write from overwriting bytes of the user
  // window.
  if (usbTransport_ && (static_cast<std::uint64_t>(address) + length + kRawWindowStart > kUserWindowStart))
    return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return device_->WriteEEPROM(address + (usbTransport_ ? kRawWindowStart : 0), buffer, length);
}

// The EEPROM bytes a stored configuration may use: on USB cameras the part of the chip
// above the user window's start.
HRESULT BaseImpl::get_DeviceCount() {
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  const HRESULT size = device_->GetEEPROMSize();
  // The size travels in the result code itself, so a failure is passed on unchanged. Other
  // transports have no reserved area and report the full size.
  if (FAILED(size) || !usbTransport_) return size;
  const auto bytes = static_cast<std::uint32_t>(size);
  // A chip of 256 bytes leaves 64. One of 192 bytes or fewer gives 0, because the unsigned
  // subtraction would otherwise wrap to a huge size.
  return bytes <= kUserWindowStart ? 0 : static_cast<HRESULT>(bytes - kUserWindowStart);
}

// The lens controller's register and EEPROM access.
HRESULT BaseImpl::WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  // Address 0 is chip byte 106 on USB cameras, which lies inside the raw window: RdEEPROM reaches
  // the same byte at address 34. A change to either window start therefore affects both pairs of
  // methods.
  return device_->WriteEEPROM(address + (usbTransport_ ? kLensWindowStart : 0), buffer, length);
}

HRESULT BaseImpl::ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return device_->ReadEEPROM(address + (usbTransport_ ? kLensWindowStart : 0), buffer, length);
}

HRESULT BaseImpl::WriteReg(std::uint16_t reg, std::uint16_t value) {
  Cam* cam = Device();
  // Register access needs the Cam object, so its absence is reported as not implemented before the
  // open check runs.
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->WriteReg(reg, value);
}

HRESULT BaseImpl::ReadReg(std::uint16_t reg, std::uint16_t* value) {
  if (value == nullptr) return E_POINTER;
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->ReadReg(reg, value);
}

// ---- statistics -----------------------------------------------------------------------------------

void BaseImpl::GetStat(std::uint8_t* record) {
  // Clearing the whole record first means that fields nobody fills read as 0, also when there is
  // no device. The caller must provide kStatRecordBytes bytes.
  std::memset(record, 0, kStatRecordBytes);
  if (!usbTransport_) {
    if (device_) device_->QueryByName("stat", record);
    return;
  }
  // USB counters come from two places: the streaming engine supplies the first four values and the
  // device link the last two. Without a device the link counters are those of a
  // default-constructed record.
  const StreamStats s = engine_.Stats();
  const DeviceOps::LinkCounters link = device_ ? device_->Counters() : DeviceOps::LinkCounters{};
  // The grabbed count is cut to 32 bits. Negative link counters are reported as 0, since the cast
  // would turn them into very large numbers.
  const std::uint32_t values[6] = {static_cast<std::uint32_t>(s.grabbed), s.grabRetry, s.grabError, s.sequenceGap,
                                   link.retries < 0 ? 0u : static_cast<std::uint32_t>(link.retries),
                                   link.badPackets < 0 ? 0u : static_cast<std::uint32_t>(link.badPackets)};
  std::memcpy(record, values, sizeof values);
}

// ---- read and write by name -----------------------------------------------------------------------

HRESULT BaseImpl::query_Name(const char* name, void* buffer, int value) {
  // Compares the name with the known ones in turn and passes what is left to the device. What
  // `value` means depends on the name: a register, a format or a resolution index, for example.
  // Some names, such as "checkepf" and "epf", return a number in the result code, so a caller must
  // not test for S_OK alone.
  if (name == nullptr) return E_POINTER;
  const std::string_view key(name);
  // These names write to the buffer without a further test, so null has to be refused here. A new
  // name that fills the buffer needs an entry in this list or a check in its own branch.
  for (std::string_view needsBuffer : {"cls", "stat", "colormatrix", "wbgain", "triggertimeout", "fpgaversion", "productiondate"})
    if (key == needsBuffer && buffer == nullptr) return E_POINTER;

  if (key == "cls") {
    const char* cls = model_->classCode ? model_->classCode : "";
    std::memcpy(buffer, cls, std::strlen(cls) + 1);
    return S_OK;
  }
  if (key == "stat") {
    GetStat(static_cast<std::uint8_t*>(buffer));
    return S_OK;
  }
  if (key == "colormatrix") {
    std::memcpy(buffer, model_->colourMatrix, sizeof model_->colourMatrix);
    return S_OK;
  }
  if (key == "wbgain") {
    std::memcpy(buffer, model_->wbGain, sizeof model_->wbGain);
    return S_OK;
  }
  if (key == "triggertimeout") {
    // Percent of the exposure, base and extra wait, each widened to 32 bits.
    const std::uint32_t values[3] = {model_->triggerWaitK, model_->triggerWaitC, model_->constant8000};
    std::memcpy(buffer, values, sizeof values);
    return S_OK;
  }
  if (key == "fpgaversion") {
    if (!usbTransport_) {
      if (!device_) return E_UNEXPECTED;
      return device_->QueryByName(name, buffer);
    }
    CUsb* usb = UsbDevice();
    if (usb == nullptr) return E_NOTIMPL;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    std::uint32_t version = 0;
    const HRESULT hr = usb->GetFpgaVersion(&version);
    // The version is packed as major and minor byte, so 0x0203 becomes "2.3". The text takes at
    // most 16 bytes with its end. It is written whatever the outcome of the query, which the
    // caller learns from the returned code.
    std::snprintf(static_cast<char*>(buffer), 16, "%hu.%hu", static_cast<unsigned short>((version >> 8) & 0xFF),
                  static_cast<unsigned short>(version & 0xFF));
    return hr;
  }
  if (key == "productiondate") {
    if (!usbTransport_) {
      if (!device_) return E_UNEXPECTED;
      return device_->QueryByName(name, buffer);
    }
    if (!control_) return E_UNEXPECTED;
    char serial[64] = {};
    if (const HRESULT hr = control_->CopySerial(serial); FAILED(hr)) return hr;
    char* out = static_cast<char*>(buffer);
    out[0] = '2';
    out[1] = '0';
    std::size_t n = 0;
    // Characters 2 to 7 of the serial follow the fixed "20": serial "ab123456x" gives "20123456".
    // A shorter serial ends the loop early, and the zeroed array ensures that a zero is found even
    // when fewer than two characters were copied. The buffer needs up to 9 bytes.
    for (; n < 6 && serial[2 + n] != 0; ++n) out[2 + n] = serial[2 + n];
    out[2 + n] = 0;
    return S_OK;
  }
  if (key == "adoffset") {
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    // The lambda hands addresses to the chip as they are, with none of the window shifts used by
    // the EEPROM methods above.
    return GRdAdOffset([this](std::uint32_t a, std::uint8_t* b, std::uint32_t l) { return device_->ReadEEPROM(a, b, l); },
                       buffer, static_cast<std::uint32_t>(value));
  }
  if (key == "fpga") {
    if (buffer == nullptr) return E_POINTER;
    // Here `value` is the register number, cut to 16 bits, and the buffer receives one 16-bit
    // word. ReadReg does the device and open checks.
    return ReadReg(static_cast<std::uint16_t>(value), static_cast<std::uint16_t*>(buffer));
  }
  if (key == "defect") {
    if (buffer == nullptr) return E_POINTER;
    Cam* cam = Device();
    if (cam == nullptr) return E_NOTIMPL;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    return cam->ReadDefect(static_cast<std::uint32_t>(value), static_cast<std::uint8_t*>(buffer));
  }
  if (key == "~defect") {
    if (buffer == nullptr) return E_POINTER;
    if (!control_) return E_UNEXPECTED;
    const std::vector<std::int32_t> counts = control_->defects.Counts();
    // The number of counts is not returned, so the caller must know it and provide 4 bytes for
    // each. An empty list leaves the buffer untouched.
    if (!counts.empty()) std::memcpy(buffer, counts.data(), counts.size() * sizeof(std::int32_t));
    return S_OK;
  }
  if (key == "checkepf") {
    if (!device_ || !control_) return E_UNEXPECTED;
    // Asks about one format at the current resolution. If format 3 is in the excluded list, value
    // 3 gives 0; a format that is not listed gives 1.
    for (std::uint32_t excluded : device_->ExcludedPixelFormatsAt(control_->resolution))
      if (excluded == static_cast<std::uint32_t>(value)) return 0;
    return 1;
  }
  if (key == "epf") {
    if (!device_) return E_UNEXPECTED;
    // In this branch `value` is a resolution index, not a format as in "checkepf". An empty list
    // is reported before the buffer is tested, so a null buffer with no exclusions gives E_NOTIMPL
    // rather than E_POINTER.
    const auto list = device_->ExcludedPixelFormatsAt(static_cast<std::uint32_t>(value));
    if (list.empty()) return E_NOTIMPL;
    if (buffer == nullptr) return E_POINTER;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < list.size(); ++i) out[i] = static_cast<std::uint8_t>(list[i]);
    // The result is the number of bytes written, one per excluded format.
    return static_cast<HRESULT>(list.size());
  }
  if (!device_) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return device_->QueryByName(name, buffer);
}

HRESULT BaseImpl::set_Name(const char* name, const void* data, int value) {
  if (name == nullptr) return E_POINTER;
  const std::string_view key(name);
  if (key == "framerate") {
    // Non-zero lets every frame through the camera's own limiter; its counting goes on.
    engine_.FrontBuffers().Limiter().SetBypass(value != 0);
    return S_OK;
  }
  // Shared by both analog-offset names. Creating it does not touch the device; each branch tests
  // device_ before the lambda can run.
  auto write = [this](std::uint32_t a, const std::uint8_t* b, std::uint32_t l) { return device_->WriteEEPROM(a, b, l); };
  if (key == "adoffset") {
    if (!device_) return E_UNEXPECTED;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    return GWrAdOffset(write, data, static_cast<std::uint32_t>(value));
  }
  if (key == "~adoffset") {
    if (!device_) return E_UNEXPECTED;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    const HRESULT hr = GWrAdOffset(write, data, static_cast<std::uint32_t>(value));
    // A one-word offset also goes to the sensor at once.
    if (FAILED(hr) || (static_cast<std::uint32_t>(value) & 0xFF) != 2) return hr;
    std::uint16_t word;
    // The data pointer carries no promise of alignment, so the word is copied instead of being
    // read through a cast pointer.
    std::memcpy(&word, data, sizeof word);
    Cam* cam = Device();
    // The EEPROM has already been written at this point. A failure returned from here means that
    // the stored offset changed but the sensor did not accept it.
    return cam ? cam->WriteNamedValue("adoffset", word) : E_NOTIMPL;
  }
  if (key == "defect") {
    if (data == nullptr) return E_POINTER;
    Cam* cam = Device();
    if (cam == nullptr) return E_NOTIMPL;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    return cam->WriteDefect(static_cast<std::uint32_t>(value), static_cast<const std::uint8_t*>(data));
  }
  if (key == "fpga") {
    if (data == nullptr) return E_POINTER;
    std::uint16_t words[2];
    // The data must hold two 16-bit words, first the register and then its new value. The `value`
    // argument plays no part for this name.
    std::memcpy(words, data, sizeof words);
    return WriteReg(words[0], words[1]);
  }
  if (!device_) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return device_->PutByName(name, data, static_cast<std::uint32_t>(value));
}

// Returns the value itself as the result code, with E_INVALIDARG for a null or unknown name. Model
// defaults can be asked for before the device or the control object exists.
HRESULT BaseImpl::query_Value(const char* name) {
  if (name == nullptr) return E_INVALIDARG;
  const std::string_view key(name);
  const std::uint32_t caps = DeviceCaps();
  const std::uint64_t flags = model_->flags;
  const bool pciOrGentl = (flags & mf::kGentlPcie) != 0;
  // The low-noise and anti-shutter defaults the pipeline starts with.
  const PipelineModel defaults = PipelineModelOf(*model_);
  struct Entry {
    std::string_view name;
    HRESULT value;
  };
  // The table is rebuilt on each call and all its expressions are evaluated, whichever name is
  // asked for. They must therefore work without control_, hence the fallbacks to the model's HDR
  // values. Lookups that need the device come after the loop, so they run just for their own name.
  const Entry entries[] = {
      {"triggermix", (caps & device_cap::kTriggerMix) ? 1 : 0},
      {"nosupportbandwidth", pciOrGentl ? 1 : 0},
      {"supportbandwidth", pciOrGentl ? 0 : 1},
      {"issupportgain", model_->gainMax > model_->gainMin ? 1 : 0},
      {"islooptriggersupport", (caps & device_cap::kLoopTrigger) ? 1 : 0},
      {"usm", (caps & device_cap::kDeviceSharpening) ? 1 : 0},
      {"usecpulut", (caps & device_cap::kForceSoftIsp) ? 1 : 0},
      {"defres", model_->defaultResolution},
      {"defpixelformat", model_->defaultPixelFormat},
      {"deflownoise", defaults.defaultLowNoise ? 1 : 0},
      {"defhighfullwell", model_->highFullWellDefault},
      {"deflowpower", model_->lowPowerDefault ? 1 : 0},
      {"lowpowertime", static_cast<HRESULT>(model_->lowPowerExposure)},
      {"deftec", model_->tecOnDefault ? 1 : 0},
      {"defskip", model_->binSkipDefault ? 1 : 0},
      {"defdenoise", model_->denoiseDefault},
      {"defcg", model_->conversionGainDefault},
      {"defspeed", model_->speedDefault},
      {"defAntiShutter", defaults.defaultAntiShutter},
      {"defReadoutMode", model_->readoutModeDefault},
      {"deftriggercancelmode", model_->triggerCancelModeDefault},
      {"defusm", model_->sharpenDefault},
      {"deffanspeed", model_->fanSpeedDefault},
      {"defHdrK", control_ ? control_->hdrKDefault : model_->hdrK},
      {"defHdrB", control_ ? control_->hdrBDefault : model_->hdrB},
      {"defHdrThreshold", control_ ? control_->hdrThresholdDefault : model_->hdrThreshold},
      {"deftectarget", model_->tecTargetDefault},
      {"defCDS", model_->cdsDefault},
      {"defectnum", static_cast<HRESULT>(model_->resolutionCount)},
  };
  // The match is exact and case-sensitive: "defAntiShutter" is found, "defantishutter" is not.
  for (const Entry& e : entries)
    if (key == e.name) return e.value;
  if (key == "is2630") return control_ && control_->LoadDefectsAtStart() ? 1 : 0;
  if (key == "supportenisp") {
    Cam* cam = Device();
    return cam && (cam->GetVoltageBiasList().size() & 0x7FFF) ? 1 : 0;
  }
  if (key == "isepf") return device_ && AnyResolutionFlag(*device_, *model_) ? 1 : 0;
  if (key == "voltagebiasdef") {
    // An empty bias range means that the model has no adjustable bias, so there is no default to
    // report.
    if (model_->biasMax <= model_->biasMin) return E_NOTIMPL;
    // The control object's default takes precedence over the model's once that object exists.
    return control_ ? control_->voltageBiasDefault : model_->biasDefault;
  }
  return E_INVALIDARG;
}

// ---- mode times -----------------------------------------------------------------------------------

HRESULT BaseImpl::put_ModeTime(int trigger, std::uint32_t time) {
  // The two separate times are offered on models with at least one of the software and external
  // trigger flags.
  if (!(model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal))) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  (trigger ? control_->triggerModeTime : control_->videoModeTime) = time;
  // Without a device the camera counts as being in video mode.
  const bool inTrigger = device_ && device_->TriggerMode() != 0;
  // The exposure changes at once when the time belongs to the mode now in use. Setting the trigger
  // time during video mode just records it for later.
  if ((trigger != 0) == inTrigger) control_->SetExpoTime(time);
  if (store_) store_->PutUInt(trigger ? "TriggerModeTime" : "VideoModeTime", time);
  return S_OK;
}

HRESULT BaseImpl::get_ModeTime(int trigger, std::uint32_t* time) {
  if (time == nullptr) return E_POINTER;
  if (!(model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal))) return E_NOTIMPL;
  if (!control_) return E_UNEXPECTED;
  *time = trigger ? control_->triggerModeTime : control_->videoModeTime;
  return S_OK;
}

// ---- formats and sizes ----------------------------------------------------------------------------

std::uint32_t BaseImpl::RawFourCC(int x, int y) const {
  // Monochrome sensors are answered before the pixel format is looked at, so an unknown format
  // still gives "YYYY" on them.
  if (model_->flags & mf::kMono) return FourCC('Y', 'Y', 'Y', 'Y');
  // Until the control object exists, the model's default format stands in for the current one.
  const std::uint8_t format = control_ ? control_->pixelFormat : model_->defaultPixelFormat;
  // The position matters because a one-pixel shift changes the first colour: an RGGB sensor read
  // from an odd column and an even row starts as GRBG.
  if (IsMosaicFormat(format)) return BayerFourcc(BayerOrderAt(static_cast<std::uint8_t>(model_->bayer), x, y));
  switch (format) {
    case 5: return FourCC('Y', '4', '1', '1');
    case 6: return FourCC('V', 'U', 'Y', 'Y');
    case 7: return FourCC('Y', '4', '4', '4');
    case 8: return FourCC('R', 'G', 'B', '8');
    case 9:
    case 10: return FourCC('R', 'G', 'G', 'B');
    case 11: return FourCC('U', 'Y', 'V', 'Y');
    default: return 0;
  }
}

HRESULT BaseImpl::get_RawFormat(std::uint32_t* fourCC, std::uint32_t* bitDepth) {
  const std::uint32_t code = RawFourCC(0, 0);
  // A code of 0 marks a format with no known layout, and neither output is written in that case.
  // Otherwise each output is optional.
  if (code == 0) return E_UNEXPECTED;
  if (fourCC) *fourCC = code;
  const std::uint8_t format = control_ ? control_->pixelFormat : model_->defaultPixelFormat;
  // The 8-bit fallback is reached on monochrome sensors, where an unknown format has already
  // passed the test on the colour code.
  if (bitDepth) *bitDepth = format < 20 ? kRawBits[format] : 8;
  return S_OK;
}

HRESULT BaseImpl::get_PixelSize(unsigned index, float* x, float* y) {
  if (index >= model_->previewCount) return E_INVALIDARG;
  if (x == nullptr && y == nullptr) return E_POINTER;
  const ResolutionEntry& e = model_->resolutionTable[index];
  // A zero denominator in the table is read as 1, which keeps the division defined.
  const std::uint32_t den = e.ratioDenominator ? e.ratioDenominator : 1;
  const std::uint32_t bx = control_ ? control_->bin.horizontal : 1;
  const std::uint32_t by = control_ ? control_->bin.vertical : 1;
  // The sensor's pixel pitch grows with the resolution's ratio and the binning: 2.5 wide at a
  // ratio of 2/1 with a horizontal bin of 2 gives 10.
  if (x) *x = model_->pixelWidth * static_cast<float>(e.ratioNumerator) * static_cast<float>(bx) / static_cast<float>(den);
  if (y) *y = model_->pixelHeight * static_cast<float>(e.ratioNumerator) * static_cast<float>(by) / static_cast<float>(den);
  return S_OK;
}

HRESULT BaseImpl::get_ResolutionValue() { return get_ResolutionValueAt(control_ ? control_->resolution : 0); }

HRESULT BaseImpl::get_ResolutionValueAt(unsigned index) {
  // The rate is returned in the result code, with 25 as the fallback when the model has no table
  // or the entry's rate is 0.
  if (model_->previewCount == 0 || model_->resolutionTable == nullptr) return 25;
  // An index past the table is answered with the first entry instead of an error.
  if (index >= model_->previewCount) index = 0;
  const std::uint32_t rate = model_->resolutionTable[index].rate;
  return rate == 0 ? 25 : static_cast<HRESULT>(rate);
}

HRESULT BaseImpl::get_PixelFormatSupport(signed char index, int* value) {
  if (value == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  // Index -1 asks for the number of formats; the other negative values are refused.
  if (index == -1) {
    *value = control_->formatCount;
    return S_OK;
  }
  if (index < 0) return E_INVALIDARG;
  int seen = 0;
  for (std::uint8_t f = 0; f < kPixelFormatCount; ++f) {
    if (!control_->formatSupported[f]) continue;
    // The index counts supported formats only. With formats 0, 3 and 5 supported, index 1 skips 1
    // and 2 and gives 3; index 3 runs off the end and gives E_INVALIDARG.
    if (seen++ == index) {
      *value = f;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT BaseImpl::get_DeviceListValue(signed char index, std::uint32_t* value) {
  Cam* cam = Device();
  const std::vector<std::uint32_t> list = cam ? cam->GetPixelFormats() : std::vector<std::uint32_t>{};
  // A missing Cam object and an empty list look the same to the caller, and both are reported
  // before the output pointer is checked.
  if (list.empty()) return E_NOTIMPL;
  if (value == nullptr) return E_POINTER;
  if (index == -1) {
    *value = static_cast<std::uint32_t>(list.size());
    return S_OK;
  }
  const auto i = static_cast<std::uint8_t>(index);
  // Negative indices other than -1 have the top bit set after the cast, so -2 becomes 0xFE and is
  // refused even if the list were that long.
  if ((i & 0x80) || i >= list.size()) return E_INVALIDARG;
  *value = list[i];
  return S_OK;
}

HRESULT BaseImpl::get_FocusMotor(VondraFocusMotor* record) {
  if (!(model_->flags & mf::kFocusMotor)) return E_NOTIMPL;
  if (record == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  control_->GetEventRecord(record);
  return S_OK;
}

}  // namespace vondra

namespace vondra {

// ---- configuration export and raw vendor requests ------------------------------------------------

HRESULT BaseImpl::export_Cfg(const char* path) {
  // Exporting needs a store with a loaded tree; this is tested before the path, so without one
  // even a null path gives E_NOTIMPL.
  if (!store_ || !store_->hasTree()) return E_NOTIMPL;
  if (path == nullptr) return E_POINTER;
  if (path[0] == 0) return E_INVALIDARG;
  // Runs after the path has been accepted and before any of the three dumps.
  SaveSizeKeys();
  // The -1 selects the store's own address. Characters after the asterisk are ignored.
  if (path[0] == '*') return store_->dump_to_eeprom(eeprom_, -1);
  // A path starting with "0x" is taken as a hexadecimal EEPROM address, so a file with such a name
  // needs a directory in front, as in "./0x40".
  if (path[0] == '0' && (path[1] == 'x' || path[1] == 'X')) {
    std::uint32_t address = 0;
    for (const char* c = path + 2; *c; ++c) {
      const char ch = *c;
      int digit = -1;
      if (ch >= '0' && ch <= '9') digit = ch - '0';
      else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
      // Parsing stops at the first character that is not a hex digit: "0x40zz" means 0x40, and
      // "0x" alone means address 0.
      if (digit < 0) break;
      address = address * 16 + static_cast<std::uint32_t>(digit);
      if (address > 0x7FFFFFFF) return E_INVALIDARG;  // the store takes a signed address, -1 meaning its own
    }
    return store_->dump_to_eeprom(eeprom_, static_cast<std::int32_t>(address));
  }
  return store_->dump_to_file(path);
}

// Sends one vendor request to a USB camera. Note that `index` comes before `value` in the argument
// list; swapping the two compiles without complaint, since both are 16-bit.
HRESULT BaseImpl::VenReq(int scramble, std::uint8_t request, std::uint8_t direction, std::uint16_t index,
                         std::uint16_t value, void* data, std::uint32_t length, std::uint32_t* transferred) {
  CUsb* usb = UsbDevice();
  if (usb == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  VendorSetup setup;
  setup.direction = direction;
  setup.request = request;
  setup.value = value;
  setup.index = index;
  if (scramble) {
    // Value and index are combined with the same word by exclusive or: with 0x00FF, value 0x1234
    // goes out as 0x12CB. Request, direction and data are handed on without this step.
    const std::uint16_t w = usb->ScramblerWord();
    setup.value ^= w;
    setup.index ^= w;
  }
  return usb->VenReq(setup, static_cast<std::uint8_t*>(data), length, transferred, false);
}

}  // namespace vondra
