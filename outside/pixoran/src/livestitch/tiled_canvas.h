// The live stitcher's canvas: 24-bit pixels in square tiles that exist only where a frame was
// pasted, so a canvas many frames wide costs the memory of what covers it, and growing it on
// the left or top moves its origin instead of copying its pixels. Tiles are mapped from the
// system one by one, so a tile that goes gives its memory back. Internal to the library; not
// thread-safe (the stitcher guards it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <opencv2/core.hpp>

namespace pixoran::livestitch {

class TiledCanvas {
 public:
  static constexpr int kTileSide = 256;
  static constexpr std::size_t kTileBytes = static_cast<std::size_t>(kTileSide) * kTileSide * 3;

  // An empty canvas of that size; `background` 0 pattern, 1 white, 2 black.
  void Reset(int cols, int rows, int background);
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  bool Empty() const { return cols_ <= 0 || rows_ <= 0; }
  // Grows by the margins; what was pasted keeps its place relative to the content.
  void Grow(int left, int top, int right, int bottom);
  // The memory a paste of `place` (canvas pixels) would add, in bytes.
  std::uint64_t BytesToPaste(const cv::Rect& place) const;
  // Pastes a top-down CV_8UC3 frame with its top-left at canvas `at`; throws std::bad_alloc
  // when a tile cannot be had (the tiles had by then stay).
  void Paste(const cv::Mat& frame, cv::Point at);
  // `count` pixels of canvas row `y` at the columns given (each inside the canvas) into
  // `out`, 3 bytes each; background where nothing was pasted.
  void ReadRow(int y, const int* columns, int count, std::uint8_t* out) const;
  // Whether canvas row `y` is the top pixel row of its row of tiles.
  bool TopOfTileRow(int y) const { return (static_cast<std::int64_t>(y) - originY_) % kTileSide == 0; }
  // Lets the row of tiles that holds canvas row `y` go (reading the canvas out once, upward).
  void ReleaseTileRow(int y);
  // Memory the tiles hold, in bytes.
  std::uint64_t Bytes() const { return static_cast<std::uint64_t>(tiles_.size()) * kTileBytes; }
  void Clear();

 private:
  struct Unmap {
    void operator()(std::uint8_t* p) const;
  };
  using Tile = std::unique_ptr<std::uint8_t, Unmap>;
  static std::uint64_t Key(std::int64_t tx, std::int64_t ty) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ty)) << 32) | static_cast<std::uint32_t>(tx);
  }
  static std::int64_t FloorDiv(std::int64_t v) { return v >= 0 ? v / kTileSide : -((-v + kTileSide - 1) / kTileSide); }
  // The background's colour at a content position (stays put as the canvas grows).
  void Background(std::int64_t wx, std::int64_t wy, std::uint8_t* px) const;
  const std::uint8_t* Find(std::int64_t tx, std::int64_t ty) const;
  std::uint8_t* Make(std::int64_t tx, std::int64_t ty);

  int cols_ = 0, rows_ = 0;
  int background_ = 0;
  // Canvas (x, y) is content position (x - originX_, y - originY_).
  std::int64_t originX_ = 0, originY_ = 0;
  std::unordered_map<std::uint64_t, Tile> tiles_;
};

}  // namespace pixoran::livestitch
