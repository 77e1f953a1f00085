// The previewing enhancement commands (Non Local Means, BM3D, Bilateral Filter, Histogram
// Equalization, UnSharp Mask, Local Color Correction, Edge Preserving Smooth, Detail
// Enhance): their sliders and library calls as slider-dialog specs, and the frame that
// checks the image, runs the dialog and records one entry on OK.
#pragma once

#include <functional>

#include "processing/enhance_commands.h"
#include "processing/preview_commands.h"

namespace lumavist::processing {

// The dialog spec of a previewing enhancement command; null for the others.
const PreviewSpec* FindEnhanceSpec(std::int32_t id);

// Odd window sizes of Non Local Means: even values go one up, values under 1 become 1.
std::int32_t OddWindow(std::int32_t v);
// BM3D's block edge from its template slider: 2 below 2, else the smallest power of two
// above it (4 gives 8, 16 gives 32); its search window: the slider's value when above the
// block edge, else one more than the edge.
std::int32_t Bm3dBlockSize(std::int32_t templateWindow);
std::int32_t Bm3dSearchWindow(std::int32_t search, std::int32_t block);

// The frame: accept rule (refusal with or without the message), KeepOriginalImage, the
// dialog previewing from the history's current image (`failed` hears a failed library
// call), OK: one entry under the command's name and `edited`. Cancel: the committed image.
// `progress` hears a long filter (BM3D) as it works and may stop it.
EnhanceOutcome RunEnhanceDialogCommand(CommandTarget& target, const EnhanceCommand& command,
                                       const std::function<void()>& redraw,
                                       const std::function<void(std::int32_t)>& failed,
                                       const std::function<bool(PreviewSession&)>& runDialog,
                                       const ProgressFn& progress = {});

}  // namespace lumavist::processing
