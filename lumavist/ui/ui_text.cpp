#include "ui/ui_text.h"

#include <map>

#include "lorvan/lorvan.h"

namespace lumavist::ui {
namespace {

// English texts of the keys the shared controls and the main frame use themselves, for as
// long as the English catalog does not carry them.
const std::map<std::string_view, const char*>& BuiltinEnglish() {
  static const std::map<std::string_view, const char*> texts = {
      {"ids_default", "Default"},
      {"ids_close", "Close"},
      {"ids_autohide", "Auto Hide"},
      {"ids_autohideall", "Auto Hide All"},
      {"ids_winpos", "Window Position"},
      {"ids_panefloating", "&Floating"},
      {"ids_panedocking", "Dock&ing"},
      {"ids_paneautohide", "&Auto Hide"},
      {"ids_panehide", "&Hide"},
      {"ids_filenr", "The file name is not valid. A file name cannot contain any of these characters: < > : \" / \\ | ? *"},
      {"ids_color", "Colors"},
      {"ids_ok", "OK"},
      {"ids_cancel", "Cancel"},
      {"ids_colorbuttonother", "More Colors..."},
      {"ids_integerinvalid", "Please enter an integer."},
      {"ids_outofrange", "The value is out of range."},
      {"ids_intminmax", "Please enter an integer between %u and %u."},
      {"ids_inputv", "Please enter a number."},
      {"ids_filenofound", "The file does not exist."},
      {"ids_nodevice", "No camera found"},
      {"ids_zoom0", "Fit Width"},
      {"ids_zoom1", "Fit Height"},
      {"ids_zoom2", "Fit Window"},
      {"ids_na", "NA"},
      {"ids_lightf", "Light Frame"},
      {"ids_biasf", "Bias Frame"},
      {"ids_darkf", "Dark Frame"},
      {"ids_flatf", "Flat Frame"},
      {"ids_tricolor", "Tricolor"},
      {"ids_fscr", "Full Screen"},
      {"ids_xfscr", "Close Full Screen"},
      {"ids_customize", "Customize"},
      {"ids_tctip", "Buttons shown on the tool bar, in order:"},
      {"ids_toolbarreset", "&Reset Toolbar"},
      {"ids_resetask", "Are you sure you want to reset the changes made to the toolbar?"},
  };
  return texts;
}

}  // namespace

wxString TranslatedOrEmpty(std::string_view key) {
  const wxString& text = lorvan_string(key);
  if (text != wxString::FromUTF8(key.data(), key.size())) return text;
  const auto& english = BuiltinEnglish();
  if (const auto it = english.find(key); it != english.end()) return wxString::FromUTF8(it->second);
  return wxString();
}

wxString UiText(std::string_view key) {
  wxString text = TranslatedOrEmpty(key);
  return text.empty() ? wxString::FromUTF8(key.data(), key.size()) : text;
}

bool EnglishInterface() { return lorvan_current() == "en"; }

}  // namespace lumavist::ui
