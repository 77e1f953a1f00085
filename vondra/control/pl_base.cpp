/*
 * Builds a camera's control state from its model record, overlays what the device reports and what
 * the settings store holds, and writes part of it back on request. Construction sets the model
 * defaults; PlbFirstOpen1 then merges in the device's pixel formats, and PlbFirstOpen2 settles
 * resolution and binning, defect tables, exposure limits, stored values and pixel format, in that
 * order, before it creates the pipeline. FlushCfg writes back under the keys the open reads.
 * Pipeline work goes through WithPipeline, which runs on whichever of the two sample depths exists
 * and does nothing but return an error when there is none.
 */
#include "control/pl_base.h"

#include <algorithm>
#include <cstring>

#include "base/dll_config.h"
#include "base/log.h"
#include "config/implcfg.h"
#include "device/device_caps.h"
#include "pipeline/defects.h"
#include "pipeline/pipeline_config.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// Indexed by pixel format code, so the order is fixed: entry 13 is RAW11 and entry 19 is
// RAW10PACK.
constexpr const char* kFormatNames[kPixelFormatCount] = {
    "RAW8",  "RAW10",  "RAW12", "RAW14",     "RAW16", "YUV411", "VUYY",   "YUV444",  "RGB888",  "GMCY8",
    "GMCY12", "UYVY", "RAW12PACK", "RAW11", "HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL", "RAW10PACK"};

// Model flag bit -> pixel format code it marks.
struct FormatMark {
  unsigned bit;
  std::uint8_t format;
};
// Codes 14 to 18 have no entry here; PlbFirstOpen1 can still add them when the device lists them.
constexpr FormatMark kFormatMarks[] = {{31, 0}, {12, 1}, {55, 13}, {13, 2}, {53, 12}, {57, 19}, {14, 3}, {15, 4},
                                       {27, 5}, {28, 6}, {29, 7},  {30, 8}, {32, 9},  {33, 10}, {34, 11}};

// The flags are 64 bits wide, so `bit` must stay below 64.
bool Bit(std::uint64_t flags, unsigned bit) { return (flags >> bit) & 1u; }

// The model's black level in the units of its deepest raw format.
std::uint16_t ScaledBlackLevel(const CameraModel& m) {
  std::uint32_t v = m.blackLevel;
  if (Bit(m.flags, 12) || Bit(m.flags, 57)) v *= 4;
  if (Bit(m.flags, 55)) {
    v *= 8;
  } else if (Bit(m.flags, 13) || Bit(m.flags, 53)) {
    v *= 16;
  } else if (Bit(m.flags, 14)) {
    v *= 64;
  } else if (Bit(m.flags, 15)) {
    v *= 256;
  }
  // The product is kept in 32 bits and capped before narrowing. With only bit 15 set, a level of
  // 300 gives 76800 and is stored as 65535 instead of wrapping to 11264.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
}

// Largest stored black level by the deepest format the model has.
std::uint16_t BlackLevelMax(std::uint64_t flags) {
  // Each limit is 31 times a scale factor: 31 x 4 = 124, 31 x 8 = 248, 31 x 16 = 496, 31 x 64 =
  // 1984 and 31 x 256 = 7936. The first test that matches decides.
  if (Bit(flags, 12) || Bit(flags, 57)) return 124;
  if (Bit(flags, 55)) return 248;
  if (Bit(flags, 13) || Bit(flags, 33) || Bit(flags, 53)) return 496;
  if (Bit(flags, 14)) return 1984;
  if (Bit(flags, 15)) return 7936;
  return 31;
}

}  // namespace

const char* PixelFormatName(std::uint8_t format) {
  // The range check keeps a code from outside the table from reading past its end.
  return format < kPixelFormatCount ? kFormatNames[format] : "unknown";
}

