// The capture facts of a V4L2 camera, read from its open device: the card name, absolute
// exposure and gain controls, and whether the pixel format is grey.
#pragma once

#include "capture/metadata_collect.h"

namespace lumavist::capture {

class V4l2DeviceFacts final : public V4l2CameraFacts {
 public:
  // `fd` stays the caller's; it must be open for the object's lifetime.
  explicit V4l2DeviceFacts(int fd) : fd_(fd) {}
  wxString DeviceName() const override;
  std::optional<std::string> SerialNumber() const override;  // V4L2 has none to offer
  std::optional<ExposureFraction> Exposure() const override;  // 100 us units
  std::optional<std::int32_t> Gain() const override;
  bool Monochrome() const override;

 private:
  std::optional<std::int32_t> Control(std::uint32_t id) const;
  int fd_;
};

}  // namespace lumavist::capture
