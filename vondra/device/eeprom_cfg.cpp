/*
 * Stores and fetches one small bzip2-compressed record at EEPROM address 0. Loading reads the five
 * header bytes first, because their length field tells how much body to fetch, then expands the
 * body; a failure at either read or in the expansion gives an empty result. Saving compresses into
 * the space behind the header, fills the header in once the compressed size is known, and writes
 * both in one call.
 */
#include "device/eeprom_cfg.h"

#include <bzlib.h>

#include <algorithm>
#include <array>

#include "base/log.h"
#include "device/cam.h"

namespace vondra {

namespace {
constexpr int kBlockSize100k = 1;  // the data are tiny; the smallest block uses the least memory
constexpr int kWorkFactor = 30;
}  // namespace

bool IsEepromCfgHeader(const std::uint8_t header[kEepromCfgHeaderSize]) {
  if (header[0] != 'X' || header[1] != 'W') return false;
  // Low byte first: bytes 0x2C, 0x00 give 44. The upper limit matters to LoadEEPROMCfg, which
  // reads n bytes into a buffer of exactly kEepromCfgMaxCompressed.
  const unsigned n = header[3] | (header[4] << 8);
  return n >= 1 && n <= kEepromCfgMaxCompressed;
}

EepromCfg LoadEEPROMCfg(Cam& device) {
  std::array<std::uint8_t, kEepromCfgHeaderSize> header{};
  if (device.ReadEEPROM(0, header.data(), kEepromCfgHeaderSize) != static_cast<HRESULT>(kEepromCfgHeaderSize) ||
      !IsEepromCfgHeader(header.data()))
    return {};
  const std::uint32_t n = header[3] | (header[4] << 8);
  std::array<std::uint8_t, kEepromCfgMaxCompressed> body{};
  if (device.ReadEEPROM(kEepromCfgHeaderSize, body.data(), n) != static_cast<HRESULT>(n)) return {};
  std::array<char, kEepromCfgMaxData> out{};
  // Capacity on the way in, expanded size on the way out; a stream that expands beyond 128 bytes
  // fails instead of overrunning `out`.
  unsigned int produced = kEepromCfgMaxData;
  if (BZ2_bzBuffToBuffDecompress(out.data(), &produced, reinterpret_cast<char*>(body.data()), n, 0, 0) != BZ_OK)
    return {};
  EepromCfg cfg;
  cfg.version = header[2];
  cfg.bytes.assign(out.begin(), out.begin() + produced);
  VONDRA_LOG_DEBUG("%s: ok, len = %u", "LoadEEPROMCfg", produced);
  return cfg;
}

HRESULT SaveEEPROMCfg(Cam& device, std::uint8_t version, const std::uint8_t* data, std::uint32_t length,
                      std::uint32_t maxLength) {
  VONDRA_LOG_DEBUG("%s: ver = %hhu, len = %u, maxlen = %u", "SaveEEPROMCfg", version, length, maxLength);
  if (!data && length) return E_POINTER;
  // maxLength must exceed the header size, or the unsigned subtraction below would wrap.
  if (length > kEepromCfgMaxData || maxLength <= kEepromCfgHeaderSize) return E_INVALIDARG;
  // A maxLength of 64 leaves 59 bytes for the stream; 256 would leave 251 and is cut to 123.
  const std::uint32_t room = std::min(maxLength - kEepromCfgHeaderSize, kEepromCfgMaxCompressed);
  std::array<std::uint8_t, kEepromCfgHeaderSize + kEepromCfgMaxCompressed> block{};
  unsigned int compressed = room;
  std::array<char, kEepromCfgMaxData> source{};
  std::copy_n(data, length, source.begin());
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.data() + kEepromCfgHeaderSize), &compressed,
                               source.data(), length, kBlockSize100k, 0, kWorkFactor) != BZ_OK) {
    VONDRA_LOG_ERROR("%s: does not fit, maxlen = %u", "SaveEEPROMCfg", maxLength);
    return E_FAIL;
  }
  block[0] = 'X';
  block[1] = 'W';
  block[2] = version;
  block[3] = static_cast<std::uint8_t>(compressed);
  block[4] = static_cast<std::uint8_t>(compressed >> 8);
  const std::uint32_t total = kEepromCfgHeaderSize + compressed;
  const HRESULT hr = device.WriteEEPROM(0, block.data(), total);
  // A successful write returns its byte count: with 40 compressed bytes total is 45, so an answer
  // of 44 is a mismatch.
  if (SUCCEEDED(hr) && static_cast<std::uint32_t>(hr) < total) return E_LENGTHMISMATCH;
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace vondra
