// The vocabulary every camera-pane group uses to reach a camera setting, by camera kind:
// option codes and model flags of the camera library (its own public header), parameter ids
// and flags of the network-camera library (its own header plus the ids it does not name),
// and the property ids of the capture engine's camera families.
#pragma once

#include <cstdint>

#include "ravek/device_controls.h"
#include "tarnelm/tarnelm.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace lumavist::camerapane::access {

// ---- kind 1: camera library ---------------------------------------------------------------
// Option codes and model flags are VONDRA_OPTION_* and VONDRA_FLAG_* of "vondra/options.h".
// Option 4098 read without a value buffer probes for a filter wheel.
inline constexpr std::uint32_t kOptionFilterWheelProbe = VONDRA_OPTION_RESERVED_QUERY;

// The model record the pane copies: the first 176 bytes of the library's model record.
inline constexpr std::size_t kModelCopySize = 176;
static_assert(sizeof(VondraModel) == kModelCopySize);
static_assert(offsetof(VondraModel, flags) == 8);

// Pixel formats of the camera library (the codes the format groups show).
enum PixelFormat : std::int32_t {
  kPixelRaw8 = 0, kPixelRaw10 = 1, kPixelRaw12 = 2, kPixelRaw14 = 3, kPixelRaw16 = 4, kPixelYuv411 = 5,
  kPixelVuyy = 6, kPixelYuv444 = 7, kPixelRgb888 = 8, kPixelGmcy8 = 9, kPixelGmcy12 = 10, kPixelUyvy = 11,
  kPixelRaw12Pack = 12, kPixelRaw11 = 13, kPixelHdr8Hl = 14, kPixelHdr10Hl = 15, kPixelHdr11Hl = 16,
  kPixelHdr12Hl = 17, kPixelHdr14Hl = 18, kPixelRaw10Pack = 19,
};
constexpr bool IsRawPixelFormat(std::int32_t f) { return (f >= 0 && f <= 4) || (f >= 12 && f <= 19); }
constexpr bool IsHlPixelFormat(std::int32_t f) { return f >= kPixelHdr8Hl && f <= kPixelHdr14Hl; }

// The model-flag bits that name pixel formats, in table order.
struct PixelFormatBit {
  std::uint64_t flag;
  std::int32_t format;
};
inline constexpr PixelFormatBit kPixelFormatBits[] = {
    {VONDRA_FLAG_RAW8, kPixelRaw8},   {VONDRA_FLAG_RAW10, kPixelRaw10},         {VONDRA_FLAG_RAW11, kPixelRaw11},
    {VONDRA_FLAG_RAW12, kPixelRaw12}, {VONDRA_FLAG_RAW12PACK, kPixelRaw12Pack}, {VONDRA_FLAG_RAW10PACK, kPixelRaw10Pack},
    {VONDRA_FLAG_RAW14, kPixelRaw14}, {VONDRA_FLAG_RAW16, kPixelRaw16},         {VONDRA_FLAG_YUV411, kPixelYuv411},
    {VONDRA_FLAG_VUYY, kPixelVuyy},   {VONDRA_FLAG_YUV444, kPixelYuv444},       {VONDRA_FLAG_RGB888, kPixelRgb888},
    {VONDRA_FLAG_GMCY8, kPixelGmcy8}, {VONDRA_FLAG_GMCY12, kPixelGmcy12},       {VONDRA_FLAG_UYVY, kPixelUyvy},
};

// A model offers a rename of its GigE camera when it has a GigE bit and one of these.
inline constexpr std::uint64_t kFlagGigeRenamable = 0x18000000000000ull;

// ---- kind 2: network camera ---------------------------------------------------------------
// The record, its flags (TARNELM_FLAG_*) and the ids it names (TARNELM_PARA_*) are the
// library's; these are the ids the library header leaves unnamed.
inline constexpr std::uint32_t kParaBitRate = 15;
inline constexpr std::uint32_t kParaExposureCompensation = 17;
inline constexpr std::uint32_t kParaRedGain = 19, kParaGreenGain = 20, kParaBlueGain = 21;
inline constexpr std::uint32_t kParaCodec = 24;
inline constexpr std::uint32_t kParaFocusPosition = 25, kParaAutoFocusMode = 26, kParaFocusZone = 27;
inline constexpr std::uint32_t kParaFocusState = 28;
inline constexpr std::uint32_t kParaWbLeft = 32, kParaWbTop = 33, kParaWbWidth = 34, kParaWbHeight = 35;
inline constexpr std::uint32_t kParaLightSource = 40, kParaDualModeZoom = 41;
inline constexpr std::uint32_t kParaWorkingDistanceMode = 42;
inline constexpr std::uint32_t kParaWorkingDistanceFirst = 43, kParaWorkingDistanceLast = 47;
inline constexpr std::uint32_t kParaCalibrationInCm = 48, kParaCalibrationNear = 49, kParaCalibrationFar = 50;
// Ids of the record's parameter table (0..63); higher ids (128..131) have no entry.
inline constexpr std::uint32_t kParameterTableSize = 64;

