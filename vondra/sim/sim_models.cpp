#include "sim/sim_models.h"

#include <mutex>
#include <vector>

#include "camera/impl_usb.h"
#include "camera/model_factories.h"
#include "device/device_caps.h"
#include "device/front_buffer.h"
#include "device/standin/standin_family.h"
#include "device/usb_grab.h"
#include "pipeline/pipeline_types.h"
#include "models/camera_model.h"
#include "models/model_table.h"

namespace vondra::sim {

namespace {
// The family-12 and family-16 records the stand-in colour and bin/skip records copy.
constexpr std::uint16_t kCmos12ProductId = 0x6130;
constexpr std::uint16_t kCmos16ProductId = 0x6510;
// The plain simulated colour camera the colour records are derived from.
constexpr std::uint16_t kBaseProductId = kStandInColourProductId;
// The cooled monochrome camera the heated record is derived from.
constexpr std::uint16_t kMonoProductId = 0x101A;
// The family-07 colour camera with its ISP the stand-in ISP record is derived from.
constexpr std::uint16_t kIspBaseProductId = 0x132B;
constexpr std::uint16_t kColour12BaseProductId = 0x116A;

namespace mf = model_flag;

// The colour stand-in whose device reports one pixel format of its own beside the
// model's, as cameras with an HDR readout do.
class OwnFormatCam : public standin::StandInCam<CCmos> {
 public:
  using standin::StandInCam<CCmos>::StandInCam;
  std::vector<std::uint32_t> GetPixelFormats() override { return {kOwnHdrPixelFormat}; }
};

// The cooled mono stand-in with a sensor-window heater: the level goes to a register of
// the stand-in block.
class HeaterCam : public standin::StandInCam<CSonyCcd> {
 public:
  using standin::StandInCam<CSonyCcd>::StandInCam;
  HRESULT SetHeat(std::uint32_t level) override {
    return this->CUsb::WriteReg(kHeaterLevelRegister, static_cast<std::uint16_t>(level));
  }
};

// The cooled mono stand-in with a mechanical shutter: the shutter goes to a register of
// the stand-in block, and a frame the sensor exposed behind the closed shutter says so in
// its trailer, which marks it for the dark-field calibration.
class ShutterCam : public standin::StandInCam<CSonyCcd> {
 public:
  using standin::StandInCam<CSonyCcd>::StandInCam;
  std::uint32_t GetCaps() override { return StandInCam<CSonyCcd>::GetCaps() | device_cap::kMechanicalShutter; }
  HRESULT SetMechanicalShutter(std::uint32_t mode) override {
    return this->CUsb::WriteReg(kShutterRegister, static_cast<std::uint16_t>(mode ? 1 : 0));
  }
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs) {
    const int got = StandInCam<CSonyCcd>::ModelGrabFrame(frame, width, height, stop, timeoutMs);
    if (got != kGrabFrame) return got;
    // The trailer follows the pixel data (the grab checked that both fit the block).
    const std::uint64_t pixels =
        FrontBuffer::CalcBytes(frame, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (frame.data[pixels] & kTrailerShutterClosed) frame.info.v4.flag |= kFrameFlagDarkFieldUsable;
    return got;
  }
};

// The colour stand-in of the trigger camera with I/O lines: its firmware mixes external and
// software triggers, drives the exposure-active output, has the low-power mode, a serial
// port on the GPIO lines and an exposure sequencer (registers in sim_models.h). Entry 0 of
// the sequencer is the camera's own exposure and gain, which the stand-in block's exposure
// registers carry.
class TriggerIoCam : public standin::StandInCam<CCmos> {
 public:
  using standin::StandInCam<CCmos>::StandInCam;
  std::uint32_t GetCaps() override {
    return StandInCam<CCmos>::GetCaps() | device_cap::kTriggerMix | device_cap::kExpoActiveMode | device_cap::kLowPower |
           device_cap::kUart | device_cap::kSequencer;
  }
  HRESULT SetSequencerMode(std::uint32_t mode) override {
    return this->CUsb::WriteReg(kSequencerModeWriteRegister, mode != 0 ? 1 : 0);
  }
  HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) override {
    if (index == 0) return S_OK;
    HRESULT hr = this->CUsb::WriteReg(kSequencerEntryRegister, static_cast<std::uint16_t>(index));
    if (SUCCEEDED(hr)) hr = this->CUsb::WriteReg(kSequencerExposureHighRegister, static_cast<std::uint16_t>(microseconds >> 16));
    if (SUCCEEDED(hr)) hr = this->CUsb::WriteReg(kSequencerExposureLowRegister, static_cast<std::uint16_t>(microseconds));
    return hr;
  }
  HRESULT SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent) override {
    if (index == 0) return S_OK;
    const HRESULT hr = this->CUsb::WriteReg(kSequencerEntryRegister, static_cast<std::uint16_t>(index));
    return SUCCEEDED(hr) ? this->CUsb::WriteReg(kSequencerGainRegister, gainPercent) : hr;
  }
};

