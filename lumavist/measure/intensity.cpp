/*
 * Computes count, minimum, maximum, mean and both deviations of the grey values inside a shape on
 * a bitmap. Each Scan function builds a GreyReader, refuses unusable images or shapes, clips the
 * shape's bounding box to the image and hands Scan a test for single pixels. Scan then walks the
 * box twice, reading through GreyReader::Grey, which uses grey tables shared by all readers. A
 * false result means a refusal or fewer than two pixels, and the mean and deviations are then not
 * computed.
 */
#include "measure/intensity.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "image/packed_dib.h"

namespace lumavist::measure {

namespace {

std::unique_ptr<GreyTables> MakeTables() {
  auto t = std::make_unique<GreyTables>();
  // The counter is wider than 16 bits because it has to reach 65536 to end the loop. Each weighted
  // part is truncated on its own, so the sum can fall short: an 8-bit white gives 76 + 149 + 29 =
  // 254.
  for (std::uint32_t v = 0; v < 65536; ++v) {
    t->red[v] = static_cast<std::uint16_t>(std::trunc(v * 0.299));
    t->green[v] = static_cast<std::uint16_t>(std::trunc(v * 0.587));
    t->blue[v] = static_cast<std::uint16_t>(std::trunc(v * 0.114));
  }
  return t;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A box clipped to the image: [left, right) x [top, bottom).
struct Box {
  std::int32_t left, top, right, bottom;
};

// Bounds arrive in 64 bits, so a shape's extent can be formed before it is cut: -5..20 in an image
// 12 wide becomes 0..12.
Box Clip(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, const GreyReader& r) {
  return {static_cast<std::int32_t>(std::max<std::int64_t>(left, 0)),
          static_cast<std::int32_t>(std::max<std::int64_t>(top, 0)),
          static_cast<std::int32_t>(std::min<std::int64_t>(right, r.Width())),
          static_cast<std::int32_t>(std::min<std::int64_t>(bottom, r.Height()))};
}

// trunc toward zero, saturated so that boxes of absurd shapes stay representable.
std::int64_t Trunc(double v) {
  // NaN has no integer value and is caught here; the clamp below keeps other values inside the
  // int64 range before the cast.
  if (!(v == v)) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -4e18, 4e18));
}

// Two passes over the pixels of `box` that `inside` accepts. Pixels outside the image
// were clipped away with the box, which keeps the visiting order of the unclipped scan.
template <class Inside>
bool Scan(const GreyReader& reader, const Box& box, Inside inside, IntensityStats& out) {
  out = IntensityStats{};
  out.count = 0;
  // 64 bits, because some 65,000 bright 16-bit pixels already fill 32.
  std::uint64_t sum = 0;
  for (std::int32_t y = box.top; y < box.bottom; ++y) {
    for (std::int32_t x = box.left; x < box.right; ++x) {
      if (!inside(x, y)) continue;
      const std::uint32_t g = reader.Grey(x, y);
      sum += g;
      ++out.count;
      out.minimum = std::min(out.minimum, g);
      out.maximum = std::max(out.maximum, g);
    }
  }
  // One pixel has no sample deviation, which divides by count - 1. Count, minimum and maximum
  // remain set in `out`.
  if (out.count < 2) return false;
  out.mean = static_cast<double>(sum) / out.count;
  // The mean must be final before this pass, and `inside` must accept the same pixels again. Greys
  // 10, 20 and 30 give mean 20 and s = 200, so the deviation is sqrt(200 / 3), about 8.16, and the
  // sample deviation sqrt(200 / 2) = 10.
  double s = 0;
  for (std::int32_t y = box.top; y < box.bottom; ++y) {
    for (std::int32_t x = box.left; x < box.right; ++x) {
      if (!inside(x, y)) continue;
      const double d = reader.Grey(x, y) - out.mean;
      s += d * d;
    }
  }
  out.deviation = std::sqrt(s / out.count);
  out.sampleDeviation = std::sqrt(s / (out.count - 1));
  return true;
}

// Clears the results, so a refused scan does not leave the figures of an earlier one in `out`.
bool Refuse(IntensityStats& out) {
  out = IntensityStats{};
  out.count = 0;
  return false;
}

double Sq(double v) { return v * v; }

}  // namespace

const GreyTables& BuildGreyTables() {
  // Built once by the first scan; the statics' initialisation is the only guard needed.
  static const std::unique_ptr<GreyTables> tables = MakeTables();
  return *tables;
}

// An early return leaves the members at their initial values, and the scans test ok() before
// reading a pixel. The palette and pixel pointers are obtained from the image, which must outlive
// the reader.
GreyReader::GreyReader(const image::PackedDib* image) {
  if (!image || !*image || !image::IsValidPackedDib(*image)) return;
  const image::BitmapInfoHeader h = image->Header();
  if (!image::IsKnownBitCount(h.biBitCount) || h.biCompression != image::kBiRgb) return;
  width_ = h.biWidth;
  height_ = h.biHeight;
  bits_ = h.biBitCount;
  stride_ = image->Stride();
  palette_ = image::PaletteBytes(bits_) ? image->Palette() : nullptr;
  tables_ = &BuildGreyTables();
  pixels_ = image->Pixels();
}

