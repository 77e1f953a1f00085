// The live inset of the live focus-stacking window: the live picture drawn small in one
// corner of the window over the composite, and moved to another corner by dragging it.
// Pure geometry and the drag's state; the window draws and feeds the mouse.
#pragma once

#include <cstdint>

namespace lumavist::compose {

// Corners: 1 bottom left, 2 bottom right, 3 top left, 4 top right (the stored numbers).
inline constexpr std::int32_t kInsetBottomLeft = 1, kInsetBottomRight = 2, kInsetTopLeft = 3, kInsetTopRight = 4;
inline constexpr std::int32_t kInsetSizeDefault = 3;  // the stored size index of 25 %

// The inset's width in percent of the client width for a stored size index (0..6: 40 down to
// 10 in steps of 5); any other value gives 25.
std::int32_t InsetSizePercent(std::int32_t storedSize);
// The corner for a stored value: 0 reads as 1, above 4 or negative as 4.
std::int32_t InsetCornerFromStored(std::int32_t stored);

// Client rectangle, right and bottom exclusive.
struct InsetRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const InsetRect&, const InsetRect&) = default;
};

// Where the inset of a picture of `pictureWidth` x `pictureHeight` stands at `corner` of the
// client rectangle: `percent` of the client width wide, the picture's proportions high. Empty
// for a corner outside 1..4 or a picture without size.
InsetRect InsetRectAt(std::int32_t corner, const InsetRect& client, std::int32_t percent, std::int32_t pictureWidth,
                      std::int32_t pictureHeight);
// The first corner (in the order 1, 2, 3, 4) whose inset holds the point; 0 for none.
std::int32_t InsetCornerAt(std::int32_t x, std::int32_t y, const InsetRect& client, std::int32_t percent,
                           std::int32_t pictureWidth, std::int32_t pictureHeight);

// The inset's corner, size and drag. A drag starts on the inset, follows the mouse from
// corner to corner, and moves the inset where the button goes up; a key cancels it.
class LiveInset {
 public:
  LiveInset(std::int32_t storedCorner, std::int32_t storedSize)
      : corner_(InsetCornerFromStored(storedCorner)), percent_(InsetSizePercent(storedSize)) {}

  std::int32_t Corner() const { return corner_; }
  std::int32_t Percent() const { return percent_; }
  void SetStoredSize(std::int32_t storedSize) { percent_ = InsetSizePercent(storedSize); }
  bool Dragging() const { return dragging_; }
  // The corner under the mouse while dragging; 0 when none.
  std::int32_t DragTarget() const { return dragTarget_; }

  // The picture's size and the client rectangle the inset is placed in.
  void SetGeometry(const InsetRect& client, std::int32_t pictureWidth, std::int32_t pictureHeight);
  InsetRect Rect() const { return RectAt(corner_); }
  InsetRect RectAt(std::int32_t corner) const { return InsetRectAt(corner, client_, percent_, width_, height_); }
  bool Over(std::int32_t x, std::int32_t y) const { return Rect().Contains(x, y); }

  // Button down: true when it starts a drag (the point is on the inset).
  bool Press(std::int32_t x, std::int32_t y);
  // Mouse move while dragging: true when the drag target changed (a repaint is due).
  bool Move(std::int32_t x, std::int32_t y);
  // Button up: true when it ended a drag; the inset moves to the drag target.
  bool Release();
  // A key: true when it cancelled a drag; the inset stays where it was.
  bool Cancel();

 private:
  std::int32_t corner_;
  std::int32_t percent_;
  bool dragging_ = false;
  std::int32_t dragTarget_ = 0;
  InsetRect client_;
  std::int32_t width_ = 0, height_ = 0;
};

}  // namespace lumavist::compose
