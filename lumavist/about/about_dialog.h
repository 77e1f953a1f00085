// The About box: the edition's texts, the link, the contact lines when the edition has
// both, the update button when an update is ready, and Ctrl+C for its texts.
#pragma once

#include <functional>

#include <wx/dialog.h>

#include "about/about_texts.h"

namespace lumavist::about {

enum AboutControl : int {
  kAboutProduct = 1141, kAboutRights = 1182, kAboutBuild = 1177, kAboutVersion = 1192, kAboutCompatible = 1202,
  kAboutTelephone = 1055, kAboutEmail = 1327, kAboutUpdate = 1092, kAboutLink = 1138
};

class AboutDialog final : public wxDialog {
 public:
  // `runUpdate` empty: no update is ready and the button stays hidden.
  AboutDialog(wxWindow* parent, const AboutFacts& facts, const TextOf& text, std::function<void()> runUpdate);
  // What Ctrl+C puts on the clipboard.
  wxString ClipboardText() const;
  // Ctrl+C: the texts go to the clipboard.
  void CopyTexts() const;

 private:
  wxString TextOfControl(int id) const;
};

}  // namespace lumavist::about
