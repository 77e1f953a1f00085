/*
 * Runs the focus-stacking wizard and collects its answers in the sheet, which the pages share
 * through their sheet_ pointer. The optional image selection leads to the method page; method 2
 * then goes to the reference page, the others to the pyramid and alignment pages. The sheet
 * listens for page changes: a page being left hands its values to the sheet and the profile, and a
 * page just shown refreshes what depends on earlier answers. The order matters, because the method
 * must be stored before the pyramid page loads the values that belong to it.
 */
#include "compose/edf_wizard.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <tuple>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::compose {

namespace {

// Wrap breaks the text at 380 pixels, so a long description grows downwards and does not widen the
// page and with it the whole wizard.
wxStaticText* Description(wxWindow* parent, int id, const char* key) {
  auto* text = new wxStaticText(parent, id, ui::UiText(key));
  text->Wrap(380);
  return text;
}

}  // namespace

// --- the sheet ---------------------------------------------------------------------------

CEdfPropertySheet::CEdfPropertySheet(wxWindow* parent, const settings::Profile& profile, EdfSource source,
                                     std::vector<edf::OfferedImage> offered)
    : wxWizard(parent, wxID_ANY, ui::UiText("ids_edf")), profile_(profile), source_(source) {
  // Both values must be set before the pages are built, because the constructors of the method and
  // alignment pages read them back through the sheet.
  method_ = edf::ReadMethod(profile);
  registration_ = edf::ReadRegistration(profile);
  // Only open images need choosing. For other sources there is no selection page, which is why the
  // code below tests select_ before using it.
  if (source == EdfSource::OpenImages) select_ = new CEDFSelectPage(this, std::move(offered));
  methodPage_ = new CEdfMethodPage(this);
  pyd_ = new CEdfPydPage(this);
  align_ = new CEdfAlignPage(this);
  fm_ = new CEdfFmPage(this);
  // The page area sizer makes the wizard large enough for its largest page. The pages decide their
  // neighbours at run time, so each one is added here and not found by following a fixed chain.
  for (wxWizardPage* page : std::initializer_list<wxWizardPage*>{select_, methodPage_, pyd_, align_, fm_})
    if (page) GetPageAreaSizer()->Add(page);
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &CEdfPropertySheet::OnPageChanging, this);
  Bind(wxEVT_WIZARD_PAGE_CHANGED, &CEdfPropertySheet::OnPageChanged, this);
}

wxWizardPage* CEdfPropertySheet::FirstPage() const {
  return select_ ? static_cast<wxWizardPage*>(select_) : methodPage_;
}

// True when the user finishes the wizard, false when it is cancelled.
bool CEdfPropertySheet::Run() { return RunWizard(FirstPage()); }

std::int32_t CEdfPropertySheet::ModeWord() const { return edf::ModeWord(static_cast<edf::Method>(method_), registration_); }

// Returns the images in the order they were chosen, not the order they were offered. The copies
// carry the pixels pointer and not the pixels, so the source image must outlive them. Empty when
// there is no selection page.
std::vector<edf::OfferedImage> CEdfPropertySheet::ChosenImages() const {
  std::vector<edf::OfferedImage> images;
  if (!select_) return images;
  for (std::size_t line : select_->Choice().Chosen()) images.push_back(select_->Choice().Offered()[line]);
  return images;
}

// 0 stands both for differing resolutions and for a wizard without a selection page.
double CEdfPropertySheet::SharedResolution() const { return select_ ? select_->Choice().SharedResolution() : 0; }

