// The VONDRA_SIMULATE text: entries, counts and every option applied to its persona.
#include <string_view>

#include "sim/sim_personas.h"
#include "config/simulate_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto spec = vondra::sim::ParseSimulateSpec(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& entry : spec.entries) {
    // The parser must only return counts from 1 to 16; anything else stops the run.
    if (entry.count < 1 || entry.count > 16) __builtin_trap();
    auto persona = vondra::sim::UsbPersona(entry.kind);
    // A kind without a persona is skipped along with its options.
    if (!persona) continue;
    std::string why;
    // Options act in order on one persona, so a later one meets the changes of those before it.
    for (const auto& option : entry.options) vondra::sim::ApplyPersonaOption(*persona, option, &why);
  }
  return 0;
}
