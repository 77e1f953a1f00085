// Product ids of the simulator's plain stand-in cameras, which no real camera answers to.
#pragma once

#include <cstdint>

namespace vondra::sim {

// The plain colour camera (the "usb" persona): family 12's record on the stand-in device
// class, whose register block only simulated cameras understand. Real cameras of the family
// answer to 0x6130 and open with the family's own class.
inline constexpr std::uint16_t kStandInColourProductId = 0x6172;
// The bin/skip colour camera ("usb-binskip"): family 16's record on the stand-in class.
inline constexpr std::uint16_t kStandInBinSkipProductId = 0x6173;
// The plain colour camera with an ST4 guide port (GuidePortPersona), registered on first use.
inline constexpr std::uint16_t kStandInGuidePortProductId = 0x61F5;

}  // namespace vondra::sim
