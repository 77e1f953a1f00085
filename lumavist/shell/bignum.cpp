/*
 * Unsigned arithmetic on fixed-capacity numbers, stored as 32-bit digits with the lowest first.
 * `used` counts the digits up to the highest non-zero one, so zero has none; comparison and bit
 * length rely on this, and results are trimmed to keep it. Results are built in local storage
 * before being stored, so an output may be the same object as an input. Modular exponentiation
 * rests on multiplication followed by division, and these three wipe their working buffers.
 */
#include "bignum.h"

#include <bit>

namespace lumavist::shell {
namespace {

constexpr std::size_t kCap = BigNum::kCapacity;

void Trim(BigNum& n) {
  while (n.used > 0 && n.digit[n.used - 1] == 0) --n.used;
}

// Writing through a volatile pointer keeps the compiler from dropping the writes as dead stores
// when the buffer is about to go out of scope.
void SecureZero(void* p, std::size_t n) {
  volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
  while (n--) *v++ = 0;
}

}  // namespace

void BigWipe(BigNum& n) { SecureZero(&n, sizeof n); }

BigNum BigFromU32(std::uint32_t v) {
  BigNum n;
  n.digit[0] = v;
  n.used = v ? 1 : 0;
  return n;
}

// Reads big-endian bytes: 01 02 03 04 05 gives digit[0] = 0x02030405 and digit[1] = 1. Leading
// zero bytes do not count towards the capacity.
bool BigFromBytes(BigNum& out, std::span<const std::uint8_t> bytes) {
  std::size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) ++first;
  const std::size_t significant = bytes.size() - first;
  if (significant > kCap * 4) return false;
  BigNum n;
  for (std::size_t i = 0; i < significant; ++i) {
    const std::uint8_t b = bytes[bytes.size() - 1 - i];
    n.digit[i / 4] |= std::uint32_t(b) << (8 * (i % 4));
  }
  n.used = (significant + 3) / 4;
  Trim(n);
  out = n;
  BigWipe(n);
  return true;
}

// Writes big-endian, padded with zeros on the left. If the number does not fit, `out` is left all
// zero.
bool BigToBytes(const BigNum& n, std::span<std::uint8_t> out) {
  const std::size_t needed = (BigBitLength(n) + 7) / 8;
  for (auto& b : out) b = 0;
  if (needed > out.size()) return false;
  for (std::size_t i = 0; i < needed; ++i) {
    out[out.size() - 1 - i] = std::uint8_t(n.digit[i / 4] >> (8 * (i % 4)));
  }
  return true;
}

bool BigIsZero(const BigNum& n) { return n.used == 0; }
bool BigIsOdd(const BigNum& n) { return n.used > 0 && (n.digit[0] & 1); }

std::size_t BigBitLength(const BigNum& n) {
  if (n.used == 0) return 0;
  // With two digits and a top digit of 1 this is 32 + (32 - 31) = 33.
  return (n.used - 1) * 32 + (32 - std::countl_zero(n.digit[n.used - 1]));
}

bool BigTestBit(const BigNum& n, std::size_t bit) {
  const std::size_t d = bit / 32;
  return d < n.used && ((n.digit[d] >> (bit % 32)) & 1);
}

int BigCompare(const BigNum& a, const BigNum& b) {
  // More digits means a larger number only because the top digit is never zero in a trimmed
  // number.
  if (a.used != b.used) return a.used < b.used ? -1 : 1;
  for (std::size_t i = a.used; i-- > 0;) {
    if (a.digit[i] != b.digit[i]) return a.digit[i] < b.digit[i] ? -1 : 1;
  }
  return 0;
}

bool BigAdd(BigNum& r, const BigNum& a, const BigNum& b) {
  const std::size_t len = a.used > b.used ? a.used : b.used;
  BigNum s;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint64_t t = std::uint64_t(i < a.used ? a.digit[i] : 0) + (i < b.used ? b.digit[i] : 0) + carry;
    s.digit[i] = std::uint32_t(t);
    carry = t >> 32;
  }
  s.used = len;
  if (carry) {
    // A carry out of the last digit cannot be stored; `r` keeps its old value.
    if (len == kCap) return false;
    s.digit[len] = std::uint32_t(carry);
    s.used = len + 1;
  }
  r = s;
  return true;
}

