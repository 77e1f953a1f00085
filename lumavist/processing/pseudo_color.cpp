/*
 * Recolours an image by brightness: each pixel or palette entry is reduced to one level, and that
 * level picks a new red, green and blue from a ramp. A PseudoChoice goes through RampOf, or the
 * 16-bit builders for deep colour, and DibPseudoColor applies the result in place.
 * PseudoColorSession wraps this for a dialog and starts every preview from the copy it took when
 * constructed. RunPseudoColorCommand calls BeginImageChange before it makes the session, because
 * previews write straight into the target image.
 */
#include "processing/pseudo_color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pipeline/colour_maps.h"
#include "pipeline/hsl_ramp.h"
#include "processing/depth_classes.h"
#include "processing/dib_rows.h"
#include "ui/pseudo_palette_names.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// The control points are the ones the camera library's live pseudo colour uses.
static_assert(ui::kPseudoPalettes == kPseudoPaletteCount);

std::array<PseudoPalette, kPseudoPaletteCount> MakePalettes() {
  std::array<PseudoPalette, kPseudoPaletteCount> out;
  for (int i = 0; i < kPseudoPaletteCount; ++i) {
    // Colour maps are numbered from 1, array slots from 0, so slot 0 takes map 1.
    vondra::ColourMapPoints m = vondra::ColourMap(i + 1);
    out[static_cast<std::size_t>(i)] = {std::string(ui::kPseudoPaletteNames[static_cast<std::size_t>(i)]), std::move(m.red), std::move(m.green),
                                        std::move(m.blue)};
  }
  return out;
}

// Single precision, as the palette tables are.
template <typename T>
std::vector<T> PaletteRamp(const PseudoPalette& p, std::uint32_t n, float scale) {
  // The count comes from the red plane alone; green and blue must hold as many points, since all
  // three are read with the same k.
  const std::uint32_t count = p.Count();
  std::vector<T> out(3 * static_cast<std::size_t>(n));
  // The result here is n black levels, not an empty vector, so callers that test for an empty ramp
  // still go on to map. The return also keeps both divisions below from dividing by zero.
  if (count < 2 || n < 2) return out;
  // Levels per interval between control points: 256 levels over 4 points give 255 / 3 = 85.
  const float c = static_cast<float>(n - 1) / static_cast<float>(count - 1);
  const std::array<const std::vector<float>*, 3> planes{&p.red, &p.green, &p.blue};
  for (std::uint32_t j = 0; j < n; ++j) {
    const auto f = static_cast<float>(j);
    // The search starts at the last interval, so k + 1 stays a valid point even for the last
    // level. With c = 85, level 100 steps from k = 2 (170) to k = 1 (85) and lies 15/85 of the way
    // to point 2; level 255 stays at k = 2 and lands on point 3.
    std::uint32_t k = count - 2;
    while (k > 0 && static_cast<float>(k) * c > f) --k;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::vector<float>& v = *planes[ch];
      const float value = ((v[k + 1] - v[k]) * (f - static_cast<float>(k) * c) / c + v[k]) * scale;
      // The cast drops the fraction and does not round.
      out[ch * n + j] = static_cast<T>(value);
    }
  }
  return out;
}

// The weights add up to 100, so the level never exceeds the largest of the three samples: full
// 8-bit red gives 7650 / 100 = 76, white gives 255.
std::uint32_t Level(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r * 30 + g * 59 + b * 11) / 100; }

}  // namespace

const std::array<PseudoPalette, kPseudoPaletteCount>& PseudoColorPalettes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::array<PseudoPalette, kPseudoPaletteCount> palettes = MakePalettes();
  return palettes;
}

std::vector<std::string> PseudoColorPaletteNames() {
  std::vector<std::string> names;
  for (const PseudoPalette& p : PseudoColorPalettes()) names.push_back(p.name);
  return names;
}

namespace {
template <typename T>
std::vector<T> HslRamp(Rgb01 start, Rgb01 end, std::uint32_t n, std::uint32_t maximum) {
  std::vector<T> out(3 * static_cast<std::size_t>(n));
  const double a[3] = {start.r, start.g, start.b}, b[3] = {end.r, end.g, end.b};
  vondra::BuildPseudoColorLut(a, b, n, maximum, out.data(), out.data() + n, out.data() + 2 * static_cast<std::size_t>(n));
  return out;
}
}  // namespace

std::vector<std::uint8_t> BuildHslRamp(Rgb01 start, Rgb01 end, std::uint32_t n) {
  return HslRamp<std::uint8_t>(start, end, n, 255);
}

std::vector<std::uint16_t> BuildHslRamp16(Rgb01 start, Rgb01 end, std::uint32_t n, std::uint16_t maximum) {
  return HslRamp<std::uint16_t>(start, end, n, maximum);
}

std::vector<std::uint8_t> BuildPaletteRamp(const PseudoPalette& palette, std::uint32_t n) {
  return PaletteRamp<std::uint8_t>(palette, n, 255.0f);
}

std::vector<std::uint16_t> BuildPaletteRamp16(const PseudoPalette& palette, std::uint32_t n, std::uint16_t maximum) {
  return PaletteRamp<std::uint16_t>(palette, n, static_cast<float>(maximum));
}

