// wxWidgets for a window test program: started once per suite (or per program) with the
// given application object, ended by StopWx. Include only from tests that link wx.
#pragma once

#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "testsupport/private_display.h"

namespace testsupport {

// A failed wx check fails the running test instead of waiting for someone to close its
// dialog.
inline void FailOnWxAssert() {
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond << " (" << msg << ") in " << func << " at " << file << ":" << line;
  });
}

inline bool& WxStarted() {
  static bool started = false;
  return started;
}

// Window tests run side by side: on one shared X server another program's window can lie
// where a click goes, or cover what a test reads back from the screen. Each toolkit session
// gets a server of its own unless the program (or the test that started it) holds one.
inline std::unique_ptr<PrivateDisplay>& SessionDisplay() {
  static std::unique_ptr<PrivateDisplay> display;
  return display;
}

// Opens the toolkit's display before wx does, retrying for a few seconds: on a loaded test
// machine a connection to the shared X server can be refused for a moment, and a window test
// must not fail over that. GTK is already loaded with wx, so its entry points are looked up
// rather than linked; wx's own later initialisation finds the display open.
inline bool WaitForDisplay(int& argc, char**& argv) {
  using DisableSetlocale = void (*)();
  using InitCheck = int (*)(int*, char***);
  const auto disableSetlocale = reinterpret_cast<DisableSetlocale>(dlsym(RTLD_DEFAULT, "gtk_disable_setlocale"));
  const auto initCheck = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gtk_init_check"));
  if (!disableSetlocale || !initCheck) return true;  // not GTK: leave it all to wx
  disableSetlocale();  // the locale stays wx's business, as in wx's own start-up
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (initCheck(&argc, &argv)) return true;
    std::fprintf(stderr, "display not available yet (attempt %d)\n", attempt + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

// An application that keeps the toolkit's own warnings (theme and widget diagnostics a test
// provokes on purpose) out of the test's output.
class QuietToolkitApp : public wxApp {
 public:
  QuietToolkitApp() {
#ifdef __WXGTK__
    GTKAllowDiagnosticsControl();
    GTKSuppressDiagnostics();
#endif
  }
};

// Starts wx with `app` (a plain wxApp when null) and runs its OnInit; false on failure.
// `programName` must outlive the session (a string literal).
inline bool StartWx(const char* programName, wxApp* app = nullptr) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(programName), nullptr};
  argv[0] = const_cast<char*>(programName);
  // The toolkit's own settings (the file chooser's columns and size) stay in memory: the
  // desktop's settings store needs a session bus, which tests do not have, and each of its
  // failed writes would try to start one and print a warning.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  // The toolkit's own OpenGL (for GL areas, which no window here uses) would load the software
  // renderer and its compiler at start-up, about half the program's processor time up to the
  // toolkit. GL canvases keep their own GLX.
  setenv("GDK_GL", "disable", 0);
  const auto started = std::chrono::steady_clock::now();
  if (!OnPrivateDisplay()) {
    auto display = std::make_unique<PrivateDisplay>();
    if (display->Start()) SessionDisplay() = std::move(display);
  }
  int gtkArgc = 1;
  char** gtkArgv = argv;
  if (!WaitForDisplay(gtkArgc, gtkArgv)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open DISPLAY=%s\n", programName, display ? display : "(unset)");
    delete app;
    return false;
  }
  wxApp::SetInstance(app ? app : new wxApp);
  // Until wx runs, its default log target would keep a failure's reason in a dialog that is
  // never shown; the test output must say why the display could not be used.
  wxLog* const before = wxLog::SetActiveTarget(new wxLogStderr);
  const bool entered = wxEntryStart(argc, argv);
  const bool ok = entered && wxTheApp->CallOnInit();
  if (!ok) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: wx did not start (%s) on DISPLAY=%s\n", programName,
                 entered ? "the application's OnInit failed" : "no display or toolkit", display ? display : "(unset)");
  }
  delete wxLog::SetActiveTarget(before);
  WxStarted() = entered;
  // On a busy machine the start can take minutes; the time it took is told.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  if (seconds >= std::chrono::seconds(20))
    std::fprintf(stderr, "%s: the toolkit started after %lld s\n", programName, static_cast<long long>(seconds.count()));
  return ok;
}

// Safe after a failed StartWx: the suite's tear-down must not crash over a display that never came.
inline void StopWx() {
  if (!WxStarted()) return;
  WxStarted() = false;
  wxTheApp->OnExit();
  wxEntryCleanup();
  SessionDisplay().reset();
}

// A fixture whose suite runs with the toolkit started under the test program's name.
class WxSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(StartWx(program_invocation_short_name)); }
  static void TearDownTestSuite() { StopWx(); }
};

// The same, and a failed wx check fails the running test.
class StrictWxSuite : public WxSuite {
 protected:
  static void SetUpTestSuite() {
    WxSuite::SetUpTestSuite();
    FailOnWxAssert();
  }
};

}  // namespace testsupport