bool BigSub(BigNum& r, const BigNum& a, const BigNum& b) {
  // There are no negative numbers, so a smaller `a` is refused. This also ensures that no borrow
  // is left after the top digit.
  if (BigCompare(a, b) < 0) return false;
  BigNum d;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.used; ++i) {
    std::int64_t t = std::int64_t(a.digit[i]) - (i < b.used ? b.digit[i] : 0) - borrow;
    borrow = t < 0;
    if (t < 0) t += std::int64_t(1) << 32;
    d.digit[i] = std::uint32_t(t);
  }
  d.used = a.used;
  Trim(d);
  r = d;
  return true;
}

bool BigMul(BigNum& r, const BigNum& a, const BigNum& b) {
  if (a.used == 0 || b.used == 0) {
    r = BigNum{};
    return true;
  }
  // The product may need one digit less than the operands together: compute it in full
  // and check what is left.
  std::uint32_t p[2 * kCap] = {};
  for (std::size_t i = 0; i < a.used; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.used; ++j) {
      // Cannot overflow: (2^32 - 1)^2 plus two more values of at most 2^32 - 1 is exactly 2^64 -
      // 1.
      const std::uint64_t t = std::uint64_t(a.digit[i]) * b.digit[j] + p[i + j] + carry;
      p[i + j] = std::uint32_t(t);
      carry = t >> 32;
    }
    // Earlier rows have not reached this digit, so the carry is assigned, not added.
    p[i + b.used] = std::uint32_t(carry);
  }
  std::size_t used = a.used + b.used;
  while (used > 0 && p[used - 1] == 0) --used;
  const bool fits = used <= kCap;
  if (fits) {
    BigNum product;
    for (std::size_t i = 0; i < used; ++i) product.digit[i] = p[i];
    product.used = used;
    r = product;
    BigWipe(product);
  }
  SecureZero(p, sizeof p);
  return fits;
}

std::uint32_t BigModU32(const BigNum& a, std::uint32_t m) {
  std::uint64_t rem = 0;
  // The remainder stays below `m`, so shifting it up by 32 bits fits in 64. `m` must not be zero.
  for (std::size_t i = a.used; i-- > 0;) rem = ((rem << 32) | a.digit[i]) % m;
  return std::uint32_t(rem);
}

void BigShiftRight1(BigNum& r, const BigNum& a) {
  BigNum s;
  for (std::size_t i = 0; i < a.used; ++i) {
    s.digit[i] = (a.digit[i] >> 1) | (i + 1 < a.used ? a.digit[i + 1] << 31 : 0);
  }
  s.used = a.used;
  Trim(s);
  r = s;
}

