// Records that cross the boundary between the pipeline and the camera's control layer:
// the hook set, the creation record, the callbacks the control layer installs, the
// per-frame information (the defect tables the camera reads are models/defect_table.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "models/defect_table.h"
#include "pipeline/aligned_buffer.h"
#include "pipeline/pipeline_settings.h"
#include "platform/wintypes.h"

namespace vondra {

class SettingsStore;
class LibraryServices;
struct PipelineModel;

// Output kinds of a pipeline.
enum OutputKind : std::uint32_t {
  kOutputRgb24 = 0,
  kOutputRgb48 = 1,
  kOutputRgb32 = 2,
  kOutputGrey8 = 3,
  kOutputGrey16 = 4,
  kOutputRgb64 = 5,
};

// Samples per output pixel of an output kind.
constexpr std::uint8_t ChannelsOfOutputKind(std::uint32_t outputKind) {
  return (outputKind == kOutputGrey8 || outputKind == kOutputGrey16) ? 1
         : (outputKind == kOutputRgb32 || outputKind == kOutputRgb64) ? 4
                                                                        : 3;
}

// Pixel formats 0..19: sample depth, which decides between the 8-bit and the 16-bit
// pipeline (both depths above 8 mean the 16-bit one).
inline constexpr std::array<std::uint8_t, 20> kPixelFormatSampleDepth{8,  10, 12, 14, 16, 8,  8,  8,  8,  8,
                                                                     12, 8,  12, 11, 16, 16, 16, 16, 16, 10};
// Bit depth of the samples in the 16-bit pipeline by pixel format 0..19 (formats that
// reach it give 10 to 16).
inline constexpr std::array<std::uint8_t, 20> kPipeline16BitDepth{8,  10, 12, 14, 16, 12, 16, 24, 24, 8,
                                                                 12, 12, 12, 11, 16, 16, 16, 16, 16, 10};

constexpr std::uint8_t PixelFormatSampleDepth(std::uint8_t pixelFormat) {
  return pixelFormat < kPixelFormatSampleDepth.size() ? kPixelFormatSampleDepth[pixelFormat] : 8;
}

// The 13 hooks through which a pipeline calls back into the control layer. Calling a
// hook without a target throws std::bad_function_call out of the calling operation.
struct PipelineHooks {
  std::function<void(std::uint32_t code)> onEvent;                            // 0
  std::function<HRESULT(std::uint16_t gain)> applyExposure;                   // 1
  std::function<void(std::uint32_t temperature, std::uint32_t tint)> onTempTint;  // 2
  std::function<void(const std::int32_t* gainsMinus128)> onWbGains;           // 3: three values
  std::function<void(const std::uint16_t* offsets)> onBlackBalance;           // 4: three values
  std::function<void()> onFfc;                                                // 5
  std::function<void()> onDfc;                                                // 6
  std::function<void()> onFpnc;                                               // 7
  std::function<void(const double* matrix)> ispMatrix;                        // 8: nine values, row by row
  std::function<void(const std::int32_t* gains)> ispWb;                       // 9: three values
  std::function<void(const std::uint16_t* offsets)> ispBb;                    // 10: three values
  // 11: the tone table at the model's bit depth: bytes for 8 bits, uint16_t above;
  // valid during the call only.
  std::function<void(const void* table)> ispGamma;
  std::function<std::uint32_t(std::uint32_t expoTime)> realExpoTime;          // 12
};

// Callbacks the control layer installs after creation (plain functions with a context).
// Four float[256] histograms: luminance, red, green, blue.
using HistogramCallback = void (*)(const float* luminance, const float* red, const float* green,
                                   const float* blue, void* context);
// Output histogram counts, valid during the call; code = bit depth, + 0x8000 for grey.
using OutputHistogramCallback = void (*)(const std::uint32_t* counts, std::uint32_t code, void* context);
// Outside demosaic: must fill the whole output image; its result is not examined.
using DemosaicHook = void (*)(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height, const void* raw,
                              void* out, std::uint8_t bitDepth, void* context);
// Raw-frame hook, called with codes 'F', 'B' and 'D' at fixed points of the sequence.
using FrameHook = void (*)(std::uint8_t code, bool still, std::uint32_t fourcc, std::int32_t width,
                           std::int32_t height, const void* buffer, std::uint8_t pixelFormat, void* context);

// Frame codes of FrameHook.
inline constexpr std::uint8_t kFrameHookFirst = 0x46;         // 'F': before any correction
inline constexpr std::uint8_t kFrameHookBalanced = 0x42;      // 'B': after the per-pixel corrections
inline constexpr std::uint8_t kFrameHookDemosaic = 0x44;      // 'D': just before demosaic or grey copy
inline constexpr std::uint32_t kFourccYYYY = 0x59595959;

// What the pipeline reads of the frame information that travels with a frame.
struct PipelineFrameInfo {
  std::uint32_t expoTime = 0;        // microseconds the frame was exposed
  std::uint16_t expoGain = 0;        // its analogue gain, percent
  std::int32_t brightnessAvg = 0;    // the device's own average, 0..255
  std::int32_t brightnessPeak = 0;   // the device's peak average, 0..255
  std::uint32_t flags = 0;           // bit 0x200: usable for dark-field calibration
  std::uint64_t frameBytes = 0;      // bytes readable from the frame's start; 0 unknown
  // Raw samples one picture sample adds up (software binning by sum: factor squared): the
  // picture is that much brighter than the raw frame auto exposure measures.
  std::uint32_t binSum = 1;
};
inline constexpr std::uint32_t kFrameFlagDarkFieldUsable = 0x200;

// A cached accelerated look-up-table descriptor with what it was built for.
struct IppLutSpec {
  std::uint32_t generation = 0;
  std::int32_t width = 0;
  std::int32_t rows = 0;
  AlignedBuffer<std::uint8_t> spec;
};

// The record from which the control layer creates a pipeline.
struct PipelineParams {
  PipelineHooks hooks;
  std::uint8_t pixelFormat = 0;
  std::uint8_t bayerPhase = 0;
  std::uint32_t outputKind = 0;
  std::uint8_t bandThreadsAllowed = 0;
  std::uint8_t bgr = 0;
  std::uint8_t upsideDown = 0;
  std::uint32_t resolutionIndex = 0;
  std::int32_t width = 0;   // after the device's binning or skipping, even
  std::int32_t height = 0;
  std::uint8_t hwBlackBalance = 0;
  std::uint8_t forceSoftIsp = 0;
  std::uint8_t ispCurve = 0;
  std::uint8_t useDeviceBrightness = 0;
  std::uint8_t antiShutterSupported = 0;
  std::uint8_t dfcFlaggedFramesOnly = 0;
  std::int32_t wbGainInit[3] = {256, 256, 256};
  double colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::uint32_t* expoRange = nullptr;  // minimum, maximum, default, microseconds
  const PipelineSettings* settings = nullptr;  // a record to start from, or none
  const std::uint8_t* hostLut8 = nullptr;      // 256 entries
  const std::uint16_t* hostLut16 = nullptr;    // one entry per sample value
  const PipelineModel* model = nullptr;
  SettingsStore* cfg = nullptr;                // none: defaults, nothing stored
  LibraryServices* services = nullptr;         // none: the process's services
};

}  // namespace vondra
