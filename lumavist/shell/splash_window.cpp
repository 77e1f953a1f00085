/*
 * Shows the start-up picture in its own frame and takes it down again. Create converts the DIB,
 * builds the window and records it in current_; the timer, a key or mouse press and a replacing
 * Create all end in DestroySplash. StartTimer is a separate step, and until it is called no time
 * limit runs.
 */
#include "splash_window.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include "platform/clock.h"
#include "splash_picture.h"

namespace lumavist::shell {

CSplashWnd* CSplashWnd::current_ = nullptr;

CSplashWnd* CSplashWnd::Create(std::vector<std::uint8_t> dib) {
  const auto rgb = DibToRgb(dib);
  if (!rgb) return nullptr;
  wxImage image(rgb->width, rgb->height, false);
  if (!image.IsOk()) return nullptr;
  std::copy(rgb->rgb.begin(), rgb->rgb.end(), image.GetData());
  const wxBitmap bitmap(image);
  if (!bitmap.IsOk()) return nullptr;
  // The old splash goes only after the new picture has proved usable, so a refused picture leaves
  // it standing.
  if (current_) current_->DestroySplash();
  auto* window = new CSplashWnd(std::move(dib), bitmap);
  current_ = window;
  return window;
}

CSplashWnd::CSplashWnd(std::vector<std::uint8_t> dib, const wxBitmap& bitmap)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, bitmap.GetSize(),
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW),
      dib_(std::move(dib)),
      bitmap_(bitmap),
      timer_(this, kTimerId),
      createdTick_(platform::GetTickCount()) {
  // The frame has no border, so its size is the picture's. (Setting the client size of a
  // borderless frame before it is shown collapses it to 1x1 on GTK with wx 3.2.)
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
  Bind(wxEVT_TIMER, &CSplashWnd::OnTimer, this, kTimerId);
  CentreOnScreen();
  ShowWithoutActivating();
  // Asks for the paint now instead of leaving it to the next turn of the event loop.
  Update();
}

CSplashWnd::~CSplashWnd() {
  timer_.Stop();
  // Deletion can come after a newer splash has taken over current_, which must then be left alone.
  if (current_ == this) current_ = nullptr;
}

CSplashWnd* CSplashWnd::Current() { return current_; }

void CSplashWnd::StartTimer() {
  SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
  Raise();
  timer_.Start(kTimerMs, wxTIMER_ONE_SHOT);
}

// Unsigned subtraction stays right when the counter wraps: created at 0xFFFFFFF0 and read at 0x10,
// the age is 32.
std::uint32_t CSplashWnd::AgeMs() const { return platform::GetTickCount() - createdTick_; }

void CSplashWnd::DestroySplash() {
  timer_.Stop();
  if (current_ == this) current_ = nullptr;
  // Destroy puts off a frame's deletion, so Hide is what takes the picture off the screen without
  // delay.
  Hide();
  Destroy();
}

bool CSplashWnd::FilterInput(const wxEvent& event) {
  CSplashWnd* splash = current_;
  if (!splash) return false;
  const wxEventType type = event.GetEventType();
  const bool press = type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK || type == wxEVT_LEFT_DOWN ||
                     type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN || type == wxEVT_AUX1_DOWN ||
                     type == wxEVT_AUX2_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DCLICK;
  if (!press) return false;
  const wxObject* target = event.GetEventObject();
  const bool aimedAtSplash = target == splash;
  splash->DestroySplash();
  return aimedAtSplash;
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.DrawBitmap(bitmap_, 0, 0, false);
}

void CSplashWnd::OnTimer(wxTimerEvent&) { DestroySplash(); }

}  // namespace lumavist::shell
