// How the process heap treats large blocks. By default the C library maps every block above
// 128 KiB (adapting up to 32 MiB) straight from the system and gives it back when it is freed,
// so each live picture that is scaled, turned into a bitmap and drawn faults in its pages anew
// on every frame. Kept in the heap instead, the same memory serves frame after frame.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform {

// Blocks up to 32 MiB come from the heap and freed memory stays with the process until more
// than 256 MiB lie free at its top. Call once at start-up, before threads start. False when
// the C library refused (or is not glibc).
bool KeepLargeBlocksInHeap();

inline constexpr unsigned long kHeapMapThresholdBytes = 32ul << 20;
inline constexpr unsigned long kHeapTrimThresholdBytes = 256ul << 20;

// Every fresh 4 KiB page of a block costs a fault on its first touch (dear under a
// hypervisor): a 20-megapixel frame is some 15,000 of them. Asks for transparent huge pages
// on the whole 2 MiB pages inside a block of `bytes` bytes, which cuts that 512-fold; blocks
// under two huge pages are left alone. Only advice: the block stays what it was, freed as
// it was allocated.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
void AdviseHugePages(void* block, std::size_t bytes);

// Blocks of a picture's size, kPictureBlockBytes and up (an 8-bit picture of 8.4 megapixels),
// often come fresh: a block at or above the map threshold comes straight from the system and
// goes back to it when freed, and one below it grows the heap unless a freed piece of the heap
// still holds it whole (smaller blocks split them up). Each new picture then faults in fresh
// pages: most of the time of opening a 20-megapixel file, or of a filter step whose undo copy
// stays, on a machine where fresh pages are dear. FreeBlock keeps the last few such
// blocks whole (kHeapTrimThresholdBytes at most, as the heap keeps its own freed memory) and
// MallocReusing hands one back for a request it fits with at most a quarter to spare. They
// stay plain malloc blocks: free() is still right for them. Smaller blocks are the heap's
// alone: they are many and each costs less, and kept they would push the pictures' blocks out.
// Contents as they come, or zero when `zeroed`. Thread-safe.
// A fresh picture-sized block for contents written at once (not `zeroed`) has its whole huge
// pages advised before its first touch. One at or above the map threshold also starts on a
// huge page and spans whole ones: all of it faults a huge page at a time, none in 4 KiB pages
// at its ends. One below it is taken as asked, to fit where a freed picture lay.
inline constexpr std::size_t kPictureBlockBytes = std::size_t{8} << 20;
void* MallocReusing(std::size_t bytes, bool zeroed = false);
void FreeBlock(void* block);

// Fresh memory is dearest under a hypervisor that takes back the pages the system frees: the
// first touch of a block that MallocReusing could not serve from the kept ones then costs far
// more than the work the block is for (tens of milliseconds for a 20-megapixel grey picture,
// hundreds for a colour one). A caller that will likely want another block of `bytes` soon
// (each kept undo step takes a picture more) asks for a spare: a block of that size, taken
// where the caller's blocks come from, whose every page a thread of its own touches while the
// program waits for its user; then kept as FreeBlock keeps a freed one, for MallocReusing.
// Nothing is done while a kept block would serve the request or a spare is under way, nor
// for a size the cache does not keep; so the memory held stays within the cache's bound.
void PrepareSpareBlock(std::size_t bytes);
// Waits at most `timeout` for a spare under way to be kept; true when none is under way.
bool WaitForSpareBlock(std::chrono::milliseconds timeout);

}  // namespace platform
