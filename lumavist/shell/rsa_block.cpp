/*
 * Recovers plain text from 128-byte RSA blocks, and produces such blocks with the private
 * exponent. ExmlDecrypt hands each block to DecodeRsaBlock, which gets the padded bytes from
 * RsaPublicOperation and copies out what follows the padding. RsaSignBlocks builds the same
 * padding in the opposite direction, so the two must change together. No state is kept between
 * calls; the bit count in the key record sets the block length k.
 */
#include "rsa_block.h"

#include <cstring>

#include "bignum.h"

namespace lumavist::shell {
namespace {

// Writing through a volatile pointer keeps the compiler from dropping the stores to a buffer that
// is about to go out of scope.
void SecureZero(void* p, std::size_t n) {
  volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
  while (n--) *v++ = 0;
}

std::uint32_t KeyBits(std::span<const std::uint8_t, kRsaKeyRecordSize> key) {
  return std::uint32_t(key[0]) | std::uint32_t(key[1]) << 8 | std::uint32_t(key[2]) << 16 |
         std::uint32_t(key[3]) << 24;
}

// k in bytes, computed wide so a bit count near 2^32 cannot wrap.
std::uint64_t ModulusBytes(std::span<const std::uint8_t, kRsaKeyRecordSize> key) {
  // 1,017 to 1,024 bits all round up to 128 bytes, while 1,016 bits give 127.
  return (std::uint64_t(KeyBits(key)) + 7) / 8;
}

}  // namespace

int RsaPublicOperation(std::span<std::uint8_t> out, std::size_t& outLength, std::span<const std::uint8_t> block,
                       std::span<const std::uint8_t, kRsaKeyRecordSize> key) {
  outLength = 0;
  const std::uint64_t k = ModulusBytes(key);
  // The modulus field holds 128 bytes; a larger k describes no key this record can hold.
  if (k > kRsaBlockSize || out.size() < k) return kRsaBadLength;

  BigNum c, n, e, m;
  // An oversized block is loaded only up to 128 bytes, and the size test below then rejects it, so
  // its cut value is never used.
  BigFromBytes(c, block.first(block.size() < kRsaBlockSize ? block.size() : kRsaBlockSize));
  BigFromBytes(n, key.subspan(4, 128));
  BigFromBytes(e, key.subspan(132, 128));
  int result = kRsaOk;
  if (block.size() > kRsaBlockSize || BigCompare(c, n) >= 0) {
    result = kRsaBadData;
  } else if (!BigModExp(m, c, e, n)) {
    result = kRsaBadData;
  } else if (!BigToBytes(m, out.first(k))) {
    result = kRsaBadLength;
  } else {
    outLength = k;
  }
  // The outcomes above set the result instead of returning, so these wipes run on failure too.
  BigWipe(c);
  BigWipe(n);
  BigWipe(e);
  BigWipe(m);
  return result;
}

int DecodeRsaBlock(std::span<std::uint8_t> out, std::size_t& written, std::span<const std::uint8_t> block,
                   std::span<const std::uint8_t, kRsaKeyRecordSize> key) {
  written = 0;
  const std::uint64_t k = ModulusBytes(key);
  if (block.size() > k) return kRsaBadLength;

  std::uint8_t decoded[kRsaBlockSize];
  std::size_t length = 0;
  int result = RsaPublicOperation(decoded, length, block, key);
  if (result == kRsaOk && length != k) result = kRsaBadLength;
  if (result == kRsaOk) {
    if (k < 2 || decoded[0] != 0x00 || decoded[1] != 0x01) {
      result = kRsaBadData;
    } else {
      // Stopping at k - 1 keeps the index inside the block even when everything after 00 01 is FF;
      // that last FF then fails the zero test.
      std::size_t i = 2;
      while (i < k - 1 && decoded[i] == 0xff) ++i;
      if (decoded[i] != 0x00) {
        result = kRsaBadData;
      } else {
        const std::size_t start = i + 1;
        const std::size_t dataLength = k - start;
        // With k = 128 and eight FF bytes the zero sits at 10 and 117 data bytes pass; seven FF
        // would leave 118, and 118 + 11 exceeds 128.
        if (dataLength + kRsaPaddingOverhead > k || out.size() < dataLength) {
          result = kRsaBadData;
        } else {
          std::memcpy(out.data(), decoded + start, dataLength);
          written = dataLength;
        }
      }
    }
  }
  SecureZero(decoded, sizeof decoded);
  return result;
}

int ExmlDecrypt(std::span<const std::uint8_t> input, std::span<const std::uint8_t> keyRecord,
                std::vector<std::uint8_t>& output) {
  output.clear();
  if (input.empty() || keyRecord.empty()) return -1;
  if (input.size() % kRsaBlockSize != 0 || keyRecord.size() != kRsaKeyRecordSize) return -1;
  const std::span<const std::uint8_t, kRsaKeyRecordSize> key(keyRecord.data(), kRsaKeyRecordSize);

  // Each decoded block yields fewer bytes than it takes in, so the input size is enough room; the
  // unused tail is cut after the last block.
  std::vector<std::uint8_t> plain(input.size());
  std::size_t total = 0;
  for (std::size_t pos = 0; pos < input.size(); pos += kRsaBlockSize) {
    std::uint8_t block[kRsaBlockSize];
    std::memcpy(block, input.data() + pos, kRsaBlockSize);
    std::size_t written = 0;
    const int result = DecodeRsaBlock(std::span(plain).subspan(total), written, block, key);
    SecureZero(block, sizeof block);
    if (result != kRsaOk) {
      SecureZero(plain.data(), plain.size());
      return -1;
    }
    total += written;
  }
  plain.resize(total);
  output = std::move(plain);
  return 0;
}

bool MakeRsaKeyRecord(std::span<std::uint8_t, kRsaKeyRecordSize> record, std::span<const std::uint8_t> modulus,
                      std::span<const std::uint8_t> exponent) {
  BigNum n, e;
  if (!BigFromBytes(n, modulus) || !BigFromBytes(e, exponent)) return false;
  // Cleared only after both numbers have loaded, so a failed load leaves the caller's record as it
  // was.
  for (auto& b : record) b = 0;
  const std::size_t bits = BigBitLength(n);
  record[0] = std::uint8_t(bits);
  record[1] = std::uint8_t(bits >> 8);
  record[2] = std::uint8_t(bits >> 16);
  record[3] = std::uint8_t(bits >> 24);
  return BigToBytes(n, record.subspan(4, 128)) && BigToBytes(e, record.subspan(132, 128));
}

bool RsaSignBlocks(std::span<const std::uint8_t> plain, std::span<const std::uint8_t, kRsaKeyRecordSize> publicRecord,
                   std::span<const std::uint8_t> privateExponent, std::vector<std::uint8_t>& out) {
  out.clear();
  const std::uint64_t k = ModulusBytes(publicRecord);
  if (k != kRsaBlockSize) return false;
  BigNum n, d;
  BigFromBytes(n, publicRecord.subspan(4, 128));
  if (!BigFromBytes(d, privateExponent)) return false;
  const std::size_t piece = kRsaBlockSize - kRsaPaddingOverhead;
  bool ok = true;
  for (std::size_t pos = 0; ok && pos < plain.size(); pos += piece) {
    // 300 bytes split into 117, 117 and 66 and give 384 bytes out; empty input succeeds with no
    // blocks.
    const std::size_t len = plain.size() - pos < piece ? plain.size() - pos : piece;
    std::uint8_t block[kRsaBlockSize];
    block[0] = 0x00;
    block[1] = 0x01;
    // The FF run fills what the data leaves: 117 bytes put the separator at 10 after eight FF, 66
    // bytes put it at 61 after 59.
    const std::size_t separator = kRsaBlockSize - len - 1;
    std::memset(block + 2, 0xff, separator - 2);
    block[separator] = 0x00;
    std::memcpy(block + separator + 1, plain.data() + pos, len);
    BigNum m, c;
    std::uint8_t encoded[kRsaBlockSize];
    BigFromBytes(m, block);
    // A padded block must lie below the modulus, or it would not survive the round trip.
    ok = BigCompare(m, n) < 0 && BigModExp(c, m, d, n) && BigToBytes(c, encoded);
    if (ok) out.insert(out.end(), encoded, encoded + kRsaBlockSize);
    BigWipe(m);
    BigWipe(c);
    SecureZero(block, sizeof block);
  }
  BigWipe(d);
  if (!ok) out.clear();
  return ok;
}

}  // namespace lumavist::shell
