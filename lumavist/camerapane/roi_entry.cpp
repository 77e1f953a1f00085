/*
 * Converts between the live view's rectangle in sensor pixels and the even, binned offsets and
 * sizes that the user sees and types. Towards the user, edges are divided by the binning and made
 * even, giving the size text and the dialog's starting values. Coming back, four texts are checked
 * up to the first failure, which can be turned into a message, and checked values are scaled up
 * and pushed into the picture. No state is kept between calls.
 */
#include "camerapane/roi_entry.h"

#include <algorithm>
#include <cmath>

namespace lumavist::camerapane {
namespace {

std::int64_t Quotient(float value, std::int32_t bin) {
  // A binning below 1 counts as 1. Non-finite quotients become 0 and the rest are clamped, because
  // casting an out-of-range double to an integer is undefined.
  const double q = static_cast<double>(value) / std::max(bin, 1);
  if (!std::isfinite(q)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::trunc(q), -1e15, 1e15));
}

// Digits only (surrounding blanks allowed), within 32 bits.
std::optional<std::uint32_t> ReadUnsigned(wxString text) {
  text.Trim(true).Trim(false);
  // Ten digits reach at most 9,999,999,999, so the 64-bit sum below cannot overflow before the
  // 32-bit check.
  if (text.empty() || text.length() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (wxUniChar c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c.GetValue() - '0');
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::int64_t BinnedDown(float value, std::int32_t bin) {
  const std::int64_t q = Quotient(value, bin);
  // An odd negative leaves remainder -1, so the test is against 0: -3 becomes -4.
  return q % 2 != 0 ? q - 1 : q;
}

std::int64_t BinnedUp(float value, std::int32_t bin) {
  const std::int64_t q = Quotient(value, bin);
  // The fraction is already gone: at binning 2, 101 gives 50 and stays 50, while 103 gives 51 and
  // becomes 52.
  return q % 2 != 0 ? q + 1 : q;
}

std::pair<std::int64_t, std::int64_t> RoiShownSize(const RoiEdges& r, std::int32_t bin) {
  return {BinnedUp(r.right, bin) - BinnedDown(r.left, bin), BinnedUp(r.bottom, bin) - BinnedDown(r.top, bin)};
}

wxString RoiSizeText(const RoiEdges& r, std::int32_t bin, const wxString& mul) {
  const auto [w, h] = RoiShownSize(r, bin);
  return wxString::Format("%u %s %u", static_cast<unsigned>(w), mul, static_cast<unsigned>(h));
}

RoiEntry InitialRoiEntry(const std::optional<RoiEdges>& r, std::int32_t bin) {
  if (!r) return {};
  RoiEntry e;
  const std::int64_t x = BinnedDown(r->left, bin), y = BinnedDown(r->top, bin);
  e.x = static_cast<std::uint32_t>(std::max<std::int64_t>(x, 0));
  e.y = static_cast<std::uint32_t>(std::max<std::int64_t>(y, 0));
  // Measured from the unclamped offset, so the size agrees with RoiShownSize unless that is
  // negative.
  e.width = static_cast<std::uint32_t>(std::max<std::int64_t>(BinnedUp(r->right, bin) - x, 0));
  e.height = static_cast<std::uint32_t>(std::max<std::int64_t>(BinnedUp(r->bottom, bin) - y, 0));
  return e;
}

RoiEntryCheck CheckRoiEntry(const std::array<wxString, 4>& texts, std::uint32_t maxWidth, std::uint32_t maxHeight) {
  RoiEntryCheck check;
  std::uint32_t* values[] = {&check.values.x, &check.values.y, &check.values.width, &check.values.height};
  const std::uint32_t lows[] = {0, 0, 8, 8};
  const std::uint32_t highs[] = {maxWidth, maxHeight, maxWidth, maxHeight};
  for (std::size_t i = 0; i < 4; ++i) {
    check.field = static_cast<RoiField>(i);
    const std::optional<std::uint32_t> v = ReadUnsigned(texts[i]);
    // Blank or non-numeric text is reported as Even too.
    if (!v || *v % 2 != 0) {
      check.problem = RoiEntryCheck::Problem::Even;
      return check;
    }
    if (*v < lows[i] || *v > highs[i]) {
      check.problem = RoiEntryCheck::Problem::OutOfRange;
      return check;
    }
    *values[i] = *v;
  }
  const RoiEntry& e = check.values;
  // Each value can pass alone and still fail here: 1000 + 1000 exceeds 1920. The 64-bit sum cannot
  // wrap.
  if (std::uint64_t sum = std::uint64_t{e.x} + e.width; sum > maxWidth) {
    check = {RoiEntryCheck::Problem::SumTooLarge, RoiField::X, sum, maxWidth, e};
    return check;
  }
  if (std::uint64_t sum = std::uint64_t{e.y} + e.height; sum > maxHeight) {
    check = {RoiEntryCheck::Problem::SumTooLarge, RoiField::Y, sum, maxHeight, e};
    return check;
  }
  // The loop left this at Height; success reports the default field.
  check.field = RoiField::X;
  return check;
}

wxString RoiEntryMessage(const RoiEntryCheck& check, const std::function<wxString(const char*)>& text) {
  switch (check.problem) {
    case RoiEntryCheck::Problem::None: return wxString();
    case RoiEntryCheck::Problem::Even: return text("ids_even");
    case RoiEntryCheck::Problem::OutOfRange: return text("ids_outofrange");
    case RoiEntryCheck::Problem::SumTooLarge: break;
  }
  const bool horizontal = check.field == RoiField::X;
  return wxString::Format("%s\r\n%s + %s = %u > %u", text("ids_outofrange"), text(horizontal ? "ids_xoff" : "ids_yoff"),
                          text(horizontal ? "ids_width" : "ids_height"), static_cast<unsigned>(check.sum),
                          static_cast<unsigned>(check.maximum));
}

RoiEdges PlaceTypedRoi(const RoiEntry& e, std::int32_t bin, std::int64_t boundWidth, std::int64_t boundHeight) {
  const std::int64_t b = std::max(bin, 1);
  const auto place = [&](std::uint32_t offset, std::uint32_t size, std::int64_t bound, float& low, float& high) {
    std::int64_t lo = b * offset, hi = lo + b * size;
    // The size is kept by moving the low edge: at binning 2, offset 900 and size 100 span 1800 to
    // 2000, which a bound of 1920 turns into 1720 to 1920. A size larger than the bound is cut to
    // 0..bound.
    if (hi > bound) {
      hi = bound;
      lo = std::max<std::int64_t>(bound - b * size, 0);
    }
    low = static_cast<float>(lo);
    high = static_cast<float>(hi);
  };
  RoiEdges r;
  place(e.x, e.width, boundWidth, r.left, r.right);
  place(e.y, e.height, boundHeight, r.top, r.bottom);
  return r;
}

}  // namespace lumavist::camerapane
