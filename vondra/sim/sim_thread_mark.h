// Marks the stretches a thread spends inside the simulator (a transport call, the frame
// producer), so a test that measures the library's own work (its heap allocations) can
// leave out what the simulated device does.
#pragma once

namespace vondra::sim {

bool InSimulator();

class SimulatorScope {
 public:
  SimulatorScope();
  ~SimulatorScope();
  SimulatorScope(const SimulatorScope&) = delete;
  SimulatorScope& operator=(const SimulatorScope&) = delete;
};

}  // namespace vondra::sim
