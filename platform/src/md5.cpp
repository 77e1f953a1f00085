/*
 * Computes MD5 digests, either in steps through a caller-held context or in one call over a span,
 * and prints them as hex. A context goes through MD5Init, then MD5Update as often as needed, then
 * MD5Final once. It carries the running state, a count of message bits and a buffer for the bytes
 * that do not yet fill a 64-byte block. Each full block is mixed into the state by MD5Transform.
 */
#include "platform/md5.h"

#include <cstring>

namespace platform {
namespace {

// Needs n from 1 to 31, since a shift by 32 is undefined; the shift table stays within 4 to 23.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Per-round shift amounts and the constants floor(abs(sin(i + 1)) * 2^32).
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Writing through a volatile pointer keeps the compiler from dropping the stores as dead just
// before the memory goes out of use.
void SecureZero(void* p, std::size_t n) {
  volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
  while (n--) *v++ = 0;
}

}  // namespace

// The buffer is left unset because a zero count already marks it as empty.
void MD5Init(MD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  // Words are assembled lowest byte first whatever the machine's own order, so block needs no
  // alignment.
  for (int i = 0; i < 16; ++i) {
    x[i] = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8 |
           std::uint32_t(block[4 * i + 2]) << 16 | std::uint32_t(block[4 * i + 3]) << 24;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int k;
    switch (round) {
      case 0: f = F(b, c, d); k = i; break;
      // From the second round on, each round visits all 16 words in its own order: i = 17 gives (5
      // * 17 + 1) % 16 = 6.
      case 1: f = G(b, c, d); k = (5 * i + 1) % 16; break;
      case 2: f = H(b, c, d); k = (3 * i + 5) % 16; break;
      default: f = I(b, c, d); k = (7 * i) % 16; break;
    }
    const std::uint32_t next = b + Rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the previous state, not stored over it, which chains the blocks
  // together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  SecureZero(x, sizeof x);
}

void MD5Update(MD5Context* context, const void* data, std::uint32_t length) {
  const auto* input = static_cast<const std::uint8_t*>(data);
  // The count is in bits, so dividing by 8 and keeping the low six bits gives the bytes waiting in
  // the buffer.
  std::uint32_t index = (context->count[0] >> 3) & 0x3f;
  const std::uint32_t bitsLow = length << 3;
  context->count[0] += bitsLow;
  // A sum smaller than what was added means the low word wrapped, so one is carried. The three
  // bits that length << 3 pushes out are added to the high word next.
  if (context->count[0] < bitsLow) ++context->count[1];
  context->count[1] += length >> 29;

  const std::uint32_t partLen = 64 - index;
  std::uint32_t i = 0;
  // With 60 bytes waiting and 100 new ones, 4 complete the buffer, bytes 4 to 67 are hashed
  // straight from the input, and the last 32 are kept for later.
  if (length >= partLen) {
    std::memcpy(&context->buffer[index], input, partLen);
    MD5Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < length; i += 64) MD5Transform(context->state, &input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5Final(std::uint8_t digest[16], MD5Context* context) {
  // The length must be saved before padding, because MD5Update counts the padding too.
  std::uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = std::uint8_t(context->count[0] >> (8 * i));
    bits[4 + i] = std::uint8_t(context->count[1] >> (8 * i));
  }
  static const std::uint8_t kPadding[64] = {0x80};
  const std::uint32_t index = (context->count[0] >> 3) & 0x3f;
  // Pads to 8 bytes short of a block, leaving room for the length: index 10 takes 46, while index
  // 60 takes 60 and spills into a second block. At least one byte is always added, at most 64.
  const std::uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(context, kPadding, padLen);
  MD5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = std::uint8_t(context->state[i] >> (8 * j));
  }
  // This clears the count and state too, so the context needs MD5Init before another use.
  SecureZero(context, sizeof *context);
}

MD5Digest Md5Of(std::span<const std::uint8_t> data) {
  MD5Context context;
  MD5Init(&context);
  // MD5Update takes a 32-bit length, so larger spans go in pieces of 1 GiB. An empty span skips
  // the loop and yields the digest of no data.
  constexpr std::size_t kPiece = 1u << 30;
  while (!data.empty()) {
    const std::size_t n = data.size() < kPiece ? data.size() : kPiece;
    MD5Update(&context, data.data(), static_cast<std::uint32_t>(n));
    data = data.subspan(n);
  }
  MD5Digest digest;
  MD5Final(digest.data(), &context);
  return digest;
}

std::string Md5Hex(const MD5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (std::uint8_t b : digest) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

}  // namespace platform
