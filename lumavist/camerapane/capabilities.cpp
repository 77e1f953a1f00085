/*
 * Works out which dialog family, format group and capability values an attached camera gets, with
 * one Derive function for each camera kind. The library kind asks the live camera object, the
 * network kind reads only the camera's record, and the family kind asks through a probe. Each
 * writes just what it finds into the caller's DerivedCamera, so the capabilities must already hold
 * the AttachBaseline values. Only the library kind sets formatType; the other two leave it as it
 * was.
 */
#include "camerapane/capabilities.h"

#include <array>
#include <bit>

#include "camerapane/camera_access.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {
namespace {

// True when at least one bit of the mask is set, so a mask joined from two flags asks for either
// of them, not both.
bool Bit(std::uint64_t flags, std::uint64_t mask) { return (flags & mask) != 0; }

// A support probe passes no value buffer: anything but "not implemented" is support.
bool Supported(vondra::ICam& camera, std::uint32_t option) {
  return camera.get_Option(option, nullptr) != VONDRA_E_NOTIMPL;
}
// A real read that succeeds.
bool Readable(vondra::ICam& camera, std::uint32_t option) {
  // Stricter than Supported: an option that exists but answers with a negative result counts as
  // absent.
  int value = 0;
  return camera.get_Option(option, &value) >= 0;
}

}  // namespace

CapabilityFlags AttachBaseline() {
  CapabilityFlags c;
  c.values.fill(0);
  c[kColorMode] = 1;
  return c;
}

// The first match decides, in this order: the two GMCY flags, `isepf`, the device's own format
// list, and last the formats named by the model flags.
std::uint8_t LibraryFormatType(std::uint64_t flags, std::int32_t isepf, std::int32_t listCount,
                               std::uint32_t firstListValue) {
  if (Bit(flags, VONDRA_FLAG_GMCY12)) return kFormatBitDepth;
  if (Bit(flags, VONDRA_FLAG_GMCY8)) return kFormatNone;
  if (isepf == 1) return kFormatPixel;
  int modelFormats = 0;
  bool allRaw = true;
  for (const auto& b : access::kPixelFormatBits) {
    if (!Bit(flags, b.flag)) continue;
    ++modelFormats;
    allRaw = allRaw && access::IsRawPixelFormat(b.format);
  }
  if (listCount > 1) return kFormatPixel;
  if (listCount == 1) {
    const bool hl = access::IsHlPixelFormat(static_cast<std::int32_t>(firstListValue));
    // kFormatThree needs all four conditions: an HL entry, the RAW8 flag, exactly two model
    // formats, and both of them raw. With three model formats the same camera gets kFormatPixel.
    return hl && Bit(flags, VONDRA_FLAG_RAW8) && modelFormats == 2 && allRaw ? kFormatThree : kFormatPixel;
  }
  // Without a list the model flags decide: none or one format gives kFormatNone, three give
  // kFormatPixel, and two give kFormatBitDepth only when both are raw.
  if (modelFormats < 2) return kFormatNone;
  if (modelFormats > 2) return kFormatPixel;
  return allRaw ? kFormatBitDepth : kFormatPixel;
}