// `m` must not be null, as it is read throughout. `cfg` may be null, and the layer then runs on
// model defaults without a store adapter. `dev` is only kept here, not called.
PlBase::PlBase(const CameraModel* m, Implcfg* cfg, Cam* dev, const DllCfg& config)
    : model(m), libraryConfig(config), device(dev), store(cfg), defects(m), ownServices_(&config) {
  if (store != nullptr) pipelineStore_ = std::make_unique<ImplcfgSettingsStore>(*store);
  const CameraModel& md = *model;
  const std::uint64_t flags = md.flags;

  // The resolution indexes the model's resolution and exposure tables, so a default outside the
  // preview count falls back to entry 0.
  resolution = md.defaultResolution < md.previewCount ? md.defaultResolution : 0;
  speed = md.speedDefault;
  fanSpeed = md.fanSpeedDefault;
  denoise = md.denoiseDefault;
  cds = md.cdsDefault;
  lane = md.laneDefault;
  usmStrength = md.sharpenDefault;
  tecTarget = md.tecTargetDefault;
  heaterLevel = md.heaterDefault;
  // The defaults are kept beside the live values because loading the stored settings overwrites
  // only the live ones.
  hdrK = hdrKDefault = md.hdrK;
  hdrB = hdrBDefault = md.hdrB;
  hdrThreshold = hdrThresholdDefault = md.hdrThreshold;
  voltageBias = voltageBiasDefault = md.biasDefault;
  lowPowerTime = md.lowPowerExposure;
  highFullwell = md.highFullWellDefault;
  lowPower = md.lowPowerDefault;
  readoutMode = md.readoutModeDefault;
  triggerCancelMode = md.triggerCancelModeDefault;
  lightSourceLevel = static_cast<std::uint16_t>(md.lightSourceMax / 2);
  realTimeMode = libraryConfig.realTime;
  preciseMode = (flags & mf::kPreciseFrameRate) != 0;

  if (flags & mf::kBlackLevel) blackLevel = ScaledBlackLevel(md);
  if (flags & mf::kTecOnOff) tecOn = md.tecOnDefault;
  if (flags & mf::kBinSkip) binSkipMode = md.binSkipDefault;

  std::copy(md.wbGain, md.wbGain + 3, wbGainInit);
  // Without the configured model matrix the colours pass unchanged through an identity matrix.
  if (libraryConfig.thisMatrix) {
    std::copy(md.colourMatrix, md.colourMatrix + 9, colorMatrix);
  } else {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, colorMatrix);
  }

  // Must come before the lines below, which derive the auto-exposure and mode times from the
  // limits it fills in.
  ExposureLimitsFor(resolution);
  // The auto-exposure ceiling is 350000 or the exposure maximum, whichever is lower: a maximum of
  // 1000000 gives 350000, one of 200000 gives 200000.
  aeMaxTime = std::min<std::uint32_t>(350000, expoMax);
  aeMinTime = expoMin;
  aeMaxGain = std::min<std::uint16_t>(500, md.gainMax);
  aeMinGain = std::min<std::uint16_t>(100, md.gainMin);
  videoModeTime = expoDefault;
  // Trigger mode starts at the longest exposure allowed, capped at 5000000, whereas video mode
  // starts at the default.
  triggerModeTime = std::min<std::uint32_t>(expoMax, 5000000);

  for (const FormatMark& mark : kFormatMarks) {
    // Testing the entry first keeps formatCount equal to the number of set entries, even if two
    // marks named one format. PlbFirstOpen1 keeps the same rule.
    if (Bit(flags, mark.bit) && !formatSupported[mark.format]) {
      formatSupported[mark.format] = true;
      ++formatCount;
    }
  }
  if (md.defaultPixelFormat < kPixelFormatCount && formatSupported[md.defaultPixelFormat]) {
    pixelFormat = md.defaultPixelFormat;
  } else {
    // When the model's default is not among the marked formats, the lowest supported code is
    // taken; 0 remains if nothing is marked.
    pixelFormat = 0;
    for (std::uint8_t f = 0; f < kPixelFormatCount; ++f) {
      if (formatSupported[f]) {
        pixelFormat = f;
        break;
      }
    }
  }
  VONDRA_LOG_DEBUG("%s", "PlBase");
}

