// The composition of a library's USB transports: which backends its bus asks, in order.
#pragma once

#include <memory>

namespace vondra {

class UsbBackend;
class UsbBus;
namespace sim {
class SimUsbBus;
}

// The simulated bus first (it lists nothing unless devices are attached), then the real
// one when `realUsb` asks for it. GigE, GenTL and PCIe transports join here. Returns the
// real backend (null without one) for the caller to own; it must outlive `bus`.
std::unique_ptr<UsbBackend> ComposeUsbTransports(UsbBus& bus, sim::SimUsbBus& simulated, bool realUsb);

}  // namespace vondra
