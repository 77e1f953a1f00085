// The batch recording page: how many videos one batch records and the seconds between two
// of them (BatchRecord/Number 2..10000, BatchRecord/Inteval 0..36000).
#pragma once

#include <cstdint>
#include <optional>

#include <wx/panel.h>
#include <wx/string.h>

#include "preferences/preference_page.h"
#include "settings/profile.h"

class wxTextCtrl;
class wxSpinButton;

namespace lumavist::preferences {

inline constexpr int kIdBatchNumber = 1086, kIdBatchNumberSpin = 1498, kIdBatchInterval = 1089,
                     kIdBatchIntervalSpin = 1114;
inline constexpr std::uint32_t kBatchNumberMin = 2, kBatchNumberMax = 10000, kBatchIntervalMax = 36000;

struct BatchRecordValues {
  std::uint32_t number = 10;
  std::uint32_t interval = 10;
};

// The stored values brought into range; a negative stored value counts as too large.
BatchRecordValues ReadBatchRecord(const settings::Profile& profile);
void WriteBatchRecord(const settings::Profile& profile, const BatchRecordValues& values);

// The edits' texts checked in order: the number first, then the interval. On success the
// values; else the message key and the control of the first fault.
struct BatchFault {
  const char* key;
  int control;
};
struct BatchCheck {
  std::optional<BatchRecordValues> values;
  std::optional<BatchFault> fault;
};
BatchCheck CheckBatchRecord(const wxString& number, const wxString& interval);

class CBatchRecordDlg : public wxPanel, public PreferencePage {
 public:
  CBatchRecordDlg(wxWindow* parent, const settings::Profile& profile);
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }
  wxTextCtrl* NumberEdit() const { return number_; }
  wxTextCtrl* IntervalEdit() const { return interval_; }
  const BatchRecordValues& Values() const { return values_; }

 private:
  void Spin(wxTextCtrl* edit, int delta, std::uint32_t lo, std::uint32_t hi);
  const settings::Profile& profile_;
  BatchRecordValues values_;
  wxTextCtrl* number_ = nullptr;
  wxTextCtrl* interval_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
