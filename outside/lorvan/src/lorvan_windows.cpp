// Translation of windows and menus: walks the wx objects and sets their labels.
#include <map>
#include <string>

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "lorvan/lorvan.h"

namespace lorvan_detail {
// Defined in lorvan.cpp and not declared in catalog.h, so the two signatures have to be kept the
// same by hand.
bool DialogEntries(std::string_view templateName, std::map<std::string, wxString>& entries);
}

namespace {

// Only controls whose label is their visible text; an edit's or a list's "label" is not.
bool HasTextLabel(wxWindow* w) {
  return dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
         dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxStaticBox*>(w);
}

void TranslateChildren(wxWindow* parent, const std::map<std::string, wxString>& entries) {
  for (wxWindow* child : parent->GetChildren()) {
    if (dynamic_cast<wxTopLevelWindow*>(child)) continue;  // owned dialogs translate themselves
    if (HasTextLabel(child)) {
      // The window's name is tried first, then its id as decimal text: a button with id 1234 takes
      // the entry "1234". Ids wxWidgets generates for wxID_ANY are negative and are left out.
      auto it = entries.find(child->GetName().utf8_string());
      if (it == entries.end() && child->GetId() > 0) it = entries.find(std::to_string(child->GetId()));
      if (it != entries.end()) child->SetLabel(it->second);
    }
    // Runs for children without a text label too, otherwise controls inside a panel would be
    // missed.
    TranslateChildren(child, entries);
  }
}

// Looks up only the part before the tab and puts the accelerator back: "&Open...\tCtrl+O" is
// searched as "&Open..." and keeps "\tCtrl+O".
wxString TranslateLabel(const wxString& label) {
  const int tab = label.Find('\t');
  if (tab == wxNOT_FOUND) return lorvan_menutext(label);
  return lorvan_menutext(label.Left(tab)) + label.Mid(tab);
}

}  // namespace

bool lorvan_dialog(wxWindow* window, std::string_view templateName) {
  if (!window) return false;
  std::map<std::string, wxString> entries;
  // An unknown template returns before any window is touched.
  if (!lorvan_detail::DialogEntries(templateName, entries)) return false;
  if (const auto it = entries.find("caption"); it != entries.end()) {
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) top->SetTitle(it->second);
    else window->SetLabel(it->second);
  }
  TranslateChildren(window, entries);
  return true;
}

// The item's present label is the lookup key, so it must still be the English one; a label without
// a translation comes back unchanged and is not set again.
void lorvan_menu(wxMenu* menu) {
  if (!menu) return;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    const wxString label = item->GetItemLabel();
    const wxString translated = TranslateLabel(label);
    if (translated != label) item->SetItemLabel(translated);
    if (item->IsSubMenu()) lorvan_menu(item->GetSubMenu());
  }
}

void lorvan_menu(wxMenuBar* menuBar) {
  if (!menuBar) return;
  for (size_t i = 0; i < menuBar->GetMenuCount(); ++i) {
    const wxString label = menuBar->GetMenuLabel(i);
    // Titles on the bar are looked up whole, without the tab split that items get.
    const wxString translated = lorvan_menutext(label);
    if (translated != label) menuBar->SetMenuLabel(i, translated);
    lorvan_menu(menuBar->GetMenu(i));
  }
}
