/*
 * Builds the About box from strings composed by the about_texts functions: a column of text
 * controls beside an information icon, with a button row below. Each line that can be copied has a
 * fixed control id, and the copy path relies on those ids, reading the labels back from the live
 * controls before joining them for the clipboard. The facts are not stored, so a copy holds what
 * the controls show.
 */
#include "about/about_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"

namespace lumavist::about {

AboutDialog::AboutDialog(wxWindow* parent, const AboutFacts& facts, const TextOf& text,
                         std::function<void()> runUpdate)
    : wxDialog(parent, wxID_ANY, wxString()) {
  auto* lines = new wxBoxSizer(wxVERTICAL);
  const auto line = [&](int id, const wxString& label) {
    auto* t = new wxStaticText(this, id, label);
    lines->Add(t, 0, wxBOTTOM, 4);
    return t;
  };
  // Bold is set before SetSizerAndFit runs, so the fit measures the wider text.
  line(kAboutProduct, ProductLine(facts, text))->SetFont(GetFont().Bold());
  line(kAboutBuild, BuildLine(facts, text));
  line(kAboutVersion, VersionLine(facts, text));
  line(kAboutCompatible, CompatibilityLine(text));
  line(kAboutRights, RightsLine(facts));
  // Without both contact details neither line shows, and the box is shorter by them.
  if (ShowsContactLines(facts)) {
    line(kAboutTelephone, wxString::Format("%s: %s", text("ids_tel"), facts.telephone));
    line(kAboutEmail, wxString::Format("%s: %s", text("ids_email"), facts.email));
  }
  switch (LinkKind(facts)) {
    case LinkShow::Link:
      lines->Add(new wxHyperlinkCtrl(this, kAboutLink, LinkLabel(facts), facts.linkAddress), 0, wxBOTTOM, 4);
      break;
    case LinkShow::TextOnly:
      lines->Add(new wxStaticText(this, kAboutLink, LinkLabel(facts)), 0, wxBOTTOM, 4);
      break;
    case LinkShow::Hidden:
      break;
  }
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
            wxALL, 10);
  body->Add(lines, 1, wxEXPAND | wxTOP | wxRIGHT, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* update = new wxButton(this, kAboutUpdate, "Software upgrade");
  // The button exists even without an update, but hidden; the spacer after it keeps OK at the
  // right edge either way.
  update->Show(static_cast<bool>(runUpdate));
  buttons->Add(update, 0, wxRIGHT, 6);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  buttons->Add(ok);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  SetTitle(AboutTitle(facts, text));
  // Return closes the box instead of following the link.
  ok->SetDefault();
  ok->SetFocus();
  lorvan_dialog(this, "IDD_ABOUTBOX");
  // The handler holds its own copy of the callback, since the constructor's argument may be gone
  // by the time the button is pressed.
  if (runUpdate) Bind(wxEVT_BUTTON, [runUpdate](wxCommandEvent&) { runUpdate(); }, kAboutUpdate);
  // The char hook reaches the dialog before the focused control gets the key, so Ctrl+C works
  // wherever the focus is. Other keys must be skipped, or Return and Escape would stop working.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == 'C' && e.ControlDown()) CopyTexts();
    else e.Skip();
  });
  CentreOnParent();
}

// Gives an empty string when no control has the id, as with a hidden link; the joined text then
// leaves that line out.
wxString AboutDialog::TextOfControl(int id) const {
  const wxWindow* w = FindWindow(id);
  if (!w) return wxString();
  if (const auto* link = dynamic_cast<const wxHyperlinkCtrl*>(w)) return link->GetLabel();
  return w->GetLabel();
}

wxString AboutDialog::ClipboardText() const {
  // The namespace is needed: inside the class the plain name finds the member without parameters,
  // which hides the free function.
  return about::ClipboardText(TextOfControl(kAboutProduct), TextOfControl(kAboutRights),
                              TextOfControl(kAboutVersion), TextOfControl(kAboutBuild), TextOfControl(kAboutLink));
}

void AboutDialog::CopyTexts() const {
  // The locker closes the clipboard on leaving scope. If it could not be opened, nothing is copied
  // and no message appears.
  wxClipboardLocker lock;
  if (!lock) return;
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(ClipboardText()));
}

}  // namespace lumavist::about
