/*
 * Packs up to 14 data bytes between two markers into one fixed block, and unpacks them again after
 * checking both markers. The block stores no length: a reader has to ask for the length that was
 * written, since that places the end marker. The EEPROM itself is reached through the callables
 * passed in.
 */
#include "camera/ad_offset.h"

#include <cstring>

#include "base/log.h"

namespace vondra {

namespace {
constexpr std::uint8_t kStart[3] = {0x24, 0x31, 0x41};
constexpr std::uint8_t kEnd[3] = {0x23, 0x32, 0x44};
}  // namespace

std::array<std::uint8_t, kAdOffsetBlockSize> AdOffsetBlock(const std::uint8_t* data, std::uint32_t length) {
  std::array<std::uint8_t, kAdOffsetBlockSize> block{};
  std::memcpy(block.data(), kStart, 3);
  if (length > 0) std::memcpy(block.data() + 3, data, length);
  // The largest block fits exactly: 3 + 14 + 3 = 20 bytes. A longer length would write past the
  // array, so the caller has to check it first.
  std::memcpy(block.data() + 3 + length, kEnd, 3);
  return block;
}

HRESULT GWrAdOffset(const EepromWrite& write, const void* data, std::uint32_t length) {
  length &= 0xFF;
  if (length > kAdOffsetMaxData) {
    VONDRA_LOG_ERROR("%s: too long, must not excceed %u", "GWrAdOffset", kAdOffsetMaxData);
    return E_INVALIDARG;
  }
  if (length > 0 && data == nullptr) return E_POINTER;
  const auto block = AdOffsetBlock(static_cast<const std::uint8_t*>(data), length);
  const HRESULT hr = write(kAdOffsetAddress, block.data(), kAdOffsetBlockSize);
  VONDRA_LOG_DEBUG("%s: write eeprom, hr = 0x%08x", "GWrAdOffset", static_cast<unsigned>(hr));
  if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "GWrAdOffset", static_cast<unsigned>(hr));
  return hr;
}

HRESULT GRdAdOffset(const EepromRead& read, void* buffer, std::uint32_t length) {
  length &= 0xFF;
  std::uint8_t block[kAdOffsetBlockSize] = {};
  const HRESULT hr = read(kAdOffsetAddress, block, kAdOffsetBlockSize);
  if (FAILED(hr)) {
    VONDRA_LOG_ERROR("%s: read eeprom, hr = 0x%08x", "GRdAdOffset", static_cast<unsigned>(hr));
    return hr;
  }
  // The length test comes first because it keeps the end-marker compare inside the 20 bytes. For
  // length 5 the end marker must lie at offsets 8 to 10.
  if (length <= kAdOffsetMaxData && std::memcmp(block, kStart, 3) == 0 && std::memcmp(block + 3 + length, kEnd, 3) == 0) {
    if (length > 0) {
      if (buffer == nullptr) return E_POINTER;
      std::memcpy(buffer, block + 3, length);
    }
    return S_OK;
  }
  VONDRA_LOG_ERROR("%s: crc err", "GRdAdOffset");
  return kAdOffsetBadMarkers;
}

}  // namespace vondra
