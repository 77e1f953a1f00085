// Release tooling for the edition file: key pairs and the private key file.
//
// Private key file (text, never committed; kept by whoever produces releases):
//   lumavist-edition-private-key 1
//   modulus <hex>
//   public-exponent <hex>
//   private-exponent <hex>
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bignum.h"
#include "rsa_block.h"

namespace edition_tools {

struct EditionKeyPair {
  std::vector<std::uint8_t> modulus;          // big-endian, 128 bytes
  std::vector<std::uint8_t> publicExponent;   // big-endian
  std::vector<std::uint8_t> privateExponent;  // big-endian, 128 bytes
  std::array<std::uint8_t, lumavist::shell::kRsaKeyRecordSize> PublicRecord() const;
};

// Fills `out` with random bytes. The default reads the system's random source.
using RandomSource = std::function<bool(std::span<std::uint8_t> out)>;
bool SystemRandom(std::span<std::uint8_t> out);

// Miller-Rabin with `rounds` random bases, after trial division by small primes.
bool IsProbablePrime(const lumavist::shell::BigNum& n, int rounds, const RandomSource& random);
// d = a^-1 mod m; nothing when gcd(a, m) != 1.
std::optional<lumavist::shell::BigNum> ModInverse(const lumavist::shell::BigNum& a, const lumavist::shell::BigNum& m);

// A 1,024-bit key pair with public exponent 65537, checked by a round trip.
std::optional<EditionKeyPair> GenerateKeyPair(const RandomSource& random = SystemRandom);

std::string FormatPrivateKeyFile(const EditionKeyPair& key);
std::optional<EditionKeyPair> ParsePrivateKeyFile(const std::string& text);

// C++ source of the program's edition key record.
std::string FormatPublicKeySource(const EditionKeyPair& key);

std::string ToHex(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& hex);

}  // namespace edition_tools