// x and y must already lie inside the image, which the scans arrange by clipping the box first.
// Colours are weighted through the tables, while 16-bit storage is returned unchanged as grey.
std::uint32_t GreyReader::Grey(std::int32_t x, std::int32_t y) const {
  // Rows are stored bottom-up.
  const std::uint8_t* row = pixels_ + stride_ * static_cast<std::size_t>(height_ - 1 - y);
  const std::uint32_t storage = image::StorageBitsPerPixel(bits_);
  const auto ux = static_cast<std::size_t>(x);
  if (storage == 48) {
    const std::uint8_t* p = row + 6 * ux;
    return std::uint32_t{tables_->blue[Le16(p)]} + tables_->green[Le16(p + 2)] + tables_->red[Le16(p + 4)];
  }
  if (storage == 16) return Le16(row + 2 * ux);
  std::uint32_t index = 0;
  switch (bits_) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
    case 1: index = (row[ux / 8] >> (7 - ux % 8)) & 1u; break;
    // Two pixels share a byte, with the even x in the high half.
    case 4: index = ux % 2 == 0 ? row[ux / 2] >> 4 : row[ux / 2] & 0x0Fu; break;
    case 8: index = row[ux]; break;
    default: {
      // Whole bytes per pixel, in the order blue, green, red: at 24 bits, x = 5 starts at byte 15.
      const std::uint8_t* p = row + ux * bits_ / 8;
      return std::uint32_t{tables_->blue[p[0]]} + tables_->green[p[1]] + tables_->red[p[2]];
    }
  }
  const std::uint8_t* entry = palette_ + 4 * index;
  return std::uint32_t{tables_->blue[entry[0]]} + tables_->green[entry[1]] + tables_->red[entry[2]];
}

// Counts the edges that cross row y strictly to the right of x, downward ones as +1 and upward
// ones as -1; any sum but zero is inside, so areas wound twice in one direction count too. In the
// square (0,0), (10,0), (10,10), (0,10), the point (5,5) meets just the right edge, with d = 50,
// and gets 1. An empty ring contains nothing.
bool PointInPolygon(std::span<const IPoint> ring, std::int32_t x, std::int32_t y) {
  const std::size_t n = ring.size();
  std::int32_t winding = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const IPoint& a = ring[i];
    const IPoint& b = ring[(i + 1) % n];
    // 64 bits: the products of far-apart coordinates do not fit 32.
    const std::int64_t d = std::int64_t{y - std::int64_t{a.y}} * (std::int64_t{b.x} - a.x) -
                           (std::int64_t{x} - a.x) * (std::int64_t{b.y} - a.y);
    // One end of each edge is included and the other not, so a vertex shared by two edges is not
    // counted twice and a horizontal edge is never counted.
    if (a.y > y && y >= b.y) {
      if (d < 0) --winding;
    } else if (a.y <= y && y < b.y) {
      if (d > 0) ++winding;
    }
  }
  return winding != 0;
}

bool IsInsideFocalEllipse(const DPoint& f1, const DPoint& f2, double twoA, std::int32_t x, std::int32_t y) {
  // The outline itself is outside: with foci (-3,0) and (3,0) and twoA = 10, the point (5,0) sums
  // to 8 + 2 = 10 and fails.
  return std::hypot(x - f1.x, y - f1.y) + std::hypot(x - f2.x, y - f2.y) < twoA;
}

bool ScanDisc(const image::PackedDib* image, const DPoint& c, double r, IntensityStats& out) {
  const GreyReader reader(image);
  // Written as a negation so that a NaN radius is refused along with negative ones.
  if (!reader.ok() || !(r >= 0)) return Refuse(out);
  const double r2 = r * r;
  const Box box = Clip(Trunc(c.x - r), Trunc(c.y - r), Trunc(c.x + r + 0.5), Trunc(c.y + r + 0.5), reader);
  return Scan(reader, box, [&](std::int32_t x, std::int32_t y) { return Sq(x - c.x) + Sq(y - c.y) <= r2; }, out);
}

bool ScanRing(const image::PackedDib* image, const DPoint& c, double inner, double outer, IntensityStats& out) {
  const GreyReader reader(image);
  if (!reader.ok() || !(inner >= 0) || !(outer >= 0)) return Refuse(out);
  // The radii may come in either order; without the swap a reversed pair would accept no pixel
  // between them.
  if (inner > outer) std::swap(inner, outer);
  const double i2 = inner * inner, o2 = outer * outer;
  const Box box =
      Clip(Trunc(c.x - outer), Trunc(c.y - outer), Trunc(c.x + outer + 0.5), Trunc(c.y + outer + 0.5), reader);
  return Scan(reader, box,
              [&](std::int32_t x, std::int32_t y) {
                const double d2 = Sq(x - c.x) + Sq(y - c.y);
                return i2 <= d2 && d2 <= o2;
              },
              out);
}