// Members are destroyed in reverse order of declaration, so the store adapter, the library
// services and the hook lock would go before the pipelines. Dropping the pipelines here ends them
// while all of those still exist.
PlBase::~PlBase() {
  VONDRA_LOG_DEBUG("%s", "~PlBase");
  DropPipelines();
}

LibraryServices& PlBase::Services() const { return services_ != nullptr ? *services_ : ownServices_; }

// A per-resolution entry wins when the model has a table and `res` lies inside it; otherwise the
// model's single triple applies. It has to run again whenever the resolution changes. expoRange_
// repeats the three values for the pipeline and must be kept equal to them.
void PlBase::ExposureLimitsFor(std::uint8_t res) {
  const CameraModel& md = *model;
  if (md.exposureTable != nullptr && res < md.previewCount) {
    expoMin = md.exposureTable[res].minimum;
    expoMax = md.exposureTable[res].maximum;
    expoDefault = md.exposureTable[res].standard;
  } else {
    expoMin = md.expoMin;
    expoMax = md.expoMax;
    expoDefault = md.expoDefault;
  }
  expoRange_[0] = expoMin;
  expoRange_[1] = expoMax;
  expoRange_[2] = expoDefault;
}

// ---- virtual operations --------------------------------------------------------------

HRESULT PlBase::OpenUSB() { return E_NOTIMPL; }
// A negative result counts as a failed grab, so a device family has to override this to deliver
// frames.
int PlBase::GrabFrameHook(FrontBuffer&, std::int32_t, std::int32_t, platform::Event*) { return -1; }
void PlBase::EnableIspStages() {}
// False makes PlbFirstOpen2 read the defect tables during the first open.
bool PlBase::LoadDefectsAtStart() { return false; }
void PlBase::SetLightFrequency(std::uint8_t) {}
void PlBase::OnDefectData(const std::uint8_t*, std::uint32_t) {}

// Returns 0 on every path, so callers can judge success only by the record's contents.
int PlBase::GetEventRecord(DeviceEventRecord* record) {
  if (record == nullptr) return 0;
  *record = DeviceEventRecord{};
  std::int32_t lowest = 0, highest = 0, position = 0;
  // A device that does not tell its motor's range leaves the record zero.
  if (device == nullptr || FAILED(device->GetFocusRange(&lowest, &highest))) return 0;
  record->highest = highest;
  record->lowest = lowest;
  // A failed position read leaves the position at 0 while the range already filled in is kept.
  if (SUCCEEDED(device->GetFocusPos(&position))) record->position = position;
  return 0;
}

// When no table is found the result is null and `view` is left untouched, so callers must test the
// handle first.
std::shared_ptr<const void> PlBase::FrameDefectTable(std::uint8_t res, bool ispInUse, DefectTable& view) {
  if (device == nullptr) return nullptr;
  std::shared_ptr<const LoadedDefectTable> table =
      defects.DefectTableFor(res, ispInUse, hasDefectOffsets, binSkipMode, *device);
  if (!table) return nullptr;
  view = table->View();
  // The returned handle shares ownership of the table, so the data `view` describes outlasts a
  // change to `defects` in the meantime.
  return table;
}

const char* PlBase::GetSerialText() { return serialLength > 0 ? serial : nullptr; }

HRESULT PlBase::CopySerial(char* dest) {
  // The missing serial is reported before the pointer is checked, so a null `dest` gives E_NOTIMPL
  // on a camera without one.
  if (serialLength <= 0) return E_NOTIMPL;
  if (dest == nullptr) return E_POINTER;
  // At most 31 characters are copied, which leaves the last of the 32 bytes for the terminator.
  const auto n = static_cast<std::size_t>(std::min<std::int32_t>(serialLength, 31));
  std::memcpy(dest, serial, n);
  dest[n] = '\0';  // callers hand a 32-byte buffer and read a C string
  return S_OK;
}

