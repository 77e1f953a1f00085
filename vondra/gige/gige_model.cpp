/*
 * Builds the model record for a camera found by discovery. A class code already in the model table
 * is used as it stands, and the rest of the camera record is then ignored. Otherwise a zeroed
 * model is filled from the record's fields, flags and parameter ranges and handed to the table by
 * AddRuntimeModel. A value the camera did not report keeps its zero or the fallback set here, so
 * the order "fallback first, reported value second" matters in several places.
 */
#include "gige/gige_model.h"

#include <algorithm>
#include <vector>

#include "models/camera_model.h"
#include "models/model_table.h"
#include "platform/utf16.h"

namespace vondra::gige {

const CameraModel* ModelFromRecord(const CameraRecord& r) {
  if (const CameraModel* known = ModelTable().FindByClassCode(r.model)) return known;
  CameraModel m{};
  const std::u16string name = platform::Utf8ToUtf16(!r.oem.empty() ? r.oem : r.model);
  m.name = name.c_str();
  m.classCode = r.model.c_str();
  m.flags = r.modelFlags;
  m.one = 1;
  m.constant8000 = 8000;
  const std::size_t n = std::min<std::size_t>(r.resolutions.size(), kMaxResolutions);
  // The model holds a bare pointer into this vector, so it is declared at function scope and must
  // outlive the AddRuntimeModel call at the end.
  std::vector<ResolutionEntry> table(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ResolutionRecord& e = r.resolutions[i];
    table[i] = {e.width, e.height, e.maxFrameRate, e.numerator, e.denominator};
    m.resolutions[i] = {e.width, e.height};
  }
  m.previewCount = static_cast<std::uint32_t>(n);
  m.resolutionTable = table.data();
  m.ioLineCount = r.ioctrol;
  m.pixelWidth = r.xpixsz;
  m.pixelHeight = r.ypixsz;
  m.defaultResolution = r.defaultResolution;
  m.defaultPixelFormat = r.defaultPixelFormat;
  // Clamped before the cast, so a byte above kBayerNone from the camera cannot become an enum
  // value outside the range.
  m.bayer = static_cast<BayerOrder>(std::min<std::uint8_t>(r.bayer, kBayerNone));
  m.colour = (r.modelFlags & model_flag::kMono) ? 0 : 1;
  m.toneCurve = m.colour != 0 && (r.extraFlags & kExtraToneCurve) != 0 ? 1 : 0;
  std::copy(std::begin(r.three16), std::end(r.three16), m.gige.values16);
  std::copy(r.block72.begin(), r.block72.end(), m.gige.block);
  // Keeps the low 16 bits: 0x00012345 becomes 0x2345.
  for (std::size_t i = 0; i < 3; ++i) m.gige.values32Low[i] = static_cast<std::uint16_t>(r.three32[i]);
  m.gige.streamValue = r.streamValue;
  // The list counts when it has exactly five entries, and its first value is capped: 120 stays
  // 120, 200 becomes 185, and an empty list gives 185.
  m.gige.firstOfFive = r.five16.size() == 5 ? std::min<std::uint16_t>(r.five16[0], 185) : 185;
  if (const ParamRange* p = r.Param(code::kExpoTime)) {
    // Ranges are stored as signed numbers, but FixCamera compares this one as unsigned, and the
    // casts here keep that reading.
    m.expoMin = static_cast<std::uint32_t>(p->min);
    m.expoMax = static_cast<std::uint32_t>(p->max);
    m.expoDefault = static_cast<std::uint32_t>(p->def);
  }
  if (const ParamRange* p = r.Param(code::kExpoGain)) {
    m.gainMin = static_cast<std::uint16_t>(p->min);
    m.gainMax = static_cast<std::uint16_t>(p->max);
    m.gainDefault = static_cast<std::uint16_t>(p->def);
  } else {
    m.gainMin = m.gainMax = m.gainDefault = 100;
  }
  // With bit 38 set, parameter 15 is not read; FixCamera's strict checks demand that parameter
  // when the bit is clear.
  if (r.modelFlags & (1ull << 38)) {
    m.maxSpeed = 9;
    m.speedDefault = 9;
  } else if (const ParamRange* p = r.Param(15)) {
    m.maxSpeed = static_cast<std::uint32_t>(p->max);
    m.speedDefault = static_cast<std::uint8_t>(p->def);
  }
  // An unreported parameter counts as default 0, so the fields below need no presence check of
  // their own.
  const auto def = [&](std::uint32_t c) -> std::int32_t {
    const ParamRange* p = r.Param(c);
    return p ? p->def : 0;
  };
  const auto on = [&](std::uint32_t c) -> std::uint8_t { return def(c) != 0 ? 1 : 0; };
  if (r.modelFlags & model_flag::kBlackLevel) m.blackLevel = static_cast<std::uint16_t>(def(18));
  m.conversionGainDefault = static_cast<std::uint8_t>(def(19));
  m.denoiseDefault = on(21);
  m.lowNoiseDefault = on(22);
  m.antiShutterDefault = on(26);
  m.code53Default = on(53);
  m.binSkipDefault = (r.modelFlags & model_flag::kBinSkip) && r.Param(25) ? on(25) : 1;
  m.lowPowerDefault = on(67);
  m.readoutModeDefault = static_cast<std::uint8_t>(def(71));
  m.cdsDefault = static_cast<std::uint8_t>(def(81));
  m.triggerCancelModeDefault = static_cast<std::uint8_t>(def(85));
  if (const ParamRange* p = r.Param(32); p && (r.modelFlags & model_flag::kHeater)) {
    m.heaterMax = static_cast<std::uint16_t>(p->max);
    m.heaterDefault = static_cast<std::uint16_t>(p->def);
  }
  // The option's range check needs the light source's maximum beside its default.
  if (const ParamRange* p = r.Param(33); p && (r.modelFlags & model_flag::kLightSource))
    m.lightSourceMax = static_cast<std::uint16_t>(p->max);
  // The default must index a reported lane. A negative default turns into a huge size_t and fails
  // the same comparison.
  if (r.Param(90) && static_cast<std::size_t>(def(90)) < r.lanes.size())
    m.laneDefault = static_cast<std::uint8_t>(def(90));
  if (const ParamRange* p = r.Param(91)) {
    m.biasMin = static_cast<std::uint16_t>(p->min);
    m.biasMax = static_cast<std::uint16_t>(p->max);
    m.biasDefault = static_cast<std::uint16_t>(p->def);
  }
  if (const ParamRange* p = r.Param(4124)) {
    m.maxFanSpeed = static_cast<std::uint32_t>(p->max);
    m.fanSpeedDefault = static_cast<std::uint16_t>(p->def);
  }
  m.hdrK = 1;
  // The three values are taken together or not at all; with one missing, the factor stays 1 and
  // the other two stay 0.
  if (r.Param(54) && r.Param(55) && r.Param(56)) {
    m.hdrK = static_cast<std::uint16_t>(def(54));
    m.hdrB = static_cast<std::uint16_t>(def(55));
    m.hdrThreshold = static_cast<std::uint16_t>(def(56));
  }
  m.tecTargetDefault = 100;
  m.tecTargetMin = -500;
  m.tecTargetMax = 400;
  if (r.modelFlags & model_flag::kTecOnOff) {
    m.tecOnDefault = on(4125);
    if (const ParamRange* p = r.Param(4126)) {
      m.tecTargetDefault = p->def;
      m.tecTargetMin = p->min;
      m.tecTargetMax = p->max;
    }
    if (const ParamRange* p = r.Param(4127)) {
      // The default voltage is the range's maximum, not its default. The range packs the maximum
      // into the high half and the minimum into the low half: 120 and 10 give 120 * 65536 + 10 =
      // 7864330.
      m.tecVoltageDefault = static_cast<std::uint16_t>(p->max);
      m.tecVoltageRange = static_cast<std::uint32_t>(p->max) * 65536u + static_cast<std::uint16_t>(p->min);
    }
  }
  return ModelTable().AddRuntimeModel(m, false);
}

}  // namespace vondra::gige
