/*
 * Hands callers the same counting defaults record, built on first use.
 */
#include "services/counting.h"

namespace lumavist::services {

settings::CountDefaults& CountGlobalDefaults() {
  static settings::CountDefaults defaults;
  return defaults;
}

}  // namespace lumavist::services
