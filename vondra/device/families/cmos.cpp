/*
 * Sends each register write as one vendor request, masking address and value with the same
 * scrambler word, fetched once.
 */
#include "device/families/cmos.h"

namespace vondra {

std::uint8_t CCmos::ReadRequestCode() { return 0x0A; }
std::uint8_t CCmos::WriteRequestCode() { return 0x0B; }

HRESULT CCmos::WriteReg(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(WriteRequestCode(), static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

}  // namespace vondra