// ---- small queries -----------------------------------------------------------------------

bool PlBase::StoreLoaded() const { return store != nullptr && store->hasTree(); }

bool PlBase::InTriggerMode() const { return device != nullptr && device->TriggerModeFlag() != 0; }

// Models that state a depth below 8 are treated as 8 bits deep.
std::uint8_t PlBase::ModelDepth() const { return std::max<std::uint8_t>(model->maxBitDepth, 8); }

bool PlBase::UsbModel() const { return (model->flags & mf::kTransport) == 0; }

// Mode 1 forces the device's processor on and -1 forces it off. In any other mode it is in use
// unless raw output is on without raw2.
bool PlBase::IspInUse() const {
  if (store == nullptr) return false;
  if (store->ispMode == 1) return true;
  return store->ispMode != -1 && (!store->rawOn || store->raw2);
}

// A resolution outside the model's list gives 0 x 0. Binned sizes are cut down to an even number:
// 1936 x 1096 with factors 3 and 3 divides to 645 x 365 and becomes 644 x 364. A factor of 1
// passes the model's size on as it is.
std::pair<std::int32_t, std::int32_t> PlBase::FrameSize() const {
  if (resolution >= model->previewCount) return {0, 0};
  std::int32_t w = static_cast<std::int32_t>(model->resolutions[resolution].width);
  std::int32_t h = static_cast<std::int32_t>(model->resolutions[resolution].height);
  if (bin.horizontal > 1) {
    w /= bin.horizontal;
    w &= ~1;
  }
  if (bin.vertical > 1) {
    h /= bin.vertical;
    h &= ~1;
  }
  return {w, h};
}

// ---- static defect tables ----------------------------------------------------------------

HRESULT PlBase::PlbInitDefect() {
  if (device == nullptr) return E_UNEXPECTED;
  SerialNumber read;
  // The namespace qualifier is needed because this method hides the free function of the same
  // name. The lambda passes the data on to the virtual OnDefectData, so a device family can look
  // at it.
  const HRESULT hr = vondra::PlbInitDefect(*device, defects, read, [this](const std::uint8_t* data, std::uint32_t n) {
    OnDefectData(data, n);
  });
  // Taken from the tables rather than from `hr`, so the flag follows what is really held.
  defectsLoaded = defects.Loaded();
  // The serial number is accepted whatever `hr` says, and a read without one keeps the earlier
  // text.
  if (read.length > 0) {
    std::memcpy(serial, read.text, sizeof serial);
    // The terminator is forced because GetSerialText hands this buffer out as a C string; the
    // length is capped at 31 to match.
    serial[sizeof serial - 1] = '\0';
    serialLength = std::min<std::int32_t>(read.length, static_cast<std::int32_t>(sizeof serial) - 1);
  }
  return hr;
}

void PlBase::DefectClear() {
  VONDRA_LOG_DEBUG("%s", "DefectClear");
  defects.Clear();
  defectsLoaded = false;
  // The pipeline holds lists prepared from the tables, so they have to go as well. Without a
  // pipeline the error result is ignored, since there is nothing to clear.
  WithPipeline([](auto& p) {
    PL_DefectClear(p);
    return S_OK;
  });
}

// ---- first open ----------------------------------------------------------------------------

