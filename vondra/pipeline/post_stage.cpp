/*
 * Finishes output images in place. PL_PostStage decides whether its two pointers stand for one
 * 16-bit image or up to two separate ones, and FinishImage runs the steps on each with that
 * image's sample type S, which can differ from the pipeline's T. Flags and palette are read from
 * p.frame, while PL_SetRotate edits the settings through LockedSettings. Quarter turns share
 * p.rotateBuffer, which RotateScratch makes or grows on demand.
 */
#include "pipeline/post_stage.h"

#include <algorithm>
#include <new>

#include "kernels/pixel_kernels.h"
#include "pipeline/library_services.h"
#include "pipeline/pseudo_color.h"
#include "pipeline/rotate_mirror.h"

namespace vondra {
namespace {

// An 8-bit pipeline gets false even for these kinds, so its two images are finished one by one.
template <class T>
bool WideOutputKind(const Pipeline<T>& p) {
  return sizeof(T) == 2 &&
         (p.outputKind == kOutputRgb48 || p.outputKind == kOutputGrey16 || p.outputKind == kOutputRgb64);
}

// The scratch of a quarter turn of this image. The buffer is made once for the largest
// frame; an image beyond that (a caller's oversized still) grows it rather than being
// copied past its end.
template <class T, class S>
S* RotateScratch(Pipeline<T>& p, std::uint32_t w, std::uint32_t rows) {
  PL_AllocRotateBuffer(p);
  // Sized by S, not T: a 16-bit image of the 8-bit pipeline takes twice the bytes per sample that
  // PL_AllocRotateBuffer reckons with.
  const std::size_t need = RotateScratchBytes<S>(w, rows, p.channels);
  if (p.rotateBuffer.size() < need) {
    try {
      p.rotateBuffer.Allocate(need);
    } catch (const std::bad_alloc&) {
      p.rotateBuffer.Release();
    }
  }
  // Covers a failed first allocation as well as a failed growth; on null, FinishImage leaves the
  // image unturned.
  if (p.rotateBuffer.size() < need) {
    if (p.services->Wants(kTraceErrorClass)) {
      p.services->Printf("%s: no rotation buffer, %u x %u", "PL_PostStage", w, rows);
    }
    return nullptr;
  }
  return reinterpret_cast<S*>(p.rotateBuffer.data());
}

// Pseudo colour from the frame's palette snapshot: the grey level of grey output, the
// luma of colour output. 16-bit images need the palette of the 16-bit pipeline.
template <class T, class S>
void PseudoColour(const Pipeline<T>& p, S* image, std::uint32_t w, std::uint32_t rows, bool grey) {
  const PseudoTables* tables = p.frame.pseudo.get();
  if (tables == nullptr || !tables->pseudoOn || p.channels <= 1) return;
  PseudoPalette<S> palette;
  std::uint32_t maxIndex;
  if constexpr (sizeof(S) == 1) {
    const auto& t = tables->pseudoLut8;
    palette = {t[0], t[1], t[2]};
    maxIndex = 255;
  } else {
    const auto& t = tables->pseudoLut16;
    // PL_UpdatePseudo fills these only in a 16-bit pipeline, so a 16-bit image of the 8-bit
    // pipeline keeps its colours.
    if (t[0].empty()) return;
    palette = {t[0], t[1], t[2]};
    maxIndex = static_cast<std::uint32_t>(t[0].size() - 1);
  }
  const bool bgr = p.bgr != 0;
  if (grey) {
    PseudoColorMono(w, rows, image, p.channels, bgr, palette);
  } else {
    PseudoColorRgb(w, rows, image, p.channels, bgr, palette, std::span<const double>(p.lumaR),
                   std::span<const double>(p.lumaG), std::span<const double>(p.lumaB), maxIndex);
  }
}

// The order matters. Negative follows pseudo colour, so it inverts the palette's colours instead
// of the level that selects them. Rotation is last because a quarter turn swaps width and rows,
// and the steps before it all work on w x rows.
template <class T, class S>
void FinishImage(Pipeline<T>& p, S* image, std::uint32_t w, std::uint32_t rows, bool grey) {
  const std::uint32_t channels = p.channels;
  const PipelineSettings& s = p.frame.settings;
  MirrorIpp<S>(static_cast<std::uint8_t>(s.mirrorDirection & 3), w, rows, image, channels, p.useIpp != 0);
  PseudoColour(p, image, w, rows, grey);
  if (s.flags & settings_flags::kNegative) {
    if constexpr (sizeof(S) == 1) {
      kernels::Negative8(image, w, rows, channels, p.useSimd != 0);
    } else {
      // A 16-bit image of the 8-bit pipeline carries full 16-bit samples.
      const std::uint32_t depth = p.bitDepth > 8 ? p.bitDepth : 16;
      kernels::Negative16(image, w, rows, channels, depth, p.useSimd != 0);
    }
  }
  const std::uint32_t flags = s.flags;
  // One rotation at most: if several bits were set, 90 would win over 180, and 180 over 270.
  if (flags & settings_flags::kRotate90) {
    // Source pixel (row i, column j) lands at (w - 1 - j, i): in an image 4 wide and 2 high, the
    // last pixel of row 0 becomes the first pixel of the result.
    if (S* scratch = RotateScratch<T, S>(p, w, rows)) Rotate90<S>(image, scratch, w, rows, channels);
  } else if (flags & settings_flags::kRotate180) {
    Rotate180<S>(image, w, rows, channels);
  } else if (flags & settings_flags::kRotate270) {
    if (S* scratch = RotateScratch<T, S>(p, w, rows)) Rotate270<S>(image, scratch, w, rows, channels);
  }
}

}  // namespace

template <class T>
void PL_PostStage(Pipeline<T>& p, std::uint8_t* image8, std::uint16_t* image16, std::int32_t w, std::int32_t rows,
                  bool grey) {
  // Must precede the casts: a width of -1 would turn into 4294967295.
  if (w <= 0 || rows <= 0) return;
  const auto uw = static_cast<std::uint32_t>(w);
  const auto ur = static_cast<std::uint32_t>(rows);
  if (WideOutputKind(p)) {
    // One image of 16-bit samples, handed over first.
    std::uint16_t* image = image8 != nullptr ? reinterpret_cast<std::uint16_t*>(image8) : image16;
    if (image != nullptr) FinishImage(p, image, uw, ur, grey);
    return;
  }
  // The two images can share the scratch because the first turn is complete before the second
  // begins.
  if (image8 != nullptr) FinishImage(p, image8, uw, ur, grey);
  if (image16 != nullptr) FinishImage(p, image16, uw, ur, grey);
}

template <class T>
void PL_AllocRotateBuffer(Pipeline<T>& p) {
  if (!p.rotateBuffer.empty()) return;
  const std::uint32_t channels = p.channels;
  // Rows are padded to 4 bytes, so the two orientations differ in size. For 8-bit RGB, 5 x 2 takes
  // 16 * 2 = 32 bytes and 2 x 5 takes 8 * 5 = 40; the larger is kept.
  auto turnBytes = [channels](std::uint64_t w, std::uint64_t h) -> std::size_t {
    if (w == 0 || h == 0) return 0;
    const auto a = ImageRowPitch<T>(static_cast<std::uint32_t>(w), channels) * h;
    const auto b = ImageRowPitch<T>(static_cast<std::uint32_t>(h), channels) * w;
    return static_cast<std::size_t>(std::max(a, b)) * sizeof(T);
  };
  const std::size_t bytes =
      std::max(turnBytes(p.model.maxWidth, p.model.maxHeight),
               turnBytes(static_cast<std::uint32_t>(std::max(p.width, 0)), static_cast<std::uint32_t>(std::max(p.height, 0))));
  // With no size known yet the buffer stays empty, and a later call tries again.
  if (bytes == 0) return;
  try {
    p.rotateBuffer.Allocate(bytes);
  } catch (const std::bad_alloc&) {
    p.rotateBuffer.Release();
  }
}

template <class T>
std::int32_t PL_SetRotate(Pipeline<T>& p, std::int32_t degrees) {
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s: %d", "PL_SetRotate", degrees);
  const std::uint32_t bits = degrees == 90    ? settings_flags::kRotate90
                             : degrees == 180 ? settings_flags::kRotate180
                             : degrees == 270 ? settings_flags::kRotate270
                                              : 0u;
  LockedSettings locked(p);
  // The old rotation bits are cleared first, so going from 90 to 180 cannot leave both set; the
  // other flags pass through unchanged.
  const std::uint32_t flags = (locked->flags & ~settings_flags::kRotateMask) | bits;
  if (flags == locked->flags) return 1;
  locked->flags = flags;
  return 0;
}

// The templates are defined in this source file, so other files can link only to the sample types
// instantiated here.
#define VONDRA_POST_INSTANTIATE(T)                                                                            \
  template void PL_PostStage<T>(Pipeline<T>&, std::uint8_t*, std::uint16_t*, std::int32_t, std::int32_t,      \
                                bool);                                                                         \
  template void PL_AllocRotateBuffer<T>(Pipeline<T>&);                                                        \
  template std::int32_t PL_SetRotate<T>(Pipeline<T>&, std::int32_t);

VONDRA_POST_INSTANTIATE(std::uint8_t)
VONDRA_POST_INSTANTIATE(std::uint16_t)
#undef VONDRA_POST_INSTANTIATE

}  // namespace vondra
