// A double-ended queue on one ring of storage: pushes and pops at both ends reuse the
// ring, so a queue that cycles a fixed set of items (buffer pools) allocates only while
// it grows past its largest size so far, never per item as a chunked deque does.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace vondra {

template <class T>
class RingQueue {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() { head_ = size_ = 0; }

  T& front() { return slots_[head_]; }
  const T& front() const { return slots_[head_]; }
  T& back() { return slots_[Index(size_ - 1)]; }
  const T& back() const { return slots_[Index(size_ - 1)]; }

  void push_back(const T& item) {
    Grow();
    slots_[Index(size_)] = item;
    ++size_;
  }
  void push_front(const T& item) {
    Grow();
    head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
    slots_[head_] = item;
    ++size_;
  }
  void pop_front() {
    head_ = Index(1);
    --size_;
  }
  void pop_back() { --size_; }

  template <class Q, class V>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = V*;
    using reference = V&;
    Iter(Q* queue, std::size_t at) : queue_(queue), at_(at) {}
    V& operator*() const { return queue_->slots_[queue_->Index(at_)]; }
    V* operator->() const { return &**this; }
    Iter& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iter& other) const { return at_ == other.at_; }
    bool operator!=(const Iter& other) const { return at_ != other.at_; }

   private:
    Q* queue_;
    std::size_t at_;
  };
  using iterator = Iter<RingQueue, T>;
  using const_iterator = Iter<const RingQueue, const T>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::size_t Index(std::size_t offset) const {
    const std::size_t i = head_ + offset;
    return i >= slots_.size() ? i - slots_.size() : i;
  }
  // A full ring doubles, its items laid out from slot 0 again.
  void Grow() {
    if (size_ < slots_.size()) return;
    std::vector<T> next(slots_.empty() ? 8 : 2 * slots_.size());
    for (std::size_t i = 0; i < size_; ++i) next[i] = std::move(slots_[Index(i)]);
    slots_ = std::move(next);
    head_ = 0;
  }

  std::vector<T> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vondra
