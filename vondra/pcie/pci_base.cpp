/*
 * Runs register reads and writes on a camera behind a PCIe board by exchanging frames through
 * windows of the board's register file. A builder lays out the bytes, writefile sends them,
 * readfile_timed polls for an acknowledge carrying the same request id, and ReadMem then checks
 * and copies the response. ReadPort and WritePort wrap that sequence in the mutex, because
 * transactions share the windows and the request counter. readxml uses ReadPort to fetch the
 * description block by block and then unzips it, while board commands are sent without waiting for
 * an acknowledge.
 */
#include "pcie/pci_base.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/log.h"
#include "gentl/genicam_xml.h"

namespace vondra::pcie {

namespace {

// Both checksums of a GenCP frame: CCD over bytes 8..15, SCD over bytes 8 to the end.
void Checksum(std::vector<std::uint8_t>& f) {
  // Every byte from 8 on must be final before this runs. Bytes 2 to 5 lie outside both sums, so
  // storing one checksum does not alter the other.
  PutBE(&f[2], GenCpChecksum(&f[8], 8), 2);
  PutBE(&f[4], GenCpChecksum(&f[8], f.size() - 8), 2);
}

constexpr std::size_t kMaxXmlBytes = 0xFFFFF;
constexpr std::uint32_t kXmlBlock = 1024;

}  // namespace

std::uint16_t GenCpChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; i += 2) {
    const std::uint32_t word = (static_cast<std::uint32_t>(data[i]) << 8) | (i + 1 < size ? data[i + 1] : 0);
    sum += word;
    // Folding the carry at each step keeps the sum within 16 bits: 0xFFFF + 0x0002 = 0x10001
    // becomes 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::vector<std::uint8_t> ReadMemFrame(std::uint64_t address, std::uint16_t length, std::uint16_t requestId) {
  std::vector<std::uint8_t> f(28, 0);
  f[0] = 0x01;
  f[8] = 0x40, f[9] = 0x01, f[10] = 0x08, f[11] = 0x00;
  // The body length counts the bytes from 16 on: 8 of address, 2 left zero and 2 of read length.
  PutBE(&f[12], 12, 2);
  PutBE(&f[14], requestId, 2);
  PutBE(&f[16], address & 0xFFFFFFFFu, 8);
  PutBE(&f[26], length, 2);
  Checksum(f);
  return f;
}

std::vector<std::uint8_t> WriteMemFrame(std::uint64_t address, const void* data, std::uint16_t n,
                                        std::uint16_t requestId) {
  std::vector<std::uint8_t> f(24 + static_cast<std::size_t>(n), 0);
  f[0] = 0x01;
  f[8] = 0x40, f[9] = 0x01, f[10] = 0x08, f[11] = 0x02;
  PutBE(&f[12], 8u + n, 2);
  PutBE(&f[14], requestId, 2);
  PutBE(&f[16], address & 0xFFFFFFFFu, 8);
  // With a null pointer the n payload bytes stay zero and are still sent.
  if (data && n > 0) std::memcpy(&f[24], data, n);
  Checksum(f);
  return f;
}

// Unlike the memory frames, this one leaves the checksum bytes 2 to 5 and the request id bytes 14
// and 15 zero.
std::vector<std::uint8_t> BoardFrame(std::uint8_t operation, const std::uint8_t (&body)[12]) {
  std::vector<std::uint8_t> f(28, 0);
  f[0] = 0x05, f[1] = 0x05;
  f[8] = 0x40, f[9] = 0x01, f[10] = 0xA0, f[11] = operation;
  f[13] = 0x0C;
  std::memcpy(&f[16], body, 12);
  return f;
}

