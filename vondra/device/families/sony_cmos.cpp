/*
 * Builds register, fan, cooler voltage and thermometer access on masked vendor requests. Each
 * write request XORs its address and value with the scrambler word, fetched afresh by each method
 * that sends one. Writes to split registers go through WriteSonyReg, alone or from a table, while
 * reads go through ReadSonyReg or straight to VenReadReg. DirectRead is the state shared between
 * calls: it decides whether ReadSonyReg selects the register first.
 */
#include "device/families/sony_cmos.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/log.h"
#include "platform/clock.h"

namespace vondra {

namespace {
constexpr std::uint16_t kWait = 0xFFFF;
constexpr std::uint8_t kWriteRequest = 0x0B;
}  // namespace

CSonyCmos::~CSonyCmos() { CloseUSB(); }

// Register 0x3012 goes out as 0x1012 and then 0x1130, both carrying the same value. If the first
// request fails, the second is not sent.
HRESULT CSonyCmos::WriteSonyReg(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  const auto masked = static_cast<std::uint16_t>(value ^ w);
  const auto low = static_cast<std::uint16_t>(0x1000 + (reg & 0xFF));
  if (const HRESULT hr = VenCmd(kWriteRequest, static_cast<std::uint16_t>(low ^ w), masked); FAILED(hr)) return hr;
  const auto high = static_cast<std::uint16_t>(0x1100 | ((reg >> 8) & 0xFF));
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(high ^ w), masked);
}

HRESULT CSonyCmos::WriteSonyRegTable(const std::uint16_t* pairs, std::uint32_t count) {
  if (!pairs && count) return E_POINTER;
  // Stepping by whole pairs ignores a trailing odd word.
  for (std::uint32_t i = 0; i + 1 < count; i += 2) {
    if (pairs[i] == kWait) {
      platform::SleepMs(pairs[i + 1]);
      continue;
    }
    if (const HRESULT hr = WriteSonyReg(pairs[i], pairs[i + 1]); FAILED(hr)) return hr;
  }
  return S_OK;
}

std::uint32_t CSonyCmos::ReadSonyReg(std::uint16_t reg) {
  const std::uint16_t w = ScramblerWord();
  if (!DirectRead) {
    // The bridge reads the register last addressed: select it (twice, as the bridge
    // may drop the first selection right after another transfer).
    for (int i = 0; i < 2; ++i) {
      if (FAILED(VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), w))) return 0xFFFFFFFFu;
      platform::SleepMs(1);
    }
  }
  std::uint16_t v = 0;
  // The failure marker lies outside 16 bits, so a register that holds 0xFFFF still reads as a
  // valid value.
  if (FAILED(VenReadReg(reg, &v))) return 0xFFFFFFFFu;
  return v;
}

HRESULT CSonyCmos::WriteRegSettled(std::uint8_t value, std::uint16_t reg) {
  platform::SleepMs(20);
  DirectRead = value;
  const std::uint16_t w = ScramblerWord();
  // Here the address goes out whole, not split in two as in WriteSonyReg.
  const HRESULT hr = VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
  platform::SleepMs(100);
  return hr;
}

HRESULT CSonyCmos::SetFan(std::uint32_t level) {
  platform::SleepMs(20);
  if (level != 0) return WriteSonyReg(0xB000, 0);
  platform::SleepMs(20);
  // From here on ReadSonyReg selects the register again before reading.
  DirectRead = 0;
  const HRESULT off = WriteSonyReg(0x2700, 0);
  platform::SleepMs(100);
  if (FAILED(off)) return off;
  static constexpr std::uint16_t kStop[] = {kWait, 20, 0xE000, 0, kWait, 20, 0xF000, 0};
  return WriteSonyRegTable(kStop, std::size(kStop));
}

HRESULT CSonyCmos::GetTecVoltage(std::uint32_t* voltage) {
  if (!voltage) return E_POINTER;
  *voltage = ReadSonyReg(IsNewProtocol() ? 0x4600 : 0x7200);
  return *voltage == 0xFFFFFFFFu ? E_DEVICENOTANSWERING : S_OK;
}

HRESULT CSonyCmos::ReadSonyTemperature(std::int16_t* tenths) {
  if (const HRESULT hr = WriteSonyReg(0x1002, 0x1D01); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteSonyReg(0x1002, 0x1D00); FAILED(hr)) return hr;
  std::uint16_t low = 0, high = 0;
  if (const HRESULT hr = VenReadReg(0x121E, &low); FAILED(hr)) return hr;
  if (const HRESULT hr = VenReadReg(0x121F, &high); FAILED(hr)) return hr;
  // Raw 1000 gives (246.312 - 304) x 10 = -576.88, truncated to -576. Raw 65535 falls far below
  // the 16-bit range and is clamped to -32768 before the cast.
  const unsigned raw = ((high & 0xFFu) << 8) | (low & 0xFFu);
  // Any 16-bit raw value maps into -19676.4 .. 24.6 degrees; clamp to what the field holds.
  const double value = std::clamp(std::trunc((246.312 - raw * 0.304) * 10.0), -32768.0, 32767.0);
  if (tenths) *tenths = static_cast<std::int16_t>(value);
  VONDRA_LOG_VERBOSE("%s: raw = %u, %d", "ReadSonyTemperature", raw, static_cast<int>(value));
  return S_OK;
}

}  // namespace vondra
