/*
 * Alters pictures in place, corrects them with dark and flat fields, stores those fields and
 * measures grey levels. FieldAverager sums frames into one float per sample, the form of the
 * samples that SubtractDark and DivideFlat apply. Dark fields are stored as BMP, rounded to 8
 * bits, and flat fields as floats behind a 20-byte header; both are written by atomic replacement.
 * The grey statistics of planes and of bottom-up DIBs share one accumulator and differ only in how
 * they fetch rows and pixels.
 */
#include "core/image_controls.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace ravek {
namespace {

// Holds for Bgr24 and Grey8, the kinds FieldAverager accepts; Bgr48 would also give 1.
int Channels(PixelKind k) { return k == PixelKind::Bgr24 ? 3 : 1; }

// The four helpers below work byte by byte in little-endian order, so the file formats depend on
// neither the host's byte order nor alignment.
void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t U16(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Bounds both sides before sizes are multiplied: 32768 x 32768 x 3 channels x 4 bytes is 12 GiB,
// far inside a 64-bit size_t.
constexpr std::int32_t kMaxSide = 1 << 15;

// No field file of the largest side, three channels of four bytes, is larger than this.
constexpr std::size_t kMaxFieldFileBytes = 64 + static_cast<std::size_t>(kMaxSide) * static_cast<std::size_t>(kMaxSide) * 3 * 4;

bool ReadAll(const std::string& path, std::vector<std::uint8_t>* out) {
  return platform::ReadRegularFile(path, kMaxFieldFileBytes, *out) == 0;
}
// A failed write leaves an older file as it was.
HRESULT WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int error = platform::ReplaceFileAtomically(path, bytes);
  // A full disk, an exceeded quota, an oversized file or an I/O error gives E_FAIL; every other
  // error is reported as denied access.
  if (error == 0) return S_OK;
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO ? E_FAIL : E_ACCESSDENIED;
}

}  // namespace

void ApplyImageControls(Plane& p, const ImageControls& c) {
  const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  const int bpp = BytesPerPixel(p.kind);
  // The picture stays Bgr24 with three equal bytes a pixel, so its size and stride do not change.
  if (c.grey && p.kind == PixelKind::Bgr24) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* px = p.pixels.data() + i * 3;
      const auto y = static_cast<std::uint8_t>(Luma(px[0], px[1], px[2]));
      px[0] = px[1] = px[2] = y;
    }
  }
  if (c.negative && (p.kind == PixelKind::Bgr24 || p.kind == PixelKind::Grey8))
    for (auto& v : p.pixels) v = static_cast<std::uint8_t>(255 - v);
  // With an odd height the middle row stays put: of 5 rows, 0 and 4 swap, then 1 and 3.
  if (c.flipVertical)
    for (std::int32_t y = 0; y < p.height / 2; ++y) std::swap_ranges(p.Row(y), p.Row(y) + p.Stride(), p.Row(p.height - 1 - y));
  // Whole pixels of bpp bytes are swapped; reversing single bytes would also turn blue, green, red
  // into red, green, blue.
  if (c.flipHorizontal) {
    for (std::int32_t y = 0; y < p.height; ++y) {
      std::uint8_t* row = p.Row(y);
      for (std::int32_t x = 0; x < p.width / 2; ++x)
        std::swap_ranges(row + x * bpp, row + (x + 1) * bpp, row + (p.width - 1 - x) * bpp);
    }
  }
}

// Drops any unfinished run. The layout is taken from the first frame that Add accepts.
void FieldAverager::Begin(std::int32_t frames) {
  total_ = frames;
  done_ = 0;
  width_ = height_ = 0;
  sums_.clear();
}

bool FieldAverager::Add(const Plane& p) {
  if (!Collecting() || (p.kind != PixelKind::Bgr24 && p.kind != PixelKind::Grey8)) return false;
  // A frame of another kind or size restarts the run, as sums of unlike layouts cannot be
  // combined. If it arrives after 5 of 8 frames, done_ becomes 1 again while total_ stays 8.
  if (done_ == 0 || p.kind != kind_ || p.width != width_ || p.height != height_) {
    kind_ = p.kind;
    width_ = p.width;
    height_ = p.height;
    done_ = 0;
    sums_.assign(p.pixels.size(), 0);
  }
  for (std::size_t i = 0; i < sums_.size(); ++i) sums_[i] += p.pixels[i];
  ++done_;
  return true;
}

// Right after Begin the sums are empty, so the result is empty too and nothing is divided by a
// done_ of 0.
std::vector<float> FieldAverager::Average() const {
  std::vector<float> out(sums_.size());
  for (std::size_t i = 0; i < sums_.size(); ++i) out[i] = static_cast<float>(sums_[i]) / static_cast<float>(done_);
  return out;
}

