/*
 * Builds the sheet and the picker from wxWidgets controls and moves values between those controls,
 * a StitchSettings and the profile. Two tables tie control ids to settings fields, and they drive
 * building, loading and storing alike. In the picker, ImagePicks holds the truth: a button changes
 * the picks, the Selected box is rebuilt from them, and then the owner's callback runs. In the
 * sheet, settings_ carries the values from page to page, and StorePage must run before the page
 * changes because it stores whichever page is showing.
 */
#include "compose/stitch_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/simplebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <lorvan/lorvan.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

std::vector<std::size_t> Selections(const wxListBox* list) {
  wxArrayInt chosen;
  list->GetSelections(chosen);
  std::vector<std::size_t> out;
  for (const int i : chosen) out.push_back(static_cast<std::size_t>(i));
  return out;
}

// The position of a key in `keys` is the value stored, so the order is fixed by the numbers in
// StitchSettings: a seamFinder of 2 shows the third key, ids_stitchseamfindergraphcutcolor. An
// added key also needs a higher upper bound in the engine's key table, or the clamp pulls its
// value back.
struct ChoiceSpec {
  int id;
  const char* label;
  std::int32_t StitchSettings::*field;
  std::vector<const char*> keys;
};
const std::vector<ChoiceSpec>& Choices() {
  static const std::vector<ChoiceSpec> specs = {
      {kIdDirection, "Panorama Straighten:", &StitchSettings::direction, {"ids_horz", "ids_vert", "ids_none"}},
      {kIdWraptype,
       "Projection Type:",
       &StitchSettings::wraptype,
       {"ids_stitchplane", "ids_stitchcylindrical", "ids_stitchspherical", "ids_stitchfisheye",
        "ids_stitchstereographic", "ids_stitchmercator", "ids_stitchtransversemercator", "ids_stitchautomatic"}},
      {kIdSeamFinder,
       "Seam Finder:",
       &StitchSettings::seamFinder,
       {"ids_none", "ids_stitchseamfindervoronoi", "ids_stitchseamfindergraphcutcolor",
        "ids_stitchseamfindergraphcutcolorgrad"}},
      {kIdExposure, "Exposure Compensation:", &StitchSettings::exposureCompensation,
       {"ids_none", "ids_stitchecgain", "ids_stitchecbg"}},
      {kIdBundleAdjust, "Bundle Adjust:", &StitchSettings::bundleAdjust, {"ids_stitchbaray", "ids_stitchbareproj"}},
  };
  return specs;
}

// `low` repeats the lower bound that ClampStitchSettings uses for the field; a smaller one would
// offer values that change on storing.
struct SliderSpec {
  int id;
  const char* label;
  std::int32_t StitchSettings::*field;
  int low;
};
constexpr SliderSpec kSliders[] = {{kIdMatchConf, "Match Confidence:", &StitchSettings::matchconf, 1},
                                   {kIdConfThresh, "Panorama Confidence:", &StitchSettings::confthresh, 1},
                                   {kIdMatchStrength, "Match Strength:", &StitchSettings::matchstrength, 0},
                                   {kIdBlendStrength, "Blend Strength:", &StitchSettings::blendstrength, 0}};
// A slider's value label: the slider's id + 10,000.
constexpr int kLabelOffset = 10000;

// The two sets of defaults: the geometric choices and the strengths.
void GeometricDefaults(StitchSettings& s) {
  const StitchSettings d;
  s.direction = d.direction;
  s.wraptype = d.wraptype;
  s.seamFinder = d.seamFinder;
  s.exposureCompensation = d.exposureCompensation;
  s.bundleAdjust = d.bundleAdjust;
}
void StrengthDefaults(StitchSettings& s) {
  const StitchSettings d;
  s.matchconf = s.featureKind == 1 ? 30 : d.matchconf;
  s.confthresh = d.confthresh;
  s.matchstrength = d.matchstrength;
  s.blendstrength = d.blendstrength;
}

}  // namespace

