// Which open images a stitch or an HDR merge uses: the candidates among the open views, and
// the Available/Selected lists of the image page and the HDR dialog, without their windows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::compose {

// What the candidate rule reads of one open view.
struct ViewFacts {
  const image::PackedDib* image = nullptr;  // null when the view holds none
  bool captured = false;                    // a capture with no file of its own
  double resolution = 0;                    // pixels per metre
};

struct Candidates {
  std::vector<std::size_t> views;  // indices into the facts, in order
  bool captured = false;           // every candidate is a capture
  double resolution = 0;           // the candidates' resolution when all agree, else 0
};

// The first view whose image has 8, 24, 30, 33, 36, 42 or 48 bits fixes the depth; later
// views are candidates only with exactly that bit count.
Candidates SelectCandidates(const std::vector<ViewFacts>& views);

struct PickEntry {
  std::string title;
  const image::PackedDib* image = nullptr;
  double resolution = 0;
};

class ImagePicks {
 public:
  // `sameSize`: the HDR dialog's rule that every selected image has the first one's size;
  // `repeats`: the mosaic's, where one image may be chosen more than once.
  ImagePicks(std::vector<PickEntry> available, bool sameSize, bool repeats = false)
      : available_(std::move(available)), sameSize_(sameSize), repeats_(repeats) {}

  // Adds the available entries at `indices` in order, each image once unless repeats are
  // allowed. With the size rule
  // the first added fixes the size and adding stops at the first image of another size,
  // whose title is returned.
  std::optional<std::string> Add(const std::vector<std::size_t>& indices);
  std::optional<std::string> AddAll();
  // Removes the selected entries at `indices`.
  void Remove(std::vector<std::size_t> indices);
  void Clear() { selected_.clear(); }

  const std::vector<PickEntry>& Available() const { return available_; }
  const std::vector<PickEntry>& Selected() const { return selected_; }

 private:
  std::vector<PickEntry> available_;
  std::vector<PickEntry> selected_;
  bool sameSize_;
  bool repeats_;
};

}  // namespace lumavist::compose
