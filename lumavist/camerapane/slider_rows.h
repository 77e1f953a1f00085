// The row the balance and colour groups repeat: a caption, a right-aligned number and a
// slider below them, as a layout snippet, and the read and show of one row.
#pragma once

#include <cstdint>

#include <wx/string.h>

class wxWindow;

namespace lumavist::camerapane {

// The layout of one row starting at `y` in a 220-pixel-wide group: caption `label`, number
// `text` (right-aligned, "0") and slider `slider` (range set by the dialog).
wxString SliderRowXrc(int label, int text, int slider, const char* caption, int y);

// Sets the range of slider `slider` of `dialog` (a maximum not above the minimum gets one
// more, so the toolkit takes it).
void SetRowRange(wxWindow* dialog, int slider, std::int32_t minimum, std::int32_t maximum);
// The slider's position and the number beside it (`text` shows `shown`, or the position).
void ShowSliderRow(wxWindow* dialog, int slider, int text, std::int32_t position);
void ShowSliderRow(wxWindow* dialog, int slider, int text, std::int32_t position, const wxString& shown);
// The slider's position (0 without the control).
std::int32_t SliderPosition(const wxWindow* dialog, int slider);
// Enables or disables control `id` of `dialog` when it has one.
void EnableControl(wxWindow* dialog, int id, bool on);

}  // namespace lumavist::camerapane