void SubtractDark(Plane& p, const Field& dark) {
  if (!dark.Fits(p)) return;
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    // Clamping matters where noise falls below the dark level: 10 - 12.4 rounds to -2 and is
    // stored as 0, where a plain cast would wrap to 254.
    const long v = std::lround(static_cast<float>(p.pixels[i]) - dark.samples[i]);
    p.pixels[i] = static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255));
  }
}

// Multiplies each sample by its channel's mean over the field's value there. With a mean of 120, a
// pixel of 80 becomes 96 where the field is a dim 100, and 64 where it is a bright 150. Each
// channel has its own mean, so a colour tint in the field does not shift the picture's overall
// balance. A plane the field does not fit is left unchanged.
void DivideFlat(Plane& p, const Field& flat) {
  if (!flat.Fits(p)) return;
  const int ch = Channels(p.kind);
  double means[3] = {0, 0, 0};
  const std::size_t pixels = flat.samples.size() / static_cast<std::size_t>(ch);
  // Samples are interleaved without row padding, so the index modulo the channel count names the
  // channel.
  for (std::size_t i = 0; i < flat.samples.size(); ++i) means[i % static_cast<std::size_t>(ch)] += flat.samples[i];
  for (int c = 0; c < ch; ++c) means[c] /= static_cast<double>(pixels);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const float f = flat.samples[i];
    // A field value of zero has no usable quotient; the pixel keeps its value.
    if (f <= 0) continue;
    const long v = std::lround(p.pixels[i] * means[i % static_cast<std::size_t>(ch)] / f);
    p.pixels[i] = static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255));
  }
}

// Fractions are lost here: an average of 12.4 is read back as 12.
HRESULT WriteDarkBmp(const std::string& path, const Field& dark) {
  if (dark.samples.empty()) return E_UNEXPECTED;
  const int ch = Channels(dark.kind);
  const int bits = ch * 8;
  // BMP rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which makes 16 bytes, 15
  // of them samples.
  const std::size_t row = (static_cast<std::size_t>(dark.width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  const std::size_t palette = ch == 1 ? 1024 : 0;
  const std::size_t offset = 14 + 40 + palette;
  // The zero fill supplies the header fields not written below, among them compression (0,
  // uncompressed), and the row padding. Pixels start at byte 54 for colour and at 1078 for grey,
  // after the 1024-byte palette.
  std::vector<std::uint8_t> b(offset + row * static_cast<std::size_t>(dark.height), 0);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutU32(b, 10, static_cast<std::uint32_t>(offset));
  PutU32(b, 14, 40);
  PutU32(b, 18, static_cast<std::uint32_t>(dark.width));
  PutU32(b, 22, static_cast<std::uint32_t>(dark.height));
  PutU16(b, 26, 1);
  PutU16(b, 28, static_cast<std::uint32_t>(bits));
  PutU32(b, 34, static_cast<std::uint32_t>(row * static_cast<std::size_t>(dark.height)));
  if (palette) {
    PutU32(b, 46, 256);
    // Entry i holds level i in blue, green and red, which is the grey palette ReadDarkBmp insists
    // on.
    for (std::uint32_t i = 0; i < 256; ++i) PutU32(b, 54 + i * 4, i | i << 8 | i << 16);
  }
  const std::size_t rowSamples = static_cast<std::size_t>(dark.width) * static_cast<std::size_t>(ch);
  for (std::int32_t y = 0; y < dark.height; ++y) {
    // A positive height means rows are stored bottom-up, so the field's top row goes last.
    std::uint8_t* out = b.data() + offset + row * static_cast<std::size_t>(dark.height - 1 - y);
    const float* in = dark.samples.data() + rowSamples * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < rowSamples; ++i)
      out[i] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(in[i]), 0, 255));
  }
  return WriteAll(path, b);
}