void DeriveLibraryCamera(vondra::ICam& camera, EnumDevicesFn enumDevices, DerivedCamera& out) {
  const VondraModel* model = camera.query_Model();
  // Without a model the flags are 0, so the flag tests below fail while the option probes still
  // run.
  const std::uint64_t f = model ? model->flags : 0;
  CapabilityFlags& c = out.capabilities;

  std::int32_t listCount = 0;
  std::uint32_t first = 0, count = 0;
  if (camera.get_DeviceListValue(-1, &count) >= 0) listCount = static_cast<std::int32_t>(count);
  // Entry 0 is fetched only for a one-entry list, the sole case in which LibraryFormatType reads
  // it.
  if (listCount == 1 && camera.get_DeviceListValue(0, &first) < 0) first = 0;
  out.formatType = LibraryFormatType(f, camera.query_Value("isepf"), listCount, first);

  camera.put_VignetEnable(0);

  if (Bit(f, VONDRA_FLAG_MONO)) c[kColorMode] = 0;
  if (Bit(f, VONDRA_FLAG_TEC_TARGET | VONDRA_FLAG_FAN)) c[kIsCool] = 1;
  if (Bit(f, VONDRA_FLAG_BIN_SKIP)) c[kIsSampling] = 1;
  if (Supported(camera, VONDRA_OPTION_READOUT)) c[kReadout] = 1;
  if (Bit(f, VONDRA_FLAG_BLACKLEVEL)) c[kIsBlackLevel] = 1;
  if (Bit(f, VONDRA_FLAG_HEATER)) c[kIsHeat] = 1;
  if (Bit(f, VONDRA_FLAG_AUTO_FOCUS | VONDRA_FLAG_FOCUS_MOTOR)) {
    // Option 37 exists only with an auto-focus lens attached.
    if (Supported(camera, VONDRA_OPTION_AFMODE))
      c[kSupportAF] = 1;
    else
      c[kSupportMotor] = 1;
  }
  // HDR outranks the other two flags, and the three-level flag counts only together with the plain
  // conversion-gain flag.
  if (Bit(f, VONDRA_FLAG_CONVERSION_GAIN_HDR))
    c[kSupportCG] = kCgHdr;
  else if (Bit(f, VONDRA_FLAG_CONVERSION_GAIN))
    c[kSupportCG] = Bit(f, VONDRA_FLAG_CONVERSION_GAIN_3) ? kCgThreeLevel : kCgTwoLevel;
  if (Bit(f, VONDRA_FLAG_PRECISE_FRAMERATE)) c[kPrecise] = 1;
  if (Supported(camera, VONDRA_OPTION_BANDWIDTH)) c[kSupportBandwidth] = 1;
  if (Readable(camera, VONDRA_OPTION_DENOISE)) c[kSupportNR] = 1;
  if (Readable(camera, VONDRA_OPTION_CDS)) c[kSupportCDS] = 1;
  if (Readable(camera, VONDRA_OPTION_HDR_KB)) c[kSupportHDR] = 1;
  if (Readable(camera, VONDRA_OPTION_OVERCLOCK_MAX)) c[kSupportOverclock] = 1;
  if (Supported(camera, VONDRA_OPTION_MECHANICAL_SHUTTER) || Supported(camera, VONDRA_OPTION_ANTI_SHUTTER) ||
      Supported(camera, VONDRA_OPTION_GLOBAL_RESET))
    c[kSupportShutter] = 1;
  if (Supported(camera, VONDRA_OPTION_LANE)) c[kSupportLane] = 1;
  if (Supported(camera, VONDRA_OPTION_BIAS_VOLTAGE)) c[kSupportVoltageBias] = 1;
  if (camera.get_BinningNumber() > 1) c[kSupportHardwareBin] = 1;
  if (enumDevices) {
    std::array<DeviceEntry, VONDRA_MAX_DEVICES> entries{};
    // The count is capped at the array size, so the loop stays inside `entries` whatever number
    // comes back. The search covers every listed device, not just this camera.
    const unsigned n = std::min<unsigned>(enumDevices(entries.data()), VONDRA_MAX_DEVICES);
    for (unsigned i = 0; i < n; ++i)
      if (entries[i].model && Bit(entries[i].model->flags, VONDRA_FLAG_FILTER_WHEEL)) c[kFw] = 1;
  }
  out.deviceType = kDeviceLibrary;
  if (Bit(f, VONDRA_FLAG_TRIGGER_SOFTWARE | VONDRA_FLAG_TRIGGER_EXTERNAL)) {
    // Only a camera with a trigger flag gets here; the others keep kDeviceLibrary.
    if (camera.query_Value("issupportgain") == 0)
      out.deviceType = kDeviceTriggerNoGain;
    else
      out.deviceType = model && model->still != 0 ? kDeviceTrigger2 : kDeviceTrigger1;
  }
  if (Bit(f, VONDRA_FLAG_LIGHTSOURCE)) c[kSupportLightSource] = 1;
}

