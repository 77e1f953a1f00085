// Fixed-size unsigned big numbers for the edition file's RSA blocks: 32-bit digits,
// least significant first, on the stack, no allocation. The capacity holds the product
// of two numbers of 33 digits (a 1,024-bit modulus plus one digit of headroom), which is
// every intermediate value of a modular exponentiation under such a modulus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumavist::shell {

struct BigNum {
  static constexpr std::size_t kCapacity = 66;
  std::array<std::uint32_t, kCapacity> digit{};
  std::size_t used = 0;  // significant digits; digit[used - 1] != 0 when used > 0
};

// Overwrites the number with zeros in a way the compiler keeps.
void BigWipe(BigNum& n);

BigNum BigFromU32(std::uint32_t v);
// Reads an unsigned big-endian integer. False when it has more significant digits than
// the capacity (leading zero bytes are allowed in any number).
bool BigFromBytes(BigNum& out, std::span<const std::uint8_t> bigEndian);
// Writes the number big-endian into all of `out`, zero-padded on the left. False (and
// `out` zeroed) when the value needs more bytes than `out` has.
bool BigToBytes(const BigNum& n, std::span<std::uint8_t> out);

bool BigIsZero(const BigNum& n);
bool BigIsOdd(const BigNum& n);
std::size_t BigBitLength(const BigNum& n);
bool BigTestBit(const BigNum& n, std::size_t bit);
// -1, 0 or 1.
int BigCompare(const BigNum& a, const BigNum& b);

// r = a + b. False when the sum would not fit.
bool BigAdd(BigNum& r, const BigNum& a, const BigNum& b);
// r = a - b; requires a >= b (false otherwise, r unchanged).
bool BigSub(BigNum& r, const BigNum& a, const BigNum& b);
// r = a * b. False when the product exceeds the capacity.
bool BigMul(BigNum& r, const BigNum& a, const BigNum& b);
// q = a / b and r = a mod b (either may be null). False when b is zero.
// Long division with normalised divisor (Knuth, TAOCP vol. 2, 4.3.1, algorithm D).
bool BigDivMod(BigNum* q, BigNum* r, const BigNum& a, const BigNum& b);
// a mod m for a 32-bit m (non-zero).
std::uint32_t BigModU32(const BigNum& a, std::uint32_t m);
// r = a >> 1.
void BigShiftRight1(BigNum& r, const BigNum& a);

// r = a * b mod n. False when n is zero or a product does not fit.
bool BigModMul(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& n);
// r = base^exp mod n, the exponent scanned from its most significant bit in windows of
// two bits with base, base^2 and base^3 precomputed. Intermediate values are wiped.
// False when n is zero or has more than half the capacity.
bool BigModExp(BigNum& r, const BigNum& base, const BigNum& exp, const BigNum& n);

}  // namespace lumavist::shell
