#include "image/ser_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <new>
#include <vector>

namespace lumavist::image {
namespace {

constexpr std::uint32_t Fourcc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}

bool PreadAll(int fd, void* out, std::size_t size, std::uint64_t at) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool PwriteAll(int fd, const void* data, std::size_t size, std::uint64_t at) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::uint64_t> FileSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::int32_t ClampIndex(std::int64_t index, std::int32_t frameCount) {
  if (index >= frameCount) index = frameCount - 1;
  if (index < 0) index = 0;
  return static_cast<std::int32_t>(index);
}

}  // namespace

std::uint32_t SerFourcc(std::int32_t colorId) {
  switch (colorId) {
    case 0: return Fourcc("YYYY");
    case 8: return Fourcc("GRBG");
    case 9: return Fourcc("BGGR");
    case 10: return Fourcc("RGGB");
    case 11: return Fourcc("GBRG");
    default: return 0;
  }
}

std::uint32_t SerPlanes(std::int32_t colorId) {
  if (colorId == kSerRgb || colorId == kSerBgr) return 3;
  return SerFourcc(colorId) != 0 ? 1 : 0;
}

std::uint32_t SerFourccOfRow(std::uint32_t fourcc, std::int32_t row) {
  if (row % 2 == 0) return fourcc;
  return (fourcc >> 16) | (fourcc << 16);
}

std::uint16_t SerImageBitCount(std::int32_t depth) {
  if (depth <= 8) return 24;
  for (const std::int32_t deep : {10, 11, 12, 14, 16}) {
    if (depth <= deep) return static_cast<std::uint16_t>(3 * deep);
  }
  return 48;
}

void SerFile::Close() {
  if (fd >= 0) close(fd);  // also drops the lock
  fd = -1;
  header = SerHeader{};
  headerFrameCount = 0;
  index = 0;
  raw = {};
}

std::uint64_t SerFile::FrameBytes() const {
  return static_cast<std::uint64_t>(header.imageWidth) * static_cast<std::uint64_t>(header.imageHeight) *
         SampleBytes() * Planes();
}

int SerOpen(const std::filesystem::path& path, SerFile& ser) {
  ser.Close();
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // No sharing while a view holds the file: other openers of the program are refused.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    errno = EBUSY;
    return -1;
  }
  ser.fd = fd;
  SerHeader& h = ser.header;
  const auto fail = [&ser](int code) {
    ser.Close();
    return code;
  };
  if (!PreadAll(fd, &h, sizeof h, 0)) return fail(-2);
  if (std::memcmp(h.fileId, "LUCAM-RECORDER", 14) != 0 || h.imageWidth < kSerMinSide ||
      h.imageHeight < kSerMinSide || h.imageWidth > kSerMaxSide || h.imageHeight > kSerMaxSide ||
      h.pixelDepthPerPlane < 1 || h.pixelDepthPerPlane > 16) {
    return fail(-2);
  }
  if (SerPlanes(h.colorId) == 0) return fail(-3);
  const auto size = FileSize(fd);
  if (!size) return fail(-2);
  ser.headerFrameCount = h.frameCount;
  const std::uint64_t frames = SerWholeFrames(h.frameCount, ser.FrameBytes(), *size);
  if (frames == 0) return fail(-2);
  h.frameCount = static_cast<std::int32_t>(frames);
  ser.index = 0;
  return 0;
}

std::uint64_t SerWholeFrames(std::int32_t headerCount, std::uint64_t frameBytes, std::uint64_t fileSize) {
  if (frameBytes == 0 || fileSize <= kSerHeaderSize) return 0;
  const std::uint64_t data = fileSize - kSerHeaderSize;
  const std::uint64_t whole = data / frameBytes;
  // The header's count, when the data holds that many frames and after them no more than
  // their times (eight bytes a frame) or part of a frame cut off.
  if (headerCount > 0) {
    const auto n = static_cast<std::uint64_t>(headerCount);
    if (whole == n || (whole > n && data <= n * (frameBytes + 8))) return n;
  }
  // A recording that ended without its times: every byte is a frame; with its times after
  // the frames, eight bytes more a frame.
  if (data % (frameBytes + 8) == 0 && data % frameBytes != 0) return data / (frameBytes + 8);
  return std::min<std::uint64_t>(whole, INT32_MAX);
}

