#include "pipeline/frame_stages.h"

namespace vondra {

// The statistics, notification and marker stages are not in place yet.

template <class T>
bool AwbDue(Pipeline<T>&) {
  return false;
}

template <class T>
void NotifyWhiteBalance(Pipeline<T>&) {}

template <class T>
void FrameHistograms(Pipeline<T>&, bool, const T*, std::int32_t, std::uint32_t, bool, std::uint32_t (*)[256]) {}

template <class T>
void SumBandHistograms(Pipeline<T>&) {}

void ImportHardwareHistogram(const std::uint8_t*, float (*)[256]) {}

template <class T>
void OutputHistogram(Pipeline<T>&, const T*, std::int32_t, std::int32_t, bool, OutputHistogramCallback, void*) {}

template <class T>
void BlinkAeRect(Pipeline<T>&, T*) {}

template <class T>
void GreyToOutput(Pipeline<T>&, bool, std::int32_t, std::int32_t, const T*, void*) {}

#define VONDRA_STAGES_INSTANTIATE(T)                                                                            \
  template bool AwbDue<T>(Pipeline<T>&);                                                                        \
  template void NotifyWhiteBalance<T>(Pipeline<T>&);                                                            \
  template void FrameHistograms<T>(Pipeline<T>&, bool, const T*, std::int32_t, std::uint32_t, bool,            \
                                   std::uint32_t (*)[256]);                                                     \
  template void SumBandHistograms<T>(Pipeline<T>&);                                                             \
  template void OutputHistogram<T>(Pipeline<T>&, const T*, std::int32_t, std::int32_t, bool,                   \
                                   OutputHistogramCallback, void*);                                             \
  template void BlinkAeRect<T>(Pipeline<T>&, T*);                                                               \
  template void GreyToOutput<T>(Pipeline<T>&, bool, std::int32_t, std::int32_t, const T*, void*);

VONDRA_STAGES_INSTANTIATE(std::uint8_t)
VONDRA_STAGES_INSTANTIATE(std::uint16_t)
#undef VONDRA_STAGES_INSTANTIATE

}  // namespace vondra