void PlBase::PlbFirstOpen1() {
  VONDRA_LOG_DEBUG("%s", "PlbFirstOpen1");
  for (std::uint32_t code : device->GetPixelFormats()) {
    if (code >= kPixelFormatCount) continue;  // a device answer we cannot use
    if (!formatSupported[code]) {
      formatSupported[code] = true;
      ++formatCount;
    }
    // When the device lists the model's default format it becomes current, even if the constructor
    // had to fall back to another one.
    if (code == model->defaultPixelFormat) pixelFormat = static_cast<std::uint8_t>(code);
  }
  if (UsbModel() && voltageBiasDefault != model->biasDefault) {
    VONDRA_LOG_DEBUG("%s: voltage bias default, %hu", "PlbFirstOpen1", voltageBiasDefault);
  }
  if (model->flags & mf::kIsp) {
    const std::vector<std::uint16_t> list = device->GetVoltageBiasList();
    // Offsets count as present only with two or more entries of which at least one is not zero:
    // {0, 40} qualifies, {0, 0} and {40} do not. FrameDefectTable passes the result on when it
    // looks up a table.
    hasDefectOffsets = list.size() >= 2 && std::any_of(list.begin(), list.end(), [](std::uint16_t v) { return v != 0; });
  }
}

// The order of steps matters. Resolution comes first because the exposure limits, the pixel format
// key and the frame size depend on it, and the pipeline comes after everything it is built from.
// Needs a device; a store that is not loaded just skips the stored parts.
void PlBase::PlbFirstOpen2() {
  const bool loaded = StoreLoaded();
  if (loaded) {
    if (model->previewCount > 1) {
      resolution = store->GetUChar("PreviewSize", resolution, 0, static_cast<std::uint8_t>(model->previewCount - 1));
    }
    const std::vector<std::uint32_t> values = device->GetBinValues();
    if (values.size() > 1) {
      // The upper bound is the last index, which keeps the lookup in `values` inside the list; the
      // method index is bounded the same way.
      const std::uint32_t valueIndex =
          store->GetUInt("BinValue", 0, 0, static_cast<std::uint32_t>(values.size() - 1));
      std::uint32_t methodIndex = 0;
      const std::vector<std::uint32_t> methods = device->GetBinMethods();
      if (methods.size() > 1) {
        methodIndex = store->GetUInt("BinMethod", 0, 0, static_cast<std::uint32_t>(methods.size() - 1));
      }
      binMethodIndex = static_cast<std::uint8_t>(methodIndex);
      // A binning value carries the horizontal factor in its low byte and the vertical
      // one in the next; 0 reads as 1.
      const std::uint32_t value = values[valueIndex];
      // For example, 0x0202 gives 2 x 2, while 0x0002 gives 2 x 1 because the empty second byte is
      // raised to 1.
      bin.horizontal = static_cast<std::uint8_t>(std::max<std::uint32_t>(value & 0xFF, 1));
      bin.vertical = static_cast<std::uint8_t>(std::max<std::uint32_t>((value >> 8) & 0xFF, 1));
      device->SetBinning(value, methods.empty() ? 0 : methods[methodIndex]);
    }
  }
  VONDRA_LOG_DEBUG("%s: res = %hhu, bin = %hhux%hhu", "PlbFirstOpen2", resolution, bin.horizontal, bin.vertical);
  // Devices that can only read their tables once streaming load them at start instead.
  if (!LoadDefectsAtStart()) PlbInitDefect();
  // The stored resolution may differ from the one the constructor used, and LoadStoredSettings
  // checks the mode times against these limits.
  ExposureLimitsFor(resolution);
  if (loaded) LoadStoredSettings();

  if (loaded && formatCount > 1) {
    const bool perResolution = AnyResolutionFlag(*device, *model);
    // If formats depend on the resolution, each resolution has its own key, such as PixelFormat2
    // for resolution 2.
    const std::string key = perResolution ? platform::Format("PixelFormat%u", unsigned{resolution}) : "PixelFormat";
    const std::uint8_t stored = store->GetUChar(key.c_str(), pixelFormat, 0, kPixelFormatCount - 1);
    bool allowed = formatSupported[stored];
    if (allowed && perResolution) {
      for (std::uint32_t excluded : device->ExcludedPixelFormatsAt(resolution)) {
        if (excluded == stored) allowed = false;
      }
    }
    // A stored format that is unsupported, or excluded at this resolution, is ignored and the
    // current one stays.
    if (allowed) pixelFormat = stored;
  }

  // Nothing is being replaced at first open, so there are no settings to carry over. The black
  // balance and the network settings below need the pipeline to exist.
  PlbNew(nullptr);

  if (loaded) {
    if (model->flags & mf::kPreciseFrameRate) {
      std::int32_t precise = static_cast<std::int32_t>(preciseFrameRate);
      // The precise rate is stored per resolution and pixel format, so it can be read only once
      // both are final.
      store->GetPrecise(precise, resolution, pixelFormat);
      // Negative values become 0 before the unsigned conversion, which would turn -1 into
      // 4294967295.
      preciseFrameRate = static_cast<std::uint32_t>(std::max(precise, 0));
      if ((model->flags & mf::kGentlPcie) == 0) bandwidth = store->GetUChar("Bandwidth", bandwidth, 1, 100);
    }
    std::uint16_t levels[3];
    LoadBlackBalance(levels, pixelFormat);
    WithPipeline([&](auto& p) {
      VONDRA_LOG_DEBUG("%s: %d, %d, %d", "PL_SetBlackBalance", levels[0], levels[1], levels[2]);
      PL_SetBlackLevels(p, levels);
      return S_OK;
    });
  }
  if (!UsbModel()) SendNetworkSettings();
}

