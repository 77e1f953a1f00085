/*
 * Makes 1,024-bit RSA key pairs from random primes and turns them into two texts: a private key
 * file that can be read back, and C++ source holding the public record. GenerateKeyPair draws two
 * primes, derives the private exponent with ModInverse, and hands out a pair only after a signed
 * probe decodes to itself. Randomness comes in through a RandomSource, so a caller can supply its
 * own. Failures travel up as an empty optional; nothing here prints or throws on its own account.
 */
#include "edition_keys.h"

#include <sys/random.h>

#include <cstdio>
#include <sstream>

namespace edition_tools {

using lumavist::shell::BigNum;
using namespace lumavist::shell;

namespace {

// GenerateKeyPair also spells this value as the bytes 01 00 01, so the two must change together.
// RandomPrime's test against 1 relies on it being prime.
constexpr std::uint32_t kPublicExponent = 65537;

// The caller fixes the length, so a number with leading zero bytes still fills its field: a
// private exponent is written as 128 bytes however small it is.
std::vector<std::uint8_t> ToBytes(const BigNum& n, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  BigToBytes(n, out);
  return out;
}

// The result runs from 0 to limit - 1, so `limit` must not be zero. A 512-bit limit draws 128
// bytes, which BigDivMod reduces to the remainder.
BigNum RandomBelow(const BigNum& limit, const RandomSource& random) {
  // Twice the bits of the limit, reduced: the bias is negligible for a witness choice.
  std::vector<std::uint8_t> bytes(((BigBitLength(limit) + 7) / 8) * 2);
  BigNum v, r;
  random(bytes);
  BigFromBytes(v, bytes);
  BigDivMod(nullptr, &r, v, limit);
  return r;
}

// Draws a fresh candidate at each attempt rather than stepping on from the last. Nothing is
// returned when the random source fails or the attempts run out.
std::optional<BigNum> RandomPrime(std::size_t bits, const RandomSource& random) {
  std::vector<std::uint8_t> bytes(bits / 8);
  for (int attempt = 0; attempt < 100000; ++attempt) {
    if (!random(bytes)) return std::nullopt;
    // Top two bits set so the product of two such primes has exactly 2 * bits bits.
    bytes[0] |= 0xc0;
    // An even candidate of this size is never prime, so setting the lowest bit spares half the
    // draws.
    bytes.back() |= 1;
    BigNum p;
    BigFromBytes(p, bytes);
    // A remainder of 1 means 65537 divides p - 1, and ModInverse would then find no private
    // exponent.
    if (BigModU32(p, kPublicExponent) == 1) continue;  // e must be invertible mod p - 1
    if (IsProbablePrime(p, 40, random)) return p;
  }
  return std::nullopt;
}

}  // namespace

// getrandom may deliver fewer bytes than asked, so the loop goes on from `done`. On false, `out`
// may be partly filled and must not be used.
bool SystemRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool IsProbablePrime(const BigNum& n, int rounds, const RandomSource& random) {
  static const std::uint32_t kSmall[] = {3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,
                                         53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109,
                                         113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191,
                                         193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269};
  const BigNum one = BigFromU32(1), two = BigFromU32(2);
  if (BigCompare(n, two) < 0) return false;
  if (!BigIsOdd(n)) return BigCompare(n, two) == 0;
  for (std::uint32_t p : kSmall) {
    // A small prime divides itself, so n passes only when it is that prime: 7 is accepted, 9 is
    // refused at 3.
    if (BigModU32(n, p) == 0) return n.used == 1 && n.digit[0] == p;
  }
  // Writes n - 1 as 2^s * d with d odd. For n = 271 that is 270 = 2 * 135, so s = 1 and d = 135.
  BigNum nMinus1, d;
  BigSub(nMinus1, n, one);
  d = nMinus1;
  int s = 0;
  while (!BigIsOdd(d)) {
    BigShiftRight1(d, d);
    ++s;
  }
  BigNum nMinus3;
  if (!BigSub(nMinus3, n, BigFromU32(3)) || BigIsZero(nMinus3)) return true;  // n is 3
  for (int round = 0; round < rounds; ++round) {
    BigNum a;
    // The bases 1 and n - 1 are left out because they pass for every odd n and would prove
    // nothing.
    BigAdd(a, RandomBelow(nMinus3, random), two);  // 2 <= a <= n - 2
    BigNum x;
    BigModExp(x, a, d, n);
    if (BigCompare(x, one) == 0 || BigCompare(x, nMinus1) == 0) continue;
    bool composite = true;
    // The power for exponent d was tested above, so at most s - 1 squarings remain. With s = 1 the
    // loop does not run and the base has already shown n composite.
    for (int i = 1; i < s && composite; ++i) {
      BigModMul(x, x, x, n);
      if (BigCompare(x, nMinus1) == 0) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

std::optional<BigNum> ModInverse(const BigNum& a, const BigNum& m) {
  if (BigIsZero(m)) return std::nullopt;
  // Extended Euclid with the coefficient of `a` kept reduced modulo m, so every value
  // stays unsigned. Invariant: oldR = oldS * a (mod m), r = s * a (mod m).
  BigNum oldR, r = m, oldS = BigFromU32(1), s = BigFromU32(0);
  // For a = 65537 and m = 3120 this starts at 17. The remainders then run 17, 9, 8, 1 with
  // coefficients 1, 2937, 184, 2753, and 2753 is the answer. When oldR is below r, the first pass
  // merely swaps them.
  BigDivMod(nullptr, &oldR, a, m);
  while (!BigIsZero(r)) {
    BigNum q, rem;
    BigDivMod(&q, &rem, oldR, r);
    oldR = r;
    r = rem;
    BigNum qs, next;
    BigModMul(qs, q, s, m);
    // next = oldS - q * s (mod m)
    if (BigCompare(oldS, qs) >= 0) {
      BigSub(next, oldS, qs);
    } else {
      BigNum t;
      BigSub(t, m, qs);
      BigAdd(next, oldS, t);
    }
    oldS = s;
    s = next;
  }
  // oldR now holds gcd(a, m). For 6 and 9 it is 3, and no inverse exists.
  if (BigCompare(oldR, BigFromU32(1)) != 0) return std::nullopt;
  BigNum result;
  BigDivMod(nullptr, &result, oldS, m);
  return result;
}

// Built anew at each call from the modulus and public exponent; the private exponent takes no
// part.
std::array<std::uint8_t, kRsaKeyRecordSize> EditionKeyPair::PublicRecord() const {
  std::array<std::uint8_t, kRsaKeyRecordSize> record{};
  MakeRsaKeyRecord(record, modulus, publicExponent);
  return record;
}

std::optional<EditionKeyPair> GenerateKeyPair(const RandomSource& random) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto p = RandomPrime(512, random);
    const auto q = RandomPrime(512, random);
    if (!p || !q) return std::nullopt;
    // With p = q the value (p - 1)(q - 1) would not be the totient of n, and the exponent derived
    // from it would not decode.
    if (BigCompare(*p, *q) == 0) continue;
    BigNum n, pm1, qm1, phi;
    BigMul(n, *p, *q);
    if (BigBitLength(n) != 1024) continue;
    BigSub(pm1, *p, BigFromU32(1));
    BigSub(qm1, *q, BigFromU32(1));
    BigMul(phi, pm1, qm1);
    const auto d = ModInverse(BigFromU32(kPublicExponent), phi);
    if (!d) continue;
    EditionKeyPair key;
    key.modulus = ToBytes(n, 128);
    key.publicExponent = {0x01, 0x00, 0x01};
    key.privateExponent = ToBytes(*d, 128);
    // Round trip through the program's own decoder before handing the key out.
    const std::uint8_t probe[] = "<lumavist version=\"2\"/>";
    // `sizeof probe` counts the literal's closing zero, so 24 bytes are signed and the same 24
    // must come back.
    std::vector<std::uint8_t> signedBytes, plain;
    const auto record = key.PublicRecord();
    if (!RsaSignBlocks(probe, record, key.privateExponent, signedBytes) ||
        ExmlDecrypt(signedBytes, record, plain) != 0 ||
        plain != std::vector<std::uint8_t>(probe, probe + sizeof probe)) {
      continue;
    }
    return key;
  }
  return std::nullopt;
}

// Each byte gives two digits, high half first, so leading zeros survive: 0x0a becomes "0a".
std::string ToHex(std::span<const std::uint8_t> bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// An odd count of digits gets a leading zero, so "fff" reads as 0f ff. Empty text gives an empty
// vector, not a failure.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& hex) {
  std::string h = hex.size() % 2 ? "0" + hex : hex;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < h.size(); i += 2) {
    unsigned v = 0;
    for (int j = 0; j < 2; ++j) {
      const char c = h[i + j];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
      else return std::nullopt;
    }
    out.push_back(std::uint8_t(v));
  }
  return out;
}

// ParsePrivateKeyFile matches these names and the version word for word, so a change here needs
// one there.
std::string FormatPrivateKeyFile(const EditionKeyPair& key) {
  std::ostringstream s;
  s << "lumavist-edition-private-key 1\n"
    << "modulus " << ToHex(key.modulus) << "\n"
    << "public-exponent " << ToHex(key.publicExponent) << "\n"
    << "private-exponent " << ToHex(key.privateExponent) << "\n";
  return s.str();
}

// Fields are split at white space and may come in any order; the last of a repeated name wins, and
// an unknown name refuses the file.
std::optional<EditionKeyPair> ParsePrivateKeyFile(const std::string& text) {
  std::istringstream in(text);
  std::string word, version;
  if (!(in >> word >> version) || word != "lumavist-edition-private-key" || version != "1") return std::nullopt;
  EditionKeyPair key;
  bool haveN = false, haveE = false, haveD = false;
  std::string name, value;
  while (in >> name >> value) {
    auto bytes = FromHex(value);
    if (!bytes) return std::nullopt;
    if (name == "modulus") key.modulus = *bytes, haveN = true;
    else if (name == "public-exponent") key.publicExponent = *bytes, haveE = true;
    else if (name == "private-exponent") key.privateExponent = *bytes, haveD = true;
    else return std::nullopt;
  }
  if (!haveN || !haveE || !haveD || key.modulus.size() != 128) return std::nullopt;
  return key;
}

std::string FormatPublicKeySource(const EditionKeyPair& key) {
  const auto record = key.PublicRecord();
  std::ostringstream s;
  s << "// The edition public key: a 260-byte key record (bit count, modulus, exponent).\n"
    << "// Made by edition_keygen; the matching private key is kept outside the repository.\n"
    << "#include \"edition_file.h\"\n\n"
    << "namespace lumavist::shell {\n\n"
    << "namespace {\n"
    << "constexpr std::uint8_t kEditionKeyRecord[260] = {\n";
  // Sixteen bytes to a row: 260 bytes make 16 full rows and one of 4. The second half of the
  // newline test closes that short row.
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i % 16 == 0) s << "   ";
    char buf[8];
    std::snprintf(buf, sizeof buf, " 0x%02x,", record[i]);
    s << buf;
    if (i % 16 == 15 || i + 1 == record.size()) s << "\n";
  }
  s << "};\n}  // namespace\n\n"
    << "std::span<const std::uint8_t> EditionPublicKey() { return kEditionKeyRecord; }\n\n"
    << "}  // namespace lumavist::shell\n";
  return s.str();
}

}  // namespace edition_tools