PickPanel::PickPanel(wxWindow* parent, std::vector<PickEntry> available, bool sameSize, bool repeats)
    : wxPanel(parent), picks_(std::move(available), sameSize, repeats) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, "Selected"));
  selected_ = new wxListBox(this, kIdSelectedList, wxDefaultPosition, FromDIP(wxSize(200, 160)), 0, nullptr,
                            wxLB_EXTENDED);
  left->Add(selected_, 1, wxEXPAND);
  auto* middle = new wxBoxSizer(wxVERTICAL);
  // The order matters: UpdateButtons addresses the buttons by index, 0 Add, 1 Add all, 2 Remove, 3
  // Clear.
  const std::pair<int, const char*> specs[] = {
      {kIdAdd, "Add>>"}, {kIdAddAll, "Add all>>"}, {kIdRemove, "Remove"}, {kIdClear, "Clear"}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new wxButton(this, specs[i].first, specs[i].second);
    middle->Add(buttons_[i], 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  }
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, wxID_ANY, "Available"));
  available_ = new wxListBox(this, kIdAvailableList, wxDefaultPosition, FromDIP(wxSize(200, 160)), 0, nullptr,
                             wxLB_EXTENDED);
  right->Add(available_, 1, wxEXPAND);
  row->Add(left, 1, wxEXPAND | wxALL, FromDIP(6));
  row->Add(middle, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(6));
  row->Add(right, 1, wxEXPAND | wxALL, FromDIP(6));
  SetSizer(row);
  for (const PickEntry& e : picks_.Available()) available_->Append(wxString::FromUTF8(e.title));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddSelected(); }, kIdAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddAll(); }, kIdAddAll);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, kIdRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClearSelected(); }, kIdClear);
  selected_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  available_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  // `changed` is still empty here, so this call only sets the buttons. An owner that needs the
  // first state must call UpdateButtons again after setting the callback.
  UpdateButtons();
}

void PickPanel::TellTooLarge(const std::string& title, bool withIcon) {
  ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_imagesizenotsame"), wxString::FromUTF8(title)),
                     wxOK | (withIcon ? wxICON_INFORMATION : 0));
}

void PickPanel::AddSelected() {
  const auto refused = picks_.Add(Selections(available_));
  // Deselect before Refill: its UpdateButtons reads this selection, and Add>> greys out only when
  // no row is left chosen. The message comes last, when the Selected box already shows the current
  // picks.
  available_->DeselectAll();
  Refill();
  if (refused) TellTooLarge(*refused, true);
}

void PickPanel::AddAll() {
  const auto refused = picks_.AddAll();
  available_->DeselectAll();
  Refill();
  if (refused) TellTooLarge(*refused, false);
}

void PickPanel::RemoveSelected() {
  // The rows can serve as positions in the picks because Refill appends them in the order of
  // Selected(). They are read before Refill empties the box.
  picks_.Remove(Selections(selected_));
  Refill();
}

void PickPanel::ClearSelected() {
  picks_.Clear();
  Refill();
}

void PickPanel::Refill() {
  selected_->Clear();
  for (const PickEntry& e : picks_.Selected()) selected_->Append(wxString::FromUTF8(e.title));
  UpdateButtons();
}

void PickPanel::UpdateButtons() {
  buttons_[0]->Enable(!Selections(available_).empty());
  buttons_[1]->Enable(available_->GetCount() > 0);
  buttons_[2]->Enable(!Selections(selected_).empty());
  buttons_[3]->Enable(selected_->GetCount() > 0);
  // Runs on mere row clicks too, so the callback must cope with unchanged picks. It must not call
  // this method back, which would recurse without end.
  if (changed) changed();
}

