/*
 * Controls cooler and fan and reads voltage, version and temperature through the device's hardware
 * registers. Switching sequences are tables of register and value pairs with waits between them,
 * handed to WriteHwRegTable; single settings go through WriteHwReg. The voltage and temperature
 * readings first write their register twice and then read it back.
 */
#include "device/families/sony_ccd.h"

#include <iterator>

#include "base/log.h"
#include "platform/clock.h"

namespace vondra {

namespace {
// A register table entry with this register is a wait of its value in milliseconds.
constexpr std::uint32_t kWait = 0xFFFF;
constexpr std::uint32_t kFpgaNoVersion = 0x99999999u;
}  // namespace

CSonyCcd::~CSonyCcd() { CloseUSB(); }

// Switching on runs the register sequence before applying power and stops at the first failure;
// switching off removes power first and reports only the result of the sequence.
HRESULT CSonyCcd::SetTec(bool on) {
  if (on) {
    static constexpr std::uint32_t kOn[] = {0xB000, 0, kWait, 10, 0xD000, 0, kWait, 10, 0xA000, 48, kWait, 20};
    if (const HRESULT hr = WriteHwRegTable(kOn, std::size(kOn)); FAILED(hr)) return hr;
    return SetTecPower(1);
  }
  SetTecPower(0);  // the power-off write may fail on a cooler that is already off
  static constexpr std::uint32_t kOff[] = {0xF000, 0, kWait, 10};
  return WriteHwRegTable(kOff, std::size(kOff));
}

HRESULT CSonyCcd::SetTecPower(std::uint32_t value) {
  const HRESULT hr = WriteHwReg(0x2700, value & 0xFF);
  platform::SleepMs(100);
  return hr;
}

HRESULT CSonyCcd::SetTecTarget(std::int16_t target) {
  // The cast keeps the two's complement bits: a target of -100 goes out as 0xFF9C.
  return WriteHwReg(0x2600, static_cast<std::uint16_t>(target));
}

HRESULT CSonyCcd::SetFan(std::uint32_t level) {
  if (level == 0) {
    static constexpr std::uint32_t kStop[] = {0xE000, 0, kWait, 10, 0xF000, 0, kWait, 10};
    return WriteHwRegTable(kStop, std::size(kStop));
  }
  if (const HRESULT hr = WriteHwReg(0xB000, 0); FAILED(hr)) return hr;
  platform::SleepMs(10);
  // Levels 1, 2 and 3 give 20, 30 and 35; each higher level gives 100.
  const std::uint32_t duty = level == 1 ? 20 : level == 2 ? 30 : level == 3 ? 35 : 100;
  const std::uint32_t table[] = {0x2400, 1000, 0x2300, duty, kWait, 20};
  return WriteHwRegTable(table, std::size(table));
}

// The output is preset to 0xFFFFFFFF, so a caller sees that value after a failed transfer.
HRESULT CSonyCcd::GetTecVoltage(std::uint32_t* voltage) {
  if (!voltage) return E_POINTER;
  *voltage = 0xFFFFFFFFu;
  // Two writes latch a fresh reading into the register.
  for (int i = 0; i < 2; ++i)
    if (const HRESULT hr = WriteHwReg(0x8000, 0); FAILED(hr)) return hr;
  std::uint32_t v = 0;
  if (const HRESULT hr = ReadHwReg32(0x8000, &v); FAILED(hr)) return hr;
  *voltage = v;
  return S_OK;
}

HRESULT CSonyCcd::GetFpgaVersion(std::uint32_t* version) {
  std::uint32_t v = 0;
  if (const HRESULT hr = ReadHwReg32(0xFFF0, &v); FAILED(hr)) return hr;
  // This marker is tested on the full 32 bits, before the version is cut to its low 16. A null
  // `version` still tells the caller whether there is one.
  if (v == kFpgaNoVersion) return E_NOTIMPL;
  if (version) *version = v & 0xFFFF;
  return S_OK;
}

float CSonyCcd::ReadTemperature() {
  for (int i = 0; i < 2; ++i)
    if (FAILED(WriteHwReg(0x6000, 0))) return kNoTemperature;
  std::uint32_t v = 0;
  if (FAILED(ReadHwReg32(0x6000, &v))) return kNoTemperature;
  // The low 16 bits are a signed count of tenths: 0x00FA is 25.0, 0xFF9C is -10.0. Without the
  // int16_t cast the latter would read as 6543.6.
  const auto celsius = static_cast<float>(static_cast<std::int16_t>(v & 0xFFFF) * 0.1);
  VONDRA_LOG_VERBOSE("%s: %.1f", "ReadTemperature", static_cast<double>(celsius));
  return celsius;
}

}  // namespace vondra
