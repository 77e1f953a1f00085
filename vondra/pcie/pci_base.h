// One PCIe frame grabber: its register file, the GenCP transactions that reach the camera
// behind it (a command frame into the command window, an acknowledge word, the response
// window), the board's own command frames, and the availability that makes the board
// one camera object's at a time. Also the frame builders, free functions of bytes only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "pcie/pci_driver.h"

namespace vondra::pcie {

// Register file layout.
inline constexpr std::uint64_t kResponseWindow = 0x00000;
inline constexpr std::uint64_t kReadAck = 0x06000;
inline constexpr std::uint64_t kCommandWindow = 0x10000;
inline constexpr std::uint64_t kWriteAck = 0x16000;
inline constexpr std::uint32_t kResponseHeader = 16;
inline constexpr std::uint16_t kAckMark = 0xAAAA;
// GenCP bootstrap register holding the manifest table's address.
inline constexpr std::uint64_t kManifestAddress = 0x1D0;
// Board commands sent by the stream engine.
inline constexpr std::uint8_t kCmdStreamStart = 14;
inline constexpr std::uint8_t kCmdStreamStop = 12;
// Transactions: the default acknowledge time-out and the one of description blocks.
inline constexpr std::uint32_t kPortTimeoutMs = 50;
inline constexpr std::uint32_t kXmlBlockTimeoutMs = 250;
// Bound on one READMEM (its length is a 16-bit field less the header).
inline constexpr std::uint32_t kMaxReadMem = 0xFFFF - kResponseHeader;

// `bytes` bytes of `v`, most significant first (GenCP's order), and back.
inline void PutBE(std::uint8_t* out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}
inline std::uint64_t GetBE(const std::uint8_t* in, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | in[i];
  return v;
}

// One's-complement sum of big-endian 16-bit words with end-around carry, complemented; an
// odd final byte is paired with zero.
std::uint16_t GenCpChecksum(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> ReadMemFrame(std::uint64_t address, std::uint16_t length, std::uint16_t requestId);
std::vector<std::uint8_t> WriteMemFrame(std::uint64_t address, const void* data, std::uint16_t n,
                                        std::uint16_t requestId);
// A frame addressed to the board itself: operation byte and 12-byte body.
std::vector<std::uint8_t> BoardFrame(std::uint8_t operation, const std::uint8_t (&body)[12]);

class PciBase {
 public:
  // Takes the open register file; asks the driver for its information (only logged).
  PciBase(std::shared_ptr<PciDriver> driver, std::string id, std::unique_ptr<PciFile> registers,
          std::u16string path);
  virtual ~PciBase();
  PciBase(const PciBase&) = delete;
  PciBase& operator=(const PciBase&) = delete;

  const std::string id;      // the board id, key of the manager's map
  const std::u16string path;  // the interface path
  const std::shared_ptr<PciDriver> driver;  // opens the stream file; outlives the register file

  // Serialises every GenCP transaction (command, acknowledge wait, response read).
  std::mutex lock;
  // 1 while nobody holds the board: the manager's poll tries it, a camera object holds it
  // from its open to its close.
  std::binary_semaphore available{1};

  // The caller holds `lock`. ReadMem answers the bytes read from the response window (at
  // least the header and `length` more on success) or an error; a response whose header
  // does not echo the request, or that is shorter than asked, is refused as
  // E_DATAERROR and nothing is copied.
  HRESULT ReadMem(std::uint64_t address, void* buffer, std::uint32_t length, std::uint32_t timeoutMs);
  HRESULT WriteMem(std::uint64_t address, const void* data, std::uint32_t n);
  // Takes `lock` around one ReadMem.
  HRESULT ReadPort(std::uint64_t address, void* buffer, std::uint32_t length, std::uint32_t timeoutMs);
  HRESULT WritePort(std::uint64_t address, const void* data, std::uint32_t n);
  // A board command (no lock, no acknowledge): the bytes written or an error.
  HRESULT WriteFPGA(std::uint8_t command);
  // Any frame into the command window, without lock (the stream engine's mode frame).
  HRESULT writefile(const std::vector<std::uint8_t>& frame);

  // Waits for the acknowledge word of `requestId` at `offset`: S_OK, a read error or
  // RPC_E_TIMEOUT. The word is read at least once.
  HRESULT readfile_timed(std::uint16_t requestId, std::uint64_t offset, std::uint32_t timeoutMs);

  // Fetches the camera's GenICam description through the manifest; empty on any failure.
  std::string readxml();

 private:
  std::unique_ptr<PciFile> registers_;
  std::uint32_t requests_ = 0;  // under `lock`
};

}  // namespace vondra::pcie
