// FPGA configuration images and their programming through a device's serial programming
// port: the image header and its CRC, the section directory, and one programming run
// (device id check, preparation, the action, release) with progress reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wintypes.h"
#include "vondra/vondra.h"

namespace vondra {

// Header fields, little-endian, counted from the start of the image.
inline constexpr std::size_t kFpgaHeaderBytes = 56;  // what may be read before the header is checked
inline constexpr std::size_t kFpgaDirectoryOffsetAt = 24;
inline constexpr std::size_t kFpgaLengthAt = 25;
inline constexpr std::size_t kFpgaExpectedIdAt = 37;
inline constexpr std::size_t kFpgaIdMaskAt = 41;
inline constexpr std::size_t kFpgaLastComponentA3At = 53;
inline constexpr std::size_t kFpgaLastComponentA456At = 55;
inline constexpr std::size_t kFpgaComponentCountA3At = 57;
inline constexpr std::size_t kFpgaDirectoryEntryBytes = 9;
inline constexpr std::size_t kFpgaBlockBytes = 16;

// Run error codes (0: none).
namespace fpga_error {
inline constexpr int kBadAction = 151;
inline constexpr int kImageCheck = 100;
inline constexpr int kIdMismatch = 6;
inline constexpr int kPortStatus = 7;
inline constexpr int kKeySection = 19;
inline constexpr int kEnable = 25;
inline constexpr int kProgramA3 = 8;
inline constexpr int kProgramA45 = 10;
inline constexpr int kProgramA6 = 18;
inline constexpr int kBlockStatus = 2;
inline constexpr int kVerifyA7 = 20;
}  // namespace fpga_error

// Reflected CRC-16, polynomial 0x8408, initial 0, no final inversion.
std::uint16_t FpgaCrc16(std::span<const std::uint8_t> bytes);

// The image check: a known kind tag, a length N that is non-zero and inside `image`, and
// the CRC of bytes 0..N-3 equal to the value at N-2. N larger than the bytes at hand is
// refused: the header alone never decides how far the reader goes.
bool FpgaImageValid(std::span<const std::uint8_t> image);

// The device side of the programming port.
class FpgaPort {
 public:
  virtual ~FpgaPort() = default;
  virtual HRESULT Enter(bool enter) = 0;
  // The status byte (index 1 before a command, 3 before a read-back).
  virtual HRESULT Status(std::uint16_t index, std::uint8_t& status) = 0;
  // The command byte and its data bytes in one transfer.
  virtual HRESULT ShiftOut(std::span<const std::uint8_t> bytes) = 0;
  // A status byte, then the returned data.
  virtual HRESULT ReadBack(std::span<std::uint8_t> bytes) = 0;
};

// Bad port status: 0x99, or bit 2 or bit 3 set.
constexpr bool FpgaStatusBad(std::uint8_t status) { return status == 0x99 || (status & 0x0C) != 0; }

struct FpgaRunResult {
  HRESULT hr = E_FAIL;
  int error = 0;
};

// One programming run of `action` (1..7) with `image` (the bytes available: the image's
// own length must lie inside them). The port is entered first and always left.
FpgaRunResult ProgramFpgaImage(FpgaPort& port, std::uint32_t action, std::span<const std::uint8_t> image,
                               VondraProgressCallback progress, void* ctx);

}  // namespace vondra
