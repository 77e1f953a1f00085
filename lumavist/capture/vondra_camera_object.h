// The camera object of a camera-library session: the program's calls on the library's
// camera, made through the ICam the capture engine lends (its virtual operations, so the
// program never links the library), and the sizes the live window reads from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "capture/camera_object.h"

namespace vondra {
class ICam;
}

namespace lumavist::capture {

// The live picture as the camera has it: the video size of its preview resolution, that
// resolution's index and ratio (1/1 when the camera gives none), and its region of
// interest (zero width and height when off).
struct CameraVideo {
  std::int32_t width = 0, height = 0;
  std::uint32_t index = 0;
  std::int32_t ratioNumerator = 1, ratioDenominator = 1;
  std::uint32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
};

// The rectangles of the camera's automatic functions as the camera has them (left, top,
// right, bottom in unbinned camera pixels; none when the camera gave none), and the flips
// and rotation of its picture.
struct CameraAutoRects {
  bool colour = true, hasFocus = false;
  std::optional<std::array<std::int32_t, 4>> whiteBalance, blackBalance, exposure, focus;
  bool hflip = false, vflip = false;
  std::int32_t rotation = 0;
};
enum class AutoRectKind { WhiteBalance, BlackBalance, Exposure, Focus };

class VondraCameraObject final : public CameraObject {
 public:
  // `camera` stays the engine's session's and must outlive this object.
  explicit VondraCameraObject(vondra::ICam& camera) : camera_(camera) {}

  HRESULT put_RealTime(std::int32_t on) override;
  HRESULT set_Name(const char* name, const void* data, std::uint32_t length) override;
  HRESULT VenReq(std::uint8_t obscure, std::uint8_t request, std::uint8_t directionIn, std::uint16_t value,
                 std::uint16_t index, void* buffer, std::uint32_t length, std::uint32_t* transferred) override;
  HRESULT get_Option(std::uint32_t option, std::int32_t* value) override;
  HRESULT get_Temperature(std::int16_t* temperature) override;
  const VondraModel* query_Model() override;
  std::uint32_t get_BinningNumber() override;
  HRESULT get_BinningValue(std::uint32_t index, const char** text) override;

  // The video size, ratio and region; nothing when the camera gives no size.
  std::optional<CameraVideo> Video() const;
  CameraAutoRects AutoRects() const;
  // Sends one rectangle (left, top, right, bottom) to the camera.
  HRESULT PutAutoRect(AutoRectKind kind, const std::array<std::int32_t, 4>& rect);
  // The focus state and its code (get_AFState).
  HRESULT FocusState(std::int32_t* state, std::int32_t* code) const;
  // Whether the model has a temperature sensor (the temperature timer runs only then).
  bool HasTemperature() const;
  // The current still resolution index, when the camera has still resolutions.
  std::optional<std::uint32_t> StillIndex() const;
  // The software binning factors ("%dx%d" of get_Binning when the camera has more than
  // one binning value; 1 x 1 otherwise).
  std::pair<std::int32_t, std::int32_t> BinningFactors() const;
  // The raw frames' FourCC (a Bayer order or "YYYY") and bit depth; false when the camera
  // names none.
  bool RawFormat(std::uint32_t& fourcc, std::uint32_t& bits) const;
  // The camera's region (x, y, width, height in pixels of the current resolution).
  bool Roi(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const;

 private:
  vondra::ICam& camera_;
};

}  // namespace lumavist::capture