// The profile is kept by reference and must outlive the sheet.
StitchSheet::StitchSheet(wxWindow* parent, const settings::Profile& profile, std::vector<PickEntry> images)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_stitch")), profile_(profile), settings_(ReadStitchSettings(profile)) {
  SetName("IDD_STITCHSHEET");
  book_ = new wxSimplebook(this);
  // With images the option pages are 1 and 2; without, they are 0 and 1 and picks_ stays null.
  if (!images.empty()) {
    picks_ = new PickPanel(book_, std::move(images), false);
    // back_, next_ and finish_ are still null here, and UpdateButtons dereferences them. This
    // works because the panel made its first call in its constructor, before the callback was set.
    picks_->changed = [this] { UpdateButtons(); };
    book_->AddPage(picks_, "IDD_STITCHIMAGE");
    firstOptionPage_ = 1;
  }
  auto* geometric = new wxPanel(book_);
  auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(8, 6)));
  for (const ChoiceSpec& spec : Choices()) {
    grid->Add(new wxStaticText(geometric, wxID_ANY, spec.label), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(geometric, spec.id);
    for (const char* key : spec.keys) choice->Append(ui::UiText(key));
    grid->Add(choice, 1, wxEXPAND);
  }
  grid->Add(new wxButton(geometric, kIdDefaults, ui::UiText("ids_defaults")));
  auto* geometricBox = new wxBoxSizer(wxVERTICAL);
  geometricBox->Add(grid, 1, wxEXPAND | wxALL, FromDIP(10));
  geometric->SetSizer(geometricBox);
  book_->AddPage(geometric, "IDD_STITCHOPTION1");

  auto* strengths = new wxPanel(book_);
  auto* sliders = new wxFlexGridSizer(3, FromDIP(wxSize(8, 6)));
  sliders->AddGrowableCol(1);
  for (const SliderSpec& spec : kSliders) {
    sliders->Add(new wxStaticText(strengths, wxID_ANY, spec.label), 0, wxALIGN_CENTER_VERTICAL);
    auto* slider = new wxSlider(strengths, spec.id, spec.low, spec.low, 100, wxDefaultPosition, FromDIP(wxSize(200, -1)));
    sliders->Add(slider, 1, wxEXPAND);
    // Created with the widest text and no auto-resize, so the column keeps its width as the number
    // changes.
    auto* label = new wxStaticText(strengths, spec.id + kLabelOffset, "100", wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE);
    sliders->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    slider->Bind(wxEVT_SLIDER, [label, slider](wxCommandEvent&) { label->SetLabel(wxString::Format("%d", slider->GetValue())); });
  }
  sliders->Add(new wxButton(strengths, kIdDefaults, ui::UiText("ids_defaults")));
  auto* strengthBox = new wxBoxSizer(wxVERTICAL);
  strengthBox->Add(sliders, 1, wxEXPAND | wxALL, FromDIP(10));
  strengths->SetSizer(strengthBox);
  book_->AddPage(strengths, "IDD_STITCHOPTION2");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  back_ = new wxButton(this, wxID_BACKWARD, "< Back");
  next_ = new wxButton(this, wxID_FORWARD, "Next >");
  finish_ = new wxButton(this, wxID_APPLY, "Finish");
  buttons->Add(back_);
  buttons->Add(next_, 0, wxLEFT, FromDIP(4));
  buttons->Add(finish_, 0, wxLEFT, FromDIP(12));
  // Has no handler here: wxDialog itself closes on wxID_CANCEL. StorePage does not run, yet option
  // pages left earlier have already written their values to the profile.
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, FromDIP(12));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(book_, 1, wxEXPAND);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(8));
  SetSizerAndFit(top);

  back_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Back(); });
  next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Next(); });
  finish_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(); });
  // Both Defaults buttons share one id, so each is bound on its own page panel.
  geometric->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); }, kIdDefaults);
  strengths->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); }, kIdDefaults);
  lorvan_dialog(this, "IDD_STITCHOPTION1");
  LoadControls();
  ShowPage(0);
  CentreOnParent();
}

const std::vector<PickEntry>& StitchSheet::Selected() const {
  static const std::vector<PickEntry> none;
  return picks_ ? picks_->Selected() : none;
}

int StitchSheet::PageCount() const { return static_cast<int>(book_->GetPageCount()); }
int StitchSheet::Page() const { return book_->GetSelection(); }

// FindWindow searches children at any depth, so controls on a hidden page are found too. An
// unknown id or a control of another type gives null.
wxChoice* StitchSheet::Choice(int id) const { return dynamic_cast<wxChoice*>(FindWindow(id)); }
wxSlider* StitchSheet::Slider(int id) const { return dynamic_cast<wxSlider*>(FindWindow(id)); }
wxStaticText* StitchSheet::SliderLabel(int id) const { return dynamic_cast<wxStaticText*>(FindWindow(id + kLabelOffset)); }

