/*
 * Lets a drag name a live window by a 64-bit token: Register stores the capture callback and hands
 * out the token, the encoder and decoder carry it with the still flag through 12 bytes, and Drop
 * looks it up and runs the callback until Forget removes it.
 */
#include "viewstate/drag_out.h"

#include <random>

namespace lumavist::view {

std::array<std::uint8_t, kDragOutBlockSize> EncodeDragOutBlock(const DragOutBlock& block) {
  std::array<std::uint8_t, kDragOutBlockSize> out{};
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(block.token >> (8 * i));
  out[8] = block.still ? 1 : 0;
  return out;
}

std::optional<DragOutBlock> DecodeDragOutBlock(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= 11) return std::nullopt;
  DragOutBlock block;
  for (std::size_t i = 0; i < 8; ++i) block.token |= std::uint64_t{bytes[i]} << (8 * i);
  block.still = (bytes[8] | bytes[9] | bytes[10] | bytes[11]) != 0;
  return block;
}

std::uint64_t DragOutRegistry::Register(std::function<void(bool still)> capture) {
  // Unpredictable upper bits and a counter below: a token is never reused in one run.
  if (next_ == 0) next_ = std::uint64_t{std::random_device{}()} << 32;
  // Incremented before use, so a token is at least 1 and zero stays free to mean no window.
  const std::uint64_t token = ++next_;
  windows_[token] = std::move(capture);
  return token;
}

void DragOutRegistry::Forget(std::uint64_t token) { windows_.erase(token); }

bool DragOutRegistry::Drop(const DragOutBlock& block) const {
  const auto it = windows_.find(block.token);
  if (block.token == 0 || it == windows_.end() || !it->second) return false;
  it->second(block.still);
  return true;
}

}  // namespace lumavist::view
