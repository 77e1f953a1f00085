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
  m.bayer = static_cast<BayerOrder>(std::min<std::uint8_t>(r.bayer, kBayerNone));
  m.colour = (r.modelFlags & model_flag::kMono) ? 0 : 1;
  if (const ParamRange* p = r.Param(code::kExpoTime)) {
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
  if (r.modelFlags & (1ull << 38)) {
    m.maxSpeed = 9;
    m.speedDefault = 9;
  } else if (const ParamRange* p = r.Param(15)) {
    m.maxSpeed = static_cast<std::uint32_t>(p->max);
    m.speedDefault = static_cast<std::uint8_t>(p->def);
  }
  if (const ParamRange* p = r.Param(4124)) {
    m.maxFanSpeed = static_cast<std::uint32_t>(p->max);
    m.fanSpeedDefault = static_cast<std::uint16_t>(p->def);
  }
  m.hdrK = 1;
  if (r.Param(54) && r.Param(55) && r.Param(56)) {
    m.hdrK = static_cast<std::uint16_t>(r.Param(54)->def);
    m.hdrB = static_cast<std::uint16_t>(r.Param(55)->def);
    m.hdrThreshold = static_cast<std::uint16_t>(r.Param(56)->def);
  }
  m.tecTargetDefault = 100;
  m.tecTargetMin = -500;
  m.tecTargetMax = 400;
  m.binSkipDefault = 1;
  return ModelTable().AddRuntimeModel(m, false);
}

}  // namespace vondra::gige
