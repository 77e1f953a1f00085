/*
 * Places a small picture in one of the four corners of a client rectangle and keeps the state of
 * dragging it to another. The free functions turn stored numbers and rectangles into a placement,
 * and LiveInset feeds them the geometry last given to SetGeometry; before that call its rectangle
 * is empty, so Press refuses. Press opens a drag, Move changes only the target, then Release
 * commits the target to corner_ or Cancel drops it. Outside a drag the target is 0.
 */
#include "compose/live_inset.h"

#include <array>

namespace lumavist::compose {

std::int32_t InsetSizePercent(std::int32_t storedSize) {
  static constexpr std::array<std::int32_t, 7> kPercent{40, 35, 30, 25, 20, 15, 10};
  if (storedSize < 0 || storedSize >= static_cast<std::int32_t>(kPercent.size())) return 25;
  return kPercent[static_cast<std::size_t>(storedSize)];
}

std::int32_t InsetCornerFromStored(std::int32_t stored) {
  if (stored == 0) return kInsetBottomLeft;
  if (stored < 0 || stored > kInsetTopRight) return kInsetTopRight;
  return stored;
}

InsetRect InsetRectAt(std::int32_t corner, const InsetRect& client, std::int32_t percent, std::int32_t pictureWidth,
                      std::int32_t pictureHeight) {
  if (pictureWidth < 1 || pictureHeight < 1) return {};
  // The products are formed in 64 bits, as width times height can pass 32. A client 1000 wide at
  // 25 % gives w = 250, and a 640 x 480 picture then (250 * 480 * 2 + 640) / 1280 = 188 rows, from
  // 187.5.
  const std::int64_t w = static_cast<std::int64_t>(client.right - client.left) * percent / 100;
  // Rounded to nearest, as the picture's proportions ask.
  const std::int64_t h = (w * pictureHeight * 2 + pictureWidth) / (2 * static_cast<std::int64_t>(pictureWidth));
  const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
  // The left corners reach from the client's left edge, wherever that edge is.
  switch (corner) {
    case kInsetBottomLeft: return {client.left, client.bottom - ih, client.left + iw, client.bottom};
    case kInsetBottomRight: return {client.right - iw, client.bottom - ih, client.right, client.bottom};
    case kInsetTopLeft: return {client.left, client.top, client.left + iw, client.top + ih};
    case kInsetTopRight: return {client.right - iw, client.top, client.right, client.top + ih};
    default: return {};
  }
}

std::int32_t InsetCornerAt(std::int32_t x, std::int32_t y, const InsetRect& client, std::int32_t percent,
                           std::int32_t pictureWidth, std::int32_t pictureHeight) {
  for (std::int32_t corner = kInsetBottomLeft; corner <= kInsetTopRight; ++corner)
    if (InsetRectAt(corner, client, percent, pictureWidth, pictureHeight).Contains(x, y)) return corner;
  return 0;
}

void LiveInset::SetGeometry(const InsetRect& client, std::int32_t pictureWidth, std::int32_t pictureHeight) {
  client_ = client;
  width_ = pictureWidth;
  height_ = pictureHeight;
}

bool LiveInset::Press(std::int32_t x, std::int32_t y) {
  if (dragging_ || !Over(x, y)) return false;
  dragging_ = true;
  dragTarget_ = corner_;
  return true;
}

bool LiveInset::Move(std::int32_t x, std::int32_t y) {
  if (!dragging_) return false;
  const std::int32_t at = InsetCornerAt(x, y, client_, percent_, width_, height_);
  // Away from all four corners the target falls back to the inset's own corner, so letting go
  // there leaves it in place.
  const std::int32_t target = at != 0 ? at : corner_;
  if (target == dragTarget_) return false;
  dragTarget_ = target;
  return true;
}

bool LiveInset::Release() {
  if (!dragging_) return false;
  dragging_ = false;
  if (dragTarget_ != 0) corner_ = dragTarget_;
  dragTarget_ = 0;
  return true;
}

bool LiveInset::Cancel() {
  if (!dragging_) return false;
  dragging_ = false;
  dragTarget_ = 0;
  return true;
}

}  // namespace lumavist::compose
