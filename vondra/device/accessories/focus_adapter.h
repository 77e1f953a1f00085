// `CAAFADAPTER`: the motorised focus adapter. Its parameter block lives in the device
// EEPROM (configuration block version 2) and is written back at close when it changed;
// the open step writes the stored position into the device's position counter, so the
// position survives power cycles. Its one operation is IAaf::Run (action table in
// focus_adapter.cpp).
//
// Registers (16-bit): 0 thermistor present, 1 position, 2 moving / go, 3 step count,
// 4 direction, 5, 6 and 7 motion settings, 8 maximum position, 9 digital temperature,
// 0x10 thermistor count on read / reverse flag on write, 0xFF00 position counter set.
#pragma once

#include <cstdint>

#include "device/accessories/accessory_device.h"
#include "device/iaaf.h"

namespace vondra {

// The 32-byte block exactly as stored.
struct FocusAdapterBlock {
  std::int32_t param7 = 0;
  std::int32_t maxPosition = 60000;
  std::int32_t param11 = 1000;
  std::int32_t param9 = 100;
  std::int32_t param15 = 0;
  std::int32_t reserved = 100;
  std::int32_t position = 0;  // the last known position (16-bit value)
  std::uint8_t reverse = 0;
  std::uint8_t param13 = 0;
  std::uint8_t zero[2] = {0, 0};
  friend bool operator==(const FocusAdapterBlock&, const FocusAdapterBlock&) = default;
};
static_assert(sizeof(FocusAdapterBlock) == 32, "the block is stored as 32 bytes");

inline constexpr std::uint8_t kFocusAdapterBlockVersion = 2;
inline constexpr std::uint32_t kFocusAdapterBlockMax = 128;
inline constexpr std::int32_t kFocusAdapterMaxPosition = 65000;
inline constexpr std::uint32_t kFocusAdapterTemperatureCacheMs = 2000;
inline constexpr std::uint8_t kFocusAdapterEndpoint = 1;

namespace aaf_reg {
inline constexpr std::uint16_t kThermistorPresent = 0;
inline constexpr std::uint16_t kPosition = 1;
inline constexpr std::uint16_t kGo = 2;
inline constexpr std::uint16_t kSteps = 3;
inline constexpr std::uint16_t kDirection = 4;
inline constexpr std::uint16_t kMotion5 = 5;
inline constexpr std::uint16_t kMotion6 = 6;
inline constexpr std::uint16_t kMotion7 = 7;
inline constexpr std::uint16_t kMaxPosition = 8;
inline constexpr std::uint16_t kDigitalTemperature = 9;
inline constexpr std::uint16_t kThermistor = 0x10;  // read: converter count
inline constexpr std::uint16_t kReverse = 0x10;     // write: reverse flag
inline constexpr std::uint16_t kCounterSet = 0xFF00;
inline constexpr std::uint16_t kSetupFF01 = 0xFF01;
}  // namespace aaf_reg

class CAafAdapter : public AccessoryDevice, public IAaf {
 public:
  CAafAdapter(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  HRESULT ModelOpen();
  // Stores the block when it changed since open, then the USB close.
  void CloseUSB() override;

  HRESULT Run(int action, int value, int* result) override;

  const FocusAdapterBlock& Block() const { return block_; }

 private:
  HRESULT SyncPosition(std::int32_t position);
  HRESULT SetNewPosition(std::uint32_t target);
  HRESULT Temperature(int* out);
  // 253, 254, 255: a parameter's minimum, maximum or default.
  HRESULT RangeOf(int table, int value, int* out) const;

  FocusAdapterBlock block_;
  FocusAdapterBlock opened_;
  bool temperatureValid_ = false;
  std::uint32_t temperatureTick_ = 0;
  int temperature_ = 0;  // tenths of a degree
};

}  // namespace vondra
