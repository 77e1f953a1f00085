/*
 * Turns pixel-format codes and model flags into what the format dialogs show and write: labels,
 * list entries, the high-depth format and whether conversion-gain choices apply. Lookups by code
 * go through FindPixelFormat into one constant table, and the HDR test, the class and the names
 * build on it. Model flags are tested in a fixed order, which decides the result where a model
 * sets several. Nothing is kept between calls, so the functions may be called in any order.
 */
#include "camerapane/format_rules.h"

#include <array>

#include "camerapane/camera_access.h"

namespace lumavist::camerapane {

namespace {

// The array index is the code, and FindPixelFormat relies on it without comparing the `code`
// field. A new row must go at the end, with the array size raised to match.
constexpr std::array<PixelFormatInfo, 20> kFormats = {{
    {0, "RAW8", 8, true, 8, false},       {1, "RAW10", 10, true, 10, false},    {2, "RAW12", 12, true, 12, false},
    {3, "RAW14", 14, true, 14, false},    {4, "RAW16", 16, true, 16, false},    {5, "YUV411", 8, false, 12, false},
    {6, "VUYY", 8, false, 16, false},     {7, "YUV444", 8, false, 24, false},   {8, "RGB888", 8, false, 24, false},
    {9, "GMCY8", 8, false, 8, false},     {10, "GMCY12", 12, false, 12, false}, {11, "UYVY", 8, false, 12, false},
    {12, "RAW12PACK", 12, true, 12, false}, {13, "RAW11", 11, true, 11, false}, {14, "HDR8HL", 16, true, 16, true},
    {15, "HDR10HL", 16, true, 16, true},  {16, "HDR11HL", 16, true, 16, true},  {17, "HDR12HL", 16, true, 16, true},
    {18, "HDR14HL", 16, true, 16, true},  {19, "RAW10PACK", 10, true, 10, false},
}};

bool Has(std::uint64_t flags, std::uint64_t bit) { return (flags & bit) != 0; }

}  // namespace

const PixelFormatInfo* FindPixelFormat(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(kFormats.size())) return nullptr;
  return &kFormats[static_cast<std::size_t>(code)];
}

bool IsHdrPixelFormat(std::int32_t code) {
  const PixelFormatInfo* f = FindPixelFormat(code);
  return f && f->hdr;
}

// RGB888 gives 1, RAW8 gives 3 and RAW10 gives 7. HDR10HL also gives 7, as its `bits` is 16, so
// moving between it and RAW10 is no change of class.
std::int32_t PixelFormatClass(std::int32_t code) {
  const PixelFormatInfo* f = FindPixelFormat(code);
  if (!f) return 0;
  if (!f->raw) return 1;
  return f->bits <= 8 ? 3 : 7;
}

// The lookup is used without a null test, so each format in access::kPixelFormatBits must be a
// code in kFormats. A model with no pixel-format flag set yields true.
bool AreAllPixelFormatsRaw(std::uint64_t modelFlags) {
  for (const auto& b : access::kPixelFormatBits)
    if (Has(modelFlags, b.flag) && !FindPixelFormat(b.format)->raw) return false;
  return true;
}

std::int32_t CountPixelFormatFlags(std::uint64_t modelFlags) {
  std::int32_t n = 0;
  for (const auto& b : access::kPixelFormatBits)
    if (Has(modelFlags, b.flag)) ++n;
  return n;
}

// The order is a priority and not a search for the greatest depth: a model with both RAW10 and
// RAW12 gets 10.
BitsLabel HighBitDepthLabel(std::uint64_t f, bool gmcy12Counts) {
  if (Has(f, VONDRA_FLAG_RAW10)) return {10, false};
  if (Has(f, VONDRA_FLAG_RAW11)) return {11, false};
  if (Has(f, VONDRA_FLAG_RAW12) || (gmcy12Counts && Has(f, VONDRA_FLAG_GMCY12))) return {12, false};
  if (Has(f, VONDRA_FLAG_RAW12PACK)) return {12, true};
  if (Has(f, VONDRA_FLAG_RAW10PACK)) return {10, true};
  if (Has(f, VONDRA_FLAG_RAW14)) return {14, false};
  return {16, false};
}

// The translated text is itself the format string, so it must hold exactly one integer conversion.
// "%d bits" with 12 gives "12 bits"; an empty text gives "12".
wxString BitsText(const FormatTexts& t, std::int32_t n) {
  if (t.bits.empty()) return wxString::Format("%d", static_cast<int>(n));
  return wxString::Format(t.bits, static_cast<int>(n));
}

wxString BitDepthRadioText(const FormatTexts& t, const BitsLabel& label) {
  wxString s = BitsText(t, label.bits);
  if (label.packed) s << "(" << t.packed << ")";
  return s;
}

// An unknown code gives an empty text. With "%d bits", code 15 becomes "16 bits (HDR10HL)": the
// number is the table's shownBits, not the 10 in the name.
wxString HdrFormatText(const FormatTexts& t, std::int32_t code) {
  const PixelFormatInfo* f = FindPixelFormat(code);
  if (!f) return {};
  return wxString::Format("%s (%s)", BitsText(t, f->shownBits), wxString(f->name.data(), f->name.size()));
}