HRESULT ReadDarkBmp(const std::string& path, Field* dark) {
  if (!dark) return E_POINTER;
  std::vector<std::uint8_t> b;
  if (!ReadAll(path, &b)) return E_ACCESSDENIED;
  // 54 bytes cover both headers, so the fixed-offset reads below stay inside the buffer. An info
  // header longer than 40 bytes is accepted.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || U32(&b[14]) < 40) return E_INVALIDARG;
  const auto width = static_cast<std::int32_t>(U32(&b[18]));
  auto height = static_cast<std::int32_t>(U32(&b[22]));
  const bool topDown = height < 0;
  if (topDown) height = -height;
  const std::uint32_t bits = U16(&b[28]), compression = U32(&b[30]), offset = U32(&b[10]);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || (bits != 8 && bits != 24) ||
      compression != 0 || U16(&b[26]) != 1)
    return E_INVALIDARG;
  const std::size_t row = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // Testing offset first keeps the subtraction from wrapping around.
  if (offset > b.size() || b.size() - offset < row * static_cast<std::size_t>(height)) return E_INVALIDARG;
  const int ch = bits == 24 ? 3 : 1;
  // An 8-bit field must be grey: its palette maps each index to its own level.
  const std::uint8_t* palette = nullptr;
  if (ch == 1) {
    const std::size_t paletteAt = 14 + U32(&b[14]);
    std::uint32_t colours = U32(&b[46]);
    // In a BMP header a colour count of 0 stands for the full palette.
    if (colours == 0) colours = 256;
    if (colours > 256 || paletteAt + colours * 4 > offset) return E_INVALIDARG;
    palette = b.data() + paletteAt;
    for (std::uint32_t i = 0; i < colours; ++i)
      if (palette[i * 4] != palette[i * 4 + 1] || palette[i * 4] != palette[i * 4 + 2]) return E_INVALIDARG;
  }
  // The field is built aside and moved out at the end, so a rejected file leaves the caller's
  // field as it was.
  Field f;
  f.kind = ch == 3 ? PixelKind::Bgr24 : PixelKind::Grey8;
  f.width = width;
  f.height = height;
  const std::size_t rowSamples = static_cast<std::size_t>(width) * static_cast<std::size_t>(ch);
  f.samples.resize(rowSamples * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    // Whichever way the file stores its rows, the samples end up top-down, as in a Plane.
    const std::uint8_t* in = b.data() + offset + row * static_cast<std::size_t>(topDown ? y : height - 1 - y);
    for (std::size_t i = 0; i < rowSamples; ++i)
      f.samples[rowSamples * static_cast<std::size_t>(y) + i] = palette ? palette[in[i] * 4u] : in[i];
  }
  *dark = std::move(f);
  return S_OK;
}

// Keeps full float precision, unlike the dark BMP. The header is five 4-byte entries: the tag, a 1
// that the reader requires, width, height and channels. A 2 x 2 grey field thus takes 20 + 16 = 36
// bytes.
HRESULT WriteFlatFfc(const std::string& path, const Field& flat) {
  if (flat.samples.empty()) return E_UNEXPECTED;
  std::vector<std::uint8_t> b(20 + flat.samples.size() * 4);
  std::memcpy(b.data(), "RVFF", 4);
  PutU32(b, 4, 1);
  PutU32(b, 8, static_cast<std::uint32_t>(flat.width));
  PutU32(b, 12, static_cast<std::uint32_t>(flat.height));
  PutU32(b, 16, static_cast<std::uint32_t>(Channels(flat.kind)));
  for (std::size_t i = 0; i < flat.samples.size(); ++i) {
    std::uint32_t bitsOf;
    // Copies the float's bits, since reading it through an integer pointer would break the
    // aliasing rules.
    std::memcpy(&bitsOf, &flat.samples[i], 4);
    PutU32(b, 20 + i * 4, bitsOf);
  }
  return WriteAll(path, b);
}

HRESULT ReadFlatFfc(const std::string& path, Field* flat) {
  if (!flat) return E_POINTER;
  std::vector<std::uint8_t> b;
  if (!ReadAll(path, &b)) return E_ACCESSDENIED;
  if (b.size() < 20 || std::memcmp(b.data(), "RVFF", 4) != 0 || U32(&b[4]) != 1) return E_INVALIDARG;
  const std::uint32_t w = U32(&b[8]), h = U32(&b[12]), ch = U32(&b[16]);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || (ch != 1 && ch != 3)) return E_INVALIDARG;
  // Widening the first factor makes the whole product 64-bit.
  const std::size_t n = std::size_t{w} * h * ch;
  // The size must match exactly, so both truncated files and trailing bytes are refused.
  if (b.size() != 20 + n * 4) return E_INVALIDARG;
  Field f;
  f.kind = ch == 3 ? PixelKind::Bgr24 : PixelKind::Grey8;
  f.width = static_cast<std::int32_t>(w);
  f.height = static_cast<std::int32_t>(h);
  f.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t bitsOf = U32(&b[20 + i * 4]);
    std::memcpy(&f.samples[i], &bitsOf, 4);
    // One NaN or infinity would spoil the mean of its whole channel in DivideFlat. Zero is
    // allowed, because DivideFlat skips it.
    if (!std::isfinite(f.samples[i]) || f.samples[i] < 0) return E_INVALIDARG;
  }
  *flat = std::move(f);
  return S_OK;
}

