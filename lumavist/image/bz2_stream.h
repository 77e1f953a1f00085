// Reading a bzip2-compressed file as a byte stream, its input taken in chunks of 5,000
// bytes. Reads past the end of the stream, a decompression error or a read error leave
// the reader failed.
#pragma once

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/packed_dib.h"

namespace lumavist::image {

class Bz2Stream {
 public:
  static constexpr std::size_t kInputChunk = 5000;

  explicit Bz2Stream(std::FILE* file);
  ~Bz2Stream();
  Bz2Stream(const Bz2Stream&) = delete;
  Bz2Stream& operator=(const Bz2Stream&) = delete;

  // False when the decompressor could not be made.
  bool ok() const { return ready_; }
  // Reads exactly `size` bytes; false when fewer came.
  bool ReadExactly(void* out, std::size_t size);

 private:
  std::size_t Read(void* out, std::size_t size);
  std::FILE* file_;
  bz_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
  bool failed_ = false;
  char input_[kInputChunk];
};

// Reads `size` bytes into a new block after `prefix` zero bytes. The block grows as the
// bytes arrive, so a header that promises more than the source holds costs no large
// allocation. Null when fewer bytes come or memory runs out (then `outOfMemory` is set).
template <class Source>
PackedDib ReadIntoNewBlock(Source& source, std::size_t prefix, std::uint64_t size, bool* outOfMemory = nullptr) {
  if (outOfMemory) *outOfMemory = false;
  constexpr std::uint64_t kStep = std::uint64_t{1} << 20;
  if (size > SIZE_MAX - prefix) return {};
  const std::size_t total = prefix + static_cast<std::size_t>(size);
  std::size_t capacity = total < prefix + kStep ? total : prefix + static_cast<std::size_t>(kStep);
  if (capacity == 0) return {};
  auto* block = static_cast<std::uint8_t*>(std::calloc(1, capacity));
  if (!block) {
    if (outOfMemory) *outOfMemory = true;
    return {};
  }
  std::size_t filled = prefix;
  while (filled < total) {
    if (filled == capacity) {
      const std::size_t grown = capacity > total / 2 ? total : capacity * 2;
      auto* bigger = static_cast<std::uint8_t*>(std::realloc(block, grown));
      if (!bigger) {
        if (outOfMemory) *outOfMemory = true;
        std::free(block);
        return {};
      }
      block = bigger;
      capacity = grown;
    }
    if (!source.ReadExactly(block + filled, capacity - filled)) {
      std::free(block);
      return {};
    }
    filled = capacity;
  }
  return PackedDib::Adopt(block, total);
}

}  // namespace lumavist::image
