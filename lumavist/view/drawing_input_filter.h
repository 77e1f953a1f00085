// While an object is being built in a view, mouse and key input meant for any other window
// is swallowed (a button press with a warning beep), so that nothing else changes under
// the unfinished object. The view itself, its child windows and one passing window (the
// zoom box of the main tool bar, with its own children) still get their input.
#pragma once

#include <wx/event.h>

class wxWindow;

namespace lumavist::view {

enum class DrawingInput { Pass, Swallow, SwallowWithBeep };

// `drawing`: the view an object is being built in, or null. `target`: the window the event
// is for. `passId`: the id of the window that keeps its input.
DrawingInput FilterWhileDrawing(wxEventType type, const wxWindow* target, const wxWindow* drawing, int passId);

}  // namespace lumavist::view
