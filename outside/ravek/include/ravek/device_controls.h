// The device-property interfaces that ravek_get_interface hands out for UVC cameras,
// under the interface ids the program asks with. Each object starts with one reference;
// the caller releases it. Values and flags (1 automatic, 2 manual) follow the video-
// processing and camera-control conventions: exposure in base-2 logarithms of seconds,
// power-line frequency 0 off, 1 50 Hz, 2 60 Hz. A property the camera lacks answers
// E_NOTIMPL; a value out of range E_INVALIDARG, and nothing changes.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

extern "C" {

struct RavekGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

// {4050560E-42A7-413A-85C2-09269A2D0F44}
inline constexpr RavekGuid RAVEK_IID_IVideoProcAmp = {0x4050560E, 0x42A7, 0x413A,
                                                     {0x85, 0xC2, 0x09, 0x26, 0x9A, 0x2D, 0x0F, 0x44}};
// {C6E13360-30AC-11D0-A18C-00A0C9118956}
inline constexpr RavekGuid RAVEK_IID_IAMVideoProcAmp = {0xC6E13360, 0x30AC, 0x11D0,
                                                       {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
// {2BA1785D-4D1B-44EF-85E8-C7F1D3F20184}
inline constexpr RavekGuid RAVEK_IID_ICameraControl = {0x2BA1785D, 0x4D1B, 0x44EF,
                                                      {0x85, 0xE8, 0xC7, 0xF1, 0xD3, 0xF2, 0x01, 0x84}};
// {C6E13370-30AC-11D0-A18C-00A0C9118956}
inline constexpr RavekGuid RAVEK_IID_IAMCameraControl = {0xC6E13370, 0x30AC, 0x11D0,
                                                        {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};

}  // extern "C"

namespace ravek {

class IRavekUnknown {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~IRavekUnknown() = default;
};

// Property numbers as the camera dialogs pass them.
class IAMVideoProcAmp : public IRavekUnknown {
 public:
  virtual HRESULT GetRange(std::int32_t property, std::int32_t* min, std::int32_t* max, std::int32_t* step,
                           std::int32_t* defaultValue, std::int32_t* caps) = 0;
  virtual HRESULT Set(std::int32_t property, std::int32_t value, std::int32_t flags) = 0;
  virtual HRESULT Get(std::int32_t property, std::int32_t* value, std::int32_t* flags) = 0;
};
class IAMCameraControl : public IAMVideoProcAmp {};

#define RAVEK_PROPERTY_METHODS(Name)                                                                         \
  virtual HRESULT get_##Name(std::int32_t* value, std::int32_t* flags) = 0;                                  \
  virtual HRESULT put_##Name(std::int32_t value, std::int32_t flags) = 0;                                    \
  virtual HRESULT getRange_##Name(std::int32_t* min, std::int32_t* max, std::int32_t* step, std::int32_t* def, \
                                  std::int32_t* caps) = 0;

class IVideoProcAmp : public IRavekUnknown {
 public:
  RAVEK_PROPERTY_METHODS(BacklightCompensation)
  RAVEK_PROPERTY_METHODS(Brightness)
  RAVEK_PROPERTY_METHODS(Contrast)
  RAVEK_PROPERTY_METHODS(Gain)
  RAVEK_PROPERTY_METHODS(Gamma)
  RAVEK_PROPERTY_METHODS(Hue)
  RAVEK_PROPERTY_METHODS(PowerlineFrequency)
  RAVEK_PROPERTY_METHODS(Saturation)
  RAVEK_PROPERTY_METHODS(Sharpness)
  RAVEK_PROPERTY_METHODS(WhiteBalance)
};

class ICameraControl : public IRavekUnknown {
 public:
  RAVEK_PROPERTY_METHODS(Exposure)
  RAVEK_PROPERTY_METHODS(Focus)
  RAVEK_PROPERTY_METHODS(Zoom)
  RAVEK_PROPERTY_METHODS(AutoExposurePriority)
};

}  // namespace ravek
#undef RAVEK_PROPERTY_METHODS