void CEdfPropertySheet::PressNext() {
  wxWindow* button = FindWindow(wxID_FORWARD);
  // A disabled button ignores the call, just as it ignores the mouse, so this cannot get past a
  // selection page with fewer than two images.
  if (!button || !button->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, wxID_FORWARD);
  // wxWizard tells Next from Back by the event's source object, so the button has to be filled in
  // by hand. The click then bubbles up to the wizard and goes through the usual page-changing
  // event, including a possible veto.
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

void CEdfPropertySheet::PressBack() {
  wxWindow* button = FindWindow(wxID_BACKWARD);
  if (!button || !button->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, wxID_BACKWARD);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// The event names the page being left, and pressing Finish counts as a forward change. The method
// and pyramid pages store their values in both directions, so stepping back keeps them. The
// alignment and reference pages store theirs only on the way forward.
void CEdfPropertySheet::OnPageChanging(wxWizardEvent& event) {
  wxWizardPage* page = event.GetPage();
  const bool forward = event.GetDirection();
  if (page == select_) {
    if (forward && !select_->CanLeave()) event.Veto();
  } else if (page == methodPage_) {
    methodPage_->Leave();
  } else if (page == pyd_) {
    pyd_->Leave();
  } else if (page == align_ && forward) {
    align_->Finish();
  } else if (page == fm_ && forward) {
    fm_->Finish();
  }
}

// Here the event names the page now shown. The method page's Leave has already run, so Activate
// sees the new method. The selection page needs the call because its constructor ran before it was
// the current page and so left the Next button alone.
void CEdfPropertySheet::OnPageChanged(wxWizardEvent& event) {
  if (event.GetPage() == pyd_) pyd_->Activate();
  if (event.GetPage() == select_) select_->UpdateButtons();
}

// --- the selection page ------------------------------------------------------------------

CEDFSelectPage::CEDFSelectPage(CEdfPropertySheet* sheet, std::vector<edf::OfferedImage> offered)
    : wxWizardPage(sheet), sheet_(sheet), choice_(std::move(offered)) {
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, "Open:"), 0, wxBOTTOM, 2);
  open_ = new wxListBox(this, kIdEdfOpen, wxDefaultPosition, wxSize(180, 200), 0, nullptr, wxLB_EXTENDED);
  // Titles are appended in offered order, so a line number in this list is also the index
  // ImageChoice expects.
  for (const edf::OfferedImage& image : choice_.Offered()) open_->Append(image.title);
  left->Add(open_, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->AddStretchSpacer();
  for (auto [id, label] : {std::pair{kIdEdfAdd, "Add>>"}, std::pair{kIdEdfAddAll, "Add all"},
                           std::pair{kIdEdfDelete, "Delete"}, std::pair{kIdEdfClear, "Clear"}})
    buttons->Add(new wxButton(this, id, label), 0, wxEXPAND | wxALL, 3);
  buttons->AddStretchSpacer();
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, wxID_ANY, "Selected:"), 0, wxBOTTOM, 2);
  selected_ = new wxListBox(this, kIdEdfSelected, wxDefaultPosition, wxSize(180, 200), 0, nullptr, wxLB_EXTENDED);
  right->Add(selected_, 1, wxEXPAND);
  sizer->Add(left, 1, wxEXPAND | wxALL, 6);
  sizer->Add(buttons, 0, wxEXPAND | wxTOP | wxBOTTOM, 6);
  sizer->Add(right, 1, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);

  // Button clicks travel up to the parent window, so the page can bind them by id without keeping
  // pointers to the buttons.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddSelected(); }, kIdEdfAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddAll(); }, kIdEdfAddAll);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, kIdEdfDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClearChosen(); }, kIdEdfClear);
  open_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  selected_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  UpdateButtons();
}

wxWizardPage* CEDFSelectPage::GetNext() const { return sheet_->MethodPage(); }

void CEDFSelectPage::AddSelected() {
  wxArrayInt lines;
  open_->GetSelections(lines);
  std::vector<std::size_t> ordered;
  for (int line : lines) ordered.push_back(static_cast<std::size_t>(line));
  // Sorting makes the images join in list order, whatever order the selection is reported in.
  std::sort(ordered.begin(), ordered.end());
  Add(ordered, true);
}

void CEDFSelectPage::AddAll() {
  std::vector<std::size_t> all(choice_.Offered().size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  Add(all, false);
}

// Shared by both add buttons; withIcon only changes the look of the refusal message.
void CEDFSelectPage::Add(const std::vector<std::size_t>& lines, bool withIcon) {
  const std::optional<std::size_t> refused = choice_.Add(lines);
  // The list is rebuilt from the choice, so line k shows chosen position k. DeleteSelected relies
  // on this match.
  selected_->Clear();
  for (std::size_t line : choice_.Chosen()) selected_->Append(choice_.Offered()[line].title);
  open_->DeselectAll();
  UpdateButtons();
  // The message comes last, so the lists and buttons already show the images accepted before the
  // refused one.
  if (refused)
    ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_imagesizenotsame"), choice_.Offered()[*refused].title),
                       wxOK | (withIcon ? wxICON_INFORMATION : 0));
}

