/*
 * Builds the slider dialog from a session's spec and turns user input into session calls. Slider
 * steps, Best Fit and the MoveSlider method meet in SliderReleased, which reads all sliders,
 * passes them to PreviewSession::Change and refreshes the texts and the OK button. Choosing a
 * model resets the session and refills the same controls through ShowModel. The dialog only ends
 * with OK or Cancel; finishing the session is left to the caller.
 */
#include "processing/preview_dialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "processing/level_dialogs.h"

namespace lumavist::processing {
namespace {

// With tenths set, 22 reads as 2.2; otherwise the number is shown as it is.
wxString TextOf(const SliderSpec& s, int value) {
  return s.tenths ? wxString::Format("%.1f", value / 10.0) : wxString::Format("%d", value);
}

}  // namespace

PreviewDialog::PreviewDialog(wxWindow* parent, PreviewSession& session)
    : wxDialog(parent, wxID_ANY, session.spec().caption), session_(session) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const PreviewSpec& spec = session_.spec();
  if (spec.models.size() > 1) {
    wxArrayString names;
    for (const ModelSpec& m : spec.models) names.Add(m.button);
    models_ = new wxRadioBox(this, wxID_ANY, spec.modelCaption, wxDefaultPosition, wxDefaultSize, names, 0,
                             wxRA_SPECIFY_COLS);
    models_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { ChooseModel(e.GetInt()); });
    top->Add(models_, 0, wxEXPAND | wxALL, 8);
  }
  auto* grid = new wxFlexGridSizer(3, wxSize(8, 4));
  grid->AddGrowableCol(1);
  // The controls are made once, for the first model's slider count. ShowModel later relabels them
  // for other models, so the models of one spec need equally many sliders.
  const std::size_t count = session_.sliders().size();
  for (std::size_t i = 0; i < count; ++i) {
    const SliderSpec& s = session_.sliders()[i];
    labels_.push_back(new wxStaticText(this, wxID_ANY, s.label));
    auto* slider = new wxSlider(this, wxID_ANY, s.start, s.min, s.max, wxDefaultPosition, wxSize(260, -1),
                                wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    // Every step but the dragging thumb previews: release, clicks in the channel, keys.
    for (auto type : {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
                      wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_CHANGED})
      slider->Bind(type, [this](wxScrollEvent&) { SliderReleased(); });
    sliders_.push_back(slider);
    texts_.push_back(new wxStaticText(this, wxID_ANY, TextOf(s, s.start), wxDefaultPosition, wxSize(48, -1)));
    grid->Add(labels_.back(), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(slider, 1, wxEXPAND);
    grid->Add(texts_.back(), 0, wxALIGN_CENTER_VERTICAL);
  }
  top->Add(grid, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  if (spec.bestFit) {
    auto* fit = new wxButton(this, wxID_ANY, "Best Fit");
    fit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressBestFit(); });
    buttons->Add(fit, 0, wxRIGHT, 16);
  }
  if (spec.defaultsButton) {
    defaults_ = new wxButton(this, wxID_ANY, "Defaults");
    defaults_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressDefaults(); });
    defaults_->Disable();
    buttons->Add(defaults_, 0, wxRIGHT, 16);
  }
  buttons->AddStretchSpacer();
  ok_ = new wxButton(this, wxID_OK, "OK");
  buttons->Add(ok_, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, &PreviewDialog::OnButton, this, wxID_OK);
  Bind(wxEVT_BUTTON, &PreviewDialog::OnButton, this, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    pending_ = false;
    EndModal(wxID_CANCEL);
  });
  // Needs ok_ and the sliders to exist already. It also sets the tick spacing, which the slider
  // constructor does not take.
  ShowModel();
  // Goes through Change, so a best fit equal to the start values runs no preview.
  if (spec.bestFitAtOpen) PressBestFit();
  if (spec.previewAfterMs > 0) {
    pending_ = true;
    // pending_ is checked again when the timer fires, because a slider step in the meantime has
    // already previewed newer values.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (!pending_) return;
      pending_ = false;
      session_.Preview();
    });
    timer_.StartOnce(spec.previewAfterMs);
  }
}

