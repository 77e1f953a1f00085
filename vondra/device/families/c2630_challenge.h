// The answer a camera on the 2630 bridge gives to the self-check challenge: two 16-bit
// words computed from the host's random challenge and the per-open link word. The
// firmware computes the same function, so this one definition serves the library and
// the simulated camera. Like the scrambler, it proves only that the other side knows
// the function; nothing relies on it for security.
#pragma once

#include <cstdint>

#include "device/scrambler.h"

namespace vondra {

struct C2630Answer {
  std::uint16_t first;
  std::uint16_t second;
  friend constexpr bool operator==(const C2630Answer&, const C2630Answer&) = default;
};

constexpr std::uint16_t Rotl16(std::uint16_t v, unsigned n) {
  return static_cast<std::uint16_t>((v << (n & 15)) | (v >> ((16 - (n & 15)) & 15)));
}

constexpr C2630Answer C2630ChallengeAnswer(std::uint16_t challenge, std::uint16_t linkWord) {
  const std::uint16_t first = ScramblerWord(static_cast<std::uint16_t>(challenge ^ linkWord));
  const std::uint16_t second =
      static_cast<std::uint16_t>(ScramblerWord(static_cast<std::uint16_t>(first ^ Rotl16(challenge, 7))) ^ 0x2630);
  return {first, second};
}

// Pinned values: a firmware built against this function must agree.
static_assert(C2630ChallengeAnswer(0x0000, 0x0000) == C2630Answer{0x6060, 0x4056});
static_assert(C2630ChallengeAnswer(0x1234, 0xABCD) == C2630Answer{0xFBFF, 0x284F});

}  // namespace vondra
