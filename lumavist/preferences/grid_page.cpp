/*
 * Loads, shows and stores the drawing settings of the grid and, in the astronomy edition, of the
 * reticule. The constructor fills the controls from ReadGridPage, user events set modified_, and
 * ApplyPage turns the controls back into values through Shown, writes them and hands the same
 * values to the applied callback. Width and colour are translated both ways by small helpers,
 * because list positions and a button's automatic state differ from what the profile holds.
 */
#include "preferences/grid_page.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "preferences/pref_texts.h"
#include "ui/color_picker.h"

namespace lumavist::preferences {

int GridWidthItem(std::int32_t pixel) { return std::clamp(pixel, 1, 3) - 1; }

// A selection of -1 (nothing chosen) also gives 0. The two mappings are not exact inverses: a
// stored width of 1 shows item 0 and is written back as 0, while 2 and 3 survive the round trip.
std::int32_t GridPixelOfItem(int item) { return item <= 0 ? 0 : std::min(item, 2) + 1; }

GridPageValues ReadGridPage(const settings::Profile& profile, bool astronomy) {
  GridPageValues v;
  v.gridColour = profile.GetUInt("Ruler", "clrGrid", kGridAutomaticColour);
  // Clamped so that a stored number outside the list still selects an existing entry: a style of 7
  // shows as 3.
  v.style = std::clamp(profile.GetInt("Ruler", "GridStyle", 0), 0, 3);
  v.pixel = std::clamp(profile.GetInt("Ruler", "GridPixel", 0), 0, 3);
  if (astronomy) v.reticuleColour = profile.GetUInt("Ruler", "clrReticule", kGridAutomaticColour);
  return v;
}

void WriteGridPage(const settings::Profile& profile, const GridPageValues& values, bool astronomy) {
  profile.WriteInt("Ruler", "clrGrid", values.gridColour);
  profile.WriteInt("Ruler", "GridStyle", static_cast<std::uint32_t>(values.style));
  profile.WriteInt("Ruler", "GridPixel", static_cast<std::uint32_t>(values.pixel));
  if (astronomy) profile.WriteInt("Ruler", "clrReticule", values.reticuleColour);
}

namespace {

ui::CColorButton* ColourButton(wxWindow* parent, int id, std::uint32_t colour) {
  auto* button = new ui::CColorButton(parent, id, wxColour(static_cast<unsigned long>(kGridAutomaticColour)));
  // The automatic colour shows as "automatic".
  if (colour != kGridAutomaticColour) button->SetColor(wxColour(static_cast<unsigned long>(colour & 0xFFFFFF)));
  return button;
}

std::uint32_t ColourOf(const ui::CColorButton* button) {
  // The automatic state is stored as plain red, so red picked by hand has the same number and
  // shows as automatic when the page is next opened.
  return button->IsAutomatic() ? kGridAutomaticColour : static_cast<std::uint32_t>(button->GetColor().GetRGB());
}

}  // namespace

CGridPage::CGridPage(wxWindow* parent, GridPageSetup setup) : wxPanel(parent, wxID_ANY), setup_(std::move(setup)) {
  const GridPageValues v = ReadGridPage(*setup_.profile, setup_.astronomy);
  auto* top = new wxBoxSizer(wxVERTICAL);
  // The astronomy edition groups the grid and the reticule; the microscope edition shows
  // the grid's controls alone.
  wxWindow* gridParent = this;
  // In the microscope edition the controls sit directly on the page; in the astronomy edition the
  // static box becomes their parent and its sizer holds the rows.
  wxSizer* gridHolder = top;
  if (setup_.astronomy) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Grid");
    box->GetStaticBox()->SetId(kIdGridGroup);
    gridParent = box->GetStaticBox();
    gridHolder = box;
    top->Add(box, 0, wxEXPAND | wxALL, 8);
  }
  wxArrayString styles;
  for (const char* key : {"ids_linestylesolid", "ids_linestyledash", "ids_linestyledot", "ids_linestyledashdot"})
    styles.Add(PrefText(key));
  style_ = new wxChoice(gridParent, kIdGridStyle, wxDefaultPosition, wxDefaultSize, styles);
  style_->SetSelection(v.style);
  wxArrayString widths;
  for (const char* w : {"1", "2", "3"}) widths.Add(w);
  width_ = new wxChoice(gridParent, kIdGridWidth, wxDefaultPosition, wxDefaultSize, widths);
  width_->SetSelection(GridWidthItem(v.pixel));
  grid_ = ColourButton(gridParent, kIdGridColour, v.gridColour);
  auto* rows = new wxFlexGridSizer(2, FromDIP(wxSize(8, 6)));
  rows->Add(new wxStaticText(gridParent, wxID_ANY, "Line style:"), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(style_);
  rows->Add(new wxStaticText(gridParent, wxID_ANY, "Line width:"), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(width_);
  rows->Add(new wxStaticText(gridParent, wxID_ANY, "Color:"), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(grid_);
  gridHolder->Add(rows, 0, wxALL, setup_.astronomy ? 6 : 8);

  if (setup_.astronomy) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Reticule");
    box->GetStaticBox()->SetId(kIdReticuleGroup);
    wxWindow* holder = box->GetStaticBox();
    box->Add(new wxStaticText(holder, kIdReticuleLabel, "Color:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    reticule_ = ColourButton(holder, kIdReticuleColour, v.reticuleColour);
    box->Add(reticule_, 0, wxALL, 6);
    top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  }
  auto* manage = new wxButton(this, kIdPresetManagement, "Preset Management...");
  top->Add(manage, 0, wxLEFT | wxBOTTOM, 8);
  SetSizer(top);
  lorvan_dialog(this, "IDD_GRID");

  const auto touched = [this](wxEvent&) { modified_ = true; };
  style_->Bind(wxEVT_CHOICE, touched);
  width_->Bind(wxEVT_CHOICE, touched);
  grid_->Bind(wxEVT_COLOURPICKER_CHANGED, touched);
  // reticule_ stays null in the microscope edition, so its uses are guarded.
  if (reticule_) reticule_->Bind(wxEVT_COLOURPICKER_CHANGED, touched);
  manage->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (setup_.manager) setup_.manager(this);
  });
}

GridPageValues CGridPage::Shown() const {
  GridPageValues v;
  v.gridColour = ColourOf(grid_);
  v.style = std::max(style_->GetSelection(), 0);
  v.pixel = GridPixelOfItem(width_->GetSelection());
  // Without the button the colour keeps its default, and WriteGridPage then leaves the stored
  // reticule colour alone.
  if (reticule_) v.reticuleColour = ColourOf(reticule_);
  return v;
}

// Writes whether or not a control was touched, and calls applied once the profile holds the new
// values. No entry here can be refused, so the result is true.
bool CGridPage::ApplyPage() {
  const GridPageValues v = Shown();
  WriteGridPage(*setup_.profile, v, setup_.astronomy);
  modified_ = false;
  if (setup_.applied) setup_.applied(v);
  return true;
}

}  // namespace lumavist::preferences
