// The simulated camera behind the USB transport seam: one open of a SimUsbDevice.
#pragma once

#include <atomic>
#include <memory>

#include "device/usb_transport.h"
#include "sim/sim_usb_device.h"

namespace vondra::sim {

class SimUsbTransport final : public UsbTransport {
 public:
  explicit SimUsbTransport(std::shared_ptr<SimUsbDevice> device);
  ~SimUsbTransport() override;  // closes the device: reads in flight end with 995

  DWORD GetDeviceDescriptor(UsbDeviceDescriptor& out) override;
  void SetControlTimeout(std::uint32_t ms) override { controlTimeoutMs_ = ms; }
  DWORD ControlTransfer(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred) override;
  DWORD SubmitRead(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size, UsbOverlapped& ov) override;
  DWORD AbortPipe(std::uint8_t endpoint) override;
  DWORD ResetPipe(std::uint8_t endpoint) override;
  DWORD WritePipe(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size,
                  std::uint32_t& written) override;
  bool IsGone() const override;

  std::uint32_t ControlTimeoutMs() const { return controlTimeoutMs_; }
  SimUsbDevice& Device() { return *device_; }

 private:
  std::shared_ptr<SimUsbDevice> device_;
  // Shared by every open of the device path: set by one opener while another transfers.
  std::atomic<std::uint32_t> controlTimeoutMs_{0};
};

}  // namespace vondra::sim