// The colour stand-in with a focus motor: the motor moves between the end stops its
// firmware holds, and a position beyond them is refused without a move.
class FocusMotorCam : public standin::StandInCam<CCmos> {
 public:
  using standin::StandInCam<CCmos>::StandInCam;
  HRESULT GetFocusRange(std::int32_t* lowest, std::int32_t* highest) override {
    if (lowest == nullptr || highest == nullptr) return E_POINTER;
    std::uint16_t low = 0, high = 0;
    HRESULT hr = this->CUsb::ReadReg(kFocusLowestRegister, &low);
    if (SUCCEEDED(hr)) hr = this->CUsb::ReadReg(kFocusHighestRegister, &high);
    if (FAILED(hr)) return hr;
    *lowest = low, *highest = high;
    return S_OK;
  }
  HRESULT SetFocusPos(std::int32_t position) override {
    std::int32_t lowest = 0, highest = 0;
    const HRESULT hr = GetFocusRange(&lowest, &highest);
    if (FAILED(hr)) return hr;
    if (position < lowest || position > highest) return E_INVALIDARG;
    return this->CUsb::WriteReg(kFocusPositionRegister, static_cast<std::uint16_t>(position));
  }
  HRESULT GetFocusPos(std::int32_t* position) override {
    if (position == nullptr) return E_POINTER;
    std::uint16_t v = 0;
    const HRESULT hr = this->CUsb::ReadReg(kFocusPositionRegister, &v);
    if (SUCCEEDED(hr)) *position = v;
    return hr;
  }
};

// The colour stand-in of the HDR camera: its firmware takes the HDR parameters and corrects
// defect pixels itself (the switch goes to a register of the stand-in block), and its binned
// readout gives RAW8 only.
class HdrCam : public standin::StandInCam<CCmos> {
 public:
  using standin::StandInCam<CCmos>::StandInCam;
  std::uint32_t GetCaps() override {
    return StandInCam<CCmos>::GetCaps() | device_cap::kHdrKb | device_cap::kHwDefect;
  }
  HRESULT SetHwDefect(std::uint32_t enableAndLevel) override {
    return this->CUsb::WriteReg(kHwDefectRegister, static_cast<std::uint16_t>(enableAndLevel));
  }
  std::vector<std::uint32_t> GetExcludedPixelFormats() override {
    if (Owner != nullptr && *Owner != 0) return {kFormatRaw12};
    return {};
  }
};

enum class DeviceClass { Base, OwnFormat, Heater, Shutter, TriggerIo, Hdr, FocusMotor, StandInCmos, StandInSonyCmos };

struct Derived {
  std::uint16_t baseProductId;
  std::uint16_t productId;
  const char16_t* name;
  const char* classCode;
  std::uint64_t addFlags;
  std::uint64_t removeFlags;
  DeviceClass device;
  std::uint16_t heaterMax;
  // Resolutions in place of the base record's (its first the largest), or none.
  const ResolutionEntry* resolutions = nullptr;
  std::uint32_t resolutionCount = 0;
  std::uint32_t ioLines = 0;  // I/O lines in place of the base record's
  std::uint32_t lowPowerTime = 0;  // the low-power time's default, us (0: the base record's)
};

// The 20-megapixel sensor: full size, 2 x 2 and 3 x 3 binned.
constexpr ResolutionEntry kLargeSensorResolutions[] = {
    {5472, 3648, 5, 1, 1}, {2736, 1824, 15, 2, 1}, {1824, 1216, 25, 3, 1}};

