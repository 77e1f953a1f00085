// A private simulated bus for one test, installed as the process's only USB backend,
// with the virtual clock and the trace word restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/library.h"
#include "base/trace.h"
#include "config/implcfg.h"
#include "device/usb_transport.h"
#include "models/model_table.h"
#include "platform/clock.h"
#include "sim/sim_personas.h"
#include "sim/sim_models.h"
#include "sim/sim_usb_bus.h"

namespace vondra::test {

class UsbSimTest : public ::testing::Test {
 protected:
  UsbSimTest() : savedTrace_(TraceWord()) {}
  ~UsbSimTest() override {
    bus_.DetachAll();
    TraceFlags.store(savedTrace_);
  }

  sim::Persona Persona(const char* name) {
    auto p = sim::UsbPersona(name);
    EXPECT_TRUE(p.has_value()) << name;
    return *p;
  }
  std::shared_ptr<sim::SimUsbDevice> Attach(const sim::Persona& p) { return bus_.Attach(p); }
  std::shared_ptr<sim::SimUsbDevice> Attach(const char* name) { return bus_.Attach(Persona(name)); }

  // A store that reads and writes nothing.
  std::unique_ptr<Implcfg> Store(const char16_t* params = nullptr) {
    ImplcfgDefaults d;
    d.skipSources = true;
    return std::make_unique<Implcfg>(u"test", params, d);
  }
  // The record of `pid`; the simulator's own records are registered on the way.
  static const CameraModel* ModelFor(std::uint16_t pid) {
    if (sim::IsSimulatorProductId(pid)) sim::RegisterSimulatorModels();
    return ModelTable().FindByProductId(pid);
  }

  sim::SimUsbBus bus_;
  UsbBus::ScopedBackends backends_{ProcessLibrary().Usb(), {&bus_}};
  platform::VirtualClock clock_{1000};
  platform::ScopedClock scopedClock_{clock_};

 private:
  std::uint32_t savedTrace_;
};

// The requests of a log, as (code, direction IN?) for sequence checks.
struct Req {
  std::uint8_t request;
  bool in;
  std::uint16_t value;
  std::uint16_t index;
  friend bool operator==(const Req&, const Req&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Req& r) {
  return os << "{0x" << std::hex << int(r.request) << (r.in ? " IN" : " OUT") << " v=0x" << r.value << " i=0x"
            << r.index << std::dec << "}";
}
inline std::vector<Req> Requests(const std::vector<sim::RequestRecord>& log) {
  std::vector<Req> out;
  for (const auto& r : log) out.push_back({r.request, r.IsIn(), r.plainValue, r.plainIndex});
  return out;
}

// (register, value) of every 32-bit hardware-register write, joined from its 0x0D and 0x0E
// halves (unmasked as the device saw them).
inline std::vector<std::pair<std::uint16_t, std::uint32_t>> HwWrites(const std::vector<sim::RequestRecord>& log) {
  std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].request == 0x0D && log[i + 1].request == 0x0E && log[i].plainIndex == log[i + 1].plainIndex) {
      out.emplace_back(log[i].plainIndex, (static_cast<std::uint32_t>(log[i].plainValue) << 16) | log[i + 1].plainValue);
      ++i;
    }
  }
  return out;
}

}  // namespace vondra::test
