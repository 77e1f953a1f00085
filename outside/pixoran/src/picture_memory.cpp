/*
 * Hands out picture and scratch memory that is advised for huge pages right after allocation,
 * before anything writes to it. Pictures get this by carrying the advising allocator, which OpenCV
 * calls when the matrix is created; raw blocks and ScratchBlock go through malloc and the same
 * advice.
 */
#include "picture_memory.h"

#include <cstdlib>
#include <new>

#include "platform/heap_tuning.h"

namespace pixoran {
namespace {

// Allocates as OpenCV's own allocator does (its blocks are its to free), then advises.
class AdvisingAllocator final : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, std::size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    cv::UMatData* u = cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data0, step, flags, usage);
    // With data0 set, the pixels are the caller's memory, so only blocks allocated here are
    // advised.
    if (u != nullptr && data0 == nullptr) platform::AdviseHugePages(u->origdata, u->size);
    return u;
  }
  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    return cv::Mat::getStdAllocator()->allocate(data, flags, usage);
  }
  void deallocate(cv::UMatData* data) const override { cv::Mat::getStdAllocator()->deallocate(data); }
};

}  // namespace

cv::MatAllocator* HugePageAllocator() {
  static AdvisingAllocator allocator;
  return &allocator;
}

cv::Mat EmptyPicture() {
  cv::Mat m;
  m.allocator = HugePageAllocator();
  return m;
}

cv::Mat CreatePicture(int rows, int cols, int type) {
  cv::Mat m = EmptyPicture();
  m.create(rows, cols, type);
  return m;
}

cv::Mat ZeroPicture(int rows, int cols, int type) {
  cv::Mat m = CreatePicture(rows, cols, type);
  m.setTo(cv::Scalar::all(0));
  return m;
}

cv::Mat ClonePicture(const cv::Mat& picture) {
  cv::Mat m = EmptyPicture();
  // Copying into a matrix that already carries the allocator makes the new pixels come from it.
  picture.copyTo(m);
  return m;
}

void* AllocateAdvised(std::size_t bytes) {
  // Asking for one byte instead of none leaves null to mean failure only.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) platform::AdviseHugePages(block, bytes);
  return block;
}

ScratchBlock::~ScratchBlock() { std::free(block_); }

void* ScratchBlock::Grow(std::size_t bytes) {
  if (bytes <= bytes_) return block_;
  void* grown = AllocateAdvised(bytes);
  if (grown == nullptr) throw std::bad_alloc();
  if (bytes_ > 0) std::memcpy(grown, block_, bytes_);
  std::memset(static_cast<std::uint8_t*>(grown) + bytes_, 0, bytes - bytes_);
  // Freed only once the contents are copied, so a failed allocation leaves the old block intact;
  // pointers from earlier calls end here.
  std::free(block_);
  block_ = grown;
  bytes_ = bytes;
  return block_;
}

}  // namespace pixoran
