/*
 * Plays the device side of two HID reports without any timer. A pulse report is logged and moves
 * an end time; the state report compares the caller's clock with that end time, so the busy state
 * is worked out when asked for. One mutex guards the log and the end time.
 */
#include "sim/sim_hid_guide.h"

#include <algorithm>
#include <cstring>

namespace vondra::sim {

namespace {

constexpr std::uint8_t kClassOut = 0x21;
constexpr std::uint8_t kClassIn = 0xA1;
constexpr std::uint8_t kGetReport = 0x01;
constexpr std::uint8_t kSetReport = 0x09;
constexpr std::uint8_t kPulseReport = 0x03;
constexpr std::uint8_t kStateReport = 0x05;
constexpr std::uint8_t kFirstDirection = 0x82;
constexpr std::uint8_t kStop = 0x86;

}  // namespace

std::optional<DWORD> SimHidGuide::Handle(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred,
                                         std::uint64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (setup.requestType == kClassOut && setup.request == kSetReport) {
    // The null test must come before the reads of data, and the exact length of 4 covers the copy
    // below.
    if ((setup.value >> 8) != 2 || (setup.value & 0xFF) != kPulseReport || setup.length != 4 || !data ||
        data[0] != kPulseReport || data[1] < kFirstDirection || data[1] > kStop)
      return ERROR_GEN_FAILURE;  // a stall, as the adapter answers a report it does not know
    reports_.push_back({std::vector<std::uint8_t>(data, data + 4), nowMs});
    // The duration is little-endian: bytes 0x2C 0x01 make 300 ms, so a pulse at 1000 reads busy
    // through 1299 and idle at 1300.
    const std::uint32_t ms = data[2] | (data[3] << 8);
    // A new pulse replaces the end of a running one instead of queueing behind it.
    busyUntil_ = data[1] == kStop ? nowMs : nowMs + ms;
    return ERROR_SUCCESS;
  }
  if (setup.requestType == kClassIn && setup.request == kGetReport) {
    if ((setup.value >> 8) != 1 || (setup.value & 0xFF) != kStateReport || setup.length < 2 || !data)
      return ERROR_GEN_FAILURE;
    data[0] = kStateReport;
    data[1] = nowMs < busyUntil_ ? 1 : 0;
    transferred = 2;
    return ERROR_SUCCESS;
  }
  // Every other request is a vendor request the adapter does not have.
  return ERROR_GEN_FAILURE;
}

std::vector<SimHidGuide::Report> SimHidGuide::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

Persona HidGuidePersona() {
  Persona p;
  p.name = "usb-hidguide";
  p.vendorId = 0x10C4;
  p.productId = 0x82CD;
  p.frameBytes = 0;
  p.bulkEndpoint = 0;
  p.eepromSize = 0;
  p.controlModel = std::make_shared<SimHidGuide>();
  return p;
}

std::shared_ptr<SimHidGuide> HidGuideOf(const Persona& persona) {
  // Null when the persona holds no model or one of another type.
  return std::dynamic_pointer_cast<SimHidGuide>(persona.controlModel);
}

}  // namespace vondra::sim
