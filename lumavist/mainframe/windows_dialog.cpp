/*
 * Lists the child frames of a tabbed frame and activates, saves or closes the selected ones. The
 * constructor lays out the controls, replaces their English texts with translations, binds the
 * events and then fills the list. Row i of the list box shows windows_[i], so FillList rebuilds
 * both together and Chosen maps selected rows back to frames. Save and Close work through a copy
 * of the chosen frames and refill the list afterwards, while Activate ends a modal run.
 */
#include "mainframe/windows_dialog.h"

#include <wx/aui/tabmdi.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

// The last four entries name ids for which the constructor creates no control: its FindWindow
// lookup gives null for them and their text is dropped.
std::vector<WindowsDialogText> WindowsDialogTextKeys() {
  return {{kWmdLabel, "ids_wmdselwin"}, {kWmdActivate, "ids_wmdactivate"}, {wxID_OK, "ids_ok"},
          {kWmdSave, "ids_wmdsave"},    {kWmdClose, "ids_wmdclose"},       {16926, "ids_wmdcasc"},
          {16924, "ids_wmdtileh"},      {16928, "ids_wmdtilev"},           {16925, "ids_wmdmini"}};
}

WindowsDialogTranslation TranslateWindowsDialog(const wxString& language,
                                                const std::function<wxString(std::string_view key)>& text) {
  WindowsDialogTranslation out;
  // An empty result leaves the English texts given at construction in place.
  if (language == "en") return out;
  out.title = text("ids_wmdtitle");
  for (const WindowsDialogText& t : WindowsDialogTextKeys()) {
    const wxString translated = text(t.key);
    // An empty text is left out, so that control keeps its English label instead of going blank.
    if (!translated.empty()) out.controls.emplace_back(t.id, translated);
  }
  return out;
}

CMFCWindowsManagerDialogEx::CMFCWindowsManagerDialogEx(wxAuiMDIParentFrame* frame,
                                                       std::function<void(wxAuiMDIChildFrame*)> save)
    : wxDialog(frame, wxID_ANY, "Windows", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      frame_(frame),
      save_(std::move(save)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // 0xFFFF is no valid window id here: the label is found by its pointer.
  wxStaticText* label = new wxStaticText(this, wxID_ANY, "Select &window:");
  top->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListBox(this, kWmdList, wxDefaultPosition, wxSize(FromDIP(280), FromDIP(200)), 0, nullptr,
                        wxLB_EXTENDED | wxLB_NEEDED_SB);
  body->Add(list_, 1, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const auto button = [&](int id, const wxString& label) {
    auto* b = new wxButton(this, id, label);
    buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 6);
    return b;
  };
  button(kWmdActivate, "&Activate")->SetDefault();
  button(wxID_OK, "OK");
  button(kWmdSave, "&Save");
  button(kWmdClose, "&Close Window(s)");
  body->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
  top->Add(body, 1, wxEXPAND);
  SetSizerAndFit(top);

  const WindowsDialogTranslation translation = TranslateWindowsDialog(lorvan_current(), &ui::TranslatedOrEmpty);
  if (!translation.title.empty()) SetTitle(translation.title);
  for (const auto& [id, text] : translation.controls)
    if (wxWindow* w = id == kWmdLabel ? label : FindWindow(id)) w->SetLabel(text);

  // OK has no handler here, because wxDialog itself closes on wxID_OK.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Activate(); }, kWmdActivate);
  Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Activate(); }, kWmdList);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveChosen(); }, kWmdSave);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseChosen(); }, kWmdClose);
  Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); }, kWmdList);
  // Comes after the buttons are created, since FillList ends in UpdateButtons, which looks them up
  // by id.
  FillList();
  CentreOnParent();
}

void CMFCWindowsManagerDialogEx::FillList() {
  windows_.clear();
  list_->Clear();
  wxAuiMDIChildFrame* active = frame_->GetActiveChild();
  if (wxAuiNotebook* book = frame_->GetNotebook()) {
    for (std::size_t i = 0; i < book->GetPageCount(); ++i) {
      // A page that is no child frame gets no row, so rows are numbered by windows_ and not by
      // page: with such a page first, page 1 becomes row 0.
      auto* child = dynamic_cast<wxAuiMDIChildFrame*>(book->GetPage(i));
      if (!child) continue;
      windows_.push_back(child);
      list_->Append(child->GetTitle());
      if (child == active) list_->SetSelection(static_cast<int>(windows_.size() - 1));
    }
  }
  // Selecting a row from code sends no list box event, so the buttons are refreshed by hand.
  UpdateButtons();
}

std::vector<wxAuiMDIChildFrame*> CMFCWindowsManagerDialogEx::Chosen() const {
  std::vector<wxAuiMDIChildFrame*> chosen;
  wxArrayInt selections;
  list_->GetSelections(selections);
  for (int i : selections)
    if (i >= 0 && static_cast<std::size_t>(i) < windows_.size()) chosen.push_back(windows_[static_cast<std::size_t>(i)]);
  return chosen;
}

void CMFCWindowsManagerDialogEx::UpdateButtons() {
  const std::size_t count = Chosen().size();
  FindWindow(kWmdActivate)->Enable(count == 1);
  FindWindow(kWmdSave)->Enable(count > 0 && save_);
  FindWindow(kWmdClose)->Enable(count > 0);
}

// A double-click also arrives here, past the button's enabled state, so the single-selection rule
// is tested again.
void CMFCWindowsManagerDialogEx::Activate() {
  const std::vector<wxAuiMDIChildFrame*> chosen = Chosen();
  if (chosen.size() != 1) return;
  chosen.front()->Activate();
  // EndModal is valid only while a modal loop runs.
  if (IsModal()) EndModal(wxID_OK);
}

void CMFCWindowsManagerDialogEx::SaveChosen() {
  if (!save_) return;
  for (wxAuiMDIChildFrame* child : Chosen()) save_(child);
  FillList();  // a saved window may carry a new title
}

void CMFCWindowsManagerDialogEx::CloseChosen() {
  // A window whose owner refuses (its save prompt cancelled) stays listed.
  for (wxAuiMDIChildFrame* child : Chosen()) child->Close();
  // Reads the notebook again, so windows_ keeps no pointer to a frame whose page is gone.
  FillList();
}

}  // namespace lumavist::mainframe
