/*
 * Builds BMP, wrapped-JPEG, SER and bzip2 inputs in memory from fixed formulas, so equal arguments
 * give equal bytes. The BMP builder joins a file header, an info header and a body, while the SER
 * builder takes its pixels from the same sample function that tests can call for expected values.
 * Numbers are copied in the byte order of the host, so the little-endian layouts rely on a
 * little-endian machine.
 */
#include "image_fixtures.h"

#include <bzlib.h>

#include <cstring>
#include <stdexcept>

namespace imagetest {

// There is no bounds check: the bytes from at onward must already exist in b. Copying with memcpy
// permits unaligned offsets such as 18 in the SER header.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

// Values are stored unchecked, so a test can make a header that readers should refuse. The size
// argument changes only the stored field; the block stays 40 bytes long and the fields from byte
// 20 on stay zero.
Bytes InfoHeader(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression, std::uint16_t planes,
                 std::uint32_t size) {
  Bytes b(40, 0);
  Put32(b, 0, size);
  Put32(b, 4, static_cast<std::uint32_t>(w));
  Put32(b, 8, static_cast<std::uint32_t>(h));
  Put16(b, 12, planes);
  Put16(b, 14, bits);
  Put32(b, 16, compression);
  return b;
}

Bytes BmpBody(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  Bytes b;
  for (std::uint32_t i = 0; i < lumavist::image::PaletteBytes(bits) / 4; ++i) {
    // Entries wrap at 256: entry 200 is stored as 200, 144, 88, 0.
    b.push_back(static_cast<std::uint8_t>(i));
    b.push_back(static_cast<std::uint8_t>(2 * i));
    b.push_back(static_cast<std::uint8_t>(3 * i));
    b.push_back(0);
  }
  const std::size_t rows = lumavist::image::RowBytes(bits, w) * h;
  // The pattern wraps too: i = 36 gives 255 and i = 37 gives 6.
  for (std::size_t i = 0; i < rows; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  return b;
}

Bytes PlainBmp(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t offBits) {
  const Bytes body = BmpBody(w, h, bits);
  Bytes f(14, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<std::uint32_t>(54 + body.size()));
  Put32(f, 10, offBits);
  return Concat(Concat(f, InfoHeader(w, h, bits)), body);
}

// The payload is left to the caller, who must append bytes that agree with length.
Bytes WrappedJpegHeader(std::uint32_t length) {
  Bytes f(14, 0);
  std::memcpy(f.data(), "pjpjpjpjpj", 10);
  Put32(f, 10, length);
  return f;
}

Bytes Bz2(const Bytes& plain) {
  // Incompressible input grows under bzip2, hence the slack: 100 bytes get a buffer of 1101. The
  // call replaces len with the real size, which the resize below then applies.
  Bytes out(plain.size() + plain.size() / 100 + 1000);
  unsigned len = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                               const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                               static_cast<unsigned>(plain.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2 failed");
  }
  out.resize(len);
  return out;
}

std::uint16_t SerSample(const SerSpec& s, std::int32_t frame, std::size_t k) {
  const std::uint32_t v = static_cast<std::uint32_t>(frame * 31 + k * 5) & 0xFF;
  // Multiplying by 257 repeats the byte in both halves: frame 2, sample 3 is 77, or 0x4D, and
  // becomes 0x4D4D. Swapping its bytes changes nothing.
  return static_cast<std::uint16_t>(s.depth <= 8 ? v : v * 257);
}

Bytes SerFileBytes(const SerSpec& s) {
  Bytes b(178, 0);
  std::memcpy(b.data(), "LUCAM-RECORDER", 14);
  Put32(b, 18, static_cast<std::uint32_t>(s.colorId));
  Put32(b, 22, static_cast<std::uint32_t>(s.littleEndian));
  Put32(b, 26, static_cast<std::uint32_t>(s.width));
  Put32(b, 30, static_cast<std::uint32_t>(s.height));
  Put32(b, 34, static_cast<std::uint32_t>(s.depth));
  Put32(b, 38, static_cast<std::uint32_t>(s.headerFrames.value_or(s.frames)));
  // RGB (100) and BGR (101) frames hold three samples per pixel.
  const std::size_t planes = s.colorId == 100 || s.colorId == 101 ? 3 : 1;
  // Clamping keeps a negative width or height from turning into a huge unsigned count; the header
  // still carries the negative value.
  const std::size_t samples = planes * static_cast<std::size_t>(std::max(s.width, 0)) * std::max(s.height, 0);
  const int frames = std::max(s.frames, 0);
  b.reserve(178 + samples * 2 * frames + s.trailer);
  for (int f = 0; f < frames; ++f) {
    for (std::size_t k = 0; k < samples; ++k) {
      const std::uint16_t v = SerSample(s, f, k);
      b.push_back(static_cast<std::uint8_t>(v));
      if (s.depth > 8) b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  b.insert(b.end(), s.trailer, 0xEE);
  if (s.sizeAdjust < 0) {
    // The cut must not exceed the bytes built so far, since the subtraction is unsigned.
    b.resize(b.size() - static_cast<std::size_t>(-s.sizeAdjust));
  } else {
    b.insert(b.end(), static_cast<std::size_t>(s.sizeAdjust), 0);
  }
  return b;
}

lumavist::image::PackedDib MakeImage(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  lumavist::image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = bits;
  return lumavist::image::NewPackedDib(header);
}

}  // namespace imagetest
