/*
 * Passes transport calls on to the shared simulated device; each method returning a DWORD holds a
 * SimulatorScope until it returns, while IsGone and the destructor call the device without one.
 */
#include "sim/sim_usb_transport.h"

#include "sim/sim_thread_mark.h"

namespace vondra::sim {

SimUsbTransport::SimUsbTransport(std::shared_ptr<SimUsbDevice> device) : device_(std::move(device)) {}

// Other owners of the shared pointer can keep the device object alive after this, so it is closed
// explicitly, not by the last release.
SimUsbTransport::~SimUsbTransport() { device_->Close(); }

DWORD SimUsbTransport::GetDeviceDescriptor(UsbDeviceDescriptor& out) {
  SimulatorScope inside;
  // Descriptor() gives back no error code, so a gone device is caught here first; out then keeps
  // its old contents.
  if (device_->IsGone()) return ERROR_GEN_FAILURE;
  out = device_->Descriptor();
  return ERROR_SUCCESS;
}

DWORD SimUsbTransport::ControlTransfer(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred) {
  SimulatorScope inside;
  return device_->Control(setup, data, transferred);
}

DWORD SimUsbTransport::SubmitRead(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size,
                                  UsbOverlapped& ov) {
  SimulatorScope inside;
  return device_->SubmitRead(endpoint, buffer, size, ov);
}

DWORD SimUsbTransport::AbortPipe(std::uint8_t endpoint) {
  SimulatorScope inside;
  return device_->AbortPipe(endpoint);
}

DWORD SimUsbTransport::ResetPipe(std::uint8_t endpoint) {
  SimulatorScope inside;
  return device_->ResetPipe(endpoint);
}

DWORD SimUsbTransport::WritePipe(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size,
                                 std::uint32_t& written) {
  SimulatorScope inside;
  return device_->WritePipe(endpoint, data, size, written);
}

bool SimUsbTransport::IsGone() const { return device_->IsGone(); }

}  // namespace vondra::sim
