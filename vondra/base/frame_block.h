// Blocks that hold frames and images: aligned to 256 bytes so that vector kernels may load
// whole lines from a row's start, a whole number of such lines long, and advised for huge
// pages (a fresh frame-sized block otherwise faults in 4 KiB at a time). Freed with std::free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/heap_tuning.h"

namespace vondra {

inline constexpr std::size_t kFrameBlockAlignment = 256;

// A block of at least `bytes` bytes (one line for 0), contents undefined; nullptr when there
// is no memory or the size cannot be rounded up.
inline std::uint8_t* AllocateFrameBlock(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(-1) - kFrameBlockAlignment) return nullptr;
  const std::size_t size =
      bytes == 0 ? kFrameBlockAlignment : (bytes + kFrameBlockAlignment - 1) / kFrameBlockAlignment * kFrameBlockAlignment;
  void* block = std::aligned_alloc(kFrameBlockAlignment, size);
  platform::AdviseHugePages(block, size);
  return static_cast<std::uint8_t*>(block);
}

}  // namespace vondra
