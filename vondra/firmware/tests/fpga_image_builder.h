// Test FPGA images and the port they are programmed through. The images: a header with the given tag and ids, a three-entry directory
// (component table, programming data, key section), component block counts, 16-byte
// blocks that differ from each other, and the CRC at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "firmware/fpga_image.h"
#include "sim/sim_fpga_port.h"

namespace vondra::testing_fpga {

struct ImageSpec {
  std::string tag = "Desi";
  std::uint32_t expectedId = 0x0F8101CF;
  std::uint32_t idMask = 0xFFFFFFFF;
  std::vector<std::uint32_t> blocksPerComponent = {3, 2};
  std::uint8_t dataSection = 8;  // 9 for action 3
};

inline void PutLe(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t kDirectoryAt = 64;
constexpr std::size_t kComponentTableAt = 100;
constexpr std::size_t kKeySectionAt = 120;
constexpr std::size_t kDataAt = 144;

inline std::uint32_t TotalBlocks(const ImageSpec& spec) {
  std::uint32_t n = 0;
  for (auto b : spec.blocksPerComponent) n += b;
  return n;
}

// The programming data the image carries, as a device should receive it.
inline std::vector<std::uint8_t> ProgrammingData(const ImageSpec& spec) {
  std::vector<std::uint8_t> d(TotalBlocks(spec) * kFpgaBlockBytes);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return d;
}

inline std::vector<std::uint8_t> BuildFpgaImage(const ImageSpec& spec = {}) {
  const std::vector<std::uint8_t> data = ProgrammingData(spec);
  const std::size_t n = kDataAt + data.size() + 2;
  std::vector<std::uint8_t> img(n, 0);
  std::memcpy(img.data(), spec.tag.data(), 4);
  img[kFpgaDirectoryOffsetAt] = kDirectoryAt;
  PutLe(img, kFpgaLengthAt, static_cast<std::uint32_t>(n), 4);
  PutLe(img, kFpgaExpectedIdAt, spec.expectedId, 4);
  PutLe(img, kFpgaIdMaskAt, spec.idMask, 4);
  const auto components = static_cast<std::uint32_t>(spec.blocksPerComponent.size());
  PutLe(img, kFpgaLastComponentA3At, components, 2);
  PutLe(img, kFpgaLastComponentA456At, components, 2);
  PutLe(img, kFpgaComponentCountA3At, components, 2);
  img[kDirectoryAt - 1] = 3;
  const std::uint8_t ids[3] = {5, spec.dataSection, 6};
  const std::uint32_t offsets[3] = {kComponentTableAt, kDataAt, kKeySectionAt};
  for (int k = 0; k < 3; ++k) {
    img[kDirectoryAt + 9 * k] = ids[k];
    PutLe(img, kDirectoryAt + 9 * k + 1, offsets[k], 4);
  }
  // 22-bit block counts, packed from bit 0 on.
  std::uint64_t bits = 0;
  for (std::size_t b = 0; b < spec.blocksPerComponent.size(); ++b)
    bits |= static_cast<std::uint64_t>(spec.blocksPerComponent[b] & 0x3FFFFF) << (22 * b);
  for (int i = 0; i < 8; ++i) img[kComponentTableAt + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t i = 0; i < kFpgaBlockBytes; ++i) img[kKeySectionAt + i] = static_cast<std::uint8_t>(0xA0 + i);
  std::memcpy(img.data() + kDataAt, data.data(), data.size());
  PutLe(img, n - 2, FpgaCrc16(std::span(img).first(n - 2)), 2);
  return img;
}

// The library's port straight onto the simulated bridge's port.
class DirectPort final : public FpgaPort {
 public:
  sim::SimFpgaPort sim;
  HRESULT Enter(bool enter) override {
    sim.Enter(enter);
    return S_OK;
  }
  HRESULT Status(std::uint16_t, std::uint8_t& status) override {
    status = sim.Status();
    return S_OK;
  }
  HRESULT ShiftOut(std::span<const std::uint8_t> bytes) override {
    if (!sim.Entered()) return E_FAIL;
    sim.ShiftOut(bytes);
    return S_OK;
  }
  HRESULT ReadBack(std::span<std::uint8_t> bytes) override {
    if (!sim.Entered()) return E_FAIL;
    sim.ReadBack(bytes);
    return S_OK;
  }
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> c;
    for (const auto& s : sim.shifts) c.push_back(s.command);
    return c;
  }
  bool Sent(std::uint8_t command) const {
    for (const auto& s : sim.shifts)
      if (s.command == command) return true;
    return false;
  }
};

}  // namespace vondra::testing_fpga