namespace {

// Moves the current index as a read mode says and clamps it to the frames.
void SeekFrame(SerFile& ser, std::int32_t mode) {
  std::int64_t index = ser.index;
  if (mode == kSerFirst) {
    index = 0;
  } else if (mode == kSerNext) {
    index += 1;
  } else if (mode == kSerPrevious) {
    index -= 1;
  } else if (mode < 0) {
    index = ~static_cast<std::int64_t>(mode);
  }
  ser.index = ClampIndex(index, ser.header.frameCount);
}

// Reads `rows` rows of `rowBytes` from `at` so that file row i lands at row rows - 1 - i
// of `out`: the rows arrive bottom-up without a second pass over the frame.
bool PreadRowsBottomUp(int fd, std::uint8_t* out, std::size_t rowBytes, std::int32_t rows, std::uint64_t at) {
  constexpr std::int32_t kRowsPerCall = 1024;  // the smallest IOV_MAX Linux has had
  iovec parts[kRowsPerCall];
  std::int32_t done = 0;
  while (done < rows) {
    const std::int32_t n = std::min(kRowsPerCall, rows - done);
    for (std::int32_t i = 0; i < n; ++i) {
      parts[i].iov_base = out + static_cast<std::size_t>(rows - 1 - done - i) * rowBytes;
      parts[i].iov_len = rowBytes;
    }
    const ssize_t got = preadv(fd, parts, n, static_cast<off_t>(at + static_cast<std::uint64_t>(done) * rowBytes));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    const auto whole = static_cast<std::int32_t>(static_cast<std::size_t>(got) / rowBytes);
    const std::size_t part = static_cast<std::size_t>(got) % rowBytes;
    done += whole;
    if (part != 0) {
      // A short read stopped inside a row: the rest of that row, then carry on.
      const std::uint64_t rowAt = at + static_cast<std::uint64_t>(done) * rowBytes;
      std::uint8_t* row = out + static_cast<std::size_t>(rows - 1 - done) * rowBytes;
      if (!PreadAll(fd, row + part, rowBytes - part, rowAt + part)) return false;
      ++done;
    }
  }
  return true;
}

// The current frame's samples into ser.raw, rows bottom-up, 16-bit samples in host order.
bool ReadRawBottomUp(SerFile& ser) {
  const SerHeader& h = ser.header;
  const std::uint64_t frameBytes = ser.FrameBytes();
  try {
    ser.raw.resize(frameBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint8_t* raw = ser.raw.data();
  const std::size_t rowBytes = static_cast<std::size_t>(h.imageWidth) * ser.SampleBytes() * ser.Planes();
  if (!PreadRowsBottomUp(ser.fd, raw, rowBytes, h.imageHeight,
                         kSerHeaderSize + static_cast<std::uint64_t>(ser.index) * frameBytes)) {
    return false;
  }
  if (ser.SampleBytes() == 2 && h.littleEndian != 0) {
    for (std::uint64_t i = 0; i < frameBytes; i += 2) {
      std::uint16_t v;
      std::memcpy(&v, raw + i, 2);
      v = static_cast<std::uint16_t>(v << 8 | v >> 8);
      std::memcpy(raw + i, &v, 2);
    }
  }
  return true;
}

// The depth the demosaic is told. It refuses Bayer frames below 8 bits, whose samples are
// whole bytes all the same: those go as 8-bit frames instead of leaving the image unwritten.
std::uint8_t LibraryDepth(std::int32_t depth) { return static_cast<std::uint8_t>(std::max(depth, 8)); }

// Mono frames the camera library writes nothing for (16 bits): every grey value copied to
// the three samples, shifted right by `shift` and cut to the low byte for 24-bit rows.
void GreyRowsToColour(const SerFile& ser, PackedDib& image, unsigned shift) {
  const SerHeader& h = ser.header;
  const auto w = static_cast<std::size_t>(h.imageWidth);
  const std::size_t stride = image.Stride();
  const bool deep = image.Header().biBitCount != 24;
  const std::uint8_t* in = ser.raw.data();
  for (std::int32_t y = 0; y < h.imageHeight; ++y, in += 2 * w) {
    std::uint8_t* o = image.Pixels() + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint16_t v;
      std::memcpy(&v, in + 2 * x, 2);
      if (deep) {
        for (int k = 0; k < 3; ++k) std::memcpy(o + 6 * x + 2 * k, &v, 2);
      } else {
        o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = static_cast<std::uint8_t>(v >> shift);
      }
    }
  }
}

// RGB and BGR frames need no demosaic: each row's samples go to the image in its BGR
// order, deep samples kept (48 bits) or shifted right by `shift` to bytes (24 bits).
void ColourRowsToImage(const SerFile& ser, PackedDib& image, unsigned shift) {
  const SerHeader& h = ser.header;
  const auto w = static_cast<std::size_t>(h.imageWidth);
  const std::size_t stride = image.Stride();
  const bool deep = image.Header().biBitCount != 24;
  const bool wide = ser.SampleBytes() == 2;
  const bool swap = h.colorId == kSerRgb;
  const std::size_t rowBytes = 3 * w * ser.SampleBytes();
  const std::uint8_t* in = ser.raw.data();
  for (std::int32_t y = 0; y < h.imageHeight; ++y, in += rowBytes) {
    std::uint8_t* o = image.Pixels() + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t from = 3 * x + (swap ? 2 - k : k);
        std::uint16_t v = in[from];
        if (wide) std::memcpy(&v, in + 2 * from, 2);
        if (deep) std::memcpy(o + 6 * x + 2 * k, &v, 2);
        else o[3 * x + k] = static_cast<std::uint8_t>(v >> shift);
      }
    }
  }
}