PciBase::PciBase(std::shared_ptr<PciDriver> owner, std::string boardId, std::unique_ptr<PciFile> registers,
                 std::u16string devicePath)
    : id(std::move(boardId)), path(std::move(devicePath)), driver(std::move(owner)), registers_(std::move(registers)) {
  VONDRA_LOG_DEBUG("%s: id = %s", "PciBase", id.c_str());
  // One byte more than the driver is offered, so the text stays zero-terminated even when all 20
  // are filled.
  char info[21] = {};
  registers_->Control(kCtlDriverInfo, info, 20);
  VONDRA_LOG_DEBUG("%s: sys = %s", "PciBase", info);
}

PciBase::~PciBase() = default;

HRESULT PciBase::writefile(const std::vector<std::uint8_t>& frame) {
  const HRESULT hr = registers_->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), kCommandWindow);
  if (hr < 0) VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "writefile", static_cast<unsigned>(hr));
  return hr;
}

// A matching word for request 0x0102 is AA AA 01 02; a short read or another id just means polling
// again. The pause is a tenth of the time-out, at least 1 ms, so 50 ms polls every 5 ms and the
// wait can overrun by about one pause.
HRESULT PciBase::readfile_timed(std::uint16_t requestId, std::uint64_t offset, std::uint32_t timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::uint8_t word[4] = {};
    const HRESULT hr = registers_->Read(word, 4, offset);
    if (hr < 0) {
      VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "readfile", static_cast<unsigned>(hr));
      return hr;
    }
    if (hr == 4 && GetBE(word, 2) == kAckMark && GetBE(word + 2, 2) == requestId) return S_OK;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) return RPC_E_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1u, timeoutMs / 10)));
  }
}

HRESULT PciBase::ReadMem(std::uint64_t address, void* buffer, std::uint32_t length, std::uint32_t timeoutMs) {
  if (length > kMaxReadMem) return E_INVALIDARG;
  // The counter is cut to the 16 bits the frame can carry, so ids repeat after 65536 transactions.
  const auto request = static_cast<std::uint16_t>(++requests_);
  if (const HRESULT hr = writefile(ReadMemFrame(address, static_cast<std::uint16_t>(length), request)); hr < 0)
    return hr;
  if (const HRESULT hr = readfile_timed(request, kReadAck, timeoutMs); hr < 0) return hr;
  // Header plus length, rounded up to a multiple of 4: length 5 needs 21 bytes and reads 24.
  // Length 0 still gives 16, which keeps the header fields checked below inside the buffer.
  const std::uint32_t n = (length + 19) & ~3u;
  std::vector<std::uint8_t> scratch(n);
  const HRESULT got = registers_->Read(scratch.data(), n, kResponseWindow);
  if (got < 0) return got;
  // A board error or a stale answer must not pass as register contents.
  const auto bytes = static_cast<std::uint32_t>(got);
  if (bytes < kResponseHeader + length || bytes > n || GetBE(&scratch[8], 2) != 0 ||
      GetBE(&scratch[14], 2) != request || GetBE(&scratch[12], 2) < length) {
    VONDRA_LOG_ERROR("%s: bad answer, got = %u, status = 0x%04x, id = %u/%u, addr = 0x%llx", "ReadMem", bytes,
                     static_cast<unsigned>(bytes >= 10 ? GetBE(&scratch[8], 2) : 0),
                     static_cast<unsigned>(bytes >= 16 ? GetBE(&scratch[14], 2) : 0), request,
                     static_cast<unsigned long long>(address));
    return E_DATAERROR;
  }
  if (length > 0) std::memcpy(buffer, &scratch[kResponseHeader], length);
  // The count includes header and padding, 24 for a 5-byte read, so callers should test only its
  // sign.
  return got;
}

HRESULT PciBase::WriteMem(std::uint64_t address, const void* data, std::uint32_t n) {
  // The frame's 16-bit body length also covers the 8 address bytes, which leaves 65527 for data.
  if (n > 0xFFFFu - 8u) return E_INVALIDARG;
  const auto request = static_cast<std::uint16_t>(++requests_);
  if (const HRESULT hr = writefile(WriteMemFrame(address, data, static_cast<std::uint16_t>(n), request)); hr < 0)
    return hr;
  return readfile_timed(request, kWriteAck, kPortTimeoutMs);
}