void CEDFSelectPage::DeleteSelected() {
  wxArrayInt lines;
  selected_->GetSelections(lines);
  std::vector<std::size_t> positions;
  for (int line : lines) positions.push_back(static_cast<std::size_t>(line));
  choice_.Remove(positions);
  std::sort(positions.begin(), positions.end());
  for (std::size_t k = positions.size(); k-- > 0;) selected_->Delete(static_cast<unsigned>(positions[k]));
  UpdateButtons();
}

void CEDFSelectPage::ClearChosen() {
  choice_.Clear();
  selected_->Clear();
  UpdateButtons();
}

// Must run after each change to either list or its selection, since the state of the buttons is
// worked out afresh from both.
void CEDFSelectPage::UpdateButtons() {
  wxArrayInt openSelection, chosenSelection;
  const auto enable = [this](int id, bool on) {
    if (wxWindow* w = FindWindow(id)) w->Enable(on);
  };
  enable(kIdEdfAdd, open_->GetSelections(openSelection) > 0);
  enable(kIdEdfAddAll, open_->GetCount() > 0);
  enable(kIdEdfDelete, selected_->GetSelections(chosenSelection) > 0);
  enable(kIdEdfClear, selected_->GetCount() > 0);
  // The Next button belongs to the whole wizard, so it is touched only while this page is the
  // current one; otherwise the page could disable it for another.
  if (sheet_->GetCurrentPage() == this)
    if (wxWindow* next = sheet_->FindWindow(wxID_FORWARD)) next->Enable(choice_.Enough());
}

// --- the method page ---------------------------------------------------------------------

CEdfMethodPage::CEdfMethodPage(CEdfPropertySheet* sheet) : wxWizardPage(sheet), sheet_(sheet) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(Description(this, kIdEdfMethodText, "ids_edfmdesc"), 0, wxEXPAND | wxALL, 6);
  combo_ = new wxChoice(this, kIdEdfMethodCombo);
  for (auto [method, key] : {std::pair{0, "ids_edfc"}, std::pair{1, "ids_edfw"}, std::pair{2, "ids_edff"}}) {
    combo_->Append(ui::UiText(key));
    // Grows in step with the combo, so the entry at a combo line is the method number that line
    // stands for.
    methods_.push_back(method);
  }
  sizer->Add(combo_, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);
  Select(sheet->Method());
  // Read back from the combo so that the sheet and the visible choice agree from the start, even
  // if Select found no matching line.
  sheet->SetMethod(Selected());
}

// Without a selection page this is null, which makes the method page the first one.
wxWizardPage* CEdfMethodPage::GetPrev() const { return sheet_->SelectPage(); }

// Asks the combo and not the sheet, because the wizard can request the next page before Leave has
// passed the new method on.
wxWizardPage* CEdfMethodPage::GetNext() const {
  return Selected() == 2 ? static_cast<wxWizardPage*>(sheet_->FmPage()) : sheet_->PydPage();
}

// No selection gives a negative line, which reads as method 0.
std::int32_t CEdfMethodPage::Selected() const {
  const int line = combo_->GetSelection();
  return line >= 0 && static_cast<std::size_t>(line) < methods_.size() ? methods_[static_cast<std::size_t>(line)] : 0;
}

void CEdfMethodPage::Select(std::int32_t method) {
  for (std::size_t i = 0; i < methods_.size(); ++i)
    if (methods_[i] == method) combo_->SetSelection(static_cast<int>(i));
}

void CEdfMethodPage::Leave() {
  sheet_->SetMethod(Selected());
  edf::WriteMethod(sheet_->Profile(), Selected());
}

// --- the pyramid page --------------------------------------------------------------------