// Call only with a loaded store and a device. Model flags gate what the model offers and
// capability bits gate what the device reports, so settings of absent features keep their
// defaults.
void PlBase::LoadStoredSettings() {
  const std::uint64_t flags = model->flags;
  const std::uint32_t caps = device->GetCaps();
  Implcfg& cfg = *store;
  if (flags & (mf::kTriggerSoftware | mf::kTriggerExternal)) {
    // The result is not needed: when no usable time is stored, the value from the constructor
    // stays.
    LoadModeTimes(false, videoModeTime);
    triggerModeTime = cfg.GetUInt("TriggerModeTime", triggerModeTime, expoMin, expoMax);
  }
  speed = cfg.GetUShort("FrameRate", speed, 0, static_cast<std::uint16_t>(model->maxSpeed));
  if (flags & mf::kBinSkip) binSkipMode = cfg.GetUInt("Skip", binSkipMode, 0, 1);
  {
    const std::uint8_t stored = cfg.GetUChar("Binning", binning, 1, 255);
    binning = (stored & 0x80) ? 129 : (stored >= 1 && stored <= 8) ? stored : 1;
  }
  if (flags & mf::kFan) fanSpeed = cfg.GetUShort("Fan", fanSpeed, 0, static_cast<std::uint16_t>(model->maxFanSpeed));
  if (flags & mf::kTecOnOff) {
    tecOn = cfg.GetUInt("TEC", tecOn, 0, 1);
    // This read takes no range, so the target is clamped to the model's limits here.
    tecTarget = std::clamp(cfg.GetInt("TECTarget", tecTarget), model->tecTargetMin, model->tecTargetMax);
  }
  if (flags & mf::kHeater) heaterLevel = cfg.GetUShort("Heat", heaterLevel, 0, model->heaterMax);
  if (flags & mf::kLightSource) lightSourceLevel = cfg.GetUShort("LightSource", lightSourceLevel, 0, model->lightSourceMax);
  if (flags & mf::kBlackLevel) blackLevel = cfg.GetUShort("BlackLevel", blackLevel, 0, BlackLevelMax(flags));
  if (flags & mf::kHighFullWell) highFullwell = cfg.GetUChar("HighFullwell", highFullwell, 0, 1);
  if (caps & device_cap::kLowPower) {
    lowPower = cfg.GetUChar("LowPower", lowPower, 0, 1);
    if (model->lowPowerExposure != 0) lowPowerTime = cfg.GetUInt("LowPowerTime", lowPowerTime, 0, 0xFFFFFFFFu);
  }
  if (caps & device_cap::kDenoise) denoise = cfg.GetUChar("Denoise", denoise, 0, 100);
  usmStrength = cfg.GetUShort("UsmStrength", usmStrength, 0, 500);
  usmRadius = cfg.GetUChar("UsmRadius", usmRadius, 1, 10);
  usmThreshold = cfg.GetUChar("UsmThreshold", usmThreshold, 0, 255);
  usmStrength = std::min<std::uint16_t>(usmStrength, 500);
  usmRadius = std::clamp<std::uint8_t>(usmRadius, 1, 10);
  if (caps & device_cap::kHdrKb) {
    hdrK = cfg.GetUShort("HdrK", hdrK, 1, 25500);
    hdrB = cfg.GetUShort("HdrB", hdrB, 0, 65535);
    hdrThreshold = cfg.GetUShort("HdrThreshold", hdrThreshold, 0, 4094);
  }
  if (caps & device_cap::kGlobalReset) globalReset = cfg.GetUChar("GlobalResetMode", globalReset, 0, 1);
  if (const std::uint32_t maxOverclock = device->GetOverclockMax(); maxOverclock != 0) {
    // The device's maximum is capped at 255 before narrowing; 300 would otherwise turn into 44.
    overclock = cfg.GetUChar("Overclock", overclock, 0, static_cast<std::uint8_t>(std::min<std::uint32_t>(maxOverclock, 255)));
  }
  if (caps & device_cap::kBitRange) bitRange = cfg.GetUChar("BitRange", bitRange, 0, 16);
  if (caps & device_cap::kCds) cds = cfg.GetUChar("CDS", cds, 0, 100);
  if (const std::vector<std::uint32_t> lanes = device->GetLaneList(); !lanes.empty()) {
    lane = cfg.GetUChar("Lane", lane, 0, static_cast<std::uint8_t>(std::min<std::size_t>(lanes.size(), 255)));
  }
  if (model->biasMax != 0) {
    // The fallback is the model's default bias, not the value the member currently holds.
    voltageBias = cfg.GetUShort("VoltageBias", model->biasDefault, model->biasMin, model->biasMax);
  }
  if (caps & device_cap::kTailLight) {
    tailLight = cfg.GetUChar("Taillight", tailLight, 0, 1);
    // The tail light is switched at once, whereas the other values loaded here are only stored in
    // members.
    device->SetTailLight(tailLight != 0);
  }
}

