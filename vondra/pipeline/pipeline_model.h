// What the pipeline reads of a camera's model record. The control layer fills one from
// the model table when it creates a pipeline; the pipeline keeps its own copy, so a
// pipeline never depends on the table's layout or lifetime.
#pragma once

#include <cstdint>

namespace vondra {

struct CameraModel;

// Model flags (the 64-bit word of the model record) that the pipeline tests.
namespace model_flags {
inline constexpr std::uint64_t kMonochrome = 0x10;
inline constexpr std::uint64_t kIsp = 0x40000;  // the camera has its own image processor
inline constexpr std::uint64_t kConversionGain = 0x4000000;
inline constexpr std::uint64_t kConversionGainHdr = 0x800000000;  // also conversion gain, with a third state
inline constexpr std::uint64_t kConversionGainThree = 0x100000000000000;
inline constexpr std::uint64_t kLowNoise = 0x10000000000;
inline constexpr std::uint64_t kHardwareLevelRange = 0x20000000000;  // level range and histogram in the camera
// Any of these: the camera appends red, green and blue sums to every frame.
inline constexpr std::uint64_t kIspStatsBlock = (1ull << 18) | (1ull << 53) | (1ull << 57);
// Any of these: the correction-status operations are not implemented.
inline constexpr std::uint64_t kNoCorrectionStatus = 0x6100000000000;
}  // namespace model_flags

struct PipelineModel {
  std::uint64_t flags = 0;
  // Analogue gain in percent; gainMin not below gainMax means no gain control.
  std::uint16_t gainMin = 100;
  std::uint16_t gainMax = 100;
  std::uint16_t gainDefault = 100;
  std::uint8_t maxBitDepth = 8;  // 8..16
  // The largest resolution; sizes scratch buffers that must fit every frame.
  std::uint32_t maxWidth = 0;
  std::uint32_t maxHeight = 0;
  std::uint8_t toneCurve = 0;        // non-zero: the model supports a tone curve
  std::uint8_t contrastVariant = 0;  // chooses the second contrast formula
  bool expoTimePerResolution = false;
  std::uint8_t defaultConversionGain = 0;  // bits 0 and 1
  std::uint8_t defaultLowNoise = 0;
  std::uint8_t defaultAntiShutter = 0;
  std::uint32_t aeInterval = 0;  // AE frame interval; 0: frames of other settings are never judged
  double matrix[9] = {};         // default colour matrix, row by row

  bool Monochrome() const { return (flags & model_flags::kMonochrome) != 0; }
  bool HasIsp() const { return (flags & model_flags::kIsp) != 0; }
  bool HasGainRange() const { return gainMin < gainMax; }
};

// The pipeline's view of a model-table record. The record has no contrast variant: it
// stays 0 (first contrast formula) unless the caller sets it.
PipelineModel PipelineModelOf(const CameraModel& record);

}  // namespace vondra