Rgb01 ColourOf(std::uint32_t c) {
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

std::vector<std::uint8_t> RampOf(const PseudoChoice& choice, std::uint32_t n) {
  if (choice.palette == -1) return BuildHslRamp(ColourOf(choice.start), ColourOf(choice.end), n);
  if (choice.palette >= 1 && choice.palette <= kPseudoPaletteCount)
    return BuildPaletteRamp(PseudoColorPalettes()[static_cast<std::size_t>(choice.palette - 1)], n);
  // Palette 0 ends here too, which is why ChoiceOf turns list item 0 into -1.
  return {};
}

bool DibPseudoColor(image::PackedDib& image, const PseudoChoice& choice) {
  if (!image::IsValidPackedDib(image)) return false;
  const rows::Geometry g = rows::GeometryOf(image);
  if (IsDeepColourBits(g.bits)) {
    // 48 bits give 65536 levels, whose maximum of 65535 still fits the 16-bit samples.
    const std::uint32_t levels = 1u << (g.bits / 3);
    const auto maximum = static_cast<std::uint16_t>(levels - 1);
    std::vector<std::uint16_t> ramp;
    if (choice.palette == -1)
      ramp = BuildHslRamp16(ColourOf(choice.start), ColourOf(choice.end), levels, maximum);
    else if (choice.palette >= 1 && choice.palette <= kPseudoPaletteCount)
      ramp = BuildPaletteRamp16(PseudoColorPalettes()[static_cast<std::size_t>(choice.palette - 1)], levels, maximum);
    // Tested before the first write, so a refused choice leaves the pixels as they were.
    if (ramp.empty()) return false;
    for (std::int32_t y = 0; y < g.height; ++y) {
      std::uint8_t* row = image.Pixels() + g.stride * static_cast<std::size_t>(y);
      for (std::int32_t x = 0; x < g.width; ++x) {
        // A deep-colour pixel takes 6 bytes at any of these depths: three 16-bit samples, blue
        // first.
        std::uint8_t* p = row + 6 * static_cast<std::size_t>(x);
        std::uint16_t s[3];
        std::memcpy(s, p, 6);
        // Samples above the significant bits count as the top level.
        const std::uint32_t level = std::min(Level(s[2], s[1], s[0]), static_cast<std::uint32_t>(maximum));
        // The ramp holds red, green, blue planes while the pixel holds blue, green, red, so the
        // planes are read in reverse.
        const std::uint16_t out[3] = {ramp[2 * levels + level], ramp[levels + level], ramp[level]};
        std::memcpy(p, out, 6);
      }
    }
    return true;
  }
  const bool palette = IsPaletteBits(g.bits);
  if (!palette && g.bits != 24 && g.bits != 32) return false;
  const std::vector<std::uint8_t> ramp = RampOf(choice, 256);
  if (ramp.empty()) return false;
  const auto map = [&ramp](std::uint8_t* bgr) {
    // The level has to be taken before the writes below, which replace the bytes it is computed
    // from.
    const std::uint32_t level = Level(bgr[2], bgr[1], bgr[0]);
    bgr[0] = ramp[512 + level];
    bgr[1] = ramp[256 + level];
    bgr[2] = ramp[level];
  };
  if (palette) {
    // Recolouring the colour table is enough for palette images; the pixel indices are not
    // touched.
    std::uint8_t* p = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4) {
      map(p);
      p[3] = 0;
    }
    return true;
  }
  const std::size_t step = g.bits / 8;
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* row = image.Pixels() + g.stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < g.width; ++x) map(row + step * static_cast<std::size_t>(x));
  }
  return true;
}

PseudoColorSettings SanitisePseudoSettings(std::uint32_t start, std::uint32_t end, std::int32_t item) {
  return {start < 0x1000000 ? start : kPseudoStartDefault, end < 0x1000000 ? end : kPseudoEndDefault,
          std::clamp(item, 0, kPseudoPaletteCount)};
}

PseudoChoice ChoiceOf(const PseudoColorSettings& s) { return {s.item == 0 ? -1 : s.item, s.start, s.end}; }

PseudoColorSession::PseudoColorSession(image::PackedDib& image, std::function<void()> redraw)
    : image_(image), redraw_(std::move(redraw)), copy_(image::PackedDib::CopyOf(image.data(), image.size())) {}

bool PseudoColorSession::Preview(const PseudoChoice& choice) {
  if (!copy_) return false;
  // The copy is made before image_ is replaced, so when it fails the previous preview and choice_
  // stay.
  image::PackedDib fresh = image::PackedDib::CopyOf(copy_.data(), copy_.size());
  if (!fresh) return false;
  image_ = std::move(fresh);
  choice_ = choice;
  // The result is not passed on: for a choice without a ramp the view shows the opened pixels and
  // Preview still answers true.
  DibPseudoColor(image_, choice);
  if (redraw_) redraw_();
  return true;
}

void PseudoColorSession::Cancel() {
  if (copy_) {
    image::PackedDib fresh = image::PackedDib::CopyOf(copy_.data(), copy_.size());
    if (fresh) image_ = std::move(fresh);
  }
  if (redraw_) redraw_();
}

bool RunPseudoColorCommand(CommandTarget& target, const std::function<void()>& redraw,
                           const std::function<bool(PseudoColorSession&)>& runDialog) {
  const ImageCommand* command = FindImageCommand(kCmdPseudoColor);
  if (!command || !runDialog || !CommandAccepts(command->accept, target.image)) return false;
  if (!BeginImageChange(target.undo, target.owner, target.image)) {
    if (target.outOfMemory) target.outOfMemory();
    return false;
  }
  // The session holds a reference to target.image, so what the dialog previews is the image that
  // is later recorded.
  PseudoColorSession session(target.image, redraw);
  if (!session.HasCopy()) return false;
  if (!runDialog(session)) {
    session.Cancel();
    return false;
  }
  // On OK nothing is mapped again; the image stays as the last preview left it.
  if (target.layoutChanged) target.layoutChanged();
  target.undo.AddUndoEntry(target.owner, ui::UiText(command->undoKey), &target.image, undo::UndoEntryType::Image, 0);
  if (target.edited) target.edited();
  return true;
}

}  // namespace lumavist::processing
