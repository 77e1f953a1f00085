// The camera preset record: a list of 520-byte preset items behind a kind tag and a
// camera-name header, closed by a CRC-32. The same bytes are the per-camera store's "pgt"
// value and a ".pgt" preset file. The writer makes only the newest layout; the reader
// takes all fifteen layouts and maps the old items into the newest form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vondra {

inline constexpr std::size_t kPresetItemSize = 520;
inline constexpr std::size_t kPresetNameChars = 128;     // name field of an item, UTF-16 units
inline constexpr std::size_t kPresetOwnerChars = 64;     // camera-name header of the newest layout
inline constexpr std::size_t kPresetTagSize = 16;
inline constexpr std::size_t kPresetHeaderSize = kPresetTagSize + 2 * kPresetOwnerChars;  // 144
inline constexpr std::size_t kPresetOldHeaderSize = kPresetTagSize + 64;                  // 80
inline constexpr std::size_t kPresetMinRecord = kPresetOldHeaderSize + 4;                 // 84
inline constexpr std::size_t kPresetLayoutCount = 15;

using PresetItem = std::array<std::uint8_t, kPresetItemSize>;

// Byte offsets inside a PresetItem. The pipeline's settings record fills 256..447.
namespace preset_off {
inline constexpr std::size_t kSettings = 256;
inline constexpr std::size_t kSettingsSize = 192;
inline constexpr std::size_t kAeTarget = 257;
inline constexpr std::size_t kExpoGain = 258;
inline constexpr std::size_t kAeEnable = 260;
inline constexpr std::size_t kExpoTime = 264;
inline constexpr std::size_t kHue = 268;
inline constexpr std::size_t kSaturation = 272;
inline constexpr std::size_t kBrightness = 276;
inline constexpr std::size_t kContrast = 280;
inline constexpr std::size_t kGamma = 284;
inline constexpr std::size_t kMonochrome = 288;
inline constexpr std::size_t kAePercent = 289;
inline constexpr std::size_t kAntiShutter = 293;
inline constexpr std::size_t kDefectT1 = 294;
inline constexpr std::size_t kDefectT2 = 295;
inline constexpr std::size_t kWbTemp = 296;
inline constexpr std::size_t kWbTint = 300;
inline constexpr std::size_t kLevelLow = 304;
inline constexpr std::size_t kLevelHigh = 308;
inline constexpr std::size_t kAeRect = 312;
inline constexpr std::size_t kAwbRect = 328;
inline constexpr std::size_t kExpoTimeDamp = 346;
inline constexpr std::size_t kVignetAmount = 352;
inline constexpr std::size_t kVignetMidpoint = 360;
inline constexpr std::size_t kAntiFlicker = 368;
inline constexpr std::size_t kExpoGainDamp = 370;
inline constexpr std::size_t kFlags = 372;
inline constexpr std::size_t kAbbRect = 376;
inline constexpr std::size_t kBlackBalance = 392;
inline constexpr std::size_t kAePolicy = 400;
inline constexpr std::size_t kAeThreshold = 408;
inline constexpr std::size_t kAeThldTrigger = 412;
inline constexpr std::size_t kPseudoStart = 424;
inline constexpr std::size_t kPseudoEnd = 428;
inline constexpr std::size_t kPseudoEnable = 432;
inline constexpr std::size_t kPixelFormat = 433;
inline constexpr std::size_t kFormatMarker = 434;
inline constexpr std::size_t kAwbContinuous = 436;
inline constexpr std::size_t kFrameRate = 448;
inline constexpr std::size_t kSkip = 449;
inline constexpr std::size_t kAntiFlickerApplied = 450;
inline constexpr std::size_t kFan = 451;
inline constexpr std::size_t kTec = 452;
inline constexpr std::size_t kBinning = 453;
inline constexpr std::size_t kBlackLevel = 454;
inline constexpr std::size_t kTecTarget = 456;
inline constexpr std::size_t kTriggerTime = 460;
inline constexpr std::size_t kVideoTime = 464;
inline constexpr std::size_t kAeMaxTime = 468;
inline constexpr std::size_t kAeMaxGain = 472;
inline constexpr std::size_t kPrecise = 476;
inline constexpr std::size_t kBandwidth = 480;
inline constexpr std::size_t kDenoise = 481;
inline constexpr std::size_t kHeat = 482;
inline constexpr std::size_t kGlobalReset = 483;
inline constexpr std::size_t kUsmStrength = 484;
inline constexpr std::size_t kUsmRadius = 486;
inline constexpr std::size_t kUsmThreshold = 487;
inline constexpr std::size_t kLevelRangeMode = 488;
inline constexpr std::size_t kLightSource = 489;
inline constexpr std::size_t kHighFullwell = 490;
inline constexpr std::size_t kHdrK = 492;
inline constexpr std::size_t kHdrB = 494;
inline constexpr std::size_t kHdrThreshold = 496;
inline constexpr std::size_t kOverclock = 498;
inline constexpr std::size_t kLowPower = 499;
inline constexpr std::size_t kReadoutMode = 500;
inline constexpr std::size_t kCds = 501;
inline constexpr std::size_t kTriggerCancel = 502;
inline constexpr std::size_t kBitRange = 503;
inline constexpr std::size_t kLowPowerTime = 504;
inline constexpr std::size_t kTailLight = 508;
inline constexpr std::size_t kLane = 509;
inline constexpr std::size_t kVoltageBias = 510;
}  // namespace preset_off

