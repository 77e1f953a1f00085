// The bound on thumbnail pixels held in memory: a folder of 100,000 pictures keeps the
// pixels of the most recently shown ones only. Entries beyond the bound keep their image
// facts (size, bits: sorting and the status texts need them) and lose their pixels, which
// the disk cache serves again when they are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "browse/browse_list.h"

namespace lumavist::browse {

// Entries whose thumbnails were made and are held at most, unless more are visible at once.
inline constexpr std::size_t kHeldThumbnails = 1000;

// Least recently used order of the entries (by serial) whose pixels are held.
class ThumbLru {
 public:
  explicit ThumbLru(std::size_t limit) : limit_(limit) {}
  void SetLimit(std::size_t limit) { limit_ = limit; }
  std::size_t Limit() const { return limit_; }
  std::size_t Size() const { return order_.size(); }
  // The entry's pixels were made or shown: it becomes the most recent.
  void Use(std::uint64_t serial);
  void Forget(std::uint64_t serial);
  void Clear();
  // Takes the least recent serials out until at most the limit remain; serials that `keep`
  // names (the visible ones) become the most recent instead and stay.
  std::vector<std::uint64_t> TakeOverflow(const std::function<bool(std::uint64_t)>& keep);

 private:
  std::size_t limit_;
  std::list<std::uint64_t> order_;  // most recent first
  std::unordered_map<std::uint64_t, std::list<std::uint64_t>::iterator> where_;
};

// Frees the entry's pixels and marks it kEntryEvicted; its image facts stay, it stays done.
void DropThumbPixels(BrowseEntry& entry);
// Whether the entry holds thumbnail pixels.
bool HoldsThumbPixels(const BrowseEntry& entry);

}  // namespace lumavist::browse
