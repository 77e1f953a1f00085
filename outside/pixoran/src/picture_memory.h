// Memory for whole pictures and picture-sized scratch, advised for huge pages before its
// first touch: a fresh 20-megapixel float picture otherwise faults in 4 KiB at a time, some
// 20,000 faults each time an operation makes one. Blocks under two huge pages are left as
// the heap gives them. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>

namespace pixoran {

// OpenCV's own allocator, whose blocks are advised once allocated. A matrix that carries it
// passes it on to the pictures OpenCV makes into it (any output argument) and to its copies.
cv::MatAllocator* HugePageAllocator();

// An empty picture whose memory, once an operation makes it, is advised.
cv::Mat EmptyPicture();
// A picture of that size and type, contents undefined.
cv::Mat CreatePicture(int rows, int cols, int type);
inline cv::Mat CreatePicture(cv::Size size, int type) { return CreatePicture(size.height, size.width, type); }
// The same, zeroed.
cv::Mat ZeroPicture(int rows, int cols, int type);
inline cv::Mat ZeroPicture(cv::Size size, int type) { return ZeroPicture(size.height, size.width, type); }
// A deep copy of `picture` in advised memory.
cv::Mat ClonePicture(const cv::Mat& picture);

// Raw bytes from the heap, advised when large; nullptr when there is no memory.
void* AllocateAdvised(std::size_t bytes);

// A block of scratch that only grows: zeroed where it grows, contents kept up to the old
// size (as a vector's resize does). Owned; freed with it.
class ScratchBlock {
 public:
  ScratchBlock() = default;
  ~ScratchBlock();
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;

  // At least `bytes` bytes; throws std::bad_alloc.
  void* Grow(std::size_t bytes);
  std::size_t Size() const { return bytes_; }

 private:
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace pixoran