void PreviewDialog::ShowModel() {
  const auto& sliders = session_.sliders();
  for (std::size_t i = 0; i < sliders_.size() && i < sliders.size(); ++i) {
    const SliderSpec& s = sliders[i];
    labels_[i]->SetLabel(s.label);
    // The range goes first, since a slider holds its value within its current range. Setting the
    // value from code sends no scroll event, so refilling starts no preview.
    sliders_[i]->SetRange(s.min, s.max);
    sliders_[i]->SetTickFreq(s.tick);
    sliders_[i]->SetValue(session_.values()[i]);
    texts_[i]->SetLabel(TextOf(s, session_.values()[i]));
  }
  ok_->Enable(session_.okEnabled());
}

void PreviewDialog::SliderReleased() {
  // Cleared even when the values turn out unchanged: any step by the user cancels the delayed
  // first preview.
  pending_ = false;
  if (defaults_) defaults_->Enable();
  PreviewValues values;
  for (wxSlider* s : sliders_) values.push_back(s->GetValue());
  if (!session_.Change(values)) return;
  // The texts come from the session, so they show the values after clamping.
  for (std::size_t i = 0; i < texts_.size(); ++i) texts_[i]->SetLabel(TextOf(session_.sliders()[i], session_.values()[i]));
  ok_->Enable(session_.okEnabled());
}

void PreviewDialog::TakeValues(const PreviewValues& values) {
  // An empty list from a failed best fit ends here and leaves the sliders alone.
  if (values.size() != sliders_.size()) return;
  for (std::size_t i = 0; i < values.size(); ++i) sliders_[i]->SetValue(values[i]);
  // Called directly because SetValue does not raise the events that would lead to it.
  SliderReleased();
}

void PreviewDialog::MoveSlider(std::size_t index, int value) {
  if (index >= sliders_.size()) return;
  sliders_[index]->SetValue(value);
  SliderReleased();
}

void PreviewDialog::ChooseModel(int model) {
  session_.SetModel(model);
  // A click has already moved the radio box; a call from code has not, so the selection is brought
  // into line here.
  if (models_ && models_->GetSelection() != model) models_->SetSelection(model);
  ShowModel();
}

void PreviewDialog::PressBestFit() {
  if (!session_.spec().bestFit) return;
  // The levels of the committed image (the session's own copy is what the view had).
  TakeValues(session_.spec().bestFit(session_.Original()));
}

void PreviewDialog::PressDefaults() {
  if (!defaults_) return;
  PreviewValues starts;
  for (const SliderSpec& s : session_.sliders()) starts.push_back(s.start);
  for (std::size_t i = 0; i < starts.size() && i < sliders_.size(); ++i) {
    sliders_[i]->SetValue(starts[i]);
    texts_[i]->SetLabel(TextOf(session_.sliders()[i], starts[i]));
  }
  // The committed image again with the defaults, also when the values are those already.
  pending_ = false;
  // Change returns false when the start values are already set, and then Preview runs them anyway.
  // Exactly one of the two draws the preview.
  if (!session_.Change(starts)) session_.Preview();
  // Disabled until SliderReleased enables it again at the next slider step.
  defaults_->Disable();
  ok_->Enable(session_.okEnabled());
}

bool PreviewDialog::DefaultsEnabled() const { return defaults_ && defaults_->IsEnabled(); }

// at() throws std::out_of_range for an index with no slider, unlike MoveSlider, which ignores it.
wxString PreviewDialog::ValueText(std::size_t index) const { return texts_.at(index)->GetLabel(); }
wxString PreviewDialog::SliderLabel(std::size_t index) const { return labels_.at(index)->GetLabel(); }
bool PreviewDialog::OkEnabled() const { return ok_->IsEnabled(); }

void PreviewDialog::OnButton(wxCommandEvent& event) {
  pending_ = false;
  // Stopping the timer keeps the delayed preview from running on the session once the dialog has
  // its answer.
  timer_.Stop();
  EndModal(event.GetId() == wxID_OK ? wxID_OK : wxID_CANCEL);
}

bool RunPreviewDialog(wxWindow* parent, PreviewSession& session) {
  // Sessions that HasLevelDialog picks out get the level dialog; either way only wxID_OK counts as
  // acceptance, so closing the window means Cancel.
  if (HasLevelDialog(session)) {
    LevelDialog dialog(parent, session);
    return dialog.ShowModal() == wxID_OK;
  }
  PreviewDialog dialog(parent, session);
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace lumavist::processing
