// The compare window's arithmetic: two or four cells split by bars, one zoom and one scroll
// position shared by every cell, fitting, zoom steps that keep the centre in place, and the
// part of each image a cell shows. Plain logic; the compare window applies it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "view/view_geometry.h"
#include "view/zoom.h"

namespace lumavist::view {

enum class CompareFit { Width, Height, Both, BothNotAbove100 };

// The scroll bars a compare window shows: each with its range (positions 0 .. range - 1,
// the zoomed image's size) and page (what one cell shows).
struct CompareScrollBars {
  bool horizontal = false, vertical = false;
  std::int32_t horizontalRange = 0, horizontalPage = 0;
  std::int32_t verticalRange = 0, verticalPage = 0;
  bool operator==(const CompareScrollBars&) const = default;
};

// A scroll-bar request: a line (a twentieth of a page) or half a page either way, the
// thumb dragged to a position, or either end.
enum class CompareScrollRequest { LineUp, LineDown, PageUp, PageDown, Track, Top, Bottom };
// The bar's new position for a request, kept within 0 .. range - page.
std::int32_t CompareScrollPosition(std::int32_t position, std::int32_t page, std::int32_t range,
                                   CompareScrollRequest request, std::int32_t track = 0);

// The shared state of one compare window. Geometry is in client pixels; the bar thickness
// is `bar` (the window frame's border width).
class CompareLayout {
 public:
  CompareLayout(std::int32_t images, PixelSize imageSize, std::int32_t bar);

  std::int32_t Images() const { return images_; }
  PixelSize ImageSize() const { return image_; }
  std::int32_t Bar() const { return bar_; }
  ZoomFraction Zoom() const { return zoom_; }
  std::int32_t ScrollX() const { return scrollX_; }
  std::int32_t ScrollY() const { return scrollY_; }
  // The images' size at the zoom (rounded as MulDiv rounds).
  PixelSize Zoomed() const { return ScaledSize(image_, zoom_); }

  // A new client size keeps the scroll position inside the images.
  void SetClient(std::int32_t width, std::int32_t height);
  std::int32_t ClientWidth() const { return clientW_; }
  std::int32_t ClientHeight() const { return clientH_; }

  // Cell `i` (0 left or top-left, in reading order) and the image's rectangle in it: centred
  // while the zoomed image is smaller than the cell, else spanning it.
  IntRect Cell(std::int32_t i) const;
  IntRect ImageRect(std::int32_t i) const;
  // The bars between the cells: the vertical one always, the horizontal one with 4 images.
  IntRect VerticalBar() const;
  std::optional<IntRect> HorizontalBar() const;
  // The part of the image drawn into an image rectangle of dw x dh pixels, in image pixels
  // with rows from the top (the caller turns them for bottom-up images).
  IntRect SourceRect(std::int32_t dw, std::int32_t dh) const;
  // Whether every image is wholly visible (no panning possible).
  bool AllFit() const;

  // Sets the zoom; the image point at the centre of the visible part stays there. False
  // when the zoom was the same.
  bool SetZoom(ZoomFraction zoom);
  // Fits the images to the cells (truncated to whole percents); the mode that stays at or
  // below 100 % leaves a zoom that would go above it alone.
  bool ZoomToFit(CompareFit mode);
  // The next or previous zoom step; false at either end.
  bool ZoomStep(bool zoomIn);
  // Positive values move the images right and down; false when nothing moved.
  bool ScrollBy(std::int32_t dx, std::int32_t dy);
  // Sets the scroll position directly (clamped).
  bool ScrollTo(std::int32_t x, std::int32_t y);

  // The bars needed for a full client area of fullWidth x fullHeight (the client plus any
  // bar shown), given the thickness of the horizontal bar and the width of the vertical one.
  CompareScrollBars ScrollBars(std::int32_t fullWidth, std::int32_t fullHeight, std::int32_t horizontalBar,
                               std::int32_t verticalBar) const;

  // Status texts: "Zoom: 59%" and "1000 x 800".
  std::int32_t ZoomPercent() const;

 private:
  std::int32_t CellWidth() const { return (clientW_ - bar_) / 2; }
  std::int32_t CellHeight() const { return images_ == 4 ? (clientH_ - bar_) / 2 : clientH_; }
  void Clamp();

  std::int32_t images_;
  PixelSize image_;
  std::int32_t bar_;
  std::int32_t clientW_ = 0, clientH_ = 0;
  ZoomFraction zoom_{1, 1};
  std::int32_t scrollX_ = 0, scrollY_ = 0;
};

// A compare zoom command's zoom (fixed percents over 100) or fit mode; none for other ids.
struct CompareZoomCommand {
  std::optional<ZoomFraction> zoom;
  std::optional<CompareFit> fit;
  std::int32_t step = 0;  // +1 zoom in, -1 zoom out
};
std::optional<CompareZoomCommand> CompareCommandZoom(std::int32_t id);
// The zoom keys: "0" fits, "1" to "5" are 100, 50, 33, 25 and 20 percent, "+" and "-" step.
std::optional<CompareZoomCommand> CompareKeyZoom(std::int32_t keyCode);

}  // namespace lumavist::view
