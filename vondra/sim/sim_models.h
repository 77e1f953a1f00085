// Model records that only simulated cameras answer to. The built-in table has no model
// with some of the optional features, so the simulator brings a record of its own for
// them, registered once, the first time a persona that needs one is looked up.
#pragma once

#include <cstdint>

namespace vondra {
struct CameraModel;
}

namespace vondra::sim {

// Product id of the simulated colour camera with the self-trigger feature.
inline constexpr std::uint16_t kSelfTriggerProductId = 0x6131;

// Registers the simulator's records (once per process) and binds them to the factory of
// the records they are derived from. The self-trigger record, or null when the table
// had no room.
const CameraModel* RegisterSimulatorModels();

}  // namespace vondra::sim
