/*
 * Applies level edits to a range, converts between the stored numbers and the entries of the
 * lists, and passes histograms from one thread to another. The level functions work on a range
 * held by the caller and keep low at or below high by swapping. The hand-off runs in a fixed
 * circle: Offer claims a buffer, fills it and marks it ready, its index goes to the reader, and
 * Take copies it out and frees it. Until Take has run for that index, the buffer stays claimed.
 */
#include "camerapane/histogram_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumavist::camerapane {

std::pair<std::uint16_t, std::uint16_t> ShownLevels(const LevelRange& r, int channel) {
  if (channel >= 0 && channel <= 3) return {r.low[channel], r.high[channel]};
  return {std::min({r.low[0], r.low[1], r.low[2]}), std::max({r.high[0], r.high[1], r.high[2]})};
}

void ApplyLowLevel(LevelRange& r, int channel, std::uint16_t v) {
  if (channel >= 0 && channel <= 3) {
    r.low[channel] = v;
    // With a range of 10 to 100, a low of 150 first gives 150 to 100 and after the swap 100 to
    // 150.
    if (v > r.high[channel]) std::swap(r.low[channel], r.high[channel]);
    return;
  }
  // Taken before the loop, which overwrites the highs. All three colours end up with the same
  // pair, so differences between them are lost.
  const std::uint16_t h = std::max({r.high[0], r.high[1], r.high[2]});
  for (int c = 0; c < 3; ++c) {
    r.low[c] = std::min(v, h);
    r.high[c] = std::max(v, h);
  }
}

void ApplyHighLevel(LevelRange& r, int channel, std::uint16_t v) {
  if (channel >= 0 && channel <= 3) {
    r.high[channel] = v;
    if (v < r.low[channel]) std::swap(r.low[channel], r.high[channel]);
    return;
  }
  const std::uint16_t l = std::min({r.low[0], r.low[1], r.low[2]});
  for (int c = 0; c < 3; ++c) {
    r.low[c] = std::min(v, l);
    r.high[c] = std::max(v, l);
  }
}

// Skips leading blanks and stops at the first character that is no digit, so "12x" reads as 12; a
// sign or an empty text gives none.
std::optional<std::uint16_t> ParseLevel(const char* text) {
  if (!text) return std::nullopt;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return std::nullopt;
  unsigned long v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + static_cast<unsigned long>(*text - '0');
    // Holding v at 256 keeps a long run of digits from overflowing: the next step makes at most
    // 2569, which falls back to 256.
    if (v > 255) v = 256;  // saturates; limited below
  }
  return static_cast<std::uint16_t>(std::min<unsigned long>(v, 255));
}

std::int32_t PackLevels(const std::array<std::uint16_t, 4>& levels) {
  std::uint32_t packed = 0;
  // Each level is cut to its low byte: levels 1, 2, 3, 4 pack to 0x04030201. The work is done
  // unsigned because a fourth level of 128 or more sets the sign bit.
  for (int i = 0; i < 4; ++i) packed |= static_cast<std::uint32_t>(levels[i] & 0xFFu) << (8 * i);
  return static_cast<std::int32_t>(packed);
}

std::array<std::uint16_t, 4> UnpackLevels(std::int32_t packed) {
  const auto u = static_cast<std::uint32_t>(packed);
  return {static_cast<std::uint16_t>(u & 0xFF), static_cast<std::uint16_t>((u >> 8) & 0xFF),
          static_cast<std::uint16_t>((u >> 16) & 0xFF), static_cast<std::uint16_t>((u >> 24) & 0xFF)};
}

int ChannelForEntry(bool mono, int entry) {
  if (mono) return kChannelGrey;
  if (entry >= 0 && entry <= 2) return entry;
  return kChannelRgb;
}

int EntryForChannel(bool mono, int channel) {
  if (mono) return 0;
  return channel >= 0 && channel <= 2 ? channel : 3;
}

// Once shares entry 1 with manual, as does any other mode not named here.
int ModeEntryForLevelMode(std::uint16_t mode) {
  if (mode == kLevelModeContinuous) return 3;
  if (mode == kLevelModeDisabled) return 0;
  return 1;
}

int HistogramHandoff::Offer(const float* luminance, const float* red, const float* green, const float* blue) {
  std::uint32_t busy = busy_.load(std::memory_order_relaxed);
  int index = -1;
  for (;;) {
    if (!(busy & 1u)) index = 0;
    else if (!(busy & 2u)) index = 1;
    else {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return -1;
    }
    // Acquire pairs with Take's release: the window has finished reading this buffer.
    if (busy_.compare_exchange_weak(busy, busy | (1u << index), std::memory_order_acquire,
                                    std::memory_order_relaxed))
      break;
  }
  HistogramArrays& b = buffers_[static_cast<std::size_t>(index)];
  const auto copy = [](std::array<float, 256>& to, const float* from) {
    if (from) std::memcpy(to.data(), from, sizeof(float) * 256);
    else to.fill(0);
  };
  copy(b.luminance, luminance);
  copy(b.red, red);
  copy(b.green, green);
  copy(b.blue, blue);
  // Handed over: the window may read it from now on (release pairs with Take's acquire).
  busy_.fetch_or(kReady << index, std::memory_order_release);
  return index;
}

bool HistogramHandoff::Take(int index, HistogramArrays& out) {
  if (index != 0 && index != 1) return false;
  const std::uint32_t bits = (1u | kReady) << index;
  // The ready bit is tested, not the busy bit, since a claimed buffer may still be half written.
  if (!(busy_.load(std::memory_order_acquire) & (kReady << index))) return false;
  out = buffers_[static_cast<std::size_t>(index)];
  // Clears busy and ready together, for buffer 1 bits 1 and 3, and only after the copy, as Offer
  // may claim the buffer at once.
  busy_.fetch_and(~bits, std::memory_order_release);
  return true;
}

}  // namespace lumavist::camerapane