bool ScanPolygon(const image::PackedDib* image, std::span<const IPoint> ring, IntensityStats& out) {
  const GreyReader reader(image);
  // The size test must precede the reads of ring[0] below.
  if (!reader.ok() || ring.size() < 3) return Refuse(out);
  std::int32_t left = ring[0].x, right = ring[0].x, top = ring[0].y, bottom = ring[0].y;
  for (const IPoint& p : ring) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // The box leaves out its right and bottom ends, which loses nothing: PointInPolygon accepts no
  // point on the largest x or y of the ring.
  const Box box = Clip(left, top, right, bottom, reader);
  return Scan(reader, box, [&](std::int32_t x, std::int32_t y) { return PointInPolygon(ring, x, y); }, out);
}

bool ScanTurnedRect(const image::PackedDib* image, const IPoint& v0, const IPoint& v1, const IPoint& v2, double angle,
                    IntensityStats& out) {
  const GreyReader reader(image);
  if (!reader.ok() || !std::isfinite(angle)) return Refuse(out);
  // The fourth corner follows from the other three as v0 + v2 - v1, in 64 bits because the sum can
  // leave the int32 range.
  const std::int64_t v3x = std::int64_t{v0.x} + v2.x - v1.x, v3y = std::int64_t{v0.y} + v2.y - v1.y;
  const std::int64_t left = std::min({std::int64_t{v0.x}, std::int64_t{v1.x}, std::int64_t{v2.x}, v3x});
  const std::int64_t right = std::max({std::int64_t{v0.x}, std::int64_t{v1.x}, std::int64_t{v2.x}, v3x});
  const std::int64_t top = std::min({std::int64_t{v0.y}, std::int64_t{v1.y}, std::int64_t{v2.y}, v3y});
  const std::int64_t bottom = std::max({std::int64_t{v0.y}, std::int64_t{v1.y}, std::int64_t{v2.y}, v3y});
  const double c = std::cos(angle), s = std::sin(angle);
  // Turning by `angle` lines the sides up with the u and w axes, so the opposite corners v0 and v2
  // alone give both ranges. This holds only if `angle` matches the tilt of the corners.
  const double u0 = v0.x * c - v0.y * s, u2 = v2.x * c - v2.y * s;
  const double w0 = v0.y * c + v0.x * s, w2 = v2.y * c + v2.x * s;
  const double uLo = std::min(u0, u2), uHi = std::max(u0, u2), wLo = std::min(w0, w2), wHi = std::max(w0, w2);
  const Box box = Clip(left, top, right, bottom, reader);
  return Scan(reader, box,
              [&](std::int32_t x, std::int32_t y) {
                const double u = x * c - y * s, w = y * c + x * s;
                // Strict on all sides: corners (0,0), (10,0), (10,5) at angle 0 accept x 1..9 and
                // y 1..4, 36 pixels.
                return uLo < u && u < uHi && wLo < w && w < wHi;
              },
              out);
}

bool ScanFocalEllipse(const image::PackedDib* image, const DPoint& centre, double a, const DPoint& f1,
                      const DPoint& f2, IntensityStats& out) {
  const GreyReader reader(image);
  if (!reader.ok() || !(a > 0)) return Refuse(out);
  // Half the long axis is used in both directions, so the box covers the ellipse at any tilt and
  // the focal test trims the rest.
  const Box box = Clip(Trunc(centre.x - a), Trunc(centre.y - a), Trunc(centre.x + a + 0.5), Trunc(centre.y + a + 0.5),
                       reader);
  return Scan(reader, box, [&](std::int32_t x, std::int32_t y) { return IsInsideFocalEllipse(f1, f2, 2 * a, x, y); },
              out);
}

bool ScanRect(const image::PackedDib* image, const IRect& rect, bool ellipse, IntensityStats& out) {
  const GreyReader reader(image);
  const IRect r = rect.Normalized();
  if (!reader.ok() || r.IsEmpty()) return Refuse(out);
  const Box box = Clip(r.left, r.top, r.right, r.bottom, reader);
  if (!ellipse) return Scan(reader, box, [](std::int32_t, std::int32_t) { return true; }, out);
  // Centre and radii come from the unclipped rectangle, so an ellipse partly outside the image
  // keeps its shape. The IsEmpty refusal above keeps both radii above zero for the divisions. For
  // 0..10 by 0..4, pixel (5,0) gives exactly 1 and counts, while (0,0) gives 2 and does not.
  const double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
  const double rx = (double(r.right) - r.left) / 2, ry = (double(r.bottom) - r.top) / 2;
  return Scan(reader, box,
              [&](std::int32_t x, std::int32_t y) { return Sq(y - cy) / Sq(ry) + Sq(x - cx) / Sq(rx) <= 1; }, out);
}

}  // namespace lumavist::measure