// Schoolbook long division in base 2^32. Either output may be null; a zero divisor returns false.
bool BigDivMod(BigNum* q, BigNum* r, const BigNum& a, const BigNum& b) {
  if (b.used == 0) return false;
  if (BigCompare(a, b) < 0) {
    // The remainder is stored before the quotient is cleared, so `q` may be the same object as
    // `a`.
    if (r) *r = a;
    if (q) *q = BigNum{};
    return true;
  }
  const std::size_t m = a.used;
  const std::size_t n = b.used;
  BigNum quot;

  if (n == 1) {
    std::uint64_t rem = 0;
    for (std::size_t i = m; i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | a.digit[i];
      quot.digit[i] = std::uint32_t(cur / b.digit[0]);
      rem = cur % b.digit[0];
    }
    quot.used = m;
    Trim(quot);
    if (q) *q = quot;
    if (r) *r = BigFromU32(std::uint32_t(rem));
    BigWipe(quot);
    return true;
  }

  // Normalise so the divisor's top digit has its high bit set; the quotient estimate
  // from the two top digits is then at most two too large.
  const int s = std::countl_zero(b.digit[n - 1]);
  std::uint32_t vn[kCap];
  // One digit more than the capacity, for the bits shifted out of the top of `a`.
  std::uint32_t un[kCap + 1];
  for (std::size_t i = n - 1; i > 0; --i) {
    // Widened to 64 bits because `s` may be 0: shifting a 32-bit value by 32 is undefined, while
    // here it gives 0.
    vn[i] = (b.digit[i] << s) | std::uint32_t(std::uint64_t(b.digit[i - 1]) >> (32 - s));
  }
  vn[0] = b.digit[0] << s;
  un[m] = std::uint32_t(std::uint64_t(a.digit[m - 1]) >> (32 - s));
  for (std::size_t i = m - 1; i > 0; --i) {
    un[i] = (a.digit[i] << s) | std::uint32_t(std::uint64_t(a.digit[i - 1]) >> (32 - s));
  }
  un[0] = a.digit[0] << s;

  constexpr std::uint64_t kBase = std::uint64_t(1) << 32;
  for (std::size_t j = m - n + 1; j-- > 0;) {
    const std::uint64_t num = (std::uint64_t(un[j + n]) << 32) | un[j + n - 1];
    std::uint64_t qhat = num / vn[n - 1];
    std::uint64_t rhat = num % vn[n - 1];
    // Refines the estimate with the divisor's second digit. Once `rhat` reaches the base the
    // condition can no longer hold, and shifting it up would overflow.
    while (qhat >= kBase || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= kBase) break;
    }
    // Multiply and subtract qhat * divisor from the current window.
    std::uint64_t mulCarry = 0;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t p = qhat * vn[i] + mulCarry;
      mulCarry = p >> 32;
      std::int64_t t = std::int64_t(un[i + j]) - std::int64_t(p & 0xffffffffu) - borrow;
      borrow = t < 0;
      if (t < 0) t += std::int64_t(kBase);
      un[i + j] = std::uint32_t(t);
    }
    std::int64_t top = std::int64_t(un[j + n]) - std::int64_t(mulCarry) - borrow;
    if (top < 0) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t t = std::uint64_t(un[i + j]) + vn[i] + carry;
        un[i + j] = std::uint32_t(t);
        carry = t >> 32;
      }
      top += std::int64_t(carry);
    }
    un[j + n] = std::uint32_t(top);
    quot.digit[j] = std::uint32_t(qhat);
  }
  quot.used = m - n + 1;
  Trim(quot);

  if (r) {
    BigNum rem;
    for (std::size_t i = 0; i < n; ++i) {
      // Undoes the normalising shift. For the last digit this reads un[n], which exists thanks to
      // the extra digit.
      rem.digit[i] = (un[i] >> s) | std::uint32_t((std::uint64_t(un[i + 1]) << (32 - s)) & 0xffffffffu);
    }
    rem.used = n;
    Trim(rem);
    *r = rem;
    BigWipe(rem);
  }
  if (q) *q = quot;
  BigWipe(quot);
  SecureZero(un, sizeof un);
  SecureZero(vn, sizeof vn);
  return true;
}

bool BigModMul(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& n) {
  if (n.used == 0) return false;
  BigNum p;
  // The full product must fit the capacity before it is reduced; if it does not, `r` is untouched.
  const bool ok = BigMul(p, a, b) && BigDivMod(nullptr, &r, p, n);
  BigWipe(p);
  return ok;
}

// Takes the exponent two bits at a time from the top, squaring twice and multiplying by a table
// entry. For 13, binary 1101, the windows are 3 and 1: base^3, then base^12, then base^13.
bool BigModExp(BigNum& r, const BigNum& base, const BigNum& exp, const BigNum& n) {
  // Reduced factors have at most n.used digits, so a product needs at most twice that; this check
  // makes each one fit.
  if (n.used == 0 || n.used * 2 > kCap) return false;
  BigNum table[4];
  BigNum acc;
  bool ok = BigDivMod(nullptr, &table[1], base, n) &&           //
            BigModMul(table[2], table[1], table[1], n) &&       //
            BigModMul(table[3], table[2], table[1], n) &&       //
            BigDivMod(nullptr, &acc, BigFromU32(1), n);          // 1 mod n (0 when n is 1)
  const std::size_t bits = BigBitLength(exp);
  // Rounding up covers an odd bit count. A zero exponent skips the loop and leaves 1 mod n.
  for (std::size_t pos = (bits + 1) / 2; ok && pos-- > 0;) {
    const unsigned window = (BigTestBit(exp, 2 * pos + 1) ? 2u : 0u) | (BigTestBit(exp, 2 * pos) ? 1u : 0u);
    ok = BigModMul(acc, acc, acc, n) && BigModMul(acc, acc, acc, n);
    if (ok && window) ok = BigModMul(acc, acc, table[window], n);
  }
  if (ok) r = acc;
  BigWipe(acc);
  for (auto& t : table) BigWipe(t);
  return ok;
}

}  // namespace lumavist::shell