namespace {

// Accumulates luminance over the clipped rectangle; `grey(row, x)` gives a pixel's value.
template <class RowOf, class GreyOf>
HRESULT Accumulate(std::int32_t width, std::int32_t height, const RavekRoiRect& r, RowOf rowOf, GreyOf grey,
                   GreyStats* out) {
  if (!out) return E_POINTER;
  // Right and bottom are exclusive. On a plane 8 wide, a rectangle from -5 to 10 is cut to columns
  // 0 to 7; one with nothing left is refused, so n is at least 1.
  const std::int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
  const std::int32_t right = std::min(r.right, width), bottom = std::min(r.bottom, height);
  if (left >= right || top >= bottom) return E_INVALIDARG;
  std::uint64_t sum = 0;
  double squares = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const std::uint8_t* row = rowOf(y);
    for (std::int32_t x = left; x < right; ++x) {
      const std::uint32_t v = grey(row, x);
      sum += v;
      squares += static_cast<double>(v) * v;
    }
  }
  const double n = static_cast<double>(right - left) * static_cast<double>(bottom - top);
  out->sum = sum;
  out->mean = static_cast<double>(sum) / n;
  // The variance is the mean of the squares less the square of the mean: levels 10 and 20 give 250
  // - 225 = 25, so a deviation of 5. Rounding can push the difference for an even area just below
  // zero, and the max keeps the root from becoming NaN.
  out->deviation = std::sqrt(std::max(0.0, squares / n - out->mean * out->mean));
  return S_OK;
}

}  // namespace

// Deep planes are measured at full depth, so their means run up to 65535 and are not scaled to 8
// bits.
HRESULT GreyStatsOfPlane(const Plane& p, const RavekRoiRect& rect, GreyStats* out) {
  auto rowOf = [&](std::int32_t y) { return p.Row(y); };
  switch (p.kind) {
    case PixelKind::Bgr24:
      return Accumulate(p.width, p.height, rect, rowOf,
                        [](const std::uint8_t* r, std::int32_t x) { return Luma(r[x * 3], r[x * 3 + 1], r[x * 3 + 2]); }, out);
    case PixelKind::Grey8:
      return Accumulate(p.width, p.height, rect, rowOf, [](const std::uint8_t* r, std::int32_t x) { return std::uint32_t{r[x]}; }, out);
    case PixelKind::Grey16:
      return Accumulate(p.width, p.height, rect, rowOf, [](const std::uint8_t* r, std::int32_t x) { return U16(r + x * 2); }, out);
    case PixelKind::Bgr48:
      return Accumulate(p.width, p.height, rect, rowOf,
                        [](const std::uint8_t* r, std::int32_t x) { return Luma(U16(r + x * 6), U16(r + x * 6 + 2), U16(r + x * 6 + 4)); }, out);
  }
  return E_INVALIDARG;
}

// The rectangle counts rows from the top of the picture while the buffer holds them bottom-up, so
// row 0 is fetched from the end. Rows are padded to four bytes, unlike those of a Plane.
HRESULT GreyStatsOfDib(const std::uint8_t* pixels, std::int32_t bitCount, std::int32_t width, std::int32_t height,
                       const RavekRoiRect& rect, const std::uint8_t* palette, GreyStats* out) {
  if (!pixels) return E_POINTER;
  if (width <= 0 || height <= 0 || width > kMaxSide * 2 || height > kMaxSide * 2) return E_INVALIDARG;
  const std::size_t row = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
  auto rowOf = [&](std::int32_t y) { return pixels + row * static_cast<std::size_t>(height - 1 - y); };
  // An unsupported bit count is refused here before any row is read.
  switch (bitCount) {
    case 8:
      return Accumulate(width, height, rect, rowOf, [palette](const std::uint8_t* r, std::int32_t x) {
        // Without a palette the index itself is the level; with one, the entry's blue, green and
        // red give the luminance.
        if (!palette) return std::uint32_t{r[x]};
        const std::uint8_t* e = palette + r[x] * 4u;
        return Luma(e[0], e[1], e[2]);
      }, out);
    // Sixteen bits are one grey sample here, as in Grey16, and not packed 5-5-5 colour.
    case 16:
      return Accumulate(width, height, rect, rowOf, [](const std::uint8_t* r, std::int32_t x) { return U16(r + x * 2); }, out);
    case 24:
      return Accumulate(width, height, rect, rowOf,
                        [](const std::uint8_t* r, std::int32_t x) { return Luma(r[x * 3], r[x * 3 + 1], r[x * 3 + 2]); }, out);
    // The fourth byte of each pixel is ignored.
    case 32:
      return Accumulate(width, height, rect, rowOf,
                        [](const std::uint8_t* r, std::int32_t x) { return Luma(r[x * 4], r[x * 4 + 1], r[x * 4 + 2]); }, out);
    case 48:
      return Accumulate(width, height, rect, rowOf,
                        [](const std::uint8_t* r, std::int32_t x) { return Luma(U16(r + x * 6), U16(r + x * 6 + 2), U16(r + x * 6 + 4)); }, out);
    default:
      return E_INVALIDARG;
  }
}

}  // namespace ravek
