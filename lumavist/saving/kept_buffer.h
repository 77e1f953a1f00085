// A thread's scratch buffer kept for its next band and file: fresh memory would be faulted in
// and zeroed for every save or open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace lumavist::saving {

// This thread's `Size` bytes kept under `Tag`; null for a request larger than that (rows of an
// extreme width, which get a buffer of their own) or when the memory cannot be had.
template <class Tag, std::size_t Size>
std::uint8_t* ThreadKeptBuffer(std::size_t bytes) {
  if (bytes > Size) return nullptr;
  thread_local std::unique_ptr<std::uint8_t[]> kept;
  if (!kept) kept.reset(new (std::nothrow) std::uint8_t[Size]);
  return kept.get();
}

}  // namespace lumavist::saving
