// Helpers shared by the kernel tests: running a body once per compiled Highway target,
// and deterministic pseudo-random fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace vondra::kernels::test {

// Runs body() with the dispatchers forced to each target this build generated and the
// processor supports, then restores normal dispatch.
template <class Body>
void ForEachTarget(Body body) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(std::string("target ") + hwy::TargetName(target));
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 16);
  }
  template <typename T>
  void Fill(T* p, size_t n, uint32_t mask = ~0u) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<T>(Next() & mask);
  }

 private:
  uint64_t state_;
};

}  // namespace vondra::kernels::test
