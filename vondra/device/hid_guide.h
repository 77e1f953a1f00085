// The stand-alone ST4 guide adapter (USB vendor 0x10C4, product 0x82CD), a HID device
// reached through the USB transport: a guide pulse is output report 3, the pulse state
// input report 5, both carried by the HID class requests SET_REPORT and GET_REPORT on
// interface 0.
//
//   output report 3: [0x03, direction + 0x82, duration low, duration high]
//   input report 5:  [0x05, nonzero while a pulse runs]
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "device/guide_port.h"
#include "device/usb_path.h"

namespace vondra {

class UsbBus;

inline constexpr std::uint8_t kHidGuidePulseReport = 0x03;
inline constexpr std::uint8_t kHidGuideStateReport = 0x05;
inline constexpr std::uint8_t kHidGuideDirectionBase = 0x82;
// HID class requests and their report types (high byte of the value).
inline constexpr std::uint8_t kHidClassOut = 0x21;
inline constexpr std::uint8_t kHidClassIn = 0xA1;
inline constexpr std::uint8_t kHidGetReport = 0x01;
inline constexpr std::uint8_t kHidSetReport = 0x09;
inline constexpr std::uint16_t kHidInputReportType = 0x0100;
inline constexpr std::uint16_t kHidOutputReportType = 0x0200;

// The pulse report. The report has 16 bits for the duration: a longer pulse is sent as
// the longest one it can carry rather than cut to its low 16 bits.
std::array<std::uint8_t, 4> HidGuidePulseReport(std::uint32_t direction, std::uint32_t durationMs);

// Opens the first listed adapter; null when there is none or it does not open (the
// search ends at the first adapter either way).
std::unique_ptr<GuideLink> OpenHidGuideAdapter(UsbBus& bus);

}  // namespace vondra
