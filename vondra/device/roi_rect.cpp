/*
 * Merges several sensor rectangles into the one frame they form together, and breaks a row-by-row
 * grid into column and row spans. Merging treats x and y separately: CombineRoiN passes Columns or
 * Rows to CombineAxis and writes its result after both axes succeed, so a failure leaves the
 * output untouched. Splitting derives the row length from the list and then checks the entries
 * against it.
 */
#include "device/roi_rect.h"

#include <limits>

namespace vondra {

namespace {

struct Span {
  std::int32_t lo;
  std::int32_t hi;
  friend bool operator==(const Span&, const Span&) = default;
};

using SpanOf = Span (*)(const RoiRect&);
Span Columns(const RoiRect& r) { return {r.left, r.right}; }
Span Rows(const RoiRect& r) { return {r.top, r.bottom}; }

bool Multiple(std::int32_t value, std::int32_t alignment) { return alignment <= 1 || value % alignment == 0; }

// One axis of CombineRoiN.
HRESULT CombineAxis(const RoiRect* list, std::uint32_t count, SpanOf spanOf, std::int32_t offsetAlign,
                    std::int32_t sizeAlign, Span& out) {
  const Span first = spanOf(list[0]);
  bool shared = true;
  // Runs over the whole list before the shortcut below, so an empty or negative span is refused
  // even where the entries agree.
  for (std::uint32_t i = 0; i < count; ++i) {
    const Span s = spanOf(list[i]);
    if (s.lo < 0 || s.hi <= s.lo) return E_INVALIDARG;
    shared = shared && s == first;
  }
  if (shared) {
    out = first;
    return S_OK;
  }
  std::int64_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Span s = spanOf(list[i]);
    if (!Multiple(s.lo, offsetAlign) || !Multiple(s.hi, offsetAlign) || !Multiple(s.hi - s.lo, sizeAlign))
      return E_INVALIDARG;
    for (std::uint32_t j = 0; j < i; ++j) {
      const Span o = spanOf(list[j]);
      // Half-open spans that merely touch pass: 0-100 and 100-200. A repeated span is refused here
      // once the list is mixed, so 0-100, 100-200, 0-100 fails.
      if (s.lo < o.hi && o.lo < s.hi) return E_INVALIDARG;
    }
    sum += s.hi - s.lo;
  }
  if (sum > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
  // Gaps between regions vanish: 0-640 and 1280-1600 give 0-960.
  out = {0, static_cast<std::int32_t>(sum)};
  return S_OK;
}

}  // namespace

HRESULT RoiRect::CombineRoiN(const RoiRect* list, std::uint32_t count, std::int32_t offsetAlignX,
                             std::int32_t offsetAlignY, std::int32_t sizeAlignX, std::int32_t sizeAlignY,
                             RoiRect& combined) {
  if (count == 0) return S_OK;
  if (!list) return E_POINTER;
  Span x{}, y{};
  if (const HRESULT hr = CombineAxis(list, count, Columns, offsetAlignX, sizeAlignX, x); FAILED(hr)) return hr;
  if (const HRESULT hr = CombineAxis(list, count, Rows, offsetAlignY, sizeAlignY, y); FAILED(hr)) return hr;
  combined = RoiRect{x.lo, y.lo, x.hi, y.hi};
  return S_OK;
}

HRESULT RoiRect::SplitRoiGrid(const RoiRect* list, std::uint32_t count, std::vector<RoiRect>& columns,
                              std::vector<RoiRect>& rows) {
  columns.clear();
  rows.clear();
  if (count == 0) return S_OK;
  if (!list) return E_POINTER;
  const RoiRect& origin = list[0];
  // Two regions on rows 0-100 followed by two on rows 100-200 give c = 2. An entry that shares
  // just one edge still counts here and is refused further down.
  std::uint32_t c = 1;
  while (c < count && (list[c].top == origin.top || list[c].bottom == origin.bottom)) ++c;
  if (count % c != 0) return E_INVALIDARG;
  // Every entry must repeat the column span of its column's first-row entry and the row
  // span of its row's first entry, or the regions are no grid.
  for (std::uint32_t i = 0; i < count; ++i) {
    const RoiRect& column = list[i % c];
    const RoiRect& row = list[i - i % c];
    if (list[i].left != column.left || list[i].right != column.right || list[i].top != row.top ||
        list[i].bottom != row.bottom)
      return E_INVALIDARG;
  }
  for (std::uint32_t k = 0; k < c; ++k) columns.push_back(RoiRect{list[k].left, 0, list[k].right, 0});
  for (std::uint32_t k = 0; k < count; k += c) rows.push_back(RoiRect{0, list[k].top, 0, list[k].bottom});
  return S_OK;
}

}  // namespace vondra
