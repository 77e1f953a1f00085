// The image-processing library's live stitcher: preview frames of a camera over a moving
// stage placed one by one on a growing canvas. Each frame is matched by translation against
// the canvas where the previous frame lies (phase correlation on a reduced grey copy, then at
// full size, checked by the normalised correlation of the overlap); a frame that matches is
// pasted there, one that does not is not placed. The canvas starts at 4W x 4H with the
// first frame at (2W, 2H) and grows by W or H on a side the live frame comes near.
//
// Positions count x from the canvas's left edge and y from its bottom edge (the row order
// of a bottom-up image): a frame at y lies in top-down rows height - y - H .. height - y - 1.
// Frames are top-down, packed 24-bit BGR rows. The matching runs on the stitcher's own
// thread; a frame that arrives while it works is dropped and counted, none queue up. The
// canvas keeps pixels only where frames were pasted (in tiles), so its memory follows the
// area covered, not the canvas's size; growing it copies nothing.
#pragma once

#include <cstdint>

extern "C" {

typedef struct PixoranStitch PixoranStitch;

// Match states of the progress callback.
inline constexpr std::int32_t kStitchMatched = 1;    // placed, a sure match
inline constexpr std::int32_t kStitchUncertain = 2;  // placed, a weak match (or a fast move of a rolling shutter)
inline constexpr std::int32_t kStitchLost = 3;       // no match: not placed, the position kept
inline constexpr std::int32_t kStitchFlat = 4;       // too little detail to match: not placed

// Codes of the status callback: 1, 2 and 4 are errors that end the stitching's use.
inline constexpr std::int32_t kStitchStatusIdle = 0;
inline constexpr std::int32_t kStitchStatusFailed = 1;       // the frame could not be taken (size changed)
inline constexpr std::int32_t kStitchStatusOutOfMemory = 2;  // no memory for the canvas
inline constexpr std::int32_t kStitchStatusExpanding = 3;    // the canvas is being grown
inline constexpr std::int32_t kStitchStatusTooLarge = 4;     // a frame would pass the canvas's memory or the
                                                             // finished picture's size (see the counts)

// Background of uncovered canvas: a grey check pattern, white or black.
inline constexpr std::int32_t kStitchBackgroundPattern = 0, kStitchBackgroundWhite = 1, kStitchBackgroundBlack = 2;

// The largest finished picture: 24-bit rows padded to 4 bytes, as an image's 32-bit size
// field holds it.
inline constexpr std::uint64_t kStitchMaxPictureBytes = 0xFFFFFFFFull;

// After each frame the worker looked at: frames placed and frames dropped so far, the
// canvas size, the frame size, the frames looked at, the live frame's position, its match
// state, the match quality (0..1), whether the canvas content changed and whether it was
// resized. Runs on the stitcher's thread.
typedef void (*PixoranStitchProgress)(void* context, std::int32_t placed, std::int32_t dropped,
                                      std::int32_t canvasWidth, std::int32_t canvasHeight, std::int32_t frameWidth,
                                      std::int32_t frameHeight, std::int32_t looked, std::int32_t liveX,
                                      std::int32_t liveY, std::int32_t matchState, float fraction,
                                      std::int32_t changed, std::int32_t resized);
// A status code (see above); runs on the stitcher's thread.
typedef void (*PixoranStitchStatus)(void* context, std::int32_t code);

struct PixoranStitchCounts {
  std::int64_t added;    // frames taken for matching
  std::int64_t dropped;  // frames turned away while the worker was busy
  std::int64_t placed;   // frames pasted on the canvas
  std::int64_t lost;     // frames that matched nothing (states 3 and 4)
  std::uint64_t canvasBytes;   // memory the canvas holds: only where frames were pasted
  std::uint64_t canvasLimit;   // what it may hold: half the memory available when the stitcher was made
  std::uint64_t pictureBytes;  // the finished picture's size so far (of the last frame weighed)
  std::uint64_t pictureLimit;  // kStitchMaxPictureBytes
  std::int32_t tooLarge;       // a frame was turned away for one of the two limits
};

// `mode` must be 0. The frame size W x H (2..16384 each: a canvas of any sensor's frames); background 0..2, precision 0..4
// (the reduced copy's longer side 128 .. 512 pixels), threshold 0..4 (the least overlap
// correlation that counts as a match, 0.3 .. 0.7; a sure match needs 0.2 more). Values out
// of range are clamped. Null without callbacks or for a bad mode or size.
PixoranStitch* pixoran_stitch_newV3(std::int32_t mode, std::int32_t globalShutter, std::int32_t width,
                                    std::int32_t height, std::int32_t background, std::int32_t precision,
                                    std::int32_t threshold, PixoranStitchProgress progress,
                                    PixoranStitchStatus status, void* context);
// Starts the worker on an empty 4W x 4H canvas; kQuexFail when it runs or was stopped.
std::int32_t pixoran_stitch_start(PixoranStitch* stitch);
// Copies a frame for the worker: 0 taken, 1 dropped (the worker is busy), kQuexFail when not
// running, kQuexInvalidArg for a null frame, bits other than 8 per sample or another size.
std::int32_t pixoran_stitch_addframe(PixoranStitch* stitch, const std::uint8_t* rows, std::int32_t width,
                                     std::int32_t height, std::int32_t bitsPerSample, std::int32_t reserved);
// Renders the canvas region (sourceY from the bottom edge) scaled (nearest pixel) into
// bottom-up 24-bit rows padded to 4 bytes of destWidth x destHeight. Uncovered canvas shows
// the background. kQuexInvalidArg for a bad size or a region off the canvas.
std::int32_t pixoran_stitch_readdata(PixoranStitch* stitch, std::uint8_t* pixels, std::int32_t destWidth,
                                     std::int32_t destHeight, std::int32_t sourceX, std::int32_t sourceY,
                                     std::int32_t sourceWidth, std::int32_t sourceHeight);
// Ends the worker; after it returns no callback runs. With keepResult a packed 24-bit image
// (malloc'd, the caller frees it) of the canvas, or with autoCrop of the bounding box of the
// placed frames; null without keepResult, before any frame was placed or without memory.
// The canvas is read out into the picture as it goes, so a kept result empties it: reads
// after that are refused.
void* pixoran_stitch_stop(PixoranStitch* stitch, std::int32_t keepResult, std::int32_t autoCrop);
std::int32_t pixoran_stitch_counts(const PixoranStitch* stitch, PixoranStitchCounts* counts);
// Stops when running and frees the stitcher.
void pixoran_stitch_delete(PixoranStitch* stitch);

}
