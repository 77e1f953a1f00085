/*
 * Builds the callback that asks the user before a downloaded setup is installed.
 */
#include "update/ui/install_confirm.h"

#include <wx/msgdlg.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace lumavist::update {

std::function<bool(const std::string&, const std::filesystem::path&)> InstallConfirmation(wxWindow* parent) {
  // The callback may outlive the window; the weak reference then yields null and the box has no
  // parent.
  wxWeakRef<wxWindow> owner(parent);
  return [owner](const std::string& version, const std::filesystem::path& setup) {
    const wxString text = wxString::Format(_("Version %s has been downloaded and verified:\n%s\n\nInstall it now?"),
                                           wxString::FromUTF8(version), wxString::FromUTF8(setup.string()));
    // No is the default button, so a stray Enter installs nothing.
    wxMessageDialog dialog(owner.get(), text, _("Update"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return dialog.ShowModal() == wxID_YES;
  };
}

}  // namespace lumavist::update
