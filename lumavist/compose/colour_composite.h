// The fluorescence colour composite's core: grey or colour images of one scene, each shown
// in the colour of its dye, added with saturation into one RGB image, with per-channel and
// global brightness, contrast and gamma, registration offsets and an automatic best fit.
// No window is needed; the composite dialog drives it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "image/packed_dib.h"

namespace lumavist::compose {

// COLORREF: red in the low byte, then green, then blue. White means no tint.
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::int32_t kNeutralLevel = 50;
// The longest dye name a channel keeps (characters).
inline constexpr std::size_t kMaxChannelDyeName = 201;

struct Levels {
  std::int32_t brightness = kNeutralLevel;
  std::int32_t contrast = kNeutralLevel;
  std::int32_t gamma = kNeutralLevel;
  bool Neutral() const { return brightness == kNeutralLevel && contrast == kNeutralLevel && gamma == kNeutralLevel; }
  bool operator==(const Levels&) const = default;
};

// One source of the composite; list order is mixing and display order.
struct CompositeChannel {
  wxString name;                          // file name of the source, without folder
  const image::PackedDib* image = nullptr;  // borrowed from the window that shows it
  Levels levels;
  bool listed = false;  // in the channel list; otherwise only offered for adding
  std::uint32_t colour = kWhite;
  std::int32_t offsetX = 0;  // pixels, positive to the right
  std::int32_t offsetY = 0;  // rows, positive upwards (rows are stored bottom-up)
  bool background = false;   // the unstained background: white, at most one per composite
  bool visible = true;       // only listed, visible channels are mixed
  double resolution = 0;     // pixels per metre of the source
  bool autoExposure = false;
  std::uint32_t exposureTime = 0;
  std::uint32_t gain = 0;
  wxString dyeName;
  // Live channels: waiting for a capture (the latest live frame stands in for the first
  // such channel), or holding their captured frame (`image` points at it).
  bool pending = false;
  std::shared_ptr<image::PackedDib> captured;
};

// An image the composite can take: 8-bit with the identity grey palette, or 24-bit, or
// three deep samples (bit counts 30, 33, 36, 42, 48).
bool IsCompositeSourceImage(const image::PackedDib* image);

// The levels' look-up table for a sample range of 2^bitsPerSample values (8: 256 entries).
std::vector<std::uint16_t> LevelsTable(const Levels& levels, std::int32_t bitsPerSample);

// Applies the levels in place to `width` x `height` pixels of an image of the composite's
// sample depth: with 8 bits every byte of an 8-bit image or each byte of a 24-bit one, else
// each 16-bit sample. False (nothing changed) for a null or too small image or, with 8
// bits per sample, one that is neither 8- nor 24-bit.
bool ApplyLevels(image::PackedDib* image, std::int32_t width, std::int32_t height, std::int32_t bitsPerSample,
                 const Levels& levels);

// Counts every pixel's luminance (0.587 G + 0.299 R + 0.114 B) into 256 bins; deep samples
// are shifted down to 8 bits. False for a null image or an unsupported bit count.
bool LumaHistogram(const image::PackedDib* image, std::array<std::uint32_t, 256>& bins);

// The levels that stretch the image's 1 % points onto the full range (gamma 50).
Levels BestFitLevels(const image::PackedDib* image);

class ColourComposite {
 public:
  // Empties the composite: no channels, no output, levels and offsets neutral.
  void Clear();

  // The source rules: the first source fixes size and depth; a further one needs the same
  // size and either the same bit count or neither bit count deep.
  bool Accepts(const image::PackedDib& image) const;
  // Adds an accepted source as an unlisted, visible, white channel; false when refused.
  bool AddSource(const wxString& name, const image::PackedDib* image, double resolution);
  // A composite of live frames: the live picture's size, 8 bits a sample, 24-bit output.
  void SetLiveSize(std::int32_t width, std::int32_t height);
  // Allocates the output for the size and depth the sources fixed (zeroed); false without one.
  bool AllocateOutput();

  // Rebuilds the output from every listed, visible channel; the global levels follow unless
  // a best fit is measuring. The first pending channel mixes `liveFrame` (if any); further
  // pending channels contribute nothing.
  void Recompute(const image::PackedDib* liveFrame = nullptr);
  // Adds one channel into the output; false when it contributed nothing it should have
  // (no image, a source that no longer fits, no memory for the levels copy).
  bool MixChannel(const CompositeChannel& channel);
  // Best fit of the whole: measures the plain mix, sets the global levels and recomputes.
  void BestFitAll();
  // The selected channel's image as a copy with its levels applied (not its colour or
  // offsets); null when the channel has no image.
  image::PackedDib ExportChannel(std::size_t index) const;

  std::vector<CompositeChannel> channels;
  image::PackedDib output;
  Levels global;
  std::int32_t globalOffsetX = 0;
  std::int32_t globalOffsetY = 0;
  bool bestFitPending = false;
  double resolution = 0;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t BitsPerSample() const { return bitsPerSample_; }
  std::uint16_t OutputBitCount() const { return bitsPerSample_ == 8 ? 24 : 48; }
  bool HasBackground() const;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t bitsPerSample_ = 8;
  std::uint16_t firstBitCount_ = 0;  // 0 until the first source
};

}  // namespace lumavist::compose