// The "unsupported" flag of parameter `id` in the record; ids without a table entry count
// as unsupported (the table has 64 entries, ids beyond it must not be read).
constexpr bool IsParameterUnsupported(const TarnelmDeviceInfo& info, std::int64_t id) {
  if (id < 0 || id >= static_cast<std::int64_t>(kParameterTableSize)) return true;
  return info.parameters[id].unsupported != 0;
}

// ---- kind 3: capture-engine families --------------------------------------------------------
// Family flags of a kind-3 camera (the pane adds kFamilyCodec).
inline constexpr std::uint32_t kFamilyVreld = 0x1, kFamilyNxp = 0x2, kFamilyNxpHigh = 0x4, kFamilyQuib = 0x8,
                               kFamilyHis = 0x10, kFamilyHisAbove10 = 0x20, kFamilyHisAutoFocus = 0x40,
                               kFamilyHisDualModeFocus = 0x80, kFamilyCodec = 0x100, kFamilyWorkingDistance = 0x200;

namespace his {
inline constexpr std::int32_t kHFlip = 2, kVFlip = 3, kAeTarget = 4, kDenoise = 5, kWbLeft = 6, kWbWidth = 7,
                              kWbTop = 8, kWbHeight = 10, kNxpWbGains = 14, kWbMode = 16, kExposureMs = 17,
                              kCloseLevel = 18, kAutoExposure = 19, kLevel = 20, kSharpness = 22, kSaturation = 23,
                              kGamma = 24, kContrast = 25, kBrightness = 26, kAntiFlicker = 27, kRedGain = 28,
                              kGreenGain = 29, kBlueGain = 30, kHue = 31, kGrey = 32, kFocusPosition = 33,
                              kAutoFocusMode = 34, kFocusZone = 35, kFocusState = 36, kFocusTravel = 37, kSerial = 39,
                              kBitRate = 50, kLightAdjust = 51, kDualModeZoom = 52, kWorkingDistanceMode = 54,
                              kWorkingDistanceFirst = 55, kWorkingDistanceLast = 61, kCalibrationInCm = 62,
                              kCalibrationNear = 63, kCalibrationFar = 64;
}  // namespace his
namespace vreld {
inline constexpr std::int32_t kColourMode = 1, kHFlip = 3, kVFlip = 4, kAntiFlicker = 6, kAutoExposure = 7,
                              kWbMode = 8, kExposureMs = 12, kGain = 14, kSharpness = 65, kSaturation = 66,
                              kContrast = 67, kAeTarget = 68, kRedGain = 69, kBlueGain = 71, kGamma = 72,
                              kDenoise = 73, kWbLeft = 113, kWbRight = 114, kWbTop = 115, kWbBottom = 116;
}  // namespace vreld
namespace quib {
inline constexpr std::int32_t kGain = 5, kExposureUs = 6, kAutoExposure = 7, kAeTarget = 8, kAeLeft = 9, kAeTop = 10,
                              kAeRight = 11, kAeBottom = 12, kWbMode = 13, kWbLeft = 14, kWbTop = 15, kWbRight = 16,
                              kWbBottom = 17, kRedGain = 18, kGreenGain = 19, kBlueGain = 20, kVFlip = 21,
                              kHFlip = 22, kFfcState = 23, kFfcStart = 24, kLevelRangeOnce = 25, kLevelRangeLow = 26,
                              kLevelRangeHigh = 27, kLightSource = 39;
}  // namespace quib

// The nxp family writes its white balance as one his-14 value: red in bits 0-7, blue in 8-15.
constexpr std::int32_t PackNxpWhiteBalance(std::int32_t red, std::int32_t blue) {
  return (red & 0xFF) | ((blue & 0xFF) << 8);
}

// Video-processing and camera-control property numbers of the DirectShow interfaces.
inline constexpr std::int32_t kProcAmpBrightness = 0, kProcAmpContrast = 1, kProcAmpHue = 2, kProcAmpSaturation = 3,
                              kProcAmpGamma = 5, kProcAmpWhiteBalance = 7, kProcAmpGain = 9, kProcAmpPowerLine = 13;
inline constexpr std::int32_t kCameraControlExposure = 4, kCameraControlLowLight = 19;
// Capability flags of a range: 1 automatic, 2 manual.
inline constexpr std::int32_t kRangeAuto = 0x1, kRangeManual = 0x2;

}  // namespace lumavist::camerapane::access
