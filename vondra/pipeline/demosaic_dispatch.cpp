#include "pipeline/demosaic_dispatch.h"

namespace vondra {

template <class T>
void Demosaic(Pipeline<T>&, bool, std::uint8_t, const std::uint8_t[16], std::uint8_t, std::int32_t, std::int32_t,
              const T*, T*) {
  // No demosaic method is in place yet; the output is left as it is.
}

template void Demosaic<std::uint8_t>(Pipeline<std::uint8_t>&, bool, std::uint8_t, const std::uint8_t[16],
                                     std::uint8_t, std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t*);
template void Demosaic<std::uint16_t>(Pipeline<std::uint16_t>&, bool, std::uint8_t, const std::uint8_t[16],
                                      std::uint8_t, std::int32_t, std::int32_t, const std::uint16_t*,
                                      std::uint16_t*);

}  // namespace vondra