// The stand-in cameras the others are derived from: registered first.
constexpr Derived kStandIns[] = {
    {kCmos12ProductId, kStandInColourProductId, u"VD1300C", "VD1300CSI", 0, 0, DeviceClass::StandInCmos, 0},
    {kCmos16ProductId, kStandInBinSkipProductId, u"VD5000C", "VD5000CSI", 0, 0, DeviceClass::StandInCmos, 0},
};

constexpr Derived kDerived[] = {
    {kBaseProductId, kFormatListProductId, u"VD1300C-PF", "VD1300CPF",
     mf::kRaw10 | mf::kRaw12 | mf::kRaw16 | mf::kRgb888 | mf::kConversionGain, 0, DeviceClass::OwnFormat, 0},
    {kBaseProductId, kThreeFormatProductId, u"VD1300C-3F", "VD1300C3F",
     mf::kRaw12 | mf::kConversionGain | mf::kConversionGain3, 0, DeviceClass::OwnFormat, 0},
    {kBaseProductId, kYuvPackedProductId, u"VD1300C-YP", "VD1300CYP",
     mf::kVuyy | mf::kUyvy | mf::kYuv444 | mf::kRaw12Pack | mf::kRaw10Pack, 0, DeviceClass::Base, 0},
    {kBaseProductId, kGuidePortProductId, u"VD1300C-G", "VD1300CG", mf::kSt4, 0, DeviceClass::Base, 0},
    {kBaseProductId, kTriggerProductId, u"VD1300C-T", "VD1300CT", mf::kTriggerSoftware | mf::kTriggerExternal, 0,
     DeviceClass::Base, 0},
    {kBaseProductId, kTriggerIoProductId, u"VD1300C-TIO", "VD1300CTIO",
     mf::kTriggerSoftware | mf::kTriggerExternal, 0, DeviceClass::TriggerIo, 0, nullptr, 0, 4, 50000},
    {kBaseProductId, kLensProductId, u"VD1300C-AF", "VD1300CAF", mf::kAutoFocus | mf::kEvents, 0, DeviceClass::Base,
     0},
    {kBaseProductId, kFocusMotorProductId, u"VD1300C-FM", "VD1300CFM", mf::kFocusMotor, 0, DeviceClass::FocusMotor,
     0},
    {kBaseProductId, kHdrProductId, u"VD1300C-HDR", "VD1300CHDR",
     mf::kRaw12 | mf::kConversionGain | mf::kConversionGainHdr, 0, DeviceClass::Hdr, 0},
    {kMonoProductId, kHeatedMonoProductId, u"VD1400CCDM-H", "VD1400CCDMH",
     mf::kHeater | mf::kConversionGain | mf::kConversionGainHdr, 0, DeviceClass::Heater, 4},
    {kMonoProductId, kShutterMonoProductId, u"VD1400CCDM-S", "VD1400CCDMS", 0, mf::kTecOnOff, DeviceClass::Shutter, 0},
    {kBaseProductId, kLargeSensorProductId, u"VD2000C-L", "VD2000CL", mf::kRaw12, 0, DeviceClass::Base, 0,
     kLargeSensorResolutions, 3},
    {kIspBaseProductId, kIspProductId, u"VD12300C", "VD12300CSI", 0, 0, DeviceClass::StandInSonyCmos, 0},
    {kColour12BaseProductId, kColour12ProductId, u"VD8900C", "VD8900CSI", 0, 0, DeviceClass::StandInSonyCmos, 0},
};

