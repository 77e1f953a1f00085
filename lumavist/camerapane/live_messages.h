// Messages the camera dialogs post to the live window when the camera's picture changed on
// its side. Header only: the camera pane sends them without linking the window code.
#pragma once

#include <cstdint>

namespace lumavist::frames {

// wParam the resolution index; lParam 0 preview, 1 still.
inline constexpr std::uint32_t kMsgLiveResolutionChosen = 1153;
// The live view is refreshed: wParam 1 horizontal flip changed, 2 vertical, 0 the flip
// settings were reloaded; the trigger sheet also sends 1 and then 2 after TriggerMix changed.
inline constexpr std::uint32_t kMsgLivePictureFlipped = 1154;
// The camera's binning chosen: wParam bin x, lParam bin y.
inline constexpr std::uint32_t kMsgLiveBinChosen = 1184;
// The overlay settings changed: wParam 1 the geometric marker, 2 the text marker, 3 others.
inline constexpr std::uint32_t kMsgLiveMarkerChanged = 1926;

}  // namespace lumavist::frames
