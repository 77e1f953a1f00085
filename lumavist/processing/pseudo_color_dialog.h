// The modal pseudo-colour dialog: a list of the custom two-colour ramp and the 26 named
// palettes, the two colour pickers of the custom ramp, and the strip that shows the ramp.
// Each change previews on the view's image through the session.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include "processing/pseudo_color.h"

class wxChoice;
class wxColourPickerCtrl;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::processing {

// The ramp of a choice as a strip, one column a level, darkest on the left; plain under
// 4 pixels or without a ramp.
class GradientStrip : public wxPanel {
 public:
  GradientStrip(wxWindow* parent, const wxSize& size);
  void SetChoice(const PseudoChoice& choice);
  const PseudoChoice& Choice() const { return choice_; }

 private:
  void OnPaint(wxPaintEvent&);
  PseudoChoice choice_{0};
};

class PseudoColorDialog : public wxDialog {
 public:
  PseudoColorDialog(wxWindow* parent, PseudoColorSession& session, const PseudoColorSettings& start);

  // As a user would: pick a list item (0 custom, 1 to 26 a palette), pick a colour.
  void ChooseItem(int item);
  void PickStartColour(std::uint32_t colorref);
  void PickEndColour(std::uint32_t colorref);
  PseudoColorSettings Settings() const;
  bool ColourPickersEnabled() const;
  const GradientStrip& Strip() const { return *strip_; }

 private:
  void Follow(bool preview);

  PseudoColorSession& session_;
  wxChoice* list_ = nullptr;
  wxColourPickerCtrl* startPicker_ = nullptr;
  wxColourPickerCtrl* endPicker_ = nullptr;
  GradientStrip* strip_ = nullptr;
};

// Reads the stored choice from `profile` (may be null), runs the dialog modally and on OK
// stores the choice. True for OK.
bool RunPseudoColorDialog(wxWindow* parent, PseudoColorSession& session, const settings::Profile* profile);

}  // namespace lumavist::processing
