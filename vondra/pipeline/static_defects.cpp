#include "pipeline/static_defects.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "pipeline/library_services.h"

namespace vondra {
namespace {

constexpr std::uint8_t kKindAuto = 0;
constexpr std::uint8_t kKindInterior = 5;
constexpr std::uint8_t kKindRow = 6;
constexpr std::uint8_t kKindColumn = 7;

bool Inside(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return x >= 0 && y >= 0 && x < w && y < h;
}

void SetSegmentLine(DefectEntry& e, std::int32_t line) {
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(line));
  e.dx[0] = static_cast<std::int8_t>(v & 0xFF);
  e.dx[1] = static_cast<std::int8_t>(v >> 8);
}

struct Offset {
  std::int32_t dx, dy;
};

// Keeps the neighbours that lie inside the frame; the prepared kind is their number.
bool KeepNeighbours(DefectEntry& out, const Offset* list, std::int32_t n, std::int32_t w, std::int32_t h) {
  std::int32_t kept = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (!Inside(out.x + list[k].dx, out.y + list[k].dy, w, h)) continue;
    out.dx[kept] = static_cast<std::int8_t>(list[k].dx);
    out.dy[kept] = static_cast<std::int8_t>(list[k].dy);
    ++kept;
  }
  for (std::int32_t k = kept; k < 4; ++k) out.dx[k] = out.dy[k] = 0;
  out.kind = static_cast<std::uint8_t>(kept);
  return kept > 0;
}

// A pixel entry without neighbour list: interior pixels take the four at distance s,
// border and corner pixels the two or three that the frame has.
bool PrepareAuto(DefectEntry& out, std::int32_t s, std::int32_t w, std::int32_t h) {
  const std::int32_t x = out.x, y = out.y;
  const bool left = x < s, right = x >= w - s, top = y < s, bottom = y >= h - s;
  if (!left && !right && !top && !bottom) {
    out.kind = kKindInterior;
    return true;
  }
  Offset list[3];
  std::int32_t n = 0;
  auto add = [&](std::int32_t dx, std::int32_t dy) { list[n++] = Offset{dx, dy}; };
  if (left && top) {
    add(s, 0), add(0, s);
  } else if (right && top) {
    add(-s, 0), add(0, s);
  } else if (left && bottom) {
    add(0, -s), add(s, 0);
  } else if (right && bottom) {
    add(-s, 0), add(0, -s);
  } else if (top) {
    add(-s, 0), add(s, 0), add(0, s);
  } else if (bottom) {
    add(-s, 0), add(s, 0), add(0, -s);
  } else if (left) {
    add(0, -s), add(s, 0), add(0, s);
  } else {
    add(0, -s), add(-s, 0), add(0, s);
  }
  // Frames narrower than two spacings may lack even these.
  return KeepNeighbours(out, list, n, w, h);
}

// Shifts one table entry into the crop and fits it to the frame; false drops it.
bool PrepareOne(const DefectEntry& in, DefectEntry& out, std::int32_t left, std::int32_t top, std::int32_t w,
                std::int32_t h, std::int32_t s) {
  out = in;
  if (in.kind == kKindRow || in.kind == kKindColumn) {
    const bool row = in.kind == kKindRow;
    // Row segment: both ends are columns; column segment: both ends are rows.
    const std::int32_t along = row ? left : top;
    const std::int32_t across = row ? top : left;
    const std::int32_t limit = (row ? w : h) - 1;
    const std::int32_t first = std::clamp(in.x - along, 0, limit);
    const std::int32_t last = std::clamp(in.y - along, 0, limit);
    const std::int32_t line = SegmentLine(in) - across;
    if (first >= last || line < 0 || line >= (row ? h : w)) return false;
    out.x = static_cast<std::int16_t>(first);
    out.y = static_cast<std::int16_t>(last);
    SetSegmentLine(out, line);
    return true;
  }
  const std::int32_t x = in.x - left, y = in.y - top;
  if (!Inside(x, y, w, h)) return false;
  out.x = static_cast<std::int16_t>(x);
  out.y = static_cast<std::int16_t>(y);
  if (in.kind == kKindAuto) return PrepareAuto(out, s, w, h);
  if (in.kind >= 1 && in.kind <= 4) {
    Offset list[4];
    for (std::int32_t k = 0; k < in.kind; ++k) list[k] = Offset{in.dx[k], in.dy[k]};
    return KeepNeighbours(out, list, in.kind, w, h);
  }
  return false;
}

