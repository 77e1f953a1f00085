/*
 * Reads the libraries' current switches into a choice that can be edited, then writes an edited
 * choice back through a table of functions. An optional left empty on reading is skipped on
 * writing, so a value that was not offered is not sent later. The typed frame rate is turned into
 * a number in between.
 */
#include "service/developer_settings.h"

#include <cctype>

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
  // Both halves must exist: with a getter alone the dialog would offer a value that OK could not
  // set.
  if (switches.getProcessingIpp && switches.setProcessingIpp) c.processingIpp = switches.getProcessingIpp();
  if (switches.getEngineFrameRate && switches.setEngineFrameRate) c.frameRate = switches.getEngineFrameRate();
  return c;
}

void ApplyDeveloperChoice(const DeveloperChoice& choice, const DeveloperSwitches& switches) {
  if (switches.setProcessingIpp && choice.processingIpp) switches.setProcessingIpp(*choice.processingIpp);
  if (switches.engineFactoryMode) switches.engineFactoryMode(!choice.factoryModeDisabled);
  if (switches.networkPriFlag)
    switches.networkPriFlag(choice.factoryModeDisabled ? 0u : kNetworkFactoryFlag, kNetworkFactoryFlag);
  if (switches.putPrivateFlag) {
    // Each call's mask names one bit, so clearing IPP sends 0 with mask 0x2000 and leaves SIMD to
    // the next call.
    switches.putPrivateFlag(choice.ipp ? kPrivateFlagIpp : 0u, kPrivateFlagIpp);
    switches.putPrivateFlag(choice.simd ? kPrivateFlagSimd : 0u, kPrivateFlagSimd);
  }
  if (switches.setEngineFrameRate && choice.frameRate) switches.setEngineFrameRate(*choice.frameRate);
}

std::uint32_t ParseFrameRateField(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot wrap.
  if (text.empty() || text.size() > 9) return 0;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace lumavist::service