HRESULT PciBase::ReadPort(std::uint64_t address, void* buffer, std::uint32_t length, std::uint32_t timeoutMs) {
  HRESULT hr;
  {
    // The mutex is not recursive: code already holding it must call ReadMem directly. The scope
    // ends before the logging, so that happens unlocked.
    std::lock_guard<std::mutex> g(lock);
    hr = ReadMem(address, buffer, length, timeoutMs);
  }
  if (hr < 0) VONDRA_LOG_ERROR("%s: hr = 0x%08x", "ReadPort", static_cast<unsigned>(hr));
  return hr;
}

HRESULT PciBase::WritePort(std::uint64_t address, const void* data, std::uint32_t n) {
  HRESULT hr;
  {
    std::lock_guard<std::mutex> g(lock);
    hr = WriteMem(address, data, n);
  }
  if (hr < 0) VONDRA_LOG_ERROR("%s: hr = 0x%08x", "WritePort", static_cast<unsigned>(hr));
  return hr;
}

HRESULT PciBase::WriteFPGA(std::uint8_t command) {
  static constexpr std::uint8_t kBody[12] = {0x01, 0x08, 0x0A, 0x08, 0x00, 0x08, 0, 0, 0, 0, 0, 0};
  const HRESULT hr = writefile(BoardFrame(command, kBody));
  VONDRA_LOG_DEBUG("%s: cmd = %hhu, hr = %08x", "WriteFPGA", command, static_cast<unsigned>(hr));
  return hr;
}

std::string PciBase::readxml() {
  std::uint8_t word[8];
  if (const HRESULT hr = ReadPort(kManifestAddress, word, 8, kPortTimeoutMs); hr < 0) {
    VONDRA_LOG_ERROR("%s: hr = 0x%08x", "readxml", static_cast<unsigned>(hr));
    return {};
  }
  const std::uint64_t manifest = GetBE(word, 8);
  VONDRA_LOG_ERROR("%s: manifest = 0x%llx", "readxml", static_cast<unsigned long long>(manifest));
  std::uint8_t entry[64];
  // Skips the table's first 8 bytes and reads one 64-byte entry; later entries are not looked at.
  if (const HRESULT hr = ReadPort(manifest + 8, entry, 64, kPortTimeoutMs); hr < 0) {
    VONDRA_LOG_ERROR("%s: hr = 0x%08x", "readxml", static_cast<unsigned>(hr));
    return {};
  }
  const std::uint64_t address = GetBE(entry + 8, 8), size = GetBE(entry + 16, 8);
  VONDRA_LOG_ERROR("%s: addr = 0x%llx, size = %llu", "readxml", static_cast<unsigned long long>(address),
                   static_cast<unsigned long long>(size));
  // Bounds the size the device reported before it decides an allocation.
  if (size == 0 || size > kMaxXmlBytes) return {};
  std::string image(static_cast<std::size_t>(size), '\0');
  for (std::uint64_t at = 0; at < size; at += kXmlBlock) {
    // The last block takes the remainder: 2500 bytes go as 1024, 1024 and 452. Each block locks
    // separately, so other transactions can run in between.
    const auto block = static_cast<std::uint32_t>(std::min<std::uint64_t>(kXmlBlock, size - at));
    if (const HRESULT hr = ReadPort(address + at, &image[static_cast<std::size_t>(at)], block, kXmlBlockTimeoutMs);
        hr < 0) {
      VONDRA_LOG_ERROR("%s: hr = 0x%08x", "readxml", static_cast<unsigned>(hr));
      return {};
    }
  }
  std::string text;
  if (!unzip(image, text)) return {};
  return text;
}

}  // namespace vondra::pcie