// Runs after the pipeline is created, because the low-noise switch is read from the pipeline's
// settings.
void PlBase::SendNetworkSettings() {
  const std::uint32_t caps = device->GetCaps();
  device->SetOverclock(overclock);
  if (model->flags & mf::kLowNoise) {
    // This value is sent when no pipeline exists, as the lambda below does not run then.
    bool on = (model->flags & mf::kLowNoise) != 0;
    WithPipeline([&](auto& p) {
      on = (PL_Settings(p).flags & settings_flags::kLowNoise) != 0;
      return S_OK;
    });
    device->SetLowNoise(on);
  }
  if (caps & device_cap::kLowPower) device->SetLowPower(lowPower != 0);
  device->SetCDS(cds);
  device->SetBitRange(bitRange);
  device->SetTailLight(tailLight != 0);
  if (caps & device_cap::kSeqTimestamp) device->SetModeSeqTimestamp(seqTimestampMode);
  // `lane` is a position in the device's list, and the entry found there is what gets sent. An
  // index beyond the list sends nothing.
  if (const std::vector<std::uint32_t> lanes = device->GetLaneList(); !lanes.empty() && lane < lanes.size()) {
    device->SetLane(lanes[lane]);
  }
  if (model->biasMax != 0) device->SetVoltageBias(voltageBias);
}

