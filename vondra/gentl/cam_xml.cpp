/*
 * Builds a camera model from a feature description in XML and from values read through the
 * camera's port. The constructor lets the base class parse the text, then init reads the identity
 * strings and the sensor size, and initmodel turns the feature nodes into flags, ranges and a list
 * of raw formats. The outcome is kept in status, which has to be checked before the model is used,
 * since a failure can leave it partly filled. The capability bits and the lane list are worked out
 * from the nodes on request.
 */
#include "gentl/cam_xml.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"

namespace vondra {

namespace mf = model_flag;

namespace {

constexpr std::size_t kMaxBinEntries = 64;
constexpr std::size_t kMaxLanes = 8;
constexpr std::size_t kMaxModelName = 127;

bool EndsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Bayer pattern from the two letters of a Bayer format name; 0xFF for any other pair.
int PatternOf(char a, char b) {
  if (a == 'G' && b == 'B') return 0;
  if (a == 'R' && b == 'G') return 1;
  if (a == 'B' && b == 'G') return 2;
  if (a == 'G' && b == 'R') return 3;
  return -1;
}

// A packed format of `depth`: false when that code is already listed.
void AddPacked(CameraModel& model, unsigned depth, std::vector<std::uint8_t>& raw) {
  // Only 12 has a packed code of its own; every other depth shares code 19 and the 10-bit flag.
  const std::uint8_t code = depth == 12 ? 12 : 19;
  if (std::find(raw.begin(), raw.end(), code) != raw.end()) {
    VONDRA_LOG_DEBUG("%s: duplicated raw%upack", "initmodel", depth);
    return;
  }
  model.flags |= code == 12 ? mf::kRaw12Pack : mf::kRaw10Pack;
  raw.push_back(code);
}

}  // namespace

// Adds an unpacked format as a pair, its flag in the model and its code in the list, so the two
// stay in step. Depth 12, for example, appends code 2 and sets kRaw12. A depth outside the switch
// adds nothing, and a repeated one leaves both as they were.
void rawflag(CameraModel& model, unsigned depth, std::vector<std::uint8_t>& raw) {
  std::uint8_t code = 0;
  std::uint64_t flag = 0;
  switch (depth) {
    case 8: code = 0; flag = mf::kRaw8; break;
    case 10: code = 1; flag = mf::kRaw10; break;
    case 12: code = 2; flag = mf::kRaw12; break;
    case 14: code = 3; flag = mf::kRaw14; break;
    case 16: code = 4; flag = mf::kRaw16; break;
    default: return;
  }
  if (std::find(raw.begin(), raw.end(), code) != raw.end()) {
    VONDRA_LOG_DEBUG("%s: duplicated raw8", "rawflag");
    return;
  }
  model.flags |= flag;
  raw.push_back(code);
}

// Only a text of exactly 12 characters is reshaped; others, the empty one included, come back
// unchanged. "010220230115" becomes "01.02.20230115" and then "1.2.20230115".
std::string FormatFpgaVersion(std::string t) {
  if (t.size() != 12) return t;
  // The later dot goes in first, so that position 2 still counts from the original text. The zeros
  // are removed from the back for the same reason: erasing at 0 first would shift the digit at 3.
  t.insert(4, 1, '.');
  t.insert(2, 1, '.');
  if (t[3] == '0') t.erase(3, 1);
  if (t[0] == '0') t.erase(0, 1);
  return t;
}

// A text the base class could not parse keeps its error status, and the port is not read.
TLCamXml::TLCamXml(const std::string& text, const PortReadFn& port) : TLXml(text, CameraFeatureKinds()) {
  if (status >= 0) init(port);
}

void TLCamXml::init(const PortReadFn& port) {
  // The class name node is required: without it the description is turned down before anything is
  // read from the port.
  if (!has("ClsName")) {
    status = E_NOTIMPL;
    VONDRA_LOG_DEBUG("%s: no cls", "init");
    return;
  }
  TLReadString(port, this, "FPGAVersion", fpga);
  fpga = FormatFpgaVersion(fpga);
  TLReadString(port, this, "DeviceModelName", model);
  TLReadString(port, this, "ClsName", cls);
  TLReadString(port, this, "HardwareVersion", hardware);
  TLReadString(port, this, "DeviceID", deviceid);
  TLReadString(port, this, "DeviceUserID", userid);
  TLReadString(port, this, "ProductionDate", pdate);
  VONDRA_LOG_DEBUG("%s: model = %s(%s), fpga = %s, hardware = %s, deviceid = %s, userid = %s, pdate = %s", "init",
                   model.c_str(), cls.c_str(), fpga.c_str(), hardware.c_str(), deviceid.c_str(), userid.c_str(),
                   pdate.c_str());
  // The results of the string reads are not looked at, so an empty model name is what shows here
  // that the identity is missing. The other strings may stay empty.
  if (model.empty()) {
    status = E_INVALIDARG;
    return;
  }
  std::uint32_t width = 0, height = 0;
  status = TLReadIntegral(port, this, "SensorWidth", &width);
  if (status < 0) return;
  status = TLReadIntegral(port, this, "SensorHeight", &height);
  if (status < 0) return;
  VONDRA_LOG_DEBUG("%s: sensorwidth = %u, sensorheight = %u", "init", width, height);
  if (width == 0 || height == 0) {
    status = E_INVALIDARG;
    return;
  }
  // Has to be filled before initmodel, which hands this table to the model.
  resolutions[0] = {width, height, 0, 1, 1};
  if (!initmodel()) {
    status = E_INVALIDARG;
    return;
  }
  if (const TLNode* n = node("PhysicalPixelWidth")) camModel.pixelWidth = n->floating.value;
  // Without a height of its own the pixel counts as square, which is why the width is taken first.
  if (const TLNode* n = node("PhysicalPixelHeight")) camModel.pixelHeight = n->floating.value;
  else camModel.pixelHeight = camModel.pixelWidth;
  if (const TLNode* n = node("MultiROIInc")) multiRoiInc = n->integer.value;
  if (const TLNode* n = node("SequencerInc")) sequencerInc = n->integer.value;
  if (const TLNode* n = node("IOInc")) ioInc = n->integer.value;
  VONDRA_LOG_DEBUG("%s: ok", "init");
  status = S_OK;
}

// SensorType, PixelFormat and at least one usable raw format are required, and false is returned
// without them. The other nodes are optional: a missing one leaves its fields as they were or
// takes the fallback given at that place. Flags are only ever added.
bool TLCamXml::initmodel() {
  CameraModel& m = camModel;
  const TLNode* sensor = node("SensorType");
  if (!sensor) return false;
  // A value that is no entry index counts as "any other" sensor text.
  const std::string type =
      sensor->enumeration.value < sensor->enumeration.count() ? sensor->enumeration.names[sensor->enumeration.value] : "";
  if (type == "GlobalShutterCMOS") m.flags |= mf::kGlobalShutter | mf::kCmos;
  else if (type == "ProgressiveCCD") m.flags |= mf::kCcdProgressive | mf::kCmos;
  else if (type == "InterlacedCCD") m.flags |= mf::kCcdInterlaced;
  else m.flags |= mf::kCmos;

  const TLNode* pixel = node("PixelFormat");
  if (!pixel) return false;
  const auto& names = pixel->enumeration.names;
  std::uint8_t bayer = static_cast<std::uint8_t>(m.bayer);
  // The first name decides for the whole list whether the sensor is colour or mono; names of the
  // other family then fail their sscanf and are skipped.
  if (names[0].rfind("Bayer", 0) == 0) {
    for (const std::string& name : names) {
      char a = 0, b = 0;
      unsigned depth = 0;
      // The suffix has to be tested separately because sscanf returns 3 as soon as the number is
      // read, whether or not "Packed" follows. "BayerRG12Packed" gives R, G and 12, hence code 12
      // and pattern 1, while "BayerRG12" gives code 2.
      if (EndsWith(name, "Packed")) {
        if (std::sscanf(name.c_str(), "Bayer%c%c%uPacked", &a, &b, &depth) != 3) continue;
        const std::uint8_t code = depth == 12 ? 12 : 19;
        if (std::find(rawFormats.begin(), rawFormats.end(), code) != rawFormats.end()) {
          VONDRA_LOG_DEBUG("%s: duplicated raw%upack", "initmodel", depth);
          continue;
        }
        AddPacked(m, depth, rawFormats);
      } else {
        if (std::sscanf(name.c_str(), "Bayer%c%c%u", &a, &b, &depth) != 3) continue;
        rawflag(m, depth, rawFormats);
      }
      // The last name with a known letter pair sets the pattern; an unknown pair keeps the earlier
      // value.
      if (const int p = PatternOf(a, b); p >= 0) bayer = static_cast<std::uint8_t>(p);
    }
    m.colour = 1;
  } else {
    m.flags |= mf::kMono;
    bayer = kBayerNone;
    for (const std::string& name : names) {
      unsigned depth = 0;
      if (std::sscanf(name.c_str(), "Mono%u", &depth) != 1) continue;
      if (EndsWith(name, "Packed")) AddPacked(m, depth, rawFormats);
      else rawflag(m, depth, rawFormats);
    }
  }
  m.bayer = static_cast<BayerOrder>(bayer);
  if (rawFormats.empty()) {
    VONDRA_LOG_DEBUG("%s: pixelformat empty", "initmodel");
    VONDRA_LOG_ERROR("%s: pixelformat empty", "initmodel");
    return false;
  }
  // The list follows the order of the names in the description, so the first usable one is the
  // default unless the node's own default replaces it below.
  m.defaultPixelFormat = rawFormats[0];
  const std::uint32_t def = pixel->enumeration.defaultValue;
  // The default is compared with the format codes in the list, not with positions in it. Zero or a
  // code that was not collected keeps the first format.
  if (def != 0 && std::find(rawFormats.begin(), rawFormats.end(), def) != rawFormats.end())
    m.defaultPixelFormat = static_cast<std::uint8_t>(def);

  // The shown name is cut to 127 characters. The class code falls back to the full model name,
  // which init has already found not to be empty.
  const std::string shown = model.substr(0, kMaxModelName);
  displayName.assign(shown.begin(), shown.end());
  classCode = cls.empty() ? model : cls;
  m.name = displayName.c_str();
  m.classCode = classCode.c_str();
  m.one = 1;
  m.resolutionTable = resolutions;

  if (const TLNode* n = node("ExposureTime")) {
    m.expoMin = n->integer.min;
    m.expoMax = n->integer.max;
    const std::uint32_t d = n->integer.defaultValue;
    // A default outside min to max is replaced by 10000; for the gain below, the minimum is used
    // instead.
    m.expoDefault = (n->integer.min <= d && d <= n->integer.max) ? d : 10000;
  }
  if (const TLNode* n = node("Gain")) {
    m.gainMin = static_cast<std::uint16_t>(n->integer.min);
    m.gainMax = static_cast<std::uint16_t>(n->integer.max);
    const std::uint32_t d = n->integer.defaultValue;
    m.gainDefault = static_cast<std::uint16_t>((n->integer.min <= d && d <= n->integer.max) ? d : n->integer.min);
  }
  if (const TLNode* n = node("DenoiseLevel")) {
    m.denoiseDefault = static_cast<std::uint8_t>(n->integer.defaultValue);
    m.denoiseMax = static_cast<std::uint8_t>(n->integer.max);
  }
  if (const TLNode* n = node("Sharpen")) {
    m.sharpenDefault = static_cast<std::uint16_t>(n->integer.defaultValue);
    m.sharpenMax = static_cast<std::uint16_t>(n->integer.max);
  }
  if (const TLNode* n = node("Heat")) {
    m.flags |= mf::kHeater;
    m.heaterMax = static_cast<std::uint16_t>(n->integer.max);
    m.heaterDefault = static_cast<std::uint16_t>(n->integer.defaultValue);
  }
  if (const TLNode* n = node("Fan")) {
    m.flags |= mf::kFan;
    m.maxFanSpeed = n->integer.max;
    m.fanSpeedDefault = static_cast<std::uint16_t>(n->integer.defaultValue);
  }
  if (const TLNode* n = node("TECEnable")) {
    m.flags |= mf::kTecOnOff | mf::kTecTarget;
    m.tecOnDefault = n->boolean.defaultValue != 0 ? 1 : 0;
  }
  // Target and voltage are looked up only with the on/off flag set, which TECEnable does just
  // above.
  if (m.flags & mf::kTecOnOff) {
    if (const TLNode* n = node("TECTarget")) {
      m.tecTargetDefault = static_cast<std::int32_t>(n->integer.defaultValue);
      m.tecTargetMin = static_cast<std::int32_t>(n->integer.min);
      m.tecTargetMax = static_cast<std::int32_t>(n->integer.max);
    }
    if (const TLNode* n = node("TecVoltage")) {
      m.tecVoltageDefault = static_cast<std::uint16_t>(n->integer.max);
      // Maximum in the upper 16 bits, minimum in the lower: 20 to 120 is stored as 0x00780014.
      m.tecVoltageRange = (n->integer.max << 16) | n->integer.min;
    }
  }
  if (const TLNode* n = node("ConversionGain")) {
    m.flags |= mf::kConversionGain;
    // HDR is found by its exact entry name and adds a second flag to the plain conversion gain
    // one.
    for (const std::string& e : n->enumeration.names)
      if (e == "HDR") m.flags |= mf::kConversionGainHdr;
    m.conversionGainDefault = static_cast<std::uint8_t>(n->enumeration.defaultValue);
  }
  if (has("LowNoise")) m.flags |= mf::kLowNoise;
  if (has("OffsetX") || has("OffsetY")) m.flags |= mf::kRoiHardware;
  if (has("SoftwareTrigger")) m.flags |= mf::kTriggerSoftware;
  if (has("SensorTemperature")) m.flags |= mf::kSensorTemperature;
  if (has("LightSource")) m.flags |= mf::kLightSource;
  if (const TLNode* n = node("IOLine")) {
    m.flags |= mf::kTriggerExternal;
    m.ioLineCount = n->enumeration.count();
  }
  const TLNode* hroi = node("HorizontalMultiROINumber");
  const TLNode* vroi = node("VerticalMultiROINumber");
  // Both directions are needed. The count is their product, so maxima of 4 and 4 give 16 regions,
  // and it is kept in 16 bits.
  if (hroi && vroi) {
    m.flags |= mf::kRoiHardware;
    m.maxRegionCount = static_cast<std::uint16_t>(static_cast<std::uint16_t>(hroi->integer.max) *
                                                  static_cast<std::uint16_t>(vroi->integer.max));
  }
  const TLNode* ae = node("AutoExposureStep");
  m.aeStep = ae ? ae->integer.value : 3;
  m.previewCount = 1;
  // The presence of this node alone decides which of the two link flags is set.
  m.flags |= has("ClConfiguration") ? mf::kCameraLink : mf::kFrameGrabber;
  m.flags |= 0x4003000000ull;
  m.maxSpeed = 9;
  m.speedDefault = 9;
  if (const TLNode* n = node("VoltageBias")) {
    m.biasMin = static_cast<std::uint16_t>(n->integer.min);
    m.biasMax = static_cast<std::uint16_t>(n->integer.max);
    m.biasDefault = static_cast<std::uint16_t>(n->integer.defaultValue);
  }
  const TLNode* bin = node("Binning");
  // A single entry means there is nothing to choose, so both lists stay empty. Otherwise each list
  // takes at most 64 entries, in the order of the description.
  if (bin && bin->enumeration.count() > 1) {
    for (std::size_t i = 0; i < bin->enumeration.names.size() && binValues.size() < kMaxBinEntries; ++i) {
      VONDRA_LOG_DEBUG("%s: bin[%u] = %s", "initmodel", static_cast<unsigned>(i), bin->enumeration.names[i].c_str());
      binValues.push_back(bin->enumeration.names[i].c_str());
    }
    const TLNode* method = node("BinningMode");
    if (method && method->enumeration.count() > 1) {
      for (std::size_t i = 0; i < method->enumeration.names.size() && binMethods.size() < kMaxBinEntries; ++i)
        binMethods.push_back(method->enumeration.names[i].c_str());
    } else {
      // With several binning values but no choice of mode, "Skip" becomes the one method, so the
      // method list is not empty when there are values.
      binMethods.push_back("Skip");
    }
  }
  VONDRA_LOG_DEBUG("%s: ok", "initmodel");
  return true;
}

// Each bit stands for the presence of a node, whatever its value. A description with just Sharpen
// and LowPower out of this table gives 0x8 | 0x1000 = 0x1008.
std::uint32_t TLCamXml::caps() const {
  static const struct {
    const char* name;
    std::uint32_t bit;
  } kBits[] = {{"SoftwareTriggerAlwaysEnable", 0x2}, {"Sharpen", 0x8},          {"TailLight", 0x10},
               {"DenoiseLevel", 0x20},               {"AntiShutter", 0x100},    {"GlobalReset", 0x400},
               {"LowPower", 0x1000},                 {"ReadoutMode", 0x2000},   {"ExpoActiveMode", 0x40000},
               {"CDS", 0x100000},                    {"ResetSeqTimestamp", 0x800000}, {"MechanicalShutter", 0x2000000},
               {"Uptime", 0x4000000},                {"BitRange", 0x8000000},   {"SequencerMode", 0x10000000},
               {"UARTEnable", 0x20000000}};
  std::uint32_t c = 0;
  for (const auto& b : kBits)
    if (has(b.name)) c |= b.bit;
  return c;
}

void TLCamXml::lanes(LaneList& out) const {
  // Cleared first, so a reused list holds no old lanes, and a description without the node gives
  // an empty one.
  out = LaneList{};
  const TLNode* n = node("Lane");
  if (!n) return;
  for (std::uint32_t v : n->enumeration.values) {
    // Entries after the eighth are dropped. The lanes come from the numeric values of the entries,
    // not from their names.
    if (out.count >= kMaxLanes) break;
    out.lanes[out.count++] = static_cast<std::uint8_t>(v);
  }
}

}  // namespace vondra