void DeriveNetworkCamera(const TarnelmDeviceInfo& info, DerivedCamera& out) {
  CapabilityFlags& c = out.capabilities;
  const std::uint32_t flags = info.flags;
  if (!access::IsParameterUnsupported(info, access::kParaBitRate)) c[kSupportBps] = 1;
  if (!access::IsParameterUnsupported(info, access::kParaCodec)) c[kSupportCodec] = 1;
  // At most one focus value is set: a camera with both the working-distance and auto-focus flags
  // gets kSupportEfl alone.
  if (flags & TARNELM_FLAG_WORKING_DISTANCE)
    c[kSupportEfl] = 1;
  else if (flags & TARNELM_FLAG_DUAL_MODE_FOCUS)
    c[kSupportAFDM] = 1;
  else if (flags & TARNELM_FLAG_AUTO_FOCUS)
    c[kSupportAF] = 1;
  // The order settles overlapping flags: the UVC flag beats all others, and a record with the HIS
  // and gain flags becomes kDeviceNetHis, not kDeviceNetGain.
  if (flags & TARNELM_FLAG_NETWORK_UVC)
    out.deviceType = kDeviceNetUvc;
  else if (flags & TARNELM_FLAG_CHECK_WHITE_BALANCE)
    out.deviceType = (flags & TARNELM_FLAG_GAIN_WHITE_BALANCE) ? kDeviceNetCheckGain : kDeviceNetCheck;
  else if (flags & TARNELM_FLAG_HIS_TYPE)
    out.deviceType = kDeviceNetHis;
  else if (flags & TARNELM_FLAG_GAIN_WHITE_BALANCE)
    out.deviceType = kDeviceNetGain;
  else
    out.deviceType = kDeviceNet;
  if (!access::IsParameterUnsupported(info, access::kParaLightSource)) c[kSupportLightSource] = 1;
}

void DeriveFamilyCamera(std::uint32_t family, FamilyCameraProbe& probe, DerivedCamera& out) {
  CapabilityFlags& c = out.capabilities;
  std::int32_t lo = 0, hi = 0;
  // A range whose minimum is below its maximum.
  const auto hisRangeOpen = [&probe](std::int32_t id) {
    // A fixed range, such as 5 to 5, counts as closed because it leaves nothing to adjust.
    std::int32_t minimum = 0, maximum = 0;
    return probe.RangeHis(id, &minimum, &maximum) >= 0 && minimum < maximum;
  };
  if (family & access::kFamilyVreld) {
    out.deviceType = kDeviceVreld;
  } else if (family & access::kFamilyHis) {
    out.deviceType = kDeviceHis;
    if (hisRangeOpen(access::his::kBitRate)) c[kSupportBps] = 1;
    if (family & access::kFamilyWorkingDistance)
      c[kSupportEfl] = 1;
    else if (family & access::kFamilyHisDualModeFocus)
      c[kSupportAFDM] = 1;
    else if (family & access::kFamilyHisAutoFocus)
      c[kSupportAF] = 1;
  } else if (family & access::kFamilyNxp) {
    out.deviceType = kDeviceNxp;
  } else if (family & access::kFamilyQuib) {
    out.deviceType = kDeviceQuib;
  } else {
    // No family bit matched, so the camera is plain UVC and its white-balance range decides
    // between the two types.
    std::int32_t caps = 0;
    const bool answered = probe.WhiteBalanceCaps(&caps);
    out.deviceType = answered && (caps & (access::kRangeAuto | access::kRangeManual)) ? kDeviceUvc : kDeviceUvcWithoutWb;
  }
  if (family & access::kFamilyQuib) {
    // Here a successful answer is enough; the limits themselves are not compared.
    if (probe.RangeQuib(access::quib::kLightSource, &lo, &hi) >= 0) c[kSupportLightSource] = 1;
    if (probe.CodecCount() >= 2) c[kSupportCodec] = 1;
  } else if (family & access::kFamilyNxp) {
    if (hisRangeOpen(access::his::kLightAdjust)) c[kSupportLightSource] = 1;
    // Lowering the path first makes the match independent of the letter case of the hex digits.
    if (probe.DevicePath().Lower().Contains("vid_c6d2")) {
      out.familyFlags |= access::kFamilyCodec;
      c[kSupportCodec] = 1;
    }
  }
}

}  // namespace lumavist::camerapane
