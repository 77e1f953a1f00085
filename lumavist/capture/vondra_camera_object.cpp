#include "capture/vondra_camera_object.h"

#include "vondra/icam.h"

namespace lumavist::capture {

HRESULT VondraCameraObject::put_RealTime(std::int32_t on) { return camera_.put_RealTime(on); }

HRESULT VondraCameraObject::set_Name(const char* name, const void* data, std::uint32_t length) {
  return camera_.set_Name(name, data, static_cast<int>(length));
}

HRESULT VondraCameraObject::VenReq(std::uint8_t obscure, std::uint8_t request, std::uint8_t directionIn,
                                   std::uint16_t value, std::uint16_t index, void* buffer, std::uint32_t length,
                                   std::uint32_t* transferred) {
  return camera_.VenReq(obscure, request, directionIn, index, value, buffer, length, transferred);
}

HRESULT VondraCameraObject::get_Option(std::uint32_t option, std::int32_t* value) {
  int v = 0;
  const HRESULT hr = camera_.get_Option(option, &v);
  if (value) *value = v;
  return hr;
}

HRESULT VondraCameraObject::get_Temperature(std::int16_t* temperature) { return camera_.get_Temperature(temperature); }

const VondraModel* VondraCameraObject::query_Model() { return camera_.query_Model(); }

std::uint32_t VondraCameraObject::get_BinningNumber() {
  const HRESULT n = camera_.get_BinningNumber();
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

HRESULT VondraCameraObject::get_BinningValue(std::uint32_t index, const char** text) {
  return camera_.get_BinningValue(index, text);
}

std::optional<CameraVideo> VondraCameraObject::Video() const {
  CameraVideo v;
  if (camera_.get_Size(&v.width, &v.height) != S_OK || v.width <= 0 || v.height <= 0) return std::nullopt;
  unsigned index = 0;
  if (camera_.get_eSize(&index) == S_OK) {
    v.index = index;
    int n = 0, d = 0;
    if (camera_.get_ResolutionRatio(index, &n, &d) == S_OK && n > 0 && d > 0) {
      v.ratioNumerator = n;
      v.ratioDenominator = d;
    }
  }
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  if (camera_.get_Roi(&x, &y, &w, &h) == S_OK && w > 0 && h > 0) {
    v.roiX = x;
    v.roiY = y;
    v.roiWidth = w;
    v.roiHeight = h;
  }
  return v;
}

bool VondraCameraObject::HasTemperature() const {
  const VondraModel* model = camera_.query_Model();
  constexpr std::uint64_t kSensorBits = 0x1E00000000000ull, kWithSensor = 0x400ull;
  if (model && (model->flags & kSensorBits) && (model->flags & kWithSensor)) return true;
  std::int16_t t = 0;
  return camera_.get_Temperature(&t) == S_OK;
}

}  // namespace lumavist::capture
