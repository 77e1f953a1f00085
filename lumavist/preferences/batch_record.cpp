/*
 * Backs a panel, loaded from a resource, that edits two numbers kept in the BatchRecord section of
 * the profile. The constructor reads the stored pair, brings it into range and shows it; typing
 * and the spin buttons then change the edits' text and set modified_. ApplyPage turns the texts
 * back into numbers through CheckBatchRecord and, if both pass, replaces values_ and writes the
 * profile. Until then values_ holds the pair last read or applied.
 */
#include "preferences/batch_record.h"

#include <algorithm>

#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "preferences/pref_texts.h"
#include "preferences/preferences_xrc.h"
#include "ui/message_box.h"

namespace lumavist::preferences {
namespace {

// An unsigned decimal: digits only (no sign, no blanks). Numbers past 32 bits saturate.
std::optional<std::uint64_t> ParseUnsigned(const wxString& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const wxUniChar c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Capping at each digit keeps value at or below 4294967296, so the next multiplication by ten
    // fits in 64 bits. A very long digit string ends at that cap, which the range checks reject,
    // instead of wrapping to a small number.
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0x100000000ULL);
  }
  return value;
}

}  // namespace

BatchRecordValues ReadBatchRecord(const settings::Profile& profile) {
  BatchRecordValues v;
  const std::int32_t number = profile.GetInt("BatchRecord", "Number", 10);
  // A stored 1 becomes 2, while 20000 and -5 both become 10000.
  v.number = number < 0 ? kBatchNumberMax
                        : std::clamp(static_cast<std::uint32_t>(number), kBatchNumberMin, kBatchNumberMax);
  const std::int32_t interval = profile.GetInt("BatchRecord", "Inteval", 10);
  v.interval = interval < 0 ? kBatchIntervalMax : std::min(static_cast<std::uint32_t>(interval), kBatchIntervalMax);
  return v;
}

void WriteBatchRecord(const settings::Profile& profile, const BatchRecordValues& values) {
  profile.WriteInt("BatchRecord", "Number", values.number);
  profile.WriteInt("BatchRecord", "Inteval", values.interval);
}

BatchCheck CheckBatchRecord(const wxString& number, const wxString& interval) {
  const auto n = ParseUnsigned(number);
  if (!n) return {std::nullopt, BatchFault{"ids_integerinvalid", kIdBatchNumber}};
  if (*n < kBatchNumberMin || *n > kBatchNumberMax) return {std::nullopt, BatchFault{"ids_outofrange", kIdBatchNumber}};
  const auto i = ParseUnsigned(interval);
  if (!i) return {std::nullopt, BatchFault{"ids_integerinvalid", kIdBatchInterval}};
  if (*i > kBatchIntervalMax) return {std::nullopt, BatchFault{"ids_outofrange", kIdBatchInterval}};
  return {BatchRecordValues{static_cast<std::uint32_t>(*n), static_cast<std::uint32_t>(*i)}, std::nullopt};
}

CBatchRecordDlg::CBatchRecordDlg(wxWindow* parent, const settings::Profile& profile)
    : profile_(profile), values_(ReadBatchRecord(profile)) {
  LoadPreferencesTemplates();
  // LoadPanel creates this window and its children, so the control lookups have to follow it.
  wxXmlResource::Get()->LoadPanel(this, parent, "IDD_BATCHRECORD");
  number_ = XRCCTRL(*this, "1086", wxTextCtrl);
  interval_ = XRCCTRL(*this, "1089", wxTextCtrl);
  auto* numberSpin = XRCCTRL(*this, "1498", wxSpinButton);
  auto* intervalSpin = XRCCTRL(*this, "1114", wxSpinButton);
  number_->SetValidator(wxTextValidator(wxFILTER_DIGITS));
  interval_->SetValidator(wxTextValidator(wxFILTER_DIGITS));
  // ChangeValue, unlike SetValue, sends no text event, so filling the edits does not count as a
  // change.
  number_->ChangeValue(wxString::Format("%u", values_.number));
  interval_->ChangeValue(wxString::Format("%u", values_.interval));
  // The spin buttons step the number in their edit within the page's ranges.
  numberSpin->SetRange(-1000000, 1000000);
  intervalSpin->SetRange(-1000000, 1000000);
  // The handlers use the direction of a click and ignore the button's own position; the number
  // comes from the edit.
  numberSpin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { Spin(number_, 1, kBatchNumberMin, kBatchNumberMax); });
  numberSpin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { Spin(number_, -1, kBatchNumberMin, kBatchNumberMax); });
  intervalSpin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { Spin(interval_, 1, 0, kBatchIntervalMax); });
  intervalSpin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { Spin(interval_, -1, 0, kBatchIntervalMax); });
  number_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });
  interval_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });
}

void CBatchRecordDlg::Spin(wxTextCtrl* edit, int delta, std::uint32_t lo, std::uint32_t hi) {
  unsigned long current = 0;
  // Text that is not a number counts as the lower limit before the step: in an empty number edit,
  // up gives 3 and down gives 2.
  if (!edit->GetValue().ToULong(&current)) current = lo;
  // Signed 64-bit arithmetic lets 0 minus 1 become -1 and clamp to 0 rather than wrap.
  const long long next = std::clamp<long long>(static_cast<long long>(current) + delta, lo, hi);
  edit->SetValue(wxString::Format("%lld", next));
}

bool CBatchRecordDlg::ApplyPage() {
  const BatchCheck check = CheckBatchRecord(number_->GetValue(), interval_->GetValue());
  // On a fault values_, modified_ and the profile stay as they were.
  if (check.fault) {
    wxWindow* control = check.fault->control == kIdBatchNumber ? number_ : interval_;
    control->SetFocus();
    ui::ShowMessageBox(this, PrefText(check.fault->key), wxOK | wxICON_INFORMATION);
    return false;
  }
  values_ = *check.values;
  WriteBatchRecord(profile_, values_);
  modified_ = false;
  return true;
}

}  // namespace lumavist::preferences
