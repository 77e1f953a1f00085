#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumavist::saving {

#if defined(__x86_64__)
// Byte j of channel c's sixteen (0 blue, 1 green, 2 red) comes from byte mask[c][k][j] of the
// k-th sixteen of 48 bytes of interleaved pixels (0x80: none); `swapped` turns two-byte samples
// big-endian, as a FITS file holds them.
using SplitMasks = std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3>;
constexpr SplitMasks MakeSplitMasks(std::size_t sampleBytes, bool swapped) {
  SplitMasks m{};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t j = 0; j < 16; ++j) {
        const std::size_t byte = swapped ? sampleBytes - 1 - j % sampleBytes : j % sampleBytes;
        const std::size_t at = (3 * (j / sampleBytes) + c) * sampleBytes + byte;
        m[c][k][j] = at / 16 == k ? static_cast<std::uint8_t>(at % 16) : 0x80;
      }
    }
  }
  return m;
}

// The split's inverse: byte j of the k-th sixteen of 48 bytes of interleaved pixels comes from
// byte mask[k][c][j] of channel c's sixteen (0x80: none).
using MergeMasks = SplitMasks;
constexpr MergeMasks MakeMergeMasks(std::size_t sampleBytes) {
  const SplitMasks split = MakeSplitMasks(sampleBytes, false);
  MergeMasks m{};
  for (auto& vector : m) {
    for (auto& channel : vector) channel.fill(0x80);
  }
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t j = 0; j < 16; ++j) {
        if (split[c][k][j] != 0x80) m[k][c][split[c][k][j]] = static_cast<std::uint8_t>(j);
      }
    }
  }
  return m;
}

// Whether the processor runs the SSSE3 shuffles of the FITS row kernels.
inline bool ProcessorHasSsse3() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}

// Whether it runs the 64-byte byte permutes (AVX-512 VBMI) of the wide steps.
inline bool ProcessorHasAvx512Vbmi() {
  static const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return vbmi;
}
#endif

}  // namespace lumavist::saving
