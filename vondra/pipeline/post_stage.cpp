#include "pipeline/post_stage.h"

#include "pipeline/library_services.h"

namespace vondra {

template <class T>
void PL_PostStage(Pipeline<T>&, std::uint8_t*, std::uint16_t*, std::int32_t, std::int32_t, bool) {
  // Mirror, pseudo colour, negative and rotation are not in place yet.
}

template <class T>
void PL_AllocRotateBuffer(Pipeline<T>&) {
  // The rotation that uses the buffer is not in place yet.
}

template <class T>
std::int32_t PL_SetRotate(Pipeline<T>& p, std::int32_t degrees) {
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s: %d", "PL_SetRotate", degrees);
  const std::uint32_t bits = degrees == 90    ? settings_flags::kRotate90
                             : degrees == 180 ? settings_flags::kRotate180
                             : degrees == 270 ? settings_flags::kRotate270
                                              : 0u;
  const std::uint32_t flags = (p.settings.flags & ~settings_flags::kRotateMask) | bits;
  if (flags == p.settings.flags) return 1;
  p.settings.flags = flags;
  return 0;
}

#define VONDRA_POST_INSTANTIATE(T)                                                                            \
  template void PL_PostStage<T>(Pipeline<T>&, std::uint8_t*, std::uint16_t*, std::int32_t, std::int32_t,      \
                                bool);                                                                         \
  template void PL_AllocRotateBuffer<T>(Pipeline<T>&);                                                        \
  template std::int32_t PL_SetRotate<T>(Pipeline<T>&, std::int32_t);

VONDRA_POST_INSTANTIATE(std::uint8_t)
VONDRA_POST_INSTANTIATE(std::uint16_t)
#undef VONDRA_POST_INSTANTIATE

}  // namespace vondra
