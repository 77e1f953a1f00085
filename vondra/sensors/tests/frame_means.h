// The mean sample of each frame a camera delivers through its frame callback, for tests
// whose picture must follow the exposure. Frames already under way when a setting changes
// still show the old one, and how many those are depends on the machine's load: a mean is
// taken once it has settled, not after a fixed number of frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "testsupport/wait.h"
#include "vondra/vondra.h"

namespace vondra {

template <typename Sample>
class FrameMeans {
 public:
  static void V1(const void* image, const VondraImageHeader* header, int, void* ctx) {
    if (!image || !header) return;
    auto* self = static_cast<FrameMeans*>(ctx);
    const auto* s = static_cast<const Sample*>(image);
    const std::size_t n = static_cast<std::size_t>(header->width) * header->height;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += s[i];
    std::lock_guard lock(self->m_);
    self->means_.push_back(n ? sum / static_cast<double>(n) : 0.0);
  }

  // The mean once three frames in a row agree within 0.5 %, the first of them at least
  // `skip` frames on from now; with `unlike` at 0 or above, also unlike that mean (the
  // picture before a change). -1 when no such frames come in time.
  double Settled(std::size_t skip, double unlike = -1) {
    std::size_t from = 0;
    {
      std::lock_guard lock(m_);
      from = means_.size() + skip;
    }
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.005 * std::max(std::abs(a), std::abs(b)); };
    double result = -1;
    testsupport::WaitUntil([&] {
      std::lock_guard lock(m_);
      const std::size_t n = means_.size();
      if (n < from + 3) return false;
      const double a = means_[n - 1], b = means_[n - 2], c = means_[n - 3];
      if (!near(a, b) || !near(b, c) || (unlike >= 0 && near(a, unlike))) return false;
      result = a;
      return true;
    });
    return result;
  }

  std::size_t Count() {
    std::lock_guard lock(m_);
    return means_.size();
  }

 private:
  std::mutex m_;
  std::vector<double> means_;
};

}  // namespace vondra
