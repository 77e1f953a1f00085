#include "pipeline/level_range.h"

namespace vondra {

// The level-range tables are not built yet; the stage changes no sample.

template <class T>
void PL_LevelRangeLut(Pipeline<T>&) {}

template <class T>
void PL_LevelRangeLutBgr(Pipeline<T>&) {}

template <class T>
void LevelRangeStage(Pipeline<T>&, T*, std::int32_t, std::uint32_t, std::uint32_t, bool) {}

#define VONDRA_LEVEL_INSTANTIATE(T)                                                                         \
  template void PL_LevelRangeLut<T>(Pipeline<T>&);                                                          \
  template void PL_LevelRangeLutBgr<T>(Pipeline<T>&);                                                       \
  template void LevelRangeStage<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t, std::uint32_t, bool);

VONDRA_LEVEL_INSTANTIATE(std::uint8_t)
VONDRA_LEVEL_INSTANTIATE(std::uint16_t)
#undef VONDRA_LEVEL_INSTANTIATE

}  // namespace vondra
