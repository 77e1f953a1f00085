// The pipeline's settings record: every user-visible setting of the image pipeline in
// one fixed 192-byte block. The same bytes travel inside the 520-byte camera preset
// (at offset 256), so the layout is a file format: little-endian, no padding other
// than the reserved bytes, offsets pinned below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vondra {

static_assert(std::endian::native == std::endian::little, "the settings record is stored as it lies in memory");

// A rectangle in pixels of the full frame (right and bottom exclusive) or in relative
// units of 1/10,000,000 of the frame width (left, right) and height (top, bottom).
struct Rect32 {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Rect32&, const Rect32&) = default;
};
static_assert(sizeof(Rect32) == 16);

// Relative units: the whole frame edge is 10,000,000.
inline constexpr std::int32_t kRelativeUnit = 10000000;
// The default measurement rectangle is the centre fifth of the frame.
inline constexpr Rect32 kDefaultRelativeRect{4000000, 4000000, 6000000, 6000000};

// Bits of PipelineSettings::flags.
namespace settings_flags {
inline constexpr std::uint32_t kNegative = 0x1;
inline constexpr std::uint32_t kRotate90 = 0x8;
inline constexpr std::uint32_t kRotate180 = 0x10;
inline constexpr std::uint32_t kRotate270 = 0x20;
inline constexpr std::uint32_t kRotateMask = 0x38;
inline constexpr std::uint32_t kConversionGainLow = 0x40;   // conversion gain value bit 0
inline constexpr std::uint32_t kConversionGainHigh = 0x200; // conversion gain value bit 1
inline constexpr std::uint32_t kToneBuiltinCurve = 0x80;    // tone mapping mode 1
inline constexpr std::uint32_t kToneComputedCurve = 0x100;  // tone mapping mode 2
inline constexpr std::uint32_t kToneMask = 0x180;
inline constexpr std::uint32_t kStaticDefect = 0x1000;
inline constexpr std::uint32_t kLowNoise = 0x4000;
// Flags of a fresh record before the model's own bits: computed curve and static
// defect correction on.
inline constexpr std::uint32_t kDefault = 0x1100;
}  // namespace settings_flags

// Bit of PipelineSettings::enableMask that switches the host's raw look-up table on.
inline constexpr std::uint8_t kEnableHostLut = 0x04;

struct PipelineSettings {
  std::uint8_t enableMask;        //   0
  std::uint8_t aeTarget;          //   1 AutoExposureTarget 16..220
  std::uint16_t expoGain;         //   2 ExposureAGain, percent
  std::uint32_t aeEnable;         //   4 AutoExposureEnable 0 off, 1 continuous, 2 once
  std::uint32_t expoTime;         //   8 ExposureTime, microseconds
  std::int32_t hue;               //  12 -180..180
  std::int32_t saturation;        //  16 0..255
  std::int32_t brightness;        //  20 -255..255
  std::int32_t contrast;          //  24 -255..255
  std::int32_t gamma;             //  28 20..180
  std::uint8_t monochrome;        //  32 grey output
  std::uint8_t aePercent;         //  33 0..99
  std::uint8_t videoDemosaic;     //  34 0..4
  std::uint8_t stillDemosaic;     //  35 0..4
  std::uint8_t mirrorDirection;   //  36 bit 0 horizontal, bit 1 vertical
  std::uint8_t antiShutter;       //  37 0..1
  std::uint8_t defectT1;          //  38 0..100
  std::uint8_t defectT2;          //  39 0..100
  // Temperature/tint mode: kelvin and tint. RGB-gain mode: red gain in the low 16 bits
  // and green gain in the high 16 bits of wbTemp, blue gain in wbTint (128 = unity).
  std::int32_t wbTemp;            //  40
  std::int32_t wbTint;            //  44
  std::uint8_t levelLow[4];       //  48
  std::uint8_t levelHigh[4];      //  52
  Rect32 aeRectRel;               //  56 relative units
  Rect32 awbRectRel;              //  72
  std::uint8_t vignetEnable;      //  88
  std::uint8_t reserved89;        //  89
  std::uint16_t expoTimeDamp;     //  90 0..1000 per mille
  std::uint8_t reserved92[4];     //  92
  double vignetAmount;            //  96 -100..100
  double vignetMidpoint;          // 104 0..0.25
  std::uint8_t lightFrequency;    // 112 0 = 60 Hz, 1 = 50 Hz, 2 = anti-flicker off
  std::uint8_t reserved113;       // 113
  std::uint16_t expoGainDamp;     // 114 0..1000 per mille
  std::uint32_t flags;            // 116 settings_flags
  Rect32 abbRectRel;              // 120
  std::uint16_t blackLevel[3];    // 136 black-balance offsets R, G, B
  std::uint8_t reserved142[2];    // 142
  std::uint8_t aePolicy;          // 144 0..3
  std::uint8_t reserved145[7];    // 145
  std::uint32_t aeThreshold;      // 152 2..15
  std::uint32_t aeThldTrigger;    // 156 2..64
  std::uint8_t reserved160[8];    // 160
  std::uint32_t pseudoStart;      // 168 0x00BBGGRR, bit 31 = colour set
  std::uint32_t pseudoEnd;        // 172
  std::int8_t pseudoEnable;       // 176 -1 gradient, 0 off, 1..26 colour map
  // The camera preset keeps its own pixel format in the first two of these bytes.
  std::uint8_t reserved177[3];    // 177
  std::int32_t awbContinuous;     // 180 0 off, > 0 interval in ms, < 0 frame count
  std::uint8_t reserved184[8];    // 184
};

