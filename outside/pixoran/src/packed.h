// The packed block as the operations see it: header, palette and rows wrapped as an OpenCV
// matrix in place, the clamped store of a floating result, and the guard that turns
// exceptions into result codes. Internal to the library.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include <opencv2/core.hpp>

#include "picture_memory.h"
#include "pixoran/pixoran.h"

namespace pixoran {

struct Header {
  std::uint32_t biSize;
  std::int32_t biWidth, biHeight;
  std::uint16_t biPlanes, biBitCount;
  std::uint32_t biCompression, biSizeImage;
  std::int32_t biXPelsPerMeter, biYPelsPerMeter;
  std::uint32_t biClrUsed, biClrImportant;
};
static_assert(sizeof(Header) == 40);

inline bool DeepColour(std::uint32_t b) { return b == 30 || b == 33 || b == 36 || b == 42 || b == 48; }
inline std::uint32_t PaletteBytes(std::uint32_t b) { return b == 1 ? 8 : b == 4 ? 64 : b == 8 ? 1024 : 0; }
inline std::uint32_t StorageBits(std::uint32_t b) { return b >= 9 && b <= 16 ? 16 : DeepColour(b) ? 48 : b; }

inline bool GreyPalette(const std::uint8_t* palette) {
  for (int i = 0; i < 256; ++i)
    if (palette[4 * i] != i || palette[4 * i + 1] != i || palette[4 * i + 2] != i) return false;
  return true;
}

// The rows of a block as a matrix (bottom-up order kept), with the largest sample value;
// empty for depths the operations do not take.
struct Pixels {
  cv::Mat mat;
  double max = 0;
};
inline Pixels Wrap(void* dib) {
  Pixels p;
  if (!dib) return p;
  Header h;
  std::memcpy(&h, dib, sizeof h);
  if (h.biSize != 40 || h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression != 0) return p;
  auto* block = static_cast<std::uint8_t*>(dib);
  const std::uint32_t bits = h.biBitCount;
  int type = -1;
  if (bits == 8 && GreyPalette(block + 40)) type = CV_8UC1, p.max = 255;
  if (bits == 24) type = CV_8UC3, p.max = 255;
  if (bits >= 9 && bits <= 16) type = CV_16UC1, p.max = (1 << bits) - 1;
  if (DeepColour(bits)) type = CV_16UC3, p.max = (1 << (bits / 3)) - 1;
  if (type < 0) return p;
  const std::size_t stride = (static_cast<std::size_t>(StorageBits(bits)) * h.biWidth + 31) / 32 * 4;
  p.mat = cv::Mat(h.biHeight, h.biWidth, type, block + 40 + PaletteBytes(bits), stride);
  return p;
}

// Writes a floating result back, clamped to the sample range.
inline void Store(const cv::Mat& result, Pixels& p) {
  cv::Mat clamped = EmptyPicture();
  cv::max(result, 0.0, clamped);
  cv::min(clamped, p.max, clamped);
  clamped.convertTo(p.mat, p.mat.type());
}

template <typename Fn>
std::int32_t Guarded(Fn fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return kQuexOutOfMemory;
  } catch (const cv::Exception& e) {
    return e.code == cv::Error::StsNoMem ? kQuexOutOfMemory : kQuexFail;
  } catch (const std::exception&) {
    // Nothing may leave the C interface (a thread that could not start, for one).
    return kQuexFail;
  }
}

}  // namespace pixoran
