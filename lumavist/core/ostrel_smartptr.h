// Objects shared between threads, kept alive by an intrusive atomic reference count.
//
// A new object starts at 0 references; whoever takes the count from 1 to 0 destroys it
// through the virtual destructor, on whichever thread that happens.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace lumavist::core {

class ostrel_smartptr_mtbase {
 public:
  virtual ~ostrel_smartptr_mtbase() = default;

  void add_ref() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the object.
  void release() const noexcept {
    // acq_rel: every write made under other references happens-before the destructor.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  std::int32_t ref_count() const noexcept { return refs_.load(std::memory_order_acquire); }

 protected:
  ostrel_smartptr_mtbase() = default;
  ostrel_smartptr_mtbase(const ostrel_smartptr_mtbase&) = delete;
  ostrel_smartptr_mtbase& operator=(const ostrel_smartptr_mtbase&) = delete;

 private:
  mutable std::atomic<std::int32_t> refs_{0};
};

// A reference that owns one count of a T derived from ostrel_smartptr_mtbase.
template <class T>
class ostrel_smartptr {
 public:
  ostrel_smartptr() noexcept = default;
  ostrel_smartptr(std::nullptr_t) noexcept {}
  explicit ostrel_smartptr(T* p) noexcept : p_(p) {
    if (p_) p_->add_ref();
  }
  ostrel_smartptr(const ostrel_smartptr& o) noexcept : ostrel_smartptr(o.p_) {}
  ostrel_smartptr(ostrel_smartptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  ostrel_smartptr(const ostrel_smartptr<U>& o) noexcept : ostrel_smartptr(o.get()) {}
  template <class U>
  ostrel_smartptr(ostrel_smartptr<U>&& o) noexcept : p_(o.detach()) {}
  ~ostrel_smartptr() { reset(); }

  ostrel_smartptr& operator=(ostrel_smartptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->release();
  }
  // Gives up the count without releasing it.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
ostrel_smartptr<T> ostrel_make(Args&&... args) {
  return ostrel_smartptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace lumavist::core