// Value of a row segment pixel from the rows `s` above and below (column segments use
// the same rule across columns): the mean of both when the frame has both, else the one
// it has, else nothing.
template <class Get>
bool SegmentValue(std::int32_t line, std::int32_t extent, std::int32_t s, Get get, std::uint32_t& value) {
  const bool before = line - s >= 0;
  const bool after = line + s < extent;
  if (before && after) {
    value = (get(line - s) + get(line + s)) >> 1;
  } else if (before) {
    value = get(line - s);
  } else if (after) {
    value = get(line + s);
  } else {
    return false;
  }
  return true;
}

// One corrected sample of `entry` from samples addressed by `at(x, y)` (null outside
// the frame); false leaves the sample as it is.
template <class At>
bool PixelValue(const DefectEntry& e, std::int32_t s, At at, std::uint32_t& value) {
  if (e.kind == kKindInterior) {
    const auto* a = at(e.x, e.y - s);
    const auto* b = at(e.x, e.y + s);
    const auto* l = at(e.x - s, e.y);
    const auto* r = at(e.x + s, e.y);
    if (!a || !b || !l || !r) return false;
    value = (std::uint32_t{*a} + *b + *l + *r) >> 2;
    return true;
  }
  if (e.kind < 1 || e.kind > 4) return false;
  std::uint32_t sum = 0, n = 0;
  for (std::int32_t k = 0; k < e.kind; ++k) {
    const auto* p = at(e.x + e.dx[k], e.y + e.dy[k]);
    if (!p) continue;
    sum += *p;
    ++n;
  }
  if (n == 0) return false;
  value = sum / n;
  return true;
}

// Applies `entries` to a frame of `channels` interleaved samples per pixel (row pitch
// width x channels), each channel on its own.
template <class T>
void FixInterleaved(const DefectEntry* entries, std::int32_t count, std::int32_t w, std::int32_t h,
                    std::int32_t s, std::int32_t channels, T* data) {
  const std::size_t pitch = static_cast<std::size_t>(w) * channels;
  for (std::int32_t i = 0; i < count; ++i) {
    const DefectEntry& e = entries[i];
    for (std::int32_t c = 0; c < channels; ++c) {
      auto at = [&](std::int32_t x, std::int32_t y) -> T* {
        return Inside(x, y, w, h) ? data + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * channels + c
                                  : nullptr;
      };
      if (e.kind == kKindRow || e.kind == kKindColumn) {
        const bool row = e.kind == kKindRow;
        const std::int32_t line = SegmentLine(e);
        if (line < 0 || line >= (row ? h : w)) continue;
        const std::int32_t first = std::max<std::int32_t>(e.x, 0);
        const std::int32_t last = std::min<std::int32_t>(e.y, (row ? w : h) - 1);
        for (std::int32_t k = first; k <= last; ++k) {
          std::uint32_t v = 0;
          const bool ok = row ? SegmentValue(line, h, s, [&](std::int32_t y) { return std::uint32_t{*at(k, y)}; }, v)
                              : SegmentValue(line, w, s, [&](std::int32_t x) { return std::uint32_t{*at(x, k)}; }, v);
          if (ok) *(row ? at(k, line) : at(line, k)) = static_cast<T>(v);
        }
        continue;
      }
      T* target = at(e.x, e.y);
      std::uint32_t v = 0;
      if (target && PixelValue(e, s, at, v)) *target = static_cast<T>(v);
    }
  }
}

// Byte offset, within its row, of the luma of pixel x in a packed 4:2:2 row; -1 for a
// layout without one.
std::int32_t LumaOffset(std::uint8_t format, std::int32_t x) {
  switch (format) {
    case 6:  // V U Y1 Y0: the first pixel's luma is the last byte of its group
      return (x & ~1) * 2 + ((x & 1) ? 2 : 3);
    case 11:  // U Y0 V Y1
      return 2 * x + 1;
    default:
      return -1;
  }
}

}  // namespace

