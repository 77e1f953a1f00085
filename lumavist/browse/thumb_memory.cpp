#include "browse/thumb_memory.h"

namespace lumavist::browse {

void ThumbLru::Use(std::uint64_t serial) {
  if (const auto it = where_.find(serial); it != where_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  order_.push_front(serial);
  where_[serial] = order_.begin();
}

void ThumbLru::Forget(std::uint64_t serial) {
  if (const auto it = where_.find(serial); it != where_.end()) {
    order_.erase(it->second);
    where_.erase(it);
  }
}

void ThumbLru::Clear() {
  order_.clear();
  where_.clear();
}

std::vector<std::uint64_t> ThumbLru::TakeOverflow(const std::function<bool(std::uint64_t)>& keep) {
  std::vector<std::uint64_t> out;
  // Each serial is looked at once at most: kept ones go to the front and are not met again.
  for (std::size_t looked = 0, n = order_.size(); order_.size() > limit_ && looked < n; ++looked) {
    const std::uint64_t serial = order_.back();
    if (keep && keep(serial)) {
      order_.splice(order_.begin(), order_, std::prev(order_.end()));
      continue;
    }
    order_.pop_back();
    where_.erase(serial);
    out.push_back(serial);
  }
  return out;
}

void DropThumbPixels(BrowseEntry& entry) {
  // Swapped out, so the memory itself goes, not only the size.
  std::vector<std::uint8_t>().swap(entry.thumbs.large.bits);
  std::vector<std::uint8_t>().swap(entry.thumbs.small.bits);
  entry.flags |= kEntryEvicted;
}

bool HoldsThumbPixels(const BrowseEntry& entry) {
  return !entry.thumbs.large.bits.empty() || !entry.thumbs.small.bits.empty();
}

}  // namespace lumavist::browse
