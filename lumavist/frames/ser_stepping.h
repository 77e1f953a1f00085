// How a SER window moves through its sequence: which read mode each step asks the
// reader for, when the steps are offered, and the position text of the status bar.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace lumavist::frames {

// Commands of a SER window.
inline constexpr std::int32_t kCmdNextFrame = 31446;
inline constexpr std::int32_t kCmdPreviousFrame = 31448;

// The reader's mode for seek-bar position `position` (1 is the first frame): a position
// of 0 or below reads the first frame.
std::int32_t SerModeForSeekPosition(std::int32_t position);

// Next is offered while a later frame exists, Previous while an earlier one does.
bool CanStepNext(std::int32_t index, std::int32_t count);
bool CanStepPrevious(std::int32_t index, std::int32_t count);

// "index+1/count", as the status bar shows the position.
wxString SerPositionText(std::int32_t index, std::int32_t count);

}  // namespace lumavist::frames