bool PrepareDefectEntries(DefectCacheEntry& entry, const DefectTable& table, std::int32_t width,
                          std::int32_t height, const Rect32* crop, std::int32_t spacing, LibraryServices& log) {
  const Rect32 rect = crop ? *crop : Rect32{0, 0, width, height};
  const std::int64_t w64 = std::int64_t{rect.right} - rect.left;
  const std::int64_t h64 = std::int64_t{rect.bottom} - rect.top;
  const std::int32_t count = table.entries ? std::max(table.count, 0) : 0;
  if (entry.entries && entry.rect == rect && entry.capacity == static_cast<std::size_t>(count)) return true;

  entry.rect = rect;
  entry.count = 0;
  if (log.Wants(kTraceDebugClass)) {
    log.Printf("%s: cnt = %d, res = %hu, idx = %hu, raw = %d, roi = [%d, %d, %d, %d]", "CalDefect", table.count,
               table.res, table.idx, table.raw, rect.left, rect.top, rect.right, rect.bottom);
  }
  if (!entry.entries || entry.capacity != static_cast<std::size_t>(count)) {
    entry.entries.reset(new (std::nothrow) DefectEntry[static_cast<std::size_t>(std::max(count, 1))]);
    entry.capacity = entry.entries ? static_cast<std::size_t>(count) : 0;
    if (!entry.entries) return false;
  }
  // Entry coordinates are 16-bit: a frame side beyond that range cannot be addressed,
  // and an empty or inverted crop has nothing to correct.
  if (w64 > 0 && h64 > 0 && w64 <= 0x8000 && h64 <= 0x8000) {
    const auto w = static_cast<std::int32_t>(w64), h = static_cast<std::int32_t>(h64);
    for (std::int32_t i = 0; i < count; ++i) {
      if (PrepareOne(table.entries[i], entry.entries[entry.count], rect.left, rect.top, w, h, spacing)) ++entry.count;
    }
  }
  if (log.Wants(kTraceDebugClass)) log.Printf("%s: ok, %d", "CalDefect", entry.count);
  return true;
}

template <class T>
void FixDefectsPlane(const DefectEntry* entries, std::int32_t count, std::int32_t width, std::int32_t height,
                     std::int32_t spacing, T* data) {
  if (!entries || !data || width <= 0 || height <= 0) return;
  FixInterleaved(entries, count, width, height, spacing, 1, data);
}

void DefectFixYuv(const DefectEntry* entries, std::int32_t count, std::int32_t width, std::int32_t height,
                  std::uint8_t format, std::uint8_t* data) {
  if (!entries || !data || width <= 0 || height <= 0 || LumaOffset(format, 0) < 0) return;
  const std::size_t pitch = static_cast<std::size_t>(width) * 2;
  auto luma = [&](std::int32_t x, std::int32_t y) -> std::uint8_t* {
    return Inside(x, y, width, height) ? data + static_cast<std::size_t>(y) * pitch + LumaOffset(format, x) : nullptr;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    const DefectEntry& e = entries[i];
    if (e.kind != kKindInterior) continue;
    std::uint8_t* target = luma(e.x, e.y);
    const std::uint8_t* above = luma(e.x, e.y - 1);
    const std::uint8_t* below = luma(e.x, e.y + 1);
    if (!target || !above || !below) continue;
    if (e.x & 1) {
      *target = static_cast<std::uint8_t>((std::uint32_t{*above} + *below) / 2);
      continue;
    }
    const std::uint8_t* left = luma(e.x - 1, e.y);
    const std::uint8_t* right = luma(e.x + 1, e.y);
    if (!left || !right) continue;
    *target = static_cast<std::uint8_t>((std::uint32_t{*above} + *below + *left + *right) / 4);
  }
}

void DefectFixRgb24(const DefectEntry* entries, std::int32_t count, std::int32_t width, std::int32_t height,
                    std::uint8_t* data) {
  if (!entries || !data || width <= 0 || height <= 0) return;
  FixInterleaved(entries, count, width, height, 1, 3, data);
}

template void FixDefectsPlane<std::uint8_t>(const DefectEntry*, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::uint8_t*);
template void FixDefectsPlane<std::uint16_t>(const DefectEntry*, std::int32_t, std::int32_t, std::int32_t,
                                             std::int32_t, std::uint16_t*);

}  // namespace vondra
