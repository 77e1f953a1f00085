// Hex text <-> bytes and big numbers, for the shell's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bignum.h"

namespace shell_test {

// Turns hex text into bytes and bytes into lower-case hex, and builds the big-number conversions
// on those two steps. Odd-length text gets a 0 in front, so "abc" becomes 0a bc.
inline std::vector<std::uint8_t> Bytes(const std::string& hex) {
  const std::string h = hex.size() % 2 ? "0" + hex : hex;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < h.size(); i += 2) out.push_back(std::uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s += k[b >> 4];
    s += k[b & 15];
  }
  return s;
}

inline lumavist::shell::BigNum Big(const std::string& hex) {
  lumavist::shell::BigNum n;
  lumavist::shell::BigFromBytes(n, Bytes(hex));
  return n;
}

// Lower-case hex without leading zeros ("0" for zero).
inline std::string HexOf(const lumavist::shell::BigNum& n) {
  // Rounding up to whole bytes leaves at most one leading zero digit: 0x1ab has 9 bits, takes 2
  // bytes and prints as 01ab before the trim.
  std::vector<std::uint8_t> b((lumavist::shell::BigBitLength(n) + 7) / 8);
  lumavist::shell::BigToBytes(n, b);
  std::string s = Hex(b);
  return s.empty() ? "0" : (s[0] == '0' ? s.substr(1) : s);
}

}  // namespace shell_test
