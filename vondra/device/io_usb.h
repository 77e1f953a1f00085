// The programmable I/O lines of the USB cameras that have them: trigger inputs, strobe
// and general-purpose outputs, counters, pulse generators and a serial line. Every
// setting is a bridge register written in the 0xEC00 range and read back from its mirror
// in the 0xEA00 range; times are converted between microseconds and device clock ticks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/wintypes.h"

namespace vondra {

// The I/O-line object a camera holds beside its device.
class CIo {
 public:
  virtual ~CIo() = default;
  virtual HRESULT IoControl(unsigned line, unsigned type, int input, int* out) = 0;
  virtual HRESULT SetLineType(int type) = 0;
  // Bytes written, or the failing write's HRESULT.
  virtual HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length) = 0;
  // Bytes read (2), or the failing read's HRESULT.
  virtual HRESULT ReadUART(std::uint16_t* out) = 0;
};

// How the I/O object reaches the bridge registers (the device's masked register write and
// its register read).
struct IoRegisterPort {
  std::function<HRESULT(std::uint16_t reg, std::uint16_t value)> write;
  std::function<HRESULT(std::uint16_t reg, std::uint16_t* value)> read;
  // The burst count, for devices that program it themselves (else 0xEC03 = count).
  std::function<HRESULT(std::uint32_t count)> burst;
};

// A device class that makes its own I/O-line object (the camera object asks it first).
class IoLineOwner {
 public:
  virtual ~IoLineOwner() = default;
  virtual std::unique_ptr<CIo> MakeIo(IoRegisterPort port) = 0;
  // The lines the device has, whatever its model record counts.
  virtual unsigned IoLineCount() const = 0;
};

class CIoUsb final : public CIo {
 public:
  explicit CIoUsb(IoRegisterPort port, double ticksPerMicrosecond = 50.0, bool gpioCapable = true)
      : port_(std::move(port)), ticksPerMicrosecond_(ticksPerMicrosecond), gpioCapable_(gpioCapable) {}

  HRESULT IoControl(unsigned line, unsigned type, int input, int* out) override;
  HRESULT SetLineType(int type) override;
  HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length) override;
  HRESULT ReadUART(std::uint16_t* out) override;

  std::uint8_t TriggerSource() const { return triggerSource_; }

 private:
  HRESULT Write(std::uint16_t reg, int value) { return port_.write(reg, static_cast<std::uint16_t>(value)); }
  // A read whose failure leaves `out` at 0 (the table's plain reads).
  void ReadQuiet(std::uint16_t reg, int* out);
  HRESULT ReadChecked(std::uint16_t reg, int* out);
  int TicksToMicroseconds(std::uint16_t highReg, std::uint16_t lowReg);
  std::uint32_t ToTicks(int microseconds) const;
  HRESULT WritePair(std::uint16_t highReg, std::uint16_t lowReg, std::uint32_t ticks);
  // The source slot (0, 1, 2 or 3 for source 5) of the current trigger source; -1 none.
  int SourceSlot() const;
  HRESULT SetDirection(unsigned line, int input);
  HRESULT SetInverter(unsigned line, int input);
  HRESULT SetDebounce(unsigned line, int input);
  HRESULT SetSourceTime(int microseconds);
  HRESULT SetLineValue(unsigned line, int input);
  HRESULT SetPeriodPair(int microseconds);
  HRESULT SetLineParam(unsigned line, unsigned which, int input);

  IoRegisterPort port_;
  double ticksPerMicrosecond_;
  bool gpioCapable_;
  bool altCounter_ = false;
  std::uint8_t triggerSource_ = 5;
  std::uint16_t sourceSelectA_ = 0;
  std::uint16_t sourceSelectB_ = 0;
  std::array<std::uint16_t, 3> debounce_{};       // lines 0, 2, 3
  std::array<std::uint32_t, 4> sourceTime_{};     // sources 0, 1, 2, 5 in ticks
  std::array<std::uint16_t, 3> lineValue_{};      // lines 1 to 3
  std::array<std::uint8_t, 3> inverter_{1, 1, 1};  // lines 1 to 3, stored inverted
  std::uint32_t burstCount_ = 0;
  std::array<std::array<std::uint32_t, 3>, 3> lineParam_{};  // lines 1 to 3
};

}  // namespace vondra
