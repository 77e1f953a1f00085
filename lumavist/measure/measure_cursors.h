// The measuring cursors, the label cursor, the handle cursors of measurement objects and
// the label font, made once at start-up in the microscope edition.
#pragma once

#include <array>
#include <cstdint>

#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/image.h>

class wxWindow;

namespace lumavist::measure {

// Images of the drawn cursors, with their hot spots set.
wxImage CrossHairCursorImage();  // 32x32, hot spot (16,16)
wxImage DotCursorImage();        // one black pixel at (0,0)
wxImage BlankCursorImage();      // nothing visible
wxImage FourArrowCursorImage();  // the label cursor, hot spot (9,9)
wxImage MoveCursorImage();       // the move cursor of objects, hot spot (15,15)

struct MeasureCursors {
  // Slot 0 empty; 1..4 and 5..8 the sizing cursors NW-SE, N-S, NE-SW, W-E.
  std::array<wxCursor, 9> handle;
  wxCursor label;
  wxCursor point;  // the handles of points
  wxCursor move;
  std::array<wxCursor, 4> tool;  // by the "Cursor" setting: cross, cross-hair, dot, none
  bool loaded = false;

  void Load();
  // The measuring cursor of the "Cursor" setting; a value outside 1..3 gives the cross.
  const wxCursor& ToolCursor(std::int32_t style) const;
};

// Sets the measuring cursor of `style` on `window`.
void SetToolCursor(wxWindow* window, const MeasureCursors& cursors, std::int32_t style);

// The GDI-style label font: `pointSize` points on a screen of `dpiY`, weight normal,
// the face of the interface font (or `fallbackFace` when it has none).
wxFont MakeLabelFont(std::int32_t pointSize, std::int32_t dpiY, const wxString& fallbackFace);

}  // namespace lumavist::measure
