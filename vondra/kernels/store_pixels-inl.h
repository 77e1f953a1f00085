// Vector stores of whole pixels shared by the demosaic kernels; included by each kernel
// source once per vector target (after hwy/highway.h), as the vector library's own
// per-target headers are.
#if defined(VONDRA_KERNELS_STORE_PIXELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VONDRA_KERNELS_STORE_PIXELS_INL_H_
#undef VONDRA_KERNELS_STORE_PIXELS_INL_H_
#else
#define VONDRA_KERNELS_STORE_PIXELS_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {

// Samples 0, 1 and 2 of Lanes(d) pixels of `ch` samples (3 or 4) from px on; a fourth
// sample is put back as it was.
template <class D>
HWY_INLINE void StorePixels3(D d, hwy::HWY_NAMESPACE::Vec<D> s0, hwy::HWY_NAMESPACE::Vec<D> s1,
                             hwy::HWY_NAMESPACE::Vec<D> s2, std::uint32_t ch, hwy::HWY_NAMESPACE::TFromD<D>* px) {
  namespace hn = hwy::HWY_NAMESPACE;
  if (ch == 3) {
    hn::StoreInterleaved3(s0, s1, s2, d, px);
  } else {
    hn::Vec<D> o0, o1, o2, o3;
    hn::LoadInterleaved4(d, px, o0, o1, o2, o3);
    hn::StoreInterleaved4(s0, s1, s2, o3, d, px);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#endif  // VONDRA_KERNELS_STORE_PIXELS_INL_H_