void StitchSheet::LoadControls() {
  // The values are in range beforehand, so each is a valid row: wraptype runs from 0 to 7 over
  // eight entries.
  for (const ChoiceSpec& spec : Choices()) Choice(spec.id)->SetSelection(settings_.*spec.field);
  for (const SliderSpec& spec : kSliders) {
    Slider(spec.id)->SetValue(settings_.*spec.field);
    // SetValue sends no wxEVT_SLIDER, so the label has to be written here as well.
    SliderLabel(spec.id)->SetLabel(wxString::Format("%d", settings_.*spec.field));
  }
}

// The page on show writes its values to the settings and the profile.
void StitchSheet::StorePage() {
  const int page = Page();
  StitchKeys keys;
  if (page == firstOptionPage_) {
    for (const ChoiceSpec& spec : Choices()) settings_.*spec.field = Choice(spec.id)->GetSelection();
    keys = StitchKeys::kGeometric;
  } else if (page == firstOptionPage_ + 1) {
    for (const SliderSpec& spec : kSliders) settings_.*spec.field = Slider(spec.id)->GetValue();
    keys = StitchKeys::kStrengths;
  } else {
    return;
  }
  // A drop-down with no row chosen gives -1, which the clamp turns into 0. Only the keys of this
  // page are then written, so the other page's profile entries stay untouched.
  settings_ = ClampStitchSettings(settings_);
  StoreStitchSettings(profile_, settings_, keys);
}

void StitchSheet::ShowPage(int page) {
  // ChangeSelection sends no page events, unlike SetSelection, so the buttons are updated by hand.
  book_->ChangeSelection(static_cast<std::size_t>(page));
  UpdateButtons();
}

void StitchSheet::UpdateButtons() {
  const int page = Page();
  const bool imagesReady = !picks_ || picks_->Selected().size() >= 2;
  // The image page lets the user on only with two images; the option pages always.
  back_->Enable(page > 0);
  // With three pages, page 2 gives 3 < 3 and Next is off. Finish is open on page 0 too once two
  // images are picked, in which case no option page need be visited.
  next_->Enable(page + 1 < PageCount() && (page != 0 || imagesReady));
  finish_->Enable(page != 0 || imagesReady);
}

void StitchSheet::Next() {
  if (!next_->IsEnabled()) return;
  StorePage();
  ShowPage(Page() + 1);
}

void StitchSheet::Back() {
  if (Page() == 0) return;
  StorePage();
  ShowPage(Page() - 1);
}

void StitchSheet::Finish() {
  if (!finish_->IsEnabled()) return;
  StorePage();
  // EndModal needs the sheet to have been started with ShowModal. The result is wxID_OK although
  // the button's id is wxID_APPLY.
  EndModal(wxID_OK);
}

// Changes settings_ in memory; the profile follows when the page is stored. Reloading both pages
// loses no edits: the other option page was stored when it was left, and this one has all its
// fields replaced.
void StitchSheet::Defaults() {
  if (Page() == firstOptionPage_)
    GeometricDefaults(settings_);
  else if (Page() == firstOptionPage_ + 1)
    StrengthDefaults(settings_);
  LoadControls();
}

HdrDialog::HdrDialog(wxWindow* parent, std::vector<PickEntry> images)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_hdr")) {
  SetName("IDD_HDR");
  picks_ = new PickPanel(this, std::move(images), true);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  buttons->Add(ok);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, FromDIP(8));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(picks_, 1, wxEXPAND);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(8));
  SetSizerAndFit(top);
  // Set first, then UpdateButtons: the panel's constructor ran its update before this callback
  // existed, and without the second call OK would start enabled with nothing picked.
  picks_->changed = [this, ok] { ok->Enable(picks_->Selected().size() > 1); };
  picks_->UpdateButtons();
  lorvan_dialog(this, "IDD_HDR");
  CentreOnParent();
}

}  // namespace lumavist::compose
