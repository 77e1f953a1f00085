/*
 * Moves a motorised focuser, reads its temperature and keeps its settings in a memory copy of the
 * EEPROM block. Opening loads and limits the block, keeps a second copy as a baseline, then sends
 * the settings and the stored position to the device. Run is the entry for everything afterwards:
 * its action number picks a move, a status read, a parameter or a parameter's range. Several
 * parameter setters change only the block, which CloseUSB saves if it differs from the baseline.
 */
#include "device/accessories/focus_adapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "device/accessories/thermistor.h"
#include "device/eeprom_cfg.h"
#include "platform/clock.h"

namespace vondra {

namespace {

// The setters, the range answers and the clamps at load share these limits, so a loaded block
// holds no parameter that its own setter would refuse. A limit of 0 leaves 0 as the one value
// param7 can take.
constexpr int kParam7Max = 0;
constexpr int kParam9Max = 1000;
constexpr int kParam11Max = 5000;
constexpr int kParam15Max = 255;
// The thermistor converter's counts from here up mean an open thermistor.
constexpr std::uint16_t kThermistorOpen = 4075;

// Stores `value` in `field` when it is at most `max` (compared unsigned).
HRESULT SetBounded(std::int32_t& field, int value, std::uint32_t max) {
  // The unsigned compare refuses negative values too: -1 becomes 4294967295, above any limit
  // passed here.
  if (static_cast<std::uint32_t>(value) > max) return E_INVALIDARG;
  // S_FALSE tells the caller that nothing changed; action 27 uses it to skip a register write.
  if (field == value) return S_FALSE;
  field = value;
  return S_OK;
}

HRESULT Report(int value, int* out) {
  if (!out) return S_FALSE;
  *out = value;
  return S_OK;
}

}  // namespace

CAafAdapter::CAafAdapter(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : AccessoryDevice(usb, model, store, path, kFocusAdapterEndpoint) {
  LegacyClose = 0;
}

HRESULT CAafAdapter::ModelOpen() {
  HRESULT hr = bOpenUSB(true, false);
  if (FAILED(hr)) return OpenState = hr;
  const EepromCfg cfg = LoadEEPROMCfg(*this);
  // A block that is too short, or of version 1 or lower, is ignored and the defaults of
  // FocusAdapterBlock stay in force.
  if (cfg.bytes.size() >= sizeof(FocusAdapterBlock) && cfg.version > 1) {
    FocusAdapterBlock loaded;
    std::memcpy(&loaded, cfg.bytes.data(), sizeof loaded);
    loaded.param7 = 0;
    // A stored value outside the range is pulled to the nearest end: a maximum of 70000 becomes
    // 65000.
    loaded.maxPosition = std::clamp(loaded.maxPosition, 0, kFocusAdapterMaxPosition);
    loaded.param11 = std::clamp(loaded.param11, 0, kParam11Max);
    loaded.param9 = std::clamp(loaded.param9, 0, kParam9Max);
    loaded.param15 = std::clamp(loaded.param15, 0, kParam15Max);
    block_ = loaded;
  }
  // Taken after the clamping, so a corrected value does not by itself cause a save at close. Taken
  // before SyncPosition, so a position the device reports differently does count as a change.
  opened_ = block_;
  // The device's motion settings; a failure here does not stop the open.
  (void)WriteAccessoryReg(aaf_reg::kMotion5, 0x50);
  (void)WriteAccessoryReg(aaf_reg::kDigitalTemperature, 0x14);
  (void)WriteAccessoryReg(aaf_reg::kSetupFF01, 0);
  (void)WriteAccessoryReg(aaf_reg::kReverse, block_.reverse);
  (void)WriteAccessoryReg(aaf_reg::kMaxPosition, static_cast<std::uint16_t>(block_.maxPosition));
  return OpenState = SyncPosition(block_.position);
}

void CAafAdapter::CloseUSB() {
  // The save goes through the open device, so it has to come before CUsb::CloseUSB. Refreshing the
  // baseline on success keeps a repeated close from storing the same block again.
  if (Handle && !(block_ == opened_)) {
    const HRESULT hr = SaveEEPROMCfg(*this, kFocusAdapterBlockVersion, reinterpret_cast<const std::uint8_t*>(&block_),
                                     sizeof block_, kFocusAdapterBlockMax);
    if (SUCCEEDED(hr)) opened_ = block_;
    else VONDRA_LOG_ERROR("%s: store, hr = 0x%08x", "CloseUSB", static_cast<unsigned>(hr));
  }
  CUsb::CloseUSB();
}

HRESULT CAafAdapter::SyncPosition(std::int32_t position) {
  const HRESULT hr = WriteAccessoryReg(aaf_reg::kCounterSet, static_cast<std::uint16_t>(position));
  if (FAILED(hr)) return hr;
  std::uint16_t now = 0;
  (void)bReadFPGA(aaf_reg::kPosition, &now);
  // The block takes the position the counter reports after the write, not the number that was
  // asked for.
  block_.position = now;
  return S_OK;
}

HRESULT CAafAdapter::SetNewPosition(std::uint32_t target) {
  // Run casts its signed value, so a negative target arrives as a huge number and is refused here
  // as well.
  if (target > static_cast<std::uint32_t>(block_.maxPosition)) {
    VONDRA_LOG_DEBUG("%s: target position out of range", "SetNewPosition");
    return E_INVALIDARG;
  }
  std::uint16_t now = 0;
  (void)bReadFPGA(aaf_reg::kPosition, &now);
  block_.position = now;
  // Already at the target: the go register is cleared and no step count is sent.
  if (static_cast<std::uint32_t>(now) == target) return WriteAccessoryReg(aaf_reg::kGo, 0);
  // From 20000 to 15000 the delta is -5000, which gives direction 1 and 5000 steps; with the
  // reverse flag set the direction becomes 0.
  const std::int32_t delta = static_cast<std::int32_t>(target) - now;
  std::uint16_t direction = delta < 0 ? 1 : 0;
  if (block_.reverse) direction ^= 1;
  (void)WriteAccessoryReg(aaf_reg::kDirection, direction);
  (void)WriteAccessoryReg(aaf_reg::kSteps, static_cast<std::uint16_t>(std::abs(delta)));
  (void)WriteAccessoryReg(aaf_reg::kMotion7, 100);
  (void)WriteAccessoryReg(aaf_reg::kMotion6, block_.param13);
  // Go comes last because it starts the motion, which needs the direction and step count already
  // in place.
  return WriteAccessoryReg(aaf_reg::kGo, 1);
}

HRESULT CAafAdapter::Temperature(int* out) {
  if (!out) return E_POINTER;
  const std::uint32_t now = platform::GetTickCount();
  // A reading is reused for up to 2000 ms. The separate flag is needed because a tick of 0 is a
  // legal time and cannot stand for "no reading yet".
  if (!temperatureValid_ || now - temperatureTick_ > kFocusAdapterTemperatureCacheMs) {
    std::uint16_t present = 0;
    std::uint16_t count = 0;
    const HRESULT hr = bReadFPGA(aaf_reg::kThermistorPresent, &present);
    if (FAILED(hr)) return hr;
    if (present != 0) {
      const HRESULT read = bReadFPGA(aaf_reg::kThermistor, &count);
      if (FAILED(read)) return read;
    }
    double celsius = 0;
    // The digital sensor stands in when no thermistor is fitted or its count says the circuit is
    // open.
    if (present == 0 || (count & 0xFFF) >= kThermistorOpen) {
      std::uint16_t digital = 0;
      const HRESULT read = bReadFPGA(aaf_reg::kDigitalTemperature, &digital);
      if (FAILED(read)) return read;
      celsius = DigitalSensorCelsius(digital);
    } else {
      celsius = ThermistorCelsius(count & 0xFFF);
    }
    // Kept in tenths, cut toward zero: 21.375 degrees becomes 213 and -5.125 becomes -51.
    temperature_ = static_cast<int>(celsius * 10.0);
    // The tick is stored only after a complete reading, so a failed one is tried again at the next
    // call.
    temperatureTick_ = now;
    temperatureValid_ = true;
  }
  *out = temperature_;
  return S_OK;
}

HRESULT CAafAdapter::RangeOf(int table, int value, int* out) const {
  int range[3] = {0, 0, 0};  // minimum, maximum, default
  // Either number of a parameter's set and get pair selects the same range.
  switch (value) {
    case 5: case 6: case 13: case 14: break;  // the flags answer 0 throughout
    case 7: case 8: range[1] = kParam7Max; break;
    case 9: case 10: range[1] = kParam9Max; range[2] = 100; break;
    case 11: case 12: range[1] = kParam11Max; range[2] = 1000; break;
    case 15: case 16: range[1] = kParam15Max; break;
    case 27: case 28: range[1] = kFocusAdapterMaxPosition; range[2] = 60000; break;
    default: return E_INVALIDARG;
  }
  // Actions 253, 254 and 255 become indices 0, 1 and 2, so action 255 with value 9 answers the
  // default 100. Run passes no other table number.
  return Report(range[table - 253], out);
}

HRESULT CAafAdapter::Run(int action, int value, int* out) {
  switch (action) {
    case 1: return SetNewPosition(static_cast<std::uint32_t>(value));
    case 2: {
      if (!out) return S_OK;
      std::uint16_t now = 0;
      const HRESULT hr = bReadFPGA(aaf_reg::kPosition, &now);
      if (FAILED(hr)) return hr;
      *out = now;
      return S_OK;
    }
    case 3:
      // A negative position has no meaning on the counter: refused like one past the end.
      if (value < 0 || value > block_.maxPosition) return E_INVALIDARG;
      return SyncPosition(value);
    case 5:
      block_.reverse = value != 0 ? 1 : 0;
      return WriteAccessoryReg(aaf_reg::kReverse, block_.reverse);
    case 6: return Report(block_.reverse, out);
    case 7: return SetBounded(block_.param7, value, kParam7Max);
    case 8: return Report(block_.param7, out);
    case 9: return SetBounded(block_.param9, value, kParam9Max);
    case 10: return Report(block_.param9, out);
    case 11: return SetBounded(block_.param11, value, kParam11Max);
    case 12: return Report(block_.param11, out);
    case 13: {
      const std::uint8_t flag = value != 0 ? 1 : 0;
      if (block_.param13 == flag) return S_FALSE;
      block_.param13 = flag;
      return S_OK;
    }
    case 14: return Report(block_.param13, out);
    case 15: return SetBounded(block_.param15, value, kParam15Max);
    case 16: return Report(block_.param15, out);
    case 20: return Temperature(out);
    case 22: {
      if (!out) return S_FALSE;
      std::uint16_t moving = 0;
      const HRESULT hr = bReadFPGA(aaf_reg::kGo, &moving);
      if (FAILED(hr)) return hr;
      *out = moving != 0 ? 1 : 0;
      return S_OK;
    }
    case 23:
      (void)WriteAccessoryReg(aaf_reg::kSteps, 0);
      return WriteAccessoryReg(aaf_reg::kGo, 0);
    case 27: {
      const HRESULT hr = SetBounded(block_.maxPosition, value, kFocusAdapterMaxPosition);
      // S_FALSE is a success code, so a FAILED test would let an unchanged maximum go out to the
      // device again.
      if (hr != S_OK) return hr;
      return WriteAccessoryReg(aaf_reg::kMaxPosition, static_cast<std::uint16_t>(value));
    }
    case 28: return Report(block_.maxPosition, out);
    case 253: case 254: case 255: return RangeOf(action, value, out);
    default: return E_INVALIDARG;
  }
}

}  // namespace vondra
