// wxWidgets for a window test program: started once per suite (or per program) with the
// given application object, ended by StopWx. Include only from tests that link wx.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace testsupport {

// A failed wx check fails the running test instead of waiting for someone to close its
// dialog.
inline void FailOnWxAssert() {
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond << " (" << msg << ") in " << func << " at " << file << ":" << line;
  });
}

// Starts wx with `app` (a plain wxApp when null) and runs its OnInit; false on failure.
// `programName` must outlive the session (a string literal).
inline bool StartWx(const char* programName, wxApp* app = nullptr) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(programName), nullptr};
  argv[0] = const_cast<char*>(programName);
  wxApp::SetInstance(app ? app : new wxApp);
  return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

inline void StopWx() {
  wxTheApp->OnExit();
  wxEntryCleanup();
}

}  // namespace testsupport
