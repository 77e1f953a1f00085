// What the program uses of the camera object it borrows from the capture engine for a
// camera of the camera library. The engine's adapter over the library's ICam implements
// it; the program itself never opens a camera.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "capture/camera_library.h"

namespace lumavist::capture {

class CameraObject {
 public:
  // Frame-memory real-time mode (0 off, 1 on); the result is not used yet.
  virtual HRESULT put_RealTime(std::int32_t on) = 0;
  // set_Name("~adoffset", data, length): writes at most 14 bytes to the EEPROM.
  virtual HRESULT set_Name(const char* name, const void* data, std::uint32_t length) = 0;
  virtual HRESULT VenReq(std::uint8_t obscure, std::uint8_t request, std::uint8_t directionIn, std::uint16_t value,
                         std::uint16_t index, void* buffer, std::uint32_t length, std::uint32_t* transferred) = 0;
  virtual HRESULT get_Option(std::uint32_t option, std::int32_t* value) = 0;
  // Tenths of a degree Celsius; the program only tests for failure.
  virtual HRESULT get_Temperature(std::int16_t* temperature) = 0;
  virtual const VondraModel* query_Model() = 0;
  virtual std::uint32_t get_BinningNumber() = 0;
  // Text "%dx%d" of a software binning value, owned by the camera object.
  virtual HRESULT get_BinningValue(std::uint32_t index, const char** text) = 0;

 protected:
  ~CameraObject() = default;
};

}  // namespace lumavist::capture
