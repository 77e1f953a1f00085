/* The option-code header compiled as C, alone: the codes are usable as case labels. */
#include <stdint.h>

#include "vondra/options.h"

_Static_assert(VONDRA_OPTION_DEMOSAIC == 18u, "demosaic");
_Static_assert(VONDRA_OPTION_GVCP_LOST == 0x1008u, "gvcp lost");
_Static_assert(VONDRA_FLAG_GIGE == 0x1E00000000000ull, "network transports");

int VondraOptionsCheckC(uint32_t code) {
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
