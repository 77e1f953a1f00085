/*
 * Shows an edition fault's message, then exits the process with kEditionFaultExitCode. The box is
 * a function-local static, created on first use, so SetFatalMessageBox can replace it early.
 */
#include <cstdlib>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "edition_file.h"

namespace lumavist::shell {
namespace {

FatalMessageBox& Box() {
  static FatalMessageBox box = [](const wxString& text) {
    wxMessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_ERROR);
  };
  return box;
}

}  // namespace

void SetFatalMessageBox(FatalMessageBox box) { Box() = std::move(box); }

void EndWithEditionFault(EditionFault fault) {
  Box()(wxString::FromUTF8(EditionFaultMessage(fault)));
  std::exit(kEditionFaultExitCode);
}

}  // namespace lumavist::shell
