/*
 * Loads four clipping fractions from the registry, lets the user edit them in paired number and
 * spin fields, and writes them back on OK. Index i means the same value in kClippingValueNames,
 * kEditIds, kSpinIds, edits_, spins_ and fractions_, so their orders must change together. Values
 * go from stored integer to double to edit text when the dialog opens, and back through
 * ParseClippingText and ClippingUnits on OK. Nothing reaches the registry until the four fields
 * have passed their checks.
 */
#include "processing/auto_clipping_dialog.h"

#include <cmath>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "platform/registry.h"
#include "processing/image_commands.h"
#include "ui/message_box.h"
#include "ui/num_edit.h"
#include "ui/num_edit_model.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// Control ids of the dialog's template: the edits, then their spins.
constexpr std::array<int, 4> kEditIds = {1427, 1472, 1479, 1485};
constexpr std::array<int, 4> kSpinIds = {1469, 1475, 1481, 1489};

std::string AdjustKey(std::string_view pddllKey) { return std::string(pddllKey) + "\\Adjust"; }

}  // namespace

ClippingFractions ReadClippingFractions(std::string_view pddllKey) {
  const std::string key = AdjustKey(pddllKey);
  ClippingFractions out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<double>(
                 platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser, key, kClippingValueNames[i])
                     .value_or(kAutoDefault)) /
             10000.0;
  return out;
}

std::uint32_t ClippingUnits(double fraction) {
  // The negated test also sends NaN to 0, which a plain fraction <= 0 would let through to the
  // cast.
  if (!(fraction > 0)) return 0;
  // 0.0003 * 10000 is 2.9999999999999996 in binary; the margin keeps the typed digit
  // while longer fractions are still cut toward zero.
  return static_cast<std::uint32_t>(std::trunc(fraction * 10000.0 + 1e-7));
}

void WriteClippingFractions(std::string_view pddllKey, const ClippingFractions& fractions) {
  const std::string key = AdjustKey(pddllKey);
  // The key may not exist before the first save. The largest accepted fraction, 0.0999, is stored
  // as 999 and read back as 999 / 10000.
  platform::RegistryStore::CreateKey(platform::RegRoot::CurrentUser, key);
  // A failed write keeps the old value; nothing is reported.
  for (std::size_t i = 0; i < fractions.size(); ++i)
    platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key, kClippingValueNames[i],
                                      platform::RegValue::Dword(ClippingUnits(fractions[i])));
}

std::optional<double> ParseClippingText(const wxString& text) {
  const std::optional<float> parsed = ui::ParseNumber(text.Strip(wxString::both).utf8_string());
  if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
  // The text again as a double, so 0.0999 is not raised above the limit by float rounding.
  double value = 0;
  // ToCDouble takes a point as the decimal separator whatever the locale; text it refuses but
  // ParseNumber accepted keeps the float value.
  if (!text.Strip(wxString::both).ToCDouble(&value)) value = *parsed;
  return value;
}

// key_ is declared before fractions_, so it already holds the moved string when
// ReadClippingFractions uses it.
CAutoClippingDlg::CAutoClippingDlg(wxWindow* parent, std::string pddllKey)
    : wxDialog(parent, wxID_ANY, "Auto Range"), key_(std::move(pddllKey)), fractions_(ReadClippingFractions(key_)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const char* groups[] = {"Auto Level", "Auto Contrast"};
  for (std::size_t g = 0; g < 2; ++g) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, groups[g]);
    auto* grid = new wxFlexGridSizer(3, wxSize(6, 6));
    grid->AddGrowableCol(1);
    for (std::size_t k = 0; k < 2; ++k) {
      // Group 1 with k 0 gives 2, the low_contrast slot.
      const std::size_t i = g * 2 + k;
      grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, k == 0 ? "Low Clipping" : "High Clipping"), 0,
                wxALIGN_CENTER_VERTICAL);
      // The static box is the parent and destroys these controls, so edits_ and spins_ are plain
      // pointers that own nothing.
      edits_[i] = new ui::CNumEdit(box->GetStaticBox(), kEditIds[i]);
      edits_[i]->SetMinSize(wxSize(FromDIP(90), -1));
      spins_[i] = new ui::CNumSpinCtrl(box->GetStaticBox(), kSpinIds[i]);
      grid->Add(edits_[i], 1, wxEXPAND);
      grid->Add(spins_[i], 0, wxEXPAND);
    }
    box->Add(grid, 1, wxEXPAND | wxALL, 6);
    top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  }
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);

  lorvan_dialog(this, "IDD_AUTOSETUP");
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    spins_[i]->SetBuddy(edits_[i]);
    spins_[i]->SetBuddyRange(0.0f, static_cast<float>(kClippingMaximum));
    // Filled before the text handler below is bound, so showing the stored value does not count as
    // a change.
    spins_[i]->SetBuddyValue(static_cast<float>(fractions_[i]));
    spins_[i]->SetDelta(0.0001f);
    // Any change, typed or spun, makes OK available.
    edits_[i]->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
      if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable();
      e.Skip();
    });
  }
  if (wxWindow* ok = FindWindow(wxID_OK)) {
    ok->Disable();
    // The event is not skipped, so wxDialog's own OK handling does not run and a failed check
    // keeps the dialog open.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      if (TakeValues()) EndModal(wxID_OK);
    });
  }
  CentreOnParent();
}

void CAutoClippingDlg::TypeValue(std::size_t index, const wxString& text) { edits_.at(index)->SetValue(text); }

wxString CAutoClippingDlg::ValueText(std::size_t index) const { return edits_.at(index)->wxTextCtrl::GetValue(); }

bool CAutoClippingDlg::OkEnabled() const {
  const wxWindow* ok = FindWindow(wxID_OK);
  return ok && ok->IsEnabled();
}

bool CAutoClippingDlg::TakeValues() {
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    const std::optional<double> value = ParseClippingText(edits_[i]->wxTextCtrl::GetValue());
    if (!value) {
      ui::ReportFieldFault(edits_[i], ui::kNumNotANumberText, wxICON_EXCLAMATION);
      return false;
    }
    if (*value < 0 || *value > kClippingMaximum) {
      ui::ReportFieldFault(edits_[i], ui::UiText("ids_outofrange"), wxICON_EXCLAMATION);
      return false;
    }
    // Stored one by one as they pass; if a later field fails, the registry still has the old
    // values and the next OK overwrites these.
    fractions_[i] = *value;
  }
  WriteClippingFractions(key_, fractions_);
  return true;
}

}  // namespace lumavist::processing
