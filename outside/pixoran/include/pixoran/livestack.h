// The image-processing library's live stacker: the last N preview frames (1..99) added up
// or averaged while they arrive, optionally aligned to the first frame of the stack. Frames
// are top-down, packed 24-bit BGR rows (3 x width bytes a row). The stacking runs on the
// stacker's own thread; at most one frame waits for it, and a frame added while one waits
// is dropped and counted. A planet is aligned by the centre of its disc, a star field by
// the rotation and shift its stars show.
#pragma once

#include <cstdint>

extern "C" {

typedef struct PixoranLiveStack PixoranLiveStack;

// Modes and types of pixoran_livestack_new.
inline constexpr std::int32_t kLiveStackAdditive = 1;  // the sum, clipped to 255
inline constexpr std::int32_t kLiveStackAverage = 2;   // the rounded mean
inline constexpr std::int32_t kLiveStackPlanet = 1;    // aligned by the centre of its bright disc
inline constexpr std::int32_t kLiveStackDeepSky = 2;   // aligned by the stars: rotation and shift

// Statuses of the callback.
inline constexpr std::int32_t kLiveStackNormal = 0;     // a stacked frame comes with it
inline constexpr std::int32_t kLiveStackUnusable = 1;   // the frame could not be aligned (no detail)
inline constexpr std::int32_t kLiveStackNoStars = 2;    // deep sky: too few stars in the frame
inline constexpr std::int32_t kLiveStackNoMatches = 3;  // deep sky: its stars match none of the reference's

inline constexpr std::int32_t kLiveStackMaxFrames = 99;

// Called on the stacker's thread after each frame taken: the stacked frame's width and
// height, the frames in the stack, the status, and the stacked frame (top-down packed BGR,
// valid during the call) with status 0, else null.
typedef void (*PixoranLiveStackCallback)(void* context, std::int32_t width, std::int32_t height,
                                         std::int32_t frames, std::int32_t status, const std::uint8_t* stacked);

// Counters since the last start, safe to read from any thread.
struct PixoranLiveStackCounts {
  std::int64_t added;    // frames taken for stacking
  std::int64_t dropped;  // frames turned away because one already waited
  std::int64_t stacked;  // stacked frames handed to the callback
  std::int64_t failed;   // frames reported with status 1, 2 or 3
};

// Null for a mode or type other than the above, or a null callback. Alignment off, 10 frames.
PixoranLiveStack* pixoran_livestack_new(std::int32_t mode, std::int32_t type, PixoranLiveStackCallback callback,
                                        void* context);
// Alignment on (non-zero) or off; a change starts the stack afresh with the next frame.
std::int32_t pixoran_livestack_setalign(PixoranLiveStack* stack, std::int32_t on);
// Frames to stack, 1..99 (kQuexInvalidArg otherwise, the number kept).
std::int32_t pixoran_livestack_setnum(PixoranLiveStack* stack, std::int32_t frames);
// The number of frames stacked (1..99); kQuexInvalidArg without a stacker.
std::int32_t pixoran_livestack_getnum(const PixoranLiveStack* stack);
// Starts the thread with an empty stack and zero counters; kQuexFail when running.
std::int32_t pixoran_livestack_start(PixoranLiveStack* stack);
// Copies the frame for the stacker: 0 taken, 1 dropped (one waits already), kQuexFail when
// not running, kQuexInvalidArg for a null frame or a size below 1 or above 16384.
std::int32_t pixoran_livestack_add(PixoranLiveStack* stack, const std::uint8_t* rows, std::int32_t width,
                                   std::int32_t height);
// Stops the thread; once it returns the callback is not called again. A frame waiting is discarded.
std::int32_t pixoran_livestack_stop(PixoranLiveStack* stack);
std::int32_t pixoran_livestack_counts(const PixoranLiveStack* stack, PixoranLiveStackCounts* counts);
// Stops when running and frees the stacker.
void pixoran_livestack_delete(PixoranLiveStack* stack);

}
