/*
 * Stores pasted frames in square tiles keyed by content position, not canvas position, so growing
 * changes only the size and the origin. Paste splits each frame row at tile edges and gets its
 * tiles from Make; ReadRow looks them up with Find and computes the background where none exists.
 * Both subtract the origin first, so content positions can be negative.
 */
#include "tiled_canvas.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "pixoran/livestitch.h"

namespace pixoran::livestitch {

void TiledCanvas::Unmap::operator()(std::uint8_t* p) const { munmap(p, kTileBytes); }

void TiledCanvas::Reset(int cols, int rows, int background) {
  tiles_.clear();
  cols_ = cols;
  rows_ = rows;
  background_ = background;
  originX_ = originY_ = 0;
}

void TiledCanvas::Clear() { Reset(0, 0, background_); }

void TiledCanvas::Grow(int left, int top, int right, int bottom) {
  cols_ += left + right;
  rows_ += top + bottom;
  originX_ += left;
  originY_ += top;
}

void TiledCanvas::Background(std::int64_t wx, std::int64_t wy, std::uint8_t* px) const {
  std::uint8_t v = 0;
  if (background_ == kStitchBackgroundWhite) v = 255;
  // The shift rounds down for negative positions too, so the 16-pixel squares continue across
  // zero: (0, 0) gives 0xC0 and (-1, 0) gives 0x80.
  if (background_ == kStitchBackgroundPattern) v = (((wx >> 4) ^ (wy >> 4)) & 1) ? 0x80 : 0xC0;
  px[0] = px[1] = px[2] = v;
}

const std::uint8_t* TiledCanvas::Find(std::int64_t tx, std::int64_t ty) const {
  const auto it = tiles_.find(Key(tx, ty));
  return it == tiles_.end() ? nullptr : it->second.get();
}

std::uint8_t* TiledCanvas::Make(std::int64_t tx, std::int64_t ty) {
  if (const std::uint8_t* found = Find(tx, ty)) return const_cast<std::uint8_t*>(found);
  void* block = mmap(nullptr, kTileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // Owned from here on, so the block is unmapped if the insertion below throws.
  Tile tile(static_cast<std::uint8_t*>(block));
  // A new tile shows the background until frames cover it.
  std::uint8_t* p = tile.get();
  for (int y = 0; y < kTileSide; ++y)
    for (int x = 0; x < kTileSide; ++x, p += 3) Background(tx * kTileSide + x, ty * kTileSide + y, p);
  std::uint8_t* raw = tile.get();
  tiles_.emplace(Key(tx, ty), std::move(tile));
  return raw;
}

std::uint64_t TiledCanvas::BytesToPaste(const cv::Rect& place) const {
  // The last pixel is inclusive: 300 pixels from content x 200 end at 499, so tile columns 0 and 1
  // are checked.
  const std::int64_t x0 = FloorDiv(place.x - originX_), x1 = FloorDiv(place.x + place.width - 1 - originX_);
  const std::int64_t y0 = FloorDiv(place.y - originY_), y1 = FloorDiv(place.y + place.height - 1 - originY_);
  std::uint64_t missing = 0;
  for (std::int64_t ty = y0; ty <= y1; ++ty)
    for (std::int64_t tx = x0; tx <= x1; ++tx)
      if (!Find(tx, ty)) ++missing;
  return missing * kTileBytes;
}

void TiledCanvas::Paste(const cv::Mat& frame, cv::Point at) {
  for (int y = 0; y < frame.rows; ++y) {
    const std::int64_t wy = at.y + y - originY_;
    // Rounding down keeps the offset within 0 to 255: content row -50 is row 206 of tile row -1.
    const std::int64_t ty = FloorDiv(wy), ry = wy - ty * kTileSide;
    const std::uint8_t* src = frame.ptr<std::uint8_t>(y);
    int x = 0;
    while (x < frame.cols) {
      const std::int64_t wx = at.x + x - originX_;
      const std::int64_t tx = FloorDiv(wx), rx = wx - tx * kTileSide;
      // Stops at the tile's right edge or the frame's: from offset 200, at most 56 pixels go into
      // this tile.
      const int run = static_cast<int>(std::min<std::int64_t>(kTileSide - rx, frame.cols - x));
      std::uint8_t* dst = Make(tx, ty) + (ry * kTileSide + rx) * 3;
      std::memcpy(dst, src + 3 * x, static_cast<std::size_t>(run) * 3);
      x += run;
    }
  }
}

void TiledCanvas::ReadRow(int y, const int* columns, int count, std::uint8_t* out) const {
  const std::int64_t wy = y - originY_;
  const std::int64_t ty = FloorDiv(wy), ry = wy - ty * kTileSide;
  // Columns run left to right: the tile is looked up again only where it changes.
  std::int64_t cachedTx = INT64_MIN;
  const std::uint8_t* tile = nullptr;
  for (int i = 0; i < count; ++i, out += 3) {
    const std::int64_t wx = columns[i] - originX_;
    const std::int64_t tx = FloorDiv(wx);
    if (tx != cachedTx) {
      cachedTx = tx;
      // A missing tile is remembered as null, so a gap costs one lookup per tile column.
      tile = Find(tx, ty);
    }
    if (tile)
      std::memcpy(out, tile + (ry * kTileSide + (wx - tx * kTileSide)) * 3, 3);
    else
      Background(wx, wy, out);
  }
}

void TiledCanvas::ReleaseTileRow(int y) {
  const std::int64_t ty = FloorDiv(static_cast<std::int64_t>(y) - originY_);
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    // The key's upper half is the tile row cut to 32 bits; the same cut here lets negative rows
    // match.
    if (static_cast<std::int32_t>(it->first >> 32) == static_cast<std::int32_t>(ty))
      it = tiles_.erase(it);
    else
      ++it;
  }
}

}  // namespace pixoran::livestitch