// Unlike HdrFormatText this still labels an unknown code, using its number as the name: 25 becomes
// "16 bits (25)".
wxString ThreeChoiceOwnFormatText(const FormatTexts& t, std::int32_t code) {
  const PixelFormatInfo* f = FindPixelFormat(code);
  const wxString name = f ? wxString(f->name.data(), f->name.size()) : wxString::Format("%d", static_cast<int>(code));
  return wxString::Format("%s (%s)", BitsText(t, 16), name);
}

std::vector<PixelFormatEntry> BuildPixelFormatList(std::uint64_t f, const FormatTexts& t,
                                                   std::span<const std::int32_t> ownFormats,
                                                   const std::function<bool(std::int32_t)>& allowed) {
  std::vector<PixelFormatEntry> out;
  // Each entry passes through here, the camera's own formats included. An empty `allowed` keeps
  // them all.
  const auto add = [&](const wxString& label, std::int32_t code) {
    if (!allowed || allowed(code)) out.push_back({label, code});
  };
  const auto packed = [&](std::int32_t n) { return wxString::Format("%s (%s)", BitsText(t, n), t.packed); };
  const auto named = [](std::int32_t code) {
    const PixelFormatInfo* info = FindPixelFormat(code);
    return info ? wxString(info->name.data(), info->name.size()) : wxString::Format("%d", static_cast<int>(code));
  };
  // GMCY8 shares this entry and its RAW8 code, so a model with either flag or both gets one line.
  // GMCY12 shares the RAW12 entry below in the same way.
  if (Has(f, VONDRA_FLAG_RAW8) || Has(f, VONDRA_FLAG_GMCY8)) add(BitsText(t, 8), access::kPixelRaw8);
  if (Has(f, VONDRA_FLAG_RAW10)) add(BitsText(t, 10), access::kPixelRaw10);
  if (Has(f, VONDRA_FLAG_RAW10PACK)) add(packed(10), access::kPixelRaw10Pack);
  if (Has(f, VONDRA_FLAG_RAW11)) add(BitsText(t, 11), access::kPixelRaw11);
  if (Has(f, VONDRA_FLAG_RAW12) || Has(f, VONDRA_FLAG_GMCY12)) add(BitsText(t, 12), access::kPixelRaw12);
  if (Has(f, VONDRA_FLAG_RAW12PACK)) add(packed(12), access::kPixelRaw12Pack);
  if (Has(f, VONDRA_FLAG_RAW14)) add(BitsText(t, 14), access::kPixelRaw14);
  if (Has(f, VONDRA_FLAG_RAW16)) add(BitsText(t, 16), access::kPixelRaw16);
  if (Has(f, VONDRA_FLAG_RGB888)) add("RGB888", access::kPixelRgb888);
  if (Has(f, VONDRA_FLAG_YUV411)) add("YUV411", access::kPixelYuv411);
  if (Has(f, VONDRA_FLAG_VUYY)) add("VUYY", access::kPixelVuyy);
  if (Has(f, VONDRA_FLAG_UYVY)) add("UYVY", access::kPixelUyvy);
  if (Has(f, VONDRA_FLAG_YUV444)) add("YUV444", access::kPixelYuv444);
  // The camera's own formats follow in the order given. HDR codes are shown with depth and name,
  // others by the bare name, and codes outside the table by their number.
  for (std::int32_t code : ownFormats) add(IsHdrPixelFormat(code) ? HdrFormatText(t, code) : named(code), code);
  return out;
}

// A priority order again, so RAW16 is chosen only when none of the flags above it is set.
std::optional<std::int32_t> HighBitDepthFormat(std::uint64_t f) {
  if (Has(f, VONDRA_FLAG_RAW10)) return access::kPixelRaw10;
  if (Has(f, VONDRA_FLAG_RAW10PACK)) return access::kPixelRaw10Pack;
  if (Has(f, VONDRA_FLAG_RAW11)) return access::kPixelRaw11;
  if (Has(f, VONDRA_FLAG_RAW12)) return access::kPixelRaw12;
  if (Has(f, VONDRA_FLAG_RAW12PACK)) return access::kPixelRaw12Pack;
  if (Has(f, VONDRA_FLAG_RAW14)) return access::kPixelRaw14;
  if (Has(f, VONDRA_FLAG_RAW16)) return access::kPixelRaw16;
  return std::nullopt;
}

// Plain conversion gain alone means two levels. The HDR flag rules that dialog out and is enough
// by itself for the HDR one, while three levels need both the plain flag and the three-level flag.
bool IsCgAvailable(CgKind kind, std::uint64_t f) {
  const bool cg = Has(f, VONDRA_FLAG_CONVERSION_GAIN), hdr = Has(f, VONDRA_FLAG_CONVERSION_GAIN_HDR),
             three = Has(f, VONDRA_FLAG_CONVERSION_GAIN_3);
  switch (kind) {
    case CgKind::TwoLevel: return cg && !hdr && !three;
    case CgKind::Hdr: return hdr;
    case CgKind::ThreeLevel: return cg && three;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

bool CgLocksUnderHdr(CgKind kind, std::uint64_t f) { return kind != CgKind::Hdr && IsCgAvailable(kind, f); }

}  // namespace lumavist::camerapane
