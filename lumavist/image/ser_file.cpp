#include "image/ser_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
  index = 0;
  raw = {};
}

std::uint64_t SerFile::FrameBytes() const {
  return static_cast<std::uint64_t>(header.imageWidth) * static_cast<std::uint64_t>(header.imageHeight) *
         SampleBytes();
}

int SerOpen(const std::filesystem::path& path, SerFile& ser) {
  ser.Close();
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // No sharing while a view holds the file: other openers of the program are refused.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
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
      h.frameCount == 0 || h.pixelDepthPerPlane < 1 || h.pixelDepthPerPlane > 16) {
    return fail(-2);
  }
  if (SerFourcc(h.colorId) == 0) return fail(-3);
  // A negative frame count fails here as well: it cannot be held by any file.
  const auto size = FileSize(fd);
  if (h.frameCount < 0 || !size || *size < kSerHeaderSize + ser.FrameBytes() * static_cast<std::uint64_t>(h.frameCount)) {
    return fail(-2);
  }
  ser.index = 0;
  return 0;
}

PackedDib SerReadFrame(SerFile& ser, std::int32_t mode, DeBayerV2Fn deBayer, PackedDib* recycle) {
  if (!ser.IsOpen() || !deBayer || ser.header.frameCount <= 0) return {};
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

  const SerHeader& h = ser.header;
  const std::uint64_t frameBytes = ser.FrameBytes();
  const std::uint32_t sample = ser.SampleBytes();
  BitmapInfoHeader info;
  info.biWidth = h.imageWidth;
  info.biHeight = h.imageHeight;
  info.biBitCount = SerImageBitCount(h.pixelDepthPerPlane);
  PackedDib image = NewPackedDibReusing(info, recycle);
  if (!image) return {};
  try {
    ser.raw.resize(frameBytes);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::uint8_t* raw = ser.raw.data();
  if (!PreadAll(ser.fd, raw, frameBytes, kSerHeaderSize + static_cast<std::uint64_t>(ser.index) * frameBytes)) {
    return {};
  }
  if (sample == 2 && h.littleEndian != 0) {
    std::uint8_t* p = raw;
    for (std::uint64_t i = 0; i < frameBytes; i += 2) std::swap(p[i], p[i + 1]);
  }
  // Rows bottom-up before the demosaic. It reads the first two letters of the FourCC as
  // the first row in memory, which is now the picture's bottom row: on an even height
  // that row starts with the second pair of the file's pattern.
  const std::size_t rowBytes = static_cast<std::size_t>(h.imageWidth) * sample;
  std::vector<std::uint8_t> spare(rowBytes);
  for (std::int32_t i = 0; i < h.imageHeight / 2; ++i) {
    std::uint8_t* a = raw + static_cast<std::size_t>(i) * rowBytes;
    std::uint8_t* b = raw + static_cast<std::size_t>(h.imageHeight - 1 - i) * rowBytes;
    std::memcpy(spare.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, spare.data(), rowBytes);
  }
  const std::uint8_t outBits = sample == 1 ? 24 : 48;
  deBayer(SerFourccOfRow(SerFourcc(h.colorId), h.imageHeight - 1), h.imageWidth, h.imageHeight, raw, image.Pixels(),
          static_cast<std::uint8_t>(h.pixelDepthPerPlane), outBits);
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