bool PlBase::LoadModeTimes(bool trigger, std::uint32_t& value) {
  if (store == nullptr) return false;
  const char* key = trigger ? "TriggerModeTime" : "VideoModeTime";
  // Video times are capped at 5000000 but trigger times are not. With an exposure maximum of
  // 10000000, a stored 6000000 is accepted for trigger mode and refused for video mode.
  const std::uint32_t upper = trigger ? expoMax : std::min<std::uint32_t>(expoMax, 5000000);
  // With `god` set the read is bounded by the range and reported as found, without asking whether
  // the store is loaded.
  if (store->god) {
    value = store->GetUInt(key, value, expoMin, upper);
    return true;
  }
  if (!StoreLoaded()) return false;
  // Only a value that is present and inside the range counts: read with a range that
  // lets an absent key be told apart.
  const std::uint32_t raw = store->GetUInt(key, 0xFFFFFFFFu, 0, 0xFFFFFFFFu);
  // `value` is written only on success, so callers can pass their current time and keep it when
  // this returns false.
  if (raw == 0xFFFFFFFFu || raw < expoMin || raw > upper) return false;
  value = raw;
  return true;
}

// Picks the time by the device's present mode, so it belongs after a mode change. Without a loaded
// store it returns S_FALSE and leaves the exposure alone.
HRESULT PlBase::ReapplyModeTime() {
  if (!StoreLoaded()) return S_FALSE;
  return SetExpoTime(InTriggerMode() ? triggerModeTime : videoModeTime);
}

// The callback, context and flag members must be set beforehand; without a pipeline the request is
// dropped.
void PlBase::RequestHistogram() {
  WithPipeline([&](auto& p) {
    PL_SetHistogramRequest(p, histogramCallback, histogramContext, histogramFlag);
    return S_OK;
  });
}

// Uses the same flags and keys as the loading code, so a key gated on one side must be gated alike
// on the other. Resolution, pixel format and the mode times are not written here.
void PlBase::FlushCfg() {
  VONDRA_LOG_DEBUG("%s", "FlushCfg");
  if (!StoreLoaded()) return;
  const std::uint64_t flags = model->flags;
  Implcfg& cfg = *store;
  cfg.PutUChar("Binning", binning);
  if (flags & mf::kBinSkip) cfg.PutUInt("Skip", binSkipMode);
  cfg.PutUShort("FrameRate", speed);
  if (flags & mf::kPreciseFrameRate) {
    cfg.PutPrecise(static_cast<std::int32_t>(preciseFrameRate), resolution, pixelFormat);
    if ((flags & mf::kGentlPcie) == 0) cfg.PutUChar("Bandwidth", bandwidth);
  }
  if (flags & mf::kFan) cfg.PutUShort("Fan", fanSpeed);
  if (flags & mf::kTecOnOff) {
    cfg.PutUInt("TEC", tecOn);
    cfg.PutInt("TECTarget", tecTarget);
  }
  if (flags & mf::kHeater) cfg.PutUShort("Heat", heaterLevel);
  if (flags & mf::kLightSource) cfg.PutUShort("LightSource", lightSourceLevel);
  if (flags & mf::kBlackLevel) cfg.PutUShort("BlackLevel", blackLevel);
  if (flags & mf::kHighFullWell) cfg.PutUChar("HighFullwell", highFullwell);
  if (device->GetCaps() & device_cap::kLowPower) {
    cfg.PutUChar("LowPower", lowPower);
    if (model->lowPowerExposure != 0) cfg.PutUInt("LowPowerTime", lowPowerTime);
  }
  WithPipeline([&](auto& p) {
    PL_SaveCfg(p);
    const PipelineSettings settings = PL_Settings(p);
    // Filed under the current pixel format, the one PlbFirstOpen2 passes when it loads the levels
    // again.
    SaveBlackBalance(settings.blackLevel, pixelFormat);
    return S_OK;
  });
}

bool PlBase::TurnsQuarter() {
  std::uint32_t rotation = 0;
  // Without a pipeline the lambda does not run and the rotation stays 0, which reads as no quarter
  // turn.
  ReadSettings([&](const PipelineSettings& s) { rotation = s.flags & settings_flags::kRotateMask; });
  return rotation == settings_flags::kRotate90 || rotation == settings_flags::kRotate270;
}

}  // namespace vondra
