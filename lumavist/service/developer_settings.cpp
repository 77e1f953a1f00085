#include "service/developer_settings.h"

#include "service/service_requests.h"

namespace lumavist::service {

DeveloperChoice CurrentDeveloperChoice(bool factoryModeDisabled, const DeveloperSwitches& switches) {
  DeveloperChoice c;
  c.factoryModeDisabled = factoryModeDisabled;
  if (switches.getPrivateFlag) {
    const std::uint32_t flags = switches.getPrivateFlag();
    c.ipp = (flags & kPrivateFlagIpp) != 0;
    c.simd = (flags & kPrivateFlagSimd) != 0;
  }
  return c;
}

void ApplyDeveloperChoice(const DeveloperChoice& choice, const DeveloperSwitches& switches) {
  if (switches.networkPriFlag)
    switches.networkPriFlag(choice.factoryModeDisabled ? 0u : kNetworkFactoryFlag, kNetworkFactoryFlag);
  if (switches.putPrivateFlag) {
    switches.putPrivateFlag(choice.ipp ? kPrivateFlagIpp : 0u, kPrivateFlagIpp);
    switches.putPrivateFlag(choice.simd ? kPrivateFlagSimd : 0u, kPrivateFlagSimd);
  }
}

}  // namespace lumavist::service
