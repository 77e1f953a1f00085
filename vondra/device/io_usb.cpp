/*
 * Serves a camera's I/O lines by turning numbered requests into 16-bit register accesses through
 * the port's callbacks. IoControl is the dispatcher: it answers some requests from constants or
 * cached members and passes the rest to small helpers. Times travel as 32-bit tick counts split
 * over a high and a low register. The trigger source and its two selections steer later
 * source-time requests, and altCounter_ steers later period requests, so these must be set first.
 */
#include "device/io_usb.h"

#include <cmath>
#include <thread>


namespace vondra {

void CIoUsb::ReadQuiet(std::uint16_t reg, int* out) {
  std::uint16_t v = 0;
  if (SUCCEEDED(port_.read(reg, &v))) *out = v;
  else *out = 0;
}

HRESULT CIoUsb::ReadChecked(std::uint16_t reg, int* out) {
  std::uint16_t v = 0;
  const HRESULT hr = port_.read(reg, &v);
  if (FAILED(hr)) return hr;
  *out = v;
  return S_OK;
}

// Joins the two halves and rounds to the nearest microsecond. High 1 and low 0x86A0 make 100000
// ticks, which at 50 ticks per microsecond is 2000.
int CIoUsb::TicksToMicroseconds(std::uint16_t highReg, std::uint16_t lowReg) {
  std::uint16_t high = 0, low = 0;
  port_.read(highReg, &high);
  port_.read(lowReg, &low);
  const std::uint32_t ticks = (static_cast<std::uint32_t>(high) << 16) | low;
  return static_cast<int>(std::lround(ticks / ticksPerMicrosecond_));
}

std::uint32_t CIoUsb::ToTicks(int microseconds) const {
  return static_cast<std::uint32_t>(static_cast<double>(static_cast<std::uint32_t>(microseconds)) * ticksPerMicrosecond_);
}

HRESULT CIoUsb::WritePair(std::uint16_t highReg, std::uint16_t lowReg, std::uint32_t ticks) {
  if (const HRESULT hr = Write(highReg, static_cast<int>(ticks >> 16)); FAILED(hr)) return hr;
  return Write(lowReg, static_cast<int>(ticks & 0xFFFF));
}

// Sources 3 and 4 are indirect: they take the slot held in sourceSelectA_ or sourceSelectB_, where
// only 0 to 2 count. Source 3 with sourceSelectA_ at 1 gives slot 1; with sourceSelectA_ at 5 it
// gives -1.
int CIoUsb::SourceSlot() const {
  auto slot = [](unsigned source) { return source <= 2 ? static_cast<int>(source) : -1; };
  switch (triggerSource_) {
    case 0:
    case 1:
    case 2: return triggerSource_;
    case 3: return slot(sourceSelectA_);
    case 4: return slot(sourceSelectB_);
    case 5: return 3;
    default: return -1;
  }
}

HRESULT CIoUsb::SetDirection(unsigned line, int input) {
  if (line != 2 && line != 3) return S_FALSE;
  std::uint16_t old = 0;
  port_.read(0xEA04, &old);
  const int value = line == 2 ? input + (old & 2) : input * 2 + (old & 1);
  return Write(0xEC04, value);
}

HRESULT CIoUsb::SetInverter(unsigned line, int input) {
  if (line == 1 || line == 2) inverter_[line - 1] = static_cast<std::uint8_t>((input & 0xFF) ^ 1);
  else if (line == 3) inverter_[2] = static_cast<std::uint8_t>((input ^ 1) & 0xFF);
  return Write(0xEC22, inverter_[0] + 2 * inverter_[1] + 4 * inverter_[2]);
}

// A line other than 0, 2 or 3 changes no cached value, but the three registers are still
// rewritten.
HRESULT CIoUsb::SetDebounce(unsigned line, int input) {
  if (line == 0) debounce_[0] = static_cast<std::uint16_t>(input);
  else if (line == 2) debounce_[1] = static_cast<std::uint16_t>(input);
  else if (line == 3) debounce_[2] = static_cast<std::uint16_t>(input);
  const std::uint16_t regs[3] = {0xEC0B, 0xEC0D, 0xEC0F};
  for (int i = 0; i < 3; ++i)
    if (const HRESULT hr = Write(regs[i], debounce_[i]); FAILED(hr)) return hr;
  return S_OK;
}

// Only the slot of the current trigger source changes, so the source must be chosen before its
// time. The four pairs are then rewritten from the cache, stopping at the first failure. With
// source 5 the new time lands in 0xEC17 and 0xEC18.
HRESULT CIoUsb::SetSourceTime(int microseconds) {
  const int slot = SourceSlot();
  if (slot >= 0) sourceTime_[slot] = ToTicks(microseconds);
  const std::uint16_t pairs[4][2] = {{0xEC11, 0xEC12}, {0xEC13, 0xEC14}, {0xEC15, 0xEC16}, {0xEC17, 0xEC18}};
  for (int i = 0; i < 4; ++i)
    if (const HRESULT hr = WritePair(pairs[i][0], pairs[i][1], sourceTime_[i]); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CIoUsb::SetLineValue(unsigned line, int input) {
  if (line < 1 || line > 3) return E_INVALIDARG;
  lineValue_[line - 1] = static_cast<std::uint16_t>(input);
  return Write(static_cast<std::uint16_t>(0xEC19 + (line - 1)), input);
}

// The pair picked by altCounter_ gets the period and the other pair gets 0. Request 35 reads back
// by the same flag.
HRESULT CIoUsb::SetPeriodPair(int microseconds) {
  const std::uint32_t ticks = ToTicks(microseconds);
  const std::uint32_t b = altCounter_ ? ticks : 0;
  const std::uint32_t a = altCounter_ ? 0 : ticks;
  if (const HRESULT hr = WritePair(0xEC20, 0xEC21, b); FAILED(hr)) return hr;
  return WritePair(0xEC1C, 0xEC1D, a);
}

HRESULT CIoUsb::SetLineParam(unsigned line, unsigned which, int input) {
  if (line < 1 || line > 3) return E_INVALIDARG;
  const std::uint16_t reg = static_cast<std::uint16_t>(0xEC75 + which + 3 * (line - 1));
  if (const HRESULT hr = Write(reg, input); FAILED(hr)) return hr;
  lineParam_[line - 1][which] = static_cast<std::uint32_t>(input);
  return S_OK;
}

// A null out is pointed at a scratch variable, so the cases below can store through it untested.
// Reads through ReadQuiet return S_OK even when the register read fails; those through ReadChecked
// pass the error on.
HRESULT CIoUsb::IoControl(unsigned line, unsigned type, int input, int* out) {
  int scratch = 0;
  if (out == nullptr) out = &scratch;
  switch (type) {
    case 1:
      *out = line == 1 ? 2 : line == 2 ? (gpioCapable_ ? 3 : 1) : line == 3 ? (gpioCapable_ ? 3 : 2) : 1;
      return S_OK;
    case 3: {
      std::uint16_t v = 0;
      if (line == 1) *out = 1;
      else if (line == 2) *out = gpioCapable_ ? (port_.read(0xEA04, &v), v & 1) : 0;
      else if (line == 3) *out = gpioCapable_ ? (port_.read(0xEA04, &v), (v >> 1) & 1) : 1;
      else *out = 0;
      return S_OK;
    }
    case 4: return SetDirection(line, input);
    case 5: *out = line <= 1 ? 5 : line <= 3 ? 2 : 0; return S_OK;
    case 7: {
      if (line < 1 || line > 3) {
        *out = 0;
        return S_OK;
      }
      std::uint16_t v = 0;
      port_.read(0xEA22, &v);
      *out = (v & (1u << (line - 1))) ? 0 : 1;
      return S_OK;
    }
    case 8: return SetInverter(line, input);
    case 9: ReadQuiet(0xEA02, out); return S_OK;
    case 10: return Write(0xEC02, input);
    case 11:
      if (line == 0) ReadQuiet(0xEA0B, out);
      else if (line == 2) ReadQuiet(0xEA0D, out);
      else if (line == 3) ReadQuiet(0xEA0F, out);
      else *out = 0;
      return S_OK;
    case 12: return SetDebounce(line, input);
    case 13: ReadQuiet(0xEA01, out); return S_OK;
    case 14:
      // The cached byte is what SourceSlot goes by, and it changes even if the write below fails.
      triggerSource_ = static_cast<std::uint8_t>(input & 0xFF);
      return Write(0xEC01, input & 0xFF);
    case 15: {
      const std::uint16_t pairs[4][2] = {{0xEA11, 0xEA12}, {0xEA13, 0xEA14}, {0xEA15, 0xEA16}, {0xEA17, 0xEA18}};
      const int slot = SourceSlot();
      *out = slot < 0 ? 0 : TicksToMicroseconds(pairs[slot][0], pairs[slot][1]);
      return S_OK;
    }
    case 16: return SetSourceTime(input);
    case 17: ReadQuiet(0xEA03, out); return S_OK;
    case 18:
      // Only the low 16 bits are tested, so 0x10000 is refused like 0. The port's burst handler,
      // when set, still gets the full 32-bit count.
      if ((input & 0xFFFF) == 0) return E_INVALIDARG;
      if (const HRESULT hr = port_.burst ? port_.burst(static_cast<std::uint32_t>(input)) : Write(0xEC03, input);
          FAILED(hr))
        return hr;
      burstCount_ = static_cast<std::uint32_t>(input);
      return S_OK;
    case 19: ReadQuiet(0xEA07, out); return S_OK;
    case 20:
      sourceSelectA_ = static_cast<std::uint16_t>(input);
      return Write(0xEC07, input);
    case 21: ReadQuiet(0xEA08, out); return S_OK;
    case 22:
      if ((input & 0xFFFF) == 0) return E_INVALIDARG;
      return Write(0xEC08, input);
    case 24:
      for (int v : {0, 1, 0})
        if (const HRESULT hr = Write(0xEC27, v); FAILED(hr)) return hr;
      return S_OK;
    case 29: ReadQuiet(0xEA09, out); return S_OK;
    case 30:
      sourceSelectB_ = static_cast<std::uint16_t>(input);
      return Write(0xEC09, input);
    case 31:
      if (line >= 1 && line <= 3) ReadQuiet(static_cast<std::uint16_t>(0xEA19 + (line - 1)), out);
      else *out = 0;
      return S_OK;
    case 32: return SetLineValue(line, input);
    case 33: *out = altCounter_ ? 1 : 0; return S_OK;
    case 34: altCounter_ = input != 0; return S_OK;
    case 35:
      *out = altCounter_ ? TicksToMicroseconds(0xEA20, 0xEA21) : TicksToMicroseconds(0xEA1C, 0xEA1D);
      return S_OK;
    case 36: return SetPeriodPair(input);
    case 37: *out = TicksToMicroseconds(0xEA1E, 0xEA1F); return S_OK;
    case 38: return WritePair(0xEC1E, 0xEC1F, ToTicks(input));
    case 39: ReadQuiet(0xEA23, out); *out &= 7; return S_OK;
    case 40: return Write(0xEC23, input);
    case 41: return ReadChecked(0xEA56, out);
    case 42:
      // Clearing 0xEC04 also zeroes the direction bits set by request 4; if it fails, 0xEC56 is
      // left unwritten.
      if (const HRESULT hr = Write(0xEC04, 0); FAILED(hr)) return hr;
      return Write(0xEC56, input);
    case 43: return ReadChecked(0xEA55, out);
    case 44: return Write(0xEC55, input);
    case 45: return ReadChecked(0xEA57, out);
    case 46:
      if (const HRESULT hr = Write(0xEC57, input); FAILED(hr)) return hr;
      return Write(0xEC59, input == 0 ? 1 : 0);
    case 47: return ReadChecked(0xEA61, out);
    case 48: return Write(0xEC61, input);
    case 49: return ReadChecked(0xEA67, out);
    case 50: return Write(0xEC67, input);
    case 51: return ReadChecked(0xEA68, out);
    case 52: return Write(0xEC68, input);
    case 53: return ReadChecked(0xEA77, out);
    case 54: return Write(0xEC77, input);
    case 55: {
      std::uint16_t v = 0;
      port_.read(0xEA37, &v);
      // The register value is the return value itself and out is not used. At most 0xFFFF, it
      // cannot look like a failure.
      return static_cast<HRESULT>(v);
    }
    case 56: return Write(0xEC37, input);
    case 58: return Write(0xEC70, input != 0 ? 1 : 0);
    case 59: {
      int v = 0;
      if (const HRESULT hr = ReadChecked(0xEA4B, &v); FAILED(hr)) return hr;
      if (line == 0) *out = v & 1;
      else if (line == 2) *out = (v >> 1) & 1;
      else if (line == 3) *out = (v >> 2) & 1;
      else return E_INVALIDARG;
      return S_OK;
    }
    case 61:
    case 63:
    case 65:
      *out = (line >= 1 && line <= 3) ? static_cast<int>(lineParam_[line - 1][(type - 61) / 2]) : 0;
      return S_OK;
    case 62:
    case 64:
    case 66: return SetLineParam(line, (type - 62) / 2, input);
    case 67:
      if (line == 0) ReadQuiet(0xEA80, out);
      else if (line == 2) ReadQuiet(0xEA81, out);
      else if (line == 1 || line == 3) ReadQuiet(0xEA82, out);
      else *out = 0;
      return S_OK;
    case 69:
      if (line == 0) ReadQuiet(0xEA83, out);
      else if (line == 2) ReadQuiet(0xEA84, out);
      else if (line == 3) ReadQuiet(0xEA85, out);
      else *out = 0;
      return S_OK;
    case 71: ReadQuiet(0xEA86, out); return S_OK;
    default: return E_NOTIMPL;
  }
}

// Changes only the cached source, and so the source-time slot; unlike request 14 it writes no
// register.
HRESULT CIoUsb::SetLineType(int type) {
  triggerSource_ = static_cast<std::uint8_t>(type);
  return S_OK;
}

// Sends one byte per register write. The count comes back as a non-negative HRESULT, so test it
// with FAILED, not against S_OK. Bytes before a failing one have already been written.
HRESULT CIoUsb::WriteUART(const std::uint8_t* data, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    if (const HRESULT hr = Write(0xEC58, data[i]); FAILED(hr)) return hr;
    std::this_thread::yield();
  }
  return static_cast<HRESULT>(length);
}

HRESULT CIoUsb::ReadUART(std::uint16_t* out) {
  std::uint16_t v = 0;
  if (const HRESULT hr = port_.read(0xEA60, &v); FAILED(hr)) return hr;
  if (out) *out = v;
  return 2;
}

}  // namespace vondra
