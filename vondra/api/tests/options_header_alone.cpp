// The option-code header on its own, first and only: a host that wants the codes and the
// model flags needs nothing else on its include path.
#include "vondra/options.h"

#include <cstdint>

// A code is a compile-time constant usable as a case label.
static_assert(VONDRA_OPTION_DEMOSAIC == 18u);
static_assert(VONDRA_OPTION_RAW_BLACKLEVEL == 0x80000015u);
static_assert((VONDRA_OPTION_SEQUENCER_EXPOTIME & VONDRA_OPTION_INDEX_MASK) == 0);
static_assert(VONDRA_FLAG_SENSOR_TEMPERATURE == 0x400ull);

// The answer of the C translation unit of the same test (options_header_c_check.c).
extern "C" int VondraOptionsCheckC(std::uint32_t code);

int VondraOptionsCheckCxx(std::uint32_t code) {
  switch (code) {
    case VONDRA_OPTION_DEMOSAIC:
      return 1;
    case VONDRA_OPTION_RAW_BLACKLEVEL:
      return 2;
    case VONDRA_OPTION_GVCP_LOST:
      return 3;
    default:
      return (code & VONDRA_OPTION_FAMILY_MASK) == VONDRA_OPTION_TIMED_TRIGGER_HIGH ? 4 : 0;
  }
}
