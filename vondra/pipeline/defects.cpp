#include "pipeline/defects.h"

#include "pipeline/library_services.h"

namespace vondra {

template <class T>
DefectCacheEntry& CalDefect(Pipeline<T>&, DefectCacheEntry& entry, const DefectTable&, std::int32_t, std::int32_t,
                            const Rect32*) {
  // Entries are not prepared yet: the entry stays as it is (empty after a clear).
  return entry;
}

template <class T>
void PL_DefectClear(Pipeline<T>& p) {
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s", "PL_DefectClear");
  for (auto& array : p.defectCache) {
    for (DefectCacheEntry& entry : array) entry = DefectCacheEntry{};
  }
}

template <class T>
void PL_SetDefectEnable(Pipeline<T>& p, std::uint32_t value) {
  const std::uint8_t on = static_cast<std::uint8_t>(value & 0xFF);
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s: %d", "PL_SetDefectEnable", on);
  LockedSettings locked(p);
  if (on != 0) {
    locked->flags |= settings_flags::kStaticDefect;
  } else {
    locked->flags &= ~settings_flags::kStaticDefect;
  }
}

template <class T>
HRESULT PL_SetDynamicDefect(Pipeline<T>& p, std::uint16_t t1, std::uint16_t t2) {
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %hu, %hu", "PL_SetDynamicDefect", t1, t2);
  }
  if (t1 > 100 || t2 > 100) return E_INVALIDARG;
  LockedSettings locked(p);
  if (t1 == locked->defectT1 && t2 == locked->defectT2) return S_FALSE;
  locked->defectT1 = static_cast<std::uint8_t>(t1);
  locked->defectT2 = static_cast<std::uint8_t>(t2);
  return S_OK;
}

// Hot-pixel search and the dynamic defect stages do not change frames yet.
template <class T>
void FindHotPixels(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void FixHotPixels(Pipeline<T>&, T*, std::int32_t) {}
template <class T>
void DynamicDefect(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
template <class T>
void DynamicDefectRgb(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
template <class T>
void DynamicDefectMono(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}

#define VONDRA_DEFECT_INSTANTIATE(T)                                                                           \
  template DefectCacheEntry& CalDefect<T>(Pipeline<T>&, DefectCacheEntry&, const DefectTable&, std::int32_t,   \
                                          std::int32_t, const Rect32*);                                        \
  template void PL_DefectClear<T>(Pipeline<T>&);                                                               \
  template void PL_SetDefectEnable<T>(Pipeline<T>&, std::uint32_t);                                            \
  template HRESULT PL_SetDynamicDefect<T>(Pipeline<T>&, std::uint16_t, std::uint16_t);                         \
  template void FindHotPixels<T>(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t);            \
  template void FixHotPixels<T>(Pipeline<T>&, T*, std::int32_t);                                               \
  template void DynamicDefect<T>(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);                \
  template void DynamicDefectRgb<T>(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);             \
  template void DynamicDefectMono<T>(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);

VONDRA_DEFECT_INSTANTIATE(std::uint8_t)
VONDRA_DEFECT_INSTANTIATE(std::uint16_t)
#undef VONDRA_DEFECT_INSTANTIATE

}  // namespace vondra
