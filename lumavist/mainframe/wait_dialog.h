// The wait dialog the capture engine asks for: a count-down that shows the elapsed and
// the total seconds and closes itself when the time is up (Esc and the close box end it
// early).
#pragma once

#include <cstdint>

#include <wx/string.h>

class wxWindow;

namespace lumavist::mainframe {

// The text before the first tick: the total in whole seconds ("%u").
wxString WaitTotalText(std::int32_t durationMs);
// The text at each tick: elapsed and total whole seconds ("%u/%u").
wxString WaitProgressText(std::uint32_t elapsedMs, std::int32_t durationMs);
// Whether the time is up: the elapsed time (tick difference, correct across the wrap)
// exceeds the duration.
bool WaitIsOver(std::uint32_t nowTick, std::uint32_t startTick, std::int32_t durationMs);

// Runs the dialog modally over `parent` (user-interface thread).
void RunWaitDialog(wxWindow* parent, std::int32_t durationMs, std::uint32_t startTick);

}  // namespace lumavist::mainframe
