// CUsb's memory services: the user-name record in the EEPROM, the serial number behind
// the data-port defect block, flash access by bank, and firmware writes into memory.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "device/cusb.h"
#include "device/eeprom_cfg.h"
#include "device/serial_number.h"

namespace vondra {

namespace {
constexpr std::uint8_t kDirOut = 0;
constexpr std::uint32_t kPiece = 4096;
constexpr std::uint32_t kDataPortMax = 0x400000;
constexpr std::uint32_t kFlashUnit = 0x400;
constexpr std::uint32_t kFlashEraseUnit = 0x10000;
constexpr std::uint32_t kNoMapping = 0xFFFFFFFFu;
constexpr std::uint32_t kBootMemoryBase = 0x10008000u;

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

// ---------------------------------------------------------------- name record

HRESULT CUsb::WriteName(const char* text) {
  if (!text) return E_POINTER;
  const std::size_t length = strnlen(text, kNameBytes);
  if (length >= kNameBytes) return E_INVALIDARG;
  // Accessories keep their configuration block at address 0 as well; a name record
  // written over it would lose the accessory's settings.
  std::array<std::uint8_t, kEepromCfgHeaderSize> head{};
  if (ReadEEPROM(0, head.data(), kEepromCfgHeaderSize) == static_cast<HRESULT>(kEepromCfgHeaderSize) &&
      IsEepromCfgHeader(head.data())) {
    VONDRA_LOG_ERROR("%s: eeprom holds a configuration block", "WriteName");
    return E_ACCESSDENIED;
  }
  std::array<std::uint8_t, kNameRecordSize> record{};
  std::memcpy(record.data(), kNameRecordMagic, sizeof(kNameRecordMagic));
  std::memcpy(record.data() + sizeof(kNameRecordMagic), text, length);
  const HRESULT written = WriteEEPROM(0, record.data(), kNameRecordSize);
  if (FAILED(written)) return written;
  if (written != static_cast<HRESULT>(kNameRecordSize)) return E_LENGTHMISMATCH;
  std::array<std::uint8_t, kNameRecordSize> back{};
  const HRESULT read = ReadEEPROM(0, back.data(), kNameRecordSize);
  if (FAILED(read)) return read;
  // A read-back that came short verifies nothing.
  if (read != static_cast<HRESULT>(kNameRecordSize) || back != record) return E_DATAERROR;
  return S_OK;
}

HRESULT CUsb::ReadName(char out[kNameBytes]) {
  if (!out) return E_POINTER;
  std::array<std::uint8_t, kNameRecordSize> record{};
  const HRESULT hr = ReadEEPROM(0, record.data(), kNameRecordSize);
  if (FAILED(hr)) return hr;
  if (hr < static_cast<HRESULT>(kNameRecordSize)) return E_NOTIMPL;
  if (std::memcmp(record.data(), kNameRecordMagic, sizeof(kNameRecordMagic)) != 0) return E_UNEXPECTED;
  const std::uint8_t* name = record.data() + sizeof(kNameRecordMagic);
  if (name[0] == 0) {
    out[0] = 0;
    return S_FALSE;
  }
  std::memcpy(out, name, kNameBytes);
  out[kNameBytes - 1] = 0;  // a record from elsewhere may fill all 64 bytes
  return S_OK;
}

HRESULT CUsb::QueryName(UsbHost& host, const char16_t* path, char out[kNameBytes]) {
  CUsb device(host, nullptr, path);  // no model: the handle is taken shared
  if (const HRESULT hr = device.NewHandle(); FAILED(hr)) return hr;
  return device.ReadName(out);
}

// ---------------------------------------------------------------- serial number

HRESULT CUsb::ReadSerialNumber(char out[kSerialBytes]) {
  if (!out) return E_POINTER;
  std::uint8_t head[4] = {0, 0, 0, 0};
  if (bDPRead(head, 4, 0) != 4) return E_FAIL;
  const std::uint32_t l = Le32(head);
  VONDRA_LOG_DEBUG("%s: %u", "ReadDefect", l);
  if (l < 1 || l > kDataPortMax) return E_FAIL;
  const std::uint32_t size = std::min(l + kSerialBytes, kDataPortMax);
  VONDRA_LOG_DEBUG("%s: %u", "ReadDefect", size);
  std::vector<std::uint8_t> block(size);
  for (std::uint32_t at = 0; at < size; at += kPiece) {
    const std::uint32_t n = std::min(kPiece, size - at);
    if (bDPRead(block.data() + at, n, at) != n) return E_FAIL;
  }
  if (l < 9 || block[4] != '2' || l + kSerialBytes > size) return E_FAIL;
  const char* text = reinterpret_cast<const char*>(block.data() + l);
  const std::int32_t n = ValidateSN(text, kSerialBytes);
  if (n <= 0) return E_FAIL;
  // The long form carries no terminator: the copy gets one of its own.
  std::memcpy(out, text, static_cast<std::size_t>(n));
  out[n] = 0;
  return S_OK;
}

// ---------------------------------------------------------------- flash

HRESULT CUsb::RwcFlash(std::uint32_t code, std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer) {
  const auto bank = static_cast<std::uint8_t>(code >> 24);
  const std::uint32_t operation = code & 0xFFFFFF;
  VONDRA_LOG_DEBUG("%s: bank = %u, op = %u, offset = 0x%x, len = %u", "RwcFlash", bank, operation, offset, length);
  // Offset and length must lie inside the bank, whose address must map.
  auto inBank = [&](std::uint32_t& address) {
    const std::uint64_t size = GetFlashSize(bank);
    if (offset >= size || length > size || std::uint64_t{offset} + length > size) return false;
    address = MapFlashAddress(bank, offset);
    return address != kNoMapping;
  };
  std::uint32_t address = 0;
  switch (operation) {
    case 0:
      return static_cast<HRESULT>(GetFlashSize(bank));
    case 1:
      return static_cast<HRESULT>(kFlashEraseUnit);
    case 2:
      return static_cast<HRESULT>(kFlashUnit);
    case 3:
      return IsFlashBusy() ? E_PENDING : 0;
    case 4:
    case 5:
      // One block of 0x400 bytes, or nothing.
      if (!buffer || offset % kFlashUnit || length > kFlashUnit || length % kFlashUnit || !inBank(address))
        return E_INVALIDARG;
      return operation == 4 ? ReadFlashBlock(address, buffer, length) : WriteFlashBlock(address, buffer, length);
    case 6:
      if (offset % kFlashEraseUnit || length % kFlashEraseUnit || !inBank(address)) return E_INVALIDARG;
      return EraseFlash(address, length);
    case 84:
      return 3000;
    default:
      return E_INVALIDARG;
  }
}

// ---------------------------------------------------------------- firmware memory

HRESULT CUsb::WriteMem(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t address) {
  if (!buffer && length) return E_POINTER;
  VendorSetup setup;
  if (IsBootLoaderDevice()) {
    // The boot loader takes the target address in value (low half) and index (high half);
    // one that does not fit 32 bits would land somewhere else.
    const std::uint64_t target = std::uint64_t{address} + kBootMemoryBase;
    if (target > 0xFFFFFFFFu) return E_INVALIDARG;
    setup = {kDirOut, 0xA0, static_cast<std::uint16_t>(target), static_cast<std::uint16_t>(target >> 16)};
  } else {
    if (address > 0xFFFF) return E_INVALIDARG;  // the index holds 16 bits
    setup = {kDirOut, 0x31, 0, static_cast<std::uint16_t>(address)};
  }
  std::uint32_t sent = 0;
  const HRESULT hr = VenReq(setup, const_cast<std::uint8_t*>(buffer), length, &sent);
  if (FAILED(hr)) return hr;
  return sent == length ? S_OK : E_LENGTHMISMATCH;
}

}  // namespace vondra
