// The simulated USB accessories: LED light source, firmware updater (and its boot
// loader), focus adapter and filter wheel. The focus adapter's motor and the wheel move
// in clock time, so tests on the virtual clock see them moving and arriving.
//
// Focus adapter: position register 1 (counter set through 0xFF00), a move starts with
// register 2 = 1 (steps in 3, direction in 4, turned by the reverse flag written to 0x10)
// at kAafStepsPerMs and register 2 reads 1 until it ends; register 2 = 0 stops it.
// Register 0 = 1 (thermistor fitted), 0x10 reads the thermistor count, 9 the digital sensor.
// Filter wheel: register 2 = slot (or register 1 = 1, reset to slot 0) moves the wheel
// for kWheelMsPerSlot per slot passed (at least one); register 1 reads 0xFFFF meanwhile,
// then the slot in its high byte.
#pragma once

#include <cstdint>

#include "sim/sim_usb_device.h"

namespace vondra::sim {

inline constexpr std::uint32_t kAafStepsPerMs = 10;
inline constexpr std::uint32_t kWheelMsPerSlot = 300;
// 25.0 degrees on both of the focus adapter's sensors.
inline constexpr std::uint16_t kAafThermistorCount = 2047;
inline constexpr std::uint16_t kAafDigitalReading = 200 << 5;

Persona LedPersona();
Persona FwUpdaterPersona();
Persona BootLoaderPersona();
Persona FocusAdapterPersona();
Persona FilterWheelPersona();

}  // namespace vondra::sim
