// The seam between the PCIe back end and a frame grabber's DMA driver. A driver lists its
// boards by interface path and opens two files below each: the register file (GenCP
// command window, acknowledge words and response window) and the stream file (one frame
// per read). Everything the back end sends or receives crosses these few calls, so a
// Linux driver (a character device per file: pread, pwrite, ioctl) plugs in by
// implementing them; the simulated boards in sim/sim_pcie_board.h are the one driver built
// here.
//
// Results follow the back end's convention: the bytes moved (never negative) on success, a
// negative HRESULT on failure (a system error e as HRESULT_FROM_WIN32(e)).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace vondra::pcie {

// Control codes sent to an open file.
inline constexpr std::uint32_t kCtlDriverInfo = 0x220004;  // register file: up to 20 bytes of text
inline constexpr std::uint32_t kCtlFlush = 0x220024;       // stream file: drop what is queued

// The two files below a board's interface path.
inline constexpr char16_t kRegisterFile[] = u"\\user";
inline constexpr char16_t kStreamFile[] = u"\\c2h_0";

// One open file of a board. Calls may come from several threads; a board's register file
// is used under the board's transaction lock, its stream file by one acquisition thread
// (plus Cancel and Control from others).
class PciFile {
 public:
  virtual ~PciFile() = default;
  // Reads up to `size` bytes at `offset` (ignored by the stream file, which hands out one
  // frame per call and waits for it).
  virtual HRESULT Read(void* buffer, std::uint32_t size, std::uint64_t offset) = 0;
  virtual HRESULT Write(const void* data, std::uint32_t size, std::uint64_t offset) = 0;
  // A control code with an optional output buffer: the bytes written to `out`, or an error.
  virtual HRESULT Control(std::uint32_t code, void* out, std::uint32_t outSize) = 0;
  // Ends a stream read that is waiting (it fails with ERROR_OPERATION_ABORTED) and every
  // later one: the file is about to be closed.
  virtual void Cancel() = 0;
};

class PciDriver {
 public:
  virtual ~PciDriver() = default;
  // The interface paths of the boards present, in the driver's order.
  virtual std::vector<std::u16string> Boards() = 0;
  // Opens `path` (an interface path followed by kRegisterFile or kStreamFile) for
  // exclusive read and write; null with `*error` set when it cannot be opened.
  virtual std::unique_ptr<PciFile> Open(const std::u16string& path, HRESULT* error) = 0;
};

}  // namespace vondra::pcie