CEdfPydPage::CEdfPydPage(CEdfPropertySheet* sheet) : wxWizardPage(sheet), sheet_(sheet) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(Description(this, kIdEdfPydText, "ids_edfpdesc"), 0, wxEXPAND | wxALL, 6);
  auto* grid = new wxFlexGridSizer(3, 4, 8);
  grid->AddGrowableCol(1);
  struct Row {
    int slider, text;
    const char* label;
  };
  // The row order is the index order of PyramidValues and of parameters 0 to 2, so moving a row
  // here would swap the meaning of stored values.
  const Row rows[] = {{kIdEdfDetail, kIdEdfDetailText, "Detail Clarity"},
                      {kIdEdfTotal, kIdEdfTotalText, "Total Brightness"},
                      {kIdEdfBackground, kIdEdfBackgroundText, "Background Brightness"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto [sliderId, textId, label] = rows[i];
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    // The slider's range equals the clamp range, so a clamped value always fits. The 100 shows
    // only until Activate loads the stored values.
    sliders_[i] = new wxSlider(this, sliderId, 100, edf::kPyramidMin, edf::kPyramidMax, wxDefaultPosition,
                               wxSize(200, -1));
    grid->Add(sliders_[i], 1, wxEXPAND);
    texts_[i] = new wxStaticText(this, textId, "100", wxDefaultPosition, wxSize(40, -1));
    grid->Add(texts_[i], 0, wxALIGN_CENTER_VERTICAL);
    // The index is captured by value because the handler runs long after the loop has ended.
    sliders_[i]->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent&) {
      texts_[i]->SetLabel(wxString::Format("%d", sliders_[i]->GetValue()));
    });
  }
  sizer->Add(grid, 0, wxEXPAND | wxALL, 6);
  sizer->Add(new wxButton(this, kIdEdfDefaults, "Defaults"), 0, wxALL, 6);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); }, kIdEdfDefaults);
}

wxWizardPage* CEdfPydPage::GetPrev() const { return sheet_->MethodPage(); }
wxWizardPage* CEdfPydPage::GetNext() const { return sheet_->AlignPage(); }

// Loads the stored values only when the method differs from the one last loaded, for example after
// going back and changing from method 0 to 1.
void CEdfPydPage::Activate() {
  const std::int32_t method = sheet_->Method();
  if (loadedFor_ == method) return;
  loadedFor_ = method;
  SetValues(edf::ReadPyramid(sheet_->Profile(), method));
}

// Changes only the sliders and their texts; the profile keeps the old values until the page is
// left.
void CEdfPydPage::Defaults() { SetValues(edf::PyramidDefaults(sheet_->Method())); }

void CEdfPydPage::SetValues(const edf::PyramidValues& values) {
  for (std::size_t i = 0; i < 3; ++i) {
    sliders_[i]->SetValue(values[i]);
    // SetValue sends no slider event, so the text has to be updated here as well.
    texts_[i]->SetLabel(wxString::Format("%d", values[i]));
  }
}

edf::PyramidValues CEdfPydPage::Values() const {
  return edf::ClampPyramid({sliders_[0]->GetValue(), sliders_[1]->GetValue(), sliders_[2]->GetValue()});
}

// On the way back this still stores under the old method, because the sheet's method changes only
// when the method page is left.
void CEdfPydPage::Leave() {
  const edf::PyramidValues v = Values();
  for (std::size_t i = 0; i < 3; ++i) sheet_->Parameters()[i] = v[i];
  edf::WritePyramid(sheet_->Profile(), sheet_->Method(), v);
}

// --- the alignment page ------------------------------------------------------------------

