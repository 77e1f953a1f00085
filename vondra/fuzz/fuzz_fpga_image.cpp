// The FPGA image reader: an image comes from a firmware package and its header decides
// how far the programming run reads (length, directory, component table, sections).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "firmware/fpga_image.h"
#include "firmware/tests/fpga_image_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vondra;
  if (size < 2) return 0;
  // The first byte picks the action and the device's state; the rest is the image.
  const std::uint32_t action = (data[0] & 0x7F) % 9;
  testing_fpga::DirectPort port;
  port.sim.state[7] = static_cast<std::uint8_t>(data[1] & 0x06);
  port.sim.state[1] = static_cast<std::uint8_t>(data[1] & 0x04);
  // With bit 7 of the first byte the image gets a known tag, its own length and a
  // matching CRC, so that the run gets past the image check to the sections.
  std::vector<std::uint8_t> bytes(data + 2, data + size);
  if ((data[0] & 0x80) && bytes.size() >= kFpgaHeaderBytes) {
    std::memcpy(bytes.data(), "Desi", 4);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[kFpgaLengthAt + i] = static_cast<std::uint8_t>(n >> (8 * i));
    const std::uint16_t crc = FpgaCrc16(std::span(bytes).first(n - 2));
    bytes[n - 2] = static_cast<std::uint8_t>(crc);
    bytes[n - 1] = static_cast<std::uint8_t>(crc >> 8);
  }
  // Exactly the bytes at hand: a read past them is caught.
  const std::span<const std::uint8_t> image(bytes);
  (void)FpgaImageValid(image);
  (void)ProgramFpgaImage(port, action, image, nullptr, nullptr);
  if (port.sim.Entered()) __builtin_trap();  // the port is always left
  return 0;
}
