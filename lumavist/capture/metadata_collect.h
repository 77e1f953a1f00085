// The capture facts of a grabbed picture: CollectImageMetadata fills a CaptureMetadata
// from the grab information, the camera and the user's field texts, each value only when
// its metadata field is enabled. The cameras are reached through small interfaces so the
// rule is the same for the camera library, a network camera and a V4L2 camera.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <wx/string.h>

#include "capture/capture_metadata.h"
#include "capture/metadata_model.h"

namespace lumavist::capture {

// What the capture engine says of the grabbed frame.
struct GrabFacts {
  std::uint32_t validity = 0;  // kGrabTime, kGrabExposure, kGrabGain
  std::uint64_t timeStamp = 0;
  std::uint32_t sequence = 0;
  std::uint32_t exposureMicroseconds = 0;
  std::uint32_t gain = 0;
};
inline constexpr std::uint32_t kGrabTime = 0x2;
inline constexpr std::uint32_t kGrabExposure = 0x4;
inline constexpr std::uint32_t kGrabGain = 0x8;

// Model flags of the camera library that matter here.
inline constexpr std::uint64_t kModelMono = 0x10;
inline constexpr std::uint64_t kModelTemperature = 0x400;
inline constexpr std::uint64_t kModelCooler = 0x20000;
inline constexpr int kOptionCoolerSetPoint = 15;

struct Ratio {
  std::int32_t numerator = 1;
  std::int32_t denominator = 1;
};

// A camera-library camera. Each call answers nullopt when the camera refuses it.
class LibraryCameraFacts {
 public:
  virtual ~LibraryCameraFacts() = default;
  virtual std::uint64_t ModelFlags() const = 0;
  virtual wxString DisplayName() const = 0;
  virtual std::optional<std::string> SerialNumber() const = 0;
  virtual std::optional<std::uint32_t> RealExposureTime() const = 0;  // microseconds
  virtual std::optional<std::uint16_t> AnalogGain() const = 0;
  virtual std::optional<std::int32_t> Chrome() const = 0;        // non-zero: monochrome mode
  virtual std::optional<std::int16_t> Temperature() const = 0;   // tenths of a degree
  virtual std::optional<std::int32_t> Option(int option) const = 0;
  virtual std::optional<std::uint32_t> PreviewIndex() const = 0;
  // Nullopt when the camera has no still resolutions.
  virtual std::optional<std::uint32_t> StillIndex() const = 0;
  virtual bool SupportsEnIsp() const = 0;  // "supportenisp"
  virtual std::optional<Ratio> ResolutionRatio(std::uint32_t index) const = 0;
  virtual std::optional<std::pair<float, float>> PixelSize(std::uint32_t index) const = 0;
  virtual std::int32_t BinningFactor() const = 0;  // of the live picture
};

// A network camera: the library's parameters by id and the device description.
class NetworkCameraFacts {
 public:
  virtual ~NetworkCameraFacts() = default;
  virtual std::optional<std::int32_t> Para(int id) const = 0;  // 1 exposure (us), 2 gain, 38 mono
  virtual std::optional<std::int32_t> Chrome() const = 0;      // nullopt when the library lacks it
  virtual std::string Model() const = 0;
  virtual std::string SerialNumber() const = 0;
};

// An exposure time of numerator / denominator seconds.
struct ExposureFraction {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 1;
};

// A V4L2 (UVC) camera: its name, serial number, exposure, gain and whether it is grey.
class V4l2CameraFacts {
 public:
  virtual ~V4l2CameraFacts() = default;
  virtual wxString DeviceName() const = 0;
  virtual std::optional<std::string> SerialNumber() const = 0;
  virtual std::optional<ExposureFraction> Exposure() const = 0;
  virtual std::optional<std::int32_t> Gain() const = 0;
  virtual bool Monochrome() const = 0;
};

struct CollectContext {
  const MetadataModel* model = nullptr;
  wxString currentTarget{};  // astronomy
  wxString imageType{};    // astronomy: the image-type box's text
  std::string localTime{};  // "%Y-%m-%dT%H:%M:%S" of now; empty takes the clock
  bool still = false;
  const LibraryCameraFacts* libraryCamera = nullptr;
  const NetworkCameraFacts* networkCamera = nullptr;
  const V4l2CameraFacts* v4l2Camera = nullptr;
};

// Fills `record` (zero-filled by the caller). Nothing happens without a record or model.
void CollectImageMetadata(const CollectContext& ctx, CaptureMetadata* record, const GrabFacts* grab);

// Local time now as "%Y-%m-%dT%H:%M:%S".
std::string LocalTimeText();

}  // namespace lumavist::capture