// The marker in byte 434 that says byte 433 holds the preset's pixel format.
inline constexpr std::uint8_t kPresetFormatMarker = 0x46;

// Little-endian field access on an item.
template <typename T>
T PresetGet(const PresetItem& item, std::size_t offset) {
  T value;
  std::memcpy(&value, item.data() + offset, sizeof(T));
  return value;
}
template <typename T>
void PresetPut(PresetItem& item, std::size_t offset, T value) {
  std::memcpy(item.data() + offset, &value, sizeof(T));
}

// The item's name up to its terminator (at most 127 units).
std::u16string PresetItemName(const PresetItem& item);
// Stores `name`, cut to 127 units, and clears the rest of the name field.
void PresetSetItemName(PresetItem& item, std::u16string_view name);

// Result codes of the reader.
inline constexpr int kPresetOk = 0;
inline constexpr int kPresetDamaged = -5;
inline constexpr int kPresetOtherCamera = -6;
inline constexpr int kPresetOtherConnection = -7;
inline constexpr int kPresetOtherWbMode = -8;

// A layout the reader knows: its kind tag and item size. Index 0 is the oldest,
// index 14 the newest (the one written).
struct PresetLayout {
  std::array<std::uint8_t, kPresetTagSize> tag;
  std::size_t itemSize;
  std::size_t headerSize;
};
const std::array<PresetLayout, kPresetLayoutCount>& PresetLayouts();

// Standard reflected CRC-32 (the value zlib's crc32 gives).
std::uint32_t PresetCrc32(const std::uint8_t* bytes, std::size_t length);

// The newest layout: 148 + 520 n bytes. `owner` is cut to 63 units. Empty on allocation failure.
std::optional<std::vector<std::uint8_t>> PresetBlobWrite(const std::vector<PresetItem>& items,
                                                         std::u16string_view owner);

// 0 when the names are equal; -8 when they differ only by a trailing "@WBRGB"; -7 when
// they differ also by the connection suffix "(USB2.0)"/"(USB3.0)"; -6 otherwise.
int PresetNameMatch(std::u16string_view stored, std::u16string_view camera);

// Replaces `items` with the record's presets; on any failure `items` is left untouched
// and the negative code is returned.
int PresetBlobRead(const std::uint8_t* record, std::size_t length, std::u16string_view owner,
                   std::vector<PresetItem>& items);

}  // namespace vondra