BitmapInfoHeader FrameHeader(const SerHeader& h, std::uint16_t bitCount) {
  BitmapInfoHeader info;
  info.biWidth = h.imageWidth;
  info.biHeight = h.imageHeight;
  info.biBitCount = bitCount;
  return info;
}

}  // namespace

PackedDib SerReadFrame(SerFile& ser, std::int32_t mode, DeBayerV2Fn deBayer, PackedDib* recycle) {
  const bool colour = ser.Planes() == 3;
  if (!ser.IsOpen() || (!deBayer && !colour) || ser.header.frameCount <= 0) return {};
  SeekFrame(ser, mode);
  const SerHeader& h = ser.header;
  // The read comes first: a failed one leaves the caller's recycled frame as it was.
  if (!ReadRawBottomUp(ser)) return {};
  PackedDib image = NewPackedDibReusing(FrameHeader(h, SerImageBitCount(h.pixelDepthPerPlane)), recycle);
  if (!image) return {};
  if (colour) {
    ColourRowsToImage(ser, image, 0);
    return image;
  }
  if (h.colorId == 0 && h.pixelDepthPerPlane == 16) {
    GreyRowsToColour(ser, image, 0);
    return image;
  }
  // The demosaic reads the first two letters of the FourCC as the first row in memory,
  // which is now the picture's bottom row: on an even height that row starts with the
  // second pair of the file's pattern.
  const std::uint8_t outBits = ser.SampleBytes() == 1 ? 24 : 48;
  deBayer(SerFourccOfRow(SerFourcc(h.colorId), h.imageHeight - 1), h.imageWidth, h.imageHeight, ser.raw.data(),
          image.Pixels(), LibraryDepth(h.pixelDepthPerPlane), outBits);
  return image;
}

PackedDib SerReadFrameTo24(SerFile& ser, std::int32_t mode, DeBayerV2Fn deBayer, PackedDib* recycle) {
  const bool colour = ser.Planes() == 3;
  if (!ser.IsOpen() || (!deBayer && !colour) || ser.header.frameCount <= 0) return {};
  const SerHeader& h = ser.header;
  const std::int32_t depth = h.pixelDepthPerPlane;
  const std::uint16_t deepBits = SerImageBitCount(depth);
  // Depths without a deep code of their own keep samples of fewer bits than the code
  // says; the library's reduction would shift by the depth instead of by the code.
  if (deepBits != 24 && static_cast<std::int32_t>(deepBits / 3) != depth) {
    PackedDib deep = SerReadFrame(ser, mode, deBayer);
    return Dib48To24(&deep, recycle);
  }
  SeekFrame(ser, mode);
  if (!ReadRawBottomUp(ser)) return {};
  PackedDib image = NewPackedDibReusing(FrameHeader(h, 24), recycle);
  if (!image) return {};
  if (colour) {
    ColourRowsToImage(ser, image, depth > 8 ? static_cast<unsigned>(depth - 8) : 0);
    return image;
  }
  if (h.colorId == 0 && depth > 8) {
    // The library saturates grey above the depth where the deep image wraps; the reader
    // keeps the wrap so both reads agree on every file.
    GreyRowsToColour(ser, image, static_cast<unsigned>(depth - 8));
    return image;
  }
  deBayer(SerFourccOfRow(SerFourcc(h.colorId), h.imageHeight - 1), h.imageWidth, h.imageHeight, ser.raw.data(),
          image.Pixels(), LibraryDepth(depth), 24);
  return image;
}

bool SerRemoveFrames(SerFile& ser) {
  if (!ser.IsOpen() || ser.header.frameCount <= 0) return false;
  const auto size = FileSize(ser.fd);
  if (!size) return false;
  const std::uint64_t frame = ser.FrameBytes();
  std::uint64_t d = kSerHeaderSize + static_cast<std::uint64_t>(ser.index) * frame;
  std::uint64_t s = d + frame;
  SerHeader header = ser.header;
  header.frameCount -= 1;
  if (s >= *size) {
    // The last frame and nothing behind it: the file is cut at its start. The header goes
    // first, so a failed cut leaves a valid file with the frame as trailing bytes.
    if (!PwriteAll(ser.fd, &header, sizeof header, 0)) return false;
    ser.header = header;
    return ftruncate(ser.fd, static_cast<off_t>(d)) == 0;
  }
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(frame);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (; s < *size; s += frame, d += frame) {
    const std::size_t n = static_cast<std::size_t>(std::min(frame, *size - s));
    // Stop before the cut: after a failed copy every frame is still in the file.
    if (!PreadAll(ser.fd, buffer.data(), n, s) || !PwriteAll(ser.fd, buffer.data(), n, d)) return false;
  }
  if (!PwriteAll(ser.fd, &header, sizeof header, 0)) return false;
  ser.header = header;
  ser.index -= 1;
  return ftruncate(ser.fd, static_cast<off_t>(*size - frame)) == 0;
}

PackedDib LoadSerFirstFrame(const std::filesystem::path& path, DeBayerV2Fn deBayer) {
  SerFile ser;
  if (SerOpen(path, ser) != 0) return {};
  return SerReadFrame(ser, kSerFirst, deBayer);
}

}  // namespace lumavist::image
