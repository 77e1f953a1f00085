// While an object is being built in a view, mouse and key input meant for any other window
// is swallowed (a button press with a warning beep), so that nothing else changes under
// the unfinished object. The view itself, its child windows and one passing window (the
// zoom box of the main tool bar, with its own children) still get their input. Escape,
// wherever it is pressed, takes the unfinished object back; so does a press on the main
// tool bar, which then goes on to its button (the user picks another tool).
#pragma once

#include <functional>

#include <wx/event.h>
#include <wx/eventfilter.h>

class wxWindow;

namespace lumavist::view {

enum class DrawingInput { Pass, Swallow, SwallowWithBeep, AbandonAndPass, AbandonAndSwallow };

// `drawing`: the view an object is being built in, or null. `target`: the window the event
// is for; `key` its key code for a key event (0 otherwise). `passId`: the id of the window
// that keeps its input; `toolBarId` the id of the main tool bar.
DrawingInput FilterWhileDrawing(wxEventType type, int key, const wxWindow* target, const wxWindow* drawing,
                                int passId, int toolBarId);

// The filter the main window installs for as long as it lives: FilterWhileDrawing on every
// event, with the view asked by `drawing` and taken back by `abandon`.
class DrawingInputGuard final : public wxEventFilter {
 public:
  DrawingInputGuard(std::function<wxWindow*()> drawing, std::function<void(wxWindow* view)> abandon, int passId,
                    int toolBarId);
  ~DrawingInputGuard() override;
  DrawingInputGuard(const DrawingInputGuard&) = delete;
  DrawingInputGuard& operator=(const DrawingInputGuard&) = delete;
  int FilterEvent(wxEvent& event) override;

 private:
  std::function<wxWindow*()> drawing_;
  std::function<void(wxWindow*)> abandon_;
  int passId_, toolBarId_;
};

}  // namespace lumavist::view
