// The live histogram group's rules: the level range per channel and how typed levels
// change it, the packing of the family cameras' level bytes, the channel list, the mode
// list's entry for the camera's level-range mode, and the hand-off of histograms from the
// camera's thread to the window through two buffers. Free of windows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace lumavist::camerapane {

// Channels: 0 blue, 1 green, 2 red, 3 grey, 4 all three colours.
inline constexpr int kChannelBlue = 0, kChannelGreen = 1, kChannelRed = 2, kChannelGrey = 3, kChannelRgb = 4;

struct LevelRange {
  std::array<std::uint16_t, 4> low{0, 0, 0, 0};
  std::array<std::uint16_t, 4> high{255, 255, 255, 255};
  friend bool operator==(const LevelRange&, const LevelRange&) = default;
};

// The low and high the edits show for `channel` (channel 4: the smallest low and largest
// high of the three colours).
std::pair<std::uint16_t, std::uint16_t> ShownLevels(const LevelRange& r, int channel);
// A typed low or high level (already limited to 0..255) applied to `channel`: crossing
// levels swap; channel 4 sets all three colours from the value and the far end.
void ApplyLowLevel(LevelRange& r, int channel, std::uint16_t v);
void ApplyHighLevel(LevelRange& r, int channel, std::uint16_t v);
// An edit's text as a level: none when unreadable, else limited to 0..255.
std::optional<std::uint16_t> ParseLevel(const char* text);

// Family cameras take a channel's level in bits 8*i to 8*i+7 of one value.
std::int32_t PackLevels(const std::array<std::uint16_t, 4>& levels);
std::array<std::uint16_t, 4> UnpackLevels(std::int32_t packed);

// Channel list: mono shows one entry (grey); colour shows blue, green, red, all.
int ChannelForEntry(bool mono, int entry);
int EntryForChannel(bool mono, int channel);

// Level-range modes of the camera: 2 continuous, 0xFFFE disabled, others manual.
inline constexpr std::uint16_t kLevelModeManual = 0, kLevelModeOnce = 1, kLevelModeContinuous = 2,
                               kLevelModeDisabled = 0xFFFE;
// Entries of the mode list: 0 disabled, 1 manual, 2 once, 3 continuous.
int ModeEntryForLevelMode(std::uint16_t mode);

// One histogram: luminance, red, green, blue, 256 counts each.
struct HistogramArrays {
  std::array<float, 256> luminance{}, red{}, green{}, blue{};
};

// Two buffers between the camera's thread (Offer) and the window (Take). A buffer is
// written only after its busy bit was claimed and read only before it is released, so the
// two threads never touch one buffer at once; a frame arriving while both are busy is
// dropped rather than written into a buffer the window may be reading.
class HistogramHandoff {
 public:
  // Camera thread: copies the arrays into a free buffer; its index, or -1 when dropped.
  int Offer(const float* luminance, const float* red, const float* green, const float* blue);
  // Window: copies buffer `index` out and frees it; false for a buffer not handed over.
  bool Take(int index, HistogramArrays& out);
  std::uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Bit 0 and 1: buffer 0 and 1 busy (claimed by the camera's thread until the window took it).
  std::uint32_t BusyBits() const { return busy_.load(std::memory_order_acquire) & 3u; }

 private:
  static constexpr std::uint32_t kReady = 4u;  // bits 2 and 3: the buffer's copy is complete
  std::atomic<std::uint32_t> busy_{0};
  std::atomic<std::uint32_t> dropped_{0};
  std::array<HistogramArrays, 2> buffers_{};
};

}  // namespace lumavist::camerapane
