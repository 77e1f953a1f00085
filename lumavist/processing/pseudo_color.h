// Pseudo colour: the 26 named colour ramps, the two-colour ramp interpolated in hue,
// saturation and lightness, and the mapping of an image's brightness through a ramp.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "processing/image_commands.h"

namespace lumavist::processing {

// One named palette: control points 0..1 spread evenly over the ramp.
struct PseudoPalette {
  std::string name;
  std::vector<float> red, green, blue;
  std::uint32_t Count() const { return static_cast<std::uint32_t>(red.size()); }
};
inline constexpr std::int32_t kPseudoPaletteCount = 26;
// Palettes 1 to 26 at indices 0 to 25: Spot, Spring, ... Blue.
const std::array<PseudoPalette, kPseudoPaletteCount>& PseudoColorPalettes();
std::vector<std::string> PseudoColorPaletteNames();

// Ramps laid out by plane (the two-colour ramp walks hue, saturation and lightness
// straight from start to end, never wrapping across 360 degrees): n red, n green, then n blue values; entry i is level i.
struct Rgb01 {
  double r = 0, g = 0, b = 0;
};
std::vector<std::uint8_t> BuildHslRamp(Rgb01 start, Rgb01 end, std::uint32_t n);
std::vector<std::uint16_t> BuildHslRamp16(Rgb01 start, Rgb01 end, std::uint32_t n, std::uint16_t maximum);
std::vector<std::uint8_t> BuildPaletteRamp(const PseudoPalette& palette, std::uint32_t n);
std::vector<std::uint16_t> BuildPaletteRamp16(const PseudoPalette& palette, std::uint32_t n, std::uint16_t maximum);

// What the ramp is: -1 the two colours (COLORREF, red in the low byte), 1 to 26 a palette,
// anything else no ramp.
struct PseudoChoice {
  std::int32_t palette = -1;
  std::uint32_t start = 0x0000FF;  // red
  std::uint32_t end = 0x4080FF;    // RGB(255, 128, 64)
};
inline constexpr std::uint32_t kPseudoStartDefault = 0x0000FF, kPseudoEndDefault = 0x4080FF;
Rgb01 ColourOf(std::uint32_t colorref);
// The 8-bit ramp of a choice with n entries; empty without a ramp.
std::vector<std::uint8_t> RampOf(const PseudoChoice& choice, std::uint32_t n);

// Maps each pixel's (or palette entry's) level (30 R + 59 G + 11 B) / 100 through the
// ramp, in place: palette entries for 1-, 4- and 8-bit images (reserved byte 0), the
// pixels of 24- and 32-bit images (fourth byte kept), the samples of deep colour through a
// 16-bit ramp of 2^(bits / 3) levels. False, with the image unchanged, for other depths
// or without a ramp.
bool DibPseudoColor(image::PackedDib& image, const PseudoChoice& choice);

// The dialog's stored choice (profile section "PseudoColorDlg": "StartColor", "EndColor",
// "Enable"): colours of 0x1000000 and above fall back to their defaults, the list item is
// clamped to 0 (the two colours) .. 26.
struct PseudoColorSettings {
  std::uint32_t start = kPseudoStartDefault, end = kPseudoEndDefault;
  std::int32_t item = 0;
};
PseudoColorSettings SanitisePseudoSettings(std::uint32_t start, std::uint32_t end, std::int32_t item);
PseudoChoice ChoiceOf(const PseudoColorSettings& settings);

// One run of the pseudo-colour dialog. It keeps its own copy of the image as it was when
// the dialog opened; every preview maps a fresh copy of it, so choices never accumulate.
class PseudoColorSession {
 public:
  PseudoColorSession(image::PackedDib& image, std::function<void()> redraw);
  bool HasCopy() const { return static_cast<bool>(copy_); }
  // The opened pixels mapped through `choice`, then a redraw.
  bool Preview(const PseudoChoice& choice);
  // The opened pixels back, byte for byte, and a redraw.
  void Cancel();
  const PseudoChoice& choice() const { return choice_; }

 private:
  image::PackedDib& image_;
  std::function<void()> redraw_;
  image::PackedDib copy_;
  PseudoChoice choice_;
};

// The Pseudo Color command: accept rule, KeepOriginalImage, the dialog (`runDialog` previews
// and answers true for OK). OK: the view re-laid out, one undo entry "ids_pdpseudocolor",
// changed. Cancel: the session puts the opened pixels back and nothing is recorded (the
// modified flag stays as it was). True when an entry was recorded.
bool RunPseudoColorCommand(CommandTarget& target, const std::function<void()>& redraw,
                           const std::function<bool(PseudoColorSession&)>& runDialog);

}  // namespace lumavist::processing
