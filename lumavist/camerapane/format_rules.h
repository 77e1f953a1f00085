// The pixel formats of camera-library cameras as the format groups show them: the code
// table, the model-flag counts, the format class that decides a capture-format refill, the
// labels of the bit-depth choices, the order of the format list, and when the
// conversion-gain choices apply. Free of windows and devices.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <wx/string.h>

namespace lumavist::camerapane {

struct PixelFormatInfo {
  std::int32_t code;
  std::string_view name;
  std::int32_t bits;
  bool raw;
  std::int32_t shownBits;
  bool hdr;
};
// Codes 0..19; null for any other code.
const PixelFormatInfo* FindPixelFormat(std::int32_t code);
bool IsHdrPixelFormat(std::int32_t code);
// 1 not raw, 3 raw of at most 8 bits, 7 raw of more (0 for an unknown code).
std::int32_t PixelFormatClass(std::int32_t code);

// Over the model's 15 pixel-format flags: true when none names a non-raw format.
bool AreAllPixelFormatsRaw(std::uint64_t modelFlags);
// How many of the 15 pixel-format flags are set.
std::int32_t CountPixelFormatFlags(std::uint64_t modelFlags);

// The number a high-bit-depth choice shows and whether it is a packed format.
struct BitsLabel {
  std::int32_t bits = 16;
  bool packed = false;
};
// By the first model flag that applies: RAW10, RAW11, RAW12 (or GMCY12 when `gmcy12Counts`),
// RAW12PACK, RAW10PACK, RAW14; otherwise 16.
BitsLabel HighBitDepthLabel(std::uint64_t modelFlags, bool gmcy12Counts);

// The translated texts the labels are made of.
struct FormatTexts {
  wxString bits;    // a format with one number ("%d bits"); empty when it has no text
  wxString packed;  // the packed mark
};
// B(n).
wxString BitsText(const FormatTexts& t, std::int32_t n);
// The label of a bit-depth radio: B(n), and for a packed format the mark in parentheses
// right after it, without a space.
wxString BitDepthRadioText(const FormatTexts& t, const BitsLabel& label);
// An HDR entry: "B(shown bits) (NAME)".
wxString HdrFormatText(const FormatTexts& t, std::int32_t code);
// The three-choice dialog's own-format choice: "B(16) (NAME)" whatever the format's depth.
wxString ThreeChoiceOwnFormatText(const FormatTexts& t, std::int32_t code);

struct PixelFormatEntry {
  wxString label;
  std::int32_t code;
  friend bool operator==(const PixelFormatEntry&, const PixelFormatEntry&) = default;
};
// The entries of the format list in their order: the model's formats, then the camera's own
// (`ownFormats`, the codes the device list answered), each kept only when `allowed` (the
// camera's checkepf answer at the present resolution) says so.
std::vector<PixelFormatEntry> BuildPixelFormatList(std::uint64_t modelFlags, const FormatTexts& texts,
                                                   std::span<const std::int32_t> ownFormats,
                                                   const std::function<bool(std::int32_t)>& allowed);

// The code the three-choice dialog's high-bit-depth choice selects, by the first model flag
// that applies; none when the model has no high-bit-depth raw format.
std::optional<std::int32_t> HighBitDepthFormat(std::uint64_t modelFlags);

// The three conversion-gain dialogs.
enum class CgKind { TwoLevel, Hdr, ThreeLevel };
// Whether the model offers that dialog's choices.
bool IsCgAvailable(CgKind kind, std::uint64_t modelFlags);
// Whether that dialog locks its choices while an HDR pixel format is active.
bool CgLocksUnderHdr(CgKind kind, std::uint64_t modelFlags);

}  // namespace lumavist::camerapane
