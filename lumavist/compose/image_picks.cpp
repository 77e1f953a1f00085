/*
 * Finds which open views can be combined and keeps the list of picked images. SelectCandidates
 * returns indices into the facts it was given. ImagePicks copies entries from its available list
 * to its selected one, so a picked entry stays available. Entries hold plain image pointers, so
 * the images must outlive their use here.
 */
#include "compose/image_picks.h"

#include <algorithm>
#include <cmath>

namespace lumavist::compose {
namespace {

bool FixesDepth(std::uint32_t bits) {
  return bits == 8 || bits == 24 || bits == 30 || bits == 33 || bits == 36 || bits == 42 || bits == 48;
}

}  // namespace

// Views of 32, 24, 8 and 24 bits give indices 1 and 3: 32 cannot fix the depth, 24 does, and 8
// then fails to match.
Candidates SelectCandidates(const std::vector<ViewFacts>& views) {
  Candidates out;
  int depth = -1;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const image::PackedDib* image = views[i].image;
    if (!image || !*image) continue;
    const std::uint32_t bits = image->Header().biBitCount;
    if (depth < 0) {
      if (!FixesDepth(bits)) continue;
      depth = static_cast<int>(bits);
    } else if (static_cast<int>(bits) != depth) {
      continue;
    }
    out.views.push_back(i);
  }
  // all_of is true for an empty range, so without this return an empty result would count as
  // captured.
  if (out.views.empty()) return out;
  out.captured = std::all_of(out.views.begin(), out.views.end(), [&](std::size_t i) { return views[i].captured; });
  out.resolution = views[out.views.front()].resolution;
  for (const std::size_t i : out.views)
    if (views[i].resolution != out.resolution) out.resolution = 0;
  return out;
}

std::optional<std::string> ImagePicks::Add(const std::vector<std::size_t>& indices) {
  for (const std::size_t index : indices) {
    if (index >= available_.size()) continue;
    const PickEntry& entry = available_[index];
    // Entries added before a mismatch stay selected. Heights are compared without their sign,
    // which only tells the row order.
    if (sameSize_ && !selected_.empty() && entry.image && selected_.front().image) {
      const image::BitmapInfoHeader first = selected_.front().image->Header(), h = entry.image->Header();
      if (h.biWidth != first.biWidth || std::abs(h.biHeight) != std::abs(first.biHeight)) return entry.title;
    }
    const bool already = !repeats_ && std::any_of(selected_.begin(), selected_.end(),
                                     [&](const PickEntry& e) { return e.image == entry.image; });
    if (!already) selected_.push_back(entry);
  }
  return std::nullopt;
}

std::optional<std::string> ImagePicks::AddAll() {
  std::vector<std::size_t> all(available_.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return Add(all);
}

void ImagePicks::Remove(std::vector<std::size_t> indices) {
  // Highest index first, so an erase does not shift the entries still to be removed.
  std::sort(indices.rbegin(), indices.rend());
  for (const std::size_t i : indices)
    if (i < selected_.size()) selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace lumavist::compose
