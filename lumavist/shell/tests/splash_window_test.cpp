// The splash window on a real display (run under Xvfb).
#include "splash_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "bmp.h"
#include "platform/clock.h"
#include "testsupport/wx_pump.h"
#include "testsupport/x_screen.h"

namespace {

using lumavist::shell::CSplashWnd;

class SplashWindow : public testsupport::WxSuite {
 protected:
  void TearDown() override {
    if (CSplashWnd::Current()) CSplashWnd::Current()->DestroySplash();
    Flush();
  }
  // Runs pending events, including the deferred destruction of closed windows and the
  // X server's answers about window geometry.
  static inline const testsupport::PumpOptions kFlush{.rounds = 20, .idle = true, .nap = std::chrono::milliseconds(5)};
  static void Flush() { testsupport::Pump(kFlush); }
  // Flushes until `done` holds (bounded generously: a loaded X server answers late).
  template <typename Done>
  static bool FlushUntil(Done done) {
    return static_cast<bool>(testsupport::PumpUntil(done, std::chrono::seconds(10), kFlush));
  }
  static std::vector<std::uint8_t> Dib(int w, int h) {
    const auto bmp = shell_test::MakeBmp({w, h, 24});
    return {bmp.begin() + 14, bmp.end()};
  }
};

TEST_F(SplashWindow, ShowsThePictureBorderlessAndCentred) {
  CSplashWnd* splash = CSplashWnd::Create(Dib(120, 80));
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(CSplashWnd::Current(), splash);
  const wxRect screen = wxDisplay(0u).GetGeometry();
  const auto centred = [&] {
    const wxRect r = splash->GetScreenRect();
    return std::abs(r.x + r.width / 2 - (screen.x + screen.width / 2)) <= 2 &&
           std::abs(r.y + r.height / 2 - (screen.y + screen.height / 2)) <= 2;
  };
  FlushUntil([&] { return splash->IsShown() && centred(); });
  EXPECT_TRUE(splash->IsShown());
  EXPECT_EQ(splash->GetClientSize(), wxSize(120, 80));
  EXPECT_TRUE(splash->HasFlag(wxBORDER_NONE));
  EXPECT_TRUE(splash->HasFlag(wxFRAME_NO_TASKBAR));
  EXPECT_FALSE(splash->HasFlag(wxSTAY_ON_TOP));  // only once the main frame is shown

  const wxRect r = splash->GetScreenRect();
  EXPECT_NEAR(r.x + r.width / 2, screen.x + screen.width / 2, 2);
  EXPECT_NEAR(r.y + r.height / 2, screen.y + screen.height / 2, 2);

  // The picture is painted 1:1 at the window's origin: read the screen back. Pixel (x, y)
  // of the test picture is (x * 40, y * 60, 200), each modulo 256.
  const wxPoint probes[] = {wxPoint(0, 0), wxPoint(2, 0), wxPoint(3, 2), wxPoint(60, 40), wxPoint(119, 79)};
  // Read through the X server: the toolkit's screen context may keep a copy from before the paint.
  testsupport::XScreen screen_pixels;
  ASSERT_TRUE(screen_pixels.Ok()) << "the X server's screen cannot be read";
  const auto at = [&](wxPoint p) {
    const auto row = screen_pixels.Row(r.x + p.x, r.y + p.y, 1);
    return row.empty() ? testsupport::ScreenColour{0, 0, 1} : row[0];
  };
  const auto painted = [&](wxPoint p) {
    const testsupport::ScreenColour c = at(p);
    return c.red == ((p.x * 40) & 0xff) && c.green == ((p.y * 60) & 0xff) && c.blue == 200;
  };
  splash->Refresh();
  splash->Update();
  Flush();
  FlushUntil([&] {
    for (const wxPoint p : probes)
      if (!painted(p)) return false;
    return true;
  });
  for (const wxPoint p : probes) {
    const testsupport::ScreenColour c = at(p);
    EXPECT_EQ(c.red, (p.x * 40) & 0xff) << p.x << "," << p.y;
    EXPECT_EQ(c.green, (p.y * 60) & 0xff) << p.x << "," << p.y;
    EXPECT_EQ(c.blue, 200) << p.x << "," << p.y;
  }
}

TEST_F(SplashWindow, RefusedPictureMakesNoWindow) {
  auto dib = Dib(10, 10);
  dib.resize(dib.size() - 1);
  EXPECT_EQ(CSplashWnd::Create(dib), nullptr);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashWindow, TimerMakesItTopMostAndRemovesIt) {
  CSplashWnd* splash = CSplashWnd::Create(Dib(40, 30));
  ASSERT_NE(splash, nullptr);
  splash->StartTimer();
  EXPECT_TRUE(splash->HasFlag(wxSTAY_ON_TOP));
  EXPECT_TRUE(splash->Timer().IsRunning());
  EXPECT_EQ(splash->Timer().GetInterval(), CSplashWnd::kTimerMs);
  EXPECT_EQ(splash->Timer().GetId(), CSplashWnd::kTimerId);

  // Deliver the timer's tick rather than wait two seconds.
  wxTimerEvent tick(const_cast<wxTimer&>(splash->Timer()));
  splash->GetEventHandler()->ProcessEvent(tick);
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  Flush();
}

TEST_F(SplashWindow, AgeFollowsTheClockSeam) {
  platform::VirtualClock clock(1000);
  platform::ScopedClock use(clock);
  CSplashWnd* splash = CSplashWnd::Create(Dib(20, 20));
  ASSERT_NE(splash, nullptr);
  clock.Advance(1999);
  EXPECT_EQ(splash->AgeMs(), 1999u);
  EXPECT_FALSE(splash->AgeMs() > CSplashWnd::kMaxAgeMs);
  clock.Advance(1);
  EXPECT_TRUE(splash->AgeMs() > CSplashWnd::kMaxAgeMs);
}

TEST_F(SplashWindow, KeyOrClickRemovesIt) {
  wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other");
  other->Show();

  CSplashWnd* splash = CSplashWnd::Create(Dib(20, 20));
  ASSERT_NE(splash, nullptr);
  wxMouseEvent move(wxEVT_MOTION);
  move.SetEventObject(other);
  EXPECT_FALSE(CSplashWnd::FilterInput(move));  // moving the mouse is not a press
  EXPECT_EQ(CSplashWnd::Current(), splash);

  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.SetEventObject(other);
  EXPECT_FALSE(CSplashWnd::FilterInput(key));  // the key goes on to its window
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  Flush();

  splash = CSplashWnd::Create(Dib(20, 20));
  ASSERT_NE(splash, nullptr);
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetEventObject(splash);
  EXPECT_TRUE(CSplashWnd::FilterInput(click));  // aimed at the splash: consumed
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  Flush();

  EXPECT_FALSE(CSplashWnd::FilterInput(key));  // no splash: nothing happens
  other->Destroy();
  Flush();
}

}  // namespace