const CameraModel* RegisterDerived(CameraModelTable& table, const Derived& d) {
  if (const CameraModel* known = table.FindByProductId(d.productId)) return known;
  const CameraModel* base = table.FindByProductId(d.baseProductId);
  const CameraModelRecord* baseRecord = table.RecordOf(base);
  if (base == nullptr || baseRecord == nullptr) return nullptr;
  CameraModel model = *base;
  model.name = d.name;
  model.classCode = d.classCode;
  for (std::uint16_t& id : model.productIds) id = 0;
  model.productIds[0] = d.productId;
  model.flags |= d.addFlags;
  model.flags &= ~d.removeFlags;
  // Sized again for the added formats (a base of 8-bit formats holds a byte a pixel).
  model.frameBufferBytes = 0;
  if (d.resolutions != nullptr) {
    // The maxima and the frame buffer follow the new list when the record is completed.
    model.resolutionTable = d.resolutions;
    model.previewCount = d.resolutionCount;
    model.exposureTable = nullptr;
    model.maxWidth = 0;
    model.maxHeight = 0;
    model.usbBlockSize = 0;
  }
  if (d.ioLines) model.ioLineCount = d.ioLines;
  if (d.lowPowerTime) model.lowPowerExposure = d.lowPowerTime;
  if (d.heaterMax) {
    model.heaterMax = d.heaterMax;
    model.heaterDefault = d.heaterMax / 2;
  }
  const CameraModel* added = table.Register(model, baseRecord->family);
  if (added == nullptr) return nullptr;
  // A record of its own: the family's factory is not bound again, which would also
  // rebind the other records of the family.
  ModelFactory factory = table.FactoryOf(base);
  if (d.device == DeviceClass::OwnFormat) factory = &MakeUsbCamera<OwnFormatCam>;
  if (d.device == DeviceClass::Heater) factory = &MakeUsbCamera<HeaterCam>;
  if (d.device == DeviceClass::Shutter) factory = &MakeUsbCamera<ShutterCam>;
  if (d.device == DeviceClass::TriggerIo) factory = &MakeUsbCamera<TriggerIoCam>;
  if (d.device == DeviceClass::Hdr) factory = &MakeUsbCamera<HdrCam>;
  if (d.device == DeviceClass::FocusMotor) factory = &MakeUsbCamera<FocusMotorCam>;
  if (d.device == DeviceClass::StandInCmos) factory = &MakeUsbCamera<standin::StandInCam<CCmos>>;
  if (d.device == DeviceClass::StandInSonyCmos) factory = &MakeUsbCamera<standin::StandInCam<CSonyCmos>>;
  table.BindRecordFactory(added, factory);
  return added;
}

}  // namespace

const CameraModel* StandInColourModel() {
  RegisterSimulatorModels();
  return ModelTable().FindByProductId(kStandInColourProductId);
}

const CameraModel* RegisterStandInColourVariant(const CameraModel& model) {
  CameraModelTable& table = ModelTable();
  const CameraModel* base = StandInColourModel();
  const CameraModelRecord* baseRecord = table.RecordOf(base);
  if (baseRecord == nullptr) return nullptr;
  if (const CameraModel* known = table.FindByProductId(model.productIds[0])) return known;
  const CameraModel* added = table.Register(model, baseRecord->family);
  if (added != nullptr) table.BindRecordFactory(added, table.FactoryOf(base));
  return added;
}

bool IsSimulatorProductId(std::uint16_t productId) {
  if (productId == kSelfTriggerProductId) return true;
  for (const Derived& d : kStandIns)
    if (d.productId == productId) return true;
  for (const Derived& d : kDerived)
    if (d.productId == productId) return true;
  return false;
}

const CameraModel* RegisterSimulatorModels() {
  static const CameraModel* selfTrigger = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    // The families bind their device classes first, so no later binding replaces the
    // device classes of the records below.
    EnsureModelFactories();
    CameraModelTable& table = ModelTable();
    for (const Derived& d : kStandIns) RegisterDerived(table, d);
    if (const CameraModel* known = table.FindByProductId(kSelfTriggerProductId)) {
      selfTrigger = known;
    } else {
      const CameraModel* base = table.FindByProductId(kBaseProductId);
      const CameraModelRecord* baseRecord = table.RecordOf(base);
      if (base == nullptr || baseRecord == nullptr) return;
      CameraModel model = *base;
      model.name = u"VD1300C-ST";
      model.classCode = "VD1300CST";
      for (std::uint16_t& id : model.productIds) id = 0;
      model.productIds[0] = kSelfTriggerProductId;
      model.flags |= model_flag::kSelfTrigger;
      selfTrigger = table.Register(model, baseRecord->family);
      if (selfTrigger != nullptr) table.BindRecordFactory(selfTrigger, table.FactoryOf(base));
    }
    for (const Derived& d : kDerived) RegisterDerived(table, d);
  });
  return selfTrigger;
}

}  // namespace vondra::sim
