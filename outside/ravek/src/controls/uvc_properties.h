// The video-processing and camera-control properties (the property numbers and flags
// the program's camera dialogs use) on a device's V4L2 controls, with the conversions
// between the two: exposure is a base-2 logarithm of seconds here and 100-µs units in
// V4L2; power-line frequency 0 off (DC), 1 50 Hz, 2 60 Hz in both.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/control_device.h"

namespace ravek {

// Property flags and capabilities.
inline constexpr std::int32_t kPropAuto = 1;
inline constexpr std::int32_t kPropManual = 2;

// Video-processing property numbers.
enum class ProcAmp : std::int32_t {
  Brightness = 0,
  Contrast = 1,
  Hue = 2,
  Saturation = 3,
  Sharpness = 4,
  Gamma = 5,
  WhiteBalance = 7,
  BacklightCompensation = 8,
  Gain = 9,
  PowerLineFrequency = 13,
};

// Camera-control property numbers.
enum class CamControl : std::int32_t {
  Zoom = 3,
  Exposure = 4,
  Focus = 6,
  ExposurePriority = 19,  // low-light compensation: the frame rate may drop for exposure
};

struct PropertyRange {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  std::int32_t defaultValue = 0;
  std::int32_t caps = 0;  // kPropAuto | kPropManual
};

// Exposure conversions. Logarithms round to the nearest whole power; units round to
// the nearest 100 µs (half away from zero).
std::int32_t ExposureLog2FromUnits(std::int32_t units100us);
std::int32_t ExposureUnitsFromLog2(std::int32_t log2Seconds);

// One family of properties (video processing or camera control) of a device. E_NOTIMPL
// for a property the device lacks, or an automatic mode it lacks; E_INVALIDARG for a
// value out of range or a flag that is neither automatic nor manual (nothing changes).
class UvcProperties {
 public:
  enum class Set { ProcAmp, CameraControl };
  UvcProperties(std::shared_ptr<ControlDevice> device, Set set) : device_(std::move(device)), set_(set) {}

  HRESULT GetRange(std::int32_t property, PropertyRange* range) const;
  HRESULT Get(std::int32_t property, std::int32_t* value, std::int32_t* flags) const;
  HRESULT Put(std::int32_t property, std::int32_t value, std::int32_t flags);

 private:
  struct Mapping {
    std::uint32_t valueId = 0;
    std::uint32_t autoId = 0;  // 0: no automatic mode
    bool exposure = false;     // log2 seconds <-> 100-µs units
    bool powerLine = false;    // V4L2 3 is the automatic mode
  };
  bool Map(std::int32_t property, Mapping* m) const;
  bool AutoOn(const Mapping& m, std::int32_t v4l2Value) const;

  std::shared_ptr<ControlDevice> device_;
  Set set_;
};

}  // namespace ravek
