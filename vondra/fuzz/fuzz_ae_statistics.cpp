// Brightness statistics of a frame as the camera delivers it: the first bytes choose the
// format, the frame size, the measuring rectangle (which may leave the frame), the
// percent and the depth; the rest is the frame, samples and device trailer alike, in a
// buffer of exactly its length.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pipeline/ae_statistics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  const std::uint8_t format = data[0] % 20;
  const std::int32_t w = 1 + data[1] % 64, h = 1 + data[2] % 64;
  const vondra::Rect32 rect{static_cast<std::int8_t>(data[3]), static_cast<std::int8_t>(data[4]),
                            static_cast<std::int8_t>(data[5]), static_cast<std::int8_t>(data[6])};
  const std::uint32_t percent = data[7] % 101;
  const std::uint32_t depth = 8 + data[8] % 9;
  const bool wide = (data[9] & 1) != 0;
  data += 10;
  size -= 10;
  // The samples are always there (the caller's contract); the trailer only if sent.
  const std::size_t samples = static_cast<std::size_t>(w) * h * 2 * 2;
  std::vector<std::uint8_t> frame(std::max(samples, size));
  if (size) std::memcpy(frame.data(), data, size);
  std::vector<std::uint16_t> wideFrame(frame.size() / 2);
  std::memcpy(wideFrame.data(), frame.data(), wideFrame.size() * 2);
  std::vector<std::uint32_t> histogram(65536);
  std::int32_t expand[256];
  for (int y = 0; y < 256; ++y) expand[y] = static_cast<std::int32_t>((y - 16) * 1.164);

  std::int32_t r[8] = {
      vondra::AvgIntensityByte(nullptr, frame.data(), w, h, rect),
      vondra::AvgIntensityUshort(nullptr, wideFrame.data(), w, h, rect, depth),
      vondra::PeakAverageIntensityByte(nullptr, frame.data(), w, h, rect, percent, histogram.data()),
      vondra::PeakAverageIntensityUshort(nullptr, wideFrame.data(), w, h, rect, percent, depth, histogram.data()),
      vondra::AvgIntensityYuv(nullptr, frame.data(), w, h, rect, format, expand),
      vondra::AvgIntensityGmcy(nullptr, frame.data(), w, h, rect),
      vondra::GetAverageIntensityIsp(nullptr, frame.data(), frame.size(), w, h, rect, format, depth, wide),
      0,
  };
  for (std::int32_t v : r)
    if (v < -1 || v > 255) __builtin_trap();
  return 0;
}
