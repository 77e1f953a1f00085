// The splash window: a borderless, never-activated picture centred on the screen while
// the program starts. It closes on its timer, on the first key or mouse press anywhere in
// the program, or when start-up finds it has stood long enough.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

namespace lumavist::shell {

class CSplashWnd : public wxFrame {
 public:
  static constexpr int kTimerId = 1;
  static constexpr int kTimerMs = 2000;
  // Start-up removes a splash older than this when it ends.
  static constexpr std::uint32_t kMaxAgeMs = 1999;

  // Shows `dib` (a checked packed DIB) without activating it. Null when the picture cannot
  // be used or the window cannot be made; the window owns itself from then on.
  static CSplashWnd* Create(std::vector<std::uint8_t> dib);
  // The current splash window, null when none.
  static CSplashWnd* Current();

  // Once the main frame is shown: top-most, and gone after kTimerMs.
  void StartTimer();
  // Milliseconds since creation (the clock seam's tick count).
  std::uint32_t AgeMs() const;
  // Closes the window; the process-wide pointer is cleared at once.
  void DestroySplash();

  // For the application's event filter: a key or mouse-button press closes the current
  // splash. Returns true when the event was aimed at the splash itself (it is consumed);
  // any other event goes on to its window.
  static bool FilterInput(const wxEvent& event);

  const wxBitmap& Picture() const { return bitmap_; }
  const wxTimer& Timer() const { return timer_; }

  ~CSplashWnd() override;

 private:
  CSplashWnd(std::vector<std::uint8_t> dib, const wxBitmap& bitmap);
  void OnPaint(wxPaintEvent& event);
  void OnTimer(wxTimerEvent& event);

  std::vector<std::uint8_t> dib_;
  wxBitmap bitmap_;
  wxTimer timer_;
  std::uint32_t createdTick_ = 0;

  static CSplashWnd* current_;
};

}  // namespace lumavist::shell
