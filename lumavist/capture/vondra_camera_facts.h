// The capture facts of a camera-library camera, read from the camera object the capture
// engine lends for a camera-library session (an ICam of the library's interface, called
// through its virtual operations, so the program still never links the library).
#pragma once

#include <memory>

#include "capture/metadata_collect.h"

namespace vondra {
class ICam;
}

namespace lumavist::capture {

class VondraCameraFacts final : public LibraryCameraFacts {
 public:
  // `camera` stays the engine's and must outlive this object.
  explicit VondraCameraFacts(vondra::ICam& camera) : camera_(camera) {}
  std::uint64_t ModelFlags() const override;
  wxString DisplayName() const override;
  std::optional<std::string> SerialNumber() const override;
  std::optional<std::uint32_t> RealExposureTime() const override;
  std::optional<std::uint16_t> AnalogGain() const override;
  std::optional<std::int32_t> Chrome() const override;
  std::optional<std::int16_t> Temperature() const override;
  std::optional<std::int32_t> Option(int option) const override;
  std::optional<std::uint32_t> PreviewIndex() const override;
  std::optional<std::uint32_t> StillIndex() const override;
  bool SupportsEnIsp() const override;
  std::optional<Ratio> ResolutionRatio(std::uint32_t index) const override;
  std::optional<std::pair<float, float>> PixelSize(std::uint32_t index) const override;
  // The first number of the current binning value ("2x2" gives 2); 1 without one.
  std::int32_t BinningFactor() const override;

 private:
  vondra::ICam& camera_;
};

// The facts of the camera object the capture engine hands out for a camera-library
// session (an untyped ICam pointer); null for none.
std::unique_ptr<LibraryCameraFacts> VondraCameraFactsOf(void* cameraObject);

}  // namespace lumavist::capture
