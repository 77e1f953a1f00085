// The register scrambler word: register addresses and data on the control pipe are
// XORed with it. The device learns the per-open link word from the self check and
// derives the same word, so this one function serves the library and the simulated
// camera alike. It hides register traffic from casual sniffing; it authenticates
// nothing and nothing should rely on it for security.
#pragma once

#include <cstdint>

namespace vondra {

inline constexpr std::uint16_t kScramblerXorA = 0x5A3C;
inline constexpr std::uint16_t kScramblerXorB = 0xC3A5;

// XOR with a constant, rotate left by four bits, XOR with a second constant, byte swap.
constexpr std::uint16_t ScramblerWord(std::uint16_t linkWord) {
  std::uint16_t v = static_cast<std::uint16_t>(linkWord ^ kScramblerXorA);
  v = static_cast<std::uint16_t>((v << 4) | (v >> 12));
  v = static_cast<std::uint16_t>(v ^ kScramblerXorB);
  return static_cast<std::uint16_t>((v << 8) | (v >> 8));
}

// Pinned values: a device firmware built against these must agree.
static_assert(ScramblerWord(0x0000) == 0x6060);
static_assert(ScramblerWord(0x1234) == 0x2143);

}  // namespace vondra
