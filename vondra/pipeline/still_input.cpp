#include "pipeline/still_input.h"

namespace vondra {

// Stills, conversions and the grab-time defect correction are not in place yet: the
// buffers are left as they are.

bool PL_ProcessStill(Pipeline<std::uint8_t>&, std::uint8_t*, std::uint8_t*, std::uint8_t, std::int32_t,
                     std::int32_t) {
  return true;
}

bool PL_ProcessStill(Pipeline<std::uint16_t>&, std::uint16_t*, void*, std::uint8_t, std::int32_t, std::int32_t) {
  return true;
}

template <class T>
void PL_CorrectDefects(Pipeline<T>&, const DefectTable*, std::int32_t, std::int32_t, T*, const Rect32*) {}

void VuyyToRgb24(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) {}
void UyvyToRgb24(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) {}
void YuyvToRgb24(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) {}

void CopyRoiRows(std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t, std::uint32_t, std::uint32_t) {}

std::uint32_t ImageBytes8(std::int32_t, std::int32_t, std::uint8_t) { return 0; }
std::uint32_t ImageBytes16(std::int32_t, std::int32_t, std::uint8_t) { return 0; }

template void PL_CorrectDefects<std::uint8_t>(Pipeline<std::uint8_t>&, const DefectTable*, std::int32_t,
                                              std::int32_t, std::uint8_t*, const Rect32*);
template void PL_CorrectDefects<std::uint16_t>(Pipeline<std::uint16_t>&, const DefectTable*, std::int32_t,
                                               std::int32_t, std::uint16_t*, const Rect32*);

}  // namespace vondra