static_assert(std::is_trivially_copyable_v<PipelineSettings>);
static_assert(std::is_standard_layout_v<PipelineSettings>);
static_assert(sizeof(PipelineSettings) == 192);
static_assert(offsetof(PipelineSettings, enableMask) == 0);
static_assert(offsetof(PipelineSettings, aeTarget) == 1);
static_assert(offsetof(PipelineSettings, expoGain) == 2);
static_assert(offsetof(PipelineSettings, aeEnable) == 4);
static_assert(offsetof(PipelineSettings, expoTime) == 8);
static_assert(offsetof(PipelineSettings, hue) == 12);
static_assert(offsetof(PipelineSettings, saturation) == 16);
static_assert(offsetof(PipelineSettings, brightness) == 20);
static_assert(offsetof(PipelineSettings, contrast) == 24);
static_assert(offsetof(PipelineSettings, gamma) == 28);
static_assert(offsetof(PipelineSettings, monochrome) == 32);
static_assert(offsetof(PipelineSettings, aePercent) == 33);
static_assert(offsetof(PipelineSettings, videoDemosaic) == 34);
static_assert(offsetof(PipelineSettings, stillDemosaic) == 35);
static_assert(offsetof(PipelineSettings, mirrorDirection) == 36);
static_assert(offsetof(PipelineSettings, antiShutter) == 37);
static_assert(offsetof(PipelineSettings, defectT1) == 38);
static_assert(offsetof(PipelineSettings, defectT2) == 39);
static_assert(offsetof(PipelineSettings, wbTemp) == 40);
static_assert(offsetof(PipelineSettings, wbTint) == 44);
static_assert(offsetof(PipelineSettings, levelLow) == 48);
static_assert(offsetof(PipelineSettings, levelHigh) == 52);
static_assert(offsetof(PipelineSettings, aeRectRel) == 56);
static_assert(offsetof(PipelineSettings, awbRectRel) == 72);
static_assert(offsetof(PipelineSettings, vignetEnable) == 88);
static_assert(offsetof(PipelineSettings, reserved89) == 89);
static_assert(offsetof(PipelineSettings, expoTimeDamp) == 90);
static_assert(offsetof(PipelineSettings, reserved92) == 92);
static_assert(offsetof(PipelineSettings, vignetAmount) == 96);
static_assert(offsetof(PipelineSettings, vignetMidpoint) == 104);
static_assert(offsetof(PipelineSettings, lightFrequency) == 112);
static_assert(offsetof(PipelineSettings, reserved113) == 113);
static_assert(offsetof(PipelineSettings, expoGainDamp) == 114);
static_assert(offsetof(PipelineSettings, flags) == 116);
static_assert(offsetof(PipelineSettings, abbRectRel) == 120);
static_assert(offsetof(PipelineSettings, blackLevel) == 136);
static_assert(offsetof(PipelineSettings, reserved142) == 142);
static_assert(offsetof(PipelineSettings, aePolicy) == 144);
static_assert(offsetof(PipelineSettings, reserved145) == 145);
static_assert(offsetof(PipelineSettings, aeThreshold) == 152);
static_assert(offsetof(PipelineSettings, aeThldTrigger) == 156);
static_assert(offsetof(PipelineSettings, reserved160) == 160);
static_assert(offsetof(PipelineSettings, pseudoStart) == 168);
static_assert(offsetof(PipelineSettings, pseudoEnd) == 172);
static_assert(offsetof(PipelineSettings, pseudoEnable) == 176);
static_assert(offsetof(PipelineSettings, reserved177) == 177);
static_assert(offsetof(PipelineSettings, awbContinuous) == 180);
static_assert(offsetof(PipelineSettings, reserved184) == 184);

}  // namespace vondra
