/*
 * Drives a HID guide adapter as a guide link through class control requests. OpenHidGuideAdapter
 * finds the adapter and hands its open transport to the link, which sends pulses as output reports
 * and reads the busy state from an input report.
 */
#include "device/hid_guide.h"

#include <algorithm>
#include <utility>

#include "device/usb_transport.h"

namespace vondra {

namespace {

class HidGuideLink final : public GuideLink {
 public:
  explicit HidGuideLink(std::shared_ptr<UsbTransport> transport) : transport_(std::move(transport)) {}

  // Nonzero when the report was sent.
  HRESULT Pulse(std::uint32_t direction, std::uint32_t durationMs) override {
    std::array<std::uint8_t, 4> report = HidGuidePulseReport(direction, durationMs);
    const UsbSetupPacket setup{kHidClassOut, kHidSetReport,
                               static_cast<std::uint16_t>(kHidOutputReportType | kHidGuidePulseReport), 0,
                               static_cast<std::uint16_t>(report.size())};
    std::uint32_t moved = 0;
    return transport_->ControlTransfer(setup, report.data(), moved) == 0 ? 1 : 0;
  }

  bool Busy() override {
    std::uint8_t report[2] = {kHidGuideStateReport, 0};
    const UsbSetupPacket setup{kHidClassIn, kHidGetReport,
                               static_cast<std::uint16_t>(kHidInputReportType | kHidGuideStateReport), 0,
                               sizeof report};
    std::uint32_t moved = 0;
    // The second byte counts only if it really arrived; a failed or short query reads as not busy.
    return transport_->ControlTransfer(setup, report, moved) == 0 && moved >= 2 && report[1] != 0;
  }

 private:
  std::shared_ptr<UsbTransport> transport_;
};

}  // namespace

std::array<std::uint8_t, 4> HidGuidePulseReport(std::uint32_t direction, std::uint32_t durationMs) {
  // The report has 16 bits for the time, so 70000 ms is sent as 65535. 1000 ms is 0x03E8 and goes
  // out as 0xE8, 0x03.
  const std::uint32_t ms = std::min<std::uint32_t>(durationMs, 0xFFFF);
  return {kHidGuidePulseReport, static_cast<std::uint8_t>(direction + kHidGuideDirectionBase),
          static_cast<std::uint8_t>(ms), static_cast<std::uint8_t>(ms >> 8)};
}

std::unique_ptr<GuideLink> OpenHidGuideAdapter(UsbBus& bus) {
  for (const UsbDeviceInfo& info : bus.Enumerate()) {
    if (!IsGuideAdapter(info.vendorId, info.productId)) continue;
    std::shared_ptr<UsbTransport> transport;
    // The first matching adapter decides: if it cannot be opened, no later one is tried.
    if (bus.Open(info.path, transport) != 0 || !transport) return nullptr;
    return std::make_unique<HidGuideLink>(std::move(transport));
  }
  return nullptr;
}

}  // namespace vondra
