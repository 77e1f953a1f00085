#include "api/transports.h"

#include "device/libusb_transport.h"
#include "device/usb_transport.h"
#include "sim/sim_usb_bus.h"

namespace vondra {

void ComposeUsbTransports(UsbBus& bus, sim::SimUsbBus& simulated, bool realUsb) {
  bus.AddBackend(&simulated);
  if (realUsb) bus.AddBackend(&LibUsbBackend());
}

}  // namespace vondra
