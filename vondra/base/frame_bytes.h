// Frame-sized byte vectors (the simulated cameras' frames, encoders' outputs, receive pools)
// advised for huge pages before their first touch, as frame blocks are: a fresh 20-megapixel
// vector otherwise faults in 4 KiB at a time on every frame. The storage is reserved, advised,
// then filled, so it is an ordinary std::vector that any code may copy, compare or move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/heap_tuning.h"

namespace vondra {

// Gives `v` room for `bytes` bytes: fresh advised storage when it has too little (its
// contents are then dropped), else it is left as it is (it was advised when it grew).
inline void ReserveFrameBytes(std::vector<std::uint8_t>& v, std::size_t bytes) {
  if (v.capacity() >= bytes) return;
  std::vector<std::uint8_t>().swap(v);
  v.reserve(bytes);
  platform::AdviseHugePages(v.data(), bytes);
}

// Makes `v` `bytes` bytes of `fill`.
inline void AssignFrameBytes(std::vector<std::uint8_t>& v, std::size_t bytes, std::uint8_t fill = 0) {
  ReserveFrameBytes(v, bytes);
  v.assign(bytes, fill);
}

// `bytes` bytes of `fill` (zeros unless told).
inline std::vector<std::uint8_t> MakeFrameBytes(std::size_t bytes, std::uint8_t fill = 0) {
  std::vector<std::uint8_t> out;
  AssignFrameBytes(out, bytes, fill);
  return out;
}

// A copy of `bytes` bytes from `from`.
inline std::vector<std::uint8_t> CopyFrameBytes(const std::uint8_t* from, std::size_t bytes) {
  std::vector<std::uint8_t> out;
  ReserveFrameBytes(out, bytes);
  out.assign(from, from + bytes);
  return out;
}

inline std::vector<std::uint8_t> CopyFrameBytes(const std::vector<std::uint8_t>& from) {
  return CopyFrameBytes(from.data(), from.size());
}

}  // namespace vondra
