// Dragging a live picture out of its window onto the main window: the block the drag
// carries (an 8-byte token naming the live window, then a 32-bit still flag) and the
// registry of live windows the tokens name. A token is only ever found in the registry of
// this process, so data another program offers under the same format names nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace lumavist::view {

// The private clipboard format of the drag.
inline constexpr char kDragOutFormat[] = "{C78DE6ED-FB98-41ee-B8B9-6B88E12B65FD}";
inline constexpr std::size_t kDragOutBlockSize = 12;

struct DragOutBlock {
  std::uint64_t token = 0;
  bool still = false;
  friend bool operator==(const DragOutBlock&, const DragOutBlock&) = default;
};
// Little-endian token, then the flag (1 still, 0 frame).
std::array<std::uint8_t, kDragOutBlockSize> EncodeDragOutBlock(const DragOutBlock& block);
// Accepted when longer than 11 bytes; the flag is any non-zero value.
std::optional<DragOutBlock> DecodeDragOutBlock(std::span<const std::uint8_t> bytes);

// Live windows that may be named by a dropped block. User-interface thread only.
class DragOutRegistry {
 public:
  // What a drop asks of the named window (grab the still or frame); the token stays valid
  // until Forget.
  std::uint64_t Register(std::function<void(bool still)> capture);
  void Forget(std::uint64_t token);
  // Runs the named window's capture; false for a foreign, stale or zero token.
  bool Drop(const DragOutBlock& block) const;

 private:
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::function<void(bool)>> windows_;
};

}  // namespace lumavist::view