CEdfAlignPage::CEdfAlignPage(CEdfPropertySheet* sheet) : wxWizardPage(sheet), sheet_(sheet) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(Description(this, kIdEdfPydText, "ids_edfadesc"), 0, wxEXPAND | wxALL, 6);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, ui::UiText("ids_edfaa"));
  wxWindow* box = group->GetStaticBox();
  // wxRB_GROUP starts the group and the next two buttons join it, so choosing one clears the
  // others.
  none_ = new wxRadioButton(box, kIdEdfAlignNone, "None", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  shift_ = new wxRadioButton(box, kIdEdfAlignShift, "Shift + Scale");
  rotate_ = new wxRadioButton(box, kIdEdfAlignRotate, "Shift + Scale + Rotate");
  for (wxRadioButton* r : {none_, shift_, rotate_}) group->Add(r, 0, wxALL, 3);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  angleLabel_ = new wxStaticText(box, kIdEdfAngleLabel, "Maximum Angle:");
  angle_ = new wxSlider(box, kIdEdfAngle, edf::kAnglePositionDefault, edf::kAnglePositionMin,
                        edf::kAnglePositionMax, wxDefaultPosition, wxSize(200, -1));
  angleText_ = new wxStaticText(box, kIdEdfAngleText, wxString(), wxDefaultPosition, wxSize(60, -1));
  row->Add(angleLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(angle_, 1, wxEXPAND);
  row->Add(angleText_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  group->Add(row, 0, wxEXPAND | wxALL, 3);
  sizer->Add(group, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(sizer);

  // The profile yields an angle in tenths of a degree while the slider wants a position: 10
  // becomes (1000 - 91) / 9 = 101, the middle.
  SetAnglePosition(edf::PositionFromAngle(edf::ReadMaxAngle(sheet->Profile())));
  SetMode(sheet->RegistrationMode());
  // Builds one handler per mode. The mode is copied into the handler, which outlives this
  // constructor. A click updates the sheet at once, but the profile waits for Finish.
  const auto pick = [this](edf::Registration mode) {
    return [this, mode](wxCommandEvent&) {
      sheet_->SetRegistrationMode(mode);
      UpdateAngle();
    };
  };
  none_->Bind(wxEVT_RADIOBUTTON, pick(edf::Registration::None));
  shift_->Bind(wxEVT_RADIOBUTTON, pick(edf::Registration::ShiftScale));
  rotate_->Bind(wxEVT_RADIOBUTTON, pick(edf::Registration::ShiftScaleRotation));
  angle_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { UpdateAngle(); });
}

wxWizardPage* CEdfAlignPage::GetPrev() const { return sheet_->PydPage(); }

wxRadioButton* CEdfAlignPage::Radio(edf::Registration mode) const {
  return mode == edf::Registration::ShiftScale ? shift_ : mode == edf::Registration::ShiftScaleRotation ? rotate_ : none_;
}

// Setting a radio button from code sends no event, so the work of the click handler is repeated
// here.
void CEdfAlignPage::SetMode(edf::Registration mode) {
  Radio(mode)->SetValue(true);
  sheet_->SetRegistrationMode(mode);
  UpdateAngle();
}

void CEdfAlignPage::SetAnglePosition(int position) {
  angle_->SetValue(position);
  UpdateAngle();
}

// The slider counts only for the rotation mode and is greyed out otherwise. The text is worked out
// in every mode: position 101 gives angle 10 and shows 1.0.
void CEdfAlignPage::UpdateAngle() {
  const bool rotation = rotate_->GetValue();
  for (wxWindow* w : std::initializer_list<wxWindow*>{angle_, angleLabel_, angleText_}) w->Enable(rotation);
  angleText_->SetLabel(edf::AngleText(edf::AngleFromPosition(angle_->GetValue()), ui::UiText("ids_anglesym1")));
}

void CEdfAlignPage::Finish() {
  const edf::Registration mode = shift_->GetValue()    ? edf::Registration::ShiftScale
                                 : rotate_->GetValue() ? edf::Registration::ShiftScaleRotation
                                                       : edf::Registration::None;
  sheet_->SetRegistrationMode(mode);
  // The slider's position is passed on, not its angle; FinishAlignment converts it and touches the
  // angle parameter only for the rotation mode.
  edf::FinishAlignment(sheet_->Profile(), mode, angle_->GetValue(), sheet_->Parameters());
}

// --- the reference page ------------------------------------------------------------------

CEdfFmPage::CEdfFmPage(CEdfPropertySheet* sheet) : wxWizardPage(sheet), sheet_(sheet) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto_ = new wxCheckBox(this, kIdEdfAutoRef, "Determine the reference image automatically");
  auto_->SetValue(edf::ReadAutoReference(sheet->Profile()));
  sizer->Add(auto_, 0, wxALL, 6);
  SetSizerAndFit(sizer);
}

// Goes straight back to the method page, because method 2 skips the pyramid and alignment pages.
wxWizardPage* CEdfFmPage::GetPrev() const { return sheet_->MethodPage(); }

void CEdfFmPage::Finish() {
  // Parameter 0 holds this flag for method 2 and the detail value for the pyramid methods, so its
  // meaning depends on the chosen method.
  sheet_->Parameters()[0] = auto_->GetValue() ? 1 : 0;
  edf::WriteAutoReference(sheet_->Profile(), auto_->GetValue());
}

}  // namespace lumavist::compose
