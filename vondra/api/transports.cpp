/*
 * Gives a USB bus its backends, the simulated one first; the bus gets only a raw pointer to the
 * libusb one.
 */
#include "api/transports.h"

#include "device/libusb_transport.h"
#include "device/usb_transport.h"
#include "sim/sim_usb_bus.h"

namespace vondra {

std::unique_ptr<UsbBackend> ComposeUsbTransports(UsbBus& bus, sim::SimUsbBus& simulated, bool realUsb) {
  bus.AddBackend(&simulated);
  if (!realUsb) return nullptr;
  std::unique_ptr<UsbBackend> real = MakeLibUsbBackend();
  bus.AddBackend(real.get());
  return real;
}

}  // namespace vondra
